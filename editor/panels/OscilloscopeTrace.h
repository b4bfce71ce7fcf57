#pragma once

// What the sources panel's oscilloscopes show: each keeps a ring of 2048
// samples, refilled 30 times a second from the first sounding voice's scope
// ring weighted by that oscilloscope's own source's share of the morph, and
// draws 512 of them across its width from the first rising zero crossing.
//
// Threads: message thread. The voices' node levels and scope rings are
// relaxed atomics the audio thread writes; a refill may mix samples of two
// successive blocks, never torn values.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vost
{

class SynthVoice;

namespace oscilloscope
{

constexpr int ringSize = 2048;
constexpr int samplesAcrossWidth = 512;
// Node levels are small shares; the trace is drawn 20 times larger.
constexpr float displayGain = 20.0f;

// Sources in the oscilloscopes' order.
enum Letter : int
{
    letterA = 0,
    letterB = 1,
    letterC = 2,
    letterD = 3
};

// The engine reports its node levels by grid corner: top left, top right,
// bottom right, bottom left. Its own comments name them "A, C, D, B" after
// the engine's source numbers (slots "model1", "model3", "model4",
// "model2"), which are the panel's letters A, B, C, D: node k is letter k.
constexpr std::array<int, 4> engineNodeOfLetter { 0, 1, 2, 3 };

struct Ring
{
    std::array<float, ringSize> samples {};
    std::int64_t writePosition = 0;

    // Zeros, the write position unchanged.
    void clear() noexcept;
    // Stores at the write position (wrapping at the ring's end) and advances.
    void write (float sample) noexcept;
};

// The gains of the four oscilloscopes (A, B, C, D) from the node levels
// summed over the voices.
std::array<float, 4> gainsForNodeLevels (const std::array<float, 4>& nodeLevelSums) noexcept;

// One refill of the rings (letter order A, B, C, D) from the sounding voices
// (voice order): with no voice every ring is cleared; otherwise each ring takes the first voice's scope ring,
// in its storage order, times the ring's gain. Allocates nothing.
void refill (const std::vector<SynthVoice*>& voices, const std::array<Ring*, 4>& rings) noexcept;

// The first k in 1 .. 2046 where the ring crosses zero upwards (sample k
// below 0, sample k + 1 above 0); -1 when there is none.
int findTrigger (const std::array<float, ringSize>& samples) noexcept;

// The trace for a component of width x height: from the trigger on, 512
// samples across the width, positive samples below the centre line. With no
// trigger the path holds only its start point (0, height / 2).
juce::Path tracePath (const std::array<float, ringSize>& samples, int width, int height);

// The same points into `points` (its start point first), their number given
// back: 1 without a trigger.
using TracePoints = std::array<juce::Point<float>, ringSize>;
int tracePoints (const std::array<float, ringSize>& samples, int width, int height, TracePoints& points) noexcept;
// Only the points that shape the columns 0 .. width - 1 (the first 512 or so
// samples after the trigger; the rest lie right of the component): those
// of tracePoints up to the first at x >= width, which the last column's span
// reaches to.
int visibleTracePoints (const std::array<float, ringSize>& samples, int width, int height, TracePoints& points) noexcept;

// A polyline whose x never decreases, as one filled span per pixel column it
// crosses: from its lowest to its highest y in that column (the segments
// into and out of the column included), grown by the thickness. Filling
// these few whole-pixel rectangles costs a fraction of stroking the line as
// a path. `columns` is cleared first; it allocates only while it grows.
using TraceColumns = std::vector<juce::Rectangle<int>>;
void traceColumns (const juce::Point<float>* points, int numPoints, float thickness, TraceColumns& columns);
// Drops the columns at x >= width, which nothing shows.
void dropColumnsFrom (int width, TraceColumns& columns);

// Fills the columns in the context's current colour.
void fillColumns (juce::Graphics& g, const TraceColumns& columns);
// Where a frame that draws `after` in place of `before` (each over the same
// background) can differ: the smallest rectangle holding both traces, empty
// when both are empty. Repainting only it gives the picture a full repaint
// gives.
juce::Rectangle<int> changedArea (const TraceColumns& before, const TraceColumns& after) noexcept;

} // namespace oscilloscope
} // namespace vost
