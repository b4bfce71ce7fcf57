// The spectrum buffer: when a snapshot is taken, what the curve shows for
// silence and for a full-scale sine, which bins the display reads, and the
// channel counts it ignores.

#include "plugin/AllocationChecker.h"
#include "plugin/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using vost::SpectrumAnalyser;

// Feeds known signals into a SpectrumAnalyser and checks the display curve that comes out. The
// tests follow one order: push more than fftSize samples so that a snapshot is ready, call
// computeSpectrum, then read getScopeData. Expected values come either from arithmetic on the
// window and decibel scale or from a reference curve built with JUCE's FFT. Analysers are local to
// a test or loop pass, so no state carries over between cases.
constexpr double twoPi = 6.283185307179586;

// The sine makes exactly bin cycles in fftSize samples, so a snapshot holds whole cycles and the
// energy stays around that bin. The channels are identical.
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
    // Two channels of fftSize samples count as fftSize pushes, not twice that, so the buffer is
    // full but no snapshot exists until one more sample arrives.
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
    // Computing uses up the snapshot, so the ready flag must drop again.
    EXPECT_FALSE (spectrum.isNextBlockReady());
    for (const float value : spectrum.getScopeData())
        ASSERT_EQ (value, 0.0f);
}

// The scan that passes exact silence by must not take one sound sample for
// silence, wherever the window lets it through.
TEST(SpectrumAnalyser, OneSampleInSilenceIsNotSilence)
{
    // These positions lie away from the window's ends, where a Hann window falls to zero and would
    // hide the sample. At 1024 the normalised window is about 2, so 0.5 gives a magnitude near 1
    // and a display value near 0.34.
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
        // Both channels carry the same sine, so adding them without halving would raise the level
        // by 6 dB and miss 0.94.
        spectrum.pushSamples (sineAtBin (bin, 2, SpectrumAnalyser::fftSize + 1));
        spectrum.computeSpectrum();
        const auto& curve = spectrum.getScopeData();
        EXPECT_NEAR (curve[std::size_t (point)], 0.94f, 0.01f) << "bin " << bin;
        EXPECT_LT (curve[std::size_t (point < 256 ? 300 : 100)], 0.5f); // far from the sine: low
    }
}

// The curve JUCE's own transform gives for one snapshot: the display reads
// the same magnitudes whichever transform computes them.
std::array<float, SpectrumAnalyser::scopeSize> curveByJuceTransform (const std::vector<float>& snapshot)
{
    constexpr int n = SpectrumAnalyser::fftSize;
    std::vector<float> data (snapshot);
    // The transform works in place and needs room for 2 * n floats, though only the first n are
    // input.
    data.resize (2 * n, 0.0f);
    juce::dsp::WindowingFunction<float> (n, juce::dsp::WindowingFunction<float>::hann, true, 0.0f)
        .multiplyWithWindowingTable (data.data(), n);
    juce::dsp::FFT (SpectrumAnalyser::fftOrder).performFrequencyOnlyForwardTransform (data.data());
    std::array<float, SpectrumAnalyser::scopeSize> curve {};
    for (int i = 0; i < SpectrumAnalyser::scopeSize; ++i)
    {
        // Spreads the low bins over more points. With 512 points, point 20 gives 0.0079 and bin 8,
        // and point 511 gives 0.7128 and bin 729. The ratio stays below 1, so the logarithm is
        // finite.
        const double proportion = 1.0 - std::exp (std::log (1.0 - double (i) / SpectrumAnalyser::scopeSize) * 0.2);
        const int bin = juce::jlimit (0, n / 2, int (proportion * (n / 2)));
        const float decibels = data[std::size_t (bin)] > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (data[std::size_t (bin)])) : -100.0f;
        // Maps -100..0 dB onto 0..1. A magnitude of 1024 is 60.21 dB, then -6.02 dB after the
        // subtraction, which shows as 0.94.
        curve[std::size_t (i)] = (juce::jlimit (-100.0f, 0.0f, decibels - 66.22659f) + 100.0f) / 100.0f;
    }
    return curve;
}

TEST(SpectrumAnalyser, TheCurveIsWhatJucesTransformGives)
{
    constexpr int n = SpectrumAnalyser::fftSize;
    // The fixed seed makes the noise the same on every run.
    juce::Random random (7);
    struct Case
    {
        const char* name;
        std::function<float (int)> sample;
    };
    const Case cases[] = {
        { "sine off a bin", [] (int i) { return 0.7f * float (std::sin (twoPi * 100.37 * i / n)); } },
        { "three partials", [] (int i) {
              return float (0.5 * std::sin (twoPi * 3.2 * i / n) + 0.2 * std::sin (twoPi * 51.9 * i / n)
                            + 0.01 * std::sin (twoPi * 700.5 * i / n));
          } },
        { "noise", [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; } },
        { "impulse", [] (int i) { return i == 1000 ? 1.0f : 0.0f; } },
        { "quiet DC", [] (int) { return 1.0e-4f; } },
    };
    for (const auto& c : cases)
    {
        // Samples are stored once because the noise case returns a new value on each call, and
        // both transforms must see the same input.
        std::vector<float> snapshot (n);
        for (int i = 0; i < n; ++i)
            snapshot[std::size_t (i)] = c.sample (i);
        SpectrumAnalyser spectrum;
        for (const float x : snapshot)
            spectrum.pushSample (x);
        // This sample only triggers the snapshot; the expected curve is computed without it.
        spectrum.pushSample (0.0f);
        ASSERT_TRUE (spectrum.isNextBlockReady());
        spectrum.computeSpectrum();
        const auto expected = curveByJuceTransform (snapshot);
        // The curve spans 100 dB, so the tolerance of 1.0e-4 is 0.01 dB.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (spectrum.getScopeData()[i], expected[i], 1.0e-4f) << c.name << ", point " << i;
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
    // The normalised window sums to fftSize, so a constant 0.5 gives 1024 in bin 0, about 0.94 on
    // the display. Point 200 reads bin 96, far from it.
    EXPECT_GT (spectrum.getScopeData()[0], 0.8f);
    EXPECT_LT (spectrum.getScopeData()[200], 0.2f);
}

TEST(SpectrumAnalyser, ThreeAndZeroChannelBuffersChangeNothing)
{
    SpectrumAnalyser spectrum;
    // Long enough to fill the buffer several times, so the flag stays down only if the samples are
    // ignored.
    spectrum.pushSamples (sineAtBin (5, 3, 3 * SpectrumAnalyser::fftSize));
    juce::AudioBuffer<float> none (0, 4096);
    spectrum.pushSamples (none);
    EXPECT_FALSE (spectrum.isNextBlockReady());
}

TEST(SpectrumAnalyser, PushingAllocatesNothing)
{
    SpectrumAnalyser spectrum;
    // Both buffers are built before the check begins, since creating them allocates.
    auto block = sineAtBin (30, 2, 512);
    juce::AudioBuffer<double> wide (2, 512);
    wide.clear();
    bool threw = false;
    {
        // Covers just the pushes. The result is kept in a flag and tested after this scope closes,
        // so the test framework's own allocations are not counted.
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
