/*
 * Walks a curve of segments and gives one value per step. Curve segments, jumps and free segments
 * all go through beginSegment, which sets the end points, the increment and the bend table;
 * getNextValue then reads the value at the position and moves it on, and finishSegment picks what
 * follows. Step count and position carry over into a new segment unless the old one was complete,
 * so calls that need a fresh start clear both first.
 */
#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

#include "synth/modulation/NearlyEqual.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace vost
{

namespace
{
constexpr float smallestNormal = std::numeric_limits<float>::min();
} // namespace

void MultiSegmentEnvelopeGenerator::setSegments(const Curve* curve, int index)
{
    assert(curve != nullptr && index >= 0 && static_cast<std::size_t>(index) < curve->size());
    segments = curve;
    segmentIndex = index;
    startSegmentAt(index, (*curve)[static_cast<std::size_t>(index)].initialValue);
}

void MultiSegmentEnvelopeGenerator::restartSegment()
{
    startSegmentAt(segmentIndex, (*segments)[static_cast<std::size_t>(segmentIndex)].initialValue);
}

void MultiSegmentEnvelopeGenerator::startFromBeginning(const Curve* curve, int index)
{
    stepCount = 0;
    position = 0.0;
    setSegments(curve, index);
}

void MultiSegmentEnvelopeGenerator::jumpToSegment(int index)
{
    // This step may itself end the segment and move segmentIndex on. The jump overwrites index and
    // progress, so just the value survives.
    float reached = 0.0f;
    getNextValue(reached);
    jumpToSegment(index, reached);
}

void MultiSegmentEnvelopeGenerator::jumpToSegment(int index, float fromValue)
{
    segmentIndex = index;
    stepCount = 0;
    position = 0.0;
    startSegmentAt(index, fromValue);
}

void MultiSegmentEnvelopeGenerator::startSegmentFrom(float value)
{
    startSegmentAt(segmentIndex, value);
}

void MultiSegmentEnvelopeGenerator::setSegment(float start, float end, float curvatureOfSegment,
                                               float lengthOfSegment)
{
    beginSegment(start, end, curvatureOfSegment, lengthOfSegment);
}

void MultiSegmentEnvelopeGenerator::startSegmentAt(int index, float start)
{
    assert(segments != nullptr && index >= 0 && static_cast<std::size_t>(index) < segments->size());
    const SegmentDescriptor& segment = (*segments)[static_cast<std::size_t>(index)];
    beginSegment(start, segment.finalValue, segment.curvature, segment.lengthSamples);
}

void MultiSegmentEnvelopeGenerator::beginSegment(float start, float end, float curvatureOfSegment,
                                                 float lengthOfSegment)
{
    // length is still the old segment's here, so this test has to come before it is overwritten.
    // Left at step 30 of 100, the new segment begins at step 30 and position 0.3; left at step
    // 100, it begins at 0.
    if (static_cast<float>(stepCount) >= length)
    {
        stepCount = 0;
        position = 0.0;
    }
    startValue = start;
    endValue = end;
    constant = nearlyEqual(start, end);
    // A curvature that is not a number counts as a straight line.
    linear = curvatureOfSegment == 0.0f || std::isnan(curvatureOfSegment);
    length = lengthOfSegment;
    if (!linear && (curveTable.size() == 0 || curvatureOfSegment != tableCurvature))
    {
        curveTable.fillExponential(-curvatureOfSegment, curvatureOfSegment);
        tableCurvature = curvatureOfSegment;
    }
    const float magnitude = std::abs(lengthOfSegment);
    // A length of 200 gives 0.005 per step. A length of 0 gives 0 instead of a division by zero,
    // and the segment lasts a single step.
    increment = magnitude > smallestNormal ? static_cast<double>(1.0f / lengthOfSegment) : 0.0;
}

float MultiSegmentEnvelopeGenerator::shapedAt(float t) const noexcept
{
    const auto size = curveTable.size();
    if (t < 0.0f)
        return curveTable[0];
    if (t >= 1.0f)
        return curveTable[size - 1];
    // The position runs over 0 .. size (not size - 1): the last entry is
    // reached at t = 255/256 and held to the segment's end.
    const float scaled = static_cast<float>(size) * t;
    const auto i = static_cast<std::uint64_t>(scaled);
    const float fraction = scaled - static_cast<float>(i);
    // At t = 0.999 scaled is about 255.7 and i is 255; the limit keeps j at 255, inside the table.
    const auto j = std::min(i + 1, size - 1);
    return curveTable[i] * (1.0f - fraction) + curveTable[j] * fraction;
}

bool MultiSegmentEnvelopeGenerator::finishSegment() noexcept
{
    if (segments == nullptr)
    {
        // A free segment without a curve loops.
        stepCount = 0;
        position = 0.0;
        return true;
    }

    segmentIndex += 1;
    if (static_cast<std::size_t>(segmentIndex) < segments->size())
    {
        // stepCount has reached length by now, so beginSegment clears the progress and the next
        // segment starts at position 0.
        restartSegment();
        return false;
    }
    setSegments(segments, 0);
    return true;
}

} // namespace vost
