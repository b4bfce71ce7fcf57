#pragma once

// The noise bands of a spectrum: n bands of equal width on the scale
// 1127 ln(1 + f / 700), from 30 to 4030 on that scale (with 32 bands: from
// 18.88 Hz up to about 24.3 kHz). Built once where a layout is needed;
// read-only afterwards.

#include <cstdint>
#include <vector>

namespace Prism
{

class NoiseBandLayout
{
public:
    // n_values: the spectrum values laid out, interleaved real and imaginary
    // parts (block_size + 2 for a block); even. mix_freq in Hz.
    NoiseBandLayout(std::uint64_t n_bands, std::uint64_t n_values, double mix_freq);

    std::uint64_t band_count() const { return band_width.size(); }

    std::vector<std::int32_t> band_width; // bins per band (0 for a band narrower than a bin)
    std::vector<std::int32_t> band_start; // first value index of each band, always even
    std::uint64_t n_values;
};

} // namespace Prism
