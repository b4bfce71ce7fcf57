#pragma once

#include "synth/modulation/CurveTable.h"

#include <cstdint>
#include <vector>

namespace vost
{

// The segment runner: walks a curve (a vector of segments) one value per
// step, moving from segment to segment and wrapping to the first segment after
// the last. Envelopes step it per sample on the audio thread; the LFO and the
// modulation matrix step private runners to render their tables.
//
// A runner is used by one thread at a time; owners whose curve can change
// from another thread guard it themselves. It never allocates after
// construction (its curve table reserves its 256 values up front).
class MultiSegmentEnvelopeGenerator
{
public:
    // One curve segment; presets and curve files store these four values.
    struct SegmentDescriptor
    {
        float initialValue = 0.0f; // value at the segment's start
        float finalValue = 0.0f;   // value the segment approaches at its end
        float curvature = 0.0f;    // 0 straight; > 0 fast then settling; < 0 slow then steepening
        float lengthSamples = 0.0f; // steps; a negative length holds initialValue
    };
    using Curve = std::vector<SegmentDescriptor>;

    // Points the runner at segment index of curve (not owned; it must outlive
    // the runner's use of it and index must lie inside it) and starts that
    // segment. A segment left part-way (step count below its length) hands its
    // step count and position to the new one, so a segment re-read with a new
    // length continues where it was; otherwise both start from 0.
    void setSegments(const Curve* curve, int index);

    // setSegments with the curve and index the runner already holds.
    void restartSegment();

    // Like setSegments, but the segment always starts from its beginning.
    void startFromBeginning(const Curve* curve, int index);

    // Steps once, then starts segment index from its beginning with the value
    // just produced as its start value, so the curve continues from where it
    // was without a jump (an envelope's note-off into its release).
    void jumpToSegment(int index);

    // Starts segment index from its beginning with the given start value.
    void jumpToSegment(int index, float fromValue);

    // Starts the current segment again with the given start value, keeping or
    // resetting the progress as setSegments does.
    void startSegmentFrom(float value);

    // Starts a free segment that is not part of the curve; curve pointer and
    // index stay. Without a curve the segment loops, reporting each wrap.
    void setSegment(float startValue, float endValue, float curvature, float lengthSamples);

    // Writes the current value into out and advances one step. Returns true
    // only on the step at which the last segment ended and the runner wrapped
    // to segment 0. Inline: envelopes call it per sample, and a step inside a
    // segment is a few operations; only a segment's end leaves the header.
    bool getNextValue(float& out) noexcept
    {
        if (length < 0.0f)
        {
            out = startValue;
            return false;
        }
        out = valueAt(static_cast<float>(position));
        position += increment;
        stepCount += 1;
        if (length > static_cast<float>(stepCount))
            return false;
        return finishSegment();
    }

    // True while the runner holds a segment of negative length: every step
    // gives its start value and nothing advances.
    bool isHolding() const noexcept { return length < 0.0f; }

    int getSegmentIndex() const noexcept { return segmentIndex; }
    std::int32_t getStepCount() const noexcept { return stepCount; }
    double getPosition() const noexcept { return position; }
    float getLength() const noexcept { return length; }
    float getStartValue() const noexcept { return startValue; }
    float getEndValue() const noexcept { return endValue; }
    bool isConstant() const noexcept { return constant; }
    bool isLinear() const noexcept { return linear; }
    const CurveTable& getCurveTable() const noexcept { return curveTable; }
    const Curve* getSegments() const noexcept { return segments; }

private:
    // The segment's value at position t (0 at its start, 1 at its end).
    float valueAt(float t) const noexcept
    {
        if (linear)
            return startValue + (endValue - startValue) * t;
        if (constant)
            return startValue;
        return startValue + (endValue - startValue) * shapedAt(t);
    }
    float shapedAt(float t) const noexcept;
    // Moves on after a segment's last step; true when the runner wrapped.
    bool finishSegment() noexcept;
    void beginSegment(float start, float end, float curvatureOfSegment, float lengthOfSegment);
    void startSegmentAt(int index, float start);

    float startValue = 0.0f;
    float endValue = 0.0f;
    bool constant = false;
    bool linear = false;
    std::int32_t stepCount = 0;
    float length = 0.0f;
    std::int32_t segmentIndex = 0;
    double position = 0.0;
    double increment = 0.0;
    const Curve* segments = nullptr;
    // The curvature curveTable was last filled for; re-reading a segment with
    // the same bend (its length modulated, say) skips the 256 exponentials.
    float tableCurvature = 0.0f;
    CurveTable curveTable;
};

using SegmentDescriptor = MultiSegmentEnvelopeGenerator::SegmentDescriptor;

} // namespace vost
