#pragma once

// What a listener hears, measured: level, pitch by a frequency estimate, the
// amplitude of one partial, and the largest sample-to-sample step.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace listening
{

inline double rms(const float* x, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return n > 0 ? std::sqrt(sum / double(n)) : 0.0;
}

inline double rms_db(const float* x, std::size_t n)
{
    return 20 * std::log10(std::max(rms(x, n), 1e-12));
}

inline bool all_finite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// Frequency in Hz from the rising zero crossings (linearly interpolated)
// between the first and the last one; 0 with fewer than two.
inline double frequency(const float* x, std::size_t n, double rate)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (x[i - 1] < 0 && x[i] >= 0)
        {
            const double t = double(i - 1) + x[i - 1] / (double(x[i - 1]) - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// Amplitude of the sinusoid at freq Hz, by a DFT over n samples with a Hann
// window (n should span many periods).
inline double amplitude_at(const float* x, std::size_t n, double freq, double rate)
{
    std::complex<double> sum = 0;
    double window_sum = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        sum += w * double(x[i]) * std::polar(1.0, -2 * M_PI * freq * double(i) / rate);
        window_sum += w;
    }
    return 2 * std::abs(sum) / window_sum;
}

inline double largest_step(const float* x, std::size_t n)
{
    double step = 0;
    for (std::size_t i = 1; i < n; ++i)
        step = std::max(step, double(std::fabs(x[i] - x[i - 1])));
    return step;
}

} // namespace listening
