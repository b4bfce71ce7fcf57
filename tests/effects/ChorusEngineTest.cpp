// The chorus's two swept voices and their cross mix.

#include "effects/ChorusEngine.h"

#include "AudioMeasure.h"

#include <gtest/gtest.h>

namespace
{

using namespace vost;
using namespace vost::test;

// One stereo frame through the engine, in place.
void processFrame (ChorusEngine& engine, float (&frame)[2])
{
    // The same pointers serve as input and output, so the frame is overwritten with the result.
    // The two 2s are the channel counts and the 1 is the block length.
    float* channels[] = { &frame[0], &frame[1] };
    engine.process (channels, channels, 2, 2, 1);
}

TEST (ChorusEngine, LeftAndRightDelaysMoveInOpposition)
{
    ChorusEngine engine;
    engine.prepare (48000.0);
    engine.depth = 60.0f;
    engine.rate = 2.0f;
    engine.update();

    // At depth 60 the sweep is 15 ms wide. One voice's delay falls by what the other's rises, so
    // their sum stays at twice the minimum plus 15 at each frame.
    const float range = 0.25f * engine.depth; // ms of sweep at this depth
    float shortest = 1e9f, longest = 0.0f;
    float frame[2] = { 0.0f, 0.0f };
    // One second of frames lets the sweep reach both ends. The frames may miss the exact turning
    // points, hence the 0.01 ms allowed below.
    for (int i = 0; i < 48000; ++i)
    {
        processFrame (engine, frame);
        const float left = engine.getLeftVoice().getDelayMs();
        const float right = engine.getRightVoice().getDelayMs();
        ASSERT_NEAR (left + right, 2.0f * ChorusVoice::minDelayMs + range, 1e-3f) << i;
        shortest = std::min (shortest, left);
        longest = std::max (longest, left);
    }
    EXPECT_NEAR (shortest, ChorusVoice::minDelayMs, 0.01f);
    EXPECT_NEAR (longest, ChorusVoice::minDelayMs + range, 0.01f);
}

TEST (ChorusEngine, DepthZeroHoldsBothDelaysAtFiveMilliseconds)
{
    ChorusEngine engine;
    engine.prepare (44100.0);
    engine.depth = 0.0f;
    engine.update();
    // The phase check at the end matters: the delays must stand still because the sweep has no
    // width, not because the LFO has stopped.
    float frame[2] = { 0.5f, -0.5f };
    for (int i = 0; i < 10000; ++i)
        processFrame (engine, frame);
    EXPECT_FLOAT_EQ (engine.getLeftVoice().getDelayMs(), 5.0f);
    EXPECT_FLOAT_EQ (engine.getRightVoice().getDelayMs(), 5.0f);
    EXPECT_GT (engine.getLeftVoice().getLfo().getPhase(), 0.0f); // the LFO still runs
}

TEST (ChorusEngine, HiCutStaysBelowNyquistAtLowRates)
{
    ChorusEngine engine;
    engine.prepare (32000.0);
    // 20000 Hz lies above the 16000 Hz Nyquist limit of this rate. As a fraction of the rate it
    // would be 0.625, so update has to limit it.
    engine.hiCut = 20000.0f;
    engine.update();
    EXPECT_LE (engine.getLeftHighPass().frequency, ChorusEngine::maximumHiCutFraction);

    float frame[2] = { 0.0f, 0.0f };
    std::vector<float> out;
    for (int i = 0; i < 32000; ++i)
    {
        // A pulse every seventh frame over a small negative level excites many frequencies at
        // once. Over a second, an unstable filter would grow far past the bound of 10.
        frame[0] = frame[1] = (i % 7 == 0) ? 1.0f : -0.1f;
        processFrame (engine, frame);
        out.push_back (frame[0]);
    }
    EXPECT_TRUE (allFinite (out));
    EXPECT_LT (peakOf (out), 10.0f);
}

// Blocks give the frames of one at a time, bit for bit, in stereo and mono,
// at a rate where the shortest delay (40 samples) is shorter than a block.
TEST (ChorusEngine, BlocksGiveExactlyTheFramesOfOneAtATime)
{
    for (int channels : { 1, 2 })
    {
        const size_t length = 4000;
        std::vector<std::vector<float>> lefts, rights;
        for (int blockSize : { 1, 32, 512 })
        {
            // A fresh engine for each block size, so that all runs start with the same LFO phase
            // and empty lines.
            ChorusEngine engine;
            engine.prepare (8000.0);
            engine.depth = 100.0f;
            engine.rate = 3.0f;
            engine.crossMix = 150.0f;
            engine.update();
            auto left = sine (300.0, 8000.0, length, 0.5);
            auto right = sine (170.0, 8000.0, length, 0.5);
            for (size_t start = 0; start < length; start += (size_t) blockSize)
            {
                float* io[] = { left.data() + start, right.data() + start };
                // The last block is shortened where needed: with 512 frames, seven blocks cover
                // 3584 and the last has 416. Two pointers are always supplied, and the channel
                // counts say how many are in use.
                engine.process (io, io, channels, channels, (int) std::min ((size_t) blockSize, length - start));
            }
            lefts.push_back (left);
            rights.push_back (right);
        }
        // Run 0, with blocks of one frame, is the reference for the two longer block sizes.
        for (size_t k = 1; k < lefts.size(); ++k)
        {
            EXPECT_EQ (lefts[k], lefts[0]) << channels << " channels, run " << k;
            EXPECT_EQ (rights[k], rights[0]) << channels << " channels, run " << k;
        }
    }
}

} // namespace
