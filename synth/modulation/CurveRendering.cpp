/*
 * Checks, rescales and samples envelope curves. The finiteness check comes before any arithmetic
 * on lengths, and stretching runs the same test that canStretchCurve offers to callers, so the two
 * agree. Rendering plays the curve through a temporary runner of its own.
 */
#include "synth/modulation/CurveRendering.h"

#include <algorithm>
#include <cmath>

namespace vost
{

bool hasFiniteSegments(const MultiSegmentEnvelopeGenerator::Curve& curve) noexcept
{
    return !curve.empty()
        && std::all_of(curve.begin(), curve.end(), [](const SegmentDescriptor& segment) {
               return std::isfinite(segment.initialValue) && std::isfinite(segment.finalValue)
                   && std::isfinite(segment.curvature) && std::isfinite(segment.lengthSamples);
           });
}

namespace
{
// Summed with each partial sum truncated, in double precision so that huge
// lengths from a file cannot overflow an integer.
double truncatedTotalLength(const MultiSegmentEnvelopeGenerator::Curve& curve) noexcept
{
    // Truncating at each addition can differ from truncating once: 1.6 and 1.6 give 1, then
    // trunc(2.6) = 2, not 3.
    double total = 0.0;
    for (const auto& segment : curve)
        total = std::trunc(total + static_cast<double>(segment.lengthSamples));
    return total;
}
} // namespace

bool canStretchCurve(const MultiSegmentEnvelopeGenerator::Curve& curve) noexcept
{
    // A single segment simply receives the step count, so its total is never a divisor and may be
    // 0.
    return hasFiniteSegments(curve) && (curve.size() == 1 || truncatedTotalLength(curve) > 0.0);
}

bool stretchCurveLengths(MultiSegmentEnvelopeGenerator::Curve& curve, int steps)
{
    if (!canStretchCurve(curve))
        return false;
    if (curve.size() == 1)
    {
        curve.front().lengthSamples = static_cast<float>(steps);
        return true;
    }
    const double total = truncatedTotalLength(curve);
    double others = 0.0;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i)
    {
        // Lengths 30, 50, 20 stretched to 64 steps: 19.2 becomes 19, 32 stays, and the last
        // segment gets 64 - 51 = 13, which absorbs what truncation lost.
        const double stretched = std::trunc(static_cast<double>(curve[i].lengthSamples) * steps / total);
        curve[i].lengthSamples = static_cast<float>(stretched);
        others += stretched;
    }
    curve.back().lengthSamples = static_cast<float>(steps - others);
    return true;
}

void renderCurve(const MultiSegmentEnvelopeGenerator::Curve& curve, float* values, int count)
{
    MultiSegmentEnvelopeGenerator runner;
    runner.setSegments(&curve, 0);
    for (int k = 0; k < count; ++k)
    {
        float value = 0.0f;
        const bool wrapped = runner.getNextValue(value);
        values[k] = value;
        if (wrapped)
        {
            // The wrapping step's own value is already stored at k, so filling starts one later;
            // at the last step the range is empty.
            std::fill(values + k + 1, values + count, value);
            return;
        }
    }
}

} // namespace vost
