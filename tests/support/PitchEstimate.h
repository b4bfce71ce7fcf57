#pragma once

// The pitch a listener hears in a rich tone: the lag of the first
// autocorrelation peak that comes close to the strongest one (so a strong
// upper partial does not pass for the pitch), refined between samples.

#include <cmath>
#include <cstddef>
#include <vector>

namespace vost::test
{

// Frequency in Hz between lowest and highest, or 0 when samples hold no
// periodic tone (silence, or no peak reaching `clarity` of the signal's energy).
inline double pitchOf (const float* samples, std::size_t n, double sampleRate, double lowest = 50.0,
                       double highest = 2000.0, double clarity = 0.5)
{
    const auto minLag = static_cast<std::size_t> (sampleRate / highest);
    const auto maxLag = static_cast<std::size_t> (sampleRate / lowest);
    if (n < 2 * maxLag || minLag < 2)
        return 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        energy += double (samples[i]) * samples[i];
    if (energy <= 0.0)
        return 0.0;
    std::vector<double> r (maxLag + 2, 0.0);
    for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i + lag < n; ++i)
            sum += double (samples[i]) * samples[i + lag];
        r[lag] = sum / energy * double (n) / double (n - lag);
    }
    double best = 0.0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[lag]);
    if (best < clarity)
        return 0.0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
    {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double curve = a - 2.0 * b + c;
            const double shift = curve != 0.0 ? 0.5 * (a - c) / curve : 0.0;
            return sampleRate / (double (lag) + shift);
        }
    }
    return 0.0;
}

inline double pitchOf (const std::vector<float>& samples, double sampleRate)
{
    return pitchOf (samples.data(), samples.size(), sampleRate);
}

} // namespace vost::test
