// The shared polyphase resampler's table and its reads between samples.

#include "engine/polyphase_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Prism::PolyphaseResampler;

namespace
{

// The tests read the shared resampler through tap, which exposes the table, and interpolate, which
// applies it at a fractional position. They check whole positions, the sum of the taps of each
// phase, and a sine read between its samples.
TEST(PolyphaseResampler, PhaseSixtyFourPassesTheSampleAtThePosition)
{
    const PolyphaseResampler& resampler = PolyphaseResampler::instance();
    EXPECT_FLOAT_EQ(resampler.tap(64, 6), 0.9999703589577433f);
    std::vector<float> x(64, 0.0f);
    x[20] = 0.5f;
    x[21] = -0.25f;
    // The main tap is slightly below 1, so the result is about 1.5e-5 under 0.5. The tolerance of
    // 1e-6 is tight enough to notice that.
    EXPECT_NEAR(resampler.interpolate(x.data(), 20.0), 0.5 * 0.9999703589577433, 1e-6);
    EXPECT_NEAR(resampler.interpolate(x.data(), 21.0), -0.25 * 0.9999703589577433, 1e-6);
}

TEST(PolyphaseResampler, EveryPhaseHasUnityGainForConstants)
{
    const PolyphaseResampler& resampler = PolyphaseResampler::instance();
    // Phases count from 1 up to and including kPhases.
    for (int p = 1; p <= PolyphaseResampler::kPhases; ++p)
    {
        double sum = 0;
        for (int k = 0; k < PolyphaseResampler::kTaps; ++k)
            sum += resampler.tap(p, k);
        EXPECT_NEAR(sum, 1.0, 2e-3) << "phase " << p;
    }
}

TEST(PolyphaseResampler, ReadsASineBetweenItsSamples)
{
    const PolyphaseResampler& resampler = PolyphaseResampler::instance();
    // One cycle spans 48 samples.
    const double cycles_per_sample = 1000.0 / 48000;
    std::vector<float> x(256);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(2 * M_PI * cycles_per_sample * double(i)));
    // The odd step lands on many different fractions, and positions 100 to 110 stay far from both
    // ends of the 256 samples.
    for (double pos = 100; pos < 110; pos += 0.137)
        EXPECT_NEAR(resampler.interpolate(x.data(), pos), std::sin(2 * M_PI * cycles_per_sample * pos), 2e-3)
            << "at " << pos;
}

} // namespace
