// The source preview player: the three interpolators, looping reads that
// stay between the markers and cross them without a click, one-shot ends,
// rates, channel mapping, chunked blocks and a render that allocates nothing.

#include "plugin/AllocationChecker.h"
#include "plugin/SourcePreviewPlayer.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using vost::SampleRecord;
using vost::SourcePreviewPlayer;

// The tests write most sample rates as fractions of this one, because the fraction is then the
// distance read in the record per output sample: hostRate * 0.37 moves 0.37 source samples each
// time.
constexpr double hostRate = 44100.0;
constexpr double twoPi = 6.283185307179586;

// Fills a mono record from a function of the sample index and sets it to play whole, once. Tests
// that need other markers or a loop change the fields afterwards, before handing the record to a
// player. The count must be at least 1, or the end markers become -1.
void makeRecord (SampleRecord& record, int count, float rate, const std::function<float (int)>& sampleAt)
{
    record.sampleRate = rate;
    record.sampleCount = count;
    record.samples.setSize (1, count);
    for (int i = 0; i < count; ++i)
        record.samples.setSample (0, i, sampleAt (i));
    record.start = 0;
    // The end markers name the last sample that still belongs to the range, hence count - 1.
    record.end = count - 1;
    record.loopStart = 0;
    record.loopEnd = count - 1;
    record.loopMode = SampleRecord::oneShot;
}

// Collects channel 0 over as many blocks as it takes. Whole blocks are rendered even when the tail
// is dropped: 4000 samples in blocks of 512 render 4096, so the player ends 96 outputs further on
// than the returned signal.
std::vector<float> play (SourcePreviewPlayer& player, int samples, int blockSize = 512)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (1, blockSize);
    for (int done = 0; done < samples; done += blockSize)
    {
        // Cleared every time, so that samples which render leaves untouched read as silence and
        // not as the previous block.
        block.clear();
        player.render (block);
        for (int i = 0; i < blockSize && done + i < samples; ++i)
            out.push_back (block.getSample (0, i));
    }
    return out;
}

struct InterpolationCase
{
    int mode;
    float tolerance; // largest error against the exact signal
};

class PreviewInterpolation : public testing::TestWithParam<InterpolationCase>
{
};

// A slow sine read at a rate that is not a whole fraction of the host rate
// lands between samples all the time; every mode must reproduce it.
TEST_P(PreviewInterpolation, ReproducesASlowSineBetweenItsSamples)
{
    const auto [mode, tolerance] = GetParam();
    const int period = 64;
    const float rate = float (hostRate * 0.37);
    SampleRecord record;
    makeRecord (record, 20000, rate, [&] (int i) { return float (std::sin (twoPi * i / period)); });

    SourcePreviewPlayer player (mode);
    player.prepare (512, hostRate);
    player.setSample (&record);
    const auto out = play (player, 4000);

    float worst = 0.0f;
    for (int i = 100; i < 4000; ++i) // past the window that reaches before the first sample
    {
        // Where output i falls in the record: output 100 reads position 37, between samples from
        // then on except at every hundredth output. The last output reads near 1480, far from the
        // end of the 20000 samples.
        const double position = i * 0.37;
        worst = std::max (worst, float (std::abs (out[std::size_t (i)] - std::sin (twoPi * position / period))));
    }
    EXPECT_LT (worst, tolerance) << "mode " << mode;
}

// The case names are built from the mode, so each case needs a mode of its own: gtest refuses
// duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P(Modes, PreviewInterpolation,
                         testing::Values (InterpolationCase { 1, 5e-3f }, InterpolationCase { 2, 2e-4f },
                                          InterpolationCase { 3, 2e-3f }),
                         [] (const ::testing::TestParamInfo<InterpolationCase>& c) { return vost::test::caseName ("mode", c.param.mode); });

// Loop markers 1000 and 2000 enclose seven periods exactly (1001 samples), so
// the sample is continuous across the loop; everything outside the loop is
// garbage that must never be heard.
class LoopingPreview : public testing::Test
{
protected:
    static constexpr int loopStart = 1000;
    static constexpr int loopEnd = 2000;
    static constexpr float garbage = 5.0f;

    void SetUp() override
    {
        // Both markers are inside the loop, hence the + 1: 1001 / 7 gives a period of 143 samples,
        // and sample 2001 would have the same phase as sample 1000.
        const double period = (loopEnd - loopStart + 1) / 7.0;
        makeRecord (record, 3000, float (hostRate * 0.7), [&] (int i) {
            return i < loopStart || i > loopEnd ? garbage : float (std::sin (twoPi * i / period));
        });
        // Playback has to begin inside the loop, since the samples from 0 to 999 are garbage and
        // would be heard on the way in.
        record.start = loopStart;
        record.loopStart = loopStart;
        record.loopEnd = loopEnd;
        record.loopMode = SampleRecord::loopForward;
        player.prepare (512, hostRate);
        player.setSample (&record);
    }

    // Declared before the player so that it is destroyed after it.
    SampleRecord record;
    SourcePreviewPlayer player;
};

TEST_F(LoopingPreview, StaysBetweenTheMarkersAndCrossesThemWithoutAClick)
{
    const auto out = play (player, 20000); // about nine passes of the loop
    const double period = (loopEnd - loopStart + 1) / 7.0;
    // The steepest slope times the distance per output: 2 pi / 143 * 0.7 is about 0.031, so a jump
    // at the wrap stands out clearly against it.
    const float sineStep = float (twoPi / period * 0.7); // largest step of the sine itself
    float peak = 0.0f, largestStep = 0.0f;
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        peak = std::max (peak, std::abs (out[i]));
        largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
    }
    EXPECT_LT (peak, 1.01f);                    // no garbage from outside the loop
    EXPECT_LT (largestStep, 1.02f * sineStep);  // no click at the wrap
    // The play position counts half samples, hence the division by 2. It may pass loopEnd by up to
    // one sample, while the read lies between the last loop sample and the first one again.
    EXPECT_GE (player.getPlayPosition() / 2.0, loopStart);
    EXPECT_LE (player.getPlayPosition() / 2.0, loopEnd + 1);
}

TEST_F(LoopingPreview, NullStopsThePreview)
{
    (void) play (player, 100);
    player.setSample (nullptr);
    EXPECT_FALSE (player.hasSample());
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    player.render (block);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

// The record holds 0.5 far beyond its end marker, so reading on would be heard. At equal rates
// output i is sample i; outputs 100 and 101, right at the marker, are left unchecked. With blocks
// of 100 the third block starts wholly past the end.
TEST(SourcePreviewPlayer, AOneShotPastItsEndIsSilentAndStaysAtTheEnd)
{
    SampleRecord record;
    makeRecord (record, 1000, float (hostRate), [] (int) { return 0.5f; });
    record.end = 100;
    SourcePreviewPlayer player;
    player.prepare (256, hostRate);
    player.setSample (&record);
    const auto out = play (player, 300, 100);
    EXPECT_NEAR (out[50], 0.5f, 1e-3f);
    for (int i = 102; i < 300; ++i)
        ASSERT_EQ (out[std::size_t (i)], 0.0f) << i;
    EXPECT_NEAR (player.getPlayPosition() / 2.0, 100.0, 1.0);
}

TEST(SourcePreviewPlayer, HalfRateSampleAdvancesOneHalfSampleUnitPerOutputSample)
{
    SampleRecord record;
    makeRecord (record, 5000, 22050.0f, [] (int) { return 0.0f; });
    record.start = 10;
    SourcePreviewPlayer player;
    player.prepare (128, hostRate);
    player.setSample (&record);
    (void) play (player, 1280, 128);
    // At half the host rate each output moves half a sample, which is one unit: from 20 to 1300.
    // The 1280 samples are exactly ten blocks, so no surplus output moves the position further.
    EXPECT_DOUBLE_EQ (player.getPlayPosition(), 2.0 * 10 + 1280);
}

TEST(SourcePreviewPlayer, StereoCarriesTheSameSignalOnBothChannelsMonoOnlyChannelZero)
{
    SampleRecord record;
    makeRecord (record, 4000, float (hostRate), [] (int i) { return float (std::sin (i * 0.05)); });
    for (const int channels : { 1, 2, 3 })
    {
        SourcePreviewPlayer player;
        player.prepare (256, hostRate);
        player.setSample (&record);
        juce::AudioBuffer<float> block (channels, 256);
        block.clear();
        player.render (block);
        EXPECT_GT (block.getMagnitude (0, 0, 256), 0.5f) << channels;
        if (channels == 2)
        {
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (block.getSample (1, i), block.getSample (0, i));
        }
        if (channels == 3)
        {
            EXPECT_EQ (block.getMagnitude (1, 0, 256), 0.0f); // only a stereo output gets the copy
        }
    }
}

// A block of 1000 takes fifteen chunks of 64 and one of 40. The comparison is exact, so the
// fractional read position must carry over from chunk to chunk without any rounding difference.
TEST(SourcePreviewPlayer, BlocksLongerThanPreparedPlayInChunksWithTheSameResult)
{
    SampleRecord record;
    makeRecord (record, 10000, 30000.0f, [] (int i) { return float (std::sin (i * 0.031)); });
    SourcePreviewPlayer prepared, chunked;
    prepared.prepare (1000, hostRate);
    chunked.prepare (64, hostRate);
    prepared.setSample (&record);
    chunked.setSample (&record);
    const auto a = play (prepared, 5000, 1000);
    const auto b = play (chunked, 5000, 1000);
    EXPECT_EQ (a, b);
}

TEST(SourcePreviewPlayer, RenderAllocatesNothing)
{
    SampleRecord record;
    makeRecord (record, 3000, 48000.0f, [] (int i) { return float (std::sin (i * 0.1)); });
    record.loopStart = 500;
    record.loopEnd = 1500;
    record.loopMode = SampleRecord::loopForward;
    SourcePreviewPlayer player;
    player.prepare (256, hostRate);
    player.setSample (&record);
    // Made before the check begins, as are the record and the prepared player. The rendering loop
    // is written out because play() grows a vector.
    juce::AudioBuffer<float> block (2, 1024); // longer than prepared: chunks
    bool threw = false;
    {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            // Forty blocks read about 44600 source samples, so the 1001-sample loop wraps more
            // than forty times under the check.
            for (int i = 0; i < 40; ++i)
            {
                block.clear();
                player.render (block);
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    // Tested after the check's scope has closed, because gtest itself allocates when it reports a
    // failure.
    EXPECT_FALSE (threw);
}

} // namespace
