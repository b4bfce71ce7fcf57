// Hostile audio files, each through every way a file reaches the
// instrument: opened in the sample editor, imported as a loop, played from
// the loops folder, and named on the standalone program's command line
// (which imports a ".mp3" as a loop and opens anything else in the sample
// editor). A hostile file is refused with a sentence that says why, with a
// small peak of memory, and leaves every file of the home (the content
// library, the Music folder) as it was; only the log gains a line. Files
// that are hostile only to a decoder that is no longer used read correctly.
// Each row prints its time and memory peak.

#include "StandaloneProgram.h"

#include "editor/analysis/SampleFiles.h"
#include "editor/browsers/ContentImport.h"
#include "editor/browsers/SourceManager.h"
#include "tests/support/AudioFileBytes.h"
#include "tests/support/PitchEstimate.h"

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

namespace hostileAudio
{

namespace ab = vost::test::audioBytes;

// A line of the process's status in KiB (Linux): "VmRSS:" the resident
// memory, "VmHWM:" its peak since the last reset; -1 where not told.
long statusKiB (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stol (line.substr (field.size()));
    return -1;
}

// Resets the peak to the resident memory now (writing 5 to clear_refs).
void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

struct Row
{
    const char* what;
    const char* fileName;
    juce::MemoryBlock bytes;
    const char* refusal; // a fragment of the refusal; null for a file that reads
};

// 4 KB of PCM WAV declaring 57089 channels of 255 bits, with 4 bytes a
// frame by its byte rate (JUCE's reader took the frame size from the byte
// rate for more than 64 bits and opened it: 57089 channels of 0 bits).
juce::MemoryBlock manyChannels()
{
    const auto format = ab::Writer().le16 (1).le16 (57089).le32 (44100).le32 (44100 * 4).le16 (4).le16 (255).block();
    return ab::riff ({ ab::chunk ("fmt ", format), ab::chunk ("data", ab::Writer().zeros (4096 - 44).block()) });
}

// 1.5 KB of AIFF: 60 marker chunks, each claiming 65535 markers.
juce::MemoryBlock repeatedMarkers()
{
    ab::Writer body;
    body.id ("AIFF").raw (ab::chunk ("COMM", ab::commBody (1, 400, 16, 44100.0), true));
    for (int i = 0; i < 60; ++i)
        body.raw (ab::chunk ("MARK", ab::Writer().be16 (65535).be16 (1).be32 (0).byte (5).raw ("start", 5).block(), true));
    body.raw (ab::chunk ("SSND", ab::ssndBody (ab::pcm16 ({ ab::sine (200, 441.0, 44100.0) }, true)), true));
    return ab::Writer().id ("FORM").be32 ((juce::int64) body.size()).raw (body.block()).block();
}

// A float WAV of a tone holding one NaN.
juce::MemoryBlock oneNaN()
{
    auto tone = ab::sine (48000, 441.0, 48000.0);
    tone[24000] = std::numeric_limits<float>::quiet_NaN();
    return ab::riff ({ ab::chunk ("fmt ", ab::fmtBody (3, 1, 48000, 32)), ab::chunk ("data", ab::float32 ({ tone })) });
}

// The first MPEG-1 layer III frame (1044 bytes) of a joint-stereo file
// whose mode extensions turn intensity stereo on, with sound in the right
// channel's highest scale-factor band (made with lame from stereo noise, the
// bit then set; JUCE's own MP3 decoder wrote past its buffers on it). A lone
// frame has no next frame to confirm it: the MP3 reader finds no audio.
juce::MemoryBlock intensityStereo()
{
    juce::MemoryBlock bytes;
    juce::File (VESSIK_TEST_DATA_DIR).getChildFile ("audio/intensity-stereo.mp3").loadFileAsData (bytes);
    bytes.setSize (1044);
    return bytes;
}

juce::MemoryBlock validFlac()
{
    juce::FlacAudioFormat flac;
    return ab::encoded (flac, { ab::sine (48000, 441.0, 48000.0), ab::sine (48000, 441.0, 48000.0, 0.25f) }, 48000.0, 16);
}

std::vector<Row> rows()
{
    return {
        { "a 4 KB PCM WAV declaring 57089 channels of 255 bits", "Channels.wav", manyChannels(), "57089 channels" },
        { "an AIFF of 60 marker chunks each claiming 65535 markers", "Markers.aiff", repeatedMarkers(), "markers" },
        { "a float WAV holding one NaN", "NaN.wav", oneNaN(), "not numbers" },
        { "a 1 KB MP3 using intensity stereo", "Intensity.mp3", intensityStereo(), "could not be decoded" },
        { "a valid FLAC file", "Valid.flac", validFlac(), nullptr },
    };
}

class HostileAudio : public vost::test::StandaloneEditorFixture
{
protected:
    struct Stamp
    {
        juce::int64 size;
        juce::Time modified;
        bool operator== (const Stamp& o) const { return size == o.size && modified == o.modified; }
    };
    using Snapshot = std::map<juce::String, Stamp>;

    // Every file under the home (the Music folder's link followed), the
    // log aside.
    Snapshot snapshot() const
    {
        Snapshot files;
        const auto log = vost::LogFile::getLogFile();
        for (const auto& entry : juce::RangedDirectoryIterator (home.folder, true, "*", juce::File::findFiles))
            if (entry.getFile() != log)
                files[entry.getFile().getFullPathName()] = { entry.getFileSize(), entry.getModificationTime() };
        return files;
    }

    static juce::File loops() { return juce::File (vost::PresetManager::getUserLoopsPath()); }

    juce::File given (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = home.folder.getChildFile ("given").getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // Runs one way in, measures it, prints the measures.
    template <typename Step>
    void measured (const Row& row, const char* way, Step&& step)
    {
        resetPeak();
        const long before = statusKiB ("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        const long peak = statusKiB ("VmHWM:") - before;
        std::printf ("[hostile audio] %-58s %-18s %8.1f ms  peak +%ld KiB\n", row.what, way, elapsed, peak);
        // A few megabytes at most: no stated count sized anything.
        if (before > 0)
        {
            EXPECT_LT (peak, 64 * 1024) << way;
        }
    }
};

TEST_F (HostileAudio, EachRowIsRefusedOrReadCorrectlyEveryWayIn)
{
    openStandaloneEditor();
    auto& root = standaloneRoot();
    auto& sampleEditor = root.sourceManager->analysisEditor();
    loops().createDirectory();

    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.what);
        ASSERT_GT (row.bytes.getSize(), 0u);
        const auto file = given (row.fileName, row.bytes);
        const auto asLoop = given (juce::File (row.fileName).getFileNameWithoutExtension() + ".mp3", row.bytes);

        // The sample editor's reader.
        auto before = snapshot();
        vost::sampleFiles::ReadResult read;
        measured (row, "sample editor", [&] { read = vost::sampleFiles::readSample (file.createInputStream(), file.getFullPathName()); });
        EXPECT_EQ (snapshot().size(), before.size());
        if (row.refusal != nullptr)
        {
            EXPECT_EQ (read.record, nullptr);
            EXPECT_TRUE (read.error.contains (row.refusal)) << read.error;
        }
        else
        {
            ASSERT_NE (read.record, nullptr) << read.error;
            const auto& samples = read.record->samples;
            EXPECT_TRUE (vost::audioInput::isFinite (samples));
            EXPECT_GT (samples.getMagnitude (0, 0, samples.getNumSamples()), 0.05f);
            EXPECT_LT (samples.getMagnitude (0, 0, samples.getNumSamples()), 2.0f);
        }

        // The loop import, and playing a file put into the loops folder by hand.
        before = snapshot();
        juce::File written;
        juce::Result imported = juce::Result::ok();
        measured (row, "loop import", [&] { imported = vost::contentImport::importLoop (juce::URL (asLoop), loops(), written); });
        vost::contentImport::DecodedLoop played;
        const auto placed = loops().getChildFile ("Placed.mp3");
        ASSERT_TRUE (asLoop.copyFileTo (placed));
        measured (row, "loop play", [&] { played = vost::contentImport::decodeLoop (placed); });
        ASSERT_TRUE (placed.deleteFile());
        if (row.refusal != nullptr)
        {
            EXPECT_TRUE (imported.failed());
            EXPECT_TRUE (imported.getErrorMessage().contains (row.refusal)) << imported.getErrorMessage();
            EXPECT_EQ (played.buffer, nullptr);
            EXPECT_TRUE (played.refusal.contains (row.refusal)) << played.refusal;
            EXPECT_TRUE (snapshot() == before) << "the library changed";
        }
        else
        {
            EXPECT_TRUE (imported.wasOk()) << imported.getErrorMessage();
            ASSERT_NE (played.buffer, nullptr) << played.refusal;
            EXPECT_TRUE (vost::audioInput::isFinite (*played.buffer));
            EXPECT_TRUE (written.deleteFile());
            EXPECT_TRUE (snapshot() == before);
        }

        // The command line: a ".mp3" is imported as a loop, anything else
        // opens the sample editor (whose refusal shows in its message box).
        if (row.refusal == nullptr)
            continue;
        before = snapshot();
        measured (row, "command line", [&] {
            editor->importFile (juce::URL (asLoop));
            editor->importFile (juce::URL (file));
            vost::test::dispatchPending();
        });
        if (! file.hasFileExtension ("mp3"))
        {
            EXPECT_TRUE (sampleEditor.messageBox.isVisible());
            EXPECT_TRUE (sampleEditor.messageBox.messageLabel.getText().contains (row.refusal))
                << sampleEditor.messageBox.messageLabel.getText();
        }
        sampleEditor.messageBox.setVisible (false);
        root.sourceManager->setVisible (false);
        EXPECT_TRUE (snapshot() == before) << "the library changed";
    }
}

// The valid FLAC file decodes to what was written: level and pitch of each
// channel, every frame.
TEST_F (HostileAudio, AValidFlacReadsAsWritten)
{
    const auto bytes = validFlac();
    auto read = vost::sampleFiles::readSample (std::make_unique<juce::MemoryInputStream> (bytes, false), "/music/Valid.flac");
    ASSERT_NE (read.record, nullptr) << read.error;
    EXPECT_EQ (read.record->sampleCount, 48000);
    EXPECT_EQ (read.record->sampleRate, 48000.0f);
    EXPECT_EQ (read.record->bitsPerSample, 16);
    // The mean of the two channels: 0.5 and 0.25 in phase.
    EXPECT_NEAR (read.record->samples.getMagnitude (0, 0, 48000), 0.375f, 1e-3f);
    EXPECT_NEAR (vost::test::pitchOf (read.record->samples.getReadPointer (0), 48000, 48000.0), 441.0, 0.5);

    const auto loop = vost::contentImport::decodeLoop (std::make_unique<juce::MemoryInputStream> (bytes, false), "Valid.mp3");
    ASSERT_NE (loop.buffer, nullptr) << loop.refusal;
    EXPECT_EQ (loop.buffer->getNumChannels(), 2);
    EXPECT_NEAR (loop.buffer->getMagnitude (0, 0, 48000), 0.5f, 1e-3f);
    EXPECT_NEAR (loop.buffer->getMagnitude (1, 0, 48000), 0.25f, 1e-3f);
}

} // namespace hostileAudio
