// Hostile files at every reader of files from outside, and full disks at
// every writer, on a processor in a temporary home (the test thread acts as
// the message thread). Every case is made here, not stored:
// - a link to /dev/zero, a pipe, a link to a pipe, a socket, a folder and a
//   5 GiB sparse file, named like each kind of file the instrument imports
//   or reads (preset, bank, curve, source, loop, audio for the sample
//   editor, a loop in the loops folder): a clear refusal, no blocked call,
//   bounded memory, nothing written outside the instrument's folders and the
//   library as it was;
// - a full disk during every save, import, export, rename, recording and
//   crop, on a writer that fails on demand and, where this process may mount
//   one, on a real small tmpfs: a failure reported as such, the library,
//   the old target and the export destination as they were, no temporary
//   file left;
// - the source import's check: its copy never goes to the system's
//   temporary folder, and a copy a killed import left is removed at the next
//   start.

#include "content/CheckedFiles.h"
#include "content/CurvePresets.h"
#include "content/FactoryInstaller.h"
#include "content/PresetManager.h"
#include "editor/analysis/AnalysisEditor.h"
#include "editor/analysis/SampleFiles.h"
#include "editor/browsers/ContentImport.h"
#include "editor/framework/Colours.h"
#include "plugin/CalveronAudioProcessor.h"
#include "tests/editor/TestProcessor.h"
#include "tests/support/CaseNames.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/JucePrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace hostile_file_tests
{

using namespace vost;
using vost::test::NotAFile;

juce::File userRoot() { return juce::File (PresetManager::getUserRootPath()); }
juce::File userSources() { return juce::File (PresetManager::getUserSourcesPath()); }
juce::File userLoops() { return juce::File (PresetManager::getUserLoopsPath()); }

juce::File factoryFile (const juce::String& relative)
{
    return juce::File (VESSIK_FACTORY_MUSIC_DIR).getChildFile ("Brisko/Tevarind Vessik").getChildFile (relative);
}

// ---- Files that are not files, at every reader ----------------------------------

// What a reader said about an input: whether it refused it and its words.
struct Refusal
{
    bool refused = false;
    juce::String message;
};

// One reader of files from outside, as the instrument calls it.
struct Reader
{
    const char* label;
    const char* extension;
    bool inLoopsFolder; // the input lies in the loops folder (the loop player reads it there)
    std::function<Refusal (vost::test::TestProcessor&, V2AnalysisEditor&, const juce::File&)> read;
};

Refusal refusalOf (const juce::Result& result)
{
    return { result.failed(), result.getErrorMessage() };
}

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> table {
        { "preset import", ".tevarind2preset", false,
          [] (auto& t, auto&, const juce::File& input) { return refusalOf (t.processor->presetManager->importPreset (juce::URL (input))); } },
        { "bank import", ".tevarind2bank", false,
          [] (auto& t, auto&, const juce::File& input) { return refusalOf (t.processor->presetManager->importBank (juce::URL (input))); } },
        { "curve import", ".tevarind2curve", false,
          [] (auto&, auto&, const juce::File& input) { return refusalOf (CurvePresets::importCurve (juce::URL (input))); } },
        { "source import", ".tvset", false,
          [] (auto&, auto&, const juce::File& input) {
              juce::File written;
              return refusalOf (contentImport::importSource (juce::URL (input), userSources(), written));
          } },
        { "loop import", ".mp3", false,
          [] (auto&, auto&, const juce::File& input) {
              juce::File written;
              return refusalOf (contentImport::importLoop (juce::URL (input), userLoops(), written));
          } },
        { "sample editor", ".wav", false,
          [] (auto&, V2AnalysisEditor& sampleEditor, const juce::File& input) {
              const bool opened = sampleEditor.openAudio (juce::URL (input));
              return Refusal { ! opened, sampleEditor.messageBox.messageLabel.getText() };
          } },
        { "loop player", ".mp3", true,
          [] (auto&, auto&, const juce::File& input) {
              // The panel says nothing: its play button turns back off.
              return Refusal { contentImport::decodeLoop (input).buffer == nullptr, {} };
          } },
    };
    return table;
}

// Every pairing of a value with a row of a table of `rows` rows: the cases
// of a generated table.
template <typename Value>
std::vector<std::pair<Value, size_t>> everyPairing (const std::vector<Value>& values, size_t rows)
{
    std::vector<std::pair<Value, size_t>> cases;
    for (const auto& value : values)
        for (size_t row = 0; row < rows; ++row)
            cases.emplace_back (value, row);
    return cases;
}

using NotAFileCase = std::pair<NotAFile, size_t>; // the input, the reader's row

class HostileInput : public testing::TestWithParam<NotAFileCase>
{
protected:
    vost::test::TestProcessor instrument;
    std::unique_ptr<V2AnalysisEditor> sampleEditor;
    std::unique_ptr<vost::test::ScopedTemporaryFolder> temporaryFolder;

    void SetUp() override
    {
        initColourScheme();
        for (const auto& folder : { userSources(), userLoops(), juce::File (PresetManager::getUserCurvesPath()),
                                    juce::File (PresetManager::getUserPresetsPath()).getChildFile ("User/Pads") })
            folder.createDirectory();
        temporaryFolder = std::make_unique<vost::test::ScopedTemporaryFolder> (instrument.home.folder.getChildFile ("system-tmp"));
        sampleEditor = std::make_unique<V2AnalysisEditor> (nullptr, instrument.processor.get());
    }

    void TearDown() override
    {
        sampleEditor.reset();
        temporaryFolder.reset();
    }
};

TEST_P (HostileInput, IsRefusedAtOnceAndNothingIsWritten)
{
    const auto [kind, readerIndex] = GetParam();
    const auto& reader = readers()[readerIndex];
    const auto folder = reader.inLoopsFolder ? userLoops() : instrument.home.folder.getChildFile ("given");
    const auto input = folder.getChildFile (juce::String ("Hostile") + reader.extension);
    if (! vost::test::makeNotAFile (kind, input))
        GTEST_SKIP() << "cannot make " << vost::test::labelOf (kind) << " here";

    const auto libraryBefore = vost::test::snapshotTree (userRoot());
    const auto memoryBefore = vost::test::peakMemoryMiB();
    vost::test::CreationWatch watch ({ instrument.home.folder, temporaryFolder->folder, folder });

    Refusal refusal;
    {
        vost::test::PipeHangGuard guard (vost::test::pipesOf (kind, input));
        refusal = reader.read (instrument, *sampleEditor, input);
        EXPECT_FALSE (guard.stop()) << "the call blocked";
    }

    EXPECT_TRUE (refusal.refused);
    if (reader.label != std::string ("loop player"))
    {
        EXPECT_TRUE (refusal.message.contains (vost::test::refusalWordOf (kind))) << refusal.message;
    }
    EXPECT_LT (vost::test::peakMemoryMiB() - memoryBefore, 64.0) << "MiB of memory taken";
    EXPECT_EQ (vost::test::differences (libraryBefore, vost::test::snapshotTree (userRoot())), juce::String());
    EXPECT_EQ (watch.namesSeen(), juce::StringArray());
    vost::test::removeNotAFile (kind, input);
}

INSTANTIATE_TEST_SUITE_P (EveryReader, HostileInput, testing::ValuesIn (everyPairing (vost::test::allNotFiles(), readers().size())),
                          [] (const testing::TestParamInfo<NotAFileCase>& c) {
                              return vost::test::caseName (vost::test::labelOf (c.param.first), "at", readers()[c.param.second].label);
                          });

// ---- Full disks at every writer ---------------------------------------------------

// The disk the library lives on: a writer that fails on demand, or a real
// tmpfs (mounted over the home's Documents folder, which holds the user
// tree, the export destinations and the recordings of these tests).
enum class Disk
{
    failingWriter,
    tmpfs
};

// What a writer reported.
struct Outcome
{
    bool failed = false;
    juce::String message; // empty for writers that answer with true or false
};

struct FullDiskFixture;

struct Writer
{
    const char* label;
    juce::int64 bytesLeft; // free bytes when the write starts (far fewer than it needs)
    std::function<Outcome (FullDiskFixture&)> write;
};

// The library with one of everything, the export destinations holding older
// exports, and the inputs of the imports outside the disk.
struct FullDiskFixture
{
    explicit FullDiskFixture (Disk diskKind)
    {
        if (diskKind == Disk::tmpfs)
        {
            smallDisk = std::make_unique<vost::test::SmallDisk> (instrument.home.folder.getChildFile ("Documents"), 16 << 20);
            if (! smallDisk->isMounted())
                return;
        }
        auto& library = *instrument.processor->presetManager;
        library.setCurrentBank ("User");
        library.setCurrentCategory ("Pads");
        juce::File (PresetManager::getUserPresetsPath()).getChildFile ("User/Pads").createDirectory();
        userSources().createDirectory();
        userLoops().createDirectory();
        ready = library.savePreset ("Pad") && library.savePreset ("Choir") && CurvePresets::saveCurve ("Wobble", curve)
                && CurvePresets::saveCurve ("Ramp", curve);

        outside.createDirectory();
        given.createDirectory();
        for (const auto& name : { "Exported.tevarind2curve", "Exported.tevarind2preset", "Exported.tevarind2bank", "Take.wav" })
            outside.getChildFile (name).replaceWithText (juce::String ("an older ") + name);
        ready = ready && library.exportPreset (juce::URL (given.getChildFile ("Given.tevarind2preset")))
                && library.exportBank (juce::URL (given.getChildFile ("Given.tevarind2bank")))
                && juce::File (PresetManager::getUserCurvesPath()).getChildFile ("Wobble.tevarind2curve").copyFileTo (given.getChildFile ("Given.tevarind2curve"))
                && factoryFile ("sources/Synth/Sine.tvset").copyFileTo (given.getChildFile ("Given.tvset"))
                && factoryFile ("loops/tabla.mp3").copyFileTo (given.getChildFile ("Given.mp3"));
    }

    bool isUsable() const { return smallDisk == nullptr || smallDisk->isMounted(); }

    vost::test::TestProcessor instrument;
    std::unique_ptr<vost::test::SmallDisk> smallDisk;
    const juce::File outside = instrument.home.folder.getChildFile ("Documents/outside");
    const juce::File given = instrument.home.folder.getChildFile ("given");
    const CurvePresets::Curve curve { { 0.0f, 1.0f, 0.5f, 100.0f }, { 1.0f, 0.0f, -0.5f, 300.0f } };
    bool ready = false;
};

Outcome outcomeOf (const juce::Result& result)
{
    return { result.failed(), result.getErrorMessage() };
}

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> table {
        { "preset saved over an existing one", 4096,
          [] (auto& f) { return Outcome { ! f.instrument.processor->presetManager->savePreset ("Pad"), {} }; } },
        { "curve saved over an existing one", 0,
          [] (auto&) { return Outcome { ! CurvePresets::saveCurve ("Wobble", { { 0.0f, 0.5f, 0.0f, 50.0f } }), {} }; } },
        { "preset import", 4096,
          [] (auto& f) { return outcomeOf (f.instrument.processor->presetManager->importPreset (juce::URL (f.given.getChildFile ("Given.tevarind2preset")))); } },
        { "bank import", 4096,
          [] (auto& f) { return outcomeOf (f.instrument.processor->presetManager->importBank (juce::URL (f.given.getChildFile ("Given.tevarind2bank")))); } },
        { "curve import", 0,
          [] (auto& f) { return outcomeOf (CurvePresets::importCurve (juce::URL (f.given.getChildFile ("Given.tevarind2curve")))); } },
        { "source import", 4096,
          [] (auto& f) {
              juce::File written;
              return outcomeOf (contentImport::importSource (juce::URL (f.given.getChildFile ("Given.tvset")), userSources(), written));
          } },
        { "loop import", 4096,
          [] (auto& f) {
              juce::File written;
              return outcomeOf (contentImport::importLoop (juce::URL (f.given.getChildFile ("Given.mp3")), userLoops(), written));
          } },
        { "preset export over an older one", 4096,
          [] (auto& f) { return outcomeOf (f.instrument.processor->presetManager->exportPreset (juce::URL (f.outside.getChildFile ("Exported.tevarind2preset")))); } },
        { "bank export over an older one", 4096,
          [] (auto& f) { return outcomeOf (f.instrument.processor->presetManager->exportBank (juce::URL (f.outside.getChildFile ("Exported.tevarind2bank")))); } },
        { "curve export over an older one", 0,
          [] (auto& f) { return outcomeOf (CurvePresets::exportCurve ("Wobble", juce::URL (f.outside.getChildFile ("Exported.tevarind2curve")))); } },
        { "curve renamed over another", 0,
          [] (auto&) { return outcomeOf (CurvePresets::renameCurve ("Wobble", "Ramp")); } },
        { "recording over an older take", 4096,
          [] (auto& f) {
              auto& recorder = *f.instrument.processor->recorder;
              recorder.sampleRate = 48000.0;
              if (! recorder.startRecording (f.outside.getChildFile ("Take.wav")))
                  return Outcome { false, "the recording did not start" };
              std::vector<float> block (512);
              for (size_t i = 0; i < block.size(); ++i)
                  block[i] = 0.5f * std::sin (0.05f * float (i));
              const float* channels[] { block.data() };
              for (int b = 0; b < 100; ++b)
                  recorder.writeBlock (channels, 1, int (block.size()));
              return outcomeOf (recorder.stopRecording());
          } },
        { "crop", 4096,
          [] (auto& f) {
              SampleRecord record;
              record.sampleRate = 48000.0f;
              record.sampleCount = 48000;
              record.samples.setSize (1, 48000);
              for (int i = 0; i < 48000; ++i)
                  record.samples.setSample (0, i, 0.5f * std::sin (0.05f * float (i)));
              record.start = 0;
              record.end = 48000;
              return outcomeOf (sampleFiles::writeCrop (record, f.outside.getChildFile ("Crop.wav")));
          } },
    };
    return table;
}

using FullDiskCase = std::pair<Disk, size_t>; // the disk, the writer's row

class FullDisk : public testing::TestWithParam<FullDiskCase>
{
};

TEST_P (FullDisk, TheFailureIsReportedAndEverythingStaysAsItWas)
{
    const auto [disk, writerIndex] = GetParam();
    const auto& writer = writers()[writerIndex];
    FullDiskFixture fixture (disk);
    if (! fixture.isUsable())
        GTEST_SKIP() << "this process cannot mount a tmpfs";
    ASSERT_TRUE (fixture.ready);

    const auto libraryBefore = vost::test::snapshotTree (userRoot());
    const auto outsideBefore = vost::test::snapshotTree (fixture.outside);
    Outcome outcome;
    if (disk == Disk::tmpfs)
    {
        ASSERT_TRUE (fixture.smallDisk->leaveFree (writer.bytesLeft));
        outcome = writer.write (fixture);
    }
    else
    {
        const contentfiles::ScopedWriteFaults faults (writer.bytesLeft);
        outcome = writer.write (fixture);
    }

    EXPECT_TRUE (outcome.failed) << "reported as a success";
    if (outcome.message.isNotEmpty())
    {
        EXPECT_TRUE (outcome.message.contains ("disk is full")) << outcome.message;
    }
    EXPECT_EQ (vost::test::differences (libraryBefore, vost::test::snapshotTree (userRoot())), juce::String());
    EXPECT_EQ (vost::test::differences (outsideBefore, vost::test::snapshotTree (fixture.outside)), juce::String());
}

INSTANTIATE_TEST_SUITE_P (EveryWriter, FullDisk, testing::ValuesIn (everyPairing (std::vector<Disk> { Disk::failingWriter, Disk::tmpfs }, writers().size())),
                          [] (const testing::TestParamInfo<FullDiskCase>& c) {
                              return vost::test::caseName (c.param.first == Disk::tmpfs ? "tmpfs" : "failing writer", writers()[c.param.second].label);
                          });

// ---- Where the source import checks its copy ------------------------------------

class SourceImportCopy : public testing::Test
{
protected:
    vost::test::TestProcessor instrument;
};

TEST_F (SourceImportCopy, IsCheckedInsideTheInstrumentsFoldersAndNeverInTheSystemsTemporaryFolder)
{
    const vost::test::ScopedTemporaryFolder temporary (instrument.home.folder.getChildFile ("system-tmp"));
    const auto given = instrument.home.folder.getChildFile ("given/Bell.tvset");
    given.getParentDirectory().createDirectory();
    ASSERT_TRUE (factoryFile ("sources/Synth/Sine.tvset").copyFileTo (given));
    userRoot().createDirectory();

    vost::test::CreationWatch watch ({ temporary.folder, instrument.home.folder, given.getParentDirectory() });
    juce::File written;
    ASSERT_TRUE (contentImport::importSource (juce::URL (given), userSources(), written));
    EXPECT_EQ (written, userSources().getChildFile ("Bell.tvset"));
    EXPECT_EQ (watch.namesSeen(), juce::StringArray());
    EXPECT_EQ (userRoot().findChildFiles (juce::File::findFilesAndDirectories, false, ".source-import-*").size(), 0);
}

TEST_F (SourceImportCopy, ACopyAKilledImportLeftIsRemovedAtTheNextStart)
{
    const auto left = userRoot().getChildFile (".source-import-Ab12Cd");
    ASSERT_TRUE (left.createDirectory());
    ASSERT_TRUE (left.getChildFile ("source.tvset").replaceWithText (juce::String::repeatedString ("x", 100000)));
    const auto abandonedWrite = userSources().getChildFile (".tevarind-write-00000000deadbeef");
    ASSERT_TRUE (userSources().createDirectory());
    ASSERT_TRUE (abandonedWrite.replaceWithText ("half a source"));

    EXPECT_EQ (FactoryInstaller::removeUnfinishedWork(), 2);
    EXPECT_FALSE (left.exists());
    EXPECT_FALSE (abandonedWrite.exists());
}

} // namespace hostile_file_tests
