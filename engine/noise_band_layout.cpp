#include "engine/noise_band_layout.h"

#include <cmath>

namespace Prism
{
namespace
{

// The band scale is 1127 ln(1 + f / 700), split into equal widths between
// 30 and 4030 on that scale.
constexpr double scale_width = 3.5492457852706303;   // 4000 / 1127
constexpr double scale_start = 0.026619343389529725; // 30 / 1127

double band_edge(double scale_position)
{
    return 700 * std::exp(scale_position + scale_start) - 700;
}

} // namespace

NoiseBandLayout::NoiseBandLayout(std::uint64_t n_bands, std::uint64_t values, double mix_freq)
    : band_width(n_bands, 0), band_start(n_bands, 0), n_values(values)
{
    const double k = scale_width / double(n_bands);
    // Value index i stands for i x value_hz Hz (the band loop below keeps
    // the product's order of evaluation, which decides values on an edge).
    const double per_value = 1.0 / double(n_values);
    const double value_hz = (mix_freq * 0.5) * per_value;
    std::vector<std::int64_t> band_of_value(n_values, -1);

    std::uint64_t i = 0;
    while (i < n_values && double(i) * value_hz < band_edge(0))
        i += 2;
    for (std::uint64_t c = 0; c < n_bands; ++c)
    {
        const double upper = band_edge(double(c + 1) * k);
        for (; i < n_values && double(i) * (mix_freq * 0.5) * per_value < upper; i += 2)
        {
            band_of_value[i] = std::int64_t(c);
            if (i + 1 < n_values)
                band_of_value[i + 1] = std::int64_t(c);
        }
    }

    for (std::uint64_t v = 0; v < n_values; v += 2)
    {
        const std::int64_t b = band_of_value[v];
        if (b < 0)
            continue;
        if (band_width[std::size_t(b)] == 0)
            band_start[std::size_t(b)] = std::int32_t(v);
        ++band_width[std::size_t(b)];
    }
}

} // namespace Prism
