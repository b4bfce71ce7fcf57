// The tvset-encode tool as a user runs it: a WAV file in, a ".tvset" file
// and "note: N" out, a clear failure without a file otherwise.

#include "../engine/encoder_files.h"
#include "../engine/encoder_signals.h"
#include "tools/common/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{

// Each test gets its own fixture object and therefore its own folder_, so the file names need to
// differ only within one test.
class TvsetEncode : public testing::Test
{
protected:
    std::string path(const std::string& name) const { return folder_.file(name); }

    void write_wav(const std::string& name, const std::vector<float>& samples, double rate = 44100)
    {
        // The samples become the only channel of a 24-bit file. ASSERT_TRUE needs a function that
        // returns void, so the helper reports a failed write itself instead of returning it.
        ASSERT_TRUE(vost::writeWavFile(juce::File(path(name)), { samples }, rate, 24));
    }

    // Runs the tool (after shell_prefix, in the same shell); its exit
    // status, its standard output in out.
    int run(const std::string& arguments, std::string& out, const std::string& shell_prefix = "") const
    {
        // The prefix and the tool share one shell line, so a prefix such as "ulimit -v 250000; "
        // limits the tool as well. Standard error is dropped here, which keeps out to what the
        // tool prints on standard output.
        const std::string command = shell_prefix + std::string(TVSET_ENCODE_PATH) + " " + arguments + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        // A real exit status lies in 0 to 255, so -1 can't be mistaken for one that a test
        // expects.
        if (pipe == nullptr)
            return -1;
        // fgets hands over at most 255 characters at a time, or one line, and the pieces are
        // joined in out. Clearing it first lets a test reuse the same string for several runs.
        std::array<char, 256> chunk {};
        out.clear();
        while (std::fgets(chunk.data(), int(chunk.size()), pipe) != nullptr)
            out += chunk.data();
        // pclose waits for the shell and returns a wait status, not an exit code: WEXITSTATUS
        // extracts the code, and an end by signal becomes -1.
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::shared_ptr<Prism::WavSet> load(const std::string& file) { return EncoderFiles::load_set_file(file); }

    test_models::TempFolder folder_;
};

} // namespace

TEST_F(TvsetEncode, DetectsTheNoteAndWritesALoadableSource)
{
    // One second of a 220 Hz saw. MIDI note 69 is 440 Hz, so an octave lower is 69 - 12 = 57, the
    // note expected below.
    write_wav("Saw.wav", EncoderSignals::saw(44100, 220, 44100));
    std::string out;
    ASSERT_EQ(run(path("Saw.wav") + " " + path("Saw.tvset"), out), 0);
    // Only this line is searched for, so the tool may print more when it detects the note itself.
    // The set's name is expected to be the file's name without its extension.
    EXPECT_NE(out.find("note: 57\n"), std::string::npos) << out;
    const auto set = load(path("Saw.tvset"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, "Saw");
    ASSERT_EQ(set->waves.size(), 1u);
    EXPECT_EQ(set->waves[0].midi_note, 57);
    EXPECT_EQ(set->waves[0].audio->loop_type, Prism::Audio::LoopNone);
}

TEST_F(TvsetEncode, GivenNoteAndLoopAreStored)
{
    write_wav("Pad.wav", EncoderSignals::saw(44100, 261.63, 44100));
    std::string out;
    // The loop lies inside the 44100 samples of the file. With the note given, the output has to
    // be exactly one line, unlike in the detection test.
    ASSERT_EQ(run("--note 60 --loop 4410 30000 --no-normalize " + path("Pad.wav") + " " + path("Pad.tvset"), out), 0);
    EXPECT_EQ(out, "note: 60\n");
    const auto set = load(path("Pad.tvset"));
    ASSERT_NE(set, nullptr);
    const auto& model = *set->waves[0].audio;
    EXPECT_EQ(set->waves[0].midi_note, 60);
    // Note 60 is 440 x 2^((60 - 69) / 12) = 261.63 Hz, so the stored fundamental follows from the
    // given note. The loop points come back in samples of the input, not in frames.
    EXPECT_NEAR(model.fundamental_freq, 261.63, 0.01);
    EXPECT_EQ(model.loop_type, Prism::Audio::LoopFrameForward);
    EXPECT_EQ(model.original_loop_start, 4410);
    EXPECT_EQ(model.original_loop_end, 30000);
    // --no-normalize leaves the level alone, so the stored gain is 0 dB.
    EXPECT_EQ(model.original_samples_norm_db, 0);
}

TEST_F(TvsetEncode, FailuresExitNonZeroWithoutAFile)
{
    write_wav("Silence.wav", std::vector<float>(22050, 0.0f));
    // 1000 samples are enough for a readable file but far fewer than the loop end of 5000 asked
    // for below.
    write_wav("Short.wav", EncoderSignals::saw(1000, 220, 44100));
    std::string out;
    struct Case
    {
        const char* what;
        std::string arguments;
        int status;
    };
    // Status 1 means the command line was understood but the work failed; 2 means the command line
    // itself was wrong. Note 128 is one above the highest MIDI note.
    const Case cases[] = {
        { "undetectable pitch", path("Silence.wav") + " " + path("out.tvset"), 1 },
        { "missing input", path("Missing.wav") + " " + path("out.tvset"), 1 },
        { "loop beyond the sample", "--loop 0 5000 " + path("Short.wav") + " " + path("out.tvset"), 1 },
        { "note out of range", "--note 128 " + path("Short.wav") + " " + path("out.tvset"), 2 },
        { "note not a number", "--note A4 " + path("Short.wav") + " " + path("out.tvset"), 2 },
        { "one file only", path("Short.wav"), 2 },
        { "unknown option", "--fast " + path("Short.wav") + " " + path("out.tvset"), 2 },
    };
    for (const Case& c : cases)
    {
        // Every case that names an output names the same out.tvset, so a file left by one case
        // would also fail the checks of those after it.
        EXPECT_EQ(run(c.arguments, out), c.status) << c.what;
        EXPECT_FALSE(fs::exists(path("out.tvset"))) << c.what;
    }
}

TEST_F(TvsetEncode, TooLittleMemoryIsAFailureWithoutAFile)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // Two minutes need several hundred megabytes of spectra; the tool itself
    // starts in well under the 250 MB of address space it is given here.
    write_wav("Long.wav", EncoderSignals::sine(44100 * 120, 220, 44100));
    std::string out;
    // The note is given so that pitch detection can't be the reason for the failure. Status 1 also
    // shows that the tool reported the shortage itself and did not die of a signal, and the empty
    // output that no note was announced for a set that was never written.
    EXPECT_EQ(run("--note 57 " + path("Long.wav") + " " + path("Long.tvset"), out, "ulimit -v 250000; "), 1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(path("Long.tvset")));
    // The tool itself runs within the same limit.
    EXPECT_EQ(run("--help", out, "ulimit -v 250000; "), 0);
}

TEST_F(TvsetEncode, AStereoFileIsMixedDownToMono)
{
    // Left holds A3 and A2, right A3 and A2 upside down: the mean is A3 alone.
    const auto a3 = EncoderSignals::saw(44100, 220, 44100);
    const auto a2 = EncoderSignals::saw(44100, 110, 44100);
    std::vector<float> left(a3.size()), right(a3.size());
    for (std::size_t i = 0; i < a3.size(); ++i)
    {
        // The halves keep the sums in range. Averaging the channels gives 0.5 x a3, because the a2
        // parts cancel; either channel alone still holds the 110 Hz saw, an octave below the
        // expected note 57.
        left[i] = 0.5f * (a3[i] + a2[i]);
        right[i] = 0.5f * (a3[i] - a2[i]);
    }
    ASSERT_TRUE(vost::writeWavFile(juce::File(path("Stereo.wav")), { left, right }, 44100, 24));
    std::string out;
    ASSERT_EQ(run(path("Stereo.wav") + " " + path("Stereo.tvset"), out), 0);
    EXPECT_NE(out.find("note: 57\n"), std::string::npos) << out;
    std::string help;
    ASSERT_EQ(run("--help", help), 0);
    EXPECT_NE(help.find("mixed down to mono"), std::string::npos) << help;
}

TEST_F(TvsetEncode, ARecordingWithoutAClearPitchAsksForTheNote)
{
    write_wav("Sea.wav", EncoderSignals::noise(2 * 44100, 0.2, 9));
    std::string out;
    // The command becomes { tool ... 2>&1; } 2>/dev/null. The inner redirection joins standard
    // error to the pipe, and the one that run appends applies only to the group, so it no longer
    // hides the message.
    EXPECT_EQ(run(path("Sea.wav") + " " + path("Sea.tvset") + " 2>&1; }", out, "{ "), 1); // the error text too
    EXPECT_NE(out.find("no clear pitch"), std::string::npos) << out;
    EXPECT_NE(out.find("--note N"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(path("Sea.tvset")));
    // The same noise encodes once the note is given, so the failure above came from the pitch and
    // not from the file.
    EXPECT_EQ(run("--note 60 " + path("Sea.wav") + " " + path("Sea.tvset"), out), 0);
    EXPECT_TRUE(fs::exists(path("Sea.tvset")));
}
