#pragma once

#include "effects/EffectProcessor.h"

#include <atomic>
#include "effects/PlateReverbEngine.h"

namespace vost
{

class MidiControllerMap;

// The "Plate Reverb", the last effect of the chain while "MFX reverb type"
// is below 0.5: parameters "MFX_RVB ...", a dry/wet mix, a stereo width and
// an on/off crossfade around the PlateReverbEngine, following the matrix
// destinations "Reverb Mix", "Reverb Low Cut" and "Reverb Width". Every
// change of its mix and switch is copied into the mist reverb's "MFX_SHM mix"
// and "MFX_SHM enable", so one control serves both reverbs.
//
// Threads as EffectProcessor. The engine runs on every sample, on or off,
// so switching on brings back a live tail.
class Reverb_processor : public EffectProcessor
{
public:
    enum Parameter
    {
        mixParameter,
        decayParameter,
        predelayParameter,
        lowCutParameter,
        widthParameter,
        enableParameter,
        numberOfParameters
    };

    // The parameters a change of " mix" and " enable" is copied into.
    static constexpr const char* mistMixId = "MFX_SHM mix";
    static constexpr const char* mistEnableId = "MFX_SHM enable";

    // Builds the engine and seeds its modulators and the noise generator.
    Reverb_processor() = default;
    ~Reverb_processor() override = default;

    // Message thread, once, after the mist reverb's (so the copies of the
    // defaults reach it). The controller map is not used.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                          const juce::String& prefix);

    // Hands the value over like every effect; a change of " mix" or
    // " enable" is also copied into the mist reverb's parameter (without
    // telling the host; skipped when the tree has no such parameter): at
    // once on the message thread; from any other thread (a host automating
    // on its audio thread) the mist's handler takes the value at once and
    // its parameter follows in applyPendingCopies, since setting a parameter
    // takes the tree's listener locks.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread, before any audio: the mist reverb whose handler takes
    // the copies made off the message thread. Not owned; outlives this one.
    void setMistReverb (EffectProcessor* mistReverb) noexcept { mist = mistReverb; }
    // Message thread: the mist's parameters take the copies made on other threads.
    void applyPendingCopies();

    // While the instance is being made, on the thread that makes it: copies
    // the current mix and switch into the mist reverb's parameters at once.
    // The processor calls it after the parameter tree has taken its state,
    // which sets every parameter, the mist's included, to its own default
    // without the plate hearing a change of its own.
    void shareMixAndSwitch();

    // Under the synth's lock: the engine's lengths for the rate (allocates
    // only above 192 kHz), ramps of rampLength samples.
    void prepare (int rampLength, double sampleRate);
    // The synth's reset: empty delay memories and tone filter.
    void reset() noexcept { engine.clear(); }
    // After reset, on the synth's reset of all effects: every block's switch,
    // the decay, the predelay and the low cut applied again.
    void restart() noexcept;
    // Every block's 25 ms switch (the " enable" parameter does this itself).
    void setEnabled (bool on) noexcept { engine.setEnabled (on); }

    // Audio thread; in place allowed; nothing happens for numSamples <= 0.
    void processMono (const float* input, float* output, int numSamples) noexcept;
    void processStereo (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                        int numSamples) noexcept;

    const PlateReverbEngine& getEngine() const noexcept { return engine; }
    // The values in use for the last sample processed.
    double getCurrentMix() const noexcept { return currentMix; }
    double getCurrentWidth() const noexcept { return currentWidth; }
    double getCurrentLowCut() const noexcept { return currentLowCut; }

private:
    void applyParameter (int index, float value) noexcept override;
    void updateParameters() noexcept;
    // Whether updateParameters would give the same values on every call:
    // no ramp moving and every follower settled on its destination's value.
    bool parametersHoldStill() const noexcept;
    // A tiny positive offset (up to 1e-9) on every input sample keeps the
    // decaying loops out of denormal numbers.
    double nextNoise() noexcept { return noiseScale * noise.nextUniform(); }
    void copyIntoMist (const char* id, float plainValue);
    void copyIntoMistParameter (const char* id, float plainValue);

    EffectProcessor* mist = nullptr;
    const juce::String mistMixIdText { mistMixId };
    const juce::String mistEnableIdText { mistEnableId };
    // Copies waiting for the message thread.
    std::atomic<float> pendingMix { 0.0f }, pendingEnable { 0.0f };
    std::atomic<bool> mixPending { false }, enablePending { false };

    static constexpr double noiseScale = 1.0e-9;

    PlateReverbEngine engine;
    RandomModulator noise;
    Smoother mix, lowCut, width;
    Smoother onOff; // 0 off .. 1 on
    Smoother mixModulation, lowCutModulation, widthModulation;
    double decay = 0.0, predelay = 0.0;
    double currentMix = 0.0, currentWidth = 0.0, currentLowCut = 0.0;
};

} // namespace vost
