/*
 * Resamples one installed record to the host's rate and mixes it into the output block. For each
 * output sample, nextSample advances a fractional position and turns it into an integer read
 * index; interpolate then fetches the points around that index through unitAt, from the record or,
 * in mode 3, from a small cache of computed midpoints. The position follows the record's live
 * markers, while wrapped reads follow the loop markers copied by setSample. Nothing is rendered
 * until prepare has run and setSample has installed a record.
 */
#include "plugin/SourcePreviewPlayer.h"

#include <cmath>

namespace vost
{

namespace
{
// Half-band interpolation filter: the point between x[n] and x[n + 1] is
// sum over k of halfBandTaps[k] x (x[n - k] + x[n + 1 + k]).
constexpr std::array<float, 11> halfBandTaps { 0.6323712f,     -0.1997498f,   0.1074886f,    -0.0649962f,
                                               0.040215548f,   -0.024427947f, 0.014168419f,  -0.007638989f,
                                               0.00369362f,    -0.0015023374f, 0.00043564747f };
constexpr int pairsOnExtend = 10; // computed when the cache can grow past its end
constexpr int pairsOnRestart = 3; // computed when the read jumps away from it

std::int64_t wrapInto (std::int64_t index, std::int64_t low, std::int64_t length) noexcept
{
    auto offset = (index - low) % length;
    // The remainder takes the sign of the dividend, so a negative one is moved up: index 9 in a
    // range from 10 of length 5 gives -1, then 4, hence 14. The length must be above 0.
    if (offset < 0)
        offset += length;
    return low + offset;
}
} // namespace

SourcePreviewPlayer::SourcePreviewPlayer (int interpolationMode)
    : mode (interpolationMode), unitsPerSample (interpolationMode == 3 ? 2 : 1)
{
    jassert (mode >= 1 && mode <= 3);
}

void SourcePreviewPlayer::prepare (int maximumBlockSize, double sampleRate)
{
    hostSampleRate = sampleRate;
    work.assign (static_cast<std::size_t> (juce::jmax (1, maximumBlockSize)), 0.0f);
}

void SourcePreviewPlayer::setSample (const SampleRecord* record)
{
    position = 0.0;
    // With both at 0, the first nextSample adds the whole start position to readIndex: in mode 3 a
    // start of 100 gives position 200 and readIndex 200.
    lastWhole = 0;
    readIndex = 0;
    cacheCount = 0;
    loopStartCopy = -1;
    loopEndCopy = -1;
    if (record != nullptr)
    {
        loopStartCopy = std::int64_t (unitsPerSample) * record->loopStart.load (std::memory_order_relaxed);
        loopEndCopy = std::int64_t (unitsPerSample) * record->loopEnd.load (std::memory_order_relaxed);
        position = double (unitsPerSample) * record->start.load (std::memory_order_relaxed);
    }
    publishedPosition.store (position, std::memory_order_relaxed);
    // Stored last, with release order: when render's acquire load sees the record, it also sees
    // the state reset above.
    sample.store (record, std::memory_order_release);
}

void SourcePreviewPlayer::render (juce::AudioBuffer<float>& output)
{
    const auto* record = sample.load (std::memory_order_acquire);
    if (record == nullptr || work.empty() || hostSampleRate <= 0.0)
        return;

    const int numSamples = output.getNumSamples();
    const int chunkSize = static_cast<int> (work.size());
    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - done);
        for (int i = 0; i < count; ++i)
            work[std::size_t (i)] = nextSample (*record);
        if (output.getNumChannels() > 0)
            output.addFrom (0, done, work.data(), count);
    }

    if (output.getNumChannels() == 2)
        output.copyFrom (1, 0, output, 0, 0, numSamples);
    if (output.getNumChannels() > 0)
        output.setNotClear();
    publishedPosition.store (position, std::memory_order_relaxed);
}

bool SourcePreviewPlayer::readsLoop (const SampleRecord& record) const noexcept
{
    // Until readIndex reaches the loop start, reads run straight on. A loop end not below the
    // start keeps the wrapping length at unitsPerSample or more, so wrapInto never divides by
    // zero.
    return record.loopMode.load (std::memory_order_relaxed) != SampleRecord::oneShot && loopStartCopy >= 0
           && loopEndCopy >= loopStartCopy && readIndex >= loopStartCopy;
}

float SourcePreviewPlayer::nextSample (const SampleRecord& record)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double s = unitsPerSample;
    double a = position;
    if (record.loopMode.load (relaxed) != SampleRecord::oneShot)
    {
        // Past the sample after the loop end (which is the loop start again)
        // the position goes back by whole loop lengths, keeping its fraction,
        // so the loop plays without a skip.
        const int loopStart = record.loopStart.load (relaxed);
        const int loopEnd = record.loopEnd.load (relaxed);
        const double loopLength = s * (double (loopEnd) - loopStart + 1.0);
        // In mode 3 with a loop of 100 to 199, position 401.5 is past 400 and becomes 200 + fmod
        // (201.5, 200) = 201.5. Live markers can leave a length of 0, for which fmod would give
        // NaN, so the position then goes to the loop start.
        if (a >= s * (double (loopEnd) + 1.0))
            a = loopLength > 0.0 ? s * loopStart + std::fmod (a - s * loopStart, loopLength) : s * loopStart;
    }

    float out = 0.0f;
    const double endUnits = s * record.end.load (relaxed);
    if (a > endUnits)
    {
        a = endUnits;
    }
    else
    {
        const auto whole = static_cast<std::int64_t> (std::floor (a));
        // Only the difference is added, since readIndex is wrapped on its own. When the position
        // falls back from 199 to 100 in a loop, the difference of -99 takes readIndex back with
        // it.
        readIndex += whole - lastWhole;
        if (readsLoop (record))
        {
            // The loop spans loop end - loop start + 1 samples.
            const auto loopLength = loopEndCopy - loopStartCopy + unitsPerSample;
            if (readIndex >= loopStartCopy + loopLength)
                readIndex = wrapInto (readIndex, loopStartCopy, loopLength);
        }
        out = interpolate (record, static_cast<float> (a - static_cast<double> (whole)));
    }

    lastWhole = static_cast<std::int64_t> (std::floor (a));
    // The step is in the mode's units: a 24000 Hz sample at 48000 Hz output moves 0.5 per output
    // sample, or 1 in mode 3.
    position = a + s * record.sampleRate / hostSampleRate;
    return out;
}

float SourcePreviewPlayer::sampleAt (const SampleRecord& record, std::int64_t index, bool looping) const noexcept
{
    if (looping)
    {
        // Reads beyond either marker continue from the other one, so the loop
        // plays seamlessly.
        const auto loopStart = loopStartCopy / unitsPerSample;
        const auto loopEnd = loopEndCopy / unitsPerSample;
        index = wrapInto (index, loopStart, loopEnd - loopStart + 1);
    }
    const int count = juce::jmin (record.sampleCount, record.samples.getNumSamples());
    // Checked after the wrapping, because loop markers may lie outside the samples. Near either
    // end the filter and the polynomials read silence beyond it.
    if (index < 0 || index >= count || record.samples.getNumChannels() < 1)
        return 0.0f;
    return record.samples.getSample (0, static_cast<int> (index));
}

float SourcePreviewPlayer::unitAt (const SampleRecord& record, std::int64_t unit, bool looping)
{
    // In mode 3 a loop of 100 to 199 covers units 200 to 399, the midpoint after 199 included, so
    // unit 400 reads unit 200.
    if (looping)
        unit = wrapInto (unit, loopStartCopy, loopEndCopy - loopStartCopy + unitsPerSample);
    if (unitsPerSample == 1)
        return sampleAt (record, unit, looping);
    if (unit % 2 == 0)
        return sampleAt (record, unit / 2, looping);
    // unit - 1 is even, so the division is exact below zero as well: unit -1 is pair -1, between
    // samples -1 and 0.
    return halfBandAt (record, (unit - 1) / 2, looping);
}

float SourcePreviewPlayer::computeHalfBand (const SampleRecord& record, std::int64_t pair, bool looping) const noexcept
{
    float sum = 0.0f;
    for (std::size_t k = 0; k < halfBandTaps.size(); ++k)
    {
        const auto offset = static_cast<std::int64_t> (k);
        // The 11 taps add up to about 0.5 and each weighs two samples, so a constant signal keeps
        // its level.
        sum += halfBandTaps[k] * (sampleAt (record, pair - offset, looping) + sampleAt (record, pair + 1 + offset, looping));
    }
    return sum;
}

float SourcePreviewPlayer::halfBandAt (const SampleRecord& record, std::int64_t pair, bool looping)
{
    if (looping != cacheLooping)
    {
        // Midpoints near the loop ends are built from other neighbours when reads wrap, so wrapped
        // and straight ones must not share the cache.
        cacheCount = 0;
        cacheLooping = looping;
    }

    auto offset = pair - cacheBase;
    if (offset >= 0 && offset < cacheCount)
        return halfBand[std::size_t (offset)];

    if (cacheCount > 0 && offset >= cacheCount && offset < cacheCount + pairsOnRestart)
    {
        // The read moved on past the cache: keep the pairs it may still need
        // (from one before the requested pair) and compute ten more.
        const auto keepFrom = juce::jlimit<std::int64_t> (0, cacheCount, offset - 1);
        // With pairs 50 to 52 cached and 53 requested, keepFrom is 2, one pair is kept, cacheBase
        // becomes 52 and the cache then holds 52 to 62.
        const int kept = cacheCount - static_cast<int> (keepFrom);
        for (int i = 0; i < kept; ++i)
            halfBand[std::size_t (i)] = halfBand[std::size_t (keepFrom + i)];
        cacheBase += keepFrom;
        const int target = juce::jmin (cacheCapacity, kept + pairsOnExtend);
        for (int i = kept; i < target; ++i)
            halfBand[std::size_t (i)] = computeHalfBand (record, cacheBase + i, looping);
        cacheCount = target;
    }
    else
    {
        cacheBase = pair;
        for (int i = 0; i < pairsOnRestart; ++i)
            halfBand[std::size_t (i)] = computeHalfBand (record, pair + i, looping);
        cacheCount = pairsOnRestart;
    }

    offset = pair - cacheBase;
    jassert (offset >= 0 && offset < cacheCount);
    return halfBand[std::size_t (offset)];
}

float SourcePreviewPlayer::interpolate (const SampleRecord& record, float z)
{
    const bool looping = readsLoop (record);
    const auto y = [&] (int j) { return unitAt (record, readIndex + j, looping); };

    if (mode == 1)
    {
        const float y0 = y (0);
        return y0 + (y (1) - y0) * z;
    }

    if (mode == 2)
    {
        const float ym2 = y (-2), ym1 = y (-1), y0 = y (0), y1 = y (1), y2 = y (2), y3 = y (3);
        const float c0 = y0;
        const float c1 = (ym2 - y2) / 12.0f + 2.0f / 3.0f * (y1 - ym1);
        const float c2 = 5.0f / 4.0f * ym1 - 7.0f / 3.0f * y0 + 5.0f / 3.0f * y1 - 0.5f * y2 + 1.0f / 12.0f * y3
                         - 1.0f / 6.0f * ym2;
        const float c3 = (ym2 - y3) / 12.0f + 7.0f / 12.0f * (y2 - ym1) + 4.0f / 3.0f * (y0 - y1);
        // The cubic passes through the samples: z = 0 gives y0, and at z = 1 the four coefficients
        // add up to y1.
        return ((c3 * z + c2) * z + c1) * z + c0;
    }

    const float ym1 = y (-1), y0 = y (0), y1 = y (1), y2 = y (2);
    // Centred on the gap, t runs from -0.5 to 0.5; sums of mirrored points then carry the even
    // powers of t and differences the odd ones.
    const float t = z - 0.5f;
    const float even1 = y1 + y0, odd1 = y1 - y0;
    const float even2 = y2 + ym1, odd2 = y2 - ym1;
    const float c0 = 0.4564592f * even1 + 0.04354174f * even2;
    const float c1 = 0.47236675f * odd1 + 0.17686613f * odd2;
    const float c2 = -0.2536748f * even1 + 0.25371918f * even2;
    const float c3 = -0.37917092f * odd1 + 0.11952966f * odd2;
    const float c4 = 0.042521644f * even1 - 0.04289144f * even2;
    return (((c4 * t + c3) * t + c2) * t + c1) * t + c0;
}

} // namespace vost
