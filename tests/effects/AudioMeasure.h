#pragma once

// Measurements the effect tests share: what a listener would hear of a
// buffer (level, pitch, silence, bad numbers).

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vost::test
{

inline double rmsOf (const std::vector<float>& samples, size_t begin = 0, size_t end = 0)
{
    if (end == 0 || end > samples.size())
        end = samples.size();
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += (double) samples[i] * samples[i];
    return end > begin ? std::sqrt (sum / (double) (end - begin)) : 0.0;
}

inline double decibelsOf (double gain)
{
    return 20.0 * std::log10 (gain);
}

inline float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

inline bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

inline std::vector<float> sine (double frequency, double sampleRate, size_t length, double amplitude = 1.0)
{
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
        out[i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * (double) i / sampleRate));
    return out;
}

// Uniform white noise in -amplitude .. amplitude, the same for the same seed.
inline std::vector<float> whiteNoise (size_t length, unsigned seed, double amplitude = 0.5)
{
    std::minstd_rand generator (seed);
    std::uniform_real_distribution<double> uniform (-amplitude, amplitude);
    std::vector<float> out (length);
    for (auto& s : out)
        s = (float) uniform (generator);
    return out;
}

inline std::vector<float> impulse (size_t length, size_t at = 0)
{
    std::vector<float> out (length, 0.0f);
    out[at] = 1.0f;
    return out;
}

// Frequency from the rising zero crossings between begin and end, with the
// crossing points interpolated.
inline double frequencyOf (const std::vector<float>& samples, double sampleRate, size_t begin = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (begin, 1); i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double where = (double) (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = where;
            else
                ++crossings;
            last = where;
        }
    }
    return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
}

} // namespace vost::test
