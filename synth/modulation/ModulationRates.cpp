#include "synth/modulation/ModulationRates.h"

#include "synth/params/ParameterConvention.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
// The rate curve the rate parameters show, evaluated in single precision.
constexpr float rateExponent = static_cast<float>(exponentialRate::exponent);
constexpr float rateScale = static_cast<float>(exponentialRate::scale);
constexpr float rateFloor = static_cast<float>(exponentialRate::floor);
} // namespace

float freeRunningRate(float value) noexcept
{
    return std::exp(rateExponent * value) * rateScale + rateFloor;
}

double syncedRate(double syncIndex, double beatsPerMinute) noexcept
{
    const double last = static_cast<double>(lfoSyncRates.size() - 1);
    // std::max(0.0, x) is 0 for an x that is not a number.
    const auto index = static_cast<std::size_t>(std::min(last, std::max(0.0, syncIndex)));
    return lfoSyncRates[index] * beatsPerMinute;
}

float rateModulationBoost(float amount) noexcept
{
    return rateScale * (std::exp(rateExponent * amount) - 1.0f);
}

} // namespace vost
