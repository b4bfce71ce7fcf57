#pragma once

// What a sound designer measures of a rendered sound: integrated loudness
// (ITU-R BS.1770: K-weighting, 400 ms blocks every 100 ms, the -70 LUFS and
// -10 LU gates), sample peak, spectral centroid, the level of one harmonic,
// the pitch of a tone refined from the frequencies of its first harmonics
// (a few hundredths of a hertz over half a second), the frequency of one
// partial, and the level over time with how far it strays from its trend.

#include "tests/support/PitchEstimate.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vost::test
{

inline double gainToDecibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1e-12));
}

// The largest magnitude over every channel, in dBFS.
inline double peakDecibels (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = std::max (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
    return gainToDecibels (peak);
}

// Integrated loudness in LUFS of every channel (each weighted 1, as left and
// right are); -70 or less when nothing passes the absolute gate.
inline double integratedLoudness (const juce::AudioBuffer<float>& audio, double rate)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    constexpr double pi = 3.141592653589793;
    // The K-weighting's two stages, from their analogue prototypes at any rate.
    const auto shelf = [&] {
        const double k = std::tan (pi * 1681.974450955533 / rate), q = 0.7071752369554196;
        const double vh = std::pow (10.0, 3.999843853973347 / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        return Biquad { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                        2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    };
    const auto highPass = [&] {
        const double k = std::tan (pi * 38.13547087602444 / rate), q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        return Biquad { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    };

    const int n = audio.getNumSamples();
    const int step = int (std::lround (0.1 * rate)), block = 4 * step;
    if (n < block)
        return -70.0;
    // Per 100 ms step, the sum over channels of the K-weighted squares.
    std::vector<double> steps (std::size_t (n / step), 0.0);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        auto first = shelf();
        auto second = highPass();
        const float* x = audio.getReadPointer (c);
        for (int i = 0; i < int (steps.size()) * step; ++i)
        {
            const double y = second.run (first.run (x[i]));
            steps[std::size_t (i / step)] += y * y;
        }
    }
    std::vector<double> blocks; // mean square per 400 ms block
    for (std::size_t s = 0; s + 4 <= steps.size(); ++s)
        blocks.push_back ((steps[s] + steps[s + 1] + steps[s + 2] + steps[s + 3]) / double (block));

    const auto loudness = [] (double meanSquare) { return -0.691 + 10.0 * std::log10 (std::max (meanSquare, 1e-20)); };
    const auto gatedMean = [&] (double gate) {
        double sum = 0.0;
        int count = 0;
        for (const double z : blocks)
            if (loudness (z) > gate)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return -70.0;
    return loudness (gatedMean (loudness (absolute) - 10.0));
}

// The power spectrum of x[0 .. n) (frames of 2^order samples, Hann window,
// half overlapping, summed); bin k is k x rate / 2^order Hz.
inline std::vector<double> powerSpectrum (const float* x, int n, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (std::size_t (size), juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power (std::size_t (size / 2), 0.0);
    std::vector<float> frame (std::size_t (2 * size));
    for (int start = 0; start == 0 || start + size <= n; start += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy (x + start, x + start + std::min (size, n - start), frame.begin());
        window.multiplyWithWindowingTable (frame.data(), std::size_t (size));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[std::size_t (k)] += double (frame[std::size_t (k)]) * frame[std::size_t (k)];
        if (n < size)
            break;
    }
    return power;
}

// The spectral centroid (Hz) of the left and right channels over
// [from, from + length): the mean frequency, 20 Hz .. 20 kHz, weighted by
// the magnitude.
inline double spectralCentroid (const juce::AudioBuffer<float>& audio, double rate, int from, int length)
{
    constexpr int order = 12;
    double weighted = 0.0, total = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto power = powerSpectrum (audio.getReadPointer (c) + from, length, order);
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            const double f = double (k) * rate / double (1 << order);
            if (f >= 20.0 && f <= 20000.0)
            {
                weighted += f * std::sqrt (power[k]);
                total += std::sqrt (power[k]);
            }
        }
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// A peak of a zero-padded spectrum near `around` Hz (within `within` of it,
// as a ratio): its frequency, interpolated on the log magnitudes, and power.
struct SpectralPeak
{
    double frequency = 0.0, power = 0.0;
};

inline SpectralPeak peakNear (const std::vector<double>& power, double binHz, double around, double within)
{
    const auto low = std::max<std::size_t> (1, std::size_t (around * (1.0 - within) / binHz));
    const auto high = std::min (power.size() - 2, std::size_t (around * (1.0 + within) / binHz) + 1);
    std::size_t best = low;
    for (std::size_t k = low; k <= high; ++k)
        if (power[k] > power[best])
            best = k;
    const double a = std::log (power[best - 1] + 1e-30), b = std::log (power[best] + 1e-30),
                 c = std::log (power[best + 1] + 1e-30);
    const double curve = a - 2.0 * b + c;
    const double shift = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
    return { (double (best) + shift) * binHz, power[best] };
}

// The spectrum of one stretch (zero-padded to 2^18 samples) for peakNear,
// with its bin width.
struct FineSpectrum
{
    std::vector<double> power;
    double binHz = 0.0;
};

// The window a fine spectrum is taken through. Hann for a steady or dying
// tone. Sine for a looped sound whose partials sway as its copies beat,
// over two or more whole periods of it: the power then weights every
// moment of the period alike (the window's square, sin^2, taken at times a
// period apart sums to a constant), so a band's power-weighted mean
// frequency is the sway's centre wherever the stretch begins.
enum class SpectrumWindow
{
    hann,
    sine
};

inline FineSpectrum fineSpectrum (const float* x, int n, double rate, SpectrumWindow window = SpectrumWindow::hann)
{
    constexpr int order = 18, size = 1 << order;
    constexpr double pi = 3.141592653589793;
    std::vector<float> frame (std::size_t (2 * size), 0.0f);
    const int used = std::min (n, size);
    for (int i = 0; i < used; ++i)
        frame[std::size_t (i)] = x[i] * float (window == SpectrumWindow::sine ? std::sin (pi * (i + 0.5) / used)
                                                                              : 0.5 - 0.5 * std::cos (2.0 * pi * i / used));
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (frame.data());
    FineSpectrum spectrum { std::vector<double> (std::size_t (size / 2)), rate / double (size) };
    for (std::size_t k = 0; k < spectrum.power.size(); ++k)
        spectrum.power[k] = double (frame[k]) * frame[k];
    return spectrum;
}

// The power-weighted mean frequency of a spectrum between low and high Hz,
// with the power found there.
inline SpectralPeak bandCentroid (const FineSpectrum& spectrum, double low, double high)
{
    const auto first = std::max<std::size_t> (1, std::size_t (std::ceil (low / spectrum.binHz)));
    const auto last = std::min (spectrum.power.size() - 1, std::size_t (high / spectrum.binHz));
    double weighted = 0.0, total = 0.0;
    for (std::size_t k = first; k <= last; ++k)
    {
        weighted += double (k) * spectrum.binHz * spectrum.power[k];
        total += spectrum.power[k];
    }
    return total > 0.0 ? SpectralPeak { weighted / total, total } : SpectralPeak {};
}

// The pitch (Hz) of the tone in x[0 .. n): the autocorrelation's estimate,
// refined from the spectrum around harmonics 1 .. 6. Each harmonic's
// frequency is the power-weighted mean frequency of its band (1 % or 4 Hz
// either side, whichever is wider, so the window's main lobe lies inside,
// an inharmonic partial a bell has a little further off does not, and a
// unison of detuned partials counts at its centre); the pitch is the mean
// of frequency / k over the harmonics within 30 dB of the strongest,
// weighted by their amplitudes. The fundamental's band, wider at first
// (3 %), places the others; this runs twice. 0 without a clear pitch.
inline double refinedPitch (const float* x, int n, double rate, double lowest = 50.0, double highest = 2000.0)
{
    const double rough = pitchOf (x, std::size_t (n), rate, lowest, highest);
    if (rough <= 0.0)
        return 0.0;
    const auto spectrum = fineSpectrum (x, n, rate);
    const auto band = [&spectrum] (double centre, double ratio) {
        const double half = std::max (ratio * centre, 4.0);
        return bandCentroid (spectrum, centre - half, centre + half);
    };
    const auto first = band (rough, 0.03);
    double pitch = first.power > 0.0 ? first.frequency : rough;
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<SpectralPeak> harmonics;
        double strongest = 0.0;
        for (int k = 1; k <= 6 && k * pitch < 0.45 * rate; ++k)
        {
            const auto harmonic = band (k * pitch, 0.01);
            harmonics.push_back ({ harmonic.frequency / k, harmonic.power });
            strongest = std::max (strongest, harmonic.power);
        }
        double sum = 0.0, weights = 0.0;
        for (const auto& harmonic : harmonics)
        {
            if (harmonic.power <= strongest * 1e-3)
                continue;
            sum += std::sqrt (harmonic.power) * harmonic.frequency;
            weights += std::sqrt (harmonic.power);
        }
        if (weights > 0.0)
            pitch = sum / weights;
    }
    return pitch;
}

// Level in dB of harmonic k of a tone at f0 Hz in x[0 .. n), relative to the
// fundamental's.
inline double harmonicLevel (const float* x, int n, double rate, double f0, int k)
{
    const auto spectrum = fineSpectrum (x, n, rate);
    const auto fundamental = peakNear (spectrum.power, spectrum.binHz, f0, 0.02);
    const auto harmonic = peakNear (spectrum.power, spectrum.binHz, k * f0, 0.02);
    return 10.0 * std::log10 ((harmonic.power + 1e-30) / (fundamental.power + 1e-30));
}

inline double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}

// The frequency (Hz) and power of partial k of a tone whose fundamental
// should be f0, read from a fine spectrum: the power-weighted mean frequency
// within 3 % or 4 Hz of k x f0, whichever is wider (so a unison's detuned
// copies and the sidebands of their beats count, about their centre; the
// next harmonic lies far outside).
inline SpectralPeak partialNear (const FineSpectrum& spectrum, double f0, int k)
{
    const double centre = k * f0, half = std::max (0.03 * centre, 4.0);
    return bandCentroid (spectrum, centre - half, centre + half);
}

// The level (dB) of x[0 .. n) as a listener follows it: the RMS of windows
// of `window` samples, one every `hop` samples.
inline std::vector<double> levelSeries (const float* x, int n, int window, int hop)
{
    std::vector<double> levels;
    for (int start = 0; start + window <= n; start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += double (x[i]) * x[i];
        levels.push_back (10.0 * std::log10 (std::max (sum / window, 1e-24)));
    }
    return levels;
}

// How far a level series strays about its straight-line trend (dB): the
// highest minus the lowest residual of the least-squares line, so a steady
// decay does not count and a pulse or a dip does.
inline double levelSwing (const std::vector<double>& levels)
{
    const auto n = double (levels.size());
    if (levels.size() < 2)
        return 0.0;
    double meanX = 0.0, meanY = 0.0;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        meanX += double (i) / n;
        meanY += levels[i] / n;
    }
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        sxy += (double (i) - meanX) * (levels[i] - meanY);
        sxx += (double (i) - meanX) * (double (i) - meanX);
    }
    const double slope = sxy / sxx;
    double low = 0.0, high = 0.0;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const double residual = levels[i] - (meanY + slope * (double (i) - meanX));
        low = i == 0 ? residual : std::min (low, residual);
        high = i == 0 ? residual : std::max (high, residual);
    }
    return high - low;
}

} // namespace vost::test
