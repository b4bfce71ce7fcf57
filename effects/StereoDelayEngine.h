#pragma once

#include "effects/ModulatedDelayLine.h"

#include <cstdint>

namespace vost
{

// The stereo echo's signal path: one delay line per side, each feeding back
// its own delayed signal. Audio thread, except construction and prepare
// (under the synth's lock).
class StereoDelayEngine
{
public:
    StereoDelayEngine();

    void prepare (int newSampleRate);
    // Milliseconds per side; the lines limit them to 0.1 .. 2000.
    void setDelayTimes (float leftMs, float rightMs) noexcept;
    // Percent for both sides; the lines limit it to 0 .. 95.
    void setFeedback (float percent) noexcept;
    // Percent wet of both lines (the delay processor uses 100).
    void setWet (float percent) noexcept;

    void clear() noexcept;
    void fadeOut() noexcept;
    void restart() noexcept;
    void setEnabled (bool on) noexcept;

    // numSamples frames: the left line always; the right line only with two
    // inputs and two outputs. Outputs may be the inputs.
    void process (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs,
                  int numSamples) noexcept;
    // As process, with each sample's times (ms) and feedback (percent), as
    // setDelayTimes and setFeedback before every sample would have them.
    void processMoving (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs,
                        const float* leftMs, const float* rightMs, const float* feedbackPercents,
                        int numSamples) noexcept;

    // Whether the lines process would run (the left one; the right one too
    // for two channels) all pass their input (ModulatedDelayLine::passesInput).
    bool passesInput (int numChannels) const noexcept
    {
        return left.passesInput() && (numChannels != 2 || right.passesInput());
    }
    // ModulatedDelayLine::recordPassing of those lines.
    void recordPassing (const float* const* inputs, int numChannels, int numSamples) noexcept
    {
        left.recordPassing (inputs[0], numSamples);
        if (numChannels == 2)
            right.recordPassing (inputs[1], numSamples);
    }

    const ModulatedDelayLine& getLeft() const noexcept { return left; }
    const ModulatedDelayLine& getRight() const noexcept { return right; }

private:
    int32_t sampleRate = 0;
    ModulatedDelayLine left, right;
    float leftDelayMs = 500.0f;
    float rightDelayMs = 500.0f;
    float feedbackPercent = 30.0f;
    float wetPercent = 50.0f;
};

} // namespace vost
