// The sources panel's oscilloscopes: the trigger search, the drawn trace,
// each oscilloscope's own source share and the refill from a sounding voice.

#include "editor/panels/OscilloscopeTrace.h"
#include "synth/SynthInstrument.h"
#include "synth/SynthVoiceBank.h"
#include "tests/editor/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
namespace scope = vost::oscilloscope;
using Samples = std::array<float, scope::ringSize>;

// Gives one full period every 100 samples, swinging between -0.5 and 0.5. The phase shifts where
// the first upward crossing falls: with 0.3 the wave passes zero at about 95.2, so the trigger is
// sample 95, the last one below zero.
Samples sine (float phase)
{
    Samples s {};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * std::sin (phase + 2.0f * juce::MathConstants<float>::pi * static_cast<float> (i) / 100.0f);
    return s;
}

TEST (OscilloscopeTrigger, FindsTheFirstUpwardCrossing)
{
    Samples s {};
    s.fill (-0.1f);
    // The expected trigger is the index of the negative sample before the crossing (700), not of
    // the positive one after it (701).
    s[700] = -0.2f;
    s[701] = 0.3f;
    // A second crossing, from 1199 to 1200, which a search that keeps the latest hit would return
    // instead.
    s[1200] = 0.4f;
    EXPECT_EQ (scope::findTrigger (s), 700);
}

TEST (OscilloscopeTrigger, NoCrossingNoTrigger)
{
    // Samples that stay at zero are neither below nor above it, so silence gives -1.
    Samples flat {};
    EXPECT_EQ (scope::findTrigger (flat), -1);
    Samples falling {};
    falling.fill (0.2f);
    // The pairs here are -0.2 to 0.0 and then 0.0 to 0.2. Neither counts, because a crossing needs
    // one sample strictly below zero followed directly by one strictly above.
    falling[900] = -0.2f; // only a downward crossing, and back up through 0 exactly
    falling[901] = 0.0f;
    EXPECT_EQ (scope::findTrigger (falling), -1);
}

TEST (OscilloscopeTrigger, ACrossingBetweenTheFirstTwoSamplesDoesNotCount)
{
    Samples s {};
    s.fill (0.2f);
    // The pair 0 to 1 is the only crossing so far and is passed over, so 1 is the lowest trigger
    // that can be returned. The sample stays negative for the rest of the test, which shows the
    // search goes on past it.
    s[0] = -0.5f;
    EXPECT_EQ (scope::findTrigger (s), -1);
    s[2045] = -0.1f; // 2045 -> 2046 counts; 2046 -> 2047 is the last pair
    EXPECT_EQ (scope::findTrigger (s), 2045);
    s[2045] = 0.2f;
    s[2046] = -0.1f;
    EXPECT_EQ (scope::findTrigger (s), 2046);
}

TEST (OscilloscopeTrace, WithoutTriggerThePathIsItsStartPointAlone)
{
    // Silence has no trigger, so only the start point remains, at the left edge and half the
    // height: 60 / 2 = 30.
    const auto path = scope::tracePath (Samples {}, 200, 60);
    EXPECT_TRUE (path.getBounds().isEmpty());
    EXPECT_EQ (path.getBounds().getPosition(), juce::Point<float> (0.0f, 30.0f));
}

TEST (OscilloscopeTrace, FiveHundredTwelveSamplesSpanTheWidthPositiveBelowTheCentre)
{
    const auto samples = sine (0.3f);
    const int trigger = scope::findTrigger (samples);
    // Everything below indexes from the trigger, so a -1 has to end the test here.
    ASSERT_GT (trigger, 0);
    const auto path = scope::tracePath (samples, 256, 100);
    juce::Path::Iterator it (path);
    std::vector<juce::Point<float>> points;
    // For the start of a subpath and for a line, x1 and y1 hold the point that the element leads
    // to, so this collects the path's points in order.
    while (it.next())
        points.emplace_back (it.x1, it.y1);
    // The start point comes first, then each sample from trigger + 1 to the end of the ring. With
    // the trigger at 95 and 2048 samples that is 1 + 2048 - 96 = 1953 points.
    ASSERT_EQ (static_cast<int> (points.size()), 1 + scope::ringSize - (trigger + 1));
    // The first sample after the trigger shares x = 0 with the start point. Samples are halved
    // before scaling, so at height 100 a sample of 0 lies at 50, 1 at 75 and -1 at 25.
    EXPECT_EQ (points[1], juce::Point<float> (0.0f, (samples[(std::size_t) trigger + 1] * 0.5f + 1.0f) * 50.0f));
    // Sample 512 after the trigger lies at the right edge.
    EXPECT_FLOAT_EQ (points[1 + 512].x, 256.0f);
    // One sample is 256 / 512 = 0.5 pixels wide, so the third would lie at 1.5. The expected 1.0
    // shows that x is rounded down to a whole pixel.
    EXPECT_FLOAT_EQ (points[1 + 3].x, 1.0f);
    // A quarter period after the upward crossing the sine peaks: below the centre.
    EXPECT_GT (points[1 + 25].y, 50.0f + 10.0f);
}

TEST (OscilloscopeTrace, ThePointsAreThePathsPoints)
{
    const auto samples = sine (0.7f);
    scope::TracePoints points;
    // The width and height are odd on purpose for the arithmetic: 173 / 512 pixels per sample and
    // a centre at 30.5, so both functions must round alike to agree exactly.
    const int n = scope::tracePoints (samples, 173, 61, points);
    const auto path = scope::tracePath (samples, 173, 61);
    juce::Path::Iterator it (path);
    int i = 0;
    while (it.next())
    {
        ASSERT_LT (i, n);
        EXPECT_EQ (points[(std::size_t) i], juce::Point<float> (it.x1, it.y1)) << i;
        ++i;
    }
    EXPECT_EQ (i, n);
    // The array still holds the earlier trace. Only the returned count tells how many entries are
    // valid, here just the start point.
    EXPECT_EQ (scope::tracePoints (Samples {}, 173, 61, points), 1);
}

// Which rows each pixel column of the spans covers.
std::map<int, std::pair<int, int>> coverage (const scope::TraceColumns& columns)
{
    // The bottom row is exclusive, as in juce::Rectangle: a span from 9 to 11 covers rows 9 and
    // 10. The checks are EXPECT because googletest's ASSERT macros cannot be used in a function
    // that returns a value.
    std::map<int, std::pair<int, int>> rows;
    for (const auto& span : columns)
    {
        EXPECT_EQ (span.getWidth(), 1);
        EXPECT_EQ (rows.count (span.getX()), 0u) << "column " << span.getX() << " twice";
        rows[span.getX()] = { span.getY(), span.getBottom() };
    }
    return rows;
}

TEST (OscilloscopeColumns, EveryColumnTheLineCrossesIsCoveredWithoutGaps)
{
    const struct
    {
        const char* name;
        std::vector<juce::Point<float>> points;
        int firstColumn, lastColumn;
    } cases[] = {
        { "one point", { { 3.0f, 10.0f } }, 3, 3 },
        { "flat, a point per column", { { 0.0f, 10.0f }, { 1.0f, 10.0f }, { 2.0f, 10.0f }, { 3.0f, 10.0f } }, 0, 3 },
        { "many points per column", { { 0.0f, 5.0f }, { 0.0f, 30.0f }, { 0.0f, 12.0f }, { 1.0f, 40.0f }, { 1.0f, 2.0f } }, 0, 1 },
        { "points wider apart than the columns", { { 0.0f, 0.0f }, { 10.0f, 50.0f }, { 20.0f, 0.0f } }, 0, 20 },
        { "a steep edge", { { 4.0f, 2.0f }, { 5.0f, 58.0f }, { 6.0f, 58.0f } }, 4, 6 },
    };
    for (const auto& c : cases)
    {
        scope::TraceColumns columns;
        scope::traceColumns (c.points.data(), (int) c.points.size(), 2.0f, columns);
        const auto rows = coverage (columns);
        // begin() and rbegin() are dereferenced next, which an empty map does not allow.
        ASSERT_FALSE (rows.empty()) << c.name;
        EXPECT_EQ (rows.begin()->first, c.firstColumn) << c.name;
        EXPECT_EQ (rows.rbegin()->first, c.lastColumn) << c.name;
        // Together with the first and last column, the count proves that none is missing in
        // between: the widely spaced points need 20 - 0 + 1 = 21 columns from only three points.
        EXPECT_EQ ((int) rows.size(), c.lastColumn - c.firstColumn + 1) << c.name;
        // Each point lies within its column's span, grown by the thickness.
        for (const auto& p : c.points)
        {
            // at() throws for a column without a span, while operator[] on a non-const map would
            // quietly add an empty one.
            const auto& [top, bottom] = rows.at ((int) std::floor (p.x));
            EXPECT_LE ((float) top, p.y - 1.0f) << c.name;
            EXPECT_GE ((float) bottom, p.y + 1.0f) << c.name;
        }
        // Neighbouring columns meet: the line has no vertical gap.
        for (auto it = rows.begin(); std::next (it) != rows.end(); ++it)
        {
            const auto& [top, bottom] = it->second;
            const auto& [nextTop, nextBottom] = std::next (it)->second;
            // Since bottoms are exclusive, equality means that the two spans just touch. On the
            // steep edge, columns 4 and 5 must share out the rows between 2 and 58 so that no row
            // between them stays open.
            EXPECT_TRUE (nextTop <= bottom && top <= nextBottom) << c.name << ", column " << it->first;
        }
    }
}

TEST (OscilloscopeColumns, ATraceIsAsTallAsItsSwing)
{
    // A sine across 256 columns: the spans reach from its top to its bottom
    // and no further than the thickness beyond.
    const auto samples = sine (0.3f);
    scope::TracePoints points;
    const int n = scope::tracePoints (samples, 256, 100, points);
    scope::TraceColumns columns;
    scope::traceColumns (points.data(), n, 2.0f, columns);
    // Both start far outside the 100 rows, so the first span replaces them.
    int top = 1000, bottom = -1000;
    for (const auto& span : columns)
    {
        top = std::min (top, span.getY());
        bottom = std::max (bottom, span.getBottom());
    }
    // 0.5 * 0.5 of the half height around the centre: 37.5 .. 62.5.
    EXPECT_NEAR (top, 37.5 - 1.0, 1.0);
    // Rows are whole numbers, so the tolerance admits 36 or 37 for the top and 63 or 64 for the
    // bottom.
    EXPECT_NEAR (bottom, 62.5 + 1.0, 1.0);
    // This is a lower bound because tracePoints does not stop at the right edge, so columns beyond
    // 255 are present too.
    EXPECT_GE ((int) columns.size(), 256);
}

// The trace runs about four widths past the component's right edge; only
// the visible part is laid out, and its columns are those of the whole.
TEST (OscilloscopeColumns, TheVisiblePartHasTheWholeTracesColumns)
{
    // The fixed seed makes the noise the same on every run.
    juce::Random random (3);
    Samples noise {};
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;
    Samples late {}; // the trigger near the ring's end: fewer points than the width
    late.fill (-0.1f);
    // The trigger is 1899, which leaves 148 samples and the start point. Even the whole trace then
    // ends well before the right edge.
    late[1900] = 0.2f;
    const struct
    {
        const char* name;
        Samples samples;
    } signals[] = { { "sine", sine (0.3f) }, { "noise", noise }, { "late trigger", late }, { "silence", Samples {} } };
    for (const auto& signal : signals)
        for (const int width : { 1, 97, 115, 256, 300, 512, 600 })
        {
            scope::TracePoints all, visible;
            scope::TraceColumns whole, part;
            scope::traceColumns (all.data(), scope::tracePoints (signal.samples, width, 50, all), 2.0f, whole);
            scope::dropColumnsFrom (width, whole);
            const int n = scope::visibleTracePoints (signal.samples, width, 50, visible);
            scope::traceColumns (visible.data(), n, 2.0f, part);
            // The visible points may reach the right edge themselves, so both lists are cut at the
            // same column before they are compared.
            scope::dropColumnsFrom (width, part);
            EXPECT_EQ (part, whole) << signal.name << ", width " << width;
            EXPECT_TRUE (std::all_of (whole.begin(), whole.end(), [width] (auto& c) { return c.getX() < width; }));
            // The bound leaves room for the start point, the samples across the width and the one
            // that lies on the right edge.
            EXPECT_LE (n, std::min (scope::ringSize, scope::samplesAcrossWidth + 2)) << signal.name << ", width " << width;
        }
}

// A frame repainted only where the trace changed is the frame a whole
// repaint gives, and a quiet trace repaints a band of the height.
TEST (OscilloscopeColumns, RepaintingTheChangedAreaGivesTheWholePicture)
{
    constexpr int width = 115, height = 50;
    juce::Image background (juce::Image::RGB, width, height, false);
    {
        juce::Graphics g (background);
        // The colour varies with the position, so old trace pixels left behind or background drawn
        // at the wrong place show up in the pixel comparison.
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkred, 0.0f, 0.0f, juce::Colours::teal, 40.0f,
                                                 float (height), false));
        g.fillAll();
    }
    const auto columnsOf = [] (const Samples& samples) {
        scope::TracePoints points;
        scope::TraceColumns columns;
        scope::traceColumns (points.data(), scope::visibleTracePoints (samples, width, height, points), 2.0f, columns);
        scope::dropColumnsFrom (width, columns);
        return columns;
    };
    const auto draw = [&background] (juce::Graphics& g, const scope::TraceColumns& columns) {
        // The background goes first because it is what erases the previous trace. Under a clip
        // region, only the pixels inside it are replaced.
        g.drawImageAt (background, 0, 0);
        g.setColour (juce::Colours::yellow);
        scope::fillColumns (g, columns);
    };
    // The samples are taken by value, so the caller's signal stays as it was.
    const auto scaled = [] (Samples samples, float gain) {
        for (auto& x : samples)
            x *= gain;
        return samples;
    };
    // At height 50 the quiet trace swings 0.05 * 0.5 * 25 = 0.6 pixels to each side of the centre,
    // the loud one 0.9 * 0.5 * 25 = 11.25.
    const auto quiet = scaled (sine (0.3f), 0.1f), quietLater = scaled (sine (2.0f), 0.12f), loud = scaled (sine (1.1f), 1.8f);
    const struct
    {
        const char* name;
        Samples before, after;
    } cases[] = {
        { "quiet, moved", quiet, quietLater },
        { "quiet to loud", quiet, loud },
        { "loud to silence", loud, Samples {} },
        { "silence to quiet", Samples {}, quiet },
    };
    for (const auto& c : cases)
    {
        // Going to silence leaves just the column of the start point, so the changed area has to
        // come from the old columns as well as the new ones.
        const auto before = columnsOf (c.before), after = columnsOf (c.after);
        juce::Image frame (juce::Image::ARGB, width, height, true), whole (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (frame);
            draw (g, before);
        }
        {
            juce::Graphics g (frame);
            // The clip must be set before drawing. Whatever lies outside it keeps the pixels of
            // the earlier trace, so an area that is too small fails the comparison below.
            g.reduceClipRegion (scope::changedArea (before, after));
            draw (g, after);
        }
        {
            juce::Graphics g (whole);
            draw (g, after);
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ (frame.getPixelAt (x, y), whole.getPixelAt (x, y)) << c.name << " at " << x << ", " << y;
    }
    // Even without a change the area may cover the trace's own band, but it must stay below 50 / 3
    // = 16 rows.
    EXPECT_LT (scope::changedArea (columnsOf (quiet), columnsOf (quiet)).getHeight(), height / 3);
    EXPECT_TRUE (scope::changedArea ({}, {}).isEmpty());
}

TEST (OscilloscopeShares, EachLetterReadsTheNodeOfItsCorner)
{
    // Nodes by corner: top left, top right, bottom right, bottom left.
    const auto gains = scope::gainsForNodeLevels ({ 0.1f, 0.2f, 0.3f, 0.4f });
    // Each gain is 20 times the node's level, 0.1 giving 2.0. The letters follow the nodes
    // clockwise from the top left, so C is bottom right and D bottom left.
    EXPECT_FLOAT_EQ (gains[scope::letterA], 2.0f);
    EXPECT_FLOAT_EQ (gains[scope::letterB], 4.0f);
    EXPECT_FLOAT_EQ (gains[scope::letterC], 6.0f);
    EXPECT_FLOAT_EQ (gains[scope::letterD], 8.0f);
}

TEST (OscilloscopeFeed, NoVoiceClearsEveryRing)
{
    std::array<scope::Ring, 4> rings;
    for (auto& ring : rings)
    {
        ring.samples.fill (0.7f);
        // An arbitrary position, to show that clearing zeroes the samples but leaves the write
        // position alone.
        ring.writePosition = 17;
    }
    scope::refill ({}, { &rings[0], &rings[1], &rings[2], &rings[3] });
    for (const auto& ring : rings)
    {
        EXPECT_EQ (ring.writePosition, 17);
        for (float s : ring.samples)
            ASSERT_EQ (s, 0.0f);
    }
}

TEST (OscilloscopeFeed, ASoundingVoiceFillsEachRingWithItsShare)
{
    vost::test::TestProcessor instrument;
    instrument.playNote (57);
    const auto voices = instrument.processor->synth->getInstrument().getVoiceBank().getActiveVoices();
    ASSERT_FALSE (voices.empty());
    auto& voice = *voices.front();
    // The comparison below reads the voice's whole scope buffer, so it must have been filled
    // completely.
    ASSERT_EQ (voice.scopeLength.load(), scope::ringSize);

    // Only source B sounds: the top right node.
    voice.nodeLevels[0] = 0.0f;
    // A level of 0.05 times 20 is a gain of 1, so ring B must equal the voice's scope sample for
    // sample. The levels are set after the note has sounded and right before the refill that reads
    // them.
    voice.nodeLevels[1] = 0.05f;
    voice.nodeLevels[2] = 0.0f;
    voice.nodeLevels[3] = 0.0f;

    std::array<scope::Ring, 4> rings;
    scope::refill (voices, { &rings[0], &rings[1], &rings[2], &rings[3] });
    float loudest = 0.0f;
    for (std::size_t i = 0; i < scope::ringSize; ++i)
    {
        ASSERT_FLOAT_EQ (rings[scope::letterB].samples[i], voice.scope[i].load());
        ASSERT_EQ (rings[scope::letterA].samples[i], 0.0f);
        ASSERT_EQ (rings[scope::letterC].samples[i], 0.0f);
        ASSERT_EQ (rings[scope::letterD].samples[i], 0.0f);
        loudest = std::max (loudest, std::abs (voice.scope[i].load()));
    }
    // Without this, a silent voice would pass the comparisons above with zeros on both sides.
    EXPECT_GT (loudest, 0.001f);
    EXPECT_GE (scope::findTrigger (rings[scope::letterB].samples), 1);
    // A source with no share leaves a ring of zeros, which has no crossing, so its trace is the
    // start point alone.
    EXPECT_EQ (scope::findTrigger (rings[scope::letterA].samples), -1);
    // The whole ring is rewritten: the write position comes back round.
    EXPECT_EQ (rings[scope::letterB].writePosition, scope::ringSize);
}
} // namespace
