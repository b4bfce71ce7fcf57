// MIDI through the synth's render: the controller map, bank and program
// requests, the all-notes-off controller, the tied-note mark, MPE
// expression per note, RPN sequences and messages the instrument passes over.

#include "tests/synth/SynthTestRig.h"

#include "tests/engine/listening.h"

#include <gtest/gtest.h>

namespace
{

using vost::ProgramRequestQueue;
using vost::SynthVoiceBank;
using vost::test::noteOff;
using vost::test::noteOn;
using vost::test::SynthRig;
using vost::test::TimedMidi;

// Channels here count from 1, as in JUCE's messages, while voiceOf() counts them from 0: a note
// sent on channel 1 is found as channel 0.
juce::MidiMessage controller (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

// Google Test builds a new fixture for each test, so voices and parameters carry over from one
// send() to the next within a test but not between tests.
class SynthMidiTest : public ::testing::Test
{
protected:
    // Renders the events within one short stretch (blocks of 16 samples).
    void send (const std::vector<TimedMidi>& events, int length = 64) { rig.play (events, length, 16); }

    // Gives the index of the first active voice with this zero-based channel and note, or -1 if
    // there is none. A voice still in its release can match too, as long as it reports itself
    // active.
    int voiceOf (int channel, int note)
    {
        for (int i = 0; i < SynthVoiceBank::numVoices; ++i)
            if (rig.bank().getVoice (i).isActive() && rig.bank().getVoice (i).getChannel() == channel
                && rig.bank().getVoice (i).getNote() == note)
                return i;
        return -1;
    }

    // Reads the value the voice's modulation matrix holds after the last rendered block, so events
    // must go through send() first. The voice must be a valid index: a -1 from voiceOf() is not
    // caught here.
    double source (int voice, int slot)
    {
        return rig.bank().getVoice (voice).getMatrix().sourceValues[static_cast<std::size_t> (slot)];
    }

    SynthRig rig;
};

TEST_F (SynthMidiTest, VectorControllersSetTheirParameters)
{
    send ({ { 0, controller (1, 113, 127) }, { 0, controller (1, 114, 0) } });
    EXPECT_FLOAT_EQ (rig.host.parameter ("vector x").getValue(), 1.0f);
    EXPECT_FLOAT_EQ (rig.host.parameter ("vector y").getValue(), 0.0f);

    // The same controllers on another channel with the values swapped: the map does not depend on
    // the channel, and both parameters have to move again.
    send ({ { 0, controller (5, 113, 0) }, { 0, controller (5, 114, 127) } });
    EXPECT_FLOAT_EQ (rig.host.parameter ("vector x").getValue(), 0.0f);
    EXPECT_FLOAT_EQ (rig.host.parameter ("vector y").getValue(), 1.0f);
}

TEST_F (SynthMidiTest, BankSelectAndProgramChangeWaitForTheMessageThread)
{
    // With blocks of 16 samples the bank select falls in the first block and the program change in
    // the second; the queue must still hand them out in the order they arrived.
    send ({ { 0, noteOn (1, 60) }, { 10, controller (1, 0, 2) }, { 20, juce::MidiMessage::programChange (1, 5) } });

    ProgramRequestQueue::Request request;
    ASSERT_TRUE (rig.synth->popProgramRequest (request));
    EXPECT_EQ (request.kind, ProgramRequestQueue::Request::Kind::bankSelect);
    EXPECT_EQ (request.index, 2);
    ASSERT_TRUE (rig.synth->popProgramRequest (request));
    EXPECT_EQ (request.kind, ProgramRequestQueue::Request::Kind::programChange);
    EXPECT_EQ (request.index, 5);
    EXPECT_FALSE (rig.synth->popProgramRequest (request));

    // Bank select is not a controller the voices see; another one is.
    EXPECT_EQ (source (voiceOf (0, 60), vost::sourceOtherController), 0.0);
    send ({ { 0, controller (1, 2, 127) } });
    EXPECT_EQ (source (voiceOf (0, 60), vost::sourceOtherController), 1.0);
}

TEST_F (SynthMidiTest, AllNotesOffControllerStopsVoicesAndClearsTheDelayTail)
{
    rig.host.setPlainValue ("MFX_DLY mix", 0.5f);
    rig.host.setPlainValue ("MFX_DLY feedback", 60.0f);
    rig.host.setPlainValue ("MFX_DLY delay left", 100.0f);
    rig.host.setPlainValue ("MFX_DLY delay right", 100.0f);

    // Both runs measure from sample 19200, which is 300 ms after the note-off and 100 ms after the
    // controller, so what is heard is the delay's repeats. The reset keeps the first run's tail
    // out of the second.
    const auto tailAfter = [this] (bool allNotesOff) {
        std::vector<TimedMidi> events { { 0, noteOn (1, 69) }, { 4800, noteOff (1, 69) } };
        if (allNotesOff)
            events.push_back ({ 14400, controller (1, 123, 0) });
        const auto out = rig.play (events, 28800, 256);
        rig.synth->reset();
        return listening::rms_db (out.left.data() + 19200, 9600);
    };

    EXPECT_GT (tailAfter (false), -60.0);
    EXPECT_LT (tailAfter (true), -90.0);
}

TEST_F (SynthMidiTest, TiedNoteMarkCarriesTheNoteOffAndTheNextNoteOnOnly)
{
    rig.host.setPlainValue ("EG1 legato", 1.0f);
    for (int n = 1; n <= 4; ++n)
        rig.host.setPlainValue ("EG" + juce::String (n) + " release", 20.0f);
    // Polyphony 0 is mono mode: both notes share voice 0, which is why the checks below can read
    // that index directly.
    rig.synth->setPolyphony (0.0f);

    // Controllers 99 and 98 select a non-registered parameter (9 * 128 + 71 = 1223) and controller
    // 6 then carries the note to tie to, so the selection has to come first. The whole mark must
    // precede the note-off it protects.
    const auto tieTo = [] (int note, int at) {
        return std::vector<TimedMidi> { { at, controller (1, 99, 9) }, { at, controller (1, 98, 71) },
                                         { at, controller (1, 6, note) } };
    };

    // A tied change: no release, no restart of the first envelope.
    auto events = tieTo (62, 0);
    events.push_back ({ 0, noteOff (1, 60) });
    events.push_back ({ 0, noteOn (1, 62) });
    // 2400 samples (50 ms) let the first envelope rise before the change. The 16 samples after it
    // are too short for a restarted envelope to climb back above 0.95, so a high value means it
    // never restarted.
    send ({ { 0, noteOn (1, 60) } }, 2400);
    send (events, 16);
    EXPECT_EQ (voiceOf (0, 62), 0);
    EXPECT_GT (source (0, vost::sourceEg1), 0.95);

    // The mark is gone after that note-on: this note-off releases.
    send ({ { 0, noteOff (1, 62) } }, 4800);
    EXPECT_FALSE (rig.bank().getVoice (0).isActive());

    // Without the mark the same change releases and restarts from 0.
    send ({ { 0, noteOn (1, 60) } }, 2400);
    send ({ { 0, noteOff (1, 60) }, { 0, noteOn (1, 62) } }, 16);
    EXPECT_LT (source (0, vost::sourceEg1), 0.5);
}

TEST_F (SynthMidiTest, MpeBendAndPressureReachOnlyTheirNote)
{
    rig.synth->setMidiMode (1.0f);
    send ({ { 0, noteOn (2, 60) }, { 0, noteOn (3, 64) } });
    // Each MPE note has its own channel; MIDI channels 2 and 3 are 1 and 2 in the voices'
    // zero-based count.
    const int first = voiceOf (1, 60);
    const int second = voiceOf (2, 64);
    ASSERT_GE (first, 0);
    ASSERT_GE (second, 0);

    // A wheel at its top of 16383 gives the full default per-note range of 48 semitones, and
    // pressure 127 gives 1.0. Each goes to a different note, so a leak in either direction shows
    // as a value other than 0.
    send ({ { 0, juce::MidiMessage::pitchWheel (2, 16383) }, { 0, juce::MidiMessage::channelPressureChange (3, 127) } });
    EXPECT_NEAR (source (first, vost::sourcePitchBend), 48.0, 1e-3);
    EXPECT_EQ (source (second, vost::sourcePitchBend), 0.0);
    EXPECT_EQ (source (second, vost::sourcePressure), 1.0);
    EXPECT_EQ (source (first, vost::sourcePressure), 0.0);
}

TEST_F (SynthMidiTest, MpeMasterBendMovesEveryNoteOfTheZone)
{
    rig.synth->setMidiMode (1.0f);
    send ({ { 0, noteOn (2, 60) }, { 0, noteOn (3, 64) } });
    // Channel 1 is the lower zone's master channel. Its wheel at 0 is a full bend down over the
    // master range of 2 semitones, added to per-note bends that are still 0.
    send ({ { 0, juce::MidiMessage::pitchWheel (1, 0) } });
    EXPECT_NEAR (source (voiceOf (1, 60), vost::sourcePitchBend), -2.0, 1e-3);
    EXPECT_NEAR (source (voiceOf (2, 64), vost::sourcePitchBend), -2.0, 1e-3);
}

TEST_F (SynthMidiTest, BendDownSetsTheMpePerNoteRangeWithoutCuttingNotes)
{
    rig.synth->setMidiMode (1.0f);
    send ({ { 0, noteOn (2, 60) } });
    // The range changes while the note is held; the lookups below find it only if it is still
    // sounding. In this mode the one range serves both directions, hence +24 rather than +7 at the
    // wheel's top.
    rig.synth->setBendDown (24.0f);
    rig.synth->setBendUp (7.0f); // no effect in MPE mode
    send ({ { 0, juce::MidiMessage::pitchWheel (2, 16383) } });
    EXPECT_EQ (rig.synth->getInstrument().getTracker().getZoneLayout().getLowerZone().perNotePitchbendRange, 24);
    EXPECT_NEAR (source (voiceOf (1, 60), vost::sourcePitchBend), 24.0, 1e-3);
    send ({ { 0, juce::MidiMessage::pitchWheel (2, 0) } });
    EXPECT_NEAR (source (voiceOf (1, 60), vost::sourcePitchBend), -24.0, 1e-3);
}

TEST_F (SynthMidiTest, PlainMidiBendRangesComeFromBendUpAndBendDown)
{
    rig.synth->setBendUp (97.0f); // the parameter's top: limited to 96
    rig.synth->setBendDown (12.0f);
    send ({ { 0, noteOn (1, 60) }, { 0, juce::MidiMessage::pitchWheel (1, 16383) } });
    EXPECT_NEAR (source (voiceOf (0, 60), vost::sourcePitchBend), 96.0, 1e-3);
    send ({ { 0, juce::MidiMessage::pitchWheel (1, 0) } });
    EXPECT_NEAR (source (voiceOf (0, 60), vost::sourcePitchBend), -12.0, 1e-3);
}

TEST_F (SynthMidiTest, CompletedRpnValueReachesNeitherTheVoicesNorTheMap)
{
    // Controllers 101 and 100 at 0 select the pitch bend range, and controller 6 completes it. Had
    // that last value reached the voices as an ordinary controller, the source would read 48 /
    // 127, about 0.38.
    send ({ { 0, noteOn (1, 60) }, { 0, controller (1, 101, 0) }, { 0, controller (1, 100, 0) }, { 0, controller (1, 6, 48) } });
    EXPECT_EQ (source (voiceOf (0, 60), vost::sourceOtherController), 0.0); // 100 = 0 was the last to arrive
}

TEST_F (SynthMidiTest, TimbreAtItsCentreStartsTheNoteAtZero)
{
    send ({ { 0, noteOn (1, 60) } });
    EXPECT_EQ (source (voiceOf (0, 60), vost::sourceSlide), 0.0);
    // The slide source is measured from the controller's centre, so 127 is the full +1 and a note
    // without any timbre message starts at 0.
    send ({ { 0, controller (1, 74, 127) } });
    EXPECT_EQ (source (voiceOf (0, 60), vost::sourceSlide), 1.0);
}

TEST_F (SynthMidiTest, LongAndMalformedMessagesArePassedOver)
{
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    midi.addEvent (sysex, (int) sizeof sysex, 0);
    // A note-on for channel 1: limited to 7 bits, 0xc8 becomes note 0x48 (72) and 0xff becomes
    // velocity 127.
    const juce::uint8 badNote[] = { 0x90, 0xc8, 0xff }; // data bytes with the top bit set
    midi.addEvent (badNote, 3, 0);
    // The first byte is below 0x80, so this message has no status byte to say what it is.
    const juce::uint8 noStatus[] = { 0x45, 0x40 };
    midi.addEvent (noStatus, 2, 0);

    juce::AudioBuffer<float> buffer (2, 256);
    rig.renderBlock (buffer, midi);
    EXPECT_EQ (voiceOf (0, 0x48), 15); // the note's bytes limited to 7 bits
}

} // namespace
