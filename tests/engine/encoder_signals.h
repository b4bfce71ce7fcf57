#pragma once

// Test signals and measurements shared by the encoder's tests and benchmarks.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace EncoderSignals
{

constexpr double pi = 3.141592653589793;

inline std::vector<float> sine(std::size_t n, double freq, double mix_freq, double amp = 0.5, double phase = 0)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = float(amp * std::sin(2 * pi * freq * double(i) / mix_freq + phase));
    return x;
}

// A band-limited sawtooth: harmonics below half the sample rate with
// amplitude amp x 2 / (pi k), so harmonic k lies 20 log10(k) dB below the
// fundamental.
inline std::vector<float> saw(std::size_t n, double freq, double mix_freq, double amp = 0.5)
{
    std::vector<float> x(n, 0.0f);
    for (int k = 1; k * freq < mix_freq / 2; ++k)
    {
        const double a = amp * 2 / (pi * k);
        for (std::size_t i = 0; i < n; ++i)
            x[i] += float(a * std::sin(2 * pi * k * freq * double(i) / mix_freq));
    }
    return x;
}

// Gaussian white noise of the given standard deviation.
inline std::vector<float> noise(std::size_t n, double deviation, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0, float(deviation));
    std::vector<float> x(n);
    for (auto& v : x)
        v = normal(rng);
    return x;
}

inline std::vector<float> mixed(std::vector<float> a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

} // namespace EncoderSignals
