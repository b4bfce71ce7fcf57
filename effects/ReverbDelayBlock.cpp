/*
 * Sizes and empties the circular buffer under the reverb's steps and sets its ramp for a rate.
 * Construction allocates once; setLength then chooses how much is in use, allocating again only
 * when that is too little. It must set buffer and length before it clears, because clear works on
 * exactly that range.
 */
#include "effects/ReverbDelayBlock.h"

#include <algorithm>
#include <cmath>

namespace vost
{

int reverbPrimeLength (int samples) noexcept
{
    int i = std::max (samples, 0);
    for (;;)
    {
        const int t = std::max (i, 1);
        bool divisible = false;
        for (int d = 2; d * d <= t; ++d)
        {
            if (t % d == 0)
            {
                divisible = true;
                break;
            }
        }
        if (! divisible)
            return std::max (i, 1);
        ++i;
    }
}

ReverbDelayBlock::ReverbDelayBlock (double delayMilliseconds)
    : delayMs (delayMilliseconds),
      capacity (reverbPrimeLength ((int) (delayMilliseconds * (constructionSampleRate / 1000.0)))),
      length (capacity)
{
    storage = std::make_unique<double[]> ((size_t) capacity + 1); // zero-filled
    buffer = storage.get() + 1;
}

int ReverbDelayBlock::samplesAt (double sampleRate) const noexcept
{
    // Up to 100 million samples (above half an hour at 48 kHz): a rate that
    // is not a number, negative or absurd cannot overflow the count.
    constexpr double longest = 1.0e8;
    // The product is tested for being finite before it is limited, so the conversion to int gets a
    // value in range.
    const double samples = 0.001 * sampleRate * delayMs;
    return (int) juce::jlimit (0.0, longest, std::isfinite (samples) ? samples : 0.0);
}

void ReverbDelayBlock::setLength (int newLength, double sampleRate)
{
    newLength = std::max (newLength, 1);
    if (newLength > capacity)
    {
        storage = std::make_unique<double[]> ((size_t) newLength + 1);
        buffer = storage.get() + 1;
        capacity = newLength;
    }
    length = newLength;
    clear();

    const double rate = std::isfinite (sampleRate) ? juce::jlimit (0.0, 1.0e8, sampleRate) : 0.0;
    rampLength = (int) std::floor (rate * rampSeconds);
    // reset snaps the ramp to its old target, so the switch is applied again afterwards: an
    // enabled block that had faded out starts at 0 and climbs to 1.
    onOffRamp.reset (rampLength);
    refreshTarget();
}

void ReverbDelayBlock::clear() noexcept
{
    // Starts at the extra sample before index 0; samples past length keep their old values.
    std::fill (buffer - 1, buffer + length, 0.0);
    writeIndex = readIndex = secondReadIndex = 0;
    interpolationState = 0.0;
}

} // namespace vost
