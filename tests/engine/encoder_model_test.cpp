// From analysed frames to a model of 16-bit codes, and the model tools that
// measure, normalise and retune a finished model.

#include "engine/audio.h"
#include "engine/decode_tables.h"
#include "engine/encoder/model_tools.h"
#include "engine/encoder/spectral_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{

// Builds small models by two routes and compares their codes with values worked out by hand. The
// encoder tests either analyse a buffer or write straight into frames(), then call build_model and
// read the result. The tool tests do without the encoder: frame_of turns ratios and magnitudes
// into codes, and a tool then measures the frames or changes them in place. Both routes share two
// scales, on which ratio 1 is code 18000 and magnitude 1 is code 32768 with 64 steps to the
// decibel, so the tolerances follow from the size of a step.
constexpr double pi = 3.141592653589793;

Prism::SpectralEncoder encoder_at(double fundamental)
{
    Prism::EncoderSettings settings;
    // The buffer holds no samples; it only hands over the channel count, the sample rate and the
    // bit depth.
    settings.configure(Prism::PcmBuffer({}, 1, 44100, 16), fundamental);
    return Prism::SpectralEncoder(settings);
}

std::uint16_t ratio_code(double ratio)
{
    return std::uint16_t(Prism::freq_to_code(ratio));
}

std::uint16_t mag_code(double mag)
{
    // 1280 steps per factor of ten are 64 per dB. The added 0.5 makes the truncating int
    // conversion round to nearest: 0.5 gives 32768.5 - 385.3 = 32383.2, so 32383. The magnitude
    // must be above 0, since the logarithm of 0 has no integer value.
    return std::uint16_t(int(std::log10(mag) * 1280 + 32768.5));
}

// A frame with the given partials (ratio, magnitude) and 32 noise bands of
// the given amplitude.
Prism::SpectralFrame frame_of(std::vector<std::pair<double, double>> partials, double noise = 0)
{
    Prism::SpectralFrame frame;
    for (auto [ratio, mag] : partials)
    {
        frame.freqs.push_back(ratio_code(ratio));
        // A magnitude of 0 has no logarithm, so it bypasses mag_code and becomes code 0.
        frame.mags.push_back(mag > 0 ? mag_code(mag) : 0);
        frame.phases.push_back(0);
    }
    // 768 is what mag_code gives for 1e-25 (32768 - 25 x 1280), so a frame without noise still has
    // its 32 bands but adds practically no energy.
    frame.noise.assign(32, noise > 0 ? mag_code(noise) : 768);
    return frame;
}

} // namespace

// --- model output ------------------------------------------------------------

TEST(EncoderModel, SilenceGivesFramesWithoutPartialsAndNoiseCodes768)
{
    auto encoder = encoder_at(440);
    ASSERT_TRUE(encoder.analyse(Prism::PcmBuffer(std::vector<float>(8000, 0.0f), 1, 44100, 16), 0, 1, true));
    const auto model = encoder.build_model();
    ASSERT_EQ(model->frames.size(), encoder.frames().size());
    for (const auto& frame : model->frames)
    {
        EXPECT_TRUE(frame.freqs.empty());
        EXPECT_EQ(frame.noise, std::vector<std::uint16_t>(32, 768));
    }
    EXPECT_EQ(model->fundamental_freq, 440);
    EXPECT_EQ(model->mix_freq, 44100);
    EXPECT_EQ(model->zeropad, 4);
    EXPECT_FLOAT_EQ(model->frame_step_ms, 10);
    EXPECT_EQ(model->zero_values_at_start, 1543);
    // The count includes the zeros put in front, while original_samples below keeps just the 8000
    // samples passed in.
    EXPECT_EQ(model->sample_count, 8000 + 1543);
    EXPECT_EQ(model->original_samples.size(), 8000u);
    EXPECT_EQ(model->loop_type, Prism::Audio::LoopNone);
}

TEST(EncoderModel, PartialsBecomeCodesRelativeToTheFundamental)
{
    auto encoder = encoder_at(200);
    // The frame is made by hand instead of by analyse, so the partials' values are known exactly.
    encoder.frames().resize(1);
    auto& frame = encoder.frames()[0];
    // At the fundamental, an octave up, far below and far above the code range.
    frame.freqs = { 200, 400, 5, 600000 };
    frame.mags = { 1, 0.5f, 1, 1 };
    frame.phases = { 1.5f, 0, 0, 0 };
    frame.spectrum.assign(32, 0.0f);
    const auto model = encoder.build_model();
    const auto& out = model->frames[0];
    // 5 Hz is ratio 0.025 and 600000 Hz is ratio 3000. Both partials are dropped rather than
    // clamped, and their magnitudes and phases go with them, so the three lists stay parallel.
    ASSERT_EQ(out.freqs, std::vector<std::uint16_t>({ 18000, ratio_code(2) }));
    EXPECT_EQ(out.mags, std::vector<std::uint16_t>({ 32768, 32383 })); // 0.5 is 385 steps of 1/64 dB down
    ASSERT_EQ(out.phases.size(), 2u);
    // Code 18000 decodes one float step below the fundamental: the phase is
    // moved by that difference over half a frame, which is far below a step.
    EXPECT_EQ(out.phases[0], std::uint16_t(1.5 / (2 * pi) * 65536 + 0.5));
}

TEST(EncoderModel, LoopNeedsATypeAndTwoPositions)
{
    struct Case
    {
        int type, start, end;
        bool looped;
    };
    // Position 0 is valid, even for start and end alike, while -1 stands for a position that is
    // not set. A loop lacking its type or a position is dropped whole: type, start and end all
    // come out as 0.
    const Case cases[] = { { 1, 100, 200, true }, { 2, 0, 0, true }, { 1, -1, 200, false }, { 0, 100, 200, false } };
    for (const Case& c : cases)
    {
        auto encoder = encoder_at(440);
        encoder.set_loop_points(c.type, c.start, c.end);
        const auto model = encoder.build_model();
        EXPECT_EQ(model->loop_type, c.looped ? c.type : 0) << c.type << " " << c.start;
        EXPECT_EQ(model->loop_start, c.looped ? c.start : 0);
        EXPECT_EQ(model->loop_end, c.looped ? c.end : 0);
    }
}

// --- model tools -------------------------------------------------------------

TEST(ModelTools, BandWidthsCoverTheBandsUpToNyquist)
{
    const auto widths = Prism::ModelTools::band_widths(48000);
    ASSERT_EQ(widths.size(), 32u);
    // One bin is about 11.72 Hz. The widths are whole numbers of bins, but as rounded floats they
    // can fall just below a multiple, where fmod gives nearly a full bin instead of nearly 0; the
    // check accepts both ends.
    const double bin = 48000.0 / 4096;
    for (float w : widths)
        EXPECT_EQ(std::fmod(double(w), bin) < 1e-3 || std::fmod(double(w), bin) > bin - 1e-3, true) << w;
    // From 18.88 Hz to the Nyquist frequency, within a bin at each end.
    EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0), 24000 - 18.88, 2 * bin);
}

TEST(ModelTools, EnergyIsHalfThePartialPowerPlusTheWeightedNoise)
{
    const auto widths = Prism::ModelTools::band_widths(48000);
    const auto frame = frame_of({ { 1, 1.0 }, { 2, 0.5 } }, 0.01);
    // Each band adds its width times its amplitude squared. With about 23981 Hz in total and 0.01
    // squared, that is close to 2.4, next to 0.625 from the two partials.
    const double noise = std::accumulate(widths.begin(), widths.end(), 0.0) * 0.01 * 0.01;
    // Codes are 1/64 dB steps: magnitudes within 0.1 %, energies within 0.2 %.
    const double expected = 0.5 * (1 + 0.25) + noise;
    EXPECT_NEAR(Prism::ModelTools::frame_energy(widths, frame), expected, expected * 0.002);
    auto short_noise = frame;
    // With 31 bands against 32 widths the result is exactly 0: the partials are not counted
    // either.
    short_noise.noise.resize(31);
    EXPECT_EQ(Prism::ModelTools::frame_energy(widths, short_noise), 0);
}

TEST(ModelTools, AverageEnergyOverAllFramesOrTheLoop)
{
    Prism::Audio model;
    // Without frames there is nothing to divide by, and the answer is NaN rather than 0.
    EXPECT_TRUE(std::isnan(Prism::ModelTools::average_energy(model)));
    for (double mag : { 1.0, 2.0, 3.0, 4.0 })
        model.frames.push_back(frame_of({ { 1, mag } }));
    model.frames[3].noise.clear(); // adds nothing, still counts
    // The fourth frame has no noise bands, so its energy is 0, but it stays in the divisor: 0.5 x
    // 14 / 4 = 1.75.
    EXPECT_NEAR(Prism::ModelTools::average_energy(model), 0.5 * (1 + 4 + 9) / 4, 0.002 * 7 / 4);

    model.loop_type = Prism::Audio::LoopFrameForward;
    model.loop_start = 1;
    model.loop_end = 2;
    // Both loop ends are included, so frames 1 and 2 give 0.5 x 13 / 2 = 3.25.
    EXPECT_NEAR(Prism::ModelTools::average_energy(model), 0.5 * (4 + 9) / 2, 0.002 * 6.5 / 2);
    model.loop_end = 10; // beyond the frames: to the end
    EXPECT_NEAR(Prism::ModelTools::average_energy(model), 0.5 * (4 + 9) / 3, 0.002 * 6.5 / 3);
}

TEST(ModelTools, ScalingShiftsEveryMagnitudeAndNoiseCode)
{
    struct Case
    {
        double factor;
        int shift;
        float norm_db;
    };
    // For factor 0 the codes move by log10(1e-25) x 1280 = -32000, whereas the recorded level
    // change stops at -200 dB.
    const Case cases[] = {
        { 2, 385, 6.0206f },     // 20 log10 2 = 6.02 dB at 1/64 dB per step
        { 0.5, -385, -6.0206f },
        { 0, -32000, -200.0f },  // the 1e-25 floor
    };
    for (const Case& c : cases)
    {
        Prism::Audio model;
        model.frames.push_back(frame_of({ { 1, 1.0 }, { 3, 1e-3 } }, 1e-4));
        // 65500 + 385 would pass 65535, so this partial exercises the upper clamp; at factor 0 the
        // partial of 1e-3 (code 28928) exercises the lower one.
        model.frames[0].mags.push_back(65500);
        // Keeps the frequencies as many as the magnitudes.
        model.frames[0].freqs.push_back(40000);
        const auto before = model.frames[0];
        Prism::ModelTools::scale_amplitudes(model, c.factor);
        const auto& after = model.frames[0];
        for (std::size_t i = 0; i < before.mags.size(); ++i)
            EXPECT_EQ(after.mags[i], std::clamp(int(before.mags[i]) + c.shift, 0, 65535)) << c.factor;
        for (std::size_t b = 0; b < 32; ++b)
            EXPECT_EQ(after.noise[b], std::clamp(int(before.noise[b]) + c.shift, 0, 65535)) << c.factor;
        EXPECT_EQ(after.freqs, before.freqs);
        EXPECT_NEAR(model.original_samples_norm_db, c.norm_db, 1e-4) << c.factor;
    }
}

TEST(ModelTools, NormalisingEnergyPointTwoHalvesTheAmplitudes)
{
    Prism::Audio model;
    model.frames.push_back(frame_of({ { 1, 1.0 } }));
    Prism::ModelTools::normalise_level(model, 0.2); // sqrt(0.05 / 0.2) = 0.5
    EXPECT_EQ(model.frames[0].mags[0], 32768 - 385);
}

TEST(ModelTools, TuningFactorUsesTheStrongestPartialNearTheFundamentalInTheMiddleFrames)
{
    Prism::Audio model;
    // The lambda lets the factor be checked as well: a failed search still overwrites the 0 with a
    // neutral 1.
    EXPECT_FALSE([&] {
        double factor = 0;
        const bool found = Prism::ModelTools::tuning_factor(model, factor);
        EXPECT_EQ(factor, 1);
        return found;
    }());

    for (int i = 0; i < 10; ++i)
    {
        // The middle frames (40 % to 60 %: 4, 5, 6) hold a stronger partial at
        // ratio 1.3 and at 0.8, both outside the fundamental's window.
        const bool middle = i >= 4 && i <= 6;
        model.frames.push_back(middle ? frame_of({ { 0.8, 2.0 }, { 1.01, 0.5 }, { 1.3, 1.0 } })
                                      : frame_of({ { 1.2, 1.0 } }));
    }
    double factor = 0;
    ASSERT_TRUE(Prism::ModelTools::tuning_factor(model, factor));
    // Only the partial at 1.01 may decide, although it is the weakest of its frame; the factor is
    // what brings it back to ratio 1.
    EXPECT_NEAR(factor, 1 / 1.01, 1e-4);

    Prism::ModelTools::retune(model, factor);
    EXPECT_EQ(model.frames[5].freqs[1], 18000); // the fundamental's own code
    EXPECT_EQ(model.fundamental_freq, 0);       // the reference stays
}

TEST(ModelTools, RetuningClampsToTheCodeRange)
{
    Prism::Audio model;
    model.frames.push_back(frame_of({ { 0.06, 1.0 }, { 2000, 1.0 } }));
    // 0.06 halved is 0.03, below the lowest code, so it stops at 0. The other partial goes down to
    // about 1000 here, and the factor 4 below takes it to about 4000, past the top of the range.
    Prism::ModelTools::retune(model, 0.5);
    EXPECT_EQ(model.frames[0].freqs[0], 0);
    Prism::ModelTools::retune(model, 4);
    EXPECT_EQ(model.frames[0].freqs[1], 65535);
}

TEST(ModelTools, FrameFundamentalFromUpToThreeHarmonics)
{
    const auto frame = frame_of({ { 1.0, 1.0 }, { 2.04, 1.0 }, { 3.0, 2.0 } });
    double weight = 0;
    EXPECT_NEAR(frame.estimate_fundamental(1, &weight), 1.0, 1e-4);
    EXPECT_NEAR(weight, 1.0, 1e-4);
    EXPECT_NEAR(frame.estimate_fundamental(2, &weight), (1.0 + 1.02) / 2, 1e-4);
    // Each partial is divided by its harmonic number and weighted by its magnitude: 2.04 / 2 =
    // 1.02 counts once and 3.0 / 3 = 1.0 twice. The returned weight is the sum of the magnitudes,
    // here 4.
    EXPECT_NEAR(frame.estimate_fundamental(3, &weight), (1.0 + 1.02 + 2.0) / 4, 1e-4);
    EXPECT_NEAR(weight, 4.0, 4.0 * 0.001);
    weight = -1;
    // A request for four harmonics gives the neutral ratio 1 and leaves the weight untouched,
    // which the preset -1 shows.
    EXPECT_EQ(frame.estimate_fundamental(4, &weight), 1);
    EXPECT_EQ(weight, -1);
}

TEST(ModelTools, SmoothedRetuningWithAmountZeroPutsEveryFrameOnTheFundamental)
{
    Prism::Audio model;
    model.frame_step_ms = 10;
    for (double ratio : { 0.98, 1.0, 1.03, 1.01 })
        model.frames.push_back(frame_of({ { ratio, 1.0 } }));
    // The last argument is the amount; at 0 nothing of the drift between 0.98 and 1.03 remains.
    Prism::ModelTools::retune_smoothed(model, 1, 25, 0);
    for (const auto& frame : model.frames)
        EXPECT_NEAR(double(frame.freqs[0]), 18000, 1) << frame.freqs[0];
}
