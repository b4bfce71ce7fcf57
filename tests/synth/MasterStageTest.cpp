#include "synth/MasterStage.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

struct PanCase
{
    double pan;
    double left;
    double right;
};

class PanLaw : public ::testing::TestWithParam<PanCase>
{
};

TEST_P (PanLaw, GivesConstantPowerGains)
{
    const auto gains = vost::panGains (GetParam().pan);
    EXPECT_NEAR (gains.left, GetParam().left, 1e-4);
    EXPECT_NEAR (gains.right, GetParam().right, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Positions, PanLaw,
                          ::testing::Values (PanCase { -1.0, 1.0, 0.0 }, PanCase { 0.0, 0.7078, 0.7078 },
                                             PanCase { 0.5, 0.3821, 0.9243 }, PanCase { 1.0, 0.0, 1.0 }),
                          [] (const ::testing::TestParamInfo<PanCase>& c) { return vost::test::caseName ("pan", c.param.pan); });

TEST (PanLaw, StaysWithinUnityAndKeepsPowerNearlyConstant)
{
    for (double pan = -1.0; pan <= 1.0; pan += 1.0 / 64.0)
    {
        const auto gains = vost::panGains (pan);
        EXPECT_GE (gains.left, 0.0);
        EXPECT_LE (gains.left, 1.0);
        EXPECT_GE (gains.right, 0.0);
        EXPECT_LE (gains.right, 1.0);
        EXPECT_NEAR (gains.left * gains.left + gains.right * gains.right, 1.0, 0.005) << "pan " << pan;
    }
}

std::vector<float> limit (float input, int numSamples, float& envelope)
{
    std::vector<float> samples (static_cast<std::size_t> (numSamples), input);
    vost::limitChannel (samples.data(), numSamples, envelope);
    return samples;
}

TEST (Limiter, QuietSignalLosesOnlyTheFixedGain)
{
    float envelope = vost::limiterRestingEnvelope;
    const auto out = limit (0.5f, 1000, envelope);
    for (float x : out)
        EXPECT_NEAR (x, 0.4f, 1e-6f);
}

TEST (Limiter, LoudSignalSettlesNearTheCeilingAndStaysThere)
{
    float envelope = vost::limiterRestingEnvelope;
    const auto out = limit (2.0f, 48000, envelope);
    EXPECT_GT (out.front(), 1.0f); // the attack takes some samples
    EXPECT_NEAR (out[300], 0.8f, 0.01f);
    EXPECT_NEAR (out.back(), 0.8f, 1e-3f);
    EXPECT_NEAR (envelope, 2.0f, 1e-3f);
}

TEST (Limiter, ReleasesSlowlyAfterALoudPassage)
{
    float envelope = vost::limiterRestingEnvelope;
    limit (4.0f, 2000, envelope);
    const auto out = limit (0.5f, 5000, envelope);
    // 5000 samples are a tenth of the release time constant: still limiting.
    EXPECT_LT (out.back(), 0.4f * 0.5f);
    EXPECT_GT (out.back(), 0.0f);
}

TEST (Limiter, NonFiniteInputIsSilenceAndLeavesTheEnvelopeUsable)
{
    float envelope = vost::limiterRestingEnvelope;
    std::vector<float> samples { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.5f };
    vost::limitChannel (samples.data(), 3, envelope);
    EXPECT_EQ (samples[0], 0.0f);
    EXPECT_EQ (samples[1], 0.0f);
    EXPECT_TRUE (std::isfinite (envelope));
    EXPECT_NEAR (samples[2], 0.4f, 0.01f);
}

TEST (MasterLevel, StereoLevelRampEndsInHalfItsLength)
{
    vost::MasterRamp pan, level;
    pan.reset (2400);
    level.reset (2400);
    level.setTargetValue (1.0);
    std::vector<float> left (1300, 1.0f), right (1300, 1.0f);
    vost::applyPanAndLevel (left.data(), right.data(), 1300, pan, level);

    const float centre = static_cast<float> (vost::panGains (0.0).left);
    // Step 2400, the end of the ramp, is the right sample of frame 1199.
    EXPECT_LT (left[1199], centre);
    EXPECT_FLOAT_EQ (right[1199], centre);
    EXPECT_FLOAT_EQ (left[1200], centre);
    EXPECT_GT (right[0], left[0]); // the right sample takes the next step
}

TEST (MasterLevel, MonoLevelStepsOncePerSample)
{
    vost::MasterRamp level;
    level.reset (100);
    level.setTargetValue (1.0);
    std::vector<float> samples (200, 1.0f);
    vost::applyLevel (samples.data(), 200, level);
    EXPECT_FLOAT_EQ (samples[49], 0.5f);
    EXPECT_FLOAT_EQ (samples[99], 1.0f);
    EXPECT_FLOAT_EQ (samples[199], 1.0f);
}

// ---- Silencing fade ----------------------------------------------------------

// The gains a fade gives a constant 1 over length samples, processed in calls
// of callSize; requests (start) at the positions given, rise answered as soon
// as the fade asks for the clearing (the answer's positions in clears).
struct FadeRun
{
    std::vector<float> gains;
    std::vector<int> clears;
};

FadeRun runFade (int length, int callSize, const std::vector<int>& starts)
{
    vost::SilencingFade fade;
    fade.prepare (48000.0); // fade 960 samples, hold 1440
    FadeRun run;
    juce::AudioBuffer<float> ones (2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, length);
    for (int at = 0; at < length;)
    {
        int count = std::min (callSize, length - at);
        for (const int s : starts)
        {
            if (s == at)
                fade.start();
            else if (s > at && s < at + count)
                count = s - at; // a request splits the call, as an event splits a block
        }
        if (fade.process (ones, at, count))
        {
            run.clears.push_back (at + count);
            fade.rise();
        }
        at += count;
    }
    run.gains.assign (ones.getReadPointer (0), ones.getReadPointer (0) + length);
    EXPECT_EQ (run.gains, std::vector<float> (ones.getReadPointer (1), ones.getReadPointer (1) + length));
    return run;
}

class SilencingFadeCalls : public ::testing::TestWithParam<int>
{
};

// Down to 0 within 20 ms with no step larger than the raised cosine's
// (pi / 2 / 960 per sample at most), silent until the clearing 30 ms after
// the request, back up to 1 over 20 ms; the same whatever the call size.
TEST_P (SilencingFadeCalls, FadesOutHoldsSilentAndComesBackWithoutASteepStep)
{
    const int callSize = GetParam();
    const auto run = runFade (8000, callSize, { 1000 });
    const auto& g = run.gains;

    EXPECT_EQ (g[999], 1.0f);
    float largestStep = 0.0f;
    for (std::size_t i = 1; i < g.size(); ++i)
        largestStep = std::max (largestStep, std::abs (g[i] - g[i - 1]));
    EXPECT_LE (largestStep, 1.0f / 600.0f);

    ASSERT_EQ (run.clears.size(), 1u);
    const int clear = run.clears[0];
    EXPECT_GE (clear, 1000 + 1440);
    EXPECT_LT (clear, 1000 + 1440 + callSize);
    for (int i = 1000 + 960; i < clear; ++i)
        ASSERT_EQ (g[static_cast<std::size_t> (i)], 0.0f) << "sample " << i;
    EXPECT_GT (g[static_cast<std::size_t> (clear)], 0.0f);
    EXPECT_EQ (g[static_cast<std::size_t> (clear + 960)], 1.0f);
    EXPECT_EQ (g.back(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (CallSizes, SilencingFadeCalls, ::testing::Values (1, 64, 4096));

// A second request while the output is held silent postpones the clearing
// to 30 ms after it (a voice started between the two may still be fading);
// one while the output comes back turns it down again from where it is.
TEST (SilencingFade, ALaterRequestPostponesTheClearingOrTurnsTheGainDownAgain)
{
    const auto held = runFade (6000, 64, { 1000, 2000 });
    ASSERT_EQ (held.clears.size(), 1u);
    EXPECT_GE (held.clears[0], 2000 + 1440);
    EXPECT_EQ (held.gains[2000 + 1439], 0.0f);

    const auto rising = runFade (8000, 64, { 1000, 3000 });
    ASSERT_EQ (rising.clears.size(), 2u);
    EXPECT_GT (rising.gains[2999], 0.0f);
    EXPECT_LT (rising.gains[3001], rising.gains[2999]);
    EXPECT_EQ (rising.gains[3000 + 960], 0.0f);
}

// The stereo limiter runs both channels side by side: each must come out
// as limitChannel gives it, bit for bit, with its envelope.
TEST (Limiter, StereoGivesEachChannelAsLimitChannelDoes)
{
    struct Case
    {
        const char* name;
        float startLeft, startRight; // envelopes
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : { Case { "resting", 0.5f, 0.5f }, Case { "apart", 3.0f, 0.01f }, Case { "broken", nan, 1.5f } })
    {
        std::vector<float> left (3000), right (3000);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Quiet, then bursts far above 1 that the envelope must follow
            // up and let go of, the channels unlike each other.
            const float burst = (i / 500) % 2 == 1 ? 4.0f : 0.3f;
            left[i] = burst * (float) std::sin (0.05 * (double) i);
            right[i] = (i / 700) % 2 == 1 ? -2.5f : 0.1f * (float) std::cos (0.013 * (double) i);
        }
        left[123] = std::numeric_limits<float>::infinity();
        right[2222] = nan;

        auto expectedLeft = left, expectedRight = right;
        float referenceLeft = c.startLeft, referenceRight = c.startRight;
        vost::limitChannel (expectedLeft.data(), (int) left.size(), referenceLeft);
        vost::limitChannel (expectedRight.data(), (int) right.size(), referenceRight);

        float envelopeLeft = c.startLeft, envelopeRight = c.startRight;
        for (size_t start = 0; start < left.size(); start += 97)
        {
            const int n = (int) std::min<size_t> (97, left.size() - start);
            vost::limitStereo (left.data() + start, right.data() + start, n, envelopeLeft, envelopeRight);
        }
        EXPECT_EQ (left, expectedLeft) << c.name;
        EXPECT_EQ (right, expectedRight) << c.name;
        EXPECT_EQ (envelopeLeft, referenceLeft) << c.name;
        EXPECT_EQ (envelopeRight, referenceRight) << c.name;
    }
}

// With both ramps at rest every frame gets the gains of the ramps' targets;
// a ramp still moving is stepped frame by frame, the level twice a frame.
TEST (MasterLevel, StandingRampsGiveTheTargetsGainsAndAMovingOneStillSteps)
{
    vost::MasterRamp pan, level;
    pan.reset (1000);
    level.reset (1000);
    pan.setCurrentAndTargetValue (0.5);
    level.setCurrentAndTargetValue (0.25);
    std::vector<float> left (64, 1.0f), right (64, -1.0f);
    vost::applyPanAndLevel (left.data(), right.data(), 64, pan, level);
    const auto gains = vost::panGains (0.5);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], static_cast<float> (0.25 * gains.left)) << i;
        ASSERT_EQ (right[i], -static_cast<float> (0.25 * gains.right)) << i;
    }

    level.setTargetValue (0.75); // pan at rest, the level moving
    std::fill (left.begin(), left.end(), 1.0f);
    std::fill (right.begin(), right.end(), 1.0f);
    vost::applyPanAndLevel (left.data(), right.data(), 64, pan, level);
    for (size_t i = 1; i < left.size(); ++i)
        EXPECT_GT (left[i], left[i - 1]) << i;
    EXPECT_NEAR (left[63] / gains.left, 0.25 + 0.5 * 127.0 / 1000.0, 1e-6); // the 127th step
}

} // namespace
