#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vost
{

class MidiControllerMap;
class ModulationMatrix;

// Processing state of the voice filter, shared by its two structures (the
// 2-pole filter uses s1 and s2, the ladder all four). Audio thread.
struct FilterCore
{
    // Clears the states and sets the rate-dependent gains.
    void reset(double newSampleRate) noexcept;

    // One sample through the 2-pole state-variable filter, g = tan(pi fc / fs).
    // Its output morphs low-pass -> high-pass, or with bandpass on low-pass ->
    // band-pass (morph 0.5) -> high-pass.
    double tickTwoPole(double input, double g) noexcept;
    // One sample through the 4-pole ladder, whose output morphs from its
    // fourth stage (24 dB/octave, morph 0) to its first (6 dB/octave, morph 1).
    double tickLadder(double input, double g) noexcept;
    // Sets states that decayed below any audible level to 0, so that they
    // never reach the slow subnormal range.
    void flushTinyStates() noexcept;

    double sampleRate = 44000.0;
    bool bandpass = false;
    double morph = 0.0;                 // 0 .. 1
    double reciprocalSampleRate = 1.0 / 44000.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    double damping = 1.0;               // 1 - resonance
    double ladderFeedback = 0.0;        // 3.5 x resonance
    double saturationInputGain = 0.0;   // with the output gain, keeps the first
    double saturationOutputGain = 0.0;  // ladder stage's atan at unity gain
    double ladderFraction = 0.0;        // fractional and integer parts of
    std::int32_t ladderTap = 0;         // 3 x morph
};

// The filter every voice applies to its engine output once per sub-block: a
// morphing 2-pole filter or a 4-pole ladder, cutoff 20 Hz .. 20 kHz (kept
// below the Nyquist frequency at low sample rates), with "FLT1" parameters
// shared by the 16 voices and the matrix's "Filter Multi", "Filter Cutoff" and
// "Filter Resonance" amounts added per voice.
//
// Threads: process, prepare and reset on the audio thread; parameterChanged
// on any thread hands over its values as atomics, which the next process
// takes up. No lock.
class Filter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    Filter();
    ~Filter() override;

    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // The voice's matrix (not owned), set by the voice after construction:
    // matrix, below with the state a block reads.

    // Message thread, once per filter: the first creates the prefix's five
    // parameters; every one takes their values and listens to them. The
    // controller map is not used.
    void init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                         const juce::String& prefix);

    // Any thread.
    void parameterChanged(const juce::String& parameterId, float newValue) override;

    // Audio thread. Parameter and modulation changes glide over blockSize samples.
    void prepare(int blockSize, double sampleRate);
    // Audio thread: clears the filter's states.
    void reset();
    // Audio thread: the signal in the filter starts from silence again (its
    // states only; the coefficients stay as they are).
    void silenceStates() noexcept { core.s1 = core.s2 = core.s3 = core.s4 = 0.0; }

    // Audio thread: filters count samples (in and out may be the same array).
    // The matrix's amounts are read once per call.
    void process(const float* input, float* output, int count) noexcept;
    void process(const double* input, double* output, int count) noexcept;

    // Audio thread: filters[k] filters buffers[k] in place, count samples
    // each, exactly as filters[k]->process (buffers[k], buffers[k], count)
    // would, with the filters' recursions interleaved sample by sample so
    // that they run side by side (the voice bank filters all its voices so).
    static constexpr int maximumFiltersTogether = 16;
    static void processTogether(Filter* const* filters, float* const* buffers, int filterCount, int count) noexcept;

    // Cutoff in Hz of a cutoff value 0 .. 1 (20 Hz at 0, 632 Hz at 0.5, just
    // below 20 kHz at 1), by a fast single-precision power of two.
    static float cutoffFromValue(float value) noexcept;
    // The value of a cutoff in Hz (inverse of cutoffFromValue, by a fast
    // logarithm); 0 for a cutoff of 0 Hz or less.
    static float valueFromCutoff(float hertz) noexcept;

    // Audio thread: the cutoff in Hz of the last sample, after modulation and
    // the Nyquist limit.
    double getCutoff() const noexcept { return cutoff; }

private:
    template <typename Sample>
    void processSamples(const Sample* input, Sample* output, int count) noexcept;
    // processTogether's 2-pole structure for up to twoPoleGroupLanes filters
    // at a time, their states held in registers across the samples.
    static constexpr int twoPoleGroupLanes = 8;
    template <int pairs, bool bandpassOn>
    static void processTwoPoleGroup(Filter* const* filters, float* const* buffers, int filterCount, int count) noexcept;
    // Where the processor has AVX2 and more than two filters all rest:
    // filters[k] filters buffers[k] in quads of four lanes, and true.
    // Otherwise false, and nothing is done.
    static bool processRestingInQuads(Filter* const* filters, float* const* buffers, int filterCount, bool bandpassOn,
                                      int count) noexcept;
    void takeTargets() noexcept;
    void advance() noexcept;
    // advance() while nothing glides: leaves the coefficients as they are
    // when they already stand for the smoothers at rest.
    void advanceResting() noexcept;
    bool isGliding() const noexcept;

    // What a block reads, first and together (in a host a block starts
    // from cold caches): the values handed over by any thread (already
    // limited to 0 .. 1) and the wiring, the targets last taken, then the
    // coefficients and states the samples need.
    alignas(64) std::atomic<float> modeTarget { 0.0f };
    std::atomic<float> cutoffTarget { 1.0f };
    std::atomic<float> resonanceTarget { 0.0f };
    std::atomic<bool> bandpass { false };
    std::atomic<bool> fourPole { false };
    // Audio thread: no smoother glides, and core and g hold what advance()
    // gives for the smoothers' values, since the targets last taken (mode,
    // cutoff and resonance, then their modulation amounts). While it holds,
    // the same targets again change nothing, and the smoothers are not read.
    bool resting = false;
    std::array<float, 3> takenTargets {};

public:
    ModulationMatrix* matrix = nullptr;

private:
    std::array<double, 3> takenAmounts {};
    FilterCore core;
    double g = 0.0;      // tan(pi cutoff / sample rate) for that cutoff
    double cutoff = 0.0; // Hz

    juce::SmoothedValue<double> mode { 0.0 }, cutoffValue { 1.0 }, resonance { 0.0 };
    juce::SmoothedValue<double> modeModulation { 0.0 }, cutoffModulation { 0.0 }, resonanceModulation { 0.0 };
    double sampleRate = 44000.0;
    double maximumCutoff = 0.0; // Hz; below the Nyquist frequency

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::array<juce::String, 5> ids; // mode, bp, 4pole, cutoff, res
};

} // namespace vost
