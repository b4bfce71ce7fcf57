// The sample encoding driver end to end: a sample becomes a ".tvset" file of
// one wave, with its note, frame positions, tuning and level; bad input,
// cancellation and write failures leave no file.

#include "engine/decode_tables.h"
#include "engine/encoder/encode_wav_set.h"
#include "engine/encoder/model_tools.h"
#include "engine/wav_set.h"

#include "encoder_files.h"
#include "encoder_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

using namespace EncoderSignals;

namespace
{

// Runs the driver on files in a folder of the test's own. GoogleTest builds a new fixture object
// for each test, so files() can be compared with an exact list, and a stray temporary file fails
// the test as well.
class EncoderDriver : public testing::Test
{
protected:
    std::string path(const std::string& name) const { return folder_.file(name); }
    std::vector<std::string> files() const { return folder_.files(); }
    static std::shared_ptr<Prism::WavSet> load(const std::string& file) { return EncoderFiles::load_set_file(file); }

    struct Call
    {
        std::vector<float> samples;
        int channels = 1;
        float mix_freq = 44100;
        int start = 0;
        // Sets a position in the model and does not cut the analysis: the stereo test leaves it at
        // 0 and still gets the whole channel back.
        int end = 0;
        int loop_type = 0;
        int loop_start = -1;
        int loop_end = -1;
        bool normalise = false;
        bool auto_pitch = false;
        std::function<bool()> cancel;
        // This and midi_note are written by the driver through pointers. Their odd starting values
        // let a test tell a result that was left alone from one that was reported.
        float norm_db = 123;
        int midi_note = -100;
    };

    // Takes the call by non-const reference because results land in it. A Call used twice keeps
    // its settings and the results of the run before.
    Prism::EncodeResult encode(Call& c, const std::string& file)
    {
        return Prism::encode_wav_set(c.samples, c.channels, 16, c.start, c.end, c.mix_freq, c.loop_type,
                                     c.loop_start, c.loop_end, c.normalise, &c.norm_db, c.auto_pitch, "Test Saw",
                                     file, &c.midi_note, c.cancel);
    }

    test_models::TempFolder folder_;
};

// Partial magnitudes of a model frame near each of the first `count`
// harmonics of freq (Hz), 0 where there is none.
std::vector<double> harmonic_levels(const Prism::Audio& model, std::size_t frame, double freq, int count)
{
    std::vector<double> levels(std::size_t(count), 0.0);
    const auto& f = model.frames[frame];
    for (std::size_t i = 0; i < f.freqs.size(); ++i)
    {
        // The model stores a frequency as a code for its ratio to the fundamental, so the decoded
        // value has to be multiplied to get Hz.
        const double hz = Prism::DecodeTables::decode_freq(f.freqs[i]) * double(model.fundamental_freq);
        // With freq = 220, 659.5 Hz rounds to harmonic 3 and counts, while 650 Hz also rounds to 3
        // but is 10 Hz off and is ignored. Testing k >= 1 keeps the index k - 1 from going below
        // 0; of several partials near one harmonic the strongest wins.
        const int k = int(std::lround(hz / freq));
        if (k >= 1 && k <= count && std::fabs(hz - k * freq) < 1)
            levels[std::size_t(k - 1)] = std::max(levels[std::size_t(k - 1)],
                                                  double(Prism::DecodeTables::decode_mag(f.mags[i])));
    }
    return levels;
}

} // namespace

TEST_F(EncoderDriver, SawtoothIsEncodedAtItsDetectedNote)
{
    Call c;
    c.samples = saw(3 * 44100, 220, 44100);
    c.end = int(c.samples.size());
    c.auto_pitch = true;
    testing::internal::CaptureStdout();
    const auto result = encode(c, path("saw.tvset"));
    // Taken back before the first assertion that can leave the test, so standard output is
    // restored whatever follows.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.ok()) << result.message;
    double detected = -1;
    int rounded = -1;
    double fundamental = 0;
    // sscanf returns 3 only if the fixed text up to the third number matches too. The closing full
    // stop is not covered by that count.
    ASSERT_EQ(std::sscanf(printed.c_str(), "Detected midi note %lf, rounded to %d, fundamental frequency %lf.",
                          &detected, &rounded, &fundamental),
              3)
        << printed;
    // 220 Hz is an octave below 440 Hz, which is note 69, hence 57.
    EXPECT_NEAR(detected, 57, 0.05);
    EXPECT_EQ(rounded, 57);
    EXPECT_NEAR(fundamental, 220, 0.005);
    EXPECT_EQ(c.midi_note, 57);
    EXPECT_EQ(c.norm_db, 123); // normalise off: untouched
    EXPECT_EQ(files(), std::vector<std::string>({ "saw.tvset" }));

    const auto set = load(path("saw.tvset"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, "Test Saw");
    EXPECT_EQ(set->short_name, "Test Saw");
    ASSERT_EQ(set->waves.size(), 1u);
    const auto& wave = set->waves[0];
    EXPECT_EQ(wave.midi_note, 57);
    EXPECT_EQ(wave.channel, 0);
    EXPECT_EQ(wave.velocity_range_min, 0);
    EXPECT_EQ(wave.velocity_range_max, 127);
    EXPECT_EQ(wave.path, "");
    ASSERT_NE(wave.audio, nullptr);
    const Prism::Audio& model = *wave.audio;
    EXPECT_NEAR(model.fundamental_freq, 220, 0.01);
    EXPECT_EQ(model.original_samples, c.samples);

    // What a listener hears: the first ten harmonics at their frequencies
    // and at the sawtooth's levels relative to the fundamental (-20 log10 k dB).
    const auto levels = harmonic_levels(model, model.frames.size() / 2, 220, 10);
    // The first level is the divisor for all ratios below. Harmonic 2 should come out at -6.0 dB
    // and harmonic 10 at -20 dB.
    ASSERT_GT(levels[0], 0);
    for (int k = 1; k <= 10; ++k)
    {
        ASSERT_GT(levels[std::size_t(k - 1)], 0) << "harmonic " << k;
        const double relative_db = 20 * std::log10(levels[std::size_t(k - 1)] / levels[0]);
        EXPECT_NEAR(relative_db, -20 * std::log10(k), 1.5) << "harmonic " << k;
    }
}

TEST_F(EncoderDriver, WithoutPitchDetectionTheSampleIsTakenAsA440)
{
    Call c;
    c.samples = saw(22050, 220, 44100);
    ASSERT_TRUE(encode(c, path("a.tvset")).ok());
    // The sample sounds an octave lower, but without detection its content has no say in the note.
    EXPECT_EQ(c.midi_note, 69);
    const auto set = load(path("a.tvset"));
    ASSERT_NE(set, nullptr);
    const auto& model = *set->waves[0].audio;
    EXPECT_EQ(set->waves[0].midi_note, 69);
    EXPECT_EQ(model.fundamental_freq, 440);
    EXPECT_GE(model.frame_size_ms, 39.9);
    // The sawtooth's fundamental is half the model's.
    const auto& middle = model.frames[model.frames.size() / 2];
    ASSERT_FALSE(middle.freqs.empty());
    // Partials are sorted by frequency, so the first is the lowest. Code 18000 stands for ratio 1
    // and a factor of e is 6000 codes, so ratio 0.5 gives 18000 - 4159 = 13841. Two codes are
    // about 0.03 %.
    EXPECT_NEAR(double(middle.freqs[0]), std::log(0.5) * 6000 + 18000, 2);
}

// A 222 Hz sawtooth is note 57 (220 Hz); tuning moves its fundamental
// partial onto the model's fundamental.
TEST_F(EncoderDriver, DetectedPitchTunesTheModelOntoTheNote)
{
    Call c;
    // 222 Hz is note 69 + 12 log2(222 / 440) = 57.16, which rounds to 57.
    c.samples = saw(44100, 222, 44100);
    c.auto_pitch = true;
    ASSERT_TRUE(encode(c, path("tuned.tvset")).ok());
    EXPECT_EQ(c.midi_note, 57);
    const auto set = load(path("tuned.tvset"));
    ASSERT_NE(set, nullptr);
    const auto& model = *set->waves[0].audio;
    const auto& middle = model.frames[model.frames.size() / 2];
    ASSERT_FALSE(middle.freqs.empty());
    EXPECT_NEAR(double(middle.freqs[0]), 18000, 2); // untuned it would sit 54 codes higher
}

TEST_F(EncoderDriver, SamplePositionsBecomeFrames)
{
    // 0.25 s at 44.1 kHz, sized for 440 Hz: 441-sample steps, 1543 zeros in
    // front, 29 frames.
    Call c;
    c.samples = saw(11025, 220, 44100);
    c.start = 0;
    c.end = 11025;
    c.loop_type = Prism::Audio::LoopFrameForward;
    c.loop_start = 4410;
    c.loop_end = 11024; // the last sample: never one of the last two frames
    ASSERT_TRUE(encode(c, path("positions.tvset")).ok());
    auto set = load(path("positions.tvset"));
    ASSERT_NE(set, nullptr);
    const auto* model = set->waves[0].audio.get();
    ASSERT_EQ(model->frames.size(), 29u);
    EXPECT_EQ(model->start, 3); // rint((0 + 34.989) / 10)
    // The end is at 250 ms, so (250 + 34.989) / 10 = 28.499 rounds to 28. The loop start at 100 ms
    // gives 13.499 and so 13.
    EXPECT_EQ(model->end, 28);
    EXPECT_EQ(model->loop_type, Prism::Audio::LoopFrameForward);
    EXPECT_EQ(model->loop_start, 13);
    // Sample 11024 by itself would also map to 28. With frames 0 to 28, keeping off the last two
    // leaves 26 as the highest loop end.
    EXPECT_EQ(model->loop_end, 26);
    EXPECT_EQ(model->original_start, 0);
    EXPECT_EQ(model->original_end, 11025);
    EXPECT_EQ(model->original_loop_start, 4410);
    EXPECT_EQ(model->original_loop_end, 11024);

    // Positions within the zeros in front map to the first frames; a loop
    // with a negative position is no loop.
    c.start = -1;
    // This is the very first zero: (-34.989 + 34.989) / 10 = 0. The loop type is still forward
    // from the first run, so it is the negative loop start below that switches the loop off.
    c.end = -1543;
    c.loop_start = -5000;
    ASSERT_TRUE(encode(c, path("positions.tvset")).ok());
    // Replacing the set can free the first one, so model must not be used until it is fetched
    // again below.
    set = load(path("positions.tvset"));
    ASSERT_NE(set, nullptr);
    model = set->waves[0].audio.get();
    EXPECT_EQ(model->start, 3);
    EXPECT_EQ(model->end, 0);
    EXPECT_EQ(model->loop_start, 0);
    EXPECT_EQ(model->loop_type, Prism::Audio::LoopNone);
}

TEST_F(EncoderDriver, NormalisingBringsTheEnergyToTheReference)
{
    Call c;
    c.samples = saw(22050, 220, 44100, 0.05);
    c.normalise = true;
    ASSERT_TRUE(encode(c, path("loud.tvset")).ok());
    const auto set = load(path("loud.tvset"));
    ASSERT_NE(set, nullptr);
    const auto& model = *set->waves[0].audio;
    // The energy is measured on the model read back from the file, so the gain has to be part of
    // what was stored and not just a number reported to the caller.
    EXPECT_NEAR(Prism::ModelTools::average_energy(model), 0.05, 0.002);
    EXPECT_GT(c.norm_db, 0); // a quiet sample was raised
    EXPECT_EQ(c.norm_db, model.original_samples_norm_db);
}

TEST_F(EncoderDriver, StereoIsAnalysedFromTheFirstChannel)
{
    const auto left = saw(22050, 220, 44100);
    // Noise in the second channel makes a mix of the two, or the wrong pick, fail the exact
    // comparison with left.
    const auto right = noise(22050, 0.3);
    Call c;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        c.samples.push_back(left[i]);
        c.samples.push_back(right[i]);
    }
    c.channels = 2;
    ASSERT_TRUE(encode(c, path("stereo.tvset")).ok());
    const auto set = load(path("stereo.tvset"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->waves[0].audio->original_samples, left);
}

TEST_F(EncoderDriver, InputTheAnalysisCannotHandleIsRefusedWithoutAFile)
{
    struct Case
    {
        const char* what;
        std::vector<float> samples;
        int channels;
        float mix_freq;
        int loop_type;
    };
    const auto tone = sine(4000, 440, 44100);
    // Not-a-number needs its own case: it compares false with both limits, so a check written as
    // below the minimum or above the maximum would let it through.
    const Case cases[] = {
        { "empty sample", {}, 1, 44100, 0 },
        { "no channel", tone, 0, 44100, 0 },
        { "negative channel count", tone, -2, 44100, 0 },
        { "rate below 8 kHz", tone, 1, 7999, 0 },
        { "rate zero", tone, 1, 0, 0 },
        { "rate not a number", tone, 1, std::numeric_limits<float>::quiet_NaN(), 0 },
        { "rate infinite", tone, 1, std::numeric_limits<float>::infinity(), 0 },
        { "rate above 768 kHz", tone, 1, 1e6f, 0 },
        { "unknown loop type", tone, 1, 44100, 3 },
    };
    for (const Case& k : cases)
    {
        Call c;
        c.samples = k.samples;
        c.channels = k.channels;
        c.mix_freq = k.mix_freq;
        c.loop_type = k.loop_type;
        // With detection switched on, an untouched note shows that the refusal comes before the
        // pitch is looked for.
        c.auto_pitch = true;
        testing::internal::CaptureStderr();
        const auto result = encode(c, path("bad.tvset"));
        // GoogleTest allows one capture of stderr at a time, so this one has to end before the
        // next case starts its own.
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.code, Prism::EncodeResult::InvalidInput) << k.what;
        EXPECT_FALSE(result.message.empty()) << k.what;
        EXPECT_NE(printed.find(result.message), std::string::npos) << k.what;
        EXPECT_EQ(c.midi_note, -100) << k.what;
        EXPECT_TRUE(files().empty()) << k.what;
    }
}

TEST_F(EncoderDriver, CancelledEncodingLeavesNoFileButReportsTheNote)
{
    Call c;
    c.samples = saw(44100, 220, 44100);
    c.cancel = [] { return true; };
    EXPECT_EQ(encode(c, path("cancelled.tvset")).code, Prism::EncodeResult::Cancelled);
    // The note is reported before the analysis can be cancelled, so it survives; the level stays
    // untouched.
    EXPECT_EQ(c.midi_note, 69);
    EXPECT_EQ(c.norm_db, 123);

    // Cancelled during pitch detection: the detection fails, then the
    // analysis stops at its first question.
    c.auto_pitch = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(encode(c, path("cancelled.tvset")).code, Prism::EncodeResult::Cancelled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pitch detection failed\n");
    // -1 reports a failed detection, apart from the default 69 and the untouched -100. The failure
    // alone does not end the encoding: the result above is Cancelled.
    EXPECT_EQ(c.midi_note, -1);
    EXPECT_TRUE(files().empty());
}

TEST_F(EncoderDriver, FailedWriteIsReportedAndAnExistingFileIsReplacedWhole)
{
    Call c;
    c.samples = saw(11025, 220, 44100);
    testing::internal::CaptureStderr();
    const auto missing_folder = encode(c, path("no/such/folder/x.tvset"));
    // Ends the capture and drops the text, whose wording is not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing_folder.code, Prism::EncodeResult::WriteFailed);
    EXPECT_TRUE(files().empty());

    // A file that exists is replaced as a whole.
    std::ofstream(path("old.tvset")) << "not a sample set";
    ASSERT_TRUE(encode(c, path("old.tvset")).ok());
    // Loading succeeds only if the old text is gone, and the file list below shows that no second
    // file was left beside it.
    EXPECT_NE(load(path("old.tvset")), nullptr);
    EXPECT_EQ(files(), std::vector<std::string>({ "old.tvset" }));
}
