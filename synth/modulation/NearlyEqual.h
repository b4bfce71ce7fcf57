#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <juce_audio_basics/juce_audio_basics.h>

namespace vost
{

// Equal within the type's epsilon relative to the larger magnitude, or closer
// than its smallest normal value. (juce::approximatelyEqual of this JUCE
// version scales by the larger value, not magnitude, which fails for
// negative values.)
template <typename T>
bool nearlyEqual(T a, T b) noexcept
{
    const T difference = std::abs(a - b);
    return difference <= std::numeric_limits<T>::min()
        || difference <= std::max(std::abs(a), std::abs(b)) * std::numeric_limits<T>::epsilon();
}

// The bits of a value: the same bits, the same value exactly (-0 differs
// from 0, and a NaN may equal itself).
template <typename T>
auto bitsOf(T value) noexcept
{
    static_assert(std::is_floating_point_v<T> && (sizeof(T) == 4 || sizeof(T) == 8), "float or double");
    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Glides toward value unless it is nearly the current target already (a new
// target restarts the glide over the smoother's whole ramp). A
// juce::SmoothedValue, or a smoother with the same two calls.
template <typename Smoother>
void setTargetIfChanged(Smoother& smoother, decltype(smoother.getTargetValue()) value) noexcept
{
    if (!nearlyEqual(value, smoother.getTargetValue()))
        smoother.setTargetValue(value);
}

} // namespace vost
