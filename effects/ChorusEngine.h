#pragma once

#include "effects/Biquad.h"
#include "effects/ModulatedDelayLine.h"
#include "effects/WavetableLfo.h"

#include <cstdint>

namespace vost
{

// One chorus channel: a sine LFO sweeping a short delay line (no feedback).
// Audio thread, except construction.
class ChorusVoice
{
public:
    static constexpr float minDelayMs = 5.0f;  // delay at the LFO's low point
    static constexpr float maxDelayMs = 30.0f; // delay at its high point at full depth

    void prepare (int newSampleRate);
    // Takes the engine's settings: depth and level in percent, rate in Hz.
    void setSettings (float newDepth, float newRate, float newLevel) noexcept;
    // The next numSamples values (0 .. 1) of two voices' LFOs, which set
    // their sweeps; the two LFOs step side by side.
    static void nextSweeps (ChorusVoice& left, float* leftSweeps, ChorusVoice& right, float* rightSweeps,
                            int numSamples) noexcept;
    // numSamples (at most ModulatedDelayLine::maximumPiece) through the swept
    // line at the LFO's values sweeps; input and output may be the same
    // array. delayed receives the line's delayed signal of each sample.
    void process (const float* input, const float* sweeps, float* output, float* delayed, int numSamples) noexcept;
    // Samples into the line only (bypass), output discarded; the LFO stands.
    void feed (const float* input, int numSamples) noexcept;
    void clear() noexcept { delayLine.clear(); }
    void fadeOut() noexcept { delayLine.fadeOut(); }
    void restart() noexcept { delayLine.restart(); }
    void setEnabled (bool on) noexcept { delayLine.setEnabled (on); }

    float getDelayMs() const noexcept { return delayLine.delayMs; }
    const WavetableLfo& getLfo() const noexcept { return lfo; }
    void setLfoInverted (bool inverted) noexcept { lfo.invert = inverted; }

private:
    int32_t sampleRate = 0;
    WavetableLfo lfo;
    ModulatedDelayLine delayLine;
    float level = 50.0f; // percent wet of the line
    float depth = 50.0f; // percent of the sweep range
    float rate = 0.25f;  // Hz
};

// The two-voice stereo chorus: each channel's swept delay plus the other
// channel's delayed signal, inverted, high-passed and scaled by the cross
// mix. Audio thread, except construction.
class ChorusEngine
{
public:
    // The high-pass corner stays below Nyquist whatever the settings.
    static constexpr double maximumHiCutFraction = 0.45;

    ChorusEngine();

    void prepare (double newSampleRate);
    // Applies the working values below; cheap when nothing changed.
    void update() noexcept;
    // numSamples frames from 1 or 2 input channels to 1 or 2 output
    // channels; outputs may be the inputs.
    void process (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs,
                  int numSamples) noexcept;
    // numSamples frames into the delay lines only (bypass).
    void feed (const float* const* inputs, int numInputs, int numSamples) noexcept;
    void reset() noexcept;
    void fadeOut() noexcept;
    void restart() noexcept;
    void setEnabled (bool on) noexcept;

    const ChorusVoice& getLeftVoice() const noexcept { return leftVoice; }
    const ChorusVoice& getRightVoice() const noexcept { return rightVoice; }
    const Biquad& getLeftHighPass() const noexcept { return leftHighPass; }

    // Working values, written by the processor before each piece it runs
    // (every sample while they move).
    float rate = 0.25f;     // Hz
    float depth = 50.0f;    // percent
    float level = 50.0f;    // percent wet of each line
    float crossMix = 25.0f; // percent
    float hiCut = 5000.0f;  // Hz, corner of the cross-mix high-pass

private:
    void applyHiCut() noexcept;
    // Up to `capacity` frames from offset on; instantiated for a whole piece
    // and for the single frames the processor runs while parameters move.
    template <int capacity>
    void processPiece (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int offset,
                       int n) noexcept;

    double sampleRate = 44100.0;
    ChorusVoice leftVoice, rightVoice;
    Biquad leftHighPass, rightHighPass;

    // What update last applied; a change reaches the voices and filters.
    float appliedRate = -1.0f, appliedDepth = -1.0f, appliedLevel = -1.0f, appliedHiCut = -1.0f;
};

} // namespace vost
