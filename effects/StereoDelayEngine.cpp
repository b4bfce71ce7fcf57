/*
 * Drives one ModulatedDelayLine per side from settings stored here: a time for each side, feedback
 * and wet shared by both. Each setter stores its value, copies it into the lines and calls their
 * update(), and prepare writes the stored settings again once the lines have the new rate.
 * Clearing, fading, restarting and switching reach both lines, whereas the audio calls run the
 * right one only with two inputs and two outputs.
 */
#include "effects/StereoDelayEngine.h"

namespace vost
{

StereoDelayEngine::StereoDelayEngine()
{
    for (auto* line : { &left, &right })
    {
        line->delayMs = leftDelayMs;
        line->feedbackPercent = feedbackPercent;
        line->wetPercent = wetPercent;
    }
}

void StereoDelayEngine::prepare (int newSampleRate)
{
    sampleRate = newSampleRate;
    left.prepare (sampleRate);
    right.prepare (sampleRate);
    left.delayMs = leftDelayMs;
    right.delayMs = rightDelayMs;
    for (auto* line : { &left, &right })
    {
        line->feedbackPercent = feedbackPercent;
        line->wetPercent = wetPercent;
        line->update();
    }
}

// The lines re-derive their read positions only when a time really changes:
// a constant delay keeps its position as the lines advance.
void StereoDelayEngine::setDelayTimes (float leftMs, float rightMs) noexcept
{
    if (leftMs != leftDelayMs)
    {
        leftDelayMs = leftMs;
        left.delayMs = leftMs;
        left.update();
    }
    if (rightMs != rightDelayMs)
    {
        rightDelayMs = rightMs;
        right.delayMs = rightMs;
        right.update();
    }
}

void StereoDelayEngine::setFeedback (float percent) noexcept
{
    // An unchanged value must not reach update(), for the reason given at setDelayTimes: a steady
    // delay keeps its read position.
    if (percent == feedbackPercent)
        return;

    feedbackPercent = percent;
    for (auto* line : { &left, &right })
    {
        line->feedbackPercent = percent;
        line->update();
    }
}

void StereoDelayEngine::setWet (float percent) noexcept
{
    wetPercent = percent;
    for (auto* line : { &left, &right })
    {
        line->wetPercent = percent;
        line->update();
    }
}

void StereoDelayEngine::clear() noexcept
{
    left.clear();
    right.clear();
}

void StereoDelayEngine::fadeOut() noexcept
{
    left.fadeOut();
    right.fadeOut();
}

void StereoDelayEngine::restart() noexcept
{
    left.restart();
    right.restart();
}

void StereoDelayEngine::setEnabled (bool on) noexcept
{
    left.setEnabled (on);
    right.setEnabled (on);
}

void StereoDelayEngine::process (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs,
                                 int numSamples) noexcept
{
    left.process (inputs[0], outputs[0], numSamples);
    // In any other layout outputs[1] is not written here, so filling it is up to the caller.
    if (numInputs == 2 && numOutputs == 2)
        right.process (inputs[1], outputs[1], numSamples);
}

void StereoDelayEngine::processMoving (const float* const* inputs, float* const* outputs, int numInputs,
                                       int numOutputs, const float* leftMs, const float* rightMs,
                                       const float* feedbackPercents, int numSamples) noexcept
{
    // The end of this method reads element numSamples - 1, which does not exist in an empty block.
    if (numSamples <= 0)
        return;
    left.processSwept (inputs[0], leftMs, outputs[0], nullptr, numSamples, feedbackPercents);
    if (numInputs == 2 && numOutputs == 2)
        right.processSwept (inputs[1], rightMs, outputs[1], nullptr, numSamples, feedbackPercents);

    // Where the last sample's requests leave the lines.
    setDelayTimes (leftMs[numSamples - 1], rightMs[numSamples - 1]);
    // The last values become the stored settings, so a following process goes on from them. After
    // a sweep from 30 to 45 percent, setFeedback (45) returns at once.
    setFeedback (feedbackPercents[numSamples - 1]);
}

} // namespace vost
