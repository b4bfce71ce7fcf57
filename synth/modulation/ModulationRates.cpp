#include "synth/modulation/ModulationRates.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
// e^(rateExponent v) x rateScale + rateFloor maps 0 .. 1 onto 0.2 .. 100 Hz.
constexpr float rateExponent = 9.570292f;
constexpr float rateScale = 0.006963533f;
constexpr float rateFloor = 0.1944172f;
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
