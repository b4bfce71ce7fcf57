// The silence gate: when a stage may sleep, what wakes it, and how the
// peak it reads treats what is not a number.

#include "effects/SilenceGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using vost::peakOf;
using vost::SilenceGate;

struct Block
{
    float inputPeak, outputPeak;
    int samples;
    bool asleepAfter;
};

TEST (SilenceGate, SleepsOnlyAfterItsMemoryOfQuietInputAndOutput)
{
    constexpr float quiet = 0.9e-6f, loud = 2.0e-6f;
    const struct
    {
        const char* name;
        std::vector<Block> blocks;
    } cases[] = {
        { "quiet for exactly the memory", { { 0, 0, 60, false }, { quiet, quiet, 40, true } } },
        { "one sample short", { { 0, 0, 60, false }, { 0, 0, 39, false } } },
        { "a loud output restarts the count", { { 0, 0, 60, false }, { 0, loud, 40, false }, { 0, 0, 99, false }, { 0, 0, 1, true } } },
        { "a loud input restarts the count", { { 0, 0, 90, false }, { loud, 0, 10, false }, { 0, 0, 90, false } } },
        { "a tail not a number keeps it awake", { { 0, std::numeric_limits<float>::quiet_NaN(), 200, false } } },
    };
    for (const auto& c : cases)
    {
        SilenceGate gate;
        gate.setMemory (100);
        for (std::size_t b = 0; b < c.blocks.size(); ++b)
        {
            const auto& block = c.blocks[b];
            EXPECT_FALSE (gate.passesOver (block.inputPeak)) << c.name << ", block " << b;
            EXPECT_EQ (gate.settles (block.inputPeak, block.outputPeak, block.samples), block.asleepAfter) << c.name << ", block " << b;
            EXPECT_EQ (gate.isAsleep(), block.asleepAfter) << c.name << ", block " << b;
        }
    }
}

TEST (SilenceGate, AsleepItPassesOverQuietInputAndWakesForLouderOrBrokenInput)
{
    for (const float waking : { 1.1e-6f, -0.5f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() })
    {
        SilenceGate gate;
        gate.setMemory (10);
        gate.settles (0.0f, 0.0f, 10);
        ASSERT_TRUE (gate.isAsleep());
        EXPECT_TRUE (gate.passesOver (0.0f));
        EXPECT_TRUE (gate.passesOver (1.0e-6f));
        const float peak = peakOf (&waking, 1);
        EXPECT_FALSE (gate.passesOver (peak)) << waking;
        EXPECT_FALSE (gate.isAsleep());
        // Awake again, it needs its whole memory of quiet once more.
        EXPECT_FALSE (gate.settles (0.0f, 0.0f, 9));
        EXPECT_TRUE (gate.settles (0.0f, 0.0f, 1));
    }
}

TEST (SilenceGate, PeakIsTheLargestMagnitudeAndNotANumberOrInfinityAboveAll)
{
    for (const int length : { 0, 1, 7, 8, 9, 128, 131 }) // whole lanes and leftovers
    {
        std::vector<float> x (static_cast<std::size_t> (length), 0.0f);
        for (int i = 0; i < length; ++i)
            x[static_cast<std::size_t> (i)] = (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-3f * float (i % 5);
        if (length == 0)
        {
            EXPECT_EQ (peakOf (x.data(), 0), 0.0f);
            continue;
        }
        x.back() = -0.75f; // the last sample, whatever the lane
        EXPECT_EQ (peakOf (x.data(), length), 0.75f) << length;
        x.front() = -std::numeric_limits<float>::infinity();
        EXPECT_FALSE (peakOf (x.data(), length) <= 1.0e6f) << length;
        x.front() = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE (peakOf (x.data(), length) <= 1.0e6f) << length;
    }
    const float negativeZeros[] = { -0.0f, -0.0f, 0.0f };
    EXPECT_EQ (peakOf (negativeZeros, 3), 0.0f);
}

// With a ceiling the scan may stop early, but only once it has seen a
// sample above the ceiling: a quiet block's peak is exact, and a loud or
// broken sample anywhere (past the first run, in the leftovers) shows.
TEST (SilenceGate, PeakWithACeilingIsExactBelowItAndAboveItWhereverTheLoudSampleLies)
{
    constexpr float ceiling = SilenceGate::threshold;
    for (const int length : { 1, 7, 8, 31, 32, 33, 100, 128, 131 })
    {
        std::vector<float> x (static_cast<std::size_t> (length));
        for (int i = 0; i < length; ++i)
            x[static_cast<std::size_t> (i)] = (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-7f * float (i % 7);
        x.back() = -ceiling; // at the ceiling is still quiet
        EXPECT_EQ (peakOf (x.data(), length, ceiling), ceiling) << length;
        for (const float loud : { 2.0e-6f, -0.5f, std::numeric_limits<float>::quiet_NaN() })
            for (int at = 0; at < length; ++at)
            {
                auto withLoud = x;
                withLoud[static_cast<std::size_t> (at)] = loud;
                ASSERT_FALSE (peakOf (withLoud.data(), length, ceiling) <= ceiling) << length << " " << at << " " << loud;
            }
    }
}

} // namespace
