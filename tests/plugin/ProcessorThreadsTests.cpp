// The processor's two threads at once: the host's audio thread plays and
// automates the sources and the morph layout while the message thread
// carries out the changes handed to it and reloads the sources. Run under
// ThreadSanitizer (label threads); VESSIK_STRESS_SECONDS runs longer.

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

double secondsToRun()
{
    if (const char* text = std::getenv ("VESSIK_STRESS_SECONDS"))
        return std::max (0.1, std::atof (text));
    return 0.5;
}

TEST(ProcessorThreads, SourceAndLayoutChangesFromTheAudioThreadMeetTheMessageThreadsWork)
{
    vost::test::TemporaryHome home;
    juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (home.folder.getChildFile ("Music"), true);
    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<CalveronAudioProcessor> processor (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    std::vector<juce::RangedAudioParameter*> sources;
    for (const auto* id : { "model1", "model2", "model3", "model4", "morph linear", "models", "vector x", "vector y" })
        sources.push_back (processor->getValueTreeState()->getParameter (id));

    std::atomic<bool> done { false };
    bool finite = true;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (secondsToRun());
        for (int block = 0; std::chrono::steady_clock::now() < end; ++block)
        {
            for (std::size_t i = 0; i < sources.size(); ++i)
                sources[i]->setValueNotifyingHost (float ((block * 3 + int (i) * 7) % 11) / 10.0f);
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, juce::uint8 (100)), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block + 12) % 24), 128);
            buffer.clear();
            processor->processBlock (buffer, midi);
            finite = finite && std::isfinite (buffer.getRMSLevel (0, 0, 256));
        }
        done = true;
    });

    for (int round = 0; ! done; ++round)
    {
        processor->synth->getSynthParams().applyPendingChanges();
        if (round % 20 == 0)
            processor->reloadSources();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    audio.join();
    EXPECT_TRUE (finite);

    processor.reset();
    vost::LogFile::deleteInstance();
}

// Counts the message-thread timer ticks that ran while the processor was
// being made: from its first log line until the host's thread has it (one
// tick may fall between the constructor's return and the thread noting it).
struct MakingWatch : juce::Logger, juce::Timer
{
    void logMessage (const juce::String&) override { begun = true; }
    void timerCallback() override
    {
        if (begun && ! made)
            ++ticksWhileMaking;
    }

    std::atomic<bool> begun { false }, made { false };
    std::atomic<int> ticksWhileMaking { 0 };
};

// A plug-in host makes the processor on its own thread while the plug-in's
// message thread runs its timers (JUCE's LV2 wrapper does so): no timer may
// run meanwhile, or the parameter tree's walks the parameters while they are
// being added (a heap corrupted now and then, a data race every time).
TEST(ProcessorThreads, NoMessageThreadTimerRunsWhileAHostsThreadMakesTheProcessor)
{
    vost::test::TemporaryHome home;
    juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (home.folder.getChildFile ("Music"), true);
    vost::LogFile::getInstance(); // the instrument's log exists; the watch takes its lines
    MakingWatch watch;
    std::atomic<bool> ready { false }, stop { false };

    std::thread messageThread ([&] {
        const juce::ScopedJuceInitialiser_GUI juce; // this thread is the message thread
        watch.startTimer (5);
        ready = true;
        while (! stop)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        watch.stopTimer();
    });
    while (! ready)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    juce::Logger::setCurrentLogger (&watch);

    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round)
    {
        watch.begun = false;
        watch.made = false;
        std::unique_ptr<CalveronAudioProcessor> processor (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
        watch.made = true;
        juce::Logger::setCurrentLogger (nullptr);
        juce::MessageManager::callAsync ([&processor] { processor.reset(); });
        while (processor != nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        juce::Logger::setCurrentLogger (&watch);
    }
    juce::Logger::setCurrentLogger (nullptr);
    stop = true;
    messageThread.join();
    vost::LogFile::deleteInstance();
    EXPECT_LE (watch.ticksWhileMaking.load(), rounds);
}

} // namespace
