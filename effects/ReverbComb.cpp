#include "effects/ReverbComb.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vost
{

ReverbComb::ReverbComb (double delayMilliseconds, double damping)
    : ReverbDelayBlock (delayMilliseconds), dampingScale (damping)
{
}

void ReverbComb::setSampleRate (double sampleRate)
{
    setLength (reverbPrimeLength (samplesAt (sampleRate)), sampleRate);
    dampingState = 0.0;
}

void ReverbComb::processPlainBlock (const double* input, double position, double* output, int count) noexcept
{
    alignas (64) double delayedWeights[maximumTogether], inputWeights[maximumTogether];
    alignas (64) double x[maximumTogether], delayed[maximumTogether];
    double* const samples = buffer.get();
    const int n = length;
    const int P = wholeTap (tapPosition (position));
    for (int done = 0; done < count; done += maximumTogether)
    {
        const int run = std::min (count - done, maximumTogether);
        nextRampWeights (delayedWeights, inputWeights, run, 1);
        std::copy (input + done, input + done + run, x); // output may be input
        const int write = writeIndex;
        if (run + 1 >= n)
        {
            // A line no longer than the run: sample by sample.
            int read = readIndex;
            for (int i = 0; i < run; ++i)
            {
                const int previousRead = read;
                read = writeIndex - P;
                if (read < 0)
                    read += n;
                delayed[i] = samples[previousRead];
                samples[writeIndex] = storable (x[i]);
                advanceWriteIndex();
            }
            readIndex = read;
        }
        else
        {
            // Sample i reads what was written P + 1 steps before it (the
            // first reads where the last call left its read): within the
            // run when that lies at or after the run's start, else what the
            // line held before the run. The line is longer than the run, so
            // no read meets a write of the run other than those.
            alignas (64) double stored[maximumTogether];
            for (int i = 0; i < run; ++i)
                stored[i] = storable (x[i]);
            delayed[0] = samples[readIndex];
            const int fromLine = std::min (run, P + 1);
            for (int i = 1; i < fromLine; ++i)
            {
                const int at = write + i - 1 - P;
                delayed[i] = samples[at < 0 ? at + n : at];
            }
            for (int i = fromLine; i < run; ++i)
                delayed[i] = stored[i - 1 - P];
            const int beforeEnd = std::min (run, n - write);
            std::copy (stored, stored + beforeEnd, samples + write);
            std::copy (stored + beforeEnd, stored + run, samples);
            writeIndex = write + run >= n ? write + run - n : write + run;
            const int lastWrite = writeIndex > 0 ? writeIndex - 1 : n - 1;
            readIndex = lastWrite - P < 0 ? lastWrite - P + n : lastWrite - P;
        }
        // With damping and feedback 0 the loop filter passes y and the line
        // stores the input.
        for (int i = 0; i < run; ++i)
            output[done + i] = delayedWeights[i] * delayed[i] + inputWeights[i] * x[i];
        dampingState = storable (output[done + run - 1]);
    }
}

template <int lanes>
void ReverbComb::processTogether (ReverbComb* const* combs, RandomModulator* const* modulators, const double* input,
                                  const double* feedback, double depth, double* const* outputs, int count) noexcept
{
    constexpr int most = maximumTogether;
    count = std::clamp (count, 0, most);
    if (count == 0)
        return;

    // Everything that does not depend on the signal, for the whole block,
    // lane by lane side by side: the read positions' drift, the taps and
    // their fractions, the ramps' weights.
    alignas (64) double drift[most * lanes];
    RandomModulator::nextTogether<lanes> (modulators, drift, count);

    // Each sample's tap fraction, write position and two read positions,
    // lane by lane, before the signal's loop: that loop then only loads,
    // computes and stores. A line longer than the block wraps its write
    // position at most once within it.
    double span[lanes], lastTap[lanes];
    int lengths[lanes], firstWrites[lanes];
    bool longLines = true;
    for (int k = 0; k < lanes; ++k)
    {
        span[k] = (double) (combs[k]->length - 2);
        lastTap[k] = (double) std::max (combs[k]->length - 1, 1);
        lengths[k] = combs[k]->length;
        firstWrites[k] = combs[k]->writeIndex;
        longLines = longLines && lengths[k] > count;
    }
    alignas (64) double fractions[most * lanes];
    alignas (64) int writeAt[most * lanes], readAt[most * lanes], secondAt[most * lanes];
#if defined(__SSE2__)
    static_assert (lanes % 4 == 0, "positions are worked out four lanes at a time");
    if (longLines)
    {
        // The scalar loop below, four lanes per step: the same operations,
        // max and min as std::max (1, p) and std::min (p, last) take them.
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d scale = _mm_set1_pd (depth);
        const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32 (1);
        for (int i = 0; i < count; ++i)
        {
            const __m128d f = _mm_set1_pd (feedback[i]);
            for (int k = 0; k < lanes; k += 4)
            {
                const int at = i * lanes + k;
                __m128i taps[2];
                for (int h = 0; h < 2; ++h)
                {
                    const int lane = k + 2 * h;
                    const __m128d position = _mm_add_pd (f, _mm_mul_pd (scale, _mm_loadu_pd (drift + at + 2 * h)));
                    const __m128d p = _mm_max_pd (_mm_add_pd (_mm_mul_pd (_mm_loadu_pd (span + lane), position), one), one);
                    taps[h] = _mm_cvttpd_epi32 (_mm_min_pd (_mm_loadu_pd (lastTap + lane), p));
                    _mm_storeu_pd (fractions + at + 2 * h, _mm_add_pd (_mm_sub_pd (_mm_cvtepi32_pd (taps[h]), p), one));
                }
                const __m128i tap = _mm_unpacklo_epi64 (taps[0], taps[1]);
                const __m128i length = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lengths + k));
                __m128i write = _mm_add_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (firstWrites + k)),
                                               _mm_set1_epi32 (i));
                write = _mm_sub_epi32 (write, _mm_andnot_si128 (_mm_cmpgt_epi32 (length, write), length));
                __m128i read = _mm_sub_epi32 (write, tap);
                read = _mm_add_epi32 (read, _mm_and_si128 (_mm_cmplt_epi32 (read, zero), length));
                __m128i second = _mm_sub_epi32 (read, ones);
                second = _mm_add_epi32 (second, _mm_and_si128 (_mm_cmplt_epi32 (second, zero), length));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (writeAt + at), write);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (readAt + at), read);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (secondAt + at), second);
            }
        }
    }
    else
#endif
    {
        for (int k = 0; k < lanes; ++k)
            for (int i = 0, write = firstWrites[k]; i < count; ++i)
            {
                // As tapPosition, wholeTap and readBetweenTaps.
                const int at = i * lanes + k;
                const double position = feedback[i] + depth * drift[at];
                const double p = std::max (1.0, span[k] * position + 1.0);
                const int P = (int) std::min (p, lastTap[k]);
                fractions[at] = (double) P - p + 1.0;
                int read = write - P;
                read += read < 0 ? lengths[k] : 0;
                writeAt[at] = write;
                readAt[at] = read;
                secondAt[at] = read > 0 ? read - 1 : read - 1 + lengths[k];
                if (++write >= lengths[k])
                    write = 0;
            }
    }

    alignas (64) double delayedWeights[most * lanes], inputWeights[most * lanes];
    bool open = true, closed = true;
    for (int k = 0; k < lanes; ++k)
    {
        open = open && combs[k]->isOpen();
        closed = closed && combs[k]->isClosed();
    }
    if (! open && ! closed)
        for (int k = 0; k < lanes; ++k)
            combs[k]->nextRampWeights (delayedWeights + k, inputWeights + k, count, lanes);

    // The signal, sample by sample, four lanes at a time.
    static_assert (lanes % 4 == 0, "the combs run in groups of four");
    for (int group = 0; group < lanes; group += 4)
    {
        const Positions positions { writeAt + group, readAt + group, secondAt + group };
        if (open)
            stepGroup<4, Ramp::open> (combs + group, positions, fractions + group, nullptr, nullptr, lanes, input,
                                      feedback, outputs + group, count);
        else if (closed)
            stepGroup<4, Ramp::closed> (combs + group, positions, fractions + group, nullptr, nullptr, lanes,
                                        input, feedback, outputs + group, count);
        else
            stepGroup<4, Ramp::moving> (combs + group, positions, fractions + group, delayedWeights + group,
                                        inputWeights + group, lanes, input, feedback, outputs + group, count);
    }

    for (int k = 0; k < lanes; ++k)
    {
        // Where the last sample wrote and read.
        const int last = (count - 1) * lanes + k;
        combs[k]->writeIndex = writeAt[last] + 1 >= lengths[k] ? 0 : writeAt[last] + 1;
        combs[k]->readIndex = readAt[last];
        combs[k]->secondReadIndex = secondAt[last];
    }
}

template <int group, ReverbComb::Ramp ramp>
void ReverbComb::stepGroup (ReverbComb* const* combs, const Positions& positions, const double* fractions,
                            const double* delayedWeights, const double* inputWeights, int stride, const double* input,
                            const double* feedback, double* const* outputs, int count) noexcept
{
    // Each lane's state in registers; the lanes do not depend on each other.
    double* samples[group];
    double states[group];
    for (int k = 0; k < group; ++k)
    {
        samples[k] = combs[k]->buffer.get();
        states[k] = combs[k]->interpolationState;
    }

    for (int i = 0; i < count; ++i)
    {
        const double x = input[i];
        const double f = feedback[i];
#pragma GCC unroll 4
        for (int k = 0; k < group; ++k)
        {
            const int at = i * stride + k;
            double a = x, b = x;
            if constexpr (ramp == Ramp::open)
            {
                a = samples[k][positions.read[at]];
                b = samples[k][positions.second[at]];
            }
            else if constexpr (ramp == Ramp::moving)
            {
                const double dry = inputWeights[at] * x;
                a = delayedWeights[at] * samples[k][positions.read[at]] + dry;
                b = delayedWeights[at] * samples[k][positions.second[at]] + dry;
            }
            const double y = a + (b - states[k]) * fractions[at];
            states[k] = y;
            // With damping 0 the loop filter passes y as it is.
            samples[k][positions.write[at]] = y * f + x;
            outputs[k][i] = y;
        }
    }

    for (int k = 0; k < group; ++k)
    {
        combs[k]->interpolationState = states[k];
        combs[k]->dampingState = states[k];
    }
}

template void ReverbComb::processTogether<8> (ReverbComb* const*, RandomModulator* const*, const double*,
                                              const double*, double, double* const*, int) noexcept;

} // namespace vost
