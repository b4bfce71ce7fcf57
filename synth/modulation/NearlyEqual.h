#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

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

// Glides toward value unless it is nearly the current target already (a new
// target restarts the glide over the smoother's whole ramp).
template <typename T>
void setTargetIfChanged(juce::SmoothedValue<T>& smoother, T value) noexcept
{
    if (!nearlyEqual(value, smoother.getTargetValue()))
        smoother.setTargetValue(value);
}

} // namespace vost
