// Pitch detection: the note of tones and sawtooths, failures, channel
// layout, cancellation and the harmonic mismatch measure.

#include "engine/encoder/pitch_detection.h"
#include "engine/encoder/grid_sine_sum.h"

#include "encoder_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace EncoderSignals;

namespace
{

double note_of(double freq)
{
    return 69 + 12 * std::log2(freq / 440);
}

Prism::PcmBuffer mono(std::vector<float> samples, float mix_freq = 44100)
{
    return Prism::PcmBuffer(std::move(samples), 1, mix_freq, 16);
}

} // namespace

TEST(PitchDetection, FindsTheNoteOfTonesAndSawtooths)
{
    struct Case
    {
        const char* what;
        std::vector<float> samples;
        float mix_freq;
        double note;
        double tolerance;
    };
    const Case cases[] = {
        { "440 Hz sine", sine(44100, 440, 44100), 44100, 69, 0.01 },
        { "middle C sine", sine(44100, 261.6255653, 44100), 44100, 60, 0.01 },
        { "1000 Hz sine at 48 kHz", sine(48000, 1000, 48000), 48000, note_of(1000), 0.011 },
        { "220 Hz sawtooth", saw(44100, 220, 44100), 44100, 57, 0.05 },
        { "98 Hz sawtooth with noise", mixed(saw(44100, 98, 44100), noise(44100, 0.01)), 44100, note_of(98), 0.05 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Prism::estimate_midi_note(mono(c.samples, c.mix_freq), {}), c.note, c.tolerance) << c.what;
}

TEST(PitchDetection, SilenceAndTooShortSamplesGiveNoNote)
{
    EXPECT_EQ(Prism::estimate_midi_note(mono(std::vector<float>(44100, 0.0f)), {}), -1);
    // The shortest analysis block at 44.1 kHz is 221 samples; a block needs
    // one more sample after it.
    EXPECT_EQ(Prism::estimate_midi_note(mono(sine(221, 440, 44100)), {}), -1);
    EXPECT_EQ(Prism::estimate_midi_note(mono({}), {}), -1);
}

// Channels are analysed one after the other: a silent channel adds blocks
// without partials, which do not move the note.
TEST(PitchDetection, StereoChannelsAreAnalysedEndToEnd)
{
    const auto tone = sine(22050, 440, 44100);
    std::vector<float> stereo;
    for (float v : tone)
    {
        stereo.push_back(0.0f);
        stereo.push_back(v);
    }
    EXPECT_NEAR(Prism::estimate_midi_note(Prism::PcmBuffer(stereo, 2, 44100, 16), {}), 69, 0.01);
}

TEST(PitchDetection, CancelAtTheFirstBlockGivesNoNote)
{
    int questions = 0;
    const double note = Prism::estimate_midi_note(mono(sine(44100, 440, 44100)), [&questions] {
        ++questions;
        return true;
    });
    EXPECT_EQ(note, -1);
    EXPECT_EQ(questions, 1);
}

// Partials at 100 and 250 Hz (and one too weak to count) against the
// candidate 100 Hz: harmonics up to rint(2.5) = 2, halves going to even.
TEST(HarmonicMatch, MismatchCountsHarmonicsUpToTheHighestPartialRoundedToEven)
{
    Prism::HarmonicMatch match({ { 100, 1, 0 }, { 250, 1, 0 }, { 5000, 0.009, 0 } });
    // Predicted to measured: harmonic 1 meets 100 Hz exactly (-0.5), harmonic
    // 2 meets 250 Hz: d = 50 / sqrt(200), d + 1.4 d - 0.5; mean over 2.
    const double d2 = 50 / std::sqrt(200.0);
    const double predicted = (-0.5 + d2 + 1.4 * d2 - 0.5) / 2;
    // Measured to predicted: 250 Hz lies 50 Hz from its nearest harmonic.
    const double d3 = 50 / std::sqrt(250.0);
    const double measured = 0.33 * (-0.5 + d3 + 1.4 * d3 - 0.5) / 2;
    EXPECT_NEAR(match.mismatch(100), predicted + measured, 1e-9);

    EXPECT_TRUE(match.harmonic_mismatch(100));
    EXPECT_FALSE(match.harmonic_mismatch(100)); // not strictly better
    EXPECT_EQ(match.best_f0(), 100);
}

TEST(HarmonicMatch, PrefersTheFundamentalOverItsOctaves)
{
    std::vector<Prism::BlockPartial> harmonics;
    for (int k = 1; k <= 12; ++k) // a sawtooth's spectrum
        harmonics.push_back({ 110.0 * k, 1.0 / k, 0 });
    Prism::HarmonicMatch match(harmonics);
    EXPECT_NEAR(match.find_fundamental(), 110, 0.2);
    EXPECT_EQ(Prism::HarmonicMatch({}).find_fundamental(), 0);
}

TEST(PitchDetection, ClarityTellsPitchedSoundsFromNoise)
{
    constexpr float rate = 44100;
    const std::size_t n = 2 * 44100;
    // A decaying plucked tone with a little noise, and a bowed one with vibrato.
    std::vector<float> pluck(n), bowed(n), bell(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / rate;
        double p = 0, b = 0, c = 0;
        for (int h = 1; h <= 10; ++h)
        {
            p += 0.4 / h * std::exp(-t * (1 + h)) * std::sin(2 * M_PI * 196 * h * t);
            b += 0.3 / h * std::sin(2 * M_PI * 196 * h * (t + 0.0004 * std::sin(2 * M_PI * 5 * t))); // +-20 cents
        }
        // A cymbal-like cluster: many inharmonic partials.
        for (int k = 0; k < 40; ++k)
            c += 0.05 * std::exp(-t * 2) * std::sin(2 * M_PI * (420 + 271.3 * k + 37.7 * k * k) * t + k);
        pluck[i] = float(p);
        bowed[i] = float(b);
        bell[i] = float(c);
    }
    pluck = mixed(pluck, noise(n, 0.005, 3));
    bowed = mixed(bowed, noise(n, 0.01, 4));
    bell = mixed(bell, noise(n, 0.05, 5));
    const std::vector<float> sea = noise(n, 0.2, 6);

    const auto clarity_of = [](const std::vector<float>& samples) {
        double clarity = -1;
        Prism::estimate_midi_note(mono(samples, rate), {}, &clarity);
        return clarity;
    };
    const double pitched[] = { clarity_of(pluck), clarity_of(bowed), clarity_of(saw(n, 110, rate)) };
    const double unpitched[] = { clarity_of(sea), clarity_of(bell) };
    for (double c : pitched)
        EXPECT_GT(c, 0.5);
    for (double c : unpitched)
        EXPECT_LT(c, 0.15);
}

// The grid form of a block's resynthesis against the sum drawn sample by
// sample in double precision: many partials of very different levels, some
// next to 0 Hz and next to half the sample rate, whose spreading wraps
// around the grid's ends.
TEST(GridSineSum, EqualsTheSumDrawnSampleBySample)
{
    constexpr double rate = 44100;
    std::vector<Prism::BlockPartial> partials;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int p = 0; p < 300; ++p)
        partials.push_back({ 20 + unit(rng) * (rate / 2 - 40), std::pow(10.0, -4 * unit(rng)), 2 * pi * unit(rng) });
    for (double freq : { 0.5, 3.0, rate / 2 - 3, rate / 2 - 0.5 })
        partials.push_back({ freq, 0.7, 1.0 });
    double amp_sum = 0;
    for (const auto& p : partials)
        amp_sum += p.amp;

    for (std::uint64_t len : { 221, 1765, 7057 })
    {
        std::uint64_t grid = 32;
        while (grid <= 2 * len)
            grid *= 2;
        Prism::GridSineSum sum(len, grid, rate);
        std::vector<double> out(len, -1.0);
        // Twice: nothing of one block stays in the next.
        for (int pass = 0; pass < 2; ++pass)
        {
            sum.render(partials, out.data());
            double largest = 0;
            for (std::uint64_t i = 0; i < len; ++i)
            {
                double exact = 0;
                for (const auto& p : partials)
                    exact += p.amp * std::sin(2 * pi * p.freq / rate * double(i) + p.phase);
                largest = std::max(largest, std::fabs(out[i] - exact));
            }
            EXPECT_LT(largest, 1e-6 * amp_sum) << len;
        }
    }
    std::vector<double> silent(5, 1.0);
    Prism::GridSineSum(5, 32, rate).render({}, silent.data());
    EXPECT_EQ(silent, std::vector<double>(5, 0.0));
}

// The grid form of a block's spectrum against the sums taken sample by
// sample, at frequencies across the whole circle (also above half the sample
// rate, as the encoder reads the window at twice a partial's frequency).
TEST(GridSpectrum, EqualsTheSumsTakenSampleBySample)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (std::uint64_t len : { 15, 1765 })
    {
        std::vector<float> x(len);
        double magnitude_sum = 0;
        for (auto& v : x)
        {
            v = float(unit(rng) - 0.5);
            magnitude_sum += std::fabs(v);
        }
        std::uint64_t grid = 32;
        while (grid <= 2 * len)
            grid *= 2;
        Prism::GridSpectrum spectrum(len, grid);
        spectrum.set_block(x.data());
        const double centre = double(len / 2);
        double largest = 0;
        for (double w : { 0.0, 1e-4, 0.3, 3.14159, 3.2, 6.0, 6.28318, 9.5, -2.0 })
        {
            double re = 0, im = 0;
            spectrum.at(w, re, im);
            double exact_re = 0, exact_im = 0;
            for (std::uint64_t k = 0; k < len; ++k)
            {
                exact_re += x[k] * std::cos(w * (double(k) - centre));
                exact_im += x[k] * std::sin(w * (double(k) - centre));
            }
            largest = std::max({ largest, std::fabs(re - exact_re), std::fabs(im - exact_im) });
        }
        EXPECT_LT(largest, 1e-6 * magnitude_sum) << len;
    }
}
