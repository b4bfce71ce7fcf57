// The sample editor on a processor in an empty home: a WAV opened, encoded
// into a user source that plays at its pitch; marker drags and their undo;
// loop search results as undo steps; encodings superseded, cancelled and
// abandoned by closing; recordings of a test input.

#include "content/CheckedFiles.h"
#include "editor/analysis/AnalysisEditor.h"
#include "editor/analysis/SampleFiles.h"
#include "editor/browsers/SourceManager.h"
#include "editor/framework/Colours.h"
#include "editor/shell/ContentHooks.h"
#include "editor/shell/Roots.h"
#include "content/PresetManager.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/PitchEstimate.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace vost;
using vost::test::pumpUntil;

// Collects what the editor tells its listeners. Paths and notes are added together, so encoded[i]
// and notes[i] describe the same encoding. The lists are not cleared between encodings, and the
// tests rely on running totals.
struct Reports : V2AnalysisEditor::Listener
{
    void sampleNameChanged (const juce::String& name) override { names.add (name); }
    void audioFileChosen() override {}
    void loopFound() override { ++loopsFound; }
    void sourceEncoded (const juce::String& path, int note) override
    {
        encoded.add (path);
        notes.push_back (note);
    }
    void sourceNameCancelled() override { ++nameCancels; }

    juce::StringArray names, encoded;
    std::vector<int> notes;
    int loopsFound = 0, nameCancels = 0;
};

// Writes a mono 16-bit sine and returns its file. A level of zero gives a silent file of the same
// length. The writer is destroyed on return, which completes the WAV before the caller can open
// it.
juce::File writeTone (const juce::File& file, double frequency, double rate, double seconds, float level = 0.5f)
{
    // A JUCE file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    // The stream is released because the writer takes over its ownership.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate, 1, 16, {}, 0));
    // Fractions of a sample are cut off: 0.5 s at 44100 Hz gives 22050 samples, a count the crop
    // tests depend on.
    const int count = (int) (rate * seconds);
    juce::AudioBuffer<float> buffer (1, count);
    for (int i = 0; i < count; ++i)
        buffer.setSample (0, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    writer->writeFromAudioSampleBuffer (buffer, 0, count);
    return file;
}

// A home whose content folder links the built factory sources category by
// category, so the user sources this editor writes land in a folder of the
// test's own.
struct LinkedFactoryHome : vost::test::TemporaryHome
{
    // The base class is built first, so the home folder already exists here. The macro must be a
    // string literal, since it is joined with the path text at compile time.
    LinkedFactoryHome()
    {
        const juce::File factory (VESSIK_FACTORY_MUSIC_DIR "/Brisko/Tevarind Vessik/sources");
        const auto sources = folder.getChildFile ("Music/Brisko/Tevarind Vessik/sources");
        sources.createDirectory();
        // Each link is created inside the temporary home and points to the built category. Only
        // the top level is listed, as the links bring the contents along.
        for (const auto& category : factory.findChildFiles (juce::File::findDirectories, false))
            category.createSymbolicLink (sources.getChildFile (category.getFileName()), true);
    }
};

// Holds one processor and one sample editor that works on it through a raw pointer. Tests drive
// the editor directly with mouse events and setters, then run the message loop until the results
// have reached the listener.
class AnalysisEditorTest : public testing::Test
{
protected:
    LinkedFactoryHome home;
    // createPluginFilter returns the base type and hands over ownership, so the cast is unchecked
    // and the pointer goes straight into a unique_ptr.
    std::unique_ptr<CalveronAudioProcessor> processor { static_cast<CalveronAudioProcessor*> (createPluginFilter()) };
    std::unique_ptr<V2AnalysisEditor> sampleEditor;
    Reports reports;
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Where the current press began. The event builders put it into every event, so it must be set
    // before the first one is built.
    juce::Point<float> down;

    void SetUp() override
    {
        initColourScheme();
        PresetManager::getMusicFolder().createDirectory();
        juce::File (PresetManager::getUserSourcesPath()).createDirectory();
        sampleEditor = std::make_unique<V2AnalysisEditor> (nullptr, processor.get());
        // The tests' fixed x values depend on this width: 990 lies just inside the right edge and
        // 1200 beyond it.
        sampleEditor->setBounds (0, 0, 1000, 400);
        sampleEditor->addListener (&reports);
    }

    void TearDown() override
    {
        // The editor goes first because it uses the processor and reports to a listener declared
        // after it, which automatic destruction would remove sooner. Its workers may still be
        // running, so they are waited for and pending messages delivered before the processor is
        // destroyed.
        sampleEditor.reset();
        EXPECT_TRUE (AnalysisWorker::waitForRetired (20000));
        vost::test::dispatchPending();
        processor.reset();
        LogFile::deleteInstance();
    }

    juce::File music (const juce::String& name) const { return PresetManager::getMusicFolder().getChildFile (name); }

    // The count is the total since the test began, not the number of new encodings: after one
    // load, the encoding caused by a drag is awaited with 2. It also waits for the editor to be
    // idle, so no later run is still under way.
    bool waitForEncodings (size_t count, int timeoutMs = 30000)
    {
        return pumpUntil ([&] { return reports.encoded.size() >= (int) count && ! sampleEditor->isEncoding(); }, timeoutMs);
    }

    // A left-button event at height 100, which is below the marker handles, so a press meets a
    // marker's line and not its handle.
    juce::MouseEvent at (float x, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { mouse, { x, 100.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 sampleEditor.get(), sampleEditor.get(), now, down, now, 1, dragged };
    }

    // Press, a single move and release. The release carries the target position too, so the marker
    // ends at the target and not where the press was.
    void drag (float from, float to)
    {
        down = { from, 100.0f };
        sampleEditor->mouseDown (at (from, false));
        sampleEditor->mouseDrag (at (to, true));
        sampleEditor->mouseUp (at (to, true));
    }
};

TEST_F (AnalysisEditorTest, AnOpenedWavBecomesASourceThatPlaysAtItsPitch)
{
    // The dot in the name checks that only .wav is removed, leaving Bell.2 as the name of the
    // source.
    const auto wav = writeTone (music ("Bell.2.wav"), 220.0, 44100.0, 1.5);
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (wav)));
    ASSERT_TRUE (waitForEncodings (1));
    EXPECT_TRUE (sampleEditor->lastEncodeResult.ok()) << sampleEditor->lastEncodeResult.message;
    ASSERT_EQ (reports.encoded.size(), 1) << "one run for the load";
    EXPECT_EQ (reports.encoded[0], "/sources/Bell.2");
    // MIDI note 69 is 440 Hz, so twelve semitones lower, note 57, is 220 Hz.
    EXPECT_EQ (reports.notes[0], 57) << "220 Hz is A2";
    EXPECT_TRUE (juce::File (PresetManager::getUserSourcesPath()).getChildFile ("Bell.2.tvset").existsAsFile());
    EXPECT_TRUE (wav.existsAsFile()) << "an opened file is the user's: never deleted";

    // The new source in slot A, played at its own note, sounds at 220 Hz.
    for (int slot = 1; slot <= 4; ++slot)
    {
        // All four slots get the new source, so none is left holding another one while the pitch
        // is measured.
        auto* model = processor->getValueTreeState()->getParameter ("model" + juce::String (slot));
        ASSERT_NE (model, nullptr);
        model->setValueNotifyingHost (model->getValueForText ("/sources/Bell.2"));
        // Reading the text back shows that the parameter knew the new source and did not settle on
        // a different entry.
        EXPECT_EQ (model->getCurrentValueAsText(), "/sources/Bell.2");
    }
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    vost::test::pumpFor (500); // the engine loads the set
    juce::AudioBuffer<float> block (2, 256);
    std::vector<float> heard;
    for (int b = 0; b < 120; ++b)
    {
        block.clear();
        juce::MidiBuffer midi;
        // The note starts in the first block and is never released, so it is held through
        // everything that is measured.
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        processor->processBlock (block, midi);
        // The first 40 blocks, 10240 samples or about 0.21 s, are left out so that the attack does
        // not disturb the estimate. The remaining 80 blocks give 20480 samples, about 0.43 s.
        if (b >= 40)
            heard.insert (heard.end(), block.getReadPointer (0), block.getReadPointer (0) + 256);
    }
    // Setting this variable to a file path writes the measured samples there as raw floats, to be
    // listened to or plotted. It does not affect the result.
    if (const char* dump = std::getenv ("VESSIK_DUMP"))
    {
        juce::File (dump).replaceWithData (heard.data(), heard.size() * sizeof (float));
    }
    const double pitch = vost::test::pitchOf (heard.data(), heard.size(), 48000.0);
    // The neighbouring semitones lie near 207.7 and 233.1 Hz, so a tolerance of 4 Hz still catches
    // a source that is one note off.
    EXPECT_NEAR (pitch, 220.0, 4.0);
}

TEST_F (AnalysisEditorTest, UnreadableFilesAndIllegalNamesAreRefusedWithAMessage)
{
    // The extension promises audio but the content is text, so the refusal must come from reading
    // the file.
    music ("notes.wav").replaceWithText ("not audio");
    EXPECT_FALSE (sampleEditor->openAudio (juce::URL (music ("notes.wav"))));
    EXPECT_TRUE (sampleEditor->messageBox.isVisible());
    EXPECT_EQ (sampleEditor->messageBox.messageLabel.getText(), "Failed to load");
    EXPECT_EQ (sampleEditor->getSample(), nullptr);
    EXPECT_FALSE (sampleEditor->openAudio (juce::URL (music ("missing.wav"))));
}

TEST_F (AnalysisEditorTest, SettingsMadeWithTheLoadGoIntoItsOneEncoding)
{
    const auto wav = writeTone (music ("Pad.wav"), 330.0, 44100.0, 1.0);
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (wav)));
    // The source manager restores an edited source's settings right after.
    sampleEditor->setLoopMode (1);
    // No messages are dispatched between the load and these setters, so the changes are in place
    // before the encoding begins and do not call for a second one.
    sampleEditor->setLoopStart (1000);
    sampleEditor->setLoopEnd (30000);
    ASSERT_TRUE (waitForEncodings (1));
    EXPECT_EQ (reports.encoded.size(), 1);
    // A superseded run does not report, so the reports alone could hide one. The run number shows
    // that no other run was started.
    EXPECT_EQ (sampleEditor->getEncodingRun(), 1);
    const auto set = juce::File (PresetManager::getUserSourcesPath()).getChildFile ("Pad.tvset");
    ASSERT_TRUE (set.existsAsFile());
}

TEST_F (AnalysisEditorTest, UndoAfterAMarkerDragRestoresItAndReencodesAndRedoMovesItAgain)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Tone.wav"), 441.0, 44100.0, 1.0))));
    ASSERT_TRUE (waitForEncodings (1));
    // With snapping on, the marker could move to a nearby zero crossing and would not match the
    // exact position expected below.
    sampleEditor->zeroSnap = false;
    const int before = sampleEditor->getMarkerPosition (V2AnalysisEditor::loopStartMarker);
    const float x = sampleEditor->markerX (before);
    drag (x, x + 100.0f);
    const int moved = sampleEditor->getMarkerPosition (V2AnalysisEditor::loopStartMarker);
    EXPECT_EQ (moved, sampleEditor->positionAtX (x + 100.0f));
    // The marker shown and the value in the sample record must move together, since the record is
    // what gets encoded.
    EXPECT_EQ (sampleEditor->getSample()->loopStart.load(), moved);
    ASSERT_TRUE (waitForEncodings (2));

    // A single undo must take back the whole drag, however many mouse events it consisted of.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (sampleEditor->getMarkerPosition (V2AnalysisEditor::loopStartMarker), before);
    EXPECT_EQ (sampleEditor->getSample()->loopStart.load(), before);
    ASSERT_TRUE (waitForEncodings (3)) << "undo re-encodes";

    ASSERT_TRUE (processor->undoManager.redo());
    EXPECT_EQ (sampleEditor->getMarkerPosition (V2AnalysisEditor::loopStartMarker), moved);
    ASSERT_TRUE (waitForEncodings (4)) << "redo re-encodes";
}

TEST_F (AnalysisEditorTest, MarkersCannotPassTheirPartners)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Tone.wav"), 441.0, 44100.0, 1.0))));
    // Snapping is turned off so that the limit alone decides where the marker stops.
    sampleEditor->zeroSnap = false;
    const int end = sampleEditor->getMarkerPosition (V2AnalysisEditor::sampleEndMarker);
    const float startX = sampleEditor->markerX (0);
    // The press lands one pixel beside the line, close enough to grab it, and the target lies
    // outside the 1000-pixel editor, well past the end marker.
    drag (startX + 1.0f, 1200.0f);
    EXPECT_LT (sampleEditor->getMarkerPosition (V2AnalysisEditor::sampleStartMarker), end);
    EXPECT_LT (sampleEditor->getSample()->start.load(), sampleEditor->getSample()->end.load());
    const int loopEnd = sampleEditor->getMarkerPosition (V2AnalysisEditor::loopEndMarker);
    drag (sampleEditor->markerX (sampleEditor->getMarkerPosition (V2AnalysisEditor::loopStartMarker)), 990.0f);
    // The loop points may meet, whereas the sample start has to stay strictly below the sample
    // end.
    EXPECT_LE (sampleEditor->getMarkerPosition (V2AnalysisEditor::loopStartMarker), loopEnd);
}

TEST_F (AnalysisEditorTest, AFoundLoopIsOneUndoStepThatRestoresTheLoopModeToo)
{
    // At 44100 Hz a 220.5 Hz tone has a period of exactly 200 samples, which makes the length of a
    // good loop easy to verify.
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Tone.wav"), 220.5, 44100.0, 1.0))));
    ASSERT_TRUE (waitForEncodings (1));
    // Turns looping off first, so the search has a mode to change and the undo a mode to bring
    // back.
    sampleEditor->onOneShot();
    const int oldStart = sampleEditor->getSample()->loopStart, oldEnd = sampleEditor->getSample()->loopEnd;
    sampleEditor->onFindLoop();
    EXPECT_TRUE (sampleEditor->progressBox.isVisible());
    // The search finishes while messages are being dispatched, and the closing of the progress box
    // marks its end.
    ASSERT_TRUE (pumpUntil ([&] { return ! sampleEditor->progressBox.isVisible(); }, 20000));
    ASSERT_EQ (reports.loopsFound, 1);
    const auto* r = sampleEditor->getSample();
    EXPECT_EQ (r->loopMode.load(), 2);
    // The loop must last at least a quarter of a second, which is 11025 samples.
    EXPECT_GE (r->loopEnd - r->loopStart, 44100 / 4);
    // The loop end is the last sample played, so the length is end + 1 - start. It must be a whole
    // number of 200-sample periods.
    EXPECT_EQ ((r->loopEnd + 1 - r->loopStart) % 200, 0);

    // One undo has to restore both points and the mode. Were they recorded separately, one of the
    // checks below would still see a new value.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (r->loopStart.load(), oldStart);
    EXPECT_EQ (r->loopEnd.load(), oldEnd);
    EXPECT_EQ (r->loopMode.load(), 0);
}

TEST_F (AnalysisEditorTest, SilenceFindsNoLoopAndSnapsTheLoopPointsInOneStep)
{
    const auto wav = music ("Quiet.wav");
    // A level of zero makes every sample zero, so there is no period for the search to find.
    writeTone (wav, 100.0, 44100.0, 1.0, 0.0f);
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (wav)));
    sampleEditor->onFindLoop();
    ASSERT_TRUE (pumpUntil ([&] { return ! sampleEditor->progressBox.isVisible(); }, 20000));
    EXPECT_EQ (reports.loopsFound, 0);
    // Every sample of silence is a crossing: the points stay; one step undoes it.
    EXPECT_EQ (sampleEditor->getSample()->loopStart.load(), (int) (44100 * 0.2f));
    // Undo is possible before and no longer after, so the search added exactly one step and
    // opening the file added none.
    EXPECT_TRUE (processor->undoManager.canUndo());
    processor->undoManager.undo();
    EXPECT_FALSE (processor->undoManager.canUndo());
}

// Encode, supersede, cancel by hiding, re-encode, then close while encoding:
// only the latest run reports, closing does not wait for the worker, and
// nothing the worker reads is freed under it (run under ThreadSanitizer).
TEST_F (AnalysisEditorTest, SupersededCancelledAndAbandonedEncodingsStaySafe)
{
    // Six seconds make the encoding long enough to be interrupted while it runs.
    const auto wav = writeTone (music ("Long.wav"), 220.0, 44100.0, 6.0);
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (wav)));
    // Dispatching lets the first run start before the next setting replaces it. Without this the
    // changes would be gathered into a single encoding, as in the test of settings made with the
    // load.
    vost::test::dispatchPending();
    sampleEditor->onNormalize();
    vost::test::dispatchPending();
    sampleEditor->onAutoPitch();
    ASSERT_TRUE (waitForEncodings (1));
    EXPECT_EQ (reports.encoded.size(), 1) << "only the last of three runs reports";
    // With pitch detection off the note is 69 and no longer the 57 of a 220 Hz tone, which also
    // proves that the reported run is the one with the last setting.
    EXPECT_EQ (reports.notes.back(), 69) << "auto pitch off";

    // Hidden while encoding: told to stop, nothing reported, the sample dropped.
    sampleEditor->setVisible (true);
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (wav)));
    vost::test::dispatchPending();
    sampleEditor->setVisible (false);
    // Leaves time for a report that should not come, so the unchanged count below means something.
    vost::test::pumpFor (200);
    EXPECT_EQ (sampleEditor->getSample(), nullptr);
    EXPECT_EQ (reports.encoded.size(), 1);

    // Again, then closed mid-encoding: the destructor returns at once.
    sampleEditor->setVisible (true);
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (wav)));
    vost::test::dispatchPending();
    // Unless a run is really in progress, timing the destructor would show nothing.
    ASSERT_TRUE (sampleEditor->isEncoding());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    sampleEditor.reset();
    // The bound is far shorter than waiting for the worker could take, yet leaves room for a busy
    // machine.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 250.0);
    // The worker may outlast the editor. Waiting for it and then dispatching messages gives a late
    // result every chance to arrive before the count is checked.
    EXPECT_TRUE (AnalysisWorker::waitForRetired (20000));
    vost::test::pumpFor (50);
    EXPECT_EQ (reports.encoded.size(), 1) << "a closed editor's result is dropped";
}

TEST_F (AnalysisEditorTest, ARecordingHoldsExactlyTheInputOrReportsWhatWasLost)
{
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    sampleEditor->startRecording();
    ASSERT_TRUE (sampleEditor->isRecording());
    const auto file = sampleEditor->getRecordingFile();
    EXPECT_TRUE (file.getFileName().startsWith ("recording-"));

    // The test feeds the recorder directly, in place of an audio device; the editor only starts
    // and stops it.
    auto& recorder = *processor->recorder;
    juce::AudioBuffer<float> input (1, 256);
    int fed = 0;
    for (int b = 0; b < 100; ++b)
    {
        // A ramp that repeats every 64 samples and depends on the position in the whole recording,
        // not in the block: sample 0 is -0.5 and sample 33 is 1/64. A lost or repeated stretch
        // would generally shift the values that follow.
        for (int i = 0; i < 256; ++i)
            input.setSample (0, i, (float) (((fed + i) % 64) - 32) / 64.0f);
        recorder.writeBlock (input.getArrayOfReadPointers(), 1, 256);
        fed += 256;
    }
    sampleEditor->stopRecording();
    EXPECT_FALSE (sampleEditor->isRecording());
    EXPECT_TRUE (sampleEditor->nameBox.isVisible());
    // Every sample fed must be counted as written or as dropped, 25600 in total.
    EXPECT_EQ (recorder.samplesWritten.load() + recorder.samplesDropped.load(), fed);

    auto read = sampleFiles::readSample (file.createInputStream(), file.getFullPathName());
    ASSERT_NE (read.record, nullptr);
    EXPECT_EQ (read.record->sampleCount, recorder.samplesWritten.load());
    EXPECT_EQ (read.record->sampleRate, 48000.0f);
    // Values can be compared by position only if nothing was dropped. Steps of 97 share no factor
    // with 64, so the samples tested cover every point of the ramp. The tolerance equals two steps
    // of 16-bit audio. With losses, the name box has to mention them instead.
    if (recorder.samplesDropped.load() == 0)
        for (int i = 0; i < fed; i += 97)
            EXPECT_NEAR (read.record->samples.getSample (0, i), (float) ((i % 64) - 32) / 64.0f, 1.0f / 16384) << i;
    else
        EXPECT_TRUE (sampleEditor->nameBox.titleLabel.getText().contains ("lost"));

    // Named: the recording keeps its own file until its encoding deletes it.
    sampleEditor->nameBox.onOk ("My Voice");
    ASSERT_TRUE (waitForEncodings (1));
    EXPECT_EQ (reports.encoded[0], "/sources/My Voice");
    EXPECT_FALSE (file.exists()) << "the recording's file is ours: deleted once encoded";
}

TEST_F (AnalysisEditorTest, ARecordingStopsByItselfAfterThirtySeconds)
{
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    sampleEditor->startRecording();
    auto& recorder = *processor->recorder;
    // One block is 0.1 s at 48 kHz, so 300 blocks make up the full 30 s.
    juce::AudioBuffer<float> input (1, 4800);
    input.clear();
    // 30 s of input arrives faster than the timer's 30 s.
    for (int b = 0; b < 300 && sampleEditor->isRecording(); ++b)
    {
        recorder.writeBlock (input.getArrayOfReadPointers(), 1, 4800);
        // The editor ends the recording from the message loop, so it has to run between blocks for
        // the stop to be noticed.
        vost::test::pumpFor (2);
    }
    ASSERT_TRUE (pumpUntil ([&] { return ! sampleEditor->isRecording(); }, 5000));
    // Dropped samples count towards the 30 s as well, so a slow disk does not make the recording
    // run longer.
    EXPECT_GE (recorder.samplesWritten.load() + recorder.samplesDropped.load(), 30 * 48000);
    EXPECT_TRUE (sampleEditor->nameBox.isVisible());
    // Declining to name the recording is reported to the listener.
    sampleEditor->nameBox.onCancel();
    EXPECT_EQ (reports.nameCancels, 1);
}

// The disk fills mid-recording: the editor stops at once and says so, and
// asks for no name (there is no recording to name, and no file).
TEST_F (AnalysisEditorTest, ARecordingTheDiskCannotHoldStopsAndIsReportedNotNamed)
{
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    // Write faults apply until the test body returns, so they cover the recording, its failure and
    // the removal of its file.
    const contentfiles::ScopedWriteFaults disk (8192);
    sampleEditor->startRecording();
    const auto file = sampleEditor->getRecordingFile();
    auto& recorder = *processor->recorder;
    juce::AudioBuffer<float> input (1, 4800);
    for (int i = 0; i < 4800; ++i)
        input.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    for (int b = 0; b < 100 && sampleEditor->isRecording(); ++b)
    {
        recorder.writeBlock (input.getArrayOfReadPointers(), 1, 4800);
        // The pause gives the recorder time to reach the failing write and the editor time to
        // react, while the loop condition ends the feeding as soon as it has.
        vost::test::pumpFor (20);
    }
    ASSERT_TRUE (pumpUntil ([&] { return ! sampleEditor->isRecording(); }, 5000)) << "still recording onto a full disk";
    EXPECT_FALSE (sampleEditor->nameBox.isVisible());
    EXPECT_TRUE (sampleEditor->messageBox.isVisible());
    EXPECT_EQ (sampleEditor->messageBox.messageLabel.getText(), "Could not save the recording: the disk is full.");
    // Listeners get the same signal as for a declined name, although no name box appeared, so
    // whoever waits for a name is released.
    EXPECT_EQ (reports.nameCancels, 1);
    EXPECT_FALSE (file.exists());
    // The search is for leftover temporary files, which would otherwise remain in the folder
    // unseen because their names start with a dot.
    EXPECT_EQ (PresetManager::getMusicFolder().findChildFiles (juce::File::findFiles, false, ".tevarind-write-*").size(), 0);
}

// A recording whose file cannot be made is not started: the editor says
// why instead of recording into nothing and asking for a name afterwards.
TEST_F (AnalysisEditorTest, ARecordingThatCannotStartSaysWhyAndAsksForNoName)
{
    // The Music folder replaced by a file: no recording can be made in it.
    const auto musicFolder = PresetManager::getMusicFolder();
    const auto away = musicFolder.getSiblingFile ("Music moved away");
    ASSERT_TRUE (musicFolder.moveFileTo (away));
    // A plain file in the folder's place makes every attempt to create something inside it fail.
    ASSERT_TRUE (musicFolder.replaceWithText ("not a folder"));

    sampleEditor->startRecording();
    EXPECT_FALSE (sampleEditor->isRecording());
    // The editor and the recorder each keep their own state, and neither may believe that a
    // recording is running.
    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_TRUE (sampleEditor->messageBox.isVisible());
    EXPECT_TRUE (sampleEditor->messageBox.messageLabel.getText().startsWith ("Could not start the recording: "))
        << sampleEditor->messageBox.messageLabel.getText();
    EXPECT_EQ (reports.nameCancels, 1);
    // Stopping when nothing was started must not bring up the name box.
    sampleEditor->stopRecording();
    EXPECT_FALSE (sampleEditor->nameBox.isVisible());

    // The file has to be removed before the real folder can take its name back.
    ASSERT_TRUE (musicFolder.deleteFile());
    ASSERT_TRUE (away.moveFileTo (musicFolder));
}

// A crop the disk cannot hold keeps the sample as it was and says why.
TEST_F (AnalysisEditorTest, ACropTheDiskCannotHoldChangesNothingAndSaysWhy)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Full.wav"), 441.0, 44100.0, 0.5))));
    sampleEditor->setSampleStart (1000);
    // Listed after the tone has been written, so any difference later comes from the crop.
    const auto musicBefore = PresetManager::getMusicFolder().findChildFiles (juce::File::findFiles, false, "*");
    {
        // The fault ends with this block. The crop must run inside it, and it runs only once the
        // question has been confirmed.
        const contentfiles::ScopedWriteFaults disk (0);
        sampleEditor->onCrop();
        ASSERT_TRUE (sampleEditor->messageBox.isVisible());
        sampleEditor->messageBox.onOk ({});
    }
    EXPECT_TRUE (sampleEditor->messageBox.isVisible());
    // Question and error share one message box, so its being visible is not enough; the text tells
    // them apart.
    EXPECT_EQ (sampleEditor->messageBox.messageLabel.getText(), "Could not crop the sample: the disk is full.");
    ASSERT_NE (sampleEditor->getSample(), nullptr);
    // Still the full 0.5 s; a crop at 1000 would have left 21050 samples.
    EXPECT_EQ (sampleEditor->getSample()->sampleCount, 22050);
    EXPECT_EQ (PresetManager::getMusicFolder().findChildFiles (juce::File::findFiles, false, "*"), musicBefore);
}

TEST_F (AnalysisEditorTest, ANamedRecordingGoesWithAnEditorClosedBeforeItsEncodingEnds)
{
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    sampleEditor->startRecording();
    const auto file = sampleEditor->getRecordingFile();
    juce::AudioBuffer<float> input (1, 4800);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
    // Ten blocks of 4800 samples make one second of sound.
    for (int b = 0; b < 10; ++b)
        processor->recorder->writeBlock (input.getArrayOfReadPointers(), 1, input.getNumSamples());
    sampleEditor->stopRecording();
    ASSERT_TRUE (file.existsAsFile());
    sampleEditor->nameBox.onOk ("Take");
    // Naming loads the recording as the sample at once, while its encoding needs the message loop,
    // which does not run before the editor is closed.
    ASSERT_NE (sampleEditor->getSample(), nullptr);
    sampleEditor.reset();   // before the encoding ran
    EXPECT_FALSE (file.existsAsFile()) << "the recording is the sample's once named, and goes with it";

    // Unnamed, it is the user's only copy and stays.
    sampleEditor = std::make_unique<V2AnalysisEditor> (nullptr, processor.get());
    // This second editor has no listener and no size, as the test only looks at whether the file
    // survives.
    sampleEditor->startRecording();
    const auto unnamed = sampleEditor->getRecordingFile();
    processor->recorder->writeBlock (input.getArrayOfReadPointers(), 1, input.getNumSamples());
    sampleEditor->stopRecording();
    sampleEditor.reset();
    EXPECT_TRUE (unnamed.existsAsFile());
}

TEST_F (AnalysisEditorTest, CroppingKeepsTheLoopRelativeAndTheOptions)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Crop.wav"), 441.0, 44100.0, 0.5))));
    sampleEditor->setSampleStart (1000);
    sampleEditor->setLoopStart (1500);
    sampleEditor->setLoopEnd (9000);
    sampleEditor->setLoopMode (1);
    // All three options are set by hand before the crop, so a crop that fell back to fixed
    // settings instead of carrying them over would be more likely to show.
    sampleEditor->zeroSnap = false;
    sampleEditor->normalise = true;
    sampleEditor->autoPitch = false;
    sampleEditor->onCrop();
    ASSERT_TRUE (sampleEditor->messageBox.isVisible());
    // Cropping waits for this confirmation; onCrop by itself only asks.
    sampleEditor->messageBox.onOk ({});
    const auto* r = sampleEditor->getSample();
    ASSERT_NE (r, nullptr);
    // Removing the first 1000 samples shifts the loop by the same amount: 1500 becomes 500 and
    // 9000 becomes 8000.
    EXPECT_EQ (r->sampleCount, 22050 - 1000);
    EXPECT_EQ (r->loopStart.load(), 500);
    EXPECT_EQ (r->loopEnd.load(), 8000);
    EXPECT_EQ (r->loopMode.load(), 1);
    EXPECT_FALSE (sampleEditor->zeroSnap);
    EXPECT_TRUE (sampleEditor->normalise);
    EXPECT_FALSE (sampleEditor->autoPitch);
    EXPECT_TRUE (music ("Crop (2).wav").existsAsFile() || music ("Crop.wav").existsAsFile());
}

TEST_F (AnalysisEditorTest, OpeningOverAUserSourceAsksFirst)
{
    // Any file with this name counts as an existing source; its content is not a valid set and
    // does not need to be.
    juce::File (PresetManager::getUserSourcesPath()).getChildFile ("Pad.tvset").replaceWithText ("set");
    const auto wav = writeTone (music ("Pad.wav"), 330.0, 44100.0, 0.5);
    sampleEditor->openAudioAskingFirst (juce::URL (wav));
    ASSERT_TRUE (sampleEditor->messageBox.isVisible());
    EXPECT_EQ (sampleEditor->messageBox.messageLabel.getText(), "Overwrite existing 'Pad'?");
    EXPECT_EQ (sampleEditor->getSample(), nullptr) << "nothing happens before the answer";
    // Confirming carries on with the load that was held back, so the sample is present as soon as
    // the call returns.
    sampleEditor->messageBox.onOk ({});
    ASSERT_NE (sampleEditor->getSample(), nullptr);
    ASSERT_TRUE (waitForEncodings (1));
    EXPECT_EQ (reports.encoded[0], "/sources/Pad");
}

TEST_F (AnalysisEditorTest, APressOffTheMarkersPlaysUntilTheReleaseAndAPressOnOneDoesNot)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Tone.wav"), 441.0, 44100.0, 1.0))));
    const float free = sampleEditor->markerX (30000) + 100.0f; // between the loop markers' lines
    // Confirms that the spot is free, since a press that grabbed a marker would not play anything.
    ASSERT_EQ (sampleEditor->hitTest ({ free, 100.0f }), V2AnalysisEditor::noMarker);
    down = { free, 100.0f };
    sampleEditor->mouseDown (at (free, false));
    // The preview sounds only while the button is held: present after the press, gone after the
    // release.
    EXPECT_TRUE (processor->previewPlayer.hasSample());
    sampleEditor->mouseUp (at (free, false));
    EXPECT_FALSE (processor->previewPlayer.hasSample());

    const float onMarker = sampleEditor->markerX (sampleEditor->getMarkerPosition (V2AnalysisEditor::sampleEndMarker));
    // The start of the press has to be set by hand here because these events do not go through
    // drag().
    down = { onMarker, 100.0f };
    sampleEditor->mouseDown (at (onMarker, false));
    EXPECT_FALSE (processor->previewPlayer.hasSample());
    sampleEditor->mouseUp (at (onMarker, false));
}

TEST_F (AnalysisEditorTest, AMarkerIsGrabbedAnywhereOnItsHandle)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Tone.wav"), 441.0, 44100.0, 1.0))));
    sampleEditor->zeroSnap = false;
    sampleEditor->setLoopMode (1);
    // Loop points at a quarter and three quarters of the 44100 samples keep the handles apart and
    // leave room for the moves below.
    sampleEditor->setLoopStart (11025);
    sampleEditor->setLoopEnd (33075);
    // Handles 25 x 18: the start's right of its line 26 px down, the end's
    // left of it 20 px down, the loop's at the top inside the loop region.
    // Each press lies 20 px from its marker's line, on the handle only.
    const auto x = [this] (int marker) { return sampleEditor->markerX (sampleEditor->getMarkerPosition (marker)); };
    // The heights are the middles of the 18-pixel handles: 26 + 9 = 35, 20 + 9 = 29 and 0 + 9 = 9.
    // The positions are worked out before any drag, which holds because each case moves only its
    // own marker.
    const struct
    {
        const char* what;
        int marker;
        juce::Point<float> press;
    } cases[] {
        { "start", V2AnalysisEditor::sampleStartMarker, { x (V2AnalysisEditor::sampleStartMarker) + 19.0f, 35.0f } },
        { "end", V2AnalysisEditor::sampleEndMarker, { x (V2AnalysisEditor::sampleEndMarker) - 20.75f, 29.0f } },
        { "loop start", V2AnalysisEditor::loopStartMarker, { x (V2AnalysisEditor::loopStartMarker) + 19.25f, 9.0f } },
        { "loop end", V2AnalysisEditor::loopEndMarker, { x (V2AnalysisEditor::loopEndMarker) - 20.75f, 9.0f } },
    };
    // Like at(), but with a free height, since the handles lie at different ones. It reads the
    // press position when called, so that has to be set first.
    const auto event = [this] (juce::Point<float> p, bool dragged) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (mouse, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 sampleEditor.get(), sampleEditor.get(), now, down, now, 1, dragged);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (sampleEditor->hitTest (c.press), c.marker);
        down = c.press;
        sampleEditor->mouseDown (event (c.press, false));
        EXPECT_FALSE (processor->previewPlayer.hasSample()) << "a press on a handle plays nothing";
        // Towards the partner.
        const bool left = c.marker == V2AnalysisEditor::sampleEndMarker || c.marker == V2AnalysisEditor::loopEndMarker;
        // End markers move left and start markers right, so no marker is pushed away from its
        // partner towards an edge of the sample.
        const auto to = c.press.translated (left ? -60.0f : 60.0f, 0.0f);
        sampleEditor->mouseDrag (event (to, true));
        sampleEditor->mouseUp (event (to, true));
        // The marker goes to the pointer itself: the 20 or so pixels between the press and the
        // line are not kept as an offset.
        EXPECT_EQ (sampleEditor->getMarkerPosition (c.marker), sampleEditor->positionAtX (to.x));
    }
    // Beside a handle, below the start's: the sample plays.
    const juce::Point<float> below (x (V2AnalysisEditor::sampleStartMarker) + 19.0f, 60.0f);
    // The start handle ends 44 px down, so at 60 px only the line could be hit, and that is 19 px
    // away.
    EXPECT_EQ (sampleEditor->hitTest (below), V2AnalysisEditor::noMarker);
}

TEST_F (AnalysisEditorTest, CtrlAndTheWheelZoom)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Z.wav"), 441.0, 44100.0, 2.0))));
    // Starts from the whole sample in view, so any zooming in must make the window shorter than 2
    // s.
    sampleEditor->zoomSlider.setValue (0.0, juce::sendNotificationSync);
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (mouse, { 500.0f, 100.0f }, juce::ModifierKeys::ctrlModifier, 1.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, sampleEditor.get(), sampleEditor.get(), now, { 500.0f, 100.0f }, now, 0, false);
    sampleEditor->mouseWheelMove (event, wheel);
    EXPECT_LT (sampleEditor->getViewWindow().getLength(), 2.0);
}

TEST_F (AnalysisEditorTest, ZoomShowsOnePercentAtOneAndTheWholeLengthAtZero)
{
    ASSERT_TRUE (sampleEditor->openAudio (juce::URL (writeTone (music ("Z.wav"), 441.0, 44100.0, 2.0))));
    sampleEditor->zoomSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_NEAR (sampleEditor->getViewWindow().getLength(), 2.0, 1e-9);
    sampleEditor->zoomSlider.setValue (1.0, juce::sendNotificationSync);
    // One percent of 2 s is 0.02 s. Centred on the middle at 1 s, the window begins at 0.99 s.
    EXPECT_NEAR (sampleEditor->getViewWindow().getLength(), 0.02, 1e-9);
    EXPECT_NEAR (sampleEditor->getViewWindow().getStart(), 0.99, 1e-9);
}

// The whole road in the plug-in editor: a WAV dropped on the source manager
// becomes a user source in the slot, shown with its note; editing it again
// rebuilds the same sample in memory, writing nothing to the Music folder.
TEST_F (AnalysisEditorTest, ADroppedWavBecomesTheSlotsSourceAndOpensAgainForEditing)
{
    // The hooks are shared by the whole process. Replacing them keeps the editor from installing
    // content or loading a default preset, either of which could change the slot this test
    // watches.
    auto& hooks = vost::editorContentHooks();
    hooks.installFactoryContent = [] (CalveronAudioProcessor&) { return false; };
    hooks.documentWasApplied = [] (CalveronAudioProcessor&) { return true; };
    hooks.loadDefaultPreset = [] (CalveronAudioProcessor&) {};
    auto pluginEditor = std::make_unique<CalveronAudioProcessorEditor> (*processor);
    // The main component appears only after messages have been dispatched, and the cast below
    // relies on its being there.
    ASSERT_TRUE (pumpUntil ([&] { return pluginEditor->getMainComponent()->isVisible(); }));
    auto& root = dynamic_cast<V2PluginComponent&> (*pluginEditor->getMainComponent());
    auto* model = processor->getValueTreeState()->getParameter ("model1");
    // Opens the manager for the first slot's parameter, which is the one the encoded source must
    // end up in.
    root.showSourceManager (true, model);
    auto& manager = *root.sourceManager;

    const auto wav = writeTone (music ("Drop.wav"), 220.0, 44100.0, 1.0);
    manager.filesDropped ({ wav.getFullPathName() }, 10, 10);
    EXPECT_TRUE (manager.isEditing());
    // The encoding runs in the background, and the slot's text changes only once the source exists
    // and has been selected.
    ASSERT_TRUE (pumpUntil ([&] { return model->getCurrentValueAsText() == "/sources/Drop"; }, 30000));
    EXPECT_EQ (manager.settings().fileNameLabel.getText(), "Drop");
    EXPECT_EQ (manager.settings().noteLabel.getText(), "A2");

    const int frames = manager.analysisEditor().getSample()->sampleCount;
    // Editing takes the file name with its extension, whereas the parameter shows the same source
    // without it.
    manager.editSource ("/sources/Drop.tvset");
    ASSERT_NE (manager.analysisEditor().getSample(), nullptr);
    // An equal sample count shows that the stored source gives back the full length of the
    // recording dropped earlier.
    EXPECT_EQ (manager.analysisEditor().getSample()->sampleCount, frames);
    EXPECT_EQ (manager.analysisEditor().getSample()->name, "Drop");
    vost::test::pumpUntil ([&] { return ! manager.analysisEditor().isEncoding(); }, 30000);
    // The pattern matches names starting with a dot, where a temporary copy would be hidden from a
    // normal look at the folder.
    auto hidden = PresetManager::getMusicFolder().findChildFiles (juce::File::findFiles, false, ".*");
    EXPECT_TRUE (hidden.isEmpty());

    // The editor goes before the hooks are restored, so it never runs with the default ones, and
    // before the processor it refers to.
    pluginEditor.reset();
    vost::editorContentHooks() = vost::EditorContentHooks::defaults();
}

} // namespace
