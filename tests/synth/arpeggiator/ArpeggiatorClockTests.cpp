// Where steps, ratchet hits and note-offs fall in time.

#include "ArpeggiatorRig.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace
{
using vost::test::ArpeggiatorRig;
using vost::test::samplesPerBeat;
using vost::test::samplesPerTick;

// Builds the expected sample positions: first, first + spacing and so on, count of them in all; a
// count of 0 gives an empty list. For example, everyNth (512, 6000, 4) is 512, 6512, 12512 and
// 18512.
std::vector<std::int64_t> everyNth (std::int64_t first, std::int64_t spacing, int count)
{
    std::vector<std::int64_t> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back (first + i * spacing);
    return samples;
}

// Pairs a division's display text with its step length in clock ticks. There are 96 ticks to a
// beat, so "1/4" is a quarter of a beat (24 ticks) and "2/1" is two beats (192).
struct DivisionCase
{
    const char* division;
    int ticks;
};

class StepSpacing : public ::testing::TestWithParam<DivisionCase> {};

TEST_P (StepSpacing, StepsFallEveryDivisionAtTheTempo)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", GetParam().division);
    rig.noteOn (0, 60);
    const std::int64_t spacing = GetParam().ticks * samplesPerTick;
    // The run stops just before sample 8 * spacing, where a ninth step would fall, so only steps 0
    // to 7 come out.
    rig.run (8 * spacing);

    EXPECT_EQ (rig.noteOnSamples(), everyNth (0, spacing, 8));
    // Fatal on a mismatch, because the loop below indexes eight markers.
    ASSERT_EQ (rig.markers().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ (rig.markers()[i].sample, static_cast<std::int64_t> (i) * spacing);
}

INSTANTIATE_TEST_SUITE_P (Divisions, StepSpacing,
                          ::testing::Values (DivisionCase { "1/32", 3 }, DivisionCase { "1/12", 8 },
                                             DivisionCase { "1/4", 24 }, DivisionCase { "3/8", 36 },
                                             DivisionCase { "2/1", 192 }),
                          [] (const ::testing::TestParamInfo<DivisionCase>& c) { return vost::test::caseName (c.param.division); });

TEST (ArpeggiatorClock, FirstStepLandsAtTheStartOfTheNoteOnsBlock)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/4");
    rig.noteOn (1000, 60);   // inside the block that starts at 512
    // Sample 1000 lies in the block from 512 to 1023, and the clock starts at that block's first
    // sample. At 6000 samples a step the next ones fall at 6512, 12512 and 18512; 24512 is past
    // the end of the run.
    rig.run (20000, 512);

    EXPECT_EQ (rig.noteOnSamples(), everyNth (512, 6000, 4));
}

TEST (ArpeggiatorClock, LoopRestartsAtTheEndOfThePattern)
{
    // Length 4 at "3/8": steps at ticks 0, 36, .. 360, then the loop restarts
    // at 384, so the last step before the wrap lasts 24 ticks.
    ArpeggiatorRig rig;
    rig.set ("ARP length", "4");
    rig.set ("ARP division", "3/8");
    rig.noteOn (0, 60);
    // The extra sample takes in the step at 96000 (384 ticks of 250 samples), where the loop
    // begins again.
    rig.run (4 * samplesPerBeat + 1);

    std::vector<std::int64_t> expected;
    // 36 does not divide 384: this gives eleven steps, up to tick 360, and a clock that did not
    // wrap would play next at tick 396.
    for (int tick = 0; tick < 384; tick += 36)
        expected.push_back (tick * samplesPerTick);
    expected.push_back (384 * samplesPerTick);
    EXPECT_EQ (rig.noteOnSamples(), expected);
}

// gateSamples is where the note-off falls, counted from a note-on at sample 0. "1/16" is 6 ticks,
// less one is 5, and 5 * 250 = 1250.
struct GateCase
{
    const char* duration;
    int gateSamples;
};

class GateLength : public ::testing::TestWithParam<GateCase> {};

TEST_P (GateLength, NoteLastsOneTickLessThanItsDuration)
{
    ArpeggiatorRig rig;
    // A step of one beat is longer than the longest gate tested (23 ticks), and the run ends
    // before the second step. So there is a single note-off, and no following note can have caused
    // it.
    rig.set ("ARP division", "1/1");
    rig.setLane ("ARP Duration ", GetParam().duration);
    rig.noteOn (0, 60);
    rig.run (samplesPerBeat);

    ASSERT_EQ (rig.noteOffs().size(), 1u);
    EXPECT_EQ (rig.noteOffs()[0].sample, GetParam().gateSamples);
    EXPECT_EQ (rig.noteOffs()[0].data1, 60);
}

INSTANTIATE_TEST_SUITE_P (Durations, GateLength,
                          ::testing::Values (GateCase { "1/32", 2 * samplesPerTick }, GateCase { "1/16", 1250 },
                                             GateCase { "1/4", 23 * samplesPerTick }),
                          [] (const ::testing::TestParamInfo<GateCase>& c) { return vost::test::caseName (c.param.duration); });

TEST (ArpeggiatorClock, RatchetHitsFallEvenlyInsideTheStep)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/8");
    rig.set ("ARP ratchet", "4");
    rig.set ("ARP chance", "1.00");
    rig.noteOn (0, 60);
    // Two steps of 12 ticks with four hits each: the hits are 750 samples apart, and the spacing
    // stays even across the step boundary.
    rig.run (2 * 12 * samplesPerTick);

    // Ticks 0, 3, 6 and 9 of each 12-tick step.
    EXPECT_EQ (rig.noteOnSamples(), everyNth (0, 3 * samplesPerTick, 8));
    // Markers count steps, not hits: eight note-ons, but two markers.
    EXPECT_EQ (rig.markers().size(), 2u);
}

TEST (ArpeggiatorClock, ChanceZeroPlaysOnlyTheMainHits)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/8");
    rig.set ("ARP ratchet", "4");
    rig.set ("ARP chance", "0.00");
    rig.noteOn (0, 60);
    rig.run (4 * 12 * samplesPerTick);

    // The chance applies to the extra hits only. Of the four hits in each step the first remains,
    // at 0, 3000, 6000 and 9000.
    EXPECT_EQ (rig.noteOnSamples(), everyNth (0, 12 * samplesPerTick, 4));
}

// A ratchet of "0" still plays the step's main hit, hence one hit and not none.
struct RatchetCase
{
    const char* ratchet;
    int hitsPerStep;
};

class RatchetCount : public ::testing::TestWithParam<RatchetCase> {};

TEST_P (RatchetCount, ChoiceGivesItsNumberOfHits)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/8");
    rig.set ("ARP ratchet", GetParam().ratchet);
    rig.set ("ARP chance", "1.00");
    rig.noteOn (0, 60);
    // One step only, so the total is the number of hits per step. Eight hits in 12 ticks would be
    // 1.5 ticks apart; their number is checked here, not their positions.
    rig.run (12 * samplesPerTick);

    EXPECT_EQ (rig.noteOns().size(), static_cast<std::size_t> (GetParam().hitsPerStep));
}

INSTANTIATE_TEST_SUITE_P (Ratchets, RatchetCount,
                          ::testing::Values (RatchetCase { "0", 1 }, RatchetCase { "2", 2 }, RatchetCase { "8", 8 }),
                          [] (const ::testing::TestParamInfo<RatchetCase>& c) { return vost::test::caseName ("ratchet", c.param.ratchet); });

TEST (ArpeggiatorClock, EveryStepEmitsOneMarkerEvenWhenSilent)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/4");
    // Steps are numbered from 0, so this silences the second one, at sample 6000. Its marker must
    // still come.
    rig.set ("ARP State 1", "Off");
    rig.noteOn (0, 60);
    rig.run (samplesPerBeat);

    EXPECT_EQ (rig.markers().size(), 4u);
    EXPECT_EQ (rig.noteOnSamples(), (std::vector<std::int64_t> { 0, 12000, 18000 }));
    for (const auto& marker : rig.markers())
        EXPECT_EQ (marker.status, 0xFD);
}

// "ARP length" reaches 17 but the pattern has 16 steps: 17 must play exactly
// what 16 plays, with the step index and the tick loop inside their tables.
TEST (ArpeggiatorClock, LengthSeventeenPlaysSixteenSteps)
{
    // Plays 41 steps of 6000 samples; the + 1 takes in the last, at 240000. Only step 0 is
    // transposed, from 60 to 72, so a 72 in the result shows that the step index is back at 0.
    const auto play = [] (const char* length)
    {
        ArpeggiatorRig rig;
        rig.set ("ARP length", length);
        rig.set ("ARP division", "1/4");
        rig.set ("ARP Pitch 0", "12");
        rig.noteOn (0, 60);
        rig.run (40 * 6000 + 1, 4096);
        return rig.notesPlayed();
    };

    const auto seventeen = play ("17");
    EXPECT_EQ (seventeen, play ("16"));
    ASSERT_EQ (seventeen.size(), 41u);
    // The index must return to 0 after 16 steps: notes 0, 16 and 32 are 72. A seventeenth step
    // would move the second 72 to index 17.
    EXPECT_EQ (seventeen[0], 72);
    EXPECT_EQ (seventeen[16], 72);
    EXPECT_EQ (seventeen[17], 60);
    EXPECT_EQ (seventeen[32], 72);
}

// Steps are given in absolute samples. At 60 bpm a tick is 500 samples, so the 12 ticks left take
// 6000 and the next step is at 39000, then every 12000. At 240 bpm a tick is 125 samples: 34500,
// then every 3000.
struct TempoChangeCase
{
    double newBpm;
    std::vector<std::int64_t> stepsAfterChange;
};

class TempoChange : public ::testing::TestWithParam<TempoChangeCase> {};

// At 33000 (132 ticks, 12 ticks before the next "1/4" step) the tempo
// changes; the clock goes on from there at the new tempo.
TEST_P (TempoChange, ClockGoesOnFromWhereItIs)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/4");
    rig.noteOn (0, 60);
    rig.noteOn (0, 64);
    rig.noteOn (0, 67);
    // 33000 is 66 whole blocks of 500, so the change falls exactly on a block edge.
    rig.run (33000, 500);
    rig.arpeggiator.setBpm (GetParam().newBpm);
    // run() goes on from where the last one ended, so the 33000 samples already played are taken
    // off; the + 1 takes in the last expected step.
    rig.run (GetParam().stepsAfterChange.back() + 1 - 33000, 500);

    auto expected = everyNth (0, 6000, 6);
    expected.insert (expected.end(), GetParam().stepsAfterChange.begin(), GetParam().stepsAfterChange.end());
    EXPECT_EQ (rig.noteOnSamples(), expected);

    // No step is skipped: the walk goes on note by note.
    const auto notes = rig.notesPlayed();
    // Nine steps over three held notes make three full rounds, with the tempo change at the end of
    // the second.
    for (std::size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i], (std::vector<int> { 60, 64, 67 })[i % 3]);
}

INSTANTIATE_TEST_SUITE_P (Tempi, TempoChange,
                          ::testing::Values (TempoChangeCase { 60.0, { 39000, 51000, 63000 } },
                                             TempoChangeCase { 240.0, { 34500, 37500, 40500 } }),
                          [] (const ::testing::TestParamInfo<TempoChangeCase>& c) { return vost::test::caseName ("bpm", c.param.newBpm); });

TEST (ArpeggiatorClock, SampleRateChangeKeepsTheStepsGoing)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/4");
    rig.noteOn (0, 60);
    rig.run (33000, 500);
    rig.arpeggiator.setSampleRate (96000.0);   // 12 ticks left, now 500 samples each
    // The 12 ticks left take 6000 samples, up to 39000, and a full step then takes 24 * 500 =
    // 12000, up to 51000. The run ends before the next one, at 63000.
    rig.run (27001, 500);

    EXPECT_EQ (rig.noteOnSamples(), (std::vector<std::int64_t> { 0, 6000, 12000, 18000, 24000, 30000, 39000, 51000 }));
}

// The same pattern, with ratchets and gates longer than the steps, comes out
// sample for sample the same whatever the block size. (Incoming events act
// from the start of their block, so the input is all at sample 0.)
TEST (ArpeggiatorClock, OutputDoesNotDependOnTheBlockSize)
{
    const auto play = [] (int blockSize)
    {
        ArpeggiatorRig rig;
        rig.set ("ARP division", "1/16");
        rig.set ("ARP ratchet", "3");
        rig.set ("ARP chance", "1.00");
        rig.set ("ARP octave", "2 OCT");
        rig.set ("ARP direction", "Up/Down");
        // This gate is 23 ticks against steps of 6, so note-offs stay pending over several steps
        // and many block edges.
        rig.setLane ("ARP Duration ", "1/4");
        rig.noteOn (0, 60);
        rig.noteOn (0, 67);
        rig.noteOn (0, 64);
        rig.controller (0, 1, 90);
        rig.run (100000, blockSize);

        // All fields are kept in output order, so the order of events that share a sample is
        // compared too.
        std::vector<std::tuple<std::int64_t, int, int, int>> events;
        for (const auto& e : rig.output)
            events.emplace_back (e.sample, e.status, e.data1, e.data2);
        return events;
    };

    const auto reference = play (512);
    // Empty outputs would also compare equal. 100000 samples hold 67 steps of 1500 with three hits
    // each, so far more than 100 events are due.
    EXPECT_GT (reference.size(), 100u);
    // Hits are 500 samples apart. Blocks of 1 put each event at a block start, 333 makes the edges
    // drift against the hits, and 4096 fits more than two whole steps into one block.
    for (int blockSize : { 1, 64, 333, 4096 })
        EXPECT_EQ (play (blockSize), reference) << "block size " << blockSize;
}

} // namespace
