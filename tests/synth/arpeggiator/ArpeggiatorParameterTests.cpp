// The "ARP" parameters: what the host sees, and how their values reach the engine.

#include "ArpeggiatorRig.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace
{
using vost::test::ArpeggiatorRig;

// Parameters that carry no ID are skipped by the cast, and the rest keep the processor's order,
// which the index checks below rely on.
juce::StringArray parameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());
    return ids;
}

TEST (ArpeggiatorParameters, CreatesTheGlobalsThenSevenLanesPerStep)
{
    ArpeggiatorRig rig;
    const auto ids = parameterIds (rig.host);

    // 10 globals plus 16 steps of 7 lanes make 122. The assertion ends the test on a wrong size,
    // before single positions are compared.
    ASSERT_EQ (ids.size(), 122);
    EXPECT_EQ (ids.joinIntoString ("|", 0, 10),
               "ARP enabled|ARP direction|ARP octave|ARP division|ARP latch|ARP swing|ARP length|ARP track|ARP ratchet|ARP chance");
    // Eight names are joined from index 10, one more than a step has lanes, so the last shows that
    // the list is grouped by step and not by lane.
    EXPECT_EQ (ids.joinIntoString ("|", 10, 8),
               "ARP State 0|ARP Velocity 0|ARP Pitch 0|ARP CC1 0|ARP CC2 0|ARP Duration 0|ARP Expr 0|ARP State 1");
    // Step 15 starts at 10 + 15 x 7 = 115, and its seventh lane is at 121.
    EXPECT_EQ (ids[121], "ARP Expr 15");

    EXPECT_EQ (rig.host.parameter ("ARP enabled").getName (100), "ARP Enable");
    EXPECT_EQ (rig.host.parameter ("ARP Pitch 3").getName (100), "ARP Pitch 3");
    EXPECT_EQ (rig.host.parameter ("ARP chance").getLabel(), "%");
}

struct DefaultCase
{
    const char* id;
    const char* text;
    bool automatable;
    bool meta;
};

class ParameterDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P (ParameterDefault, ShowsItsDefaultTextAndFlags)
{
    ArpeggiatorRig rig;
    auto& parameter = rig.host.parameter (GetParam().id);
    // The text is made from the normalised default and not from the current value, because the rig
    // has already switched "ARP enabled" to "On" while its default reads "Off".
    EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), 100), GetParam().text);
    EXPECT_EQ (parameter.isAutomatable(), GetParam().automatable);
    EXPECT_EQ (parameter.isMetaParameter(), GetParam().meta);
}

// Each of the ten globals has a case, then each lane has one at some step. Lanes are not
// automatable, and all but State are meta parameters.
INSTANTIATE_TEST_SUITE_P (
    Defaults, ParameterDefault,
    ::testing::Values (DefaultCase { "ARP enabled", "Off", true, false }, DefaultCase { "ARP direction", "Up", true, false },
                       DefaultCase { "ARP octave", "1 OCT", true, false }, DefaultCase { "ARP division", "1/2", true, false },
                       DefaultCase { "ARP latch", "Lat Off", true, false }, DefaultCase { "ARP swing", "0.00", true, false },
                       DefaultCase { "ARP length", "16", true, false }, DefaultCase { "ARP track", "1", true, false },
                       DefaultCase { "ARP ratchet", "0", true, false }, DefaultCase { "ARP chance", "0.00", true, false },
                       DefaultCase { "ARP State 0", "On", false, false }, DefaultCase { "ARP Velocity 5", "0.50", false, true },
                       DefaultCase { "ARP Pitch 15", "0.00", false, true }, DefaultCase { "ARP CC1 2", "0.00", false, true },
                       DefaultCase { "ARP CC2 2", "0.00", false, true },
                       // The default 0.5 is snapped to the second item by the tree.
                       DefaultCase { "ARP Duration 7", "1/24", false, true }, DefaultCase { "ARP Expr 9", "0.50", false, true }),
    [] (const ::testing::TestParamInfo<DefaultCase>& c) { return vost::test::caseName (c.param.id); });

TEST (ArpeggiatorParameters, EngineStartsFromTheParametersValues)
{
    // The parameters' defaults hold: 16 steps of "1/2", Duration "1/24" (the
    // tree keeps the default 0.5 snapped to index 1; a 3-tick gate), Velocity
    // 0.5 and Expr 0.5.
    ArpeggiatorRig rig;
    // Raises only the fifth step by an octave, so that its note shows the step counter moving on
    // with the pattern.
    rig.set ("ARP Pitch 4", "12");
    rig.noteOn (0, 60, 127);
    // The fifth step falls on sample 48000. A run leaves out its end position, so one more sample
    // is needed to include it.
    rig.run (4 * 12000 + 1);

    EXPECT_EQ (rig.notesPlayed(), (std::vector<int> { 60, 60, 60, 60, 72 }));
    EXPECT_EQ (rig.noteOffs()[0].sample, 750);
    // Held at full velocity, the note leaves the lane's own value to be seen: 0.5 x 127 is 63.5,
    // cut to 63.
    EXPECT_EQ (rig.noteOns()[0].data2, 63);
    EXPECT_EQ (rig.select ([] (const auto& e) { return e.isController (11); })[0].data2, 63);
}

TEST (ArpeggiatorParameters, StateRestoreOfUnchangedValuesLeavesNoSettingBehind)
{
    ArpeggiatorRig rig;
    // The copy is detached from the live tree, so the edit below takes effect only through
    // replaceState.
    auto state = rig.host.tree.copyState();
    for (auto child : state)
        if (child.getProperty ("id").toString() == "ARP division")
            child.setProperty ("value", 2.0f, nullptr);   // "1/16"; every other value as it is
    rig.host.tree.replaceState (state);

    // Only the sixteenth step is raised. If the length had fallen to four, the sixteenth note
    // would come from step 3 and be 60 instead of 72.
    rig.set ("ARP Pitch 15", "12");
    rig.noteOn (0, 60);
    rig.run (15 * 1500 + 1);

    EXPECT_EQ (rig.noteOns().size(), 16u);
    EXPECT_EQ (rig.notesPlayed().back(), 72);   // the sixteenth step is played, not a wrap after four
}

TEST (ArpeggiatorParameters, EnablingAgainDropsHeldNotesAndStopsTheVoices)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/16");
    rig.noteOn (0, 60);
    rig.run (2000);
    // A baseline is taken because setting up the rig may already have counted resets.
    const int resetsBefore = rig.owner.voiceResets;

    // The listener is called directly, as the parameter already stands at "On" and the test needs
    // a notification without a change of value.
    rig.arpeggiator.parameterChanged ("ARP enabled", 1.0f);   // a repeated notification
    rig.run (10000);

    EXPECT_EQ (rig.owner.voiceResets, resetsBefore + 1);
    EXPECT_EQ (rig.arpeggiator.getHeldNotes().count, 0);
    EXPECT_EQ (rig.noteOns().size(), 2u);   // nothing plays after the held note was dropped
    // The second note starts at 1500 with a gate of 750 samples, so it still sounds at 2000 when
    // the repeat arrives. Its note-off must go out even though the held note is gone.
    EXPECT_EQ (rig.noteOffs().size(), 2u);
}

TEST (ArpeggiatorParameters, DisablingPassesNotesThroughAndEndsWhatItPlayed)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/4");
    // The gate has to outlast the 1000 samples run before disabling, or there would be no sounding
    // note left to end.
    rig.setLane ("ARP Duration ", "1/4");
    rig.noteOn (0, 60);
    rig.run (1000);
    rig.set ("ARP enabled", "Off");
    rig.noteOn (3000, 64);
    rig.run (10000);

    // The arpeggio's note-off comes at once, then the player's note as played.
    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1].data1, 64);
    EXPECT_EQ (ons[1].sample, 3000);
    // Only the arpeggio's note ends. The player's 64 is never released here, so a second note-off
    // would be a false one.
    ASSERT_EQ (rig.noteOffs().size(), 1u);
    EXPECT_EQ (rig.noteOffs()[0].sample, 1000);
    EXPECT_GE (rig.owner.voiceResets, 2);
}

TEST (ArpeggiatorParameters, LatchKeepsReleasedNotesUntilTurnedOff)
{
    ArpeggiatorRig rig;
    rig.set ("ARP latch", "Lat On");
    rig.set ("ARP direction", "Played");
    rig.set ("ARP division", "1/16");
    rig.noteOn (0, 60);
    rig.noteOn (0, 64);
    rig.noteOff (100, 60);
    rig.noteOff (100, 64);
    rig.noteOn (2000, 60);   // pressed again: not released, moved to the newest place
    // Steps fall on 0, 1500, 3000, 4500 and 6000. The first two play 60 and 64. The press at 2000
    // changes the order to 64, 60, so the wrapped walk continues with 64, 60, 64.
    rig.run (4 * 1500 + 1);

    EXPECT_EQ (rig.notesPlayed(), (std::vector<int> { 60, 64, 64, 60, 64 }));
    const int resetsBefore = rig.owner.voiceResets;

    rig.set ("ARP latch", "Lat Off");
    rig.run (6000);
    // The key for 60 was pressed again and not released, yet it is dropped too: turning latch off
    // empties the whole list, not just the released notes.
    EXPECT_EQ (rig.arpeggiator.getHeldNotes().count, 0);
    EXPECT_EQ (rig.owner.voiceResets, resetsBefore + 1);
    EXPECT_EQ (rig.noteOns().size(), 5u);
}

TEST (ArpeggiatorParameters, UnknownIdsChangeNothing)
{
    ArpeggiatorRig rig;
    rig.set ("ARP division", "1/16");
    // Steps run from 0 to 15, so the first two IDs lie just past the last step. The others name no
    // arpeggiator parameter.
    for (const char* id : { "ARP State 16", "ARP Pitch 16", "FLT1 cutoff", "ARP", "" })
        rig.arpeggiator.parameterChanged (id, 0.0f);
    rig.noteOn (0, 60);
    rig.run (1501);
    // The second note at sample 1500 shows that the "1/16" division is still in force.
    EXPECT_EQ (rig.noteOns().size(), 2u);
}

} // namespace
