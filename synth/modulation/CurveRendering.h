#pragma once

#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

namespace vost
{

// Helpers for curves that arrive from the editor or from preset files, which
// are outside input. Message thread (they allocate through the runner).

// True when the curve is non-empty and every value of every segment is finite.
bool hasFiniteSegments(const MultiSegmentEnvelopeGenerator::Curve& curve) noexcept;

// True when stretchCurveLengths can stretch the curve.
bool canStretchCurve(const MultiSegmentEnvelopeGenerator::Curve& curve) noexcept;

// Rescales the segment lengths so that they add up to exactly steps: the
// total is summed with each partial sum truncated to a whole number; every
// segment but the last gets trunc(length x steps / total) and the last the
// rest (a one-segment curve gets steps). Returns false, leaving the curve
// untouched, when the curve has non-finite values or is empty, or when it has
// several segments whose truncated total is 0 or less (their lengths cannot be
// scaled).
bool stretchCurveLengths(MultiSegmentEnvelopeGenerator::Curve& curve, int steps);

// Plays the curve from segment 0 into count values. Once the runner wraps past
// the last segment, the value of that step fills the rest. The curve must be
// non-empty.
void renderCurve(const MultiSegmentEnvelopeGenerator::Curve& curve, float* values, int count);

} // namespace vost
