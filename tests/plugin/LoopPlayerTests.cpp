// The loop player: rate conversion with a seamless wrap, channel mapping,
// level ramps, rewinding, samples that are not finite, and a render that
// allocates nothing.

#include "plugin/AllocationChecker.h"
#include "plugin/LoopPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using vost::LoopPlayer;

// A loop whose samples are their own indices (times scale) on every channel.
LoopPlayer::Loop rampLoop (int channels, int length, float scale = 1.0f)
{
    // With the index as the value, an output sample tells where in the loop it was read, fractions
    // included. The scale keeps long loops within the normal range: 5000 samples at 1e-4 end at
    // 0.4999.
    auto loop = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            loop->setSample (c, i, float (i) * scale);
    return loop;
}

// A mono loop of one value: whatever the output shows other than that value comes from the level,
// the ramp or the channel mapping, not from the read position.
LoopPlayer::Loop constantLoop (float value, int length = 64)
{
    auto loop = std::make_shared<juce::AudioBuffer<float>> (1, length);
    for (int i = 0; i < length; ++i)
        loop->setSample (0, i, value);
    return loop;
}

// A new juce::AudioBuffer holds undefined samples, and a stopped player adds nothing to it, so it
// is cleared first.
juce::AudioBuffer<float> renderBlock (LoopPlayer& player, int channels, int samples)
{
    juce::AudioBuffer<float> out (channels, samples);
    out.clear();
    player.render (out);
    return out;
}

constexpr float zeroDecibels = 0.0f;

TEST(LoopPlayer, Plays48kLoopAt44k1WithTheSampleAfterTheLastInterpolatedAgainstTheFirst)
{
    LoopPlayer player;
    // The level is set before prepare, while the ramp length is still 0, so it takes effect at
    // once and the comparison starts at full level.
    player.setLevelDecibels (zeroDecibels);
    player.prepare (44100.0);
    const int length = 100;
    (void) player.setBuffer (rampLoop (1, length), 48000.0);
    player.start();

    // 300 output samples move the reader about 326 loop samples on, so the loop's end is crossed
    // three times.
    const auto out = renderBlock (player, 1, 300);
    const double ratio = 48000.0 / 44100.0;
    EXPECT_NEAR (ratio, 1.08844, 1e-5);
    double position = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        while (position >= length)
            position -= length;
        const int k = int (position);
        const int next = (k + 1) % length;
        // At position 99.5, k is 99 and next is 0, so the expected value is 99 + (0 - 99) * 0.5 =
        // 49.5. Holding the last sample at the end of the loop would give 99 instead.
        const double expected = k + (next - k) * (position - k);
        ASSERT_NEAR (out.getSample (0, i), expected, 1e-3) << "output sample " << i;
        position += ratio;
    }
}

TEST(LoopPlayer, AMonoLoopPlaysOnBothChannelsAndAStereoLoopKeepsItsSides)
{
    LoopPlayer player;
    player.setLevelDecibels (zeroDecibels);
    player.prepare (48000.0);
    (void) player.setBuffer (constantLoop (0.25f), 48000.0);
    player.start();
    auto out = renderBlock (player, 2, 32);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 0.25f);

    // The stereo loop replaces the mono one while the player runs; it must be heard without
    // another start call.
    auto stereo = std::make_shared<juce::AudioBuffer<float>> (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        stereo->setSample (0, i, 0.1f);
        stereo->setSample (1, i, -0.3f);
    }
    (void) player.setBuffer (stereo, 48000.0);
    out = renderBlock (player, 2, 32);
    EXPECT_FLOAT_EQ (out.getSample (0, 5), 0.1f);
    EXPECT_FLOAT_EQ (out.getSample (1, 5), -0.3f);
}

TEST(LoopPlayer, LevelAtMinus100DecibelsRampsToSilenceInHalfTheStepsForStereo)
{
    LoopPlayer player;
    player.setLevelDecibels (zeroDecibels);
    player.prepare (48000.0);
    ASSERT_EQ (player.getRampLength(), 2400); // 50 ms at 48 kHz
    (void) player.setBuffer (constantLoop (1.0f), 48000.0);
    player.start();

    player.setLevelDecibels (-100.0f);
    // Each channel's sample takes one step of the ramp, so a stereo frame uses two: the 2400 steps
    // end after 1200 frames, and 1300 frames show the silence behind them.
    const auto out = renderBlock (player, 2, 1300);
    EXPECT_GT (out.getSample (0, 0), 0.99f);                  // a ramp, not a jump
    EXPECT_NEAR (out.getSample (0, 600), 0.5f, 0.01f);         // halfway after 1200 steps
    EXPECT_GT (out.getSample (1, 600), 0.0f);
    EXPECT_LT (out.getSample (1, 600), out.getSample (0, 600)); // right is a step ahead
    EXPECT_EQ (out.getSample (0, 1200), 0.0f);                 // done after 2400 steps
    EXPECT_EQ (out.getSample (1, 1299), 0.0f);
}

TEST(LoopPlayer, TheSameLevelTwiceStartsOnlyOneRamp)
{
    LoopPlayer once, twice;
    for (auto* player : { &once, &twice })
    {
        player->prepare (48000.0);
        (void) player->setBuffer (constantLoop (1.0f), 48000.0);
        player->start();
        player->setLevelDecibels (-12.0f);
        (void) renderBlock (*player, 1, 500);
    }
    // At this point 500 of the 2400 steps are done. If the repeated level began a new ramp, the
    // remaining 1900 steps would be stretched over 2400 and the two outputs would part.
    twice.setLevelDecibels (-12.0f);
    // 3000 samples cover the rest of the ramp and a stretch at the settled level.
    const auto a = renderBlock (once, 1, 3000);
    const auto b = renderBlock (twice, 1, 3000);
    for (int i = 0; i < 3000; i += 100)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST(LoopPlayer, BeforePrepareALevelChangeJumps)
{
    LoopPlayer player;
    EXPECT_EQ (player.getRampLength(), 0);
    (void) player.setBuffer (constantLoop (1.0f), 44100.0);
    player.start();
    // 20 * log10 (0.5) is about -6.02 dB, a gain of one half, which the very first sample must
    // already have.
    player.setLevelDecibels (20.0f * std::log10 (0.5f));
    const auto out = renderBlock (player, 1, 4);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1e-6f);
}

TEST(LoopPlayer, StopThenStartPlaysFromTheBeginning)
{
    LoopPlayer player;
    player.setLevelDecibels (zeroDecibels);
    player.prepare (48000.0);
    (void) player.setBuffer (rampLoop (1, 1000), 48000.0);
    player.start();
    (void) renderBlock (player, 1, 333);
    player.stop();
    EXPECT_EQ (renderBlock (player, 1, 16).getMagnitude (0, 16), 0.0f); // stopped: adds nothing
    player.start();
    const auto out = renderBlock (player, 1, 4);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    // Loop and output share one rate, so sample 3 reads index 3. Had the position survived the
    // stop, the values would go on from 333.
    EXPECT_EQ (out.getSample (0, 3), 3.0f);
}

TEST(LoopPlayer, SetBufferHandsBackTheReplacedLoopForTheCallerToRelease)
{
    LoopPlayer player;
    auto first = constantLoop (1.0f);
    // Once first is moved in, the player is the loop's sole owner. The weak pointer then shows
    // when the last owner lets go, without being one itself.
    std::weak_ptr<juce::AudioBuffer<float>> watch = first;
    (void) player.setBuffer (std::move (first), 44100.0);
    auto replaced = player.setBuffer (constantLoop (2.0f), 44100.0);
    EXPECT_FALSE (watch.expired()); // still held: released by the caller, not under the lock
    replaced.reset();
    EXPECT_TRUE (watch.expired());
}

// A loop that reaches the player holding a NaN or an infinity (loops are
// checked when decoded; this is the last guard) plays silence where it is
// read and the rest as it is, whatever the block size; a rate it cannot
// step by leaves no loop at all.
TEST(LoopPlayer, SamplesThatAreNotFinitePlayAsSilenceAndABadRateLeavesNoLoop)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        std::vector<float> previous;
        // The 500 samples run through the 100-sample loop five times, and the block sizes cut it
        // at different places, so the guard cannot depend on where a block begins.
        for (const int blockSize : { 1, 64, 500 })
        {
            SCOPED_TRACE (blockSize);
            LoopPlayer player;
            player.setLevelDecibels (zeroDecibels);
            player.prepare (48000.0);
            auto loop = constantLoop (0.5f, 100);
            loop->setSample (0, 40, bad);
            (void) player.setBuffer (loop, 48000.0);
            player.start();
            std::vector<float> heard;
            for (int done = 0; done < 500; done += blockSize)
            {
                // The last block may be shorter: with 64, seven full blocks make 448 and 52
                // samples remain.
                const int count = std::min (blockSize, 500 - done);
                const auto out = renderBlock (player, 2, count);
                for (int i = 0; i < count; ++i)
                    heard.push_back (out.getSample (1, i));
            }
            for (size_t i = 0; i < heard.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (heard[i])) << i;
                // Sample 40, and 39, which is interpolated towards it.
                const bool touchesTheBadSample = i % 100 == 39 || i % 100 == 40;
                // Sample 39 is hit although the rates are equal and the fraction is 0, because 0
                // times NaN or infinity is NaN. Sample 41 reads 41 and 42 and is heard as it is.
                EXPECT_EQ (heard[i], touchesTheBadSample ? 0.0f : 0.5f) << i;
            }
            if (! previous.empty())
            {
                EXPECT_EQ (heard, previous);
            }
            previous = heard;
        }
    }

    for (const double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (rate);
        LoopPlayer player;
        player.prepare (48000.0);
        (void) player.setBuffer (constantLoop (0.5f), rate);
        player.start();
        const auto out = renderBlock (player, 2, 256);
        EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
        // The position must stay at 0 too: stepping by a rate that is not finite would leave it
        // unusable for later blocks.
        EXPECT_EQ (player.getPosition(), 0.0);
    }
}

TEST(LoopPlayer, RenderAllocatesNothing)
{
    LoopPlayer player;
    player.prepare (48000.0);
    (void) player.setBuffer (rampLoop (2, 5000, 1e-4f), 44100.0);
    player.start();
    // The output buffer and the loop are allocated before the check starts; inside it run just
    // level changes, clears and renders.
    juce::AudioBuffer<float> out (2, 512);
    bool threw = false;
    {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (int block = 0; block < 50; ++block)
            {
                // The level changes before each block, and a block takes 1024 of the 2400 ramp
                // steps, so a ramp is replaced before it ends. The 50 blocks also pass the loop's
                // end several times.
                player.setLevelDecibels (block % 2 == 0 ? -3.0f : -9.0f);
                out.clear();
                player.render (out);
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_FALSE (threw);
}

} // namespace
