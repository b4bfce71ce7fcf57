#pragma once

// Lets a stage of the effects chain sleep through silence. A stage whose
// input and output have both stayed at or below -120 dBFS for as long as it
// can hold a signal (its memory: the longest way from its input to its
// output) has nothing left to say: the caller clears its state to exact
// silence and passes it over, the input going through unchanged, until the
// input rises above -120 dBFS again. So an instrument left idle costs next
// to nothing, and a stage that wakes starts from silence: nothing clicks.
//
// Audio thread only.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vost
{

class SilenceGate
{
public:
    static constexpr float threshold = 1.0e-6f; // -120 dBFS

    // The stage's memory in samples: how long a quiet input and output must
    // last before it sleeps.
    void setMemory (int samples) noexcept { memory = std::max (1, samples); }

    bool isAsleep() const noexcept { return asleep; }

    // Before a block whose input peaks at inputPeak (peakOf): true when the
    // stage sleeps and the input is still quiet, so the stage is passed over;
    // a louder input wakes it.
    bool passesOver (float inputPeak) noexcept
    {
        if (! asleep)
            return false;
        if (inputPeak <= threshold)
            return true;
        wake();
        return false;
    }

    // After the stage ran numSamples: true when it falls asleep now (the
    // caller then clears its state).
    bool settles (float inputPeak, float outputPeak, int numSamples) noexcept
    {
        if (inputPeak <= threshold && outputPeak <= threshold)
            quietSamples = std::min (quietSamples + std::max (0, numSamples), memory);
        else
            quietSamples = 0;
        if (quietSamples < memory)
            return false;
        asleep = true;
        return true;
    }

    // Awake, the quiet count started afresh (also after a reset of the stage).
    void wake() noexcept
    {
        asleep = false;
        quietSamples = 0;
    }

private:
    int memory = 1;
    int quietSamples = 0;
    bool asleep = false;
};

// The largest magnitude among numSamples samples; a sample that is not a
// number or infinite gives a value above every threshold (not a number
// itself or infinity), so the stage that guards against it runs.
//
// With a ceiling, the scan stops at the first run of 32 samples whose peak
// lies above it and gives that run's peak: the block's peak where it is at
// most the ceiling, else some value above it. A gate only compares the peak
// with its threshold, and a sounding block shows that within its first
// samples.
inline float peakOf (const float* samples, int numSamples,
                     float ceiling = std::numeric_limits<float>::infinity()) noexcept
{
    // Compared as bit patterns with the sign cleared: the order of
    // magnitudes, with infinity and not-a-number above every finite value.
    // Eight lanes, so that the loop vectorises.
    constexpr int lanes = 8;
    constexpr int run = 4 * lanes;
    std::uint32_t ceilingBits;
    std::memcpy (&ceilingBits, &ceiling, sizeof (ceilingBits));
    ceilingBits &= 0x7fffffffu;
    std::uint32_t largestOfLane[lanes] = {};
    const auto largestOfLanes = [&largestOfLane] {
        std::uint32_t largest = 0;
        for (const auto lane : largestOfLane)
            largest = std::max (largest, lane);
        return largest;
    };
    const auto asFloat = [] (std::uint32_t bits) {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    };
    int i = 0;
    while (i + lanes <= numSamples)
    {
        const int end = std::min (numSamples - lanes, i + run - lanes);
        for (; i <= end; i += lanes)
        {
            std::uint32_t bits[lanes];
            std::memcpy (bits, samples + i, sizeof (bits));
            for (int k = 0; k < lanes; ++k)
                largestOfLane[k] = std::max (largestOfLane[k], bits[k] & 0x7fffffffu);
        }
        const std::uint32_t largest = largestOfLanes();
        if (largest > ceilingBits)
            return asFloat (largest);
    }
    for (; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        largestOfLane[0] = std::max (largestOfLane[0], bits & 0x7fffffffu);
    }
    return asFloat (largestOfLanes());
}

} // namespace vost
