// Scratch arena, frame views (copies, caps, frequency order) and the
// loop-frame mapping.

#include "engine/frame_view.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Prism::FrameView;
using Prism::ScratchArena;

namespace
{

// Requests are rounded up to whole alignment blocks, so a following block starts aligned too. The
// expectations below spell out that block as 64 bytes.
TEST(ScratchArena, HandsOutWholeAlignedBlocks)
{
    ScratchArena arena(4096);
    auto* first = static_cast<unsigned char*>(arena.alloc(1));
    auto* second = static_cast<unsigned char*>(arena.alloc(65));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % ScratchArena::kAlignment, 0u);
    // One requested byte still uses up a full 64-byte block, which puts the second block exactly
    // 64 bytes after the first.
    EXPECT_EQ(second - first, 64);
    // 65 bytes is one more than a block holds and rounds up to 128, so the total is 192 rather
    // than the 66 bytes asked for.
    EXPECT_EQ(arena.used(), 64u + 128u);
    // A reset rewinds the arena onto the same memory: the next block has the old address, so
    // pointers handed out before it must be treated as dead.
    arena.reset();
    EXPECT_EQ(arena.alloc(1), first);
}

TEST(ScratchArena, RefusesWhatDoesNotFitAndCountsIt)
{
    ScratchArena arena(256);
    // 200 rounds up to 256 and fills the arena exactly, which leaves no room for even one more
    // 64-byte block.
    EXPECT_NE(arena.alloc(200), nullptr);
    EXPECT_EQ(arena.alloc(64), nullptr);
    EXPECT_EQ(arena.alloc(~std::uint64_t{0}), nullptr); // no wrap-around when rounding up
    EXPECT_EQ(arena.overflow_count(), 2u);
    // A request for zero bytes succeeds even on a full arena, so a null result can be read as "did
    // not fit".
    EXPECT_NE(arena.alloc(0), nullptr);
    // The two refused requests leave no trace in the peak; it stays at the 256 bytes really handed
    // out.
    EXPECT_EQ(arena.peak_used(), 256u);
}

// Sets the loop fields and leaves the rest of the header at its defaults. Start and end are frame
// indexes, and the end frame belongs to the loop.
Prism::Audio looped(int type, int start, int end)
{
    Prism::Audio header;
    header.loop_type = type;
    header.loop_start = start;
    header.loop_end = end;
    return header;
}

TEST(LoopFrame, MapsIndexesIntoTheLoop)
{
    struct Case
    {
        int type;
        int start;
        int end;
        std::vector<std::uint64_t> expected; // for indexes 0, 1, 2, ...
    };
    // Ping-pong over 2..5 does not repeat the turning frames, so its period is 2 * (5 - 2) = 6:
    // index 6 lies 4 past the start, one beyond the turn, and maps to 4. Forward has a period of 5
    // - 2 + 1 = 4, so index 6 maps back to 2. With start equal to end the ping-pong period would
    // be 0, and the index has to stay on frame 3 without dividing by it.
    const Case cases[] = {
        {Prism::Audio::LoopFramePingPong, 2, 5, {0, 1, 2, 3, 4, 5, 4, 3, 2, 3, 4, 5, 4}},
        {Prism::Audio::LoopFrameForward, 2, 5, {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4}},
        {Prism::Audio::LoopFramePingPong, 3, 3, {0, 1, 2, 3, 3, 3, 3}},
        {Prism::Audio::LoopFrameForward, 3, 3, {0, 1, 2, 3, 3, 3}},
        {Prism::Audio::LoopNone, 2, 5, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Prism::Audio::LoopFrameForward, 5, 2, {0, 1, 2, 3, 4, 5, 6, 7}}, // inverted loop: no loop
    };
    for (const Case& c : cases)
    {
        const Prism::Audio header = looped(c.type, c.start, c.end);
        std::vector<std::uint64_t> mapped;
        for (std::uint64_t i = 0; i < c.expected.size(); ++i)
            mapped.push_back(Prism::loop_frame(i, header));
        EXPECT_EQ(mapped, c.expected) << "type " << c.type << " loop " << c.start << ".." << c.end;
    }
}

TEST(LoopFrame, ExtremeLoopBoundsStayArithmeticallySafe)
{
    // This loop is 2^32 frames long, a length that overflows a 32-bit int. Index 10 lies inside it
    // and has to come back unchanged.
    const Prism::Audio wide = looped(Prism::Audio::LoopFrameForward, INT32_MIN, INT32_MAX);
    EXPECT_EQ(Prism::loop_frame(10, wide), 10u);
    // The ping-pong period is twice INT32_MAX, again too large for an int. The index tested is the
    // turning point itself, which maps to itself.
    const Prism::Audio pingpong = looped(Prism::Audio::LoopFramePingPong, 0, INT32_MAX);
    EXPECT_EQ(Prism::loop_frame(std::uint64_t{INT32_MAX}, pingpong), std::uint64_t{INT32_MAX});
}

// The lengths are taken as given and not matched to each other; a test below relies on that to
// build a frame with more frequencies than magnitudes.
Prism::SpectralFrame frame_with(std::vector<std::uint16_t> freqs, std::vector<std::uint16_t> mags,
                                std::vector<std::uint16_t> noise = {})
{
    Prism::SpectralFrame frame;
    frame.freqs = std::move(freqs);
    frame.mags = std::move(mags);
    frame.noise = std::move(noise);
    return frame;
}

TEST(FrameView, CopiesAFrameOntoTheArena)
{
    ScratchArena arena;
    FrameView view(&arena);
    // The frame is a temporary that is gone after this statement, so the reads below work because
    // the view holds copies on the arena and not pointers into the frame.
    view.assign(frame_with({100, 200, 300}, {30000, 31000, 32000}, {5, 6}));
    ASSERT_EQ(view.partial_count(), 3u);
    EXPECT_EQ(view.freqs.data[2], 300);
    EXPECT_EQ(view.mags.data[1], 31000);
    ASSERT_EQ(view.noise.count, 2u);
    EXPECT_EQ(view.noise.data[1], 6);
    // Frequencies, magnitudes and noise take at least one 64-byte block each, even though none of
    // them fills it.
    EXPECT_GE(arena.used(), 3u * 64u);
    EXPECT_EQ(arena.cut_frame_count(), 0u);
}

TEST(FrameView, UnequalFreqsAndMagsNeverReadPastTheShorter)
{
    ScratchArena arena;
    FrameView view(&arena);
    // The two frequencies without a magnitude are dropped, and both counts agree on 2, so one
    // index can serve both arrays.
    view.assign(frame_with({100, 200, 300, 400}, {30000, 31000}));
    EXPECT_EQ(view.freqs.count, 2u);
    EXPECT_EQ(view.mags.count, 2u);
}

TEST(FrameView, AnOverlongFrameKeepsItsLoudestPartialsInFrequencyOrder)
{
    const std::size_t total = Prism::kMaxFramePartials + 500;
    std::vector<std::uint16_t> freqs;
    std::vector<std::uint16_t> mags;
    for (std::size_t i = 0; i < total; ++i)
    {
        // The frequency doubles as a label: subtracting 1000 gives back the partial's index. This
        // needs 1000 + total to stay within 16 bits.
        freqs.push_back(std::uint16_t(1000 + i));
        // 7919 and 5000 share no factor, so any 5000 indexes in a row get different magnitudes:
        // 20000, 22919, 20838 and so on. Loud partials therefore do not gather at one end, where
        // cutting by position could pass for cutting by loudness.
        mags.push_back(std::uint16_t(20000 + (i * 7919) % 5000)); // loudness scattered over the frame
    }
    std::vector<std::uint16_t> noise(Prism::kMaxFrameNoiseBands + 3, 42);
    ScratchArena arena;
    FrameView view(&arena);
    view.assign(frame_with(freqs, mags, noise));

    ASSERT_EQ(view.partial_count(), Prism::kMaxFramePartials);
    EXPECT_EQ(view.noise.count, Prism::kMaxFrameNoiseBands);
    // Partials and noise bands are both over their caps here, yet the frame counts as cut once.
    EXPECT_EQ(arena.cut_frame_count(), 1u);
    EXPECT_TRUE(std::is_sorted(view.freqs.data, view.freqs.data + view.freqs.count));
    std::vector<std::uint16_t> sorted = mags;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const std::uint16_t quietest_kept = *std::min_element(view.mags.data, view.mags.data + view.mags.count);
    // In descending order the entry at cap - 1 is the quietest magnitude that may survive.
    // Comparing values rather than indexes leaves open which of several equally loud partials is
    // kept.
    EXPECT_EQ(quietest_kept, sorted[Prism::kMaxFramePartials - 1]);
    for (std::size_t i = 0; i < view.partial_count(); ++i)
        EXPECT_EQ(view.mags.data[i], mags[view.freqs.data[i] - 1000u]) << "pairs stay together";
}

TEST(FrameView, SortsPairsByFrequency)
{
    ScratchArena arena;
    FrameView view(&arena);
    // The input holds both ends of the 16-bit range and a duplicate, and the magnitudes number the
    // pairs by their original position.
    view.assign(frame_with({40000, 300, 65535, 0, 300}, {1, 2, 3, 4, 5}, {9}));
    view.sort_by_frequency();
    const std::vector<std::uint16_t> freqs(view.freqs.data, view.freqs.data + view.freqs.count);
    const std::vector<std::uint16_t> mags(view.mags.data, view.mags.data + view.mags.count);
    EXPECT_EQ(freqs, (std::vector<std::uint16_t>{0, 300, 300, 40000, 65535}));
    // Frequency 0 came fourth, 40000 first and 65535 third, and their magnitudes have to travel
    // with them. The two entries at 300 are left unchecked, as their order is not asserted here.
    EXPECT_EQ(mags[0], 4);
    EXPECT_EQ(mags[3], 1);
    EXPECT_EQ(mags[4], 3);
    EXPECT_EQ(view.noise.data[0], 9);
}

// The radix sort against a stable comparison sort: ties keep their order
// (the lower halves tell them apart), in both directions, for counts around
// the prefix sums' four lanes and keys crowded into few byte values.
TEST(SortByUpperHalf, GivesTheStableOrderInBothDirections)
{
    struct Case
    {
        std::size_t count;
        std::uint32_t spread; // upper halves drawn from 0 .. spread - 1, scaled over the range
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 65536}, {64, 3}, {255, 300}, {257, 65536},
                          {1000, 40}, {4096, 65536}};
    std::uint32_t state = 12345;
    // A linear congruential generator with a fixed seed, so a failing case repeats on the next
    // run. Unsigned overflow is the intended modulus, and the shift drops the low bits, which have
    // short periods in such a generator.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::uint32_t> histogram(Prism::kSortHistogramSize);
    for (const Case& c : cases)
        for (const bool descending : {false, true})
        {
            std::vector<std::uint32_t> keys(c.count);
            for (std::size_t i = 0; i < c.count; ++i)
            {
                // With a spread of 3 the step is 65535 / 2 = 32767, giving upper halves of 0,
                // 32767 and 65534. The inner max keeps a spread of 1 from dividing by zero; the
                // upper half is then 0 for the whole array, a sort made of nothing but ties.
                const std::uint32_t upper = (next() % c.spread) * (65535u / std::max(c.spread - 1, 1u));
                // The lower half records the starting position, so comparing whole keys later also
                // reveals ties that changed places. It has room for counts up to 65536.
                keys[i] = (upper << 16) | std::uint32_t(i);
            }
            std::vector<std::uint32_t> expected = keys;
            // Descending order uses a reversed comparison, not a reversed result, because
            // reversing the result would also turn the ties around.
            std::stable_sort(expected.begin(), expected.end(), [descending](std::uint32_t x, std::uint32_t y) {
                return descending ? (x >> 16) > (y >> 16) : (x >> 16) < (y >> 16);
            });
            std::vector<std::uint32_t> temp(c.count);
            std::fill(histogram.begin(), histogram.end(), 0xdeadbeefu); // stale counters from an earlier sort
            Prism::sort_by_upper_half(keys.data(), temp.data(), c.count, histogram.data(), descending);
            EXPECT_EQ(keys, expected) << c.count << " keys, spread " << c.spread << ", descending " << descending;
        }
}

} // namespace
