// The byte queue, its hand-over to the audio thread, all-notes-off, and the
// self test that silences everything when the bookkeeping went wrong.

#include "RibbonTestSupport.h"

#include "ribbon/RibbonRouter.h"

#include <gtest/gtest.h>

#include <string>

using namespace RibbonTest;

namespace
{
// Controller 123 with value 0 on channel 0. At three bytes it also serves below as filler of a
// known size.
const Bytes allNotesOff { 0xB0, 123, 0 };
} // namespace

TEST_F(BootedState, DrainMovesCompleteMessagesForTheAudioThread)
{
    press(0, 0, 60.0f);
    Ribbon_flush(state);
    MidiCollector block;
    Ribbon_takeMidi(state, block, 0, 256);
    EXPECT_EQ(block.messages.size(), 3u);
    EXPECT_TRUE(block.allAtSampleZero);

    MidiCollector next;
    Ribbon_takeMidi(state, next, 0, 256);
    EXPECT_TRUE(next.messages.empty()) << "a taken message is not handed over twice";
}

TEST_F(BootedState, QueuedMessagesReachTheAudioThreadWithoutAFlush)
{
    // The plug-in layout has no touch surface, so nothing ever flushes.
    Ribbon_allNotesOff(state);
    press(0, 0, 60.0f);
    const auto taken = takeAll(state);
    // A bend carries its low seven bits first, so 0 and 64 mean 64 * 128 = 8192, the centre.
    EXPECT_EQ(taken.flat(), concat({ allNotesOff, Bytes { 0xE1, 0, 64, 0xB1, 74, halfExpression, 0x91, 60, 127 } }));
}

TEST_F(BootedState, FlushedAndUnflushedMessagesKeepTheirOrder)
{
    press(0, 0, 60.0f);
    Ribbon_flush(state);
    Ribbon_allNotesOff(state);
    const auto taken = takeAll(state);
    ASSERT_EQ(taken.messages.size(), 4u);
    EXPECT_EQ(taken.messages.back(), allNotesOff);
}

TEST_F(BootedState, ABlockThatDoesNotCoverSampleZeroLeavesTheMessagesWaiting)
{
    Ribbon_allNotesOff(state);
    // None of these blocks contains sample 0: the first is empty, the second starts at 16 and the
    // third runs from -8 to -1. Messages are placed at sample 0, so they have to wait for a block
    // that has it.
    for (auto [start, count] : { std::pair { 0, 0 }, std::pair { 16, 64 }, std::pair { -8, 8 } })
    {
        MidiCollector block;
        Ribbon_takeMidi(state, block, start, count);
        EXPECT_TRUE(block.messages.empty()) << start << " " << count;
    }
    EXPECT_EQ(takeAll(state).flat(), allNotesOff);
}

TEST_F(BootedState, ABlockTakesAtMostItsShareAndTheRestFollowsInOrder)
{
    press(0, 0, 60.0f);
    takeBytes(state);
    const int total = Ribbon_state::maxMessagesPerTake + 100;
    for (int i = 0; i < total; ++i)
    {
        // The value counts the messages modulo 100, so their order can be read back from the third
        // byte.
        Ribbon_express(state, 0, i % 100);
        Ribbon_flush(state);
    }

    MidiCollector first, second;
    Ribbon_takeMidi(state, first, 0, 64);
    Ribbon_takeMidi(state, second, 0, 64);
    ASSERT_EQ(first.messages.size(), (size_t) Ribbon_state::maxMessagesPerTake);
    ASSERT_EQ(second.messages.size(), 100u);
    EXPECT_EQ(first.messages.front()[2], 0);
    // Counting from zero, this is message number maxMessagesPerTake, the one right after the last
    // message of the first block.
    EXPECT_EQ(second.messages.front()[2], (Ribbon_state::maxMessagesPerTake) % 100);
}

TEST_F(BootedState, AFullQueueDropsWholeMessagesOnly)
{
    // 4095 bytes fit. Fill to 6 free bytes: a 9-byte tie no longer fits and
    // must vanish whole, while two 3-byte messages still fit.
    const int fillers = (Ribbon_state::byteQueueSize - 1 - 6) / 3;
    for (int i = 0; i < fillers; ++i)
        Ribbon_allNotesOff(state);
    Ribbon_sendNoteTie(state, 0);
    Ribbon_allNotesOff(state);
    Ribbon_allNotesOff(state);
    Ribbon_allNotesOff(state); // no room left

    const auto taken = takeAll(state);
    ASSERT_EQ(taken.messages.size(), (size_t) fillers + 2);
    // The count alone would not reveal six bytes of a tie in place of the last two messages, so
    // the contents are compared as well.
    for (const auto& m : taken.messages)
        EXPECT_EQ(m, allNotesOff);

    // With room again, the tie goes through whole.
    Ribbon_sendNoteTie(state, 0);
    EXPECT_EQ(takeBytes(state), tie(0, 0));
}

TEST_F(BootedState, UnflushedBytesWaitUntilTheQueueFillsThenNewMessagesAreDropped)
{
    for (int i = 0; i < 2000; ++i)
        Ribbon_allNotesOff(state);
    const auto taken = takeAll(state);
    // 2000 messages would need 6000 bytes; 4095 / 3 = 1365 of them fit.
    EXPECT_EQ(taken.messages.size(), (size_t) (Ribbon_state::byteQueueSize - 1) / 3);
    for (const auto& m : taken.messages)
        EXPECT_EQ(m, allNotesOff);
}

TEST_F(BootedState, ANoteOffLostToAFullQueueIsSentOnceThereIsRoom)
{
    press(0, 0, 60.0f);
    SynthModel synth;
    synth.play(takeAll(state));

    // The audio thread stalls; the queue fills up and the release is lost.
    for (int i = 0; i < Ribbon_state::byteQueueSize / 3; ++i)
        Ribbon_allNotesOff(state);
    Ribbon_up(state, 0, 0);
    synth.play(takeAll(state));
    // The finger is up but the synth has not been told, so note 60 hangs.
    ASSERT_EQ(synth.sounding.size(), 1u);

    // The next flush (every touch event and tick) ends it.
    Ribbon_flush(state);
    synth.play(takeAll(state));
    EXPECT_TRUE(synth.sounding.empty());
}

//==============================================================================
TEST_F(BootedState, SelfTestSilencesEveryNoteAndRebootsWhenTheBookkeepingIsWrong)
{
    press(0, 0, 60.0f);
    takeBytes(state);
    state->noteChannelDownCount[5][3] = 1; // a count no finger explains

    ::testing::internal::CaptureStdout();
    // Finger 0 is the last one down, so its release goes on to the self test once its own note off
    // is queued.
    Ribbon_up(state, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Ribbon_state.noteChannelDownCount[0x5][0x3] == 1\n");

    const auto taken = takeAll(state);
    // One note off for the finger, 128 notes * 16 channels = 2048 note offs, then 15 channels * 5
    // controller messages = 75 from the reboot.
    ASSERT_EQ(taken.messages.size(), 1u + 2048u + 75u);
    EXPECT_EQ(taken.messages[0], noteOff(1, 60));
    // Channels run fastest: note 60 on channel 1 is at 1 + 60 * 16 + 1 = 962.
    for (int note = 0; note < 128; ++note)
        for (int channel = 0; channel < 16; ++channel)
            ASSERT_EQ(taken.messages[1 + (size_t) (note * 16 + channel)], noteOff(channel, note));
    Bytes setup;
    for (size_t i = 1 + 2048; i < taken.messages.size(); ++i)
        setup.insert(setup.end(), taken.messages[i].begin(), taken.messages[i].end());
    EXPECT_EQ(Bytes(setup.begin(), setup.begin() + 15), bendRangeSetup(1, 48));
    EXPECT_EQ(state->noteChannelDownCount[5][3], 0);
}

TEST_F(BootedState, SelfTestForgetsSurplusNoteOffsWithoutAReset)
{
    // A negative balance means more note offs than note ons went out. That can't leave a note
    // sounding, so the entry is reported and cleared without silencing anything.
    state->noteChannelDownRawBalance[7][2] = -1;
    ::testing::internal::CaptureStdout();
    Ribbon_selfTest(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "noteChannelDownRawBalance[ 7][ 2] == -1\n");
    EXPECT_TRUE(takeBytes(state).empty());
    EXPECT_EQ(state->noteChannelDownRawBalance[7][2], 0);
}

TEST_F(BootedState, SelfTestWaitsWhileFingersAreDown)
{
    press(0, 0, 60.0f);
    state->noteChannelDownCount[5][3] = 1;
    // A reset now would cut off note 60, which is still held, so the wrong count is left alone
    // while a finger is down.
    Ribbon_selfTest(state);
    EXPECT_EQ(takeBytes(state).size(), 9u) << "only the note of the finger";
}

//==============================================================================
TEST_F(BootedState, RebootEndsTheNotesOfFingersThatAreStillDown)
{
    press(0, 0, 60.0f);
    press(1, 1, 64.0f);
    takeBytes(state);

    Ribbon_boot(state);
    const auto bytes = takeBytes(state);
    ASSERT_EQ(bytes.size(), 6u + 225u);
    // The note offs precede the setup and use the channel and note of each finger, so they have to
    // be worked out before the finger records are cleared.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), concat({ noteOff(1, 60), noteOff(2, 64) }));
    EXPECT_EQ(state->fingersDownCount, 0);
}

TEST(RibbonRouterConstruction, BootsWithTheSynthsChannelsAndQueuesTheSetupOnce)
{
    // The synth's order: state set up (not booted), mapper and router built.
    auto owned = makeState();
    RibbonPitchMapper mapper([](int) {});
    // Ribbon_boot is not called here: building the router is what queues the setup. A second boot
    // would double the 225 bytes to 450.
    RibbonRouter router(mapper, owned.get());

    const auto bytes = takeAll(owned.get()).flat();
    ASSERT_EQ(bytes.size(), 225u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 15),
              (Bytes { 0xB1, 0x65, 0x00, 0xB1, 0x64, 0x00, 0xB1, 0x06, 0x30, 0xB1, 0x65, 0x7F, 0xB1, 0x64, 0x7F }));
    EXPECT_EQ(Bytes(bytes.end() - 15, bytes.end()), bendRangeSetup(15, 48));
}
