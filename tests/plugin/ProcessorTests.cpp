// The processor the host sees: buses and layouts, the host-facing answers,
// the start-up log, and the three paths of a block (recording, preview,
// playing) with the MIDI they pass on and the editor's queue.

#include "plugin/AllocationChecker.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "plugin/LogFile.h"
#include "tests/effects/AudioMeasure.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// A home whose Music folder holds the built factory sources, made before the
// processor (whose synth loads its sources as it is built).
struct FactoryHome : vost::test::TemporaryHome
{
    // The base class is built first, so the home's folder exists by the time the link is made. The
    // second argument lets the link replace a file already of that name.
    FactoryHome() { juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (folder.getChildFile ("Music"), true); }
};

// The members depend on their order: the home comes first, then JUCE's message thread set-up, then
// the processor, which needs both. Destruction runs the other way round, so a new member that uses
// the processor belongs after it.
class Processor : public testing::Test
{
protected:
    FactoryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    // createPluginFilter returns a plain owning juce::AudioProcessor pointer, and the unique_ptr
    // takes it over. The cast is unchecked and relies on the factory building a
    // CalveronAudioProcessor.
    std::unique_ptr<CalveronAudioProcessor> processor { static_cast<CalveronAudioProcessor*> (createPluginFilter()) };
    juce::TemporaryFile recording { ".wav" };

    // The processor goes before the log's single instance is deleted, so nothing it logs while
    // closing meets a deleted log. Both happen while the temporary home still exists, because the
    // fixture's members are destroyed after TearDown.
    void TearDown() override
    {
        processor.reset();
        vost::LogFile::deleteInstance();
    }

    // JUCE keeps the rate and block size that getSampleRate and getBlockSize return apart from
    // prepareToPlay, so a caller standing in for the host must set them first and then prepare
    // with the same values.
    void prepare (int blockSize = 256, double rate = 48000.0)
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    // Plays one empty block, which takes the touch keyboard library's
    // start-up messages, and empties the editor's queue, so a test sees only
    // the MIDI it sends.
    void takeTheKeyboardsStartUpMessages()
    {
        // Call prepare() before this, and not during a recording: a block on the recording path
        // puts nothing in the editor's queue.
        auto buffer = filled (2, 64, 0.0f);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        processor->editorMidiQueue.drain ([] (const juce::MidiMessage&) {});
    }

    // A new juce::AudioBuffer of a given size holds undefined samples, so each channel is filled
    // explicitly, even when the value is zero.
    static juce::AudioBuffer<float> filled (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
        return buffer;
    }

    // One event of each kind the tests look for, at samples 3, 40 and 100. A block that plays them
    // must be longer than 100 samples; the tests use 256.
    static juce::MidiBuffer someNotes()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 20), 40);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
        return midi;
    }

    // Walks both buffers in step and compares position, length and raw bytes. Two empty buffers
    // are equal.
    static bool sameEvents (const juce::MidiBuffer& a, const juce::MidiBuffer& b)
    {
        auto ia = a.begin(), ib = b.begin();
        // The lengths are compared before the bytes, and the short-circuit keeps memcmp from
        // reading past a shorter event in b.
        for (; ia != a.end() && ib != b.end(); ++ia, ++ib)
            if ((*ia).samplePosition != (*ib).samplePosition || (*ia).getMessage().getRawDataSize() != (*ib).getMessage().getRawDataSize()
                || std::memcmp ((*ia).data, (*ib).data, size_t ((*ia).numBytes)) != 0)
                return false;
        // Both iterators must have reached the end; otherwise a buffer holding only the first
        // events of the other would count as equal.
        return ia == a.end() && ib == b.end();
    }
};

TEST_F(Processor, ThePlugInHasAStereoOutputAndAStereoSidechain)
{
    ASSERT_EQ (processor->getBusCount (false), 1);
    ASSERT_EQ (processor->getBusCount (true), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Sidechain");
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // Packs the Audio Unit type code 'aumu' with its first letter in the top byte, giving
    // 0x61756D75. A processor built with this component type has no sidechain, which is why it is
    // constructed directly here instead of through the plug-in factory.
    const int musicDevice = ('a' << 24) | ('u' << 16) | ('m' << 8) | 'u';
    CalveronAudioProcessor instrumentComponent (musicDevice);
    EXPECT_EQ (instrumentComponent.getBusCount (true), 0);
    EXPECT_EQ (instrumentComponent.getBus (false, 0)->getName(), "Output");
}

TEST_F(Processor, AcceptsStereoOrDisabledOutputsAndStereoMonoOrDisabledInputs)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto disabled = juce::AudioChannelSet::disabled();
    // Each array holds one channel set per bus. An empty array means there is no bus at all, while
    // { disabled } is a bus that exists with no channels; both are accepted as the input.
    struct Case
    {
        juce::Array<juce::AudioChannelSet> inputs, outputs;
        bool accepted;
    };
    const Case cases[] = {
        { { stereo }, { stereo }, true },  { { mono }, { stereo }, true },       { {}, { stereo }, true },
        { { stereo }, { mono }, false },   { { stereo }, { disabled }, true },   { { disabled }, { stereo }, true },
        { { juce::AudioChannelSet::create5point1() }, { stereo }, false },
        { { stereo }, { juce::AudioChannelSet::createLCR() }, false },
    };
    for (const auto& c : cases)
    {
        Layout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted)
            << c.inputs.size() << " inputs, output " << (c.outputs.isEmpty() ? "none" : c.outputs[0].getDescription());
    }
}

TEST_F(Processor, HostFacingAnswers)
{
    EXPECT_EQ (processor->getName(), "Tevarind Vessik");
    EXPECT_EQ (processor->getTailLengthSeconds(), 2.0);
    EXPECT_EQ (processor->getNumPrograms(), 0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_TRUE (processor->supportsMPE());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    // This test never calls prepare(), so the rate here is the initial one, and no block has yet
    // set processingStarted.
    EXPECT_EQ (processor->preparedSampleRate, 44100.0);
    EXPECT_FALSE (processor->processingStarted.load());
    EXPECT_EQ (processor->getValueTreeState()->state.getType().toString(), "tevarind2SynthParameters");
}

TEST_F(Processor, TheMistReverbSharesThePlatesSwitchOnceTheTreeHasItsState)
{
    auto* plate = processor->getValueTreeState()->getParameter ("MFX_RVB enable");
    auto* mist = processor->getValueTreeState()->getParameter ("MFX_SHM enable");
    ASSERT_NE (plate, nullptr);
    ASSERT_NE (mist, nullptr);
    EXPECT_EQ (mist->getValue(), plate->getValue());
    // Only the plate's switch is set. Equal values before this could come from equal defaults, so
    // it is the change that shows the link. The mist's value is read straight afterwards, with no
    // message loop run in between, so it has to follow within the call.
    plate->setValueNotifyingHost (0.0f);
    EXPECT_EQ (mist->getValue(), 0.0f);
}

TEST_F(Processor, StartUpLogShowsTheSystemOnceThenVersionAndComponent)
{
    // The fixture's processor has already logged its start, so this one is the second to write to
    // the same log file.
    CalveronAudioProcessor second (0);
    const auto lines = juce::StringArray::fromLines (vost::LogFile::getLogFile().loadFileAsString());
    // Gives the first line at or after start that contains the text, or -1. Passing the last hit
    // plus one finds the next occurrence.
    const auto indexOf = [&lines] (const juce::String& text, int start = 0) {
        for (int i = start; i < lines.size(); ++i)
            if (lines[i].contains (text))
                return i;
        return -1;
    };
    const int info = indexOf ("JUCE Version: ");
    const int version = indexOf (": Tevarind 2: 1.1.4.e4f77bb REL");
    ASSERT_GE (info, 0);
    EXPECT_GT (version, info);
    // juce::StringArray returns an empty string for an index out of range, so a log that ends at
    // the version line fails this check without reading past the array.
    EXPECT_TRUE (lines[version + 1].endsWith (": Component: 0"));
    EXPECT_EQ (indexOf ("JUCE Version: ", info + 1), -1);          // the second processor repeats no block
    EXPECT_GT (indexOf (": Tevarind 2: ", version + 1), version); // but logs its own start
}

TEST_F(Processor, ADisabledMainOutputLeavesTheBlockUntouched)
{
    prepare();
    // The sidechain stays enabled, so the two channels of the buffer below still belong to the
    // input. The layout test's case of a stereo input with a disabled output is the one in use
    // here.
    processor->getBus (false, 0)->enable (false);
    auto buffer = filled (2, 256, 0.3f);
    auto midi = someNotes();
    processor->processBlock (buffer, midi);
    // The flag is set even on this path, where the audio and MIDI are left alone.
    EXPECT_TRUE (processor->processingStarted.load());
    EXPECT_EQ (buffer.getSample (0, 100), 0.3f);
    EXPECT_EQ (buffer.getSample (1, 255), 0.3f);
    EXPECT_TRUE (sameEvents (midi, someNotes()));
    EXPECT_EQ (processor->editorMidiQueue.getNumReady(), 0);
}

TEST_F(Processor, WhileRecordingTheOutputIsSilentAndTheMidiPassesThrough)
{
    prepare (256);
    processor->recorder->sampleRate = 48000.0;
    // Stops the test if the file cannot be opened, since the block would then take the playing
    // path and the checks below would mean nothing.
    ASSERT_TRUE (processor->recorder->startRecording (recording.getFile()));

    auto buffer = filled (2, 256, 0.4f); // input and output share the channels
    auto midi = someNotes();
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (sameEvents (midi, someNotes()));
    // The count is in sample frames: one block of 256 over two channels gives 256, not 512.
    EXPECT_EQ (processor->recorder->samplesWritten.load(), 256);
    EXPECT_EQ (processor->editorMidiQueue.getNumReady(), 0);

    processor->recorder->stopRecording();
    // Done only after the recording has stopped, so that this block takes the playing path. The
    // queue is then empty, and the count of 3 below comes from the host's events alone.
    takeTheKeyboardsStartUpMessages();
    // The recording path cleared the buffer in place, so it is filled again. The MIDI buffer needs
    // no refill, because that path left its three events in it.
    buffer = filled (2, 256, 0.4f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->recorder->samplesWritten.load(), 256); // stopped: the instrument plays again
    EXPECT_EQ (processor->editorMidiQueue.getNumReady(), 3);
}

TEST_F(Processor, WithoutAnInputBusARecordingWritesNothingAndStaysSilent)
{
    processor->getBus (true, 0)->enable (false);
    prepare (128);
    processor->recorder->sampleRate = 48000.0;
    ASSERT_TRUE (processor->recorder->startRecording (recording.getFile()));
    // With no input bus these samples are just what the output channels held before the call. They
    // must be cleared, or the host would play them.
    auto buffer = filled (2, 128, 0.2f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (processor->recorder->samplesWritten.load(), 0);
}

TEST_F(Processor, WhileAPreviewIsLoadedOnlyThePreviewIsHeard)
{
    // The device rate equals the record's rate, so the preview needs no resampling and the
    // constant 0.25 can be expected at the output.
    prepare (256, 44100.0);
    vost::SampleRecord record;
    record.sampleRate = 44100.0f;
    record.sampleCount = 10000;
    record.samples.setSize (1, 10000);
    for (int i = 0; i < 10000; ++i)
        record.samples.setSample (0, i, 0.25f);
    // The end is the index of the last sample, one less than the count of 10000. That is far more
    // than a block of 256, so the one-shot cannot run out during the check.
    record.end = 9999;
    record.loopMode = vost::SampleRecord::oneShot;
    {
        // The callback lock is the one JUCE's wrappers hold around processBlock, so a sample
        // changed under it cannot change halfway through a block.
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->previewPlayer.setSample (&record);
    }

    auto buffer = filled (2, 256, 0.9f);
    auto midi = someNotes();
    processor->processBlock (buffer, midi);
    // The input of 0.9 must be replaced, not mixed: added to the preview it would give 1.15.
    EXPECT_NEAR (buffer.getSample (0, 128), 0.25f, 1e-3f);
    // The record has one channel, which goes to both outputs alike.
    EXPECT_EQ (buffer.getSample (1, 128), buffer.getSample (0, 128));
    EXPECT_TRUE (sameEvents (midi, someNotes()));

    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        // The record is local to this test and the fixture's processor outlives it, so the pointer
        // is taken back before the test ends.
        processor->previewPlayer.setSample (nullptr);
    }
    buffer = filled (2, 256, 0.9f);
    // The preview path left the notes in the buffer. Without this they would now reach the
    // instrument and sound.
    midi.clear();
    processor->processBlock (buffer, midi);
    EXPECT_LT (buffer.getMagnitude (0, 256), 1e-3f); // the instrument again, without notes
}

TEST_F(Processor, ThePlayingPathCopiesTheMidiForTheEditorAndSendsNoneOut)
{
    prepare();
    takeTheKeyboardsStartUpMessages();
    auto buffer = filled (2, 256, 0.0f);
    auto midi = someNotes();
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty()); // the host's MIDI does not go out

    juce::Array<juce::MidiMessage> taken;
    EXPECT_EQ (processor->editorMidiQueue.drain ([&] (const juce::MidiMessage& m) { taken.add (m); }), 3);
    ASSERT_EQ (taken.size(), 3);
    EXPECT_TRUE (taken[0].isNoteOn());
    // The time stamp of a queued message is its sample position within the block, so the editor
    // gets 3 and 100 for the first and last events.
    EXPECT_EQ (taken[0].getTimeStamp(), 3.0);
    EXPECT_TRUE (taken[1].isControllerOfType (74));
    EXPECT_EQ (taken[2].getTimeStamp(), 100.0);
}

TEST_F(Processor, TheTouchKeyboardsMidiJoinsTheBlockAndIsItsOnlyMidiOutput)
{
    prepare();
    auto buffer = filled (2, 256, 0.0f);
    juce::MidiBuffer midi;

    // The first block takes the keyboard library's start-up messages, with
    // or without a keyboard view: they are this block's MIDI output, the
    // host's note is not, and the editor sees both.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    processor->processBlock (buffer, midi);
    int ribbonMessages = 0;
    for (const auto event : midi)
    {
        // The host's note-on at sample 10 must be gone from the output, so whatever remains was
        // added during the block.
        EXPECT_FALSE (event.getMessage().isNoteOn());
        ++ribbonMessages;
    }
    EXPECT_GT (ribbonMessages, 0); // the bend-range set-up of the keyboard's channels
    // The extra one is the host's note: the editor's queue takes it along with the keyboard's
    // messages, while the MIDI output leaves it out.
    EXPECT_EQ (processor->editorMidiQueue.getNumReady(), ribbonMessages + 1);

    midi.clear();
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty()); // nothing pending any more
}

TEST_F(Processor, TheTouchKeyboardsAllOffSilencesAHeldNoteAndGoesOut)
{
    // No keyboard view drains the library's queue in this layout: the
    // all-notes-off of the "All Off" button reaches the synth at the next
    // block all the same.
    prepare (512, 48000.0);
    vost::EventPlayer player (*processor, 48000.0, 512);
    player.addMidi (juce::MidiMessage::noteOn (1, 69, juce::uint8 (100)), 0);
    const auto held = player.render (24000);
    // Measures samples 12000 to 23999, the second quarter of a second, to keep the note's attack
    // out of the level.
    EXPECT_GT (vost::test::decibelsOf (held.getRMSLevel (0, 12000, 12000)), -50.0);

    // The held note would sustain for ever; after the all-off it releases
    // and falls silent.
    processor->synth->ribbonAllNotesOff();
    const auto after = player.render (24000);
    // The last 2000 of 24000 samples start about 458 ms after the all-off, which leaves the
    // release that long to fade.
    EXPECT_LT (vost::test::decibelsOf (after.getMagnitude (0, 22000, 2000)), -60.0);

    bool allOffWentOut = false;
    // The player's time runs on across render calls, so the second render starts at 24000. The
    // time check keeps out anything sent during the first one, such as the keyboard's start-up
    // messages.
    for (const auto* event : player.getMidiOutput())
        allOffWentOut = allOffWentOut
                        || (event->message.isAllNotesOff() && event->message.getTimeStamp() >= 24000.0);
    EXPECT_TRUE (allOffWentOut);
}

TEST_F(Processor, ANoteSoundsAtItsPitchAndAfterResetTheNextBlockIsSilent)
{
    prepare (512, 48000.0);
    vost::EventPlayer player (*processor, 48000.0, 512);
    player.addMidi (juce::MidiMessage::noteOn (1, 69, juce::uint8 (100)), 0);
    const auto audio = player.render (48000);
    // The first quarter of a second is skipped, so pitch and level are measured on the 36000
    // samples of the held part.
    std::vector<float> held (audio.getReadPointer (0) + 12000, audio.getReadPointer (0) + 48000);
    EXPECT_NEAR (vost::test::frequencyOf (held, 48000.0), 440.0, 1.0);
    EXPECT_GT (vost::test::decibelsOf (vost::test::rmsOf (held)), -50.0);

    // The voices fade out over 25 ms, effect tails are cleared.
    processor->reset();
    // No note-off was sent, so only the reset can end the note. The 25 ms fade takes 1200 samples
    // at 48 kHz, and the check begins at 1536, after it is over.
    const auto after = player.render (2048);
    EXPECT_LT (vost::test::decibelsOf (after.getMagnitude (0, 1536, 512)), -60.0);
}

TEST_F(Processor, SixteenVoicesEveryEffectAndAutomationOfEveryParameterAllocateNothing)
{
    for (const auto* id : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_RVB enable", "MFX_SHM enable" })
        if (auto* p = processor->getValueTreeState()->getParameter (id))
            p->setValueNotifyingHost (1.0f);
    // The list is built before the audio thread starts, so its growth does not fall under the
    // allocation check.
    std::vector<juce::AudioProcessorParameter*> automatable;
    for (auto* p : processor->getParameters())
        if (p->isAutomatable())
            automatable.push_back (p);
    ASSERT_FALSE (automatable.empty());
    prepare (128, 48000.0);

    // The host's audio thread: MIDI and automation applied before each block,
    // as JUCE's LV2 wrapper does.
    bool threw = false;
    float peak = 0.0f;
    bool finite = true;
    // The lambda writes to the locals above by reference. They are read only after join(), so they
    // need no atomics or lock.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        // Reserved up front, because the sixteen addEvent calls of a block also run inside the
        // allocation check.
        midi.ensureSize (4096);
        const auto playBlock = [&] (int block) {
            midi.clear();
            // Blocks go round in cycles of 200: sixteen notes, 40 to 85 in steps of three, start
            // at block 0 of a cycle and are released at block 150, leaving 50 blocks of release
            // and effect tails.
            if (block % 200 == 0)
                for (int v = 0; v < 16; ++v)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v * 3, juce::uint8 (90)), v);
            if (block % 200 == 150)
                for (int v = 0; v < 16; ++v)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 40 + v * 3), v);
            // Gives each parameter a different value that moves with the block, within 0 to 1. For
            // block 200 and parameter 3, (1400 + 39) % 100 is 39, and 39 / 99 is about 0.39. The
            // largest remainder, 99, gives exactly 1.
            if (block >= 200)
                for (std::size_t i = 0; i < automatable.size(); ++i)
                    automatable[i]->setValueNotifyingHost (float ((block * 7 + int (i) * 13) % 100) / 99.0f);
            buffer.clear();
            processor->processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 128));
            // One NaN or infinity makes the sum behind the RMS non-finite. The peak alone could
            // miss it, because std::max keeps the old value when compared with a NaN.
            finite = finite && std::isfinite (buffer.getRMSLevel (0, 0, 128));
        };
        for (int block = 0; block < 200; ++block) // warm up: every path taken once
            playBlock (block);
        // Guards the rest of the thread's work, which is 600 blocks or three full note cycles. An
        // allocation shows up as std::bad_alloc, caught here because an exception leaving a thread
        // function ends the program.
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (int block = 200; block < 800; ++block)
                playBlock (block);
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    });
    audio.join();
    EXPECT_FALSE (threw);
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.0f);
}

TEST_F(Processor, TheEditorQueueDropsTheEventThatWouldBeThe16384th)
{
    juce::MidiBuffer one;
    one.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);
    // The queue can hold one event fewer than its capacity, so this fills it completely.
    for (int i = 0; i < vost::EditorMidiQueue::capacity - 1; ++i)
        processor->pushMidiForEditor (one);
    EXPECT_EQ (processor->editorMidiQueue.getNumReady(), 16383);

    juce::MidiBuffer three;
    for (int i = 0; i < 3; ++i)
        three.addEvent (juce::MidiMessage::noteOn (1, 70 + i, 0.5f), i);
    // With no free slot all three events are dropped, and those already queued stay as they were.
    processor->pushMidiForEditor (three);
    EXPECT_EQ (processor->editorMidiQueue.getNumReady(), 16383);

    int read = 0;
    processor->editorMidiQueue.drain ([&read] (const juce::MidiMessage&) { ++read; });
    EXPECT_EQ (read, 16383);
    processor->pushMidiForEditor (three); // read slots take new events again
    EXPECT_EQ (processor->editorMidiQueue.getNumReady(), 3);
}

TEST_F(Processor, SystemExclusiveIsNotCopiedForTheEditor)
{
    juce::MidiBuffer midi;
    const juce::uint8 data[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // JUCE adds the start and end bytes around the ten data bytes, making a message of 12 bytes.
    // The note after it shows that only this event is skipped, not the rest of the buffer.
    midi.addEvent (juce::MidiMessage::createSysExMessage (data, sizeof (data)), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 61, 0.5f), 1);
    processor->pushMidiForEditor (midi);
    juce::Array<juce::MidiMessage> taken;
    processor->editorMidiQueue.drain ([&] (const juce::MidiMessage& m) { taken.add (m); });
    ASSERT_EQ (taken.size(), 1);
    EXPECT_TRUE (taken[0].isNoteOn());
}

TEST_F(Processor, TheLoopIsAddedOnThePlayingPath)
{
    prepare (256, 48000.0);
    // A loop of one channel and 100 samples, shorter than the block of 256 and at the device's own
    // rate. The constant value makes the expected output the gain times 0.5.
    auto loop = std::make_shared<juce::AudioBuffer<float>> (1, 100);
    for (int i = 0; i < 100; ++i)
        loop->setSample (0, i, 0.5f);
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        (void) processor->loopPlayer.setBuffer (loop, 48000.0);
    }
    processor->loopPlayer.start();
    auto buffer = filled (2, 256, 0.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    // -6 dB is a factor of 10^(-6/20), or 0.5011872, so both channels should read about 0.2506.
    // The output buffer started at zero and no notes play, so the loop is all that is heard.
    EXPECT_NEAR (buffer.getSample (0, 10), 0.5f * 0.5011872f, 1e-4f); // at the initial -6 dB
    EXPECT_NEAR (buffer.getSample (1, 10), 0.5f * 0.5011872f, 1e-4f);
}

TEST_F(Processor, AStereoBlockOnThePlayingPathAllocatesNothing)
{
    // Unlike the sixteen-voice test there is no warm-up: the first block after prepare() is
    // already under the check, including the keyboard's start-up messages it takes.
    prepare (512);
    auto buffer = filled (2, 512, 0.0f);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    bool threw = false;
    {
        // The inner scope ends the check before EXPECT_FALSE, since a failing expectation builds
        // its message on the heap.
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (int block = 0; block < 20; ++block)
            {
                midi.clear();
                // Each block starts a new note, 60 to 79, one sample later than in the block
                // before. None is released, so the held notes add up.
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block, 0.5f), block);
                processor->processBlock (buffer, midi);
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_FALSE (threw);
}

// Sources added and removed while the instrument runs: after reloadSources
// every "model" parameter still names its file, or the default source when
// its file is gone.
class ProcessorSources : public testing::Test
{
protected:
    // A plain home instead of a FactoryHome: these tests add and delete files under Music, and
    // through a link that would change the built factory sources themselves.
    vost::test::TemporaryHome home;
    juce::File sources = home.folder.getChildFile ("Music/Brisko/Tevarind Vessik/sources");
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<CalveronAudioProcessor> processor;

    ProcessorSources()
    {
        // The sources are copied before the processor is made, so that it finds them as it loads
        // its list. In order they are 0 Synth/Sine, 1 Waves/Saw and 2 Waves/Square.
        for (const auto* relative : { "Synth/Sine.tvset", "Waves/Saw.tvset", "Waves/Square.tvset" })
            addSource (relative, relative);
        processor.reset (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
    }

    // The processor is released before the log instance, as in the other fixture, and both before
    // the members, so the home is removed last.
    ~ProcessorSources() override
    {
        processor.reset();
        vost::LogFile::deleteInstance();
    }

    // Copies a factory source to a path that may have another name, so a test can add a new entry
    // without a new file of its own. The parent folder is created first, as a copy needs it.
    void addSource (const juce::String& relative, const juce::String& factorySource)
    {
        const auto file = sources.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        juce::File (VESSIK_FACTORY_MUSIC_DIR).getChildFile ("Brisko/Tevarind Vessik/sources").getChildFile (factorySource).copyFileTo (file);
    }

    // Slots count from 1. The result is dereferenced without a check, so the slot must be one the
    // parameter tree has.
    juce::RangedAudioParameter& modelParameter (int slot)
    {
        return *processor->getValueTreeState()->getParameter ("model" + juce::String (slot));
    }

    // Turns the host's 0 to 1 value back into the index in the source list; setModel goes the
    // other way.
    float model (int slot) { return modelParameter (slot).convertFrom0to1 (modelParameter (slot).getValue()); }

    void setModel (int slot, int index)
    {
        modelParameter (slot).setValueNotifyingHost (modelParameter (slot).convertTo0to1 (float (index)));
    }

    // Reads the path the engine itself has loaded, where model() reads only the parameter, so a
    // test can see whether the two agree. Gives an empty string if the plan holds no morph grid.
    juce::String engineSource (int k)
    {
        // Maps slots 1 to 4 to the grid's input nodes: slot 1 is (0, 1), slot 2 is (0, 0), slot 3
        // is (1, 1) and slot 4 is (1, 0).
        static const int corners[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 1 }, { 1, 0 } };
        for (const auto& op : processor->synth->getInstrument().getEngine().project->morph_plan().operator_list())
            if (auto* grid = dynamic_cast<Prism::MorphGrid*> (op.get()))
                return grid->input_node (corners[k - 1][0], corners[k - 1][1]).path;
        return {};
    }
};

TEST_F(ProcessorSources, ReloadingKeepsEverySlotOnItsFile)
{
    setModel (1, 2); // Waves/Square
    setModel (2, 1); // Waves/Saw
    setModel (3, 0); // Synth/Sine

    addSource ("Basses/Low.tvset", "Waves/Saw.tvset"); // sorts first: every index moves up
    // The list is now Basses/Low, Synth/Sine, Waves/Saw, Waves/Square, so Square goes from 2 to 3,
    // Saw from 1 to 2 and Sine from 0 to 1. A slot that kept its old index would name the file
    // before its own.
    processor->reloadSources();
    EXPECT_EQ (model (1), 3.0f);
    EXPECT_EQ (model (2), 2.0f);
    EXPECT_EQ (model (3), 1.0f);
    EXPECT_EQ (engineSource (1), "Waves/Square.tvset");
    EXPECT_EQ (engineSource (2), "Waves/Saw.tvset");
    EXPECT_EQ (engineSource (3), "Synth/Sine.tvset");

    sources.getChildFile ("Waves/Saw.tvset").deleteFile();
    processor->reloadSources();
    // Without Waves/Saw, Square moves down from 3 to 2, while Synth/Sine, which sorts before the
    // deleted file, stays at 1.
    EXPECT_EQ (model (1), 2.0f);
    EXPECT_EQ (model (2), 1.0f); // its file is gone: the default source, Synth/Sine
    EXPECT_EQ (engineSource (2), "Synth/Sine.tvset");
    EXPECT_EQ (model (3), 1.0f);
}

} // namespace
