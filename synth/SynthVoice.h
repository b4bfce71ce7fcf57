#pragma once

// One of the 16 voices of the voice bank: its modulation (a matrix, four LFOs,
// four envelopes), a filter and a handle to one voice of the spectral engine.
// For each sub-block it steps its modulation, turns the morph position, the
// four source levels and the pitch into the engine voice's control inputs,
// lets the engine render, filters the result and mixes it into the output
// with the "VCA Lev" and "VCA Pan" modulation, sample by sample.
//
// Threads:
// - Audio thread (under the synth's render lock): the note operations,
//   render, killEnvelopes, prepare.
// - Any thread: the settings (set...), stored as relaxed atomics and read by
//   the next render.
// - Message thread: init_parameters, the curve operations of the modules
//   (each under its module's own lock) and the display values (relaxed
//   atomic reads; a scope ring may be partly older than the rest).

#include "engine/morph_kit.h"
#include "synth/MasterStage.h"
#include "synth/modulation/Filter.h"
#include "synth/modulation/VoiceModulation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vost
{

class MidiControllerMap;

class SynthVoice
{
public:
    static constexpr int numModulators = VoiceModulation::numModulators; // LFOs, and envelopes
    static constexpr int numSources = 4;        // grid sources, "model1" .. "model4"
    static constexpr int maximumRenderSize = 4096; // samples per render call
    static constexpr int scopeCapacity = 4096;
    static constexpr int scopeRingLength = 2048; // the part of scope in use after prepare

    // Lowest and highest frequency a voice plays after pitch modulation (Hz):
    // MIDI notes 0 and 127.
    static constexpr double minimumFrequency = 8.175799369812012;
    static constexpr double maximumFrequency = 12543.853515625;

    // Message thread. The plan and arena belong to the engine facade, which
    // outlives the voice. The engine handle stays unbound (silent) until
    // bindEngineVoice.
    SynthVoice (int index, Prism::MorphPlan* plan, Prism::ScratchArena* arena);

    SynthVoice (const SynthVoice&) = delete;
    SynthVoice& operator= (const SynthVoice&) = delete;

    // Message thread, once per voice in voice order: the matrix ("MM"), then
    // "LFO1", "EG1", "LFO2", "EG2", "LFO3", "EG3", "LFO4", "EG4", then
    // "FLT1". Voice 0 creates these parameters (the host's order), the others
    // attach to them. Every module takes the second map; the first map and
    // the prefix are not used.
    void init_parameters (juce::AudioProcessorValueTreeState& tree, MidiControllerMap& first, MidiControllerMap& second,
                          const juce::String& prefix);

    // With rendering stopped: binds engine voice i (the bank passes the
    // voice's index).
    void bindEngineVoice (int engineVoiceIndex);
    // With rendering stopped (allocates: LFO tables, filter state).
    void prepare (int blockSize, double sampleRate);

    // Audio thread, before every note start: a glide starts from the
    // previous voice's frequency, or from frequency when there is none. The
    // voice's current velocity goes to "VEL".
    void setGlideOrigin (const SynthVoice* previous, double frequency) noexcept;
    // Audio thread. channel 0 .. 15, note and velocity 0 .. 127, frequency in Hz.
    void startNote (int channel, int note, int velocity, double frequency) noexcept;
    // Like startNote, but the engine restarts only when the first envelope
    // does (it goes on under legato).
    void startTiedNote (int channel, int note, int velocity, double frequency) noexcept;
    // Mono return to a held note: a new pitch and "NOTE", nothing restarts.
    void changePitch (int note, double frequency) noexcept;
    // Release velocity 0 .. 127. A tied release leaves the envelopes running.
    void releaseNote (int releaseVelocity, bool tied) noexcept;
    // Every envelope fades to 0 and stops.
    void killEnvelopes() noexcept;

    // Audio thread: adds the voice into samples start .. start + count - 1
    // (count at most maximumRenderSize) of channel 0, and of channel 1 when
    // the output has exactly two channels. Nothing happens while no envelope
    // runs.
    void render (juce::AudioBuffer<float>& output, int start, int count) noexcept;

    // Audio thread: what is left of the note this voice sounded before its
    // latest start (its last few milliseconds, fading out), added into
    // samples start .. start + count - 1 as render adds. A note that starts
    // on a voice that still sounds (a stolen voice, a repeated note, a voice
    // still releasing) would otherwise cut the old one off in one step: the
    // start renders the old note's next fadeOutSeconds first, fades them to
    // 0 and keeps them here, and the new note begins under them. Every
    // render of the bank calls it, for each voice, whether it sounds or not.
    void addFadingTail (juce::AudioBuffer<float>& output, int start, int count) noexcept;
    static constexpr double fadeOutSeconds = 0.005;
    static constexpr int maximumFadeOutLength = 1024; // samples: 5 ms up to 192 kHz

    // render in its three stages, for a bank that filters its voices
    // together: renderSource writes the engine's samples into the voice's
    // scratch and returns how many (0 while no envelope runs); the bank then
    // filters the scratch (getFilter, getScratch); renderAmplifier applies
    // the VCA and pan, adds the result into the output and steps the
    // modulation, once per sample. Audio thread.
    int renderSource (int count) noexcept;
    Filter& getFilter() noexcept { return filter; }
    float* getScratch() noexcept { return scratch.data(); }
    void renderAmplifier (juce::AudioBuffer<float>& output, int start, int count) noexcept;

    // renderAmplifier in stages, for a bank that steps its voices'
    // modulation side by side: beginAmplifier amplifies the first sample and
    // steps; when it returns true, each further sample is amplifySample and
    // a step of the modulation (getModulation's runStep, or a
    // VoiceModulation::SideBySide step); endAmplifier ends the run and adds
    // the amplified samples into the output. Audio thread.
    bool beginAmplifier (int count) noexcept;
    void amplifySample (int sample) noexcept;
    void endAmplifier (juce::AudioBuffer<float>& output, int start, int count) noexcept;
    VoiceModulation& getModulation() noexcept { return modulation; }

    // Any thread.
    void setSourceLevel (int source, double level) noexcept;  // source 0 .. 3, -1 .. 1
    void setSourceSolo (int source, double value) noexcept;   // source 0 .. 3, 1 silences the source
    void setPortamentoTime (double milliseconds) noexcept;
    void setPortamentoControl (double value) noexcept;        // glide on at 0.5 and above
    void setMorphLinear (double value) noexcept;              // 0 "Off", 1 "On", 2 "TwoWay", 3 "Single"
    void setVectorX (double position) noexcept;               // 0 .. 1
    void setVectorY (double position) noexcept;               // 0 .. 1
    void setSourceCount (int count) noexcept { sourceCount.store (count, std::memory_order_relaxed); }
    // Audio thread: tempo (beats per minute) of the tempo-synced LFOs and the
    // matrix's random source.
    void setTempo (double beatsPerMinute) noexcept;

    // Any thread: at least one envelope runs (the voice sounds).
    bool isActive() const noexcept;

    int getIndex() const noexcept { return index; }
    // Audio thread: the note's target frequency (Hz).
    double getFrequency() const noexcept { return frequency; }
    int getChannel() const noexcept { return channel; }
    int getNote() const noexcept { return note; }

    // Curves and rows, message thread; each module guards its own.
    ModulationMatrix& getMatrix() noexcept { return modulation.matrix; }
    const ModulationMatrix& getMatrix() const noexcept { return modulation.matrix; }
    Envelope_generator& getEnvelope (int i) noexcept { return *modulation.envelopes[static_cast<std::size_t> (i)]; }
    Lfo& getLfo (int i) noexcept { return *modulation.lfos[static_cast<std::size_t> (i)]; }

    // Display values for the editor (relaxed atomics, written by render).
    // First, with the voice's other per-block state below: in a host every
    // block starts from cold caches, and these few lines are what a block
    // reads of the voice outside its modulation, engine and buffers.
    alignas(64) std::atomic<float> displayX { 0.0f }, displayY { 0.0f }; // morph position 0 .. 1
    std::array<std::atomic<float>, 4> nodeLevels {};                // engine node weights, order A, C, D, B
    std::atomic<int> scopeWritePos { 0 };
    std::atomic<int> scopeLength { 0 };
    std::atomic<int> sourceCount { 0 }; // "models", for the display only

private:
    // One modulation step is owed before the first sample after a note
    // start; every later sample's values come from the step after the
    // sample before it, whichever render call that was in.
    bool leadingStepPending = false;
    // False once a render found every envelope at rest; a note start sets
    // it. An idle voice's render looks at nothing else.
    bool mayBeActive = false;

    // Settings (any thread).
    std::atomic<bool> portamentoOn { false };
    std::atomic<int> morphMode { 1 };
    std::atomic<double> vectorX { 0.0 }, vectorY { 0.0 };
    std::array<std::atomic<double>, numSources> sourceLevels {};
    std::array<std::atomic<double>, numSources> sourceSolos {};

    // The note's target frequency (audio thread).
    double frequency = 0.0;

    // Glide (audio thread). glideStep is the progress per rendered sample, so
    // a glide takes its time whatever the sub-block lengths.
    double glideFrom = 0.0;
    double glideStart = 440.0;
    double glidePosition = 0.0;
    double glideStep = 0.0;
    double glideSemitones = 1.0;

    // The amplifier within a call: pan and its gains, the scope ring's
    // position, and the amplified left and right samples until endAmplifier
    // adds them into the output (audio thread).
    struct Amplifier
    {
        double pan = 0.0;
        PanGains gains;
        int writePosition = 0;
        int ringLength = 1;
    };
    Amplifier amplifier;

public:
    std::array<std::atomic<float>, scopeCapacity> scope {}; // recent output samples

private:
    void beginNote (int newChannel, int newNote, int newVelocity, bool restart, double newFrequency) noexcept;
    // Before a start that restarts the engine: the note the voice still
    // sounds, if any, becomes the fading tail (see addFadingTail), and the
    // filter starts from silence.
    void clearForRestart() noexcept;
    double nextGlidePitch (int numSamples) noexcept;
    void morphPosition (double& x, double& y) const noexcept;
    double modulatedFrequency (double pitch) const noexcept;

    VoiceModulation modulation;
    const int index;

    double sampleRate = 0.0;
    int blockSize = 0;

    // The current note (audio thread); its frequency is above.
    int channel = -1;
    int note = 0;
    int velocity = 0;

    Prism::MorphKitVoice engineVoice;

    // Read at note starts (any thread writes).
    std::atomic<double> portamentoTime { 0.0 };

    Filter filter;

    // Engine output of the current call, filtered in place.
    std::array<float, maximumRenderSize> scratch {};

    // The amplified left and right samples of a call (see Amplifier).
    std::array<std::array<float, maximumRenderSize>, 2> amplified {};

    // The fading tail of the note sounded before the latest start, left and
    // right, and how far it has been added (audio thread).
    std::array<std::array<float, maximumFadeOutLength>, 2> fadingTail {};
    int fadingTailLength = 0;
    int fadingTailPosition = 0;
};

} // namespace vost
