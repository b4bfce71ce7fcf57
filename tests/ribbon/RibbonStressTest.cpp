// Seeded random playing: whatever happens, every note that starts ends, no
// message is cut and no channel leaves the finger window.

#include "RibbonRandomPlayer.h"

#include <gtest/gtest.h>

using namespace RibbonTest;

namespace
{
// The library's own bookkeeping agrees with itself between events.
void expectConsistentChannels(const Ribbon_state* state)
{
    int fingersOn = 0, channelUse = 0;
    for (const auto& finger : state->fingers)
    {
        // A failed assert returns only from this helper; the test's loop then stops through
        // HasFatalFailure().
        ASSERT_TRUE(finger.channel >= 0 && finger.channel < CHANNELMAX);
        if (finger.isOn != 0)
        {
            ++fingersOn;
            // Channel 0 passes for a lifted finger but not for one that is on.
            EXPECT_TRUE(finger.channel >= 1 && finger.channel <= 15);
        }
    }
    for (const auto& channel : state->channels)
        channelUse += channel.useCount;
    // Fingers may share a channel: two on one channel count as a useCount of 2.
    EXPECT_EQ(channelUse, fingersOn);
}
} // namespace

class RibbonStress : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(RibbonStress, EveryNoteEndsAndNoMessageIsCut)
{
    SynthKeyboard keyboard;
    RandomPlayer player(keyboard, GetParam());
    MidiChecker checker;
    // A separate generator, so drawing block times takes nothing from the player's random
    // sequence.
    std::mt19937 blocks(GetParam() + 1000);

    ::testing::internal::CaptureStdout(); // error paths report on purpose
    const int operations = stressOperations(4000);
    for (int i = 0; i < operations && ! HasFatalFailure(); ++i)
    {
        player.step();
        expectConsistentChannels(keyboard.state);
        // Taking after roughly one step in three lets messages of several steps queue up together.
        if (blocks() % 3 == 0)
        {
            MidiCollector block;
            Ribbon_takeMidi(keyboard.state, block, 0, 128);
            checker.check(block);
        }
    }
    player.liftAll();
    keyboard.handler->tick();
    // The checker must see this last take before its sounding set is read below.
    checker.check(takeAll(keyboard.state));
    ::testing::internal::GetCapturedStdout();

    // With 4000 operations this needs over 200 note-ons; a silent run would pass the sounding
    // check.
    EXPECT_GT(checker.synth.noteOns, operations / 20) << "the run must actually play";
    EXPECT_EQ(keyboard.state->fingersDownCount, 0);
    EXPECT_TRUE(checker.synth.sounding.empty()) << checker.synth.sounding.size() << " notes left sounding";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RibbonStress, ::testing::Values(1u, 2u, 3u, 4u, 5u),
                         ::testing::PrintToStringParamName());
