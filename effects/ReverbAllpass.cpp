#include "effects/ReverbAllpass.h"

#include <algorithm>

namespace vost
{

ReverbAllpass::ReverbAllpass (double delayMilliseconds, double allpassGain)
    : ReverbDelayBlock (delayMilliseconds), gain (allpassGain)
{
}

void ReverbAllpass::setSampleRate (double sampleRate)
{
    // Up to 192 kHz the length is used as it comes; above, it is raised to a
    // prime like the combs'.
    const int samples = samplesAt (sampleRate);
    setLength (sampleRate > constructionSampleRate ? reverbPrimeLength (samples) : samples, sampleRate);
}

void ReverbAllpass::processBlock (double* samples, int count) noexcept
{
    count = std::clamp (count, 0, maximumBlock);
    alignas (64) double delayedWeights[maximumBlock], inputWeights[maximumBlock];
    // A ramp settled at 1 passes the delayed sample and the allpass's output
    // alone (w x s + 0 x input is s).
    const bool open = isOpen();
    // One settled at 0 passes the input (and stores g x input + input).
    const bool closed = isClosed();
    if (! open && ! closed)
        nextRampWeights (delayedWeights, inputWeights, count, 1);

    const double g = gain * 1.0;
    const int n = length;
    int index = readIndex;
    for (int done = 0; done < count;)
    {
        // Up to the end of the buffer: each position is read and then
        // written once, so the samples of the run do not depend on each other.
        const int run = std::min (count - done, n - index);
        double* __restrict const line = buffer + index;
        double* __restrict const x = samples + done;
        if (open)
        {
            for (int i = 0; i < run; ++i)
            {
                const double input = x[i];
                const double d = line[i];
                const double v = g * d + input;
                line[i] = v;
                x[i] = d - g * v;
            }
        }
        else if (closed)
        {
            for (int i = 0; i < run; ++i)
                line[i] = g * x[i] + x[i];
        }
        else
        {
            const double* __restrict const w = delayedWeights + done;
            const double* __restrict const u = inputWeights + done;
            for (int i = 0; i < run; ++i)
            {
                const double input = x[i];
                const double d = w[i] * line[i] + u[i] * input;
                const double v = g * d + input;
                line[i] = v;
                x[i] = w[i] * (d - g * v) + u[i] * input;
            }
        }
        done += run;
        index += run;
        if (index >= n)
            index = 0;
    }
    readIndex = index;
}

template <int number>
inline __attribute__ ((always_inline)) void ReverbAllpass::chainInPieces (ReverbAllpass* allpasses, double* samples,
                                                                          int count) noexcept
{
    using namespace reverbLanes;
    double* lines[number];
    int lengths[number], indices[number];
    double gains[number];
    for (int j = 0; j < number; ++j)
    {
        lines[j] = allpasses[j].buffer;
        lengths[j] = allpasses[j].length;
        indices[j] = allpasses[j].readIndex;
        gains[j] = allpasses[j].gain * 1.0;
    }
    for (int done = 0; done < count;)
    {
        // Up to the first end of a buffer: within the piece each line's
        // positions are read and then written once, so its samples do not
        // depend on each other (as in processBlock, open).
        int run = count - done;
        for (int j = 0; j < number; ++j)
            run = std::min (run, lengths[j] - indices[j]);
        double* const x = samples + done;
        int i = 0;
        for (; i + 4 <= run; i += 4)
        {
            Doubles v;
            load (v, x + i);
#pragma GCC unroll 8
            for (int j = 0; j < number; ++j)
            {
                double* const line = lines[j] + indices[j] + i;
                Doubles d;
                load (d, line);
                const Doubles stored = gains[j] * d + v;
                store (line, stored);
                v = d - gains[j] * stored;
            }
            store (x + i, v);
        }
        for (; i < run; ++i)
        {
            double v = x[i];
#pragma GCC unroll 8
            for (int j = 0; j < number; ++j)
            {
                double* const line = lines[j] + indices[j] + i;
                const double d = *line;
                const double stored = gains[j] * d + v;
                *line = stored;
                v = d - gains[j] * stored;
            }
            x[i] = v;
        }
        for (int j = 0; j < number; ++j)
        {
            indices[j] += run;
            if (indices[j] >= lengths[j])
                indices[j] = 0;
        }
        done += run;
    }
    for (int j = 0; j < number; ++j)
        allpasses[j].readIndex = indices[j];
}

VOST_VECTOR_CLONES
void ReverbAllpass::processChain (ReverbAllpass* allpasses, int number, double* samples, int count) noexcept
{
    bool open = true;
    for (int j = 0; j < number; ++j)
        open = open && allpasses[j].isOpen();
    if (open && number == 5)
        chainInPieces<5> (allpasses, samples, std::clamp (count, 0, maximumBlock));
    else
        for (int j = 0; j < number; ++j)
            allpasses[j].processBlock (samples, count);
}

double ReverbAllpass::processModulated (bool invert, double input, double position, double gainScale) noexcept
{
    const float w = nextRampValue();
    const double y = readBetweenTaps (input, position, w);
    const double sg = gainScale * gain;
    const double m = y * sg;
    const double v = storable (invert ? m - input : m + input);
    buffer[writeIndex] = v;
    advanceWriteIndex();
    const double allpassed = invert ? y + sg * v : y - sg * v;
    return (double) w * allpassed + (double) (1.0f - w) * input;
}

} // namespace vost
