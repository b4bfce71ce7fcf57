#include "effects/ReverbComb.h"

#include <algorithm>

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

    double span[lanes], lastTap[lanes];
    for (int k = 0; k < lanes; ++k)
    {
        span[k] = (double) (combs[k]->length - 2);
        lastTap[k] = (double) std::max (combs[k]->length - 1, 1);
    }
    alignas (64) double fractions[most * lanes];
    alignas (64) int taps[most * lanes];
    for (int i = 0; i < count; ++i)
    {
#pragma GCC unroll 8
        for (int k = 0; k < lanes; ++k)
        {
            // As tapPosition, wholeTap and readBetweenTaps.
            const double position = feedback[i] + depth * drift[i * lanes + k];
            const double p = std::max (1.0, span[k] * position + 1.0);
            const int P = (int) std::min (p, lastTap[k]);
            taps[i * lanes + k] = P;
            fractions[i * lanes + k] = (double) P - p + 1.0;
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
        if (open)
            stepGroup<4, Ramp::open> (combs + group, taps + group, fractions + group, nullptr, nullptr, lanes, input,
                                      feedback, outputs + group, count);
        else if (closed)
            stepGroup<4, Ramp::closed> (combs + group, taps + group, fractions + group, nullptr, nullptr, lanes,
                                        input, feedback, outputs + group, count);
        else
            stepGroup<4, Ramp::moving> (combs + group, taps + group, fractions + group, delayedWeights + group,
                                        inputWeights + group, lanes, input, feedback, outputs + group, count);
    }
}

template <int group, ReverbComb::Ramp ramp>
void ReverbComb::stepGroup (ReverbComb* const* combs, const int* taps, const double* fractions,
                            const double* delayedWeights, const double* inputWeights, int stride, const double* input,
                            const double* feedback, double* const* outputs, int count) noexcept
{
    // Each lane's state in registers; the lanes do not depend on each other.
    double* samples[group];
    int lengths[group], writes[group];
    double states[group];
    for (int k = 0; k < group; ++k)
    {
        samples[k] = combs[k]->buffer.get();
        lengths[k] = combs[k]->length;
        writes[k] = combs[k]->writeIndex;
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
            int read = writes[k] - taps[at];
            if (read < 0)
                read += lengths[k];
            const int second = read > 0 ? read - 1 : read - 1 + lengths[k];
            double a = x, b = x;
            if constexpr (ramp == Ramp::open)
            {
                a = samples[k][read];
                b = samples[k][second];
            }
            else if constexpr (ramp == Ramp::moving)
            {
                const double dry = inputWeights[at] * x;
                a = delayedWeights[at] * samples[k][read] + dry;
                b = delayedWeights[at] * samples[k][second] + dry;
            }
            const double y = a + (b - states[k]) * fractions[at];
            states[k] = y;
            // With damping 0 the loop filter passes y as it is.
            samples[k][writes[k]] = y * f + x;
            if (++writes[k] >= lengths[k])
                writes[k] = 0;
            outputs[k][i] = y;
        }
    }

    for (int k = 0; k < group; ++k)
    {
        // The read positions of the last sample.
        const int lastWrite = writes[k] > 0 ? writes[k] - 1 : lengths[k] - 1;
        int read = lastWrite - taps[(count - 1) * stride + k];
        if (read < 0)
            read += lengths[k];
        combs[k]->writeIndex = writes[k];
        combs[k]->readIndex = read;
        combs[k]->secondReadIndex = read > 0 ? read - 1 : read - 1 + lengths[k];
        combs[k]->interpolationState = states[k];
        combs[k]->dampingState = states[k];
    }
}

template void ReverbComb::processTogether<8> (ReverbComb* const*, RandomModulator* const*, const double*,
                                              const double*, double, double* const*, int) noexcept;

} // namespace vost
