/*
 * Checks the lookup tables CurveTable builds: an exponential fill between two exponents, a power
 * fill, and copying. The tests share no state; each one builds its own tables and reads them entry
 * by entry. Both fills are held to the same ends, exactly 0 at index 0 and 1 within 1e-6 at index
 * 255.
 */
#include "synth/modulation/CurveTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using vost::CurveTable;

TEST(CurveTable, ExponentialTableRunsFromZeroToOneWithTheBendOfItsCurvature)
{
    struct Case
    {
        float curvature;
        std::size_t index;
        float expected;
        float tolerance;
    };
    // The expected values follow (e^3 - e^-x) / (e^3 - e^-3) with x running from -3 to 3: at index
    // 1, x = -2.976, which gives 0.467 / 20.04 = 0.0233.
    const Case cases[] = {
        { 3.0f, 1, 0.0233f, 1e-4f }, { 3.0f, 128, 0.953f, 1e-3f }, { 2.0f, 128, 0.88f, 3e-3f },
        // A negative curvature starts slowly: the mirror image of the positive one.
        { -3.0f, 254, 1.0f - 0.0233f, 1e-4f }, { -3.0f, 127, 1.0f - 0.953f, 1e-3f },
    };
    for (const auto& c : cases)
    {
        CurveTable table;
        table.fillExponential(-c.curvature, c.curvature);
        ASSERT_EQ(table.size(), 256u);
        EXPECT_EQ(table[0], 0.0f) << c.curvature;
        EXPECT_NEAR(table[255], 1.0f, 1e-6f) << c.curvature;
        EXPECT_NEAR(table[c.index], c.expected, c.tolerance) << "curvature " << c.curvature << " index " << c.index;
    }
}

TEST(CurveTable, ExtremeOrUndefinedSpansStillGiveFiniteMonotonicTables)
{
    const float huge = std::numeric_limits<float>::max();
    // Each pair defeats plain scaling by the difference of the exponentials: e^1000 and the width
    // of the huge pair overflow a float, equal ends give 0 / 0, NaN spreads, and 1e-30 is too
    // small to move an exponential away from 1.
    const float spans[][2] = { { -1000.0f, 1000.0f }, { 1000.0f, -1000.0f }, { -huge, huge },
                               { 0.5f, 0.5f },        { std::nanf(""), 1.0f }, { 1e-30f, -1e-30f } };
    for (const auto& span : spans)
    {
        CurveTable table;
        table.fillExponential(span[0], span[1]);
        for (std::uint64_t i = 0; i < table.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(table[i])) << span[0] << " " << span[1] << " at " << i;
            if (i > 0)
            {
                ASSERT_GE(table[i], table[i - 1]) << span[0] << " " << span[1] << " at " << i;
            }
        }
        EXPECT_EQ(table[0], 0.0f);
        EXPECT_NEAR(table[255], 1.0f, 1e-6f);
    }
}

TEST(CurveTable, CopiesTakeTheSizeAndValuesOfTheOriginal)
{
    CurveTable filled;
    filled.fillExponential(-2.0f, 2.0f);

    CurveTable assigned;
    ASSERT_EQ(assigned.size(), 0u);
    assigned = filled;
    CurveTable constructed(filled);
    ASSERT_EQ(assigned.size(), 256u);
    ASSERT_EQ(constructed.size(), 256u);
    for (std::uint64_t i = 0; i < 256; ++i)
    {
        EXPECT_EQ(assigned[i], filled[i]);
        EXPECT_EQ(constructed[i], filled[i]);
    }

    assigned = CurveTable();
    EXPECT_EQ(assigned.size(), 0u);
}

TEST(CurveTable, PowerTableRaisesTheRamp)
{
    CurveTable table;
    table.fillPower(2.0f);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[255], 1.0f, 1e-6f);
    EXPECT_NEAR(table[128], (128.0f / 255.0f) * (128.0f / 255.0f), 1e-6f);
}

} // namespace
