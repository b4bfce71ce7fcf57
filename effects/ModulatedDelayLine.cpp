#include "effects/ModulatedDelayLine.h"

#include "effects/SampleGuard.h"

#include <algorithm>
#include <new>

namespace vost
{

void ModulatedDelayLine::prepare (int newSampleRate)
{
    if (newSampleRate < 1 || newSampleRate > maximumSampleRate)
        return;

    sampleRate = newSampleRate;
    const int newLength = 2 * sampleRate;

    buffer.reset();
    bufferLength = 0;
    try
    {
        buffer.reset (new float[(size_t) newLength]);
    }
    catch (const std::bad_alloc&)
    {
        // No buffer: process passes the input. The switch keeps the owner's
        // state so that a later successful prepare brings the line back.
        readIndex = writeIndex = 0;
        lastOutput = 0.0f;
        return;
    }

    bufferLength = newLength;
    update();
    clear();

    onOffRamp.reset (sampleRate / rampDivisor);
    onOffRamp.setTargetValue (enabled ? 1.0f : 0.0f);
}

void ModulatedDelayLine::update() noexcept
{
    wetPercent = juce::jlimit (0.0f, 100.0f, wetPercent);
    wet = wetPercent * 0.01f;

    delayMs = juce::jlimit (minimumDelayMs, maximumDelayMs, delayMs);
    feedbackPercent = juce::jlimit (0.0f, maximumFeedbackPercent, feedbackPercent);

    delaySamples = (float) sampleRate * (delayMs * 0.001f);
    feedback = feedbackPercent * 0.01f;

    placeReadIndex();
}

void ModulatedDelayLine::updateDelay() noexcept
{
    delayMs = juce::jlimit (minimumDelayMs, maximumDelayMs, delayMs);
    delaySamples = (float) sampleRate * (delayMs * 0.001f);
    placeReadIndex();
}

void ModulatedDelayLine::placeReadIndex() noexcept
{
    readIndex = writeIndex - (int) delaySamples;
    if (readIndex < 0)
        readIndex += bufferLength;
}

void ModulatedDelayLine::process (const float* input, float* output) noexcept
{
    const float x = finiteOrZero (*input);

    if (bufferLength == 0)
    {
        *output = x;
        return;
    }

    const float g = onOffRamp.getNextValue();

    const int i = std::min (std::max (readIndex, 0), bufferLength - 1);
    // A delay under one sample reads the input itself rather than the oldest
    // stored sample, which sits at the write position.
    const float s = (delaySamples < 1.0f && i == writeIndex) ? x : buffer[(size_t) i];
    const float p = buffer[(size_t) (i == 0 ? bufferLength - 1 : i - 1)]; // one sample older than s
    const float fraction = delaySamples - (float) (int) delaySamples;

    const float y = g * (s + (p - s) * fraction) + (1.0f - g) * x;
    lastOutput = y;
    buffer[(size_t) writeIndex] = finiteOrZero (x + feedback * y);

    if (++writeIndex >= bufferLength)
        writeIndex = 0;
    readIndex = (i + 1 >= bufferLength) ? 0 : i + 1;

    *output = x + (y - x) * wet;
}

void ModulatedDelayLine::clear() noexcept
{
    if (bufferLength > 0)
        std::fill (buffer.get(), buffer.get() + bufferLength, 0.0f);
    writeIndex = 0;
    placeReadIndex();
    lastOutput = 0.0f;
}

void ModulatedDelayLine::restart() noexcept
{
    clear();
    onOffRamp.setTargetValue (enabled ? 1.0f : 0.0f);
}

void ModulatedDelayLine::setEnabled (bool on) noexcept
{
    enabled = on;
    onOffRamp.setTargetValue (on ? 1.0f : 0.0f);
}

} // namespace vost
