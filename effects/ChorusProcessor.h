#pragma once

#include "effects/ChorusEngine.h"
#include "effects/EffectProcessor.h"

namespace vost
{

class MidiControllerMap;

// The second effect of the chain: the two-voice stereo chorus with its
// parameters "MFX_CHR ...", following the matrix destinations "Chorus Mix"
// .. "Chorus Level". Threads as EffectProcessor.
class ChorusProcessor : public EffectProcessor
{
public:
    enum Parameter
    {
        mixParameter,
        rateParameter,
        depthParameter,
        crossMixParameter,
        hiCutParameter,
        levelParameter,
        enableParameter,
        numberOfParameters
    };

    ChorusProcessor() = default;
    ~ChorusProcessor() override = default;

    // Message thread, once. The controller map is not used.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                          const juce::String& prefix);

    // Under the synth's lock: ramps of rampLength samples (the host's block
    // size), delay lines sized for the rate (the only allocation).
    void prepare (int rampLength, double sampleRate);
    void reset() noexcept { engine.reset(); }
    void fadeOut() noexcept { engine.fadeOut(); }
    void restart() noexcept { engine.restart(); }
    void setEnabled (bool on) noexcept { engine.setEnabled (on); }

    // Audio thread; in place allowed; nothing happens for numSamples <= 0.
    void processMono (const float* input, float* output, int numSamples) noexcept;
    void processStereo (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                        int numSamples) noexcept;

    const ChorusEngine& getEngine() const noexcept { return engine; }

private:
    void applyParameter (int index, float value) noexcept override;
    void updateParameters() noexcept;
    // Whether updateParameters would apply the same values on every call:
    // no ramp moving and every follower settled on its destination's value.
    bool parametersHoldStill() const noexcept;
    // A follower's next value mapped through the parameter's range, as an
    // offset from the range's start: 0 adds nothing, 1 adds the whole range.
    double modulationOffset (Smoother& follower, int destination, int parameter) noexcept;
    // Reads the ranges' starts; message thread, after the parameters exist.
    void keepRangeStarts() noexcept;
    // Applies the parameters of the next piece of at most `remaining`
    // samples and returns its length: one sample while they move (for the
    // rest of the block, once they moved at its start), up to a delay line's
    // piece while they hold still.
    int startPiece (int remaining, bool& moving) noexcept;
    template <int numChannels>
    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;
    // n frames (at most capacity) from offset on, switched on; instantiated
    // for a whole piece and for single frames.
    template <int numChannels, int capacity>
    void processPiece (const float* const* inputs, float* const* outputs, int offset, int n) noexcept;

    Smoother rateSmoothed, depthSmoothed, crossMixSmoothed, hiCutSmoothed, levelSmoothed;
    Smoother onOffRamp; // 0 off .. 1 on
    ChorusEngine engine;
    Smoother mixSmoothed;
    Smoother rateModSmoothed, depthModSmoothed, crossMixModSmoothed, hiCutModSmoothed, levelModSmoothed,
        mixModSmoothed;
    // Per parameter: the last conversion of its follower and its range's start.
    std::array<ConvertedAmount, numberOfParameters> lastOffsets {};
    std::array<double, numberOfParameters> rangeStarts {};
};

} // namespace vost
