#include "effects/ModulatedDelayLine.h"

#include "effects/SampleGuard.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <limits>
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
    ring = nullptr;
    bufferLength = 0;
    try
    {
        buffer.reset (new float[(size_t) newLength + 1]); // a copy of the last slot, then the line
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
    ring = buffer.get() + 1;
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
    const float s = whole == 0 ? x : ring[r];
    const float p = ring[r - 1]; // one sample older than s (at r = 0, the copy of the last slot)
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
        ring[writeIndex] = finiteOrZero (x + f * y);
        advanceWriteIndex (1);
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
        for (int k = 0; k < n; ++k) // (a plain loop: std::fill stayed one store at a time)
            gain[k] = onOffRamp.getTargetValue();

    // Each sample's delay: whole samples and the fraction towards the next
    // older one.
    int whole[maximumPiece];
    float fraction[maximumPiece];
    int shortest = std::numeric_limits<int>::max();
    if (sweptDelaysMs != nullptr)
    {
        const auto rate = (float) sampleRate;
        int k = 0;
#if defined(__SSE2__)
        // juce::jlimit's choices as min and max, in this order (a request
        // that is not a number stays one); the conversions as (int) and
        // (float) make them.
        const __m128 lowest = _mm_set1_ps (minimumDelayMs), highest = _mm_set1_ps (maximumDelayMs);
        const __m128 rates = _mm_set1_ps (rate), perMs = _mm_set1_ps (0.001f);
        __m128i shortests = _mm_set1_epi32 (shortest);
        for (; k + 4 <= n; k += 4)
        {
            const __m128 limited = _mm_max_ps (lowest, _mm_min_ps (highest, _mm_loadu_ps (sweptDelaysMs + k)));
            const __m128 samples = _mm_mul_ps (rates, _mm_mul_ps (limited, perMs));
            const __m128i wholes = _mm_cvttps_epi32 (samples);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole + k), wholes);
            _mm_storeu_ps (fraction + k, _mm_sub_ps (samples, _mm_cvtepi32_ps (wholes)));
            const __m128i shorter = _mm_cmplt_epi32 (wholes, shortests);
            shortests = _mm_or_si128 (_mm_and_si128 (shorter, wholes), _mm_andnot_si128 (shorter, shortests));
        }
        alignas (16) int lanes[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), shortests);
        shortest = std::min (std::min (lanes[0], lanes[1]), std::min (lanes[2], lanes[3]));
#endif
        for (; k < n; ++k)
        {
            const float samples = rate * (juce::jlimit (minimumDelayMs, maximumDelayMs, sweptDelaysMs[k]) * 0.001f);
            whole[k] = (int) samples;
            fraction[k] = samples - (float) whole[k];
            shortest = std::min (shortest, whole[k]);
        }
        delayMs = sweptDelaysMs[n - 1];
        updateDelay();
    }
    else
    {
        shortest = (int) delaySamples;
        std::fill (whole, whole + n, shortest);
        std::fill (fraction, fraction + n, delaySamples - (float) shortest);
    }
    float feedbacks[maximumPiece];
    if (sweptFeedbackPercents != nullptr)
        for (int k = 0; k < n; ++k)
            feedbacks[k] = feedbackFor (sweptFeedbackPercents[k]);
    else
        for (int k = 0; k < n; ++k)
            feedbacks[k] = feedback;

    // Runs of at most `shortest` samples: a sample's reads lie at least that
    // far behind the write position, so they never meet a write of an
    // earlier sample of its run (at the full two seconds the older
    // neighbour is one sample back, but its weight, the fraction, is 0).
    // Within a run the reads all happen before the writes.
    float y[maximumPiece];
    const int length = bufferLength;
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
            const float* s = ring + firstRead;
            const float f = fraction[a];
            for (int k = 0; k < m; ++k)
                y[a + k] = gain[a + k] * (s[k] + (s[k - 1] - s[k]) * f) + (1.0f - gain[a + k]) * x[a + k];
        }
        else
        {
            int reads[maximumPiece]; // each sample's newer slot; the older one lies before it
            int k = 0;
#if defined(__SSE2__)
            const __m128i lengths = _mm_set1_epi32 (length);
            __m128i at = _mm_add_epi32 (_mm_set1_epi32 (writeIndex), _mm_setr_epi32 (0, 1, 2, 3));
            for (; k + 4 <= m; k += 4)
            {
                __m128i r = _mm_sub_epi32 (at, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (whole + a + k)));
                r = _mm_add_epi32 (r, _mm_and_si128 (_mm_cmplt_epi32 (r, _mm_setzero_si128()), lengths));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (reads + k), r);
                at = _mm_add_epi32 (at, _mm_set1_epi32 (4));
            }
#endif
            for (; k < m; ++k)
            {
                const int r = writeIndex + k - whole[a + k];
                reads[k] = r < 0 ? r + length : r;
            }
            readSwept (reads, fraction + a, gain + a, x + a, y + a, m);
        }

        float* const written = ring + writeIndex;
        for (int k = 0; k < m; ++k)
            written[k] = finiteOrZero (x[a + k] + feedbacks[a + k] * y[a + k]);
        advanceWriteIndex (m);
        a += m;
    }

    lastOutput = y[n - 1];
    for (int k = 0; k < n; ++k)
        output[k] = x[k] + (y[k] - x[k]) * wet;
    if (delayed != nullptr)
        std::copy (y, y + n, delayed);
}

void ModulatedDelayLine::readSwept (const int* reads, const float* fractions, const float* gains, const float* x,
                                    float* y, int m) const noexcept
{
    int k = 0;
#if defined(__SSE2__)
    // Four samples at a time, each sample's two neighbours in one 8-byte
    // load (the older one first): [p0 s0 p1 s1] and [p2 s2 p3 s3].
    const auto pair = [this, reads] (int i) {
        return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (ring + reads[i] - 1));
    };
    const __m128 one = _mm_set1_ps (1.0f);
    for (; k + 4 <= m; k += 4)
    {
        const __m128 low = _mm_castsi128_ps (_mm_unpacklo_epi64 (pair (k), pair (k + 1)));
        const __m128 high = _mm_castsi128_ps (_mm_unpacklo_epi64 (pair (k + 2), pair (k + 3)));
        const __m128 s = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 p = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 g = _mm_loadu_ps (gains + k);
        const __m128 read = _mm_add_ps (s, _mm_mul_ps (_mm_sub_ps (p, s), _mm_loadu_ps (fractions + k)));
        _mm_storeu_ps (y + k,
                       _mm_add_ps (_mm_mul_ps (g, read), _mm_mul_ps (_mm_sub_ps (one, g), _mm_loadu_ps (x + k))));
    }
#endif
    for (; k < m; ++k)
    {
        const float s = ring[reads[k]];
        const float p = ring[reads[k] - 1];
        y[k] = gains[k] * (s + (p - s) * fractions[k]) + (1.0f - gains[k]) * x[k];
    }
}

void ModulatedDelayLine::advanceWriteIndex (int m) noexcept
{
    writeIndex += m;
    if (writeIndex >= bufferLength)
    {
        writeIndex = 0;
        ring[-1] = ring[bufferLength - 1];
    }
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
        float* const written = ring + writeIndex;
        for (int k = 0; k < m; ++k)
            written[k] = finiteOrZero (input[done + k] + f * input[done + k]);
        advanceWriteIndex (m);
        done += m;
    }
    lastOutput = input[numSamples - 1];
}

void ModulatedDelayLine::clear() noexcept
{
    if (bufferLength > 0)
        std::fill (buffer.get(), buffer.get() + bufferLength + 1, 0.0f);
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
