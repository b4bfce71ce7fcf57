// Sine resynthesis as a listener hears it (pitch, level, steady overlap-add,
// no allocation while rendering), its kernel figures, and the noise band
// layout.

#include "engine/noise_band_layout.h"
#include "engine/real_fft.h"
#include "engine/sine_bank_synth.h"
#include "plugin/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using Prism::SineBankSynth;

namespace
{

double hann(std::uint64_t i, std::uint64_t block)
{
    // The output window, centred on out[block / 2].
    return 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(block));
}

struct Peak
{
    double freq;      // Hz, by parabolic interpolation of the log magnitude
    double magnitude; // of the strongest bin
};

// The strongest bin of a block's spectrum, at or above min_hz.
Peak spectral_peak(const std::vector<float>& block, double mix_freq, double min_hz = 0)
{
    const std::uint64_t n = block.size();
    Prism::RealFft fft;
    std::vector<float> spectrum(n);
    std::uint64_t work_length = n;
    fft.forward(n, block.data(), spectrum.data(), nullptr, work_length);
    auto magnitude = [&](std::uint64_t k) {
        return std::hypot(double(spectrum[2 * k]), double(spectrum[2 * k + 1]));
    };
    std::uint64_t best = std::max<std::uint64_t>(1, std::uint64_t(min_hz * double(n) / mix_freq));
    for (std::uint64_t k = best; k < n / 2 - 1; ++k)
        if (magnitude(k) > magnitude(best))
            best = k;
    const double l = std::log(magnitude(best - 1)), c = std::log(magnitude(best)), r = std::log(magnitude(best + 1));
    const double offset = 0.5 * (l - r) / (l - 2 * c + r);
    return { (double(best) + offset) * mix_freq / double(n), magnitude(best) };
}

// Overlap-adds `blocks` blocks of one steady partial at a hop of half a
// block, advancing its phase by the half-block advance on the synth's
// 1/256-bin grid, as a player continues a partial from frame to frame.
std::vector<float> steady_partial(std::uint64_t block, double mix_freq, double freq, double mag, int blocks)
{
    SineBankSynth synth(block, true, mix_freq);
    std::vector<float> out(block / 2 * std::uint64_t(blocks + 1), 0.0f);
    const double advance = M_PI * std::trunc(freq * 256.0 * double(block) / mix_freq + 0.5) / 256.0;
    double phase = 0.3;
    for (int b = 0; b < blocks; ++b)
    {
        synth.clear();
        synth.render_partial(freq, mag, phase);
        synth.get_samples(out.data() + std::uint64_t(b) * block / 2, SineBankSynth::Mode::Add);
        phase = std::fmod(phase + advance, 2 * M_PI);
    }
    return out;
}

double rms(const float* begin, const float* end)
{
    double sum = 0;
    for (const float* p = begin; p != end; ++p)
        sum += double(*p) * *p;
    return std::sqrt(sum / double(end - begin));
}

// Frequency from the count and spacing of upward zero crossings.
double zero_crossing_freq(const float* begin, const float* end, double mix_freq)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (const float* p = begin + 1; p != end; ++p)
        if (p[-1] < 0 && *p >= 0)
        {
            const double at = double(p - begin) - double(*p) / double(*p - p[-1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return (crossings - 1) * mix_freq / (last - first);
}

} // namespace

TEST(SineBankSynth, OnePartialPeaksAtItsFrequencyWithItsMagnitude)
{
    struct Case { std::uint64_t block; double mix_freq, freq, mag; };
    const Case cases[] = {
        { 1024, 48000, 440, 1.0 },
        { 1024, 48000, 5012.3, 0.25 },
        { 2048, 96000, 1234.5, 0.5 },
        { 512, 44100, 1507.3, 2.0 },
        { 1024, 48000, 21000, 0.1 }, // kernel still inside the spectrum
    };
    for (const auto& c : cases)
    {
        SineBankSynth synth(c.block, true, c.mix_freq);
        synth.render_partial(c.freq, c.mag, 1.0);
        std::vector<float> out(c.block, 99.0f);
        synth.get_samples(out.data(), SineBankSynth::Mode::Replace);

        ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
        const Peak peak = spectral_peak(out, c.mix_freq);
        const double bin_hz = c.mix_freq / double(c.block);
        EXPECT_NEAR(peak.freq, c.freq, 0.05 * bin_hz) << c.freq;
        // A Hann-windowed sine of amplitude m peaks at about m x n / 4; the
        // bin grid costs at most 1.5 dB (half a bin off-centre).
        EXPECT_LE(peak.magnitude, c.mag * double(c.block) / 4 * 1.01) << c.freq;
        EXPECT_GE(peak.magnitude, c.mag * double(c.block) / 4 * 0.84) << c.freq;
        // In the time domain: a sine of amplitude mag under a Hann window.
        const auto loudest = *std::max_element(out.begin(), out.end(), [](float a, float b) {
            return std::abs(a) < std::abs(b);
        });
        EXPECT_NEAR(std::abs(loudest), c.mag, 0.03 * c.mag) << c.freq;
        EXPECT_NEAR(out[0], 0, 1e-3 * c.mag);
    }
}

TEST(SineBankSynth, OverlapAddGivesASteadySineAtEveryBlockSize)
{
    const double mix_freq = 48000, freq = 1000, mag = 0.5;
    std::vector<double> levels;
    for (std::uint64_t block : { 512u, 1024u, 2048u })
    {
        const std::vector<float> out = steady_partial(block, mix_freq, freq, mag, 16);
        // Between the first block's rising half and the last block's falling half.
        const float* begin = out.data() + block / 2;
        const float* end = out.data() + out.size() - block / 2;
        const double level = rms(begin, end);
        EXPECT_NEAR(level, mag / std::sqrt(2.0), 0.005 * mag) << block;
        EXPECT_NEAR(zero_crossing_freq(begin, end, mix_freq), freq, 0.5) << block;
        // Steady: every 10 ms stretch has the same level.
        for (const float* p = begin; p + 480 <= end; p += 480)
            ASSERT_NEAR(rms(p, p + 480), level, 0.01 * level) << block;
        levels.push_back(level);
    }
    EXPECT_NEAR(levels[0], levels[2], 0.002 * mag);
}

TEST(SineBankSynth, AddModeSumsAndClearSilences)
{
    SineBankSynth synth(1024, true, 48000);
    std::vector<float> out(1024, 0.0f);
    synth.render_partial(300, 0.5, 0);
    synth.render_partial(3000, 0.25, 0);
    synth.get_samples(out.data(), SineBankSynth::Mode::Replace);
    EXPECT_NEAR(spectral_peak(out, 48000).freq, 300, 2);
    EXPECT_NEAR(spectral_peak(out, 48000, 1000).freq, 3000, 2);

    // The transform uses the spectrum up: the same partials again, added.
    const std::vector<float> once = out;
    synth.clear();
    synth.render_partial(300, 0.5, 0);
    synth.render_partial(3000, 0.25, 0);
    synth.get_samples(out.data(), SineBankSynth::Mode::Add);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], 2 * once[i]);

    synth.clear();
    synth.get_samples(out.data(), SineBankSynth::Mode::Replace);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
}

// clear zeroes only what partials touched; whatever they were (folded at DC
// or at the top, on even or odd bins), the next block starts from silence
// and matches a fresh synth's.
TEST(SineBankSynth, ClearLeavesNothingOfAnyPartial)
{
    const std::uint64_t B = 1024;
    const double mix_freq = 48000;
    const double bin = mix_freq / double(B);
    const std::vector<std::vector<double>> cases = {
        {0.0},                               // DC, folded
        {2 * bin, 3.5 * bin},                // near DC, folded
        {100 * bin, 101.3 * bin},            // ordinary, even and odd bins
        {(double(B) / 2 - 6) * bin},         // the last ordinary bins
        {(double(B) / 2 - 1.5) * bin},       // folded at the top
        {0.0, 250 * bin, (double(B) / 2 - 2) * bin},
    };
    // Each case written one partial at a time and as one run.
    for (std::size_t c = 0; c < 2 * cases.size(); ++c)
    {
        const std::vector<double>& freqs = cases[c / 2];
        SineBankSynth synth(B, true, mix_freq);
        synth.render_partial(200 * bin, 0.5, 0.0);
        synth.clear(); // a block before, as in a running decoder
        if (c % 2 == 0)
            for (double freq : freqs)
                synth.render_partial(freq, 0.5, 1.0);
        else
            synth.render_partials(freqs.size(), [&](std::size_t k) {
                return SineBankSynth::PartialValues{freqs[k], 0.5, 1.0};
            });
        synth.clear();
        for (std::uint64_t i = 0; i < B; ++i)
            ASSERT_EQ(synth.spectrum()[i], 0.0f) << "case " << c << ", float " << i;

        synth.render_partial(40.3 * bin, 0.25, 2.0);
        SineBankSynth fresh(B, true, mix_freq);
        fresh.render_partial(40.3 * bin, 0.25, 2.0);
        for (std::uint64_t i = 0; i < B; ++i)
            ASSERT_EQ(synth.spectrum()[i], fresh.spectrum()[i]) << "case " << c << ", float " << i;
    }
}

TEST(SineBankSynth, ARunOfPartialsEqualsThemOneByOne)
{
    // Ordinary, folded (near DC and the Nyquist bin), left-out and
    // descending partials, with phases of both signs.
    const std::uint64_t B = 1024;
    const double mix_freq = 48000;
    const double bin = mix_freq / double(B);
    const std::vector<SineBankSynth::PartialValues> partials = {
        {0.0, 0.3, 0.5},          {2.7 * bin, 0.2, -1.0},         {100.4 * bin, 0.5, 3.0},
        {101.0 * bin, 0.1, -6.0}, {(511 - 0.3) * bin, 0.2, 2.0},  {std::nan(""), 1.0, 0.0},
        {60000.0, 1.0, 0.0},      {(double(B) / 2 - 6) * bin, 0.4, 1.2},
        {37.9 * bin, 0.05, 12.0},
    };
    SineBankSynth one_by_one(B, true, mix_freq);
    SineBankSynth run(B, true, mix_freq);
    std::vector<float> expected(B, 0.0f);
    std::vector<float> got(B, 0.0f);
    for (int block = 0; block < 2; ++block)
    {
        one_by_one.clear();
        run.clear();
        for (const auto& p : partials)
            one_by_one.render_partial(p.freq * (1 + 0.01 * block), p.mag, p.phase);
        run.render_partials(partials.size(), [&](std::size_t k) {
            return SineBankSynth::PartialValues{partials[k].freq * (1 + 0.01 * block), partials[k].mag,
                                                partials[k].phase};
        });
        for (std::uint64_t i = 0; i < B; ++i)
            ASSERT_EQ(run.spectrum()[i], one_by_one.spectrum()[i]) << "block " << block << ", float " << i;
        one_by_one.get_samples(expected.data(), SineBankSynth::Mode::Replace);
        run.get_samples(got.data(), SineBankSynth::Mode::Replace);
        ASSERT_EQ(got, expected) << "block " << block;
    }
    // Clearing after the run leaves nothing.
    run.clear();
    EXPECT_TRUE(std::all_of(run.spectrum(), run.spectrum() + B, [](float v) { return v == 0; }));
}

TEST(SineBankSynth, PartialsAtTheEdgesOfTheOrdinaryBinsKeepTheirKernel)
{
    // Whichever way a partial is written (all nine bins ordinary, or some
    // folded back at DC or the Nyquist bin), its bins hold its kernel: the
    // spectrum of the same partial 100 or so bins away, moved and folded
    // (conjugated) by hand. Bins 5 and B / 2 - 5 are the first and the last
    // whose nine bins are all ordinary; the others fold. The moves span an
    // even number of bins, which keeps the partial's phase at the centre.
    const std::uint64_t B = 1024;
    const double mix_freq = 48000;
    const double width = mix_freq / double(B);
    const int half = int(B / 2);
    for (int b : {3, 4, 5, 6, half - 6, half - 5, half - 4, half - 3})
        for (double offset : {0.0, 0.3, 0.7})
        {
            const int far = 100 + (b & 1);
            SineBankSynth reference(B, true, mix_freq);
            reference.render_partial((far + offset) * width, 0.5, 0.8);
            SineBankSynth synth(B, true, mix_freq);
            synth.render_partial((b + offset) * width, 0.5, 0.8);

            std::vector<float> expected(B, 0.0f);
            for (int k = 0; k < 9; ++k)
            {
                const float re = reference.spectrum()[2 * (far - 4 + k)];
                const float im = reference.spectrum()[2 * (far - 4 + k) + 1];
                const int t = b - 4 + k;
                if (t == 0)
                    expected[0] += 2 * re;
                else if (t == half)
                    expected[1] += 2 * re;
                else if (t < 0 || t > half)
                {
                    const int mirrored = t < 0 ? -t : int(B) - t;
                    expected[std::size_t(2 * mirrored)] += re;
                    expected[std::size_t(2 * mirrored + 1)] -= im;
                }
                else
                {
                    expected[std::size_t(2 * t)] += re;
                    expected[std::size_t(2 * t + 1)] += im;
                }
            }
            for (std::uint64_t i = 0; i < B; ++i)
                ASSERT_EQ(synth.spectrum()[i], expected[i]) << "bin " << b << " + " << offset << ", float " << i;
        }
}

TEST(SineBankSynth, KernelIsTheWindowTransform)
{
    // A partial exactly on bin 100 with sin(theta) = 1 puts row 0 of the
    // kernel, times a, into the real parts of bins 96 .. 104. For the
    // Blackman-Harris window that row is B x (0, a3/2, a2/2, a1/2, a0, a1/2,
    // a2/2, a3/2, 0).
    const std::uint64_t B = 1024;
    const double mix_freq = 48000, mag = 1.0;
    const double freq = 100 * mix_freq / double(B);
    // theta = phase + pi q / 256 with q = 25600: a multiple of 2 pi.
    SineBankSynth synth(B, true, mix_freq);
    synth.render_partial(freq, mag, M_PI / 2);
    const double a = mag * 0.5 / double(B);
    const double expected[9] = { 0, 0.01168 / 2, 0.14128 / 2, 0.48829 / 2, 0.35875,
                                 0.48829 / 2, 0.14128 / 2, 0.01168 / 2, 0 };
    for (int k = 0; k < 9; ++k)
    {
        const float* bin = synth.spectrum() + 2 * (96 + k);
        EXPECT_NEAR(bin[0] / a, expected[k] * double(B), 2e-3) << k;
        EXPECT_NEAR(bin[1] / a, 0, 2e-3) << k;
    }
}

TEST(SineBankSynth, PartialAtZeroHertzIsARealDcBump)
{
    const std::uint64_t B = 1024;
    SineBankSynth synth(B, true, 48000);
    synth.render_partial(0, 0.75, M_PI / 2);
    // DC doubled, and the mirrored bins cancel the imaginary parts.
    EXPECT_NEAR(synth.spectrum()[0], 2 * 0.75 * 0.5 / B * 0.35875 * B, 1e-4);
    EXPECT_NEAR(synth.spectrum()[3], 0, 1e-6);
    std::vector<float> out(B);
    synth.get_samples(out.data(), SineBankSynth::Mode::Replace);
    for (std::uint64_t i = 0; i < B; ++i)
        ASSERT_NEAR(out[i], 0.75 * hann(i, B), 1e-4) << i;
}

TEST(SineBankSynth, PartialAtNyquistAlternatesUnderTheWindow)
{
    const std::uint64_t B = 1024;
    const double mix_freq = 48000;
    SineBankSynth synth(B, true, mix_freq);
    synth.render_partial(mix_freq / 2, 0.5, M_PI / 2);
    std::vector<float> out(B);
    synth.get_samples(out.data(), SineBankSynth::Mode::Replace);
    for (std::uint64_t i = 0; i < B; ++i)
        ASSERT_NEAR(out[i], 0.5 * hann(i, B) * ((i & 1) ? -1 : 1), 1e-4) << i;
}

TEST(SineBankSynth, WithoutWindowCorrectionTheKernelWindowRemains)
{
    const std::uint64_t B = 1024;
    SineBankSynth synth(B, false, 48000);
    synth.render_partial(0, 1.0, M_PI / 2);
    std::vector<float> out(B);
    synth.get_samples(out.data(), SineBankSynth::Mode::Replace);
    EXPECT_NEAR(out[B / 2], 1.0, 1e-4);
    EXPECT_NEAR(out[B / 4], 0.35875 - 0.14128, 1e-4); // Blackman-Harris at m = -0.5
    EXPECT_NEAR(out[0], 0.00006, 1e-4);
}

TEST(SineBankSynth, OutOfRangePartialsAreLeftOut)
{
    const std::uint64_t B = 256;
    SineBankSynth synth(B, true, 48000);
    for (double freq : { 48000.0, 1e9, -30000.0, std::nan(""), HUGE_VAL })
        synth.render_partial(freq, 1.0, 0);
    EXPECT_TRUE(std::all_of(synth.spectrum(), synth.spectrum() + B, [](float v) { return v == 0; }));
}

TEST(SineBankSynth, RenderingAllocatesNothing)
{
    SineBankSynth synth(1024, true, 48000);
    std::vector<float> out(1024);
    bool threw = false;
    {
        vost::ScopedAllocationCheck no_allocation;
        try
        {
            for (int block = 0; block < 4; ++block)
            {
                synth.clear();
                for (int p = 1; p <= 200; ++p)
                    synth.render_partial(100.0 * p, 0.01, p);
                synth.get_samples(out.data(), SineBankSynth::Mode::Replace);
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
}

TEST(NoiseBandLayout, ThirtyTwoBandsOfABlockAt48k)
{
    const Prism::NoiseBandLayout layout(32, 1026, 48000);
    ASSERT_EQ(layout.band_count(), 32u);
    // Band 0: values 2 to 5 (46.78 and 93.57 Hz on the layout's scale).
    EXPECT_EQ(layout.band_start[0], 2);
    EXPECT_EQ(layout.band_width[0], 2);
    EXPECT_EQ(layout.band_start[1], 6);
    // Bands follow each other without gaps up to the top, which reaches
    // past the last value.
    int covered = 0;
    for (std::size_t b = 0; b < 32; ++b)
    {
        ASSERT_EQ(layout.band_start[b] % 2, 0);
        if (b > 0 && layout.band_width[b] > 0)
        {
            ASSERT_EQ(layout.band_start[b], layout.band_start[b - 1] + 2 * layout.band_width[b - 1]) << b;
        }
        covered += layout.band_width[b];
    }
    EXPECT_EQ(covered, 512); // every bin but DC
    // Widths grow with frequency on the mel-like scale.
    EXPECT_LT(layout.band_width[1], layout.band_width[31]);
}

TEST(NoiseBandLayout, BandsNarrowerThanABinGetNothing)
{
    // 66 values at 48 kHz: 363.6 Hz per value index. The first bin (value 2,
    // 727 Hz) lies above bands 0 to 5, which stay empty; band 6 takes it.
    const Prism::NoiseBandLayout layout(32, 66, 48000);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(layout.band_width[std::size_t(b)], 0) << b;
    EXPECT_EQ(layout.band_start[6], 2);
    EXPECT_EQ(layout.band_width[6], 1);
    EXPECT_EQ(std::accumulate(layout.band_width.begin(), layout.band_width.end(), 0), 32);
}

TEST(SineBankSynth, PhaseCountsFromTheBlockStart)
{
    // out[n] = mag hann(n) sin(w n + phase), w on the 1/256-bin grid: a
    // player continuing a partial adds the advance over half a block.
    const std::uint64_t B = 1024;
    const double mix_freq = 48000, freq = 1000, mag = 0.8, phase = 0.3;
    SineBankSynth synth(B, true, mix_freq);
    synth.render_partial(freq, mag, phase);
    std::vector<float> out(B);
    synth.get_samples(out.data(), SineBankSynth::Mode::Replace);
    const double grid_freq = std::trunc(freq * 256 * double(B) / mix_freq + 0.5) / 256 * mix_freq / double(B);
    for (std::uint64_t n = 0; n < B; ++n)
        ASSERT_NEAR(out[n], mag * hann(n, B) * std::sin(2 * M_PI * grid_freq * double(n) / mix_freq + phase), 2e-3)
            << n;
}
