#pragma once

#include "effects/EffectProcessor.h"
#include "effects/StereoDelayEngine.h"

#include <array>

namespace vost
{

class MidiControllerMap;

// The third effect of the chain: a stereo echo with free or tempo-synced
// times per side, one feedback and a dry/wet mix ("MFX_DLY ..."), following
// the matrix destinations "Delay Mix" .. "Delay Feedback". Threads as
// EffectProcessor; setTempo on the audio thread.
class DelayProcessor : public EffectProcessor
{
public:
    enum Parameter
    {
        mixParameter,
        delayLeftParameter,
        delayLeftSyncParameter,
        delayRightParameter,
        delayRightSyncParameter,
        feedbackParameter,
        syncLeftParameter,
        syncRightParameter,
        enableParameter,
        numberOfParameters
    };

    // Per division of vost::delaySyncNames: its length in milliseconds at
    // 1000 beats per minute (60 x its length in quarter notes), so that a
    // synced time is value x 1000 / tempo: "1/4" at 120 bpm is 500 ms.
    static const std::array<float, 18> delaySyncTable;

    DelayProcessor();
    ~DelayProcessor() override = default;

    // Message thread, once. The controller map is not used.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                          const juce::String& prefix);

    // Under the synth's lock: ramps of rampLength samples, lines sized for
    // the rate (truncated to whole hertz; the only allocation).
    void prepare (int rampLength, double sampleRate);
    void reset() noexcept { engine.clear(); }
    void fadeOut() noexcept { engine.fadeOut(); }
    void restart() noexcept;
    void setEnabled (bool on) noexcept { engine.setEnabled (on); }

    // Audio thread: the host tempo in beats per minute; synced times follow
    // at once, without a ramp.
    void setTempo (double bpm) noexcept;

    // Audio thread; in place allowed; nothing happens for numSamples <= 0.
    void processMono (const float* input, float* output, int numSamples) noexcept;
    void processStereo (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                        int numSamples) noexcept;

    const StereoDelayEngine& getEngine() const noexcept { return engine; }

private:
    void applyParameter (int index, float value) noexcept override;
    void updateDelayTimes() noexcept;
    // Steps the times (ms) and the feedback (percent) once: the requests of
    // one sample.
    template <int numChannels>
    void stepRequests (float& leftMs, float& rightMs, float& feedbackPercent) noexcept;
    // Whether stepping them would give the same requests every time.
    template <int numChannels>
    bool requestsHoldStill() const noexcept;
    // Whether the piece of n input samples per channel from offset on leaves
    // the delay as it came (the lines off and at rest, the mix still within
    // 0 .. 1, every sample a finite normal float).
    template <int numChannels>
    bool passesInput (const float* const* inputs, int offset, int n) const noexcept;
    template <int numChannels>
    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;

    Smoother leftTimeSmoothed, rightTimeSmoothed; // ms
    Smoother feedbackSmoothed;                    // percent
    Smoother mixSmoothed;                         // 0 .. 1
    Smoother leftTimeModSmoothed, rightTimeModSmoothed, feedbackModSmoothed, mixModSmoothed;
    StereoDelayEngine engine;
    bool syncLeft = false, syncRight = false;
    float leftSyncIndex = 0.0f, rightSyncIndex = 0.0f;
    float leftSyncedTime = 0.0f, rightSyncedTime = 0.0f; // ms
    float tempo = 120.0f;                               // beats per minute
};

} // namespace vost
