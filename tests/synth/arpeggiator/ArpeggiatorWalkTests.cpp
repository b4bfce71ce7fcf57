// Which notes the walk plays, and the values each step sends.

#include "ArpeggiatorRig.h"

#include "engine/random_state.h"
#include "synth/modulation/ModulationMatrix.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using vost::test::ArpeggiatorRig;
using vost::test::MidiEvent;
using vost::test::samplesPerTick;

constexpr int sixteenthSamples = 6 * samplesPerTick;

// Holds the notes (pressed in the given order at sample 0) and returns the
// first `steps` notes played.
std::vector<int> walk (ArpeggiatorRig& rig, const std::vector<int>& pressed, int steps)
{
    rig.set ("ARP division", "1/16");
    for (int note : pressed)
        rig.noteOn (0, note);
    rig.run (static_cast<std::int64_t> (steps - 1) * sixteenthSamples + 1);
    return rig.notesPlayed();
}

struct WalkCase
{
    const char* direction;
    const char* octave;
    std::vector<int> pressed;
    std::vector<int> expected;
};

class NoteWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P (NoteWalk, PlaysTheHeldNotesInItsOrder)
{
    const auto& c = GetParam();
    ArpeggiatorRig rig;
    rig.set ("ARP direction", c.direction);
    rig.set ("ARP octave", c.octave);
    EXPECT_EQ (walk (rig, c.pressed, static_cast<int> (c.expected.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Modes, NoteWalk,
    ::testing::Values (
        WalkCase { "Up", "2 OCT", { 60, 64, 67 }, { 60, 64, 67, 72, 76, 79, 60, 64 } },
        WalkCase { "Down", "2 OCT", { 60, 64, 67 }, { 79, 76, 72, 67, 64, 60, 79, 76 } },
        // The turning notes are not repeated.
        WalkCase { "Up/Down", "2 OCT", { 60, 64, 67 }, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        WalkCase { "Up/Down", "2 OCT", { 60 }, { 60, 72, 60, 72, 60 } },
        WalkCase { "Up/Down", "1 OCT", { 60 }, { 60, 60, 60 } },
        WalkCase { "Played", "2 OCT", { 67, 60, 64 }, { 67, 60, 64, 79, 72, 76, 67 } },
        // 132 does not exist: the octave folds back down.
        WalkCase { "Up", "2 OCT", { 120 }, { 120, 120, 120 } }),
    [] (const ::testing::TestParamInfo<WalkCase>& c) { return vost::test::caseName (c.param.direction, c.param.octave, "from", c.param.pressed.front(), "notes", c.param.pressed.size()); });

TEST (NoteWalk, FollowsNotesPressedAndReleasedDuringTheRun)
{
    ArpeggiatorRig rig;
    rig.set ("ARP direction", "Down");
    rig.set ("ARP division", "1/16");
    for (int note : { 60, 64, 67, 71 })
        rig.noteOn (0, note);
    // After the first step (71, the fourth note) three notes are released, so
    // the walk's next index lies beyond the list: it goes on from the highest.
    for (int note : { 64, 67, 71 })
        rig.noteOff (1000, note);
    rig.noteOn (2000, 62);
    rig.run (4 * sixteenthSamples + 1);

    EXPECT_EQ (rig.notesPlayed(), (std::vector<int> { 71, 60, 62, 60, 62 }));
}

TEST (NoteWalk, DirectionChangeTurnsARunningWalkAtOnce)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/16");
    for (int note : { 60, 64, 67 })
        rig.noteOn (0, note);
    rig.run (2000);   // 60, 64
    rig.set ("ARP direction", "Down");
    rig.run (4 * sixteenthSamples + 1);

    EXPECT_EQ (rig.notesPlayed(), (std::vector<int> { 60, 64, 60, 67, 64, 60 }));
}

TEST (NoteWalk, RandomModeIsReproducibleAndDrawsOnlyTheSixteenLowest)
{
    const auto play = []
    {
        Prism::randomState.store (0x0021);
        ArpeggiatorRig rig;
        rig.set ("ARP direction", "Random");
        std::vector<int> pressed;
        for (int i = 0; i < 20; ++i)
            pressed.push_back (40 + i);
        return walk (rig, pressed, 400);
    };

    const auto notes = play();
    EXPECT_EQ (notes, play());
    ASSERT_EQ (notes.size(), 400u);
    EXPECT_EQ (notes.front(), 40);   // the first step is the lowest note

    // Held 40 .. 59: the four highest, 56 .. 59, are never drawn.
    const std::set<int> distinct (notes.begin(), notes.end());
    EXPECT_EQ (distinct.size(), 16u);
    EXPECT_EQ (*distinct.rbegin(), 55);
}

TEST (NoteWalk, ChordPlaysEveryHeldNoteOnItsOwnChannel)
{
    ArpeggiatorRig rig;
    rig.set ("ARP direction", "Chord");
    rig.set ("ARP division", "1/4");
    rig.setLane ("ARP Duration ", "1/16");
    rig.setLane ("ARP Velocity ", "1.00");
    rig.noteOn (0, 67, 127, 4);
    rig.noteOn (0, 60, 127, 1);
    rig.run (2 * 6000);

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 4u);
    EXPECT_EQ (ons[0].data1, 60);
    EXPECT_EQ (ons[0].channel(), 1);
    EXPECT_EQ (ons[1].data1, 67);
    EXPECT_EQ (ons[1].channel(), 4);
    EXPECT_EQ (rig.markers().size(), 2u);

    // Each note's controllers go out on its own channel, before its note-on.
    const auto first = rig.select ([] (const MidiEvent& e) { return e.sample == 0; });
    ASSERT_EQ (first.size(), 9u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (first[(std::size_t) i].channel(), 1);
    EXPECT_EQ (first[3].data1, 60);
    EXPECT_TRUE (first[4].isStepMarker());
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ (first[(std::size_t) i].channel(), 4);

    // The note-off carries the note-on's velocity.
    const auto offs = rig.noteOffs();
    ASSERT_EQ (offs.size(), 4u);
    EXPECT_EQ (offs[0].sample, 1250);
    EXPECT_EQ (offs[0].data2, ons[0].data2);
}

struct PitchCase
{
    int held;
    float pitchLane;
    int expected;
};

class StepPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P (StepPitch, LaneShiftsTheNoteWithinMidiRange)
{
    ArpeggiatorRig rig;
    rig.setPlain ("ARP Pitch 0", GetParam().pitchLane);
    rig.noteOn (0, GetParam().held);
    rig.run (1);
    ASSERT_EQ (rig.noteOns().size(), 1u);
    EXPECT_EQ (rig.noteOns()[0].data1, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Lanes, StepPitch,
                          ::testing::Values (PitchCase { 60, -2.5f, 58 }, PitchCase { 60, -0.5f, 60 },
                                             PitchCase { 60, 0.5f, 61 }, PitchCase { 60, 47.5f, 108 },
                                             PitchCase { 10, -24.0f, 0 }, PitchCase { 120, 48.0f, 127 }),
                          [] (const ::testing::TestParamInfo<PitchCase>& c) { return vost::test::caseName ("held", c.param.held, "lane", c.param.pitchLane); });

struct ControllerCase
{
    const char* lane;
    int controllerNumber;
    float laneValue;
    int heldValue;
    int expected;
};

class StepController : public ::testing::TestWithParam<ControllerCase> {};

TEST_P (StepController, LaneAddsToTheHeldNotesController)
{
    const auto& c = GetParam();
    ArpeggiatorRig rig;
    rig.setPlain (juce::String (c.lane) + "0", c.laneValue);
    rig.noteOn (0, 60, 100, 2);
    rig.controller (0, c.controllerNumber, c.heldValue, 2);
    rig.run (1);

    const auto sent = rig.select ([&c] (const MidiEvent& e)
                                  { return e.isController (c.controllerNumber) && e.channel() == 2; });
    // The player's own controller passes through first, then the step's.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[1].data2, c.expected);
}

INSTANTIATE_TEST_SUITE_P (Lanes, StepController,
                          ::testing::Values (ControllerCase { "ARP CC1 ", 1, 0.5f, 100, 127 },
                                             ControllerCase { "ARP CC1 ", 1, 1.0f, 0, 127 },
                                             ControllerCase { "ARP CC1 ", 1, 0.5f, 0, 63 },
                                             ControllerCase { "ARP CC2 ", 74, 0.25f, 10, 41 },
                                             ControllerCase { "ARP Expr ", 11, 0.0f, 0, 0 }),
                          [] (const ::testing::TestParamInfo<ControllerCase>& c) { return vost::test::caseName (c.param.lane, "lane", c.param.laneValue, "held", c.param.heldValue); });

TEST (StepOutput, VelocityScalesTheHeldVelocity)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/16");
    rig.set ("ARP Velocity 0", "0.50");   // 63
    rig.set ("ARP Velocity 1", "0.00");
    rig.noteOn (0, 60, 100);
    rig.run (sixteenthSamples + 1);

    const auto ons = rig.select ([] (const MidiEvent& e) { return e.type() == 0x90; });
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].data2, 49);   // 100 x 63 / 127, truncated
    EXPECT_EQ (ons[1].data2, 0);    // a note-on of velocity 0: the instrument takes it as a note-off
}

struct ModulationCase
{
    const char* direction;
    vost::Destinations destination;
    double amount;
    std::vector<int> notes;        // played, from held 60 and 120
    int velocity;                  // of the first note-on (held velocity 100)
    int modWheel;                  // controller 1 of the first step
};

class StepModulation : public ::testing::TestWithParam<ModulationCase> {};

// The synth hands the arpeggiator the matrix of the voice the effects follow;
// its "Arp" amounts shift what the steps send.
TEST_P (StepModulation, AmountsShiftTheStepValues)
{
    const auto& c = GetParam();
    vost::ModulationMatrix matrix;
    matrix.destinationValues[(std::size_t) c.destination] = c.amount;

    ArpeggiatorRig rig;
    rig.set ("ARP direction", c.direction);
    rig.set ("ARP division", "1/16");
    rig.run (512);   // settings applied (a rebuild lets go of the matrix)
    rig.noteOn (512, 60);
    rig.noteOn (512, 120);
    rig.run (sixteenthSamples + 1, 512, [&] (std::int64_t) { rig.arpeggiator.modulationMatrix = &matrix; });

    EXPECT_EQ (rig.notesPlayed(), c.notes);
    EXPECT_EQ (rig.noteOns()[0].data2, c.velocity);
    EXPECT_EQ (rig.select ([] (const MidiEvent& e) { return e.isController (1); })[0].data2, c.modWheel);
}

INSTANTIATE_TEST_SUITE_P (
    Destinations, StepModulation,
    ::testing::Values (
        // 0.5 of the 48-semitone tune span: +24, limited to 127. (With a
        // matrix the velocity 49 goes through (49 / 127) x 127 in single
        // precision and comes out as 48.)
        ModulationCase { "Up", vost::destinationArpTune, 0.5, { 84, 127 }, 48, 0 },
        // (49 / 127 + 0.25) x 127, truncated.
        ModulationCase { "Up", vost::destinationArpVelocity, 0.25, { 60, 120 }, 80, 0 },
        ModulationCase { "Up", vost::destinationArpModWheel, 1.0, { 60, 120 }, 48, 127 },
        // Chord mode takes no tune; velocity is shifted before the lane scales it.
        ModulationCase { "Chord", vost::destinationArpTune, 0.5, { 60, 120, 60, 120 }, 49, 0 },
        ModulationCase { "Chord", vost::destinationArpVelocity, 0.25, { 60, 120, 60, 120 }, 63, 0 }),
    [] (const ::testing::TestParamInfo<ModulationCase>& c) { return vost::test::caseName (c.param.direction, c.param.destination == vost::destinationArpTune ? "tune" : c.param.destination == vost::destinationArpVelocity ? "velocity" : "modwheel"); });

TEST (StepOutput, StepEventsComeInTheirOrder)
{
    ArpeggiatorRig rig;
    rig.noteOn (0, 60);
    rig.run (1);

    ASSERT_EQ (rig.output.size(), 5u);
    EXPECT_TRUE (rig.output[0].isController (1));
    EXPECT_TRUE (rig.output[1].isController (74));
    EXPECT_TRUE (rig.output[2].isController (11));
    EXPECT_TRUE (rig.output[3].isNoteOn());
    EXPECT_TRUE (rig.output[4].isStepMarker());
}

} // namespace
