// SpectralEncoder::measure_noise: reduces each frame's residual spectrum to
// 32 noise band amplitudes on the mel-like band edges the noise band layout
// of the resynthesis uses.

#include "engine/encoder/spectral_encoder.h"

#include <cmath>

namespace Prism
{
namespace
{

constexpr int noise_band_count = 32;
// Band j spans mel 30 + 125 j to mel 30 + 125 (j + 1), mel(f) = 1127 ln(1 + f / 700).
constexpr double band_mel_step = 0.1109139307897072;      // 125 / 1127
constexpr double band_mel_offset = 0.026619343389529725;  // 30 / 1127
constexpr double half_power = 0.7071067811865475;         // DC and Nyquist count with half their power
constexpr std::uint64_t noise_cancel_interval = 8;

// Lower edge of band j in Hz (the upper edge of band j - 1).
double band_edge(int j)
{
    return 700 * (std::exp(j * band_mel_step + band_mel_offset) - 1);
}

} // namespace

void SpectralEncoder::measure_noise()
{
    double window_power = 0;
    for (std::uint64_t k = 0; k < settings_.frame_size && k < settings_.window.size(); ++k)
        window_power += double(settings_.window[k]) * settings_.window[k];
    const double norm = 0.5 * window_power * settings_.mix_freq;

    std::vector<double> values;
    for (std::size_t f = 0; f < frames_.size(); ++f)
    {
        std::vector<float>& spectrum = frames_[f].spectrum;
        const std::size_t n = spectrum.size();
        values.assign(spectrum.begin(), spectrum.end());
        if (n >= 2)
        {
            values[0] *= half_power;
            values[n - 2] *= half_power;
        }
        // Value index i (even) stands for i x (mix_freq / 2) / n Hz.
        const double hz_per_value = (double(settings_.mix_freq) / 2) / double(n);

        std::vector<float> bands(noise_band_count, 0.0f);
        std::size_t i = 0;
        while (double(i) * hz_per_value < band_edge(0))
            i += 2;
        for (int j = 0; j < noise_band_count; ++j)
        {
            const double upper = band_edge(j + 1);
            double sum = 0;
            std::uint64_t count = 0;
            for (; double(i) * hz_per_value < upper; i += 2)
                if (i + 1 < n)
                {
                    sum += values[i] * values[i] + values[i + 1] * values[i + 1];
                    ++count;
                }
            if (count > 0)
                bands[std::size_t(j)] = float(std::sqrt(sum / (double(count) * norm)));
        }
        spectrum = std::move(bands);

        if (f % noise_cancel_interval == 0 && should_stop())
            return;
    }
}

} // namespace Prism
