// The spectral encoder's analysis: frame geometry and settings, framing,
// peak search, tracking, refitting, spectral subtraction, ordering and the
// noise measurement.

#include "engine/encoder/spectral_encoder.h"

#include "encoder_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace EncoderSignals;

namespace
{

// Passes an empty mono buffer, so the settings under test follow from the sample rate and the
// fundamental and not from sample contents. The result is returned by value, and a test may still
// change it before building an encoder from it, as the cancel test does.
Prism::EncoderSettings configured(float mix_freq, double fundamental)
{
    Prism::EncoderSettings settings;
    settings.configure(Prism::PcmBuffer({}, 1, mix_freq, 16), fundamental);
    return settings;
}

Prism::PcmBuffer mono(std::vector<float> samples, float mix_freq = 44100)
{
    return Prism::PcmBuffer(std::move(samples), 1, mix_freq, 16);
}

// Phase in [0, 2 pi) of sin(2 pi freq t / mix_freq + phase) at sample t.
double phase_at(double freq, double mix_freq, double phase, long t)
{
    // Subtracting the floor keeps the result in [0, 2 pi) for a negative t as well: -0.25 cycles
    // becomes 0.75, where fmod would return a negative phase.
    const double cycles = freq * double(t) / mix_freq + phase / (2 * pi);
    return (cycles - std::floor(cycles)) * 2 * pi;
}

// Distance on the circle, in [0, pi]. Phases on either side of the wrap count as close: 0.1 and
// 6.2 differ by 6.1 directly, but by 2 pi - 6.1, about 0.18, the short way round.
double phase_distance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 2 * pi);
    return std::min(d, 2 * pi - d);
}

// The frame index and the links keep their defaults, so a test that goes on to keep_tracks() has
// to fill in the frame itself.
Prism::EncoderPeak peak_at(double freq, double level_db = -20)
{
    Prism::EncoderPeak p;
    p.freq = freq;
    p.mag = 0.1;
    p.level_db = level_db;
    return p;
}

// Frames fully inside a signal of n samples (their first and last sample are
// source samples).
bool inside(const Prism::SpectralEncoder& encoder, std::size_t frame, std::size_t n)
{
    const auto& s = encoder.settings();
    // Both terms are made signed before the subtraction, since early frames start in front of the
    // source. With 441-sample steps and 1543 zeros, frame 3 starts at 1323 - 1543 = -220 and is
    // rejected; frame 4 starts at 221 and is the first one accepted.
    const long first = long(frame * s.frame_step) - long(encoder.zero_values_at_start());
    return first >= 0 && first + long(s.frame_size) <= long(n);
}

} // namespace

// --- settings and geometry ---------------------------------------------------

TEST(EncoderGeometry, FramesSpanFourPeriodsAndAtLeastFortyMilliseconds)
{
    struct Case
    {
        float mix_freq;
        double fundamental;
        std::uint64_t frame_size, frame_step, block_size;
        float frame_size_ms, frame_step_ms;
    };
    // The step is a quarter of the length before it is made odd, cut to whole samples: 1764 / 4 =
    // 441, where 1763 / 4 would give 440. For 55 Hz the length is 4 * 44100 / 55 = 3207.3, and a
    // quarter of it, 801.8, gives 801. The block is the next power of two that holds the frame.
    const Case cases[] = {
        // 1764 is even and becomes 1763; 40 ms win over four periods.
        { 44100, 440, 1763, 441, 2048, 39.977325f, 10.0f },
        { 48000, 440, 1919, 480, 2048, 39.979168f, 10.0f },
        // Four periods of 55 Hz are 72.7 ms; 3207 is odd and kept.
        { 44100, 55, 3207, 801, 4096, 72.721092f, 18.163265f },
    };
    for (const Case& c : cases)
    {
        const auto s = configured(c.mix_freq, c.fundamental);
        EXPECT_EQ(s.frame_size, c.frame_size) << c.mix_freq << " Hz, " << c.fundamental;
        EXPECT_EQ(s.frame_step, c.frame_step);
        EXPECT_EQ(s.block_size, c.block_size);
        EXPECT_EQ(s.zeropad, 4);
        // A block of 2048 becomes a transform of 8192 points, which puts the bins 44100 / 8192 =
        // 5.38 Hz apart. Later tests turn bins into Hz with this ratio.
        EXPECT_EQ(s.fft_size(), c.block_size * 4);
        EXPECT_FLOAT_EQ(s.frame_size_ms, c.frame_size_ms);
        EXPECT_FLOAT_EQ(s.frame_step_ms, c.frame_step_ms);
        EXPECT_EQ(s.fundamental_freq, c.fundamental);
    }
}

TEST(EncoderGeometry, WindowIsAHannOverTheFrameAndZeroBeyond)
{
    const auto s = configured(44100, 440);
    ASSERT_EQ(s.window.size(), s.block_size);
    EXPECT_EQ(s.window[0], 0.0f);
    EXPECT_NEAR(s.window[s.frame_size - 1], 0.0f, 1e-7);
    // The odd frame size gives the window a true centre sample: 1763 / 2 = 881 has 881 samples on
    // either side. A quarter of the way in, at 440 of 1762 intervals, the height misses one half
    // by about 0.001, hence the wider tolerance there.
    EXPECT_FLOAT_EQ(s.window[s.frame_size / 2], 1.0f);
    EXPECT_NEAR(s.window[s.frame_size / 4], 0.5, 0.002);
    for (std::uint64_t i = s.frame_size; i < s.block_size; ++i)
        ASSERT_EQ(s.window[i], 0.0f);
}

TEST(EncoderSettings, NamedParametersAreDeclaredTypedAndParsed)
{
    Prism::EncoderSettings s;
    double value = -1;
    std::string text;
    // value starts at -1 to show that a failed read leaves the caller's variable alone.
    EXPECT_FALSE(s.get_float("peak-width", value)); // declared, no value
    EXPECT_EQ(value, -1);

    // The number at the start of the text is used and the rest ignored. Text without a number,
    // such as "wide" below, is accepted too and reads back as 0, so a true return says that the
    // name is known, not that the value makes sense.
    EXPECT_TRUE(s.set_param("peak-width", "3.5 bins"));
    ASSERT_TRUE(s.get_float("peak-width", value));
    EXPECT_EQ(value, 3.5);
    EXPECT_TRUE(s.set_param("min-frame-size", "wide"));
    ASSERT_TRUE(s.get_float("min-frame-size", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(s.set_param("window", "blackman"));
    ASSERT_TRUE(s.get_string("window", text));
    EXPECT_EQ(text, "blackman");
    EXPECT_FALSE(s.set_param("hop", "3"));

    // Capturing starts here, so the two calls below account for the whole expected text. A name of
    // the wrong type gets the same message as an unknown one.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.get_float("window", value)); // a string name asked as a float
    EXPECT_FALSE(s.get_string("hop", text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: encoder parameter 'window' was not defined\n"
              "error: encoder parameter 'hop' was not defined\n");
}

TEST(EncoderSettings, MinimumFrameParametersShapeTheGeometry)
{
    Prism::EncoderSettings s;
    s.set_param("min-frame-periods", "8");
    s.set_param("min-frame-size", "10");
    // The parameters have to be set before this call, which derives the sizes from them. Eight
    // periods are 8 * 44100 / 441 = 800 samples, an even number, so the frame gets 799.
    s.configure(mono({}), 441);
    // Eight periods of 441 Hz: 18.14 ms, above the 10 ms minimum.
    EXPECT_EQ(s.frame_size, 799u);
}

// --- framing -----------------------------------------------------------------

TEST(EncoderFraming, ZerosInFrontAndOneFramePerStepToTheEnd)
{
    // The values run from 1 to 10000, so no source sample can be mistaken for a padding zero, and
    // a shift by one sample changes the compared value.
    std::vector<float> ramp(10000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1);
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.analyse_frames(mono(ramp), 0);

    // The zeros are a frame less half a step, 1763 - 220 = 1543. They put the centre of frame j at
    // source sample j * 441 - 662: frame 1 at -221 and frame 2 at 220, almost evenly around the
    // start.
    EXPECT_EQ(encoder.zero_values_at_start(), 1763u - 441u / 2);
    EXPECT_EQ(encoder.sample_count(), 10000u + 1543u);
    ASSERT_EQ(encoder.frames().size(), 27u); // ceil(11543 / 441)
    EXPECT_EQ(encoder.source_samples(), ramp);
    // Three boundary cases: frame 0 has 1543 zeros before 220 source samples, frame 4 lies wholly
    // in the source, and frame 26 starts at 11466 - 1543 = 9923, so 77 samples are followed by
    // zeros.
    for (std::size_t j : { std::size_t(0), std::size_t(4), std::size_t(26) })
    {
        const auto& frame = encoder.frames()[j];
        ASSERT_EQ(frame.samples.size(), 1763u);
        // Bins 0 to 4096 are stored as pairs of real and imaginary part, which makes 2 * 4097
        // floats.
        ASSERT_EQ(frame.spectrum.size(), 8192u + 2);
        for (std::size_t i = 0; i < frame.samples.size(); ++i)
        {
            const long source = long(j * 441 + i) - 1543;
            const float expected = source >= 0 && source < 10000 ? ramp[std::size_t(source)] : 0.0f;
            ASSERT_EQ(frame.samples[i], expected) << "frame " << j << ", sample " << i;
        }
    }
}

// Zero-phase placement: an impulse on a frame's centre sample gives a real,
// flat spectrum of the window's centre value.
TEST(EncoderFraming, FrameTwoIsCentredOnSample220)
{
    std::vector<float> impulse(4000, 0.0f);
    // Frame 2 starts at 882 - 1543 = -661 and its centre lies 881 samples further on, at 220. If
    // the transform took the frame's first sample as time zero, the phase would turn from bin to
    // bin and the imaginary parts would not stay at 0.
    impulse[220] = 1;
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.analyse_frames(mono(impulse), 0);
    const auto& spectrum = encoder.frames()[2].spectrum;
    for (std::size_t k = 0; k <= 4096; ++k)
    {
        ASSERT_NEAR(spectrum[2 * k], 1.0, 1e-6) << "bin " << k;
        ASSERT_NEAR(spectrum[2 * k + 1], 0.0, 1e-6) << "bin " << k;
    }
}

TEST(EncoderFraming, AnalysesTheChosenChannelOfInterleavedSamples)
{
    const auto left = sine(3000, 440, 44100);
    const auto right = sine(3000, 1000, 44100);
    std::vector<float> stereo;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    const Prism::PcmBuffer buffer(stereo, 2, 44100, 24);
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.analyse_frames(buffer, 1);
    EXPECT_EQ(encoder.source_samples(), right);
    // A second call on the same encoder replaces the source and the frames instead of adding to
    // them, and a channel out of range is treated like empty input.
    encoder.analyse_frames(buffer, 2); // no such channel
    EXPECT_TRUE(encoder.source_samples().empty());
    EXPECT_EQ(encoder.frames().size(), 4u); // only the zeros in front: ceil(1543 / 441)
}

TEST(EncoderFraming, CancelDuringFramingStopsTheAnalysis)
{
    int questions = 0;
    auto settings = configured(44100, 440);
    // Because later answers would be false, cancelled() can be true at the end only if the encoder
    // kept the first one. The whole signal would give ceil(45643 / 441) = 104 frames, so stopping
    // at 64 is a real cut. questions is captured by reference and has to outlive the encoder.
    settings.set_cancel([&questions] { return ++questions == 1; }); // true only once
    Prism::SpectralEncoder encoder(settings);
    EXPECT_FALSE(encoder.analyse(mono(sine(44100, 440, 44100)), 0, 1, true));
    EXPECT_EQ(encoder.frames().size(), 64u); // asked after every 64th frame
    EXPECT_EQ(questions, 1);                 // the answer is remembered
    EXPECT_TRUE(encoder.cancelled());
}

// --- peak search -------------------------------------------------------------

TEST(EncoderPeaks, SilenceAndEmptyInputGiveFramesWithoutPeaks)
{
    // Empty input still gives four frames, made of the zeros in front. In both cases the loudest
    // bin is 0 and offers no reference for a level, yet each frame must get its own, empty, list.
    for (std::size_t n : { std::size_t(0), std::size_t(20000) })
    {
        Prism::SpectralEncoder encoder(configured(44100, 440));
        encoder.analyse_frames(mono(std::vector<float>(n, 0.0f)), 0);
        encoder.find_peaks();
        ASSERT_FALSE(encoder.frames().empty());
        ASSERT_EQ(encoder.peaks().size(), encoder.frames().size());
        for (const auto& peaks : encoder.peaks())
            EXPECT_TRUE(peaks.empty()) << n << " samples";
    }
}

// Each frame inside a steady sine holds exactly one peak, at the sine's
// frequency, amplitude and phase at the frame's first sample.
TEST(EncoderPeaks, SteadySineGivesOneExactPeakPerFrame)
{
    const std::size_t n = 22050;
    // This frequency falls at bin 97.2, so the highest bin alone would be about 1 Hz off. The
    // tolerance of 0.05 Hz, under a hundredth of a bin, can't be met without interpolating.
    const double freq = 523.25;
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.analyse_frames(mono(sine(n, freq, 44100, 0.5, 0.3)), 0);
    encoder.find_peaks();
    int checked = 0;
    for (std::size_t j = 0; j < encoder.frames().size(); ++j)
    {
        if (!inside(encoder, j, n))
            continue;
        ++checked;
        ASSERT_EQ(encoder.peaks()[j].size(), 1u) << "frame " << j;
        const auto& p = encoder.peaks()[j][0];
        EXPECT_EQ(p.frame, j);
        EXPECT_NEAR(p.freq, freq, 0.05);
        EXPECT_NEAR(p.mag, 0.5, 0.005);
        EXPECT_NEAR(p.level_db, 0, 0.5); // the loudest bin of the signal
        // The transform has its time zero at the frame's centre, 881 samples after this one. That
        // is 10.45 periods of the sine, so a phase left as measured at the centre would be almost
        // half a turn wrong here.
        const long first = long(j * 441) - 1543;
        EXPECT_LT(phase_distance(p.phase, phase_at(freq, 44100, 0.3, first)), 0.01) << "frame " << j;
    }
    // Guards against a loop that skips everything: frames 4 to 49 qualify, 46 in all.
    EXPECT_GT(checked, 40);
}

namespace
{

// An encoder with one frame whose spectrum is real and has the given bin
// magnitudes (everything else 0).
Prism::SpectralEncoder with_spectrum(const std::vector<std::pair<std::size_t, float>>& bins)
{
    // No samples are framed here; the tests run a single stage on this hand-written spectrum. A
    // bin listed twice takes the later value.
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.frames().resize(1);
    encoder.frames()[0].spectrum.assign(8192 + 2, 0.0f);
    for (auto [k, m] : bins)
        encoder.frames()[0].spectrum[2 * k] = m;
    return encoder;
}

// A hump over bins centre - 9 .. centre + 9 (wider than the minimum peak
// width), with `top` neighbouring bins of equal height at its centre.
std::vector<std::pair<std::size_t, float>> hump(std::size_t centre, int top)
{
    std::vector<std::pair<std::size_t, float>> bins;
    for (int i = -9; i <= 9 + top - 1; ++i)
    {
        // Steps down from the flat top. With top = 2, i = 0 and 1 have distance 0, i = 5 has
        // distance 4 and height 0.6, and the last bin, i = 10, has distance 9 and height 0.1. The
        // sides mirror each other, so interpolation has no reason to move the peak off the middle.
        const int distance = i < 0 ? -i : std::max(0, i - (top - 1));
        bins.push_back({ std::size_t(long(centre) + i), 1.0f - 0.1f * float(distance) });
    }
    return bins;
}

} // namespace

TEST(EncoderPeaks, PlateauOfTwoEqualBinsGivesOnePeakBetweenThem)
{
    auto encoder = with_spectrum(hump(300, 2));
    encoder.find_peaks();
    ASSERT_EQ(encoder.peaks()[0].size(), 1u);
    // Neither of the equal bins is higher than both its neighbours, so a search for strict maxima
    // would miss this peak. The middle, bin 300.5, is 1617.7 Hz.
    EXPECT_NEAR(encoder.peaks()[0][0].freq, 300.5 * 44100 / 8192, 1e-9);
}

// A peak below 10 Hz is found but not kept; a narrow one is not a peak.
TEST(EncoderPeaks, LowAndNarrowPeaksAreNotRecorded)
{
    auto bins = hump(1000, 1);
    // This hump spans 22 bins, so its width can't be what rules it out; its low frequency is.
    for (std::size_t k = 0; k < 22; ++k) // rises from bin 0 to bin 1 (5.4 Hz), then falls
        bins.push_back({ k, k == 0 ? 0.5f : 1.0f - 0.045f * float(k - 1) });
    bins.push_back({ 2000, 1.0f }); // one bin wide
    auto encoder = with_spectrum(bins);
    encoder.find_peaks();
    ASSERT_EQ(encoder.peaks()[0].size(), 1u);
    EXPECT_NEAR(encoder.peaks()[0][0].freq, 1000.0 * 44100 / 8192, 1e-9);
}

// --- tracking ----------------------------------------------------------------

TEST(EncoderTracking, RelativeJumpOfFivePercentBreaksATrack)
{
    struct Case
    {
        double from, to;
        bool linked;
    };
    // The jump is measured against the earlier frequency, and 5 % itself is already too much.
    // Dividing by the later one would reverse two cases: 1000 to 951 is 5.2 % of 951, and 1000 to
    // 1050 is 4.8 % of 1050.
    const Case cases[] = {
        { 1000, 1049, true }, { 1000, 1050, false }, { 1000, 951, true },
        { 1000, 950, false }, { 1000, 1000, true },
    };
    for (const Case& c : cases)
    {
        Prism::SpectralEncoder encoder(configured(44100, 440));
        // next and previous point into these lists, so a and b are bound after the assignment.
        // Replacing or resizing the lists later would leave earlier links dangling.
        encoder.peaks() = { { peak_at(c.from) }, { peak_at(c.to) } };
        encoder.connect_peaks();
        const auto& a = encoder.peaks()[0][0];
        const auto& b = encoder.peaks()[1][0];
        EXPECT_EQ(a.next == &b, c.linked) << c.from << " -> " << c.to;
        EXPECT_EQ(b.previous == &a, c.linked) << c.from << " -> " << c.to;
    }
}

TEST(EncoderTracking, NearestPeakGoesToTheCloserOfTwoClaims)
{
    Prism::SpectralEncoder encoder(configured(44100, 440));
    // 1040 is 1.9 % from 1020, 1000 is 2 %: 1040 wins; the peaks are listed
    // out of order on purpose.
    encoder.peaks() = { { peak_at(1040), peak_at(1000) }, { peak_at(1020) } };
    encoder.connect_peaks();
    EXPECT_EQ(encoder.peaks()[0][0].next, &encoder.peaks()[1][0]);
    EXPECT_EQ(encoder.peaks()[0][1].next, nullptr);

    // Equal claims: the first keeps it.
    encoder.peaks() = { { peak_at(1000), peak_at(1000) }, { peak_at(1010) } };
    // Both candidates lie 1 % from 1010, so a later claim has to be strictly closer to displace an
    // earlier one.
    encoder.connect_peaks();
    EXPECT_EQ(encoder.peaks()[0][0].next, &encoder.peaks()[1][0]);
    EXPECT_EQ(encoder.peaks()[0][1].next, nullptr);
}

TEST(EncoderTracking, TracksBecomePartialsInTheOrderTheyAreReached)
{
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.frames().resize(3);
    encoder.peaks() = { { peak_at(1000) }, { peak_at(1010), peak_at(3000) }, { peak_at(3030) } };
    // find_peaks() stores the frame index in its peaks; hand-made ones need it before
    // keep_tracks() spreads them over the frames.
    for (std::size_t f = 0; f < 3; ++f)
        for (auto& p : encoder.peaks()[f])
            p.frame = f;
    encoder.connect_peaks();
    encoder.keep_tracks();
    EXPECT_EQ(encoder.frames()[0].freqs, std::vector<float>({ 1000 }));
    // Two tracks pass through frame 1. The one from 1000 began in frame 0 and was reached first,
    // so 1010 precedes 3000, which starts its own track here.
    EXPECT_EQ(encoder.frames()[1].freqs, std::vector<float>({ 1010, 3000 }));
    EXPECT_EQ(encoder.frames()[2].freqs, std::vector<float>({ 3030 }));
    EXPECT_EQ(encoder.frames()[1].mags, std::vector<float>({ 0.1f, 0.1f }));
    EXPECT_EQ(encoder.frames()[1].phases.size(), 2u);
}

TEST(EncoderTracking, SteadySineBecomesOneTrack)
{
    const std::size_t n = 22050;
    Prism::SpectralEncoder encoder(configured(44100, 440));
    ASSERT_TRUE(encoder.analyse(mono(sine(n, 440, 44100)), 0, 1, true));
    int checked = 0;
    for (std::size_t j = 0; j < encoder.frames().size(); ++j)
    {
        if (!inside(encoder, j, n))
            continue;
        ++checked;
        const auto& frame = encoder.frames()[j];
        ASSERT_EQ(frame.freqs.size(), 1u) << "frame " << j;
        EXPECT_NEAR(frame.freqs[0], 440, 0.05);
        EXPECT_NEAR(frame.mags[0], 0.5, 0.001);
        const auto& peak = encoder.peaks()[j][0];
        // A link back is required only if the frame before is fully inside too. The first inside
        // frame follows one that begins in the zeros, whose peak may differ.
        if (j > 0 && inside(encoder, j - 1, n))
        {
            EXPECT_NE(peak.previous, nullptr);
        }
    }
    EXPECT_GT(checked, 40);
}

// --- refitting, subtraction, ordering ----------------------------------------

namespace
{

// One frame holding exactly two sines, with their partials as given.
Prism::SpectralEncoder two_sine_frame(float second_mag, float second_phase)
{
    Prism::SpectralEncoder encoder(configured(44100, 440));
    const auto a = sine(1763, 440, 44100, 0.5, 1.0);
    const auto b = sine(1763, 1234.5, 44100, 0.2, 2.0);
    encoder.frames().resize(1);
    auto& frame = encoder.frames()[0];
    frame.samples = mixed(a, b);
    // The weaker partial comes first, so that the refit's reordering shows. Both frequencies are
    // exact as floats, which lets a test compare them for equality. No spectrum is set: the refit
    // has the samples to work from.
    frame.freqs = { 1234.5f, 440 };
    frame.mags = { second_mag, 0.5f };
    frame.phases = { second_phase, 1.0f };
    return encoder;
}

} // namespace

TEST(EncoderRefit, ExactPartialsComeBackUnchangedByDecreasingMagnitude)
{
    auto encoder = two_sine_frame(0.2f, 2.0f);
    encoder.refit_partials(1);
    const auto& frame = encoder.frames()[0];
    ASSERT_EQ(frame.freqs, std::vector<float>({ 440, 1234.5f }));
    EXPECT_NEAR(frame.mags[0], 0.5, 1e-5);
    EXPECT_NEAR(frame.mags[1], 0.2, 1e-5);
    EXPECT_LT(phase_distance(frame.phases[0], 1.0), 1e-4);
    EXPECT_LT(phase_distance(frame.phases[1], 2.0), 1e-4);
}

TEST(EncoderRefit, WrongMagnitudeAndPhaseAreFittedToTheSamples)
{
    auto encoder = two_sine_frame(0.35f, 0.5f);
    encoder.refit_partials(1);
    const auto& frame = encoder.frames()[0];
    ASSERT_EQ(frame.freqs.size(), 2u);
    // Index 1 is the 1234.5 Hz sine, because the stronger one at 440 Hz sorts ahead of it. The fit
    // has to get from 0.35 to 0.2 and from phase 0.5 to 2.0.
    EXPECT_NEAR(frame.mags[1], 0.2, 1e-4);
    EXPECT_LT(phase_distance(frame.phases[1], 2.0), 1e-3);

    auto untouched = two_sine_frame(0.35f, 0.5f);
    untouched.refit_partials(0); // level 0 refits nothing
    EXPECT_EQ(untouched.frames()[0].mags, std::vector<float>({ 0.35f, 0.5f }));
}

TEST(EncoderSubtraction, ResidualLosesTheSinesButNeverGoesBelowZero)
{
    const std::size_t n = 22050;
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.analyse_frames(mono(mixed(sine(n, 440, 44100), noise(n, 0.001))), 0);
    // The order matters: links need peaks, tracks need links, and the partials that are refitted
    // and then subtracted come from the tracks.
    encoder.find_peaks();
    encoder.connect_peaks();
    encoder.keep_tracks();
    encoder.refit_partials(1);
    const std::size_t j = 20;
    // This has to be a copy, because subtract_sines() changes the spectrum in place.
    const std::vector<float> before = encoder.frames()[j].spectrum;
    encoder.subtract_sines();
    const auto& after = encoder.frames()[j].spectrum;
    const std::size_t bin = std::size_t(440.0 * 8192 / 44100 + 0.5);
    const double mag_before = std::hypot(before[2 * bin], before[2 * bin + 1]);
    const double mag_after = std::hypot(after[2 * bin], after[2 * bin + 1]);
    EXPECT_LT(mag_after, mag_before * 0.01);
    // Each bin keeps its phase: it is the old value scaled by [0, 1].
    for (std::size_t k = 0; k < 4096; ++k)
    {
        // The dot product of the old and new complex value turns negative if the bin was flipped,
        // so a subtraction that overshoots zero fails here.
        const double dot = double(after[2 * k]) * before[2 * k] + double(after[2 * k + 1]) * before[2 * k + 1];
        ASSERT_GE(dot, 0) << "bin " << k;
        ASSERT_LE(std::hypot(after[2 * k], after[2 * k + 1]), std::hypot(before[2 * k], before[2 * k + 1]) + 1e-6);
    }
}

TEST(EncoderSubtraction, BinsOfZeroStayZero)
{
    // 440 Hz lies at bin 81.7 and the Hann window spreads it about 9 bins to each side, so the
    // sine at bin 80 far exceeds this 1e-6.
    auto encoder = with_spectrum({ { 80, 1e-6f } }); // far below the partial
    auto& frame = encoder.frames()[0];
    frame.freqs = { 440 };
    frame.mags = { 0.5f };
    frame.phases = { 0 };
    encoder.subtract_sines();
    // Scaling an empty bin by a ratio to its own magnitude would be 0 / 0. NaN is not equal to 0,
    // so the comparison catches that as well.
    for (float v : frame.spectrum)
        ASSERT_EQ(v, 0.0f); // the small bin fell to 0, the empty ones made no NaN
}

TEST(EncoderOrdering, SortsByFrequencyAndDropsUnusableMagnitudes)
{
    Prism::SpectralEncoder encoder(configured(44100, 440));
    encoder.frames().resize(1);
    auto& frame = encoder.frames()[0];
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    frame.freqs = { 900, 100, 500, 700, 300, 800, 200 };
    frame.mags = { 0.9f, 0.1f, 0.0f, inf, -0.3f, nan, denormal };
    // The phases are the frequencies over 100, so one parted from its partial stands out. The
    // negative magnitude stays because it is an ordinary finite number; zero, infinity, NaN and
    // the denormal go.
    frame.phases = { 9, 1, 5, 7, 3, 8, 2 };
    encoder.order_partials();
    EXPECT_EQ(frame.freqs, std::vector<float>({ 100, 300, 900 }));
    EXPECT_EQ(frame.mags, std::vector<float>({ 0.1f, -0.3f, 0.9f }));
    EXPECT_EQ(frame.phases, std::vector<float>({ 1, 3, 9 }));
}

// --- noise -------------------------------------------------------------------

TEST(EncoderNoise, SilenceGivesThirtyTwoZeroBands)
{
    Prism::SpectralEncoder encoder(configured(44100, 440));
    ASSERT_TRUE(encoder.analyse(mono(std::vector<float>(5000, 0.0f)), 0, 1, true));
    for (const auto& frame : encoder.frames())
    {
        // After analyse() the spectrum holds 32 noise bands in place of the 8194 floats left by
        // analyse_frames(), so anything that needs bins has to run before the noise measurement.
        EXPECT_EQ(frame.spectrum, std::vector<float>(32, 0.0f));
        EXPECT_TRUE(frame.freqs.empty());
    }
}

// White noise of deviation s has the band amplitude s sqrt(2 / mix_freq) in
// every band; bands above half the sample rate stay 0.
TEST(EncoderNoise, WhiteNoiseGivesItsDensityInEveryBandBelowNyquist)
{
    for (float mix_freq : { 44100.0f, 32000.0f })
    {
        const double deviation = 0.1;
        Prism::SpectralEncoder encoder(configured(mix_freq, 440));
        ASSERT_TRUE(encoder.analyse(mono(noise(std::size_t(mix_freq), deviation), mix_freq), 0, 1, false));
        std::vector<double> mean(32, 0.0);
        int frames = 0;
        for (std::size_t j = 0; j < encoder.frames().size(); ++j)
            if (inside(encoder, j, std::size_t(mix_freq)))
            {
                ++frames;
                for (std::size_t b = 0; b < 32; ++b)
                    mean[b] += encoder.frames()[j].spectrum[b];
            }
        // The variance s^2 spread evenly from 0 to mix_freq / 2 gives 2 s^2 / mix_freq per Hz, and
        // the amplitude is its root: 0.1 * sqrt(2 / 44100) = 0.00067.
        const double expected = deviation * std::sqrt(2 / double(mix_freq));
        for (std::size_t b = 0; b < 32; ++b)
        {
            mean[b] /= frames;
            // Bands are 125 mel wide and start at 30 mel; this maps mel back to Hz. Band 0 runs
            // from about 19 to 103 Hz.
            const double lower_edge = 700 * (std::exp(double(b) * 125 / 1127 + 30.0 / 1127) - 1);
            const double upper_edge = 700 * (std::exp(double(b + 1) * 125 / 1127 + 30.0 / 1127) - 1);
            // At 32 kHz bands 29 to 31 start above 16 kHz and must be exactly 0. Band 28, from
            // 15.3 to 17.2 kHz, straddles the limit and gets neither check, like band 31 at 44.1
            // kHz.
            if (lower_edge > mix_freq / 2)
            {
                EXPECT_EQ(mean[b], 0) << mix_freq << " Hz, band " << b;
            }
            else if (b >= 2 && upper_edge < mix_freq / 2)
            {
                EXPECT_NEAR(mean[b], expected, expected * 0.15) << mix_freq << " Hz, band " << b;
            }
        }
    }
}
