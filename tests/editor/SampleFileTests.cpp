// Reading audio files into the sample editor's record: metadata, mono
// mix-down, default loop, hostile files; the zero-crossing snap, the crop,
// the source names and note names.

#include "editor/analysis/SampleFiles.h"
#include "editor/browsers/ContentImport.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace vost;

// A reader over samples held in memory, with the metadata a file would give.
class MemoryReader : public juce::AudioFormatReader
{
public:
    // A stated length of zero or more overrides the real one, so a test can make the reader claim
    // more frames than it holds. The default of -1 takes the length of the first channel. The base
    // class gets a null stream because the samples come from the vectors.
    MemoryReader (std::vector<std::vector<float>> channelData, double rate, juce::StringPairArray metadata,
                  juce::int64 statedLength = -1)
        : juce::AudioFormatReader (nullptr, "memory"), data (std::move (channelData))
    {
        numChannels = (unsigned int) data.size();
        sampleRate = rate;
        bitsPerSample = 16;
        // readSamples writes floats through the int pointers, and this flag is what tells the base
        // class and its callers to read them back as floats. Changing one without the other would
        // turn the samples into meaningless integers.
        usesFloatingPointData = true;
        // The empty test must come before data[0]. With no channels and a stated length of 100,
        // the reader reports 100 frames on zero channels, which is what the "zero channels" case
        // below needs.
        lengthInSamples = statedLength >= 0 ? statedLength : (data.empty() ? 0 : (juce::int64) data[0].size());
        metadataValues = metadata;
    }

    bool readSamples (int* const* dest, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            // A caller may pass null for a channel it does not want, so that entry is skipped
            // while the others are still filled.
            if (dest[c] == nullptr)
                continue;
            // The offset is added after the cast, so it counts samples and not bytes.
            auto* out = reinterpret_cast<float*> (dest[c]) + startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                // Frames past the held data, and channels that do not exist, read as silence. This
                // keeps a reader with an inflated stated length inside its vectors. The index is
                // 64 bits wide because the start position is.
                out[i] = c < (int) data.size() && index < (juce::int64) data[(size_t) c].size() ? data[(size_t) c][(size_t) index] : 0.0f;
            }
        }
        return true;
    }

    std::vector<std::vector<float>> data;
};

// The phase starts at zero. At 441 Hz and 44100 Hz one period is 100 samples, so sample 25 sits on
// the peak and the largest magnitude is the level itself, 0.5 by default. The mono tests compare
// against that number.
std::vector<float> sine (int count, double frequency, double rate, float level = 0.5f)
{
    std::vector<float> v ((size_t) count);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
    return v;
}

// Setting a key a second time replaces its value, so a list with a repeated key keeps only the
// last one.
juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> items)
{
    juce::StringPairArray result;
    for (auto& item : items)
        result.set (item.first, item.second);
    return result;
}

struct MetadataCase
{
    const char* name;
    juce::StringPairArray metadata;
    int loopStart, loopEnd, loopMode;
};

// Each row adds keys that must lose as well as the pair that must win. A pair counts only when
// both of its halves are there: Loop0Start without Loop0End gives way to 7 and 70 from loop 1.
// Cues 0 and 1 beat cues 1 and 2, which are used when cue 0 is absent. Text that is no number
// gives 0 for both ends, which is no loop, so the default applies.
TEST (SampleReading, LoopPointsFollowTheMetadataPrecedence)
{
    const MetadataCase cases[] = {
        { "loop keys before sampler loops", pairs ({ { "LoopStart", "100" }, { "LoopEnd", "900" }, { "Loop0Start", "5" }, { "Loop0End", "50" } }), 100, 900, 2 },
        { "first sampler loop", pairs ({ { "Loop0Start", "5" }, { "Loop0End", "50" }, { "Loop1Start", "7" }, { "Loop1End", "70" } }), 5, 50, 2 },
        { "second sampler loop when the first is incomplete", pairs ({ { "Loop0Start", "5" }, { "Loop1Start", "7" }, { "Loop1End", "70" } }), 7, 70, 2 },
        { "cues one and two alone", pairs ({ { "Cue1Offset", "300" }, { "Cue2Offset", "600" } }), 300, 600, 2 },
        { "cues zero and one", pairs ({ { "Cue0Offset", "10" }, { "Cue1Offset", "20" }, { "Cue2Offset", "30" } }), 10, 20, 2 },
        { "no loop metadata: 20 % and 80 %", {}, 200, 800, 2 },
        { "non-numeric values count as 0", pairs ({ { "LoopStart", "abc" }, { "LoopEnd", "xyz" } }), 200, 800, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The 1000 frames make the default loop easy to read: 20 % is 200 and 80 % is 800. A file
        // that gives no start or end plays whole, from 0 to 1000.
        MemoryReader reader ({ sine (1000, 441.0, 44100.0) }, 44100.0, c.metadata);
        auto result = sampleFiles::readSample (reader, "/music/Tone.wav");
        ASSERT_NE (result.record, nullptr) << result.error;
        EXPECT_EQ (result.record->loopStart.load(), c.loopStart);
        EXPECT_EQ (result.record->loopEnd.load(), c.loopEnd);
        EXPECT_EQ (result.record->loopMode.load(), c.loopMode);
        EXPECT_EQ (result.record->name, "/music/Tone.wav");
        EXPECT_EQ (result.record->category, "Synth");
        EXPECT_EQ (result.record->start.load(), 0);
        EXPECT_EQ (result.record->end.load(), 1000);
    }
}

// All keys here lie within range for 500 frames, so they must come through unchanged. The gain
// stays the number written in the file, -6, and is not turned into a linear factor.
TEST (SampleReading, SamplerNotesAndGainComeFromTheFile)
{
    MemoryReader reader ({ sine (500, 441.0, 48000.0) }, 48000.0,
                         pairs ({ { "MidiUnityNote", "60" }, { "LowNote", "36" }, { "HighNote", "84" }, { "Gain", "-6" },
                                  { "Start", "10" }, { "End", "400" } }));
    auto result = sampleFiles::readSample (reader, "x.wav");
    ASSERT_NE (result.record, nullptr);
    EXPECT_EQ (result.record->rootNote, 60);
    EXPECT_EQ (result.record->lowNote, 36);
    EXPECT_EQ (result.record->highNote, 84);
    EXPECT_FLOAT_EQ (result.record->gain, -6.0f);
    EXPECT_EQ (result.record->start.load(), 10);
    EXPECT_EQ (result.record->end.load(), 400);
    EXPECT_FLOAT_EQ (result.record->sampleRate, 48000.0f);
}

// Two channels are averaged. A tone and its negative cancel exactly, so the comparison with 0
// needs no tolerance, and a result of 0.5 would mean that only one channel was used. Two equal
// channels keep their level of 0.5, where a plain sum would give 1.0.
TEST (SampleReading, ChannelsBecomeOneMonoChannel)
{
    const auto tone = sine (800, 441.0, 44100.0);
    auto inverted = tone;
    for (auto& v : inverted)
        v = -v;

    MemoryReader opposite ({ tone, inverted }, 44100.0, {});
    auto stereo = sampleFiles::readSample (opposite, "s.wav");
    ASSERT_NE (stereo.record, nullptr);
    EXPECT_EQ (stereo.record->samples.getNumChannels(), 1);
    EXPECT_EQ (stereo.record->channels, 1);
    EXPECT_EQ (stereo.record->samples.getMagnitude (0, 0, 800), 0.0f) << "opposite phases mix to silence";

    MemoryReader same ({ tone, tone }, 44100.0, {});
    EXPECT_NEAR (sampleFiles::readSample (same, "s.wav").record->samples.getMagnitude (0, 0, 800), 0.5f, 1e-3f);

    // More than two channels: the first is taken.
    MemoryReader many ({ tone, std::vector<float> (800, 0.9f), std::vector<float> (800, -0.9f) }, 44100.0, {});
    // The other two channels are constant at 0.9 and -0.9. Taking one of them would give a
    // magnitude of 0.9, and averaging all three would give about 0.17, so 0.5 can only be the
    // first channel.
    auto first = sampleFiles::readSample (many, "m.wav");
    ASSERT_NE (first.record, nullptr);
    EXPECT_NEAR (first.record->samples.getMagnitude (0, 0, 800), 0.5f, 1e-3f);
}

// Two channels near the largest float mix to their mean, not to infinity
// (found by the fuzz target: a float WAV of such samples), and a channel
// holding a NaN refuses the file.
TEST (SampleReading, TheMixDownStaysFiniteAndANaNIsRefused)
{
    // The sum of the two values is 6.0e38, above the largest float of about 3.4e38, so adding in
    // single precision before halving would give infinity. The mean is 3.0e38 again and is
    // compared exactly.
    MemoryReader loud ({ std::vector<float> (64, 3.0e38f), std::vector<float> (64, 3.0e38f) }, 44100.0, {});
    auto read = sampleFiles::readSample (loud, "l.wav");
    ASSERT_NE (read.record, nullptr) << read.error;
    EXPECT_EQ (read.record->samples.getSample (0, 10), 3.0e38f);

    auto withNaN = sine (64, 441.0, 44100.0);
    // The NaN sits in the second channel, in one frame of 64, so looking at the first channel or
    // at the first few frames would not find it.
    withNaN[30] = std::numeric_limits<float>::quiet_NaN();
    MemoryReader poisoned ({ sine (64, 441.0, 44100.0), withNaN }, 44100.0, {});
    read = sampleFiles::readSample (poisoned, "p.wav");
    EXPECT_EQ (read.record, nullptr);
    EXPECT_TRUE (read.error.contains ("not numbers")) << read.error;
}

// Files whose stated numbers must not size memory or put markers outside
// the sample (the preview player reads the markers on the audio thread).
TEST (SampleReading, HostileReadersAreRefusedOrClamped)
{
    // A case is a reader's constructor arguments plus whether a record must come back. A
    // statedLength of -1 leaves the length to the data.
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> data;
        double rate;
        juce::StringPairArray metadata;
        juce::int64 statedLength;
        bool accepted;
    };
    // Readers that cannot give a usable sample are refused: no channels, no frames, a rate that is
    // zero, negative, NaN or far too high, or a count of 2 to the power 40 backed by 100 frames.
    // Bad markers and notes do not refuse a file. They are brought into range, also when the text
    // is too large for an int, as 99999999999999 is.
    const Case cases[] = {
        { "zero channels", {}, 44100.0, {}, 100, false },
        { "zero rate", { std::vector<float> (100) }, 0.0, {}, -1, false },
        { "absurd rate", { std::vector<float> (100) }, 1.0e12, {}, -1, false },
        { "NaN rate", { std::vector<float> (100) }, std::nan (""), {}, -1, false },
        { "negative rate", { std::vector<float> (100) }, -44100.0, {}, -1, false },
        { "no frames", { std::vector<float>() }, 44100.0, {}, -1, false },
        { "huge stated count", { std::vector<float> (100) }, 44100.0, {}, juce::int64 (1) << 40, false },
        { "markers beyond the end", { std::vector<float> (100) }, 44100.0,
          pairs ({ { "LoopStart", "5000" }, { "LoopEnd", "99999999999999" }, { "Start", "4000" }, { "End", "7000" } }), -1, true },
        { "negative markers", { std::vector<float> (100) }, 44100.0,
          pairs ({ { "LoopStart", "-50" }, { "LoopEnd", "-1" }, { "Start", "-10" }, { "End", "-3" } }), -1, true },
        { "start after end", { std::vector<float> (100) }, 44100.0, pairs ({ { "Start", "80" }, { "End", "20" } }), -1, true },
        { "notes out of range", { std::vector<float> (100) }, 44100.0,
          pairs ({ { "MidiUnityNote", "400" }, { "LowNote", "-9" }, { "HighNote", "1000" } }), -1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MemoryReader reader (c.data, c.rate, c.metadata, c.statedLength);
        auto result = sampleFiles::readSample (reader, "h.wav");
        EXPECT_EQ (result.record != nullptr, c.accepted);
        // A refusal must carry a message, and the checks below would dereference a null record, so
        // the loop moves on here.
        if (result.record == nullptr)
        {
            EXPECT_TRUE (result.error.isNotEmpty());
            continue;
        }
        const auto& r = *result.record;
        // The end is exclusive: it may equal the sample count, but at least one frame must lie
        // between start and end. This must also hold for the row that gives 80 as start and 20 as
        // end.
        EXPECT_GE (r.start.load(), 0);
        EXPECT_LT (r.start.load(), r.end.load());
        EXPECT_LE (r.end.load(), r.sampleCount);
        // Loop points are frame indexes, not exclusive ends, so they must stay below the sample
        // count. With 100 frames, 99 is the highest allowed.
        for (int point : { r.loopStart.load(), r.loopEnd.load() })
        {
            EXPECT_GE (point, 0);
            EXPECT_LT (point, r.sampleCount);
        }
        EXPECT_GE (r.rootNote, 0);
        EXPECT_LE (r.rootNote, 127);
        EXPECT_GE (r.lowNote, 0);
        EXPECT_LE (r.highNote, 127);
    }
}

// Builds a mono WAV file with 16-bit samples in memory. Values read back from it can differ from
// the floats by the rounding to 16 bits.
juce::MemoryBlock wavBytes (const std::vector<float>& samples, double rate, const juce::StringPairArray& metadata)
{
    juce::MemoryBlock block;
    {
        // The writer takes over this stream and deletes it. The inner scope matters: the writer's
        // destructor completes the header and the stream's destructor trims the block to the bytes
        // written, so the block is only ready to return after the closing brace.
        auto* stream = new juce::MemoryOutputStream (block, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 1, 16, metadata, 0));
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }
    return block;
}

TEST (SampleReading, RealWavFilesGiveTheirSamplerLoopAndTruncationsAreSafe)
{
    // NumSampleLoops must be given along with the Loop0 keys, since the WAV writer uses it to
    // decide how many loops go into the sampler chunk.
    const auto bytes = wavBytes (sine (4000, 441.0, 44100.0), 44100.0,
                                 pairs ({ { "MidiUnityNote", "57" }, { "NumSampleLoops", "1" }, { "Loop0Start", "1000" },
                                          { "Loop0End", "3000" }, { "Loop0Type", "0" } }));
    // This overload takes ownership of the stream. The stream does not copy the bytes, so the
    // block has to outlive the call.
    auto whole = sampleFiles::readSample (std::make_unique<juce::MemoryInputStream> (bytes, false), "w.wav");
    ASSERT_NE (whole.record, nullptr) << whole.error;
    EXPECT_EQ (whole.record->rootNote, 57);
    EXPECT_EQ (whole.record->loopStart.load(), 1000);
    EXPECT_EQ (whole.record->loopEnd.load(), 3000);
    EXPECT_EQ (whole.record->sampleCount, 4000);

    // Every cut of the file either reads within its own limits or is refused.
    for (size_t size : { size_t (0), size_t (4), size_t (12), size_t (40), size_t (44), size_t (100), bytes.getSize() / 2, bytes.getSize() - 3 })
    {
        SCOPED_TRACE (size);
        // The stream ends after the given size although the memory goes on, which makes the file
        // look cut off. Limits are then checked against the record's own sample count, not the
        // 4000 frames of the whole file.
        auto cut = sampleFiles::readSample (std::make_unique<juce::MemoryInputStream> (bytes.getData(), size, false), "c.wav");
        if (cut.record != nullptr)
        {
            EXPECT_LE (cut.record->end.load(), cut.record->sampleCount);
            EXPECT_LT (cut.record->loopEnd.load(), cut.record->sampleCount);
        }
        else
        {
            EXPECT_TRUE (cut.error.isNotEmpty());
        }
    }
}

// A sampler chunk that claims 1.9 GB in a file of a few kilobytes (found by
// the fuzz target: JUCE's reader allocated and walked it for minutes) is
// refused at once, by the sample editor and by the loop import; the same
// file with an honest chunk reads.
TEST (SampleReading, AChunkLongerThanTheFileIsRefusedAtOnce)
{
    // Appends a sampler chunk whose length field says whatever is asked, while its body is always
    // 15 words of 4 bytes, 60 bytes in all. Nine words form the fixed part, with the number of
    // loops at index 7, and six describe the one loop.
    const auto withSamplerChunk = [] (juce::uint32 claimed) {
        juce::MemoryBlock block = wavBytes (sine (4000, 441.0, 44100.0), 44100.0, {});
        juce::MemoryOutputStream out (block, true);
        out.write ("smpl", 4);
        out.writeInt (static_cast<int> (claimed));
        for (int i = 0; i < 9; ++i)
            out.writeInt (i == 7 ? 1 : 0); // one sample loop
        for (int i = 0; i < 6; ++i)
            out.writeInt (0);
        // The stream lets the block grow beyond what is written, and flushing trims it to its true
        // size. The length computed next would be too large without this.
        out.flush();
        // The RIFF length at offset 4 counts everything after the first 8 bytes. It has to grow
        // with the added chunk, or a reader would stop before reaching it.
        const auto riffLength = static_cast<juce::uint32> (block.getSize() - 8);
        block.copyFrom (&riffLength, 4, 4);
        return block;
    };

    const auto hostile = withSamplerChunk (0x6fa9003cu);
    const auto refused = sampleFiles::readSample (std::make_unique<juce::MemoryInputStream> (hostile, false), "h.wav");
    EXPECT_EQ (refused.record, nullptr);
    EXPECT_TRUE (refused.error.isNotEmpty());
    // Each call gets a stream of its own because it takes ownership of the one passed in. Checking
    // and decoding a loop are separate entry points, so both must refuse the file.
    EXPECT_FALSE (contentImport::checkLoop (std::make_unique<juce::MemoryInputStream> (hostile, false), "h.wav").wasOk());
    EXPECT_EQ (contentImport::decodeLoop (std::make_unique<juce::MemoryInputStream> (hostile, false), "h.wav").buffer, nullptr);

    // 60 is the real length of the body, so this file differs from the refused one in the length
    // field alone.
    const auto honest = withSamplerChunk (60);
    const auto read = sampleFiles::readSample (std::make_unique<juce::MemoryInputStream> (honest, false), "o.wav");
    ASSERT_NE (read.record, nullptr) << read.error;
    EXPECT_EQ (read.record->sampleCount, 4000);
    EXPECT_TRUE (contentImport::checkLoop (std::make_unique<juce::MemoryInputStream> (honest, false), "o.wav").wasOk());
}

// A crossing is a change of sign between two neighbouring samples, and the result is whichever of
// the two is nearer zero. The array has two crossings, at 1/2 and at 6/7. From position 3 the
// first is closer, 2 steps against 3, and gives index 1.
TEST (ZeroCrossingSnap, LandsOnTheSampleNearestZeroAtTheCloserCrossing)
{
    // Positive half-wave from 2 to 6, negative from 7.
    const float q[] = { -0.5f, -0.1f, 0.2f, 0.6f, 0.9f, 0.5f, 0.05f, -0.3f, -0.8f, -0.4f };
    struct Case { int position; int snapped; };
    const Case cases[] = {
        { 3, 1 },  // back to the crossing at 1/2: -0.1 is nearer zero than 0.2
        { 5, 6 },  // forward to 6/7: 0.05 is nearer zero than -0.3
        { 4, 6 },  // 3 back to 1, 2 forward to 6
        { 0, 1 },  // at 0: 1 when it is nearer zero
        { 9, 9 },  // last: |q[8]| is not below |q[9]|
        { -5, 0 }, // outside: the nearer end
        { 40, 9 },
    };
    // A position outside the array gives the end itself, without a further snap: -5 gives 0,
    // although position 0 moves on to 1.
    for (const auto& c : cases)
        EXPECT_EQ (sampleFiles::zeroCrossingSnap (q, 10, c.position), c.snapped) << "position " << c.position;
    // A sample that is exactly zero stays where it is. With a count of 0 the answer is 0, whatever
    // the position.
    const float zero[] = { 0.3f, 0.0f, 0.4f };
    EXPECT_EQ (sampleFiles::zeroCrossingSnap (zero, 3, 1), 1);
    EXPECT_EQ (sampleFiles::zeroCrossingSnap (zero, 0, 5), 0);
}

TEST (Crop, ShiftsTheLoopAndWritesTheSelectedFrames)
{
    // Loop points move back by the crop start: 1500 - 1000 = 500 and 9000 - 1000 = 8000. A point
    // before the crop start would turn negative, as 200 - 1000 does, and is held at 0.
    const auto shifted = sampleFiles::croppedLoop (1500, 9000, 1000);
    EXPECT_EQ (shifted.start, 500);
    EXPECT_EQ (shifted.end, 8000);
    EXPECT_EQ (sampleFiles::croppedLoop (200, 900, 1000).start, 0);

    vost::test::TemporaryHome home;
    SampleRecord record;
    record.sampleRate = 22050.0f;
    record.sampleCount = 10000;
    record.samples.setSize (1, 10000);
    for (int i = 0; i < 10000; ++i)
        record.samples.setSample (0, i, (float) (i % 100) / 200.0f);
    // The end is exclusive, so the file gets 9000 - 1000 = 8000 frames.
    record.start = 1000;
    record.end = 9000;
    const auto file = home.folder.getChildFile ("cut.wav");
    ASSERT_TRUE (sampleFiles::writeCrop (record, file));

    auto read = sampleFiles::readSample (file.createInputStream(), file.getFullPathName());
    ASSERT_NE (read.record, nullptr);
    EXPECT_EQ (read.record->sampleCount, 8000);
    EXPECT_EQ (read.record->sampleRate, 22050.0f);
    // Frame 10 of the file is frame 1010 of the record, 0.05 in both. The tolerance is two steps
    // of a 16-bit sample.
    EXPECT_NEAR (read.record->samples.getSample (0, 10), record.samples.getSample (0, 1010), 1.0f / 16384);

    // An empty selection fails and must not leave an empty file behind.
    record.start = 500;
    record.end = 500;
    EXPECT_FALSE (sampleFiles::writeCrop (record, home.folder.getChildFile ("empty.wav")));
    EXPECT_FALSE (home.folder.getChildFile ("empty.wav").exists());
}

// The name is what follows the last slash or backslash, less its last extension and any leading
// dots. "/music/...wav" loses ".wav", leaving two dots, and those go too, so the result is empty.
// Callers must expect an empty name.
TEST (SourceNames, LoseOnlyTheExtensionAndStayOneLegalName)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/Users/me/Music/Bell.2.wav", "Bell.2" },
        { "drums.loop.wav", "drums.loop" },
        { "/music/.Bell.wav", "Bell" },
        { "/music/Pad", "Pad" },
        { "..", "" },
        { "", "" },
        { "/music/...wav", "" },
        { "C:\\samples\\Kick.WAV", "Kick" },
    };
    for (auto& c : cases)
        EXPECT_EQ (sampleFiles::sourceName (c.first), c.second) << c.first;
}

// The octave is the note divided by 12, less 2: 60 gives 5 - 2 = 3 with remainder 0, so C3, and
// 127 gives 10 - 2 = 8 with remainder 7, so G8. Numbers outside 0 to 127 have an empty name.
TEST (NoteNames, NameTheMidiNotes)
{
    const std::pair<int, const char*> cases[] = { { 60, "C3" }, { 0, "C-2" }, { 127, "G8" }, { 69, "A3" }, { 61, "C#3" }, { 128, "" }, { -1, "" } };
    for (auto& c : cases)
        EXPECT_EQ (getNoteName (c.first), c.second) << c.first;
}

// The accepted extensions come from the formats in the manager, so registerFormats has to run
// first. The dot is required: "wav" alone is a name without an extension.
TEST (AudioFileNames, TheDropRuleTakesEveryReaderInAnyCase)
{
    juce::AudioFormatManager formats;
    sampleFiles::registerFormats (formats);
    for (auto* name : { "a.wav", "B.WAV", "c.aiff", "d.flac", "e.ogg", "f.mp3", "g.Aif" })
        EXPECT_TRUE (sampleFiles::isAudioFileName (formats, name)) << name;
    for (auto* name : { "a.txt", "wav", "b.tvset", "" })
        EXPECT_FALSE (sampleFiles::isAudioFileName (formats, name)) << name;
    EXPECT_TRUE (sampleFiles::chooserPatterns (formats).contains ("*.wav"));
}

} // namespace
