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

// A piece of a block as an effect's engine takes it: each channel's input
// through finiteOrZero (dry), and room for what the engine makes of it (wet).
template <int numChannels, int capacity>
struct DryWetPiece
{
    DryWetPiece (const float* const* inputs, int offset, int n) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            dryChannels[c] = dry[c];
            wetChannels[c] = wet[c];
            for (int k = 0; k < n; ++k)
                dry[c][k] = finiteOrZero (inputs[c][offset + k]);
        }
    }

    float dry[numChannels][capacity];
    float wet[numChannels][capacity];
    const float* dryChannels[numChannels];
    float* wetChannels[numChannels];
};

} // namespace vost
