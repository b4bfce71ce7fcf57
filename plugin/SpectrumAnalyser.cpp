#include "plugin/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
constexpr float floorDecibels = -100.0f;
// 20 x log10 (2048): the magnitude of a full-scale sine in the normalised,
// windowed transform is about fftSize / 2, read here as -6 dB.
constexpr float fullScaleOffsetDecibels = 66.22659f;
constexpr double skew = 0.2; // gives the low bins most of the display's width
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
{
    fft.prepare (fftSize);
    fftWork = Prism::RealFft::alloc_array (fftSize);
    fftWorkLength = fftSize;

    const int highestBin = fftSize / 2;
    for (int i = 0; i < scopeSize; ++i)
    {
        const double proportion = 1.0 - std::exp (std::log (1.0 - double (i) / scopeSize) * skew);
        displayBins[std::size_t (i)] = juce::jlimit (0, highestBin, static_cast<int> (proportion * highestBin));
    }
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    Prism::RealFft::free_array (fftWork);
}

void SpectrumAnalyser::pushSample (float sample) noexcept
{
    if (fifoIndex == fftSize)
    {
        if (! nextBlockReady.load (std::memory_order_acquire))
        {
            std::copy (fifo.begin(), fifo.end(), fftData.begin());
            nextBlockReady.store (true, std::memory_order_release);
        }
        fifoIndex = 0;
    }
    fifo[std::size_t (fifoIndex++)] = sample;
}

template <typename Sample>
void SpectrumAnalyser::pushBuffer (const juce::AudioBuffer<Sample>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 1)
    {
        const auto* x = buffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
            pushSample (static_cast<float> (x[i]));
    }
    else if (buffer.getNumChannels() == 2)
    {
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (1);
        for (int i = 0; i < n; ++i)
            pushSample (static_cast<float> ((left[i] + right[i]) * Sample (0.5)));
    }
}

void SpectrumAnalyser::pushSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    pushBuffer (buffer);
}

void SpectrumAnalyser::pushSamples (const juce::AudioBuffer<double>& buffer) noexcept
{
    pushBuffer (buffer);
}

void SpectrumAnalyser::computeSpectrum()
{
    // An idle instrument gives exact silence: the floor everywhere, without
    // the transform.
    if (std::all_of (fftData.begin(), fftData.begin() + fftSize, [] (float x) { return x == 0.0f; }))
    {
        scopeData.fill (0.0f);
        nextBlockReady.store (false, std::memory_order_release);
        return;
    }
    window.multiplyWithWindowingTable (fftData.data(), fftSize);
    // The wrapper's work array was made large enough: nothing is allocated.
    fftWork = fft.forward (fftSize, fftData.data(), spectrumData.data(), fftWork, fftWorkLength);

    // Ordered layout: DC and Nyquist are the first two values (real), bin k
    // (0 < k < fftSize / 2) the pair at 2k.
    const auto magnitudeOf = [this] (int bin) {
        if (bin == 0)
            return std::abs (spectrumData[0]);
        if (bin == fftSize / 2)
            return std::abs (spectrumData[1]);
        return std::hypot (spectrumData[std::size_t (2 * bin)], spectrumData[std::size_t (2 * bin + 1)]);
    };
    for (int i = 0; i < scopeSize; ++i)
    {
        const float magnitude = magnitudeOf (displayBins[std::size_t (i)]);
        const float decibels = magnitude > 0.0f ? juce::jmax (floorDecibels, 20.0f * std::log10 (magnitude)) : floorDecibels;
        const float level = juce::jlimit (floorDecibels, 0.0f, decibels - fullScaleOffsetDecibels);
        scopeData[std::size_t (i)] = juce::jmap (level, floorDecibels, 0.0f, 0.0f, 1.0f);
    }
    nextBlockReady.store (false, std::memory_order_release);
}

void SpectrumAnalyser::drawSpectrum (juce::Graphics& g, int width, int height) const
{
    const auto x = [width] (int i) { return float ((i * width) / (scopeSize - 1)); };
    const auto y = [this, height] (int i) { return float (height) - scopeData[std::size_t (i)] * float (height); };
    for (int i = 0; i < scopeSize - 1; ++i)
        g.drawLine (x (i), y (i), x (i + 1), y (i + 1), 1.0f);
}

} // namespace vost
