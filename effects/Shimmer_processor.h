#pragma once

#include "effects/EffectProcessor.h"
#include "effects/GranularReverbEngine.h"

#include <cstddef>
#include <memory>

namespace vost
{

class MidiControllerMap;

// The "Mist Reverb", the last effect of the chain while "MFX reverb type"
// is 0.5 or more: parameters "MFX_SHM ...", a dry/wet mix following the
// matrix destination "Reverb Mix" at once (no ramp), and an on/off
// crossfade around the GranularReverbEngine, which runs once per block.
// Its mix and switch are also set by the plate reverb's (Reverb_processor).
//
// Threads as EffectProcessor. Off and settled, the engine does not run: it
// neither hears the input nor plays a tail.
class Shimmer_processor : public EffectProcessor
{
public:
    enum Parameter
    {
        mixParameter,
        positionParameter,
        sizeParameter,
        pitchParameter,
        densityParameter,
        textureParameter,
        feedbackParameter,
        blendParameter,
        enableParameter,
        spreadParameter,
        reverbParameter,
        numberOfParameters
    };

    // The most samples one engine run takes; longer calls run in pieces.
    static constexpr int maximumBlock = GranularReverbEngine::maximumFrames;

    // Allocates the engine, its two memory blocks and the block scratch, and
    // prepares the engine for 44.1 kHz. Throws std::bad_alloc.
    Shimmer_processor();
    ~Shimmer_processor() override = default;

    // Message thread, once, before the plate reverb's. The controller map is
    // not used.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                          const juce::String& prefix);

    // Under the synth's lock: ramps of rampLength samples; the rate reaches
    // the engine at its next preparation (reset or restart).
    void prepare (int rampLength, double sampleRate);
    // The synth's reset: a fresh engine (recording, grains, tails cleared).
    void reset() noexcept { engine->prepare(); }
    void fadeOut() noexcept { onOff.setTargetValue (0.0); }
    // A fresh engine and the on/off ramp heading for the switch.
    void restart() noexcept;
    // The " enable" parameter calls this on the audio thread.
    void setEnabled (bool on) noexcept;

    // Audio thread; in place allowed; nothing happens for numSamples <= 0.
    void processMono (const float* input, float* output, int numSamples) noexcept;
    void processStereo (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                        int numSamples) noexcept;

    const GranularReverbEngine& getEngine() const noexcept { return *engine; }
    bool isEnabled() const noexcept { return enabled; }
    // The mix of the last sample processed.
    double getCurrentMix() const noexcept { return currentMix; }

private:
    void applyParameter (int index, float value) noexcept override;
    void updateParameters() noexcept;
    template <int numChannels>
    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;
    template <int numChannels>
    void processPiece (const float* const* inputs, float* const* outputs, int offset, int n) noexcept;

    std::unique_ptr<std::byte[]> recordingMemory, workMemory;
    std::unique_ptr<GranularReverbEngine> engine;
    // One piece's scratch: each sample's mix and the engine's stereo frames.
    std::unique_ptr<double[]> pieceMix;
    std::unique_ptr<float[]> pieceFrames;
    bool enabled = true;
    Smoother mix;
    Smoother onOff; // 0 off .. 1 on
    Smoother mixModulation; // ramp length 0: follows the matrix at once
    double currentMix = 0.0;
};

} // namespace vost
