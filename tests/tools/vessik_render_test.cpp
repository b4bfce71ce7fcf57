// vessik-render as a user runs it: a note rendered at several rates and
// block sizes sounds at its pitch, at one level, and ends in silence; a MIDI
// file plays; a wrong command line fails clearly.

#include "tests/effects/AudioMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// The defaults stand for failure: exitCode stays -1 when the tool did not start, and rate and the
// channels stay empty when no WAV could be read.
struct Rendering
{
    int exitCode = -1;
    juce::String output; // what the tool printed
    double rate = 0.0;
    std::vector<float> left, right;
};

class VessikRender : public testing::Test
{
protected:
    // Declared before folder, which is initialised from it. TemporaryFile only picks an unused
    // name; SetUp makes a directory there and TearDown removes it with all that the test wrote.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    static Rendering run (juce::StringArray arguments, const juce::File& wav)
    {
        // arguments is a copy, so putting the program in front leaves the caller's list as it was.
        // The list goes to the process without a shell, so paths with spaces need no quotes.
        arguments.insert (0, VESSIK_RENDER_PATH);
        Rendering rendering;
        juce::ChildProcess tool;
        if (! tool.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return rendering;
        // Reading comes before waiting: it drains the pipe until the tool closes it, while a tool
        // blocked on a full pipe would never finish.
        rendering.output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (60000);
        rendering.exitCode = int (tool.getExitCode());

        // Having no file is a normal result here: the tests of wrong command lines and of --help
        // still need the exit code and the output gathered so far.
        auto stream = wav.createInputStream();
        if (stream == nullptr)
            return rendering;
        juce::WavAudioFormat format;
        // The reader takes over the stream, and true has it deleted even if no reader can be made,
        // hence the release.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return rendering;
        juce::AudioBuffer<float> audio (int (reader->numChannels), int (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        rendering.rate = reader->sampleRate;
        // Channels 0 and 1 are both read without a check, so the tool's file has to be stereo.
        rendering.left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
        rendering.right.assign (audio.getReadPointer (1), audio.getReadPointer (1) + audio.getNumSamples());
        return rendering;
    }

    // The samples from one time to another, in seconds. The end is cut to the length of x, but the
    // start is not, so from must lie within the recording: 4.5 to 5.0 s at 48 kHz gives samples
    // 216000 to 239999.
    static std::vector<float> between (const std::vector<float>& x, double rate, double from, double to)
    {
        return { x.begin() + std::ptrdiff_t (from * rate), x.begin() + std::ptrdiff_t (std::min (to * rate, double (x.size()))) };
    }
};

// Note 69 held for 2 s, then 3 s of tail: 440 Hz within 1 Hz while held at
// every rate, the same level whatever the block size, silence at the end.
TEST_F(VessikRender, ANoteSoundsAt440HzAtEveryRateAndBlockSizeAndEndsInSilence)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // 0 means no level measured yet. It starts again for each rate, so levels are compared
        // between block sizes at one rate, not between rates; the first block size only sets the
        // reference.
        double firstLevel = 0.0;
        for (const int block : { 32, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << block);
            const auto wav = folder.getChildFile ("note.wav");
            // 2 s of note and 3 s of tail make the 5.00 s the tool reports and exactly 5 x rate
            // samples, 220500 at 44.1 kHz, even though that is no multiple of most of these
            // blocks.
            const auto r = run ({ "--rate", juce::String (rate), "--block", juce::String (block), "--note", "69",
                                  "--seconds", "2", "--tail", "3", wav.getFullPathName() },
                                wav);
            ASSERT_EQ (r.exitCode, 0) << r.output;
            EXPECT_TRUE (r.output.startsWith ("rendered 5.00 s in ")) << r.output;
            ASSERT_EQ (r.rate, rate);
            ASSERT_EQ (r.left.size(), size_t (5 * rate));
            EXPECT_TRUE (vost::test::allFinite (r.left) && vost::test::allFinite (r.right));

            // The first 0.3 s are left out so that the attack affects neither pitch nor level.
            const auto held = between (r.left, rate, 0.3, 2.0);
            EXPECT_NEAR (vost::test::frequencyOf (held, rate), 440.0, 1.0);
            const double level = vost::test::decibelsOf (vost::test::rmsOf (held));
            EXPECT_GT (level, -50.0); // heard
            if (firstLevel == 0.0)
                firstLevel = level;
            EXPECT_NEAR (level, firstLevel, 0.1);

            const auto end = between (r.left, rate, 4.5, 5.0);
            // The small addend keeps the logarithm finite when the end is exactly zero.
            EXPECT_LT (vost::test::decibelsOf (vost::test::peakOf (end) + 1e-12), -60.0); // fell silent
        }
    }
}

TEST_F(VessikRender, PlaysAMidiFileOnItsChannels)
{
    // No tempo event is added, so the MIDI default of 120 beats a minute applies.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 57, juce::uint8 (100)).withTimeStamp (0));
    track.addEvent (juce::MidiMessage::noteOff (1, 57).withTimeStamp (960)); // one second at 120 bpm, 480 ticks a beat
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    const auto file = folder.getChildFile ("a3.mid");
    {
        // The inner scope closes the stream, so the file is complete on disk before the tool opens
        // it.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (midi.writeTo (out));
    }

    const auto wav = folder.getChildFile ("a3.wav");
    const auto r = run ({ "--midi", file.getFullPathName(), "--tail", "1", wav.getFullPathName() }, wav);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // One second up to the last event and one of tail, at the 48 kHz the tool uses when no --rate
    // is given: 96000 samples.
    EXPECT_EQ (r.left.size(), size_t (2 * 48000));
    EXPECT_NEAR (vost::test::frequencyOf (between (r.left, 48000, 0.3, 0.9), 48000), 220.0, 1.0);
}

// A preset file and a saved host state set the sound before the note: one
// octave up from the preset, one octave down from the state.
TEST_F(VessikRender, RendersWithAPresetFileOrASavedState)
{
    // Both files hold the same document and differ only in this value, so the change in pitch must
    // come from it: 12 is an octave up in semitones, -12 an octave down.
    const auto document = [] (const char* coarse) {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tevarind2_preset version=\"1.0\" name=\"Up\" category=\"Synth\">"
                             "<param id=\"MASTER coarse\" value=\"")
               + coarse + "\"/></tevarind2_preset>";
    };
    const auto preset = folder.getChildFile ("Up.tevarind2preset");
    preset.replaceWithText (document ("12"));
    juce::MemoryBlock stateBytes;
    // A saved state is not plain XML but the binary block into which JUCE wraps it, so the
    // document is parsed and packed first. The dereference relies on the text being well-formed.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (document ("-12")), stateBytes);
    const auto state = folder.getChildFile ("down.state");
    state.replaceWithData (stateBytes.getData(), stateBytes.getSize());

    // Note 69 is 440 Hz, so an octave up is 880 Hz and an octave down 220 Hz.
    const struct
    {
        const char* option;
        juce::File file;
        double frequency;
    } cases[] = { { "--preset", preset, 880.0 }, { "--state", state, 220.0 } };
    for (const auto& c : cases)
    {
        const auto wav = folder.getChildFile ("sound.wav");
        const auto r = run ({ c.option, c.file.getFullPathName(), "--note", "69", "--seconds", "1", "--tail", "0.5", wav.getFullPathName() }, wav);
        ASSERT_EQ (r.exitCode, 0) << c.option << "\n" << r.output;
        // The tolerance grows with the frequency, 2.2 Hz at 880 and 0.55 Hz at 220, so both cases
        // allow the same error of about 4 cents.
        EXPECT_NEAR (vost::test::frequencyOf (between (r.left, 48000, 0.3, 0.9), 48000), c.frequency, c.frequency / 400.0) << c.option;
    }
}

TEST_F(VessikRender, AWrongCommandLineFailsWithoutOutput)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
    };
    const auto wav = folder.getChildFile ("never.wav").getFullPathName();
    const auto garbage = folder.getChildFile ("garbage.tevarind2preset");
    // Well-formed XML with the wrong root element, so --preset has to reject the content and not
    // just the syntax. As a state it also lacks the binary wrapping.
    garbage.replaceWithText ("<not_a_preset/>");
    // Code 2 is for a line that is wrong in itself, 1 for a valid line whose file or folder can't
    // be used. The files x.mid, a and b are never made: their cases must fail with 2 for the
    // combination, before a missing file could give 1.
    const Case cases[] = {
        { { "--note", "69", "--seconds", "1" }, 2 },                        // no output file
        { { "--note", "69", wav }, 2 },                                       // no length
        { { "--note", "128", "--seconds", "1", wav }, 2 },                    // not a MIDI note
        { { "--midi", "x.mid", "--note", "60", "--seconds", "1", wav }, 2 }, // both
        { { "--block", "0", "--note", "60", "--seconds", "1", wav }, 2 },
        { { "--param", "no such id=1", "--note", "60", "--seconds", "1", wav }, 2 },
        { { "--midi", folder.getChildFile ("missing.mid").getFullPathName(), wav }, 1 },
        { { "--music", folder.getFullPathName(), "--note", "60", "--seconds", "1", wav }, 1 }, // no sources there
        { { "--preset", "a", "--state", "b", "--note", "60", "--seconds", "1", wav }, 2 },
        { { "--preset", garbage.getFullPathName(), "--note", "60", "--seconds", "1", wav }, 1 },
        { { "--state", garbage.getFullPathName(), "--note", "60", "--seconds", "1", wav }, 1 },
    };
    for (const auto& c : cases)
    {
        // The path is passed to run separately, so the case that names no output is checked for a
        // stray file too.
        const auto r = run (c.arguments, juce::File (wav));
        EXPECT_EQ (r.exitCode, c.exitCode) << c.arguments.joinIntoString (" ") << "\n" << r.output;
        EXPECT_FALSE (juce::File (wav).exists());
    }
}

// --help (or -h, anywhere on the line) prints the usage with every option
// and exits 0 without rendering anything.
TEST_F(VessikRender, HelpPrintsTheUsageAndSucceeds)
{
    const auto wav = folder.getChildFile ("never.wav");
    // The last line has a note but no length, which alone would exit with 2, so it shows that
    // --help wins over an otherwise wrong line.
    for (const juce::StringArray& arguments : { juce::StringArray { "--help" }, juce::StringArray { "-h" },
                                                 juce::StringArray { "--note", "60", "--help", wav.getFullPathName() } })
    {
        const auto r = run (arguments, wav);
        EXPECT_EQ (r.exitCode, 0) << arguments.joinIntoString (" ") << "\n" << r.output;
        EXPECT_TRUE (r.output.startsWith ("usage: vessik-render")) << r.output;
        for (const auto* option : { "--rate", "--block", "--tail", "--preset", "--state", "--param", "--music", "--note",
                                    "--seconds", "--velocity", "--midi" })
            EXPECT_TRUE (r.output.contains (option)) << option;
        EXPECT_FALSE (wav.exists());
    }
}

} // namespace
