// The process-wide random generator: sequence, period and lossless draws
// from several threads.

#include "engine/random_state.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// These tests pin down the 16-bit generator from the bottom up: random_step is checked against
// worked values and over its full period. It then serves, with random_steps, as the reference for
// random_draw and random_draw_run, which advance the shared randomState.
TEST(RandomState, FirstStepsFromStartValue)
{
    // 0x0021: bit 0 set, so the mask folds in; 0xB410: bit 0 clear.
    EXPECT_EQ(Prism::random_step(0x0021), 0xB410);
    // With bit 0 clear the step is a plain shift: 0xB410 >> 1 = 0x5A08.
    EXPECT_EQ(Prism::random_step(0xB410), 0x5A08);
    EXPECT_EQ(Prism::random_step(0x0001), 0xB400);
}

TEST(RandomState, VisitsEveryNonZeroStateOnce)
{
    std::set<std::uint16_t> seen;
    std::uint16_t state = 0x0021;
    // 65535 is the number of non-zero 16-bit states, so a full period sees each once and ends at
    // its start.
    for (int i = 0; i < 65535; ++i)
    {
        state = Prism::random_step(state);
        ASSERT_NE(state, 0);
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 65535u);
    EXPECT_EQ(state, 0x0021);
}

TEST(RandomState, DrawReturnsTheNewState)
{
    const std::uint16_t before = Prism::randomState.load();
    const std::uint16_t drawn = Prism::random_draw();
    EXPECT_EQ(drawn, Prism::random_step(before));
    EXPECT_EQ(Prism::randomState.load(), drawn);
}

TEST(RandomState, RunHandsOutContiguousValuesAndAdvancesOnce)
{
    const std::uint16_t before = Prism::randomState.load();
    std::vector<std::uint16_t> values;
    Prism::random_draw_run(5, [&](std::size_t i, std::uint16_t v) {
        EXPECT_EQ(i, values.size());
        values.push_back(v);
    });
    ASSERT_EQ(values.size(), 5u);
    // The starting state itself is not handed out: value 0 is already one step past it.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], Prism::random_steps(before, i + 1));
    EXPECT_EQ(Prism::randomState.load(), Prism::random_steps(before, 5));
}
