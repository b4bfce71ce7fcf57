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
        writeIndex = 0;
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

    feedbackPercent = juce::jlimit (0.0f, maximumFeedbackPercent, feedbackPercent);
    feedback = feedbackFor (feedbackPercent);

    updateDelay();
}

void ModulatedDelayLine::updateDelay() noexcept
{
    delayMs = juce::jlimit (minimumDelayMs, maximumDelayMs, delayMs);
    delaySamples = (float) sampleRate * (delayMs * 0.001f);
}

void ModulatedDelayLine::process (const float* input, float* output, int numSamples, float* delayed) noexcept
{
    if (numSamples == 1)
    {
        processOne (input, nullptr, nullptr, output, delayed);
        return;
    }
    for (int done = 0; done < numSamples; done += maximumPiece)
    {
        const int n = std::min (maximumPiece, numSamples - done);
        processPiece (input + done, nullptr, nullptr, output + done, delayed != nullptr ? delayed + done : nullptr,
                      n);
    }
}

void ModulatedDelayLine::processSwept (const float* input, const float* delaysMs, float* output, float* delayed,
                                       int numSamples, const float* feedbackPercents) noexcept
{
    if (numSamples == 1)
    {
        processOne (input, delaysMs, feedbackPercents, output, delayed);
        return;
    }
    for (int done = 0; done < numSamples; done += maximumPiece)
    {
        const int n = std::min (maximumPiece, numSamples - done);
        processPiece (input + done, delaysMs + done, feedbackPercents != nullptr ? feedbackPercents + done : nullptr,
                      output + done, delayed != nullptr ? delayed + done : nullptr, n);
    }
}

// The read lies the whole part of the delay behind the write position. A
// delay under one sample reads the input itself rather than the oldest
// stored sample, which sits at the write position.
float ModulatedDelayLine::readOne (float x, float gain, int whole, float fraction) const noexcept
{
    int r = writeIndex - whole;
    if (r < 0)
        r += bufferLength;
    const float s = whole == 0 ? x : buffer[(size_t) r];
    const float p = buffer[(size_t) (r == 0 ? bufferLength - 1 : r - 1)]; // one sample older than s
    return gain * (s + (p - s) * fraction) + (1.0f - gain) * x;
}

void ModulatedDelayLine::processOne (const float* input, const float* sweptDelayMs,
                                     const float* sweptFeedbackPercent, float* output, float* delayed) noexcept
{
    const float x = finiteOrZero (*input);
    if (sweptDelayMs != nullptr)
    {
        delayMs = *sweptDelayMs;
        updateDelay();
    }

    float y = lastOutput;
    if (bufferLength == 0)
    {
        *output = x;
    }
    else
    {
        const int whole = (int) delaySamples;
        y = readOne (x, onOffRamp.getNextValue(), whole, delaySamples - (float) whole);
        lastOutput = y;
        const float f = sweptFeedbackPercent != nullptr ? feedbackFor (*sweptFeedbackPercent) : feedback;
        buffer[(size_t) writeIndex] = finiteOrZero (x + f * y);
        if (++writeIndex >= bufferLength)
            writeIndex = 0;
        *output = x + (y - x) * wet;
    }
    if (delayed != nullptr)
        *delayed = y;
}

void ModulatedDelayLine::processPiece (const float* input, const float* sweptDelaysMs,
                                       const float* sweptFeedbackPercents, float* output, float* delayed,
                                       int n) noexcept
{
    if (n <= 0)
        return;
    float x[maximumPiece];
    for (int k = 0; k < n; ++k)
        x[k] = finiteOrZero (input[k]);

    if (bufferLength == 0)
    {
        if (sweptDelaysMs != nullptr)
        {
            delayMs = sweptDelaysMs[n - 1];
            updateDelay();
        }
        for (int k = 0; k < n; ++k)
        {
            output[k] = x[k];
            if (delayed != nullptr)
                delayed[k] = lastOutput;
        }
        return;
    }

    float gain[maximumPiece];
    if (onOffRamp.isSmoothing())
        for (int k = 0; k < n; ++k)
            gain[k] = onOffRamp.getNextValue();
    else
        std::fill (gain, gain + n, onOffRamp.getTargetValue());

    // Each sample's delay: whole samples and the fraction towards the next
    // older one.
    int whole[maximumPiece];
    float fraction[maximumPiece];
    if (sweptDelaysMs != nullptr)
    {
        const auto rate = (float) sampleRate;
        for (int k = 0; k < n; ++k)
        {
            const float samples = rate * (juce::jlimit (minimumDelayMs, maximumDelayMs, sweptDelaysMs[k]) * 0.001f);
            whole[k] = (int) samples;
            fraction[k] = samples - (float) whole[k];
        }
        delayMs = sweptDelaysMs[n - 1];
        updateDelay();
    }
    else
    {
        std::fill (whole, whole + n, (int) delaySamples);
        std::fill (fraction, fraction + n, delaySamples - (float) (int) delaySamples);
    }
    float feedbacks[maximumPiece];
    if (sweptFeedbackPercents != nullptr)
        for (int k = 0; k < n; ++k)
            feedbacks[k] = feedbackFor (sweptFeedbackPercents[k]);
    else
        std::fill (feedbacks, feedbacks + n, feedback);

    int shortest = whole[0];
    for (int k = 1; k < n; ++k)
        shortest = std::min (shortest, whole[k]);

    // Runs of at most `shortest` samples: a sample's reads lie at least that
    // far behind the write position, so they never meet a write of an
    // earlier sample of its run (at the full two seconds the older
    // neighbour is one sample back, but its weight, the fraction, is 0).
    // Within a run the reads all happen before the writes.
    float y[maximumPiece];
    const int length = bufferLength;
    const float* const memory = buffer.get();
    for (int a = 0; a < n;)
    {
        int m = std::min ({ n - a, std::max (shortest, 1), length - writeIndex });
        int firstRead = writeIndex - whole[a];
        if (firstRead < 0)
            firstRead += length;
        if (sweptDelaysMs == nullptr)
            m = firstRead == 0 ? 1 : std::min (m, length - firstRead); // contiguous reads

        if (m == 1)
        {
            y[a] = readOne (x[a], gain[a], whole[a], fraction[a]);
        }
        else if (sweptDelaysMs == nullptr)
        {
            const float* s = memory + firstRead;
            const float f = fraction[a];
            for (int k = 0; k < m; ++k)
                y[a + k] = gain[a + k] * (s[k] + (s[k - 1] - s[k]) * f) + (1.0f - gain[a + k]) * x[a + k];
        }
        else
        {
            for (int k = a; k < a + m; ++k)
            {
                int r = writeIndex + (k - a) - whole[k];
                r += r < 0 ? length : 0;
                const int q = r == 0 ? length - 1 : r - 1;
                y[k] = gain[k] * (memory[r] + (memory[q] - memory[r]) * fraction[k]) + (1.0f - gain[k]) * x[k];
            }
        }

        float* const written = buffer.get() + writeIndex;
        for (int k = 0; k < m; ++k)
            written[k] = finiteOrZero (x[a + k] + feedbacks[a + k] * y[a + k]);
        writeIndex += m;
        if (writeIndex >= length)
            writeIndex = 0;
        a += m;
    }

    lastOutput = y[n - 1];
    for (int k = 0; k < n; ++k)
        output[k] = x[k] + (y[k] - x[k]) * wet;
    if (delayed != nullptr)
        std::copy (y, y + n, delayed);
}

// With the ramp at rest at 0 a sample's delayed part is 0 x (its reads) +
// 1 x x, which is x itself for an x that is not 0 (the stored samples are
// finite), so the line stores x + feedback x x.
void ModulatedDelayLine::recordPassing (const float* input, int numSamples) noexcept
{
    if (numSamples <= 0 || ! passesInput())
        return;
    const float f = feedback;
    for (int done = 0; done < numSamples;)
    {
        const int m = std::min (numSamples - done, bufferLength - writeIndex);
        float* const written = buffer.get() + writeIndex;
        for (int k = 0; k < m; ++k)
            written[k] = finiteOrZero (input[done + k] + f * input[done + k]);
        writeIndex += m;
        if (writeIndex >= bufferLength)
            writeIndex = 0;
        done += m;
    }
    lastOutput = input[numSamples - 1];
}

void ModulatedDelayLine::clear() noexcept
{
    if (bufferLength > 0)
        std::fill (buffer.get(), buffer.get() + bufferLength, 0.0f);
    writeIndex = 0;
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
