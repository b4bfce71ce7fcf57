// The spectrum buffer: when a snapshot is taken, what the curve shows for
// silence and for a full-scale sine, which bins the display reads, and the
// channel counts it ignores.

#include "plugin/AllocationChecker.h"
#include "plugin/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using vost::SpectrumAnalyser;

constexpr double twoPi = 6.283185307179586;

juce::AudioBuffer<float> sineAtBin (int bin, int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, float (std::sin (twoPi * bin * i / SpectrumAnalyser::fftSize)));
    return buffer;
}

TEST(SpectrumAnalyser, The2049thSampleTakesTheSnapshot)
{
    SpectrumAnalyser spectrum;
    juce::AudioBuffer<float> block (2, SpectrumAnalyser::fftSize);
    block.clear();
    spectrum.pushSamples (block);
    EXPECT_FALSE (spectrum.isNextBlockReady());
    spectrum.pushSample (0.0f);
    EXPECT_TRUE (spectrum.isNextBlockReady());
}

TEST(SpectrumAnalyser, SilenceShowsTheFloorEverywhere)
{
    SpectrumAnalyser spectrum;
    auto loud = sineAtBin (100, 1, SpectrumAnalyser::fftSize + 1);
    spectrum.pushSamples (loud);
    spectrum.computeSpectrum(); // a curve that is not all zero first

    juce::AudioBuffer<float> silence (1, SpectrumAnalyser::fftSize + 1);
    silence.clear();
    spectrum.pushSamples (silence);
    spectrum.pushSample (0.0f);
    ASSERT_TRUE (spectrum.isNextBlockReady());
    spectrum.computeSpectrum();
    EXPECT_FALSE (spectrum.isNextBlockReady());
    for (const float value : spectrum.getScopeData())
        ASSERT_EQ (value, 0.0f);
}

// The scan that passes exact silence by must not take one sound sample for
// silence, wherever the window lets it through.
TEST(SpectrumAnalyser, OneSampleInSilenceIsNotSilence)
{
    for (const int at : { 300, 1024, 1800 })
    {
        SpectrumAnalyser spectrum;
        juce::AudioBuffer<float> block (1, SpectrumAnalyser::fftSize + 1);
        block.clear();
        block.setSample (0, at, 0.5f);
        spectrum.pushSamples (block);
        ASSERT_TRUE (spectrum.isNextBlockReady());
        spectrum.computeSpectrum();
        EXPECT_GT (*std::max_element (spectrum.getScopeData().begin(), spectrum.getScopeData().end()), 0.0f) << at;
    }
}

// A full-scale sine centred on a bin has a magnitude of about 1024 there (the
// window is normalised): about -6 dB after the offset, 0.94 on the display.
TEST(SpectrumAnalyser, AFullScaleSineShowsAbout094WhereItsBinIsRead)
{
    struct Case
    {
        int bin;
        int point; // a display point that reads that bin
    };
    for (const auto [bin, point] : { Case { 729, 511 }, Case { 8, 20 } })
    {
        SpectrumAnalyser spectrum;
        spectrum.pushSamples (sineAtBin (bin, 2, SpectrumAnalyser::fftSize + 1));
        spectrum.computeSpectrum();
        const auto& curve = spectrum.getScopeData();
        EXPECT_NEAR (curve[std::size_t (point)], 0.94f, 0.01f) << "bin " << bin;
        EXPECT_LT (curve[std::size_t (point < 256 ? 300 : 100)], 0.5f); // far from the sine: low
    }
}

TEST(SpectrumAnalyser, DisplayPointZeroReadsBinZero)
{
    SpectrumAnalyser spectrum;
    juce::AudioBuffer<float> dc (1, SpectrumAnalyser::fftSize + 1);
    for (int i = 0; i < dc.getNumSamples(); ++i)
        dc.setSample (0, i, 0.5f);
    spectrum.pushSamples (dc);
    spectrum.computeSpectrum();
    EXPECT_GT (spectrum.getScopeData()[0], 0.8f);
    EXPECT_LT (spectrum.getScopeData()[200], 0.2f);
}

TEST(SpectrumAnalyser, ThreeAndZeroChannelBuffersChangeNothing)
{
    SpectrumAnalyser spectrum;
    spectrum.pushSamples (sineAtBin (5, 3, 3 * SpectrumAnalyser::fftSize));
    juce::AudioBuffer<float> none (0, 4096);
    spectrum.pushSamples (none);
    EXPECT_FALSE (spectrum.isNextBlockReady());
}

TEST(SpectrumAnalyser, PushingAllocatesNothing)
{
    SpectrumAnalyser spectrum;
    auto block = sineAtBin (30, 2, 512);
    juce::AudioBuffer<double> wide (2, 512);
    wide.clear();
    bool threw = false;
    {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (int i = 0; i < 20; ++i)
            {
                spectrum.pushSamples (block);
                spectrum.pushSamples (wide);
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_FALSE (threw);
    EXPECT_TRUE (spectrum.isNextBlockReady());
}

} // namespace
