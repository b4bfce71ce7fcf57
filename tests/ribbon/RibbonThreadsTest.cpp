// The keyboard played on the message thread while the audio thread takes its
// MIDI, the render thread reads touches and frets, and parameter handlers on
// another thread change the scale and the mapper's settings.

#include "RibbonRandomPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace RibbonTest;

TEST(RibbonThreads, AudioThreadTakeNeverWaitsAndLosesNothing)
{
    auto owned = makeState();
    Ribbon_state* state = owned.get();
    Ribbon_boot(state);
    takeAll(state);
    Ribbon_allNotesOff(state);
    Ribbon_flush(state);

    // Another thread holds the lock, as the message thread does while it
    // flushes.
    std::promise<void> locked, release;
    std::thread holder([&] {
        const std::lock_guard<std::mutex> guard(state->midiLock);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    MidiCollector block;
    const auto start = std::chrono::steady_clock::now();
    Ribbon_takeMidi(state, block, 0, 64);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(block.messages.empty());

    release.set_value();
    holder.join();
    EXPECT_EQ(takeAll(state).flat(), (Bytes { 0xB0, 123, 0 })) << "taken at the next block";
}

TEST(RibbonThreads, PlayingWhileAudioRenderAndParameterThreadsRun)
{
    SynthKeyboard keyboard;
    takeAll(keyboard.state);
    std::atomic<bool> running { true };

    // Audio thread: one take per block into a buffer reserved beforehand.
    std::vector<MidiCollector> blocks;
    blocks.reserve(1 << 16);
    std::thread audio([&] {
        while (running.load())
        {
            MidiCollector block;
            block.messages.reserve(Ribbon_state::maxMessagesPerTake);
            Ribbon_takeMidi(keyboard.state, block, 0, 64);
            if (! block.messages.empty() && blocks.size() < blocks.capacity())
                blocks.push_back(std::move(block));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    // Render thread: touch records, frets and the scale's pitch classes.
    std::thread render([&] {
        while (running.load())
        {
            for (int finger = 0; finger < 16; ++finger)
                keyboard.mapper.getTouch(finger);
            keyboard.mapper.beginFretIteration();
            float pitch, x, y, activity;
            int weight, entry, guard = 0;
            while (keyboard.mapper.nextFret(pitch, x, y, weight, activity, entry) && ++guard < 100000)
            {
            }
            int32_t classes[RibbonScale::maxPitchClasses];
            EXPECT_LE(keyboard.scale.getPitchClasses(classes), RibbonScale::maxPitchClasses);
        }
    });

    // Parameter handlers on a host thread.
    std::thread parameters([&] {
        std::mt19937 random(7);
        while (running.load())
        {
            keyboard.scale.setScale((int) (random() % 90));
            keyboard.scale.setRootNote((int) (random() % 12));
            keyboard.mapper.setSnapRate((float) (random() % 5) / 4.0f);
            keyboard.mapper.setWidth((float) (1 + random() % 75));
            keyboard.router.setPolyMode((int) (random() % 3));
            std::this_thread::yield();
        }
    });

    ::testing::internal::CaptureStdout();
    RandomPlayer player(keyboard, 11);
    const int operations = stressOperations(20000);
    for (int i = 0; i < operations; ++i)
        player.step();
    player.liftAll();

    running.store(false);
    audio.join();
    render.join();
    parameters.join();
    ::testing::internal::GetCapturedStdout();

    MidiChecker checker;
    for (const auto& block : blocks)
        checker.check(block);
    // The player outpaces the audio thread, so the queue overflows; the
    // ticks that follow end whatever lost its note-off.
    for (int tick = 0; tick < 4; ++tick)
    {
        keyboard.handler->tick();
        checker.check(takeAll(keyboard.state));
    }

    EXPECT_GT(checker.synth.noteOns, 0);
    EXPECT_TRUE(checker.synth.sounding.empty()) << checker.synth.sounding.size() << " notes left sounding";
}
