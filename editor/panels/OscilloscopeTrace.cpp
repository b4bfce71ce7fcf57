/*
 * Turns voice data into the pixels of a scope trace in stages. refill scales the first voice's
 * samples into the rings; pointsUpTo makes a polyline from a ring, starting at a rising crossing
 * so that a repeating wave stands still; traceColumns reduces the line to one-pixel-wide
 * rectangles for fillColumns, and changedArea bounds the repaint between two such sets.
 */
#include "editor/panels/OscilloscopeTrace.h"

#include "synth/SynthVoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vost::oscilloscope
{

void Ring::clear() noexcept
{
    samples.fill (0.0f);
}

// The position is checked before storing, so it rests at 2048 once the last slot is filled and
// returns to 0 on the next write.
void Ring::write (float sample) noexcept
{
    if (writePosition >= ringSize)
        writePosition = 0;
    samples[static_cast<std::size_t> (writePosition++)] = sample;
}

// Example: two voices at 0.01 on a node sum to 0.02, which gives a gain of 0.4.
std::array<float, 4> gainsForNodeLevels (const std::array<float, 4>& nodeLevelSums) noexcept
{
    std::array<float, 4> gains {};
    for (std::size_t letter = 0; letter < gains.size(); ++letter)
        gains[letter] = displayGain * nodeLevelSums[static_cast<std::size_t> (engineNodeOfLetter[letter])];
    return gains;
}

void refill (const std::vector<SynthVoice*>& voices, const std::array<Ring*, 4>& rings) noexcept
{
    std::array<float, 4> sums {};
    for (const auto* voice : voices)
        for (std::size_t node = 0; node < sums.size(); ++node)
            sums[node] += voice->nodeLevels[node].load (std::memory_order_relaxed);

    if (voices.empty())
    {
        for (auto* ring : rings)
            ring->clear();
        return;
    }

    const auto& voice = *voices.front();
    // The clamp keeps the index inside the voice's scope array whatever length is read. When fewer
    // samples than the ring holds are written, the rest of the ring keeps older data.
    const int length = std::clamp (voice.scopeLength.load (std::memory_order_relaxed), 0, SynthVoice::scopeCapacity);
    const auto gains = gainsForNodeLevels (sums);
    for (std::size_t letter = 0; letter < rings.size(); ++letter)
        for (int i = 0; i < length; ++i)
            rings[letter]->write (gains[letter] * voice.scope[static_cast<std::size_t> (i)].load (std::memory_order_relaxed));
}

int findTrigger (const std::array<float, ringSize>& samples) noexcept
{
    // Ends at 2046 so that k + 1 is still a valid index. Both tests are strict, so a cleared ring
    // has no trigger.
    for (int k = 1; k <= ringSize - 2; ++k)
    {
        const float here = samples[static_cast<std::size_t> (k)];
        const float next = samples[static_cast<std::size_t> (k + 1)];
        if (here < 0.0f && next > 0.0f)
            return k;
    }
    return -1;
}

namespace
{
// The count fits the array: the trigger is at least 1, so at most 2046 samples follow the start
// point. The point that reaches stopAtX is still included.
int pointsUpTo (const std::array<float, ringSize>& samples, int width, int height, TracePoints& points,
                float stopAtX) noexcept
{
    const float h = static_cast<float> (height);
    points[0] = { 0.0f, h * 0.5f };
    const int trigger = findTrigger (samples);
    if (trigger < 0)
        return 1;

    int n = 1;
    for (int j = trigger + 1, m = 0; j < ringSize; ++j, ++m)
    {
        // Integer division can put several samples on one pixel: at width 256, m = 2 and m = 3
        // both give x = 1. For y, a sample of 0 lands at half the height, 1 at three quarters and
        // 2 at the bottom edge.
        const float x = static_cast<float> ((m * width) / samplesAcrossWidth);
        const float y = (samples[static_cast<std::size_t> (j)] * 0.5f + 1.0f) * h * 0.5f;
        points[static_cast<std::size_t> (n++)] = { x, y };
        if (x >= stopAtX)
            break;
    }
    return n;
}
} // namespace

int tracePoints (const std::array<float, ringSize>& samples, int width, int height, TracePoints& points) noexcept
{
    return pointsUpTo (samples, width, height, points, std::numeric_limits<float>::infinity());
}

int visibleTracePoints (const std::array<float, ringSize>& samples, int width, int height, TracePoints& points) noexcept
{
    return pointsUpTo (samples, width, height, points, static_cast<float> (width));
}

juce::Path tracePath (const std::array<float, ringSize>& samples, int width, int height)
{
    TracePoints points;
    const int n = tracePoints (samples, width, height, points);
    juce::Path path;
    path.startNewSubPath (points[0]);
    for (int i = 1; i < n; ++i)
        path.lineTo (points[static_cast<std::size_t> (i)]);
    return path;
}

void traceColumns (const juce::Point<float>* points, int numPoints, float thickness, TraceColumns& columns)
{
    columns.clear();
    if (numPoints < 1)
        return;

    // The span of the column being gathered, then written out when the
    // line moves on to a column to its right.
    int column = static_cast<int> (std::floor (points[0].x));
    float low = points[0].y, high = points[0].y;
    const auto finish = [&] {
        const int top = static_cast<int> (std::floor (low - 0.5f * thickness));
        const int bottom = static_cast<int> (std::ceil (high + 0.5f * thickness));
        columns.emplace_back (column, top, 1, std::max (1, bottom - top));
    };
    const auto take = [&] (float y) {
        low = std::min (low, y);
        high = std::max (high, y);
    };

    for (int i = 1; i < numPoints; ++i)
    {
        const auto from = points[i - 1], to = points[i];
        const int last = static_cast<int> (std::floor (to.x));
        // The segment's y where it crosses each column edge on its way.
        for (int edge = column + 1; edge <= last; ++edge)
        {
            // The crossing y closes one column and opens the next, so neighbours join without a
            // gap. From (0, 10) to (2, 20) with thickness 2, edge 1 is crossed at y = 15: column 0
            // spans 9 to 16, column 1 spans 14 to 21, and column 2 spans 19 to 21.
            const float t = to.x > from.x ? (static_cast<float> (edge) - from.x) / (to.x - from.x) : 1.0f;
            const float y = from.y + std::clamp (t, 0.0f, 1.0f) * (to.y - from.y);
            take (y);
            finish();
            column = edge;
            low = high = y;
        }
        take (to.y);
    }
    finish();
}

// Useful after visibleTracePoints, whose last point can lie at x >= width and so yields a column
// there.
void dropColumnsFrom (int width, TraceColumns& columns)
{
    columns.erase (std::remove_if (columns.begin(), columns.end(), [width] (const juce::Rectangle<int>& span) { return span.getX() >= width; }),
                   columns.end());
}

juce::Rectangle<int> changedArea (const TraceColumns& before, const TraceColumns& after) noexcept
{
    // getUnion ignores an empty rectangle, so starting from one does not pull the origin into the
    // result.
    juce::Rectangle<int> area;
    for (const auto* columns : { &before, &after })
        for (const auto& span : *columns)
            area = area.getUnion (span);
    return area;
}

void fillColumns (juce::Graphics& g, const TraceColumns& columns)
{
    for (const auto& span : columns)
        g.fillRect (span);
}

} // namespace vost::oscilloscope
