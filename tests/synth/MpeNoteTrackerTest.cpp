/*
 * Checks vost::MpeNoteTracker against juce::MPEInstrument by feeding both the same random MIDI and
 * zone changes and comparing what their listeners hear. CallLog turns each callback into a line of
 * text, so two logs can be compared as strings. randomMessage and lowerZoneLayout build the input,
 * and each result is made once and handed to both objects. The remaining tests run the tracker
 * alone: zone messages, bend range changes under sounding notes, and note traffic under an
 * allocation check.
 */
#include "synth/MpeNoteTracker.h"

#include "plugin/AllocationChecker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

// Writes every listener call as a line of text.
class CallLog : public juce::MPEInstrument::Listener
{
public:
    std::vector<std::string> lines;

    void noteAdded (juce::MPENote n) override { add ("added", n); }
    void notePressureChanged (juce::MPENote n) override { add ("pressure", n); }
    void notePitchbendChanged (juce::MPENote n) override { add ("bend", n); }
    void noteTimbreChanged (juce::MPENote n) override { add ("timbre", n); }
    void noteKeyStateChanged (juce::MPENote n) override { add ("key", n); }
    void noteReleased (juce::MPENote n) override { add ("released", n); }
    void zoneLayoutChanged() override { lines.push_back ("layout"); }

private:
    void add (const char* what, const juce::MPENote& n)
    {
        // MIDI values go in as integers and the total bend as rounded thousandths of a semitone,
        // so 0.5 semitones reads total500 and tiny floating-point differences between the two
        // implementations do not show.
        lines.push_back (std::string (what) + " ch" + std::to_string (n.midiChannel) + " n" + std::to_string (n.initialNote)
                         + " v" + std::to_string (n.noteOnVelocity.as7BitInt()) + " pb" + std::to_string (n.pitchbend.as14BitInt())
                         + " pr" + std::to_string (n.pressure.as14BitInt()) + " tb" + std::to_string (n.timbre.as14BitInt())
                         + " it" + std::to_string (n.initialTimbre.as14BitInt()) + " ks" + std::to_string (int (n.keyState))
                         + " off" + std::to_string (n.noteOffVelocity.as7BitInt())
                         + " total" + std::to_string (juce::roundToInt (n.totalPitchbendInSemitones * 1000.0)));
    }
};

juce::MPEZoneLayout lowerZoneLayout (int members, int perNoteRange, int masterRange)
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (members, perNoteRange, masterRange);
    return layout;
}

// One random short message, weighted toward notes and expression on a few
// channels and notes so that collisions, pedals and zone changes meet.
juce::MidiMessage randomMessage (std::mt19937& rng)
{
    auto pick = [&rng] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); };
    // Three draws in four stay on channels 1 to 4 and the fourth may still land there, so 13 in 16
    // of these draws share those four channels.
    const int channel = pick (0, 3) == 0 ? pick (1, 16) : pick (1, 4);
    const int note = pick (60, 66);
    switch (pick (0, 13))
    {
        case 0:
        case 1:
        // One note-on in nine has velocity 0, which MIDI defines as a note-off.
        case 2: return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (pick (0, 8) == 0 ? 0 : pick (1, 127)));
        case 3:
        case 4: return juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (pick (0, 127)));
        case 5: return juce::MidiMessage::pitchWheel (channel, pick (0, 16383));
        case 6: return juce::MidiMessage::channelPressureChange (channel, pick (0, 127));
        case 7: return juce::MidiMessage::aftertouchChange (channel, note, pick (0, 127));
        case 8: return juce::MidiMessage::controllerEvent (channel, pick (0, 1) ? 64 : 66, pick (0, 1) * 127);
        case 9: return juce::MidiMessage::controllerEvent (channel, pick (0, 1) ? 74 : 70, pick (0, 127));
        // 102 and 106 lie 32 above 70 and 74; juce::MPEInstrument reads each pair as the low and
        // high part of pressure and timbre.
        case 10: return juce::MidiMessage::controllerEvent (channel, pick (0, 1) ? 106 : 102, pick (0, 127));
        case 11: return juce::MidiMessage::controllerEvent (channel, pick (0, 3) == 0 ? 121 : 123, 0);
        case 12:
        {
            // Pieces of RPN 0 (bend range) and RPN 6 (zone layout) sequences.
            const int controllers[] = { 101, 100, 6, 38 };
            const int controller = controllers[pick (0, 3)];
            // The pieces come in random order, so a complete sequence arises only when the draws
            // happen to line up. Sending half of them to channel 1, the lower zone's master, makes
            // that likelier.
            const int value = controller == 100 ? (pick (0, 1) ? 0 : 6) : controller == 101 ? 0 : pick (0, 20);
            return juce::MidiMessage::controllerEvent (pick (0, 1) ? 1 : pick (1, 16), controller, value);
        }
        default: return juce::MidiMessage::controllerEvent (channel, pick (1, 11), pick (0, 127));
    }
}

TEST (MpeNoteTracker, BehavesLikeJuceMpeInstrumentForAnyMidi)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        juce::MPEInstrument reference;
        vost::MpeNoteTracker tracker;
        CallLog expected, actual;
        reference.addListener (&expected);
        tracker.setListener (&actual);

        std::mt19937 rng (seed);
        for (int step = 0; step < 20000; ++step)
        {
            // About 67 of the 20000 steps replace the layout and as many switch to legacy mode;
            // the rest are MIDI messages.
            const int action = std::uniform_int_distribution<int> (0, 299) (rng);
            if (action == 0)
            {
                const auto layout = lowerZoneLayout (std::uniform_int_distribution<int> (0, 15) (rng),
                                                     std::uniform_int_distribution<int> (0, 96) (rng), 2);
                reference.setZoneLayout (layout);
                tracker.setZoneLayout (layout);
            }
            else if (action == 1)
            {
                const int first = std::uniform_int_distribution<int> (1, 16) (rng);
                // The end of a juce::Range is exclusive: first = 16 forces an end of 17, a single
                // channel, and the range is never empty.
                const juce::Range<int> channels (first, std::uniform_int_distribution<int> (first + 1, 17) (rng));
                reference.enableLegacyMode (2, channels);
                tracker.enableLegacyMode (2, channels);
            }
            else
            {
                const auto message = randomMessage (rng);
                reference.processNextMidiEvent (message);
                tracker.processNextMidiEvent (message);
            }

            // Checked after every step, and a failed ASSERT ends the test at once, so the printed
            // seed and step name the first place where a difference was seen.
            ASSERT_EQ (actual.lines.size(), expected.lines.size()) << "seed " << seed << " step " << step;
            if (! actual.lines.empty())
            {
                ASSERT_EQ (actual.lines.back(), expected.lines.back()) << "seed " << seed << " step " << step;
            }
        }
        EXPECT_EQ (tracker.getNumPlayingNotes(), reference.getNumPlayingNotes());
        reference.removeListener (&expected);
    }
}

TEST (MpeNoteTracker, ZoneLayoutMessageReconfiguresTheMpeZone)
{
    vost::MpeNoteTracker tracker;
    tracker.setZoneLayout (lowerZoneLayout (15, 48, 2));
    // The zone starts with 15 members and a range of 48, so 7 and 24 can only have come from these
    // messages.
    for (const auto event : juce::MPEMessages::setLowerZone (7, 24, 2))
        tracker.processNextMidiEvent (event.getMessage());
    EXPECT_EQ (tracker.getZoneLayout().getLowerZone().numMemberChannels, 7);
    EXPECT_EQ (tracker.getZoneLayout().getLowerZone().perNotePitchbendRange, 24);
}

TEST (MpeNoteTracker, BendRangeChangeKeepsTheSoundingNotes)
{
    vost::MpeNoteTracker tracker;
    CallLog log;
    tracker.setListener (&log);
    tracker.enableLegacyMode();
    tracker.processNextMidiEvent (juce::MidiMessage::noteOn (1, 60, 0.5f));
    tracker.setLegacyModePitchbendRange (12);
    EXPECT_EQ (tracker.getNumPlayingNotes(), 1);

    // Unlike the keeping variant below, this call has to drop note 60: only then is the count 1
    // once note 62 has sounded.
    tracker.setZoneLayout (lowerZoneLayout (15, 48, 2));
    tracker.processNextMidiEvent (juce::MidiMessage::noteOn (2, 62, 0.5f));
    tracker.setZoneLayoutKeepingNotes (lowerZoneLayout (15, 24, 2));
    EXPECT_EQ (tracker.getNumPlayingNotes(), 1);
    EXPECT_EQ (tracker.getNote (0).initialNote, 62);
}

TEST (MpeNoteTracker, NeverAllocatesWhileNotesComeAndGo)
{
    vost::MpeNoteTracker tracker;
    tracker.enableLegacyMode();
    // Built before the check starts, since filling the vector allocates: 16 x 128 note-ons, then
    // as many note-offs, so 2048 keys are down halfway through a round.
    std::vector<juce::MidiMessage> messages;
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            messages.push_back (juce::MidiMessage::noteOn (channel, note, 0.5f));
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            messages.push_back (juce::MidiMessage::noteOff (channel, note));

    bool allocated = false;
    {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (int round = 0; round < 2; ++round)
                for (const auto& message : messages)
                    tracker.processNextMidiEvent (message);
            // Every key has been released by now; this one note gives releaseAllNotes something to
            // end.
            tracker.processNextMidiEvent (juce::MidiMessage::noteOn (3, 64, 0.5f));
            tracker.releaseAllNotes();
        }
        catch (const std::bad_alloc&)
        {
            // Only a flag is set here; the expectations wait until the check's scope has closed,
            // because a failing one builds its message on the heap.
            allocated = true;
        }
    }
    EXPECT_FALSE (allocated);
    EXPECT_EQ (tracker.getNumPlayingNotes(), 0);
}

} // namespace
