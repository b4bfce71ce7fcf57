#include "effects/ReverbToneFilter.h"

#include <algorithm>
#include <limits>

namespace vost
{

void ReverbToneFilter::setSampleRate (double sampleRate) noexcept
{
    constexpr double referenceRate = 44100.0; // the rate at which amount 1 passes everything
    rateScale = sampleRate > 0.0 ? std::min (referenceRate / sampleRate, 1.0) : 1.0;
}

void ReverbToneFilter::clear() noexcept
{
    scaledAmount = feedbackCoefficient = inputCoefficient = 0.0;
    stage1Output = stage2Output = stage1PreviousInput = stage2PreviousInput = 0.0;
    lastAmount = -1.0;
}

void ReverbToneFilter::setCoefficient (double k) noexcept
{
    scaledAmount = k;
    const double c = k * k * -1.6 + 3.6 * k;
    feedbackCoefficient = c - 1.0;
    inputCoefficient = 0.5 * c;
}

bool ReverbToneFilter::nearlyEqual (double a, double b) noexcept
{
    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

} // namespace vost
