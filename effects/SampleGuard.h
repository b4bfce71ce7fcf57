#pragma once

#include <cmath>

namespace vost
{

// Every effect reads its input through this: a sample that is infinite or
// not a number becomes silence, so one bad sample can never enter a delay
// buffer or a filter state and silence the chain until a reset.
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

} // namespace vost
