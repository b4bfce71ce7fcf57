// Finger life cycle, channel allocation, poly groups and the bytes they write.

#include "RibbonTestSupport.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>

using namespace RibbonTest;

//==============================================================================
TEST(RibbonBoot, QueuesTheBendRangeSetupOfEveryFingerChannel)
{
    auto owned = makeState();
    EXPECT_TRUE(takeBytes(owned.get()).empty()) << "the range is only stored before boot";

    Ribbon_boot(owned.get());
    Bytes expected;
    // The channel number is the low half of the status byte and counts from zero, so channel 1
    // goes out as 0xB1 and channel 15 as 0xBF.
    for (int channel = 1; channel <= 15; ++channel)
        expected = concat({ expected, bendRangeSetup(channel, 48) });

    const auto bytes = takeBytes(owned.get());
    ASSERT_EQ(bytes.size(), 225u);
    EXPECT_EQ(bytes, expected);
    // Raw bytes check the helper itself: controllers 0x65 and 0x64 select registered parameter 0,
    // the bend range, 0x06 sets it to 0x30 = 48 semitones, and 0x7F twice deselects it, so that a
    // later data entry leaves the range alone.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 15),
              (Bytes { 0xB1, 0x65, 0x00, 0xB1, 0x64, 0x00, 0xB1, 0x06, 0x30, 0xB1, 0x65, 0x7F, 0xB1, 0x64, 0x7F }));
}

TEST_F(BootedState, NewBendRangeIsSentToEveryFingerChannel)
{
    Ribbon_setBendRange(state, 24);
    const auto bytes = takeBytes(state);
    ASSERT_EQ(bytes.size(), 225u);
    // The last 15 bytes belong to channel 15, so the new range has reached the end of the window
    // and not just its first channel.
    EXPECT_EQ(Bytes(bytes.end() - 15, bytes.end()), bendRangeSetup(15, 24));
}

// base and span are the values asked for. A rejected value leaves the one set before, here 1 or
// 15, while a span too long for its base is shortened: base 10 leaves channels 10 to 15, so 15
// becomes 6.
struct WindowCase
{
    int base, span;
    int expectedBase, expectedSpan;
};

class RibbonChannelWindow : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(RibbonChannelWindow, StaysInsideTheSixteenChannels)
{
    const auto& c = GetParam();
    auto owned = makeState();
    Ribbon_setChannelBase(owned.get(), c.base);
    Ribbon_setChannelSpan(owned.get(), c.span);
    EXPECT_EQ(Ribbon_getChannelBase(owned.get()), c.expectedBase);
    EXPECT_EQ(Ribbon_getChannelSpan(owned.get()), c.expectedSpan);
}

INSTANTIATE_TEST_SUITE_P(Windows, RibbonChannelWindow,
                         ::testing::Values(WindowCase { 1, 15, 1, 15 },
                                           WindowCase { 10, 15, 10, 6 },  // span cut to fit
                                           WindowCase { 16, 4, 1, 4 },    // base rejected
                                           WindowCase { -1, 0, 1, 15 },   // both rejected
                                           WindowCase { 0, 20, 0, 16 }), // reported, then limited
                         [] (const ::testing::TestParamInfo<WindowCase>& c) { return vost::test::caseName ("base", c.param.base, "span", c.param.span); });

//==============================================================================
TEST_F(BootedState, FirstDownWritesBendExpressionAndNoteOnOnTheFirstMemberChannel)
{
    press(0, 0, 60.0f);
    Ribbon_flush(state);
    const auto taken = takeAll(state);
    ASSERT_EQ(taken.messages.size(), 3u);
    EXPECT_TRUE(taken.allAtSampleZero);
    // Bend and expression go ahead of the note on, so the note starts at its final pitch instead
    // of jumping there after the attack.
    EXPECT_EQ(taken.flat(), concat({ bend(1, 8192), expression(1, halfExpression), noteOn(1, 60, 127) }));
    EXPECT_FLOAT_EQ(Ribbon_getChannelLevel(state, 1), 1.0f);
}

// report is the exact text on standard output, empty for a pitch in range. The last two cases are
// reported and then held half a semitone beyond the end note: -0.7 gives 8192 - 85.3, cut to 8106,
// and 130 gives 8192 + 85.3, cut to 8277.
struct FnoteCase
{
    float fnote;
    int note, bend;
    const char* report;
};

class RibbonFnote : public BootedState, public ::testing::WithParamInterface<FnoteCase>
{
};

TEST_P(RibbonFnote, NearestNoteAndBendWithinTheNoteRange)
{
    const auto& c = GetParam();
    ::testing::internal::CaptureStdout();
    press(0, 0, c.fnote);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.report);
    EXPECT_EQ(takeBytes(state), concat({ bend(1, c.bend), expression(1, halfExpression), noteOn(1, c.note, 127) }));
}

// One semitone is 8192 / 48 bend steps; the bend is truncated toward zero.
INSTANTIATE_TEST_SUITE_P(Notes, RibbonFnote,
                         ::testing::Values(FnoteCase { 60.0f, 60, 8192, "" },
                                           FnoteCase { 60.49f, 60, 8275, "" },
                                           FnoteCase { 60.5f, 61, 8106, "" },
                                           FnoteCase { -0.7f, 0, 8106, "fnote -0.700000\n" },
                                           FnoteCase { 130.0f, 127, 8277, "fnote 130.000000\n" }),
                         [] (const ::testing::TestParamInfo<FnoteCase>& c) { return vost::test::caseName ("fnote", c.param.fnote); });

TEST_F(BootedState, VelocityAndExpressionBecomeMidiValuesOneTo127)
{
    // Velocity 0 has to come out as 1, because in MIDI a note on with velocity 0 means note off.
    // Expression 2.0 is held at 127.
    press(0, 0, 60.0f, 0.0f, 2.0f);
    EXPECT_EQ(takeBytes(state), concat({ bend(1, 8192), expression(1, 127), noteOn(1, 60, 1) }));
}

//==============================================================================
TEST_F(BootedState, ChannelsGoRoundRobinAndTheSixteenthFingerSharesTheLeastUsed)
{
    // With one group per finger no press silences another, so the use counts and the search order
    // alone decide the channel.
    for (int finger = 0; finger < 15; ++finger)
    {
        press(finger, finger, 40.0f + (float) finger);
        EXPECT_EQ(channelOf(finger), finger + 1);
    }

    // All fifteen hold one finger: the search wraps to the first channel after
    // the last one given (15), which is channel 1.
    press(15, 15, 70.0f);
    EXPECT_EQ(channelOf(15), 1);
    EXPECT_EQ(Ribbon_getChannelUseCount(state, 1), 2);
    // The newest finger becomes the current one. A channel has a single bend, so just one of its
    // two fingers can own it.
    EXPECT_EQ(state->channels[1].currentFingerInChannel, 15);

    // A freed channel is the least used one.
    Ribbon_up(state, 5, 0);
    // Channel 6 has no finger now while the others hold one or two, so it wins wherever the search
    // begins.
    press(5, 5, 50.0f);
    EXPECT_EQ(channelOf(5), 6);

    // Releasing the sharer hands the channel back to the older finger.
    Ribbon_up(state, 15, 0);
    EXPECT_EQ(state->channels[1].currentFingerInChannel, 0);
    EXPECT_EQ(Ribbon_getChannelUseCount(state, 1), 1);
}

TEST_F(BootedState, AFreedChannelWaitsItsTurn)
{
    press(0, 0, 60.0f);
    press(1, 1, 62.0f);
    press(2, 2, 64.0f);
    Ribbon_up(state, 0, 0);
    // Channels 1 and 4 to 15 are equally free at this point. The search begins after channel 3 and
    // meets 4 first, which leaves the note just released on channel 1 undisturbed for longer.
    press(3, 3, 65.0f);
    EXPECT_EQ(channelOf(3), 4) << "round robin goes on past the last channel given";
}

TEST_F(BootedState, OlderFingerOnASharedChannelBendsAgainOnlyOnceCurrent)
{
    for (int finger = 0; finger < 16; ++finger)
        press(finger, finger, 40.0f + (float) finger);
    takeBytes(state);
    ASSERT_EQ(channelOf(0), channelOf(15));

    // A bend acts on the whole channel, so writing this move would detune the note of finger 15,
    // which sounds on channel 1 as well.
    Ribbon_move(state, 0, 0, 0, 41.0f, 1.0f, 0.5f);
    EXPECT_TRUE(takeBytes(state).empty()) << "finger 0 is not current on its channel";

    Ribbon_up(state, 15, 0);
    takeBytes(state);
    // The same move again. It is written this time, so the move held back above must not have been
    // noted as sent. One semitone is 170.67 steps, and 8192 + 170.67 is cut to 8362.
    Ribbon_move(state, 0, 0, 0, 41.0f, 1.0f, 0.5f);
    EXPECT_EQ(takeBytes(state), bend(1, 8362));
}

//==============================================================================
TEST_F(BootedState, SlideWithinTheBendRangeChangesOnlyTheBend)
{
    press(0, 0, 40.0f);
    takeBytes(state);
    // 12.5 semitones are 2133.3 steps, which gives 10325. The note stays 40, though 52.5 is nearer
    // to other notes, because the distance is still within the range of 48.
    Ribbon_move(state, 0, 0, 0, 52.5f, 1.0f, 0.5f);
    EXPECT_EQ(takeBytes(state), bend(1, 10325));
    Ribbon_move(state, 0, 0, 0, 52.5f, 1.0f, 0.5f);
    EXPECT_TRUE(takeBytes(state).empty()) << "an unchanged bend is not repeated";
    // 0.25 * 127 = 31.75 is cut to 31. Bend and expression are compared separately, so the
    // unchanged bend stays out.
    Ribbon_move(state, 0, 0, 0, 52.5f, 1.0f, 0.25f);
    EXPECT_EQ(takeBytes(state), expression(1, 31));
}

TEST_F(BootedState, MovingBackToAValueTheChannelCarriedBeforeIsWritten)
{
    // Down off-centre, then back to the centre: the centre bend must go out,
    // though the channel carried the centre before this finger came.
    press(0, 0, 60.3f);
    EXPECT_EQ(takeBytes(state), concat({ bend(1, 8243), expression(1, halfExpression), noteOn(1, 60, 127) }));
    // A thousandth of a semitone is 0.17 steps, which truncates to exactly 8192. The value to
    // compare it with is 8243, the last bend written.
    Ribbon_move(state, 0, 0, 0, 60.001f, 1.0f, 0.5f);
    EXPECT_EQ(takeBytes(state), bend(1, 8192));
    EXPECT_FLOAT_EQ(Ribbon_getChannelBend(state, 1), 0.0f);
}

TEST_F(BootedState, NoteChangeSendsTieNoteOffAndTheNewNoteOnTheNextChannel)
{
    press(0, 0, 40.0f);
    takeBytes(state);

    // 60 semitones away: beyond the bend range of 48.
    Ribbon_move(state, 0, 0, 0, 100.0f, 1.0f, 0.5f);
    // The tie names the old note and goes out before its note off, while that note still sounds.
    // The new note takes channel 2 although channel 1 is being given up, since the search goes on
    // from the last channel given.
    EXPECT_EQ(takeBytes(state),
              concat({ tie(1, 40), noteOff(1, 40), bend(2, 8192), expression(2, halfExpression), noteOn(2, 100, 127) }));
    EXPECT_EQ(state->fingers[0].polyGroup, 0) << "the finger keeps its group";
}

TEST_F(BootedState, RowChangeRetriggersTheSameNoteWithoutTie)
{
    press(0, 4, 40.0f);
    takeBytes(state);
    // 40.2 rounds to 40 and lies within the bend range, so a plain slide would write just a bend.
    // The new row forces a restart instead. The bend is 0.2 * 170.67 = 34.1 steps, so 8226.
    Ribbon_move(state, 0, 7, 1, 40.2f, 1.0f, 0.5f);
    EXPECT_EQ(takeBytes(state),
              concat({ noteOff(1, 40), bend(2, 8226), expression(2, halfExpression), noteOn(2, 40, 127) }));
    // The finger stays in the group it went down in, whatever row it has moved to.
    EXPECT_EQ(state->fingers[0].polyGroup, 4);
}

//==============================================================================
TEST_F(BootedState, SecondFingerOfAGroupSilencesTheFirstUntilReleased)
{
    press(0, 3, 60.0f, 1.0f, 0.5f);
    takeBytes(state);
    press(1, 3, 64.0f, 0.5f, 0.25f);
    // A group sounds one finger at a time. The new channel is prepared first, so the old note ends
    // directly before the new one begins. Velocity 0.5 * 127 = 63.5 is cut to 63.
    EXPECT_EQ(takeBytes(state), concat({ bend(2, 8192), expression(2, 31), noteOff(1, 60), noteOn(2, 64, 63) }));
    EXPECT_EQ(state->fingers[0].isSupressed, 1);

    // Releasing the newer finger turns the older one back on: bend (forced),
    // its own note and velocity, its expression. It then carries the
    // released finger's velocity.
    Ribbon_up(state, 1, 0);
    EXPECT_EQ(takeBytes(state),
              concat({ noteOff(2, 64), bend(1, 8192), noteOn(1, 60, 127), expression(1, halfExpression) }));
    EXPECT_EQ(state->fingers[0].isSupressed, 0);
    EXPECT_EQ(state->fingers[0].velocity, 63);
    EXPECT_EQ(state->polyGroupHead[3], 0);
}

TEST_F(BootedState, LegatoSendsTheTieBeforeTheNoteThatIsLeft)
{
    press(0, 3, 60.0f);
    Ribbon_down(state, 1);
    // Called directly to pass a legato value, here 2, which puts the tie ahead of the note off of
    // note 60. Nothing was drained before, so the bytes of the first press are expected too.
    Ribbon_downNote(state, 1, 3, 2, 64.0f, 1.0f, 0.5f);
    EXPECT_EQ(takeBytes(state), concat({ bend(1, 8192), expression(1, halfExpression), noteOn(1, 60, 127),
                                         bend(2, 8192), expression(2, halfExpression), tie(1, 60),
                                         noteOff(1, 60), noteOn(2, 64, 127) }));

    Ribbon_up(state, 1, 1);
    const auto bytes = takeBytes(state);
    // A tie takes nine bytes and a note off three. What follows these twelve belongs to the return
    // of finger 0 and is not compared here.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), concat({ tie(2, 64), noteOff(2, 64) }));
}

TEST_F(BootedState, ReleasingASuppressedFingerWritesNothing)
{
    press(0, 3, 60.0f);
    press(1, 3, 64.0f);
    takeBytes(state);
    // The note of finger 0 was ended when finger 1 arrived, so a note off now would be surplus.
    Ribbon_up(state, 0, 0);
    EXPECT_TRUE(takeBytes(state).empty());
    // Without this unlinking, releasing finger 1 would turn a lifted finger back on.
    EXPECT_EQ(state->fingers[1].prevFingerInPolyGroup, NOBODY);
}

TEST_F(BootedState, FingersOfTheirOwnGroupsAreNeverSuppressed)
{
    for (int finger = 0; finger < 16; ++finger)
        press(finger, finger, 40.0f + 2.0f * (float) finger);
    // Finger 15 shares channel 1 with finger 0, yet both keep sounding: suppression follows the
    // group and not the channel.
    for (int finger = 0; finger < 16; ++finger)
        EXPECT_EQ(state->fingers[finger].isSupressed, 0);
}

TEST_F(BootedState, SameNoteTwiceOnOneChannelEndsTheFirstBeforeTheSecond)
{
    for (int finger = 0; finger < 15; ++finger)
        press(finger, finger, 40.0f + (float) finger);
    takeBytes(state);
    press(15, 15, 40.0f); // shares channel 1 and note 40 with finger 0
    // Ending the first note keeps note ons and note offs in pairs, as one channel can't tell two
    // equal notes apart.
    EXPECT_EQ(takeBytes(state), concat({ noteOff(1, 40), bend(1, 8192), expression(1, halfExpression), noteOn(1, 40, 127) }));

    // The note sounds while either finger holds it.
    Ribbon_up(state, 0, 0);
    EXPECT_TRUE(takeBytes(state).empty());
    // The first release took the number of holders from two to one and wrote nothing; this one
    // takes it to zero, which is when the note off is due.
    Ribbon_up(state, 15, 0);
    EXPECT_EQ(takeBytes(state), noteOff(1, 40));
}

//==============================================================================
TEST_F(BootedState, ReleasingTheLastFingerRestoresTheBootValuesAndWritesNothingMore)
{
    press(0, 0, 60.0f);
    press(1, 0, 62.0f);
    // This slide is done by bend alone, so the sounding note remains 62 and the note off below has
    // to name 62, not 63.
    Ribbon_move(state, 1, 0, 0, 63.0f, 1.0f, 0.9f);
    Ribbon_up(state, 0, 0);
    takeBytes(state);

    ::testing::internal::CaptureStdout();
    Ribbon_up(state, 1, 0);
    // Lifting the last finger runs the self test, which prints a line for a note count that is not
    // back at zero. Empty output means the books balance.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(takeBytes(state), noteOff(2, 62));

    EXPECT_EQ(state->fingersDownCount, 0);
    for (int channel = 0; channel < CHANNELMAX; ++channel)
    {
        EXPECT_EQ(state->channels[channel].useCount, 0);
        EXPECT_EQ(state->channels[channel].currentFingerInChannel, NOBODY);
    }
    for (int group = 0; group < POLYGROUPMAX; ++group)
        EXPECT_EQ(state->polyGroupHead[group], NOBODY);
    for (int finger = 0; finger < FINGERMAX; ++finger)
    {
        EXPECT_EQ(state->fingers[finger].isOn, 0);
        EXPECT_EQ(state->fingers[finger].bend, 8192);
        EXPECT_EQ(state->fingers[finger].prevFingerInChannel, NOBODY);
    }
}

TEST_F(BootedState, SecondDownOfAHeldFingerReleasesTheFirstNote)
{
    press(0, 0, 60.0f);
    takeBytes(state);
    ::testing::internal::CaptureStdout();
    press(0, 0, 64.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "finger 0: Ribbon_down && fsPtr->isOn == true\n");
    EXPECT_EQ(takeBytes(state),
              concat({ noteOff(1, 60), bend(2, 8192), expression(2, halfExpression), noteOn(2, 64, 127) }));

    ::testing::internal::CaptureStdout();
    // One release answers two downs, so the second down must have taken the first note out of the
    // counts; a leftover count would be printed here.
    Ribbon_up(state, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the bookkeeping stays consistent";
    EXPECT_EQ(takeBytes(state), noteOff(2, 64));
}

TEST_F(BootedState, ReleaseOrMoveOfAFingerThatIsNotDownChangesNothing)
{
    press(0, 0, 60.0f);
    takeBytes(state);

    ::testing::internal::CaptureStdout();
    Ribbon_up(state, 5, 0);
    Ribbon_move(state, 5, 5, 0, 90.0f, 1.0f, 0.5f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "finger 5: Ribbon_up && fsPtr->isOn == false\n"
              "finger 5: Ribbon_move && fsPtr->isOn == false\n");
    EXPECT_TRUE(takeBytes(state).empty());
    // Had the stray release been counted, this would be zero while finger 0 still holds note 60.
    EXPECT_EQ(state->fingersDownCount, 1);
    EXPECT_EQ(Ribbon_getChannelUseCount(state, 1), 1);

    Ribbon_up(state, 0, 0);
    EXPECT_EQ(takeBytes(state), noteOff(1, 60));
}

TEST_F(BootedState, OutOfRangeFingerOrGroupIsReportedAndIgnored)
{
    ::testing::internal::CaptureStdout();
    Ribbon_down(state, 16);
    Ribbon_down(state, 0);
    Ribbon_downNote(state, 0, 16, 0, 60.0f, 1.0f, 1.0f);
    Ribbon_up(state, -1, 0);
    // The reports have no line ends, so the three run together. Finger 0 is valid, which leaves
    // its group, 16, as the reason for the middle one.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "finger out of range 16poly group out of range 16finger out of range -1");
    EXPECT_TRUE(takeBytes(state).empty());
}

TEST_F(BootedState, ExpressWritesOneControllerModulo127)
{
    press(0, 0, 60.0f);
    takeBytes(state);
    // 130 % 127 is 3. Limiting would have given 127, and keeping the low seven bits would have
    // given 2.
    Ribbon_express(state, 0, 130);
    EXPECT_EQ(takeBytes(state), expression(1, 3));
}

TEST_F(BootedState, BendRangeZeroPlaysNotesAtTheCentreAndMovesByWholeNotes)
{
    Ribbon_setBendRange(state, 0);
    takeBytes(state);
    press(0, 0, 60.3f);
    EXPECT_EQ(takeBytes(state), concat({ bend(1, 8192), expression(1, halfExpression), noteOn(1, 60, 127) }));
    // 60.4 still rounds to 60, so nothing changes. 61 is a different note and can't be reached by
    // bending, so it takes the path with a tie and the next channel.
    Ribbon_move(state, 0, 0, 0, 60.4f, 1.0f, 0.5f);
    EXPECT_TRUE(takeBytes(state).empty());
    Ribbon_move(state, 0, 0, 0, 61.0f, 1.0f, 0.5f);
    EXPECT_EQ(takeBytes(state),
              concat({ tie(1, 60), noteOff(1, 60), bend(2, 8192), expression(2, halfExpression), noteOn(2, 61, 127) }));
}

TEST_F(BootedState, SuppressedBendWritesNoBendsOrExpressions)
{
    press(0, 0, 60.0f);
    takeBytes(state);
    // Set after the press, whose own bend and expression are already out. The move changes both
    // values and would otherwise write bend 8362 and expression 114.
    Ribbon_setBendSuppressed(state, 1);
    Ribbon_move(state, 0, 0, 0, 61.0f, 1.0f, 0.9f);
    EXPECT_TRUE(takeBytes(state).empty());
}
