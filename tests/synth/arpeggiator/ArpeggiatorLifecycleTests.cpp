// Runs, stops and resets; what passes through; no stuck note and no
// allocation over a long random session.

#include "ArpeggiatorRig.h"

#include "engine/random_state.h"
#include "plugin/AllocationChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace
{
using vost::test::ArpeggiatorRig;
using vost::test::MidiEvent;

// Collects the note-ons and note-offs of one note number on any channel, so a test can check how
// they alternate.
std::vector<MidiEvent> eventsOfNote (const ArpeggiatorRig& rig, int note)
{
    return rig.select ([note] (const MidiEvent& e) { return (e.isNoteOn() || e.isNoteOff()) && e.data1 == note; });
}

TEST (ArpeggiatorLifecycle, AllNotesOffStopsTheArpeggioInEveryMode)
{
    for (const char* direction : { "Up", "Down", "Up/Down", "Random", "Played", "Chord" })
    {
        ArpeggiatorRig rig;
        rig.set ("ARP direction", direction);
        rig.set ("ARP division", "1/16");
        // The gate is 11 ticks (2750 samples) and a step 1500, so notes overlap. The step at 19500
        // would sound until 22250, which leaves a note open when the reset comes at 20000.
        rig.setLane ("ARP Duration ", "1/8");
        rig.noteOn (0, 60);
        rig.noteOn (0, 64);
        rig.run (20000);
        const auto onsBefore = rig.noteOns().size();
        // Taken as a baseline, so that the check below counts only what reset() itself causes.
        const int resetsBefore = rig.owner.voiceResets;

        rig.arpeggiator.reset();   // the synth's All Notes Off
        rig.run (20000);

        EXPECT_EQ (rig.owner.voiceResets, resetsBefore + 1) << direction;
        // The second run must add no note-on, though no key was lifted: the reset also drops the
        // held notes.
        EXPECT_EQ (rig.noteOns().size(), onsBefore) << direction;
        EXPECT_EQ (rig.arpeggiator.getHeldNotes().count, 0) << direction;
        // The note still sounding gets its note-off at once.
        EXPECT_EQ (rig.noteOffs().size(), rig.noteOns().size()) << direction;
        // Its position is the reset itself, not the 22250 at which the gate would have ended.
        EXPECT_EQ (rig.noteOffs().back().sample, 20000) << direction;
    }
}

TEST (ArpeggiatorLifecycle, WalkStartsAgainFromItsBeginningAfterAReset)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/16");
    for (int note : { 60, 64, 67 })
        rig.noteOn (0, note);
    // Steps fall at 0 and 1500, so the walk stops with 67 still to come.
    rig.run (1600);   // 60, 64
    rig.arpeggiator.reset();

    // The clock runs on; the next notes join it at its next step.
    rig.noteOn (2000, 62);
    rig.noteOn (2000, 65);
    // Runs on to 4600, which takes in the steps at 3000 and 4500. A clock restarted by the new
    // notes would have played before 3000, and a walk that had kept its place would not begin with
    // 62.
    rig.run (3000);

    EXPECT_EQ (rig.notesPlayed(), (std::vector<int> { 60, 64, 62, 65 }));
    EXPECT_EQ (rig.noteOnSamples()[2], 3000);
}

TEST (ArpeggiatorLifecycle, NoteOffOfAnEarlierRunNeverCutsTheNextRun)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/4");
    rig.setLane ("ARP Duration ", "1/4");   // 5750-sample gates
    rig.noteOn (0, 60);
    // Lifting the only key ends the run but does not cut the note, which stays open with its
    // note-off pending.
    rig.noteOff (1000, 60);   // the run ends; its note-off is due at 5750
    rig.noteOn (3000, 60);    // a new run from the block at 2560
    rig.run (20000, 512);

    std::vector<std::pair<std::int64_t, bool>> seen;
    for (const auto& e : eventsOfNote (rig, 60))
        seen.emplace_back (e.sample, e.isNoteOn());

    // The new run closes the old note at 2560 before it starts its own, and the note-off due at
    // 5750 must not appear, as it would cut the new note. From there gates last 5750 samples and
    // steps 6000: off at 8310, on at 8560, and so on.
    const std::vector<std::pair<std::int64_t, bool>> expected {
        { 0, true }, { 2560, false }, { 2560, true }, { 8310, false }, { 8560, true }, { 14310, false }, { 14560, true },
    };
    EXPECT_EQ (seen, expected);
}

TEST (ArpeggiatorLifecycle, OtherMessagesPassThroughAtTheirPositions)
{
    ArpeggiatorRig rig;
    rig.noteOn (0, 60);
    rig.input (100, 0xE0, 0x00, 0x50);   // pitch bend
    rig.controller (200, 64, 127);       // sustain: passes, holds nothing
    rig.input (300, 0xD0, 40, 0);        // channel pressure (two bytes)
    rig.noteOff (600, 60);
    rig.controller (1000, 7, 90);
    rig.run (2048, 512);

    // Leaves out notes and markers, so that what remains is just the four messages sent in besides
    // the key.
    const auto passed = rig.select ([] (const MidiEvent& e)
                                    { return e.type() == 0xE0 || e.type() == 0xD0 || e.isController (64) || e.isController (7); });
    ASSERT_EQ (passed.size(), 4u);
    EXPECT_EQ (passed[0].sample, 100);
    EXPECT_EQ (passed[1].sample, 200);
    EXPECT_EQ (passed[2].sample, 300);
    EXPECT_EQ (passed[3].sample, 1000);

    // The player's note never reaches the output; the sustain pedal did not hold it.
    EXPECT_EQ (rig.noteOns().size(), 1u);
    EXPECT_FALSE (rig.arpeggiator.isRunning());
    EXPECT_EQ (rig.arpeggiator.getHeldNotes().count, 0);
}

TEST (ArpeggiatorLifecycle, DisabledArpeggiatorPassesEverythingUnchanged)
{
    ArpeggiatorRig rig;
    rig.set ("ARP enabled", "Off");
    rig.noteOn (10, 60);
    rig.controller (20, 1, 5);
    rig.noteOff (30, 60);
    rig.run (512);

    std::vector<std::tuple<std::int64_t, int, int, int>> seen;
    for (const auto& e : rig.output)
        seen.emplace_back (e.sample, e.status, e.data1, e.data2);
    // With the arpeggiator off the key itself comes out, at sample 10 and not at the block start,
    // with the rig's velocity of 100.
    const std::vector<std::tuple<std::int64_t, int, int, int>> expected {
        { 10, 0x90, 60, 100 }, { 20, 0xB0, 1, 5 }, { 30, 0x80, 60, 0 },
    };
    EXPECT_EQ (seen, expected);
}

TEST (ArpeggiatorLifecycle, ChordOfAllHeldNotesFitsWithoutAllocating)
{
    ArpeggiatorRig rig;
    rig.set ("ARP direction", "Chord");
    rig.set ("ARP division", "1/32");
    rig.set ("ARP ratchet", "3");
    rig.set ("ARP chance", "1.00");
    rig.setLane ("ARP Duration ", "2/1");
    // All 128 note numbers are held at once, spread over the 16 channels. With three hits in a
    // step of 750 samples a chord falls every 250 samples, so a block of 512 can hold three
    // chords, or 384 note-ons.
    for (int i = 0; i < 128; ++i)
        rig.noteOn (0, i, 100, i % 16);
    rig.run (512);   // parameters and notes taken in

    int blocks = 0;
    {
        // Covers the loop alone; the run before it and the expectations after it lie outside the
        // check.
        vost::ScopedAllocationCheck noAllocation;
        for (; blocks < 200; ++blocks)
        {
            // Emptied for each block, since processMidi() takes its input from this buffer and
            // leaves its output in it.
            rig.midi.clear();
            rig.arpeggiator.processMidi (512, rig.midi);
        }
    }
    EXPECT_EQ (blocks, 200);
    EXPECT_TRUE (rig.arpeggiator.isRunning());
}

// A seeded random session: notes, controllers, settings, tempo changes and
// resets, in blocks of random size. Every note-on the arpeggiator emits must
// be followed by its note-off, and the audio thread's calls must not
// allocate. Ten minutes of audio by default; VESSIK_ARP_SOAK_MINUTES asks
// for more.
TEST (ArpeggiatorLifecycle, RandomSessionLeavesNoStuckNoteAndNeverAllocates)
{
    const char* minutesText = std::getenv ("VESSIK_ARP_SOAK_MINUTES");
    // Text that is not a number gives 0 minutes; the session is then empty and the note-on count
    // at the end fails, so it cannot pass unnoticed.
    const double minutes = minutesText != nullptr ? std::atof (minutesText) : 10.0;
    const std::int64_t sessionSamples = static_cast<std::int64_t> (minutes * 60.0 * 48000.0);

    // A fixed start for the engine's random numbers, as the seed below is for the test's own, so
    // that a failing session can be repeated.
    Prism::randomState.store (0x0021);
    ArpeggiatorRig rig;
    rig.setLane ("ARP Velocity ", "1.00");

    unsigned seed = 20240611u;
    // Gives 0 to range - 1; range must be above 0. The multiplication wraps modulo 2^32, and the
    // lowest bits of such a generator repeat after short periods, so the shift drops eight of
    // them.
    const auto random = [&seed] (int range)
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int> ((seed >> 8) % static_cast<unsigned> (range));
    };

    // Settings a host or the editor changes (message thread), by display text.
    const std::vector<std::pair<juce::String, std::vector<juce::String>>> settings {
        { "ARP direction", { "Up", "Down", "Up/Down", "Random", "Played", "Chord" } },
        { "ARP octave", { "1 OCT", "2 OCT", "3 OCT", "4 OCT" } },
        { "ARP division", { "1/32", "1/16", "1/8", "3/8", "1/2", "2/1" } },
        { "ARP ratchet", { "0", "2", "4", "8" } },
        { "ARP chance", { "0.00", "0.50", "1.00" } },
        { "ARP latch", { "Lat Off", "Lat On", "Lat Off" } },
        { "ARP length", { "1", "3", "16", "17" } },
        { "ARP Duration 0", { "1/32", "1/4", "2/1" } },
        { "ARP State 1", { "Off", "On" } },
    };
    // Lanes automated on the audio thread.
    const juce::String automatedId ("ARP Pitch 2");
    // Both ids are built ahead, because making a juce::String from text allocates and would count
    // against the checked calls.
    const juce::String automatedDuration ("ARP Duration 3");

    // Counts open notes by channel and note number. A counter rather than a flag: two note-ons of
    // the same note need two note-offs to get back to 0.
    std::array<std::array<int, 128>, 16> sounding {};
    std::array<std::array<bool, 128>, 16> pressed {};
    std::int64_t noteOnsSeen = 0;
    bool allocationFailed = false;

    // Reads the block's output from rig.midi, so it must run after processMidi(). A note-on with
    // velocity 0 counts as a note-off, as MIDI defines it, and a note-off with nothing open is
    // ignored, so no count falls below 0.
    const auto account = [&]
    {
        for (const auto event : rig.midi)
        {
            const int type = event.data[0] & 0xF0;
            const int channel = event.data[0] & 0x0F;
            if (type == 0x90 && event.data[2] > 0)
            {
                ++sounding[(std::size_t) channel][event.data[1]];
                ++noteOnsSeen;
            }
            else if ((type == 0x80 || type == 0x90) && sounding[(std::size_t) channel][event.data[1]] > 0)
            {
                --sounding[(std::size_t) channel][event.data[1]];
            }
        }
    };

    // Runs one block under the allocation check, with lane changes made on the same thread just
    // before it. A std::bad_alloc is only noted here; the session loop then ends and the test
    // fails after it.
    const auto processBlock = [&] (int length, bool automate)
    {
        try
        {
            vost::ScopedAllocationCheck noAllocation;
            if (automate)
            {
                // Pitch goes from -12 to 12, and the duration is passed as a number from 0 to 14,
                // not as text.
                rig.arpeggiator.parameterChanged (automatedId, static_cast<float> (random (25) - 12));
                rig.arpeggiator.parameterChanged (automatedDuration, static_cast<float> (random (15)));
            }
            rig.arpeggiator.processMidi (length, rig.midi);
        }
        catch (const std::bad_alloc&)
        {
            allocationFailed = true;
        }
        account();
    };

    for (std::int64_t now = 0; now < sessionSamples && ! allocationFailed;)
    {
        const int length = 1 + random (1024);
        rig.midi.clear();

        // Up to three key events a block, on channels 0 to 2 and notes 36 to 83.
        for (int i = random (4); i > 0; --i)
        {
            const auto channel = static_cast<std::uint8_t> (random (3));
            const auto note = static_cast<std::uint8_t> (36 + random (48));
            const int position = random (length);
            auto& isDown = pressed[channel][note];
            // A key marked as down gets a note-off, otherwise a note-on. Velocities run from 20 to
            // 127, never 0, which would make the note-on a note-off.
            const std::uint8_t bytes[] = { static_cast<std::uint8_t> ((isDown ? 0x80 : 0x90) | channel), note,
                                           static_cast<std::uint8_t> (isDown ? 0 : 20 + random (108)) };
            isDown = ! isDown;
            rig.midi.addEvent (bytes, 3, position);
        }
        if (random (8) == 0)
        {
            const std::uint8_t controllerNumbers[] = { 1, 74, 11, 64, 7 };
            const std::uint8_t bytes[] = { static_cast<std::uint8_t> (0xB0 | random (3)), controllerNumbers[random (5)],
                                           static_cast<std::uint8_t> (random (128)) };
            rig.midi.addEvent (bytes, 3, random (length));
        }

        if (random (200) == 0)
        {
            // Roughly every 200th block changes one setting, outside the allocation checks, as the
            // message thread may allocate. "Lat Off" is listed twice, so latch is turned off by
            // two picks in three.
            const auto& [id, texts] = settings[(std::size_t) random (static_cast<int> (settings.size()))];
            rig.set (id, texts[(std::size_t) random (static_cast<int> (texts.size()))]);
        }

        int violations = 0;
        {
            // This check is read through getViolations() before its scope closes, and the
            // assertion comes after it, so that the test framework's own work is not counted.
            vost::ScopedAllocationCheck noAllocation (0);
            if (random (300) == 0)
                rig.arpeggiator.setBpm (60.0 + random (180));
            if (random (2000) == 0)
                rig.arpeggiator.reset();   // All Notes Off
            if (random (5000) == 0)
            {
                rig.arpeggiator.clearHeldNotes();   // the synth's reset
                rig.arpeggiator.reset();
            }
            violations = noAllocation.getViolations();
        }
        ASSERT_EQ (violations, 0);

        // About one block in fifty also carries lane automation.
        processBlock (length, random (50) == 0);
        now += length;
    }
    ASSERT_FALSE (allocationFailed) << "the audio thread allocated";

    // Release everything and let every pending note-off come due.
    rig.set ("ARP latch", "Lat Off");
    // The last block's output was already counted; left in the buffer, it would be taken as new
    // input.
    rig.midi.clear();
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        for (std::uint8_t note = 0; note < 128; ++note)
            if (pressed[channel][note])
            {
                const std::uint8_t bytes[] = { static_cast<std::uint8_t> (0x80 | channel), note, 0 };
                rig.midi.addEvent (bytes, 3, 0);
            }
    processBlock (512, false);
    // Twenty seconds of empty blocks, counted like the rest. A "2/1" gate at 60 bpm, the slowest
    // tempo drawn, is 191 ticks of 500 samples, about two seconds.
    for (int block = 0; block < 48000 * 20 / 512; ++block)
    {
        rig.midi.clear();
        processBlock (512, false);
    }

    // Shows that the session really played; an arpeggiator that stayed silent would leave all
    // counts at 0 too.
    EXPECT_GT (noteOnsSeen, 10000);
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (sounding[(std::size_t) channel][(std::size_t) note], 0) << "channel " << channel << " note " << note;
}

} // namespace
