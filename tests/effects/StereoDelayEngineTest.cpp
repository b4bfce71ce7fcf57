// The stereo echo's pair of lines.

#include "effects/StereoDelayEngine.h"

#include <gtest/gtest.h>

namespace
{

using namespace vost;

TEST (StereoDelayEngine, EachSideEchoesAtItsOwnTime)
{
    StereoDelayEngine engine;
    engine.setEnabled (true);
    // At 1000 Hz one sample lasts 1 ms, so the delay times below are also sample indices.
    engine.prepare (1000);
    engine.setWet (100.0f);
    // With feedback the left line would repeat its 10 ms echo at sample 20, where the test expects
    // silence.
    engine.setFeedback (0.0f);
    engine.setDelayTimes (10.0f, 20.0f);

    std::vector<float> left, right;
    for (int i = 0; i < 40; ++i)
    {
        // Both sides get the same impulse, so an echo at the other side's time would mean that the
        // lines are mixed up.
        float in[2] = { i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f };
        float out[2] = { 0.0f, 0.0f };
        const float* inputs[] = { &in[0], &in[1] };
        float* outputs[] = { &out[0], &out[1] };
        engine.process (inputs, outputs, 2, 2, 1);
        left.push_back (out[0]);
        right.push_back (out[1]);
    }
    EXPECT_NEAR (left[10], 1.0f, 1e-5f);
    EXPECT_NEAR (right[20], 1.0f, 1e-5f);
    EXPECT_EQ (left[20], 0.0f);
    EXPECT_EQ (right[10], 0.0f);
}

TEST (StereoDelayEngine, OneChannelRunsTheLeftLineOnly)
{
    StereoDelayEngine engine;
    engine.setEnabled (true);
    engine.prepare (1000);
    engine.setWet (100.0f);
    engine.setDelayTimes (5.0f, 5.0f);
    float in[2] = { 1.0f, 1.0f };
    // The 7 is a marker: with one channel asked for, the second output must stay unwritten
    // although its pointer is valid.
    float out[2] = { 0.0f, 7.0f };
    const float* inputs[] = { &in[0], &in[1] };
    float* outputs[] = { &out[0], &out[1] };
    engine.process (inputs, outputs, 1, 1, 1);
    EXPECT_EQ (out[1], 7.0f);
    EXPECT_EQ (engine.getRight().getLastOutput(), 0.0f);
}

} // namespace
