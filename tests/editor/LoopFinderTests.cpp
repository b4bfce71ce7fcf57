// The loop search: what it finds in a tone, what it refuses, and that it
// stops when asked.

#include "editor/analysis/LoopFinder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using vost::LoopFinder;

std::vector<double> tone (int count, double frequency, int rate)
{
    std::vector<double> v ((size_t) count);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = 0.5 * std::sin (2.0 * 3.14159265358979323846 * frequency * i / rate);
    return v;
}

LoopFinder editorFinder (int count, int rate)
{
    LoopFinder finder;
    finder.setLoopCount (1);
    finder.setMaxCandidates (10);
    finder.setMinLoopSeconds (0.25 * count / rate);
    return finder;
}

TEST (LoopSearch, APureToneLoopsOnMatchingFlatPointsOverAQuarterOfTheSample)
{
    const int rate = 44100, count = rate; // one second of 220.5 Hz: 200 samples a period
    const auto x = tone (count, 220.5, rate);
    std::vector<LoopFinder::Candidate> found;
    ASSERT_TRUE (editorFinder (count, rate).findLoopPoints (x.data(), count, 1, rate, found, 20, 80));
    ASSERT_EQ (found.size(), 1u);
    const auto& loop = found.front();
    EXPECT_GE (loop.start, count / 5);
    EXPECT_LE (loop.end, count * 4 / 5);
    EXPECT_GE (loop.end + 1 - loop.start, count / 4);
    // Flat points lie at the peaks or troughs, and the two ends match.
    EXPECT_GT (std::abs (x[(size_t) loop.start]), 0.49);
    EXPECT_NEAR (x[(size_t) loop.start], x[(size_t) loop.end + 1], 6.0 / 32767);
    EXPECT_LT (loop.mismatch, 6.0 / 32767);
    // A whole number of periods: the loop plays without a jump.
    EXPECT_EQ ((loop.end + 1 - loop.start) % 200, 0);
}

TEST (LoopSearch, FindsNothingWhereNoLoopCanBe)
{
    const int rate = 8000, count = 8000;
    const auto x = tone (count, 200.0, rate);
    const std::vector<double> silence ((size_t) count, 0.0);
    std::vector<LoopFinder::Candidate> found;
    EXPECT_FALSE (editorFinder (count, rate).findLoopPoints (silence.data(), count, 1, rate, found, 20, 80)) << "silence";
    EXPECT_FALSE (editorFinder (count, rate).findLoopPoints (x.data(), count, 1, rate, found, 30, 10)) << "start above end";
    EXPECT_FALSE (editorFinder (count, rate).findLoopPoints (x.data(), count, 1, rate, found, 50, 55)) << "region shorter than the minimum";
    EXPECT_FALSE (editorFinder (count, rate).findLoopPoints (x.data(), 0, 1, rate, found, 20, 80)) << "no samples";
    EXPECT_TRUE (found.empty());
}

TEST (LoopSearch, StopsWhenAsked)
{
    const int rate = 44100, count = 4 * rate;
    const auto x = tone (count, 220.5, rate);
    std::vector<LoopFinder::Candidate> found;
    int asked = 0;
    EXPECT_FALSE (editorFinder (count, rate).findLoopPoints (x.data(), count, 1, rate, found, 20, 80,
                                                             [&asked] { return ++asked > 3; }));
    EXPECT_TRUE (found.empty());
}

TEST (LoopSearch, TheFirstOfEqualCandidatesWinsAndEndsOneFrameBeforeItsMatch)
{
    // A square-ish wave: flat runs match exactly everywhere, so every
    // candidate has mismatch 0 and the first start wins.
    const int rate = 1000, count = 4000;
    std::vector<double> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = ((i / 50) % 2 == 0) ? 0.5 : -0.5;
    LoopFinder finder = editorFinder (count, rate);
    std::vector<LoopFinder::Candidate> found;
    ASSERT_TRUE (finder.findLoopPoints (x.data(), count, 1, rate, found, 20, 80));
    EXPECT_EQ (found.front().mismatch, 0.0);
    EXPECT_GE (found.front().start, 800);
    EXPECT_LT (found.front().start, 850) << "the earliest flat start of the region";
    const int length = found.front().end + 1 - found.front().start;
    EXPECT_GE (length, 1000);
}

} // namespace
