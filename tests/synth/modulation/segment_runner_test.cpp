/*
 * Checks the values and wrap flags that MultiSegmentEnvelopeGenerator gives when it is stepped
 * directly through known segments. Each test hands it a curve with a starting index, or one free
 * segment, then calls getNextValue, mostly through run, which records every result. A call yields
 * the value at the current position and then advances, so a segment's start value is output while
 * a straight segment's end value is not. Later tests re-read a segment or jump to another between
 * calls, where the position and step count carried over decide what comes next.
 */
#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using vost::MultiSegmentEnvelopeGenerator;
using Curve = MultiSegmentEnvelopeGenerator::Curve;

// The flag belongs to the call that takes the last step of the last segment; the value that comes
// with it is still that segment's, and the next call starts over.
struct Step
{
    float value;
    bool wrapped;
};

std::vector<Step> run(MultiSegmentEnvelopeGenerator& runner, int count)
{
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
    {
        // No curve here contains -99, so a call that left the value unwritten would show up in the
        // comparison.
        float value = -99.0f;
        const bool wrapped = runner.getNextValue(value);
        steps.push_back({ value, wrapped });
    }
    return steps;
}

TEST(SegmentRunner, StraightSegmentStepsEvenlyAndReportsTheWrapOnItsLastStep)
{
    const Curve curve { { 0.0f, 1.0f, 0.0f, 4.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    const auto steps = run(runner, 6);
    // Four steps of 1/4 give 0 to 0.75. The end value 1.0 is never output, since the fifth call is
    // already the next round's start.
    const float expected[] = { 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(steps[static_cast<std::size_t>(i)].value, expected[i]) << i;
        EXPECT_EQ(steps[static_cast<std::size_t>(i)].wrapped, i == 3) << i;
    }
    EXPECT_EQ(runner.getCurveTable().size(), 0u) << "a straight segment never fills its table";
}

TEST(SegmentRunner, StepsIntoTheNextSegmentWhoseFirstValueIsItsOwnStart)
{
    const Curve curve { { 0.0f, 1.0f, 0.0f, 2.0f }, { 5.0f, 6.0f, 0.0f, 2.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    const auto steps = run(runner, 5);
    // The first segment stops at 0.5, one step short of its end, and the second begins at its own
    // 5.0 with no blending between them.
    const float expected[] = { 0.0f, 0.5f, 5.0f, 5.5f, 0.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(steps[static_cast<std::size_t>(i)].value, expected[i]) << i;
    EXPECT_TRUE(steps[3].wrapped);
}

TEST(SegmentRunner, LengthsGiveTheirCeilingInStepsAndZeroGivesOneStep)
{
    struct Case
    {
        float length;
        int expectedSteps;
    };
    // A fractional length rounds up, so 2.5 takes 3 steps, and the length just under 4410 must not
    // lose a step to rounding.
    for (const Case c : { Case { 4409.99951171875f, 4410 }, Case { 0.0f, 1 }, Case { 1.0f, 1 }, Case { 2.5f, 3 } })
    {
        const Curve curve { { 0.0f, 1.0f, 0.0f, c.length } };
        MultiSegmentEnvelopeGenerator runner;
        runner.setSegments(&curve, 0);
        int steps = 0;
        float value = 0.0f;
        // The call that wraps leaves the loop uncounted, hence the + 1 below. The cap ends the
        // loop for a runner that never wraps.
        while (!runner.getNextValue(value) && steps < 100000)
            ++steps;
        EXPECT_EQ(steps + 1, c.expectedSteps) << c.length;
    }
}

TEST(SegmentRunner, HoldRepeatsItsStartValueAndNeverWraps)
{
    // The length of -1 makes the second segment a hold: its end value 0.2 and its curvature have
    // no effect on the output.
    const Curve curve { { 0.0f, 1.0f, 0.0f, 3.0f }, { 0.7f, 0.2f, 2.0f, -1.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 1);
    for (const auto& step : run(runner, 1000))
    {
        ASSERT_FLOAT_EQ(step.value, 0.7f);
        ASSERT_FALSE(step.wrapped);
    }
    EXPECT_EQ(runner.getSegmentIndex(), 1);
}

TEST(SegmentRunner, EqualStartAndEndStayConstantWhateverTheCurvature)
{
    const Curve curve { { 0.4f, 0.4f, 2.0f, 10.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    EXPECT_TRUE(runner.isConstant());
    // Linear depends on the curvature, not on the values, so this segment fills its 256-entry
    // table even though every entry gives 0.4.
    EXPECT_FALSE(runner.isLinear());
    EXPECT_EQ(runner.getCurveTable().size(), 256u);
    for (const auto& step : run(runner, 10))
        EXPECT_FLOAT_EQ(step.value, 0.4f);
}

TEST(SegmentRunner, CurvedSegmentStartsAtItsStartAndReachesItsEndBeforeItsLastStep)
{
    // 512 steps: step k is at position k / 512, so step 510 sits at 255/256,
    // where the table's last entry (the end value) is reached.
    const Curve curve { { 0.2f, 1.0f, 3.0f, 512.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    const auto steps = run(runner, 512);
    EXPECT_FLOAT_EQ(steps[0].value, 0.2f);
    EXPECT_FLOAT_EQ(steps[510].value, 1.0f);
    EXPECT_FLOAT_EQ(steps[511].value, 1.0f);
    // Positive curvature rises fast: halfway through it is well past halfway.
    EXPECT_GT(steps[256].value, 0.2f + 0.8f * 0.9f);
    // Equality is allowed because the last two steps both sit on the end value.
    for (std::size_t i = 1; i < steps.size(); ++i)
        ASSERT_GE(steps[i].value, steps[i - 1].value) << i;
}

TEST(SegmentRunner, SegmentReReadPartWayKeepsItsProgressAndEndsAtItsNewLength)
{
    // The second segment holds, so the runner stays at index 1 after leaving the first instead of
    // wrapping back to 0.
    Curve curve { { 0.0f, 1.0f, 0.0f, 100.0f }, { 1.0f, 1.0f, 0.0f, -1.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    run(runner, 40);
    curve[0].lengthSamples = 50.0f;
    // Passing the same index again takes up the new length without restarting: the position stays
    // at 40/100 = 0.4 and the count at 40.
    runner.setSegments(&curve, 0);
    EXPECT_EQ(runner.getStepCount(), 40);
    EXPECT_NEAR(runner.getPosition(), 0.4, 1e-7); // a single-precision increment
    // Ten calls bring the count from 40 to 50 and finish the segment, although the position has
    // only gone from 0.4 to about 0.6. The eleventh call already reads the hold.
    const auto steps = run(runner, 11);
    EXPECT_NEAR(steps[0].value, 0.4f, 1e-6f);
    EXPECT_NEAR(steps[1].value, 0.42f, 1e-6f); // the new increment, 1/50
    EXPECT_EQ(runner.getSegmentIndex(), 1) << "ended when the count reached 50";
}

TEST(SegmentRunner, JumpContinuesFromTheValueReachedAndRunsTheWholeTargetSegment)
{
    // An attack of 1000 steps left after 300: the release starts from the
    // attack's next value and falls over its full length to 0, never below.
    const Curve curve { { 0.0f, 1.0f, 0.0f, 1000.0f },
                        { 1.0f, 0.5f, 0.0f, 100.0f },
                        { 0.5f, 0.5f, 0.0f, -1.0f },
                        { 0.5f, 0.0f, 0.0f, 200.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    const auto attack = run(runner, 300);
    // The target's own start of 0.5 is replaced by the 0.3 the attack was about to output;
    // starting from 0.5 would make the level jump.
    runner.jumpToSegment(3);
    EXPECT_EQ(runner.getSegmentIndex(), 3);
    EXPECT_EQ(runner.getStepCount(), 0);
    const auto release = run(runner, 200);
    EXPECT_NEAR(release[0].value, 0.3f, 1e-6f);
    EXPECT_GT(release[0].value, attack.back().value);
    EXPECT_NEAR(release[0].value - attack.back().value, 0.001f, 1e-6f) << "no jump: one attack step on";
    // Each step falls by 0.3 / 200 = 0.0015, so the last value is about 0.0015 and the end value 0
    // is not reached within the segment.
    for (std::size_t i = 1; i < release.size(); ++i)
    {
        ASSERT_LT(release[i].value, release[i - 1].value);
        ASSERT_GE(release[i].value, 0.0f);
    }
    EXPECT_TRUE(release.back().wrapped);
}

TEST(SegmentRunner, JumpFromAHoldStartsTheCountAfresh)
{
    const Curve curve { { 0.6f, 0.6f, 0.0f, -1.0f }, { 0.6f, 0.0f, 0.0f, 3.0f } };
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    // These 50 calls on the hold must not count towards the release, which still takes its full 3
    // steps: 0.6, 0.4, 0.2.
    run(runner, 50);
    runner.jumpToSegment(1);
    const auto steps = run(runner, 3);
    EXPECT_FLOAT_EQ(steps[0].value, 0.6f);
    EXPECT_FLOAT_EQ(steps[1].value, 0.4f);
    EXPECT_TRUE(steps[2].wrapped);
}

TEST(SegmentRunner, FreeSegmentWithoutACurveLoops)
{
    MultiSegmentEnvelopeGenerator runner;
    // The arguments are start, end, curvature and length. With no curve to move on to, finishing
    // the segment wraps to its own start, so two steps give 1.0 and 0.5 and the third call gives
    // 1.0 again.
    runner.setSegment(1.0f, 0.0f, 0.0f, 2.0f);
    const auto steps = run(runner, 4);
    EXPECT_FLOAT_EQ(steps[0].value, 1.0f);
    EXPECT_FLOAT_EQ(steps[1].value, 0.5f);
    EXPECT_TRUE(steps[1].wrapped);
    EXPECT_FLOAT_EQ(steps[2].value, 1.0f);
}

} // namespace
