#include "synth/modulation/CurveTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vost
{

namespace
{
// Spans beyond this bend every table to a step at one end; clamping them keeps
// exp() of the span finite in double precision (exp(700) ~ 1e304).
constexpr double maximumSpan = 700.0;
} // namespace

CurveTable::CurveTable()
{
    values.reserve(tableSize);
}

CurveTable::CurveTable(const CurveTable& other) : logicalSize(other.logicalSize)
{
    values.reserve(std::max<std::uint64_t>(tableSize, other.logicalSize));
    values.assign(other.values.begin(), other.values.begin() + static_cast<std::ptrdiff_t>(other.logicalSize));
}

CurveTable::CurveTable(CurveTable&& other) noexcept
    : values(std::move(other.values)), logicalSize(std::exchange(other.logicalSize, 0))
{
}

CurveTable& CurveTable::operator=(CurveTable&& other) noexcept
{
    values = std::move(other.values);
    logicalSize = std::exchange(other.logicalSize, 0);
    return *this;
}

CurveTable& CurveTable::operator=(const CurveTable& other)
{
    if (logicalSize != other.logicalSize)
        setSize(other.logicalSize);
    if (this != &other)
        std::copy(other.values.begin(), other.values.begin() + static_cast<std::ptrdiff_t>(logicalSize),
                  values.begin());
    return *this;
}

void CurveTable::setSize(std::uint64_t n)
{
    if (n == logicalSize)
        return;
    logicalSize = n;
    values.resize(n, 0.0f);
}

void CurveTable::fillExponential(float x0, float x1)
{
    setSize(tableSize);
    // Dividing numerator and denominator by e0 leaves
    // (1 - exp(-(x - x0))) / (1 - exp(-(x1 - x0))), which depends on the span only.
    const double span = std::clamp(static_cast<double>(x1) - static_cast<double>(x0), -maximumSpan, maximumSpan);
    const double last = static_cast<double>(tableSize - 1);
    if (!(std::abs(span) > 1e-12)) // also catches a span that is not a number
    {
        for (std::uint64_t i = 0; i < tableSize; ++i)
            values[i] = static_cast<float>(static_cast<double>(i) / last);
        return;
    }
    const double denominator = std::expm1(-span);
    for (std::uint64_t i = 0; i < tableSize; ++i)
        values[i] = static_cast<float>(std::expm1(-span * static_cast<double>(i) / last) / denominator);
}

void CurveTable::fillPower(float power)
{
    setSize(tableSize);
    for (std::uint64_t i = 0; i < tableSize; ++i)
        values[i] = std::pow(static_cast<float>(i) * (1.0f / 255.0f), power);
}

} // namespace vost
