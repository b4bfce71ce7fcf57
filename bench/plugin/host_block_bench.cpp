// The whole processor block by block as a live host drives it, on the factory
// presets: 48 kHz, blocks of 128, one block per call of processBlock, every
// call timed on its own by the thread's CPU clock.
//
// Arguments:
//   preset  0 "Synth/Default", 1 "Synth/Morph Sweep", 2 "Pads/Warm Pad"
//   notes   0 (loaded and silent: the idle cost) or 16 (a 16-note chord held)
//   cold    0: blocks back to back, the working set stays in the caches;
//           1: between blocks 8 MB of other memory is written, as a host's
//           other threads and plug-ins do while the audio thread sleeps, so
//           every block starts from cold caches. The eviction is not timed;
//           2: the thread sleeps until the next block is due (every 2.67 ms,
//           in real time), as a host's audio thread waits for its period:
//           each block starts on a core that has idled meanwhile.
//
// Counter: realtime_factor, audio seconds per CPU second spent in
// processBlock (its inverse is the share of one core the instrument takes).

#include "plugin/CalveronAudioProcessor.h"
#include "tools/common/MusicHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocksPerSecond = 375; // 48000 / 128
constexpr std::size_t evictionBytes = 8u << 20;

const char* const presets[] = { "Synth/Default", "Synth/Morph Sweep", "Pads/Warm Pad" };

double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return double (now.tv_sec) + 1.0e-9 * double (now.tv_nsec);
}

void hostBlocks (benchmark::State& state)
{
    const auto* preset = presets[state.range (0)];
    const int notes = (int) state.range (1);
    const bool cold = state.range (2) == 1;
    const bool sleeping = state.range (2) == 2;
    state.SetLabel (preset);

    // The instrument's home for the run: its "Music" holds the built factory content.
    const vost::tools::MusicHome home (juce::File (VESSIK_FACTORY_MUSIC_DIR));
    if (! home.isValid())
    {
        state.SkipWithError ("no temporary home folder");
        return;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& instrument = dynamic_cast<CalveronAudioProcessor&> (*processor);
    const auto file = juce::File (VESSIK_FACTORY_MUSIC_DIR)
                          .getChildFile ("Brisko/Tevarind Vessik/presets/Brisko")
                          .getChildFile (juce::String (preset) + ".tevarind2preset");
    if (! instrument.presetManager->loadPresetFile (file))
    {
        state.SkipWithError ("the factory preset did not load");
        return;
    }
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int v = 0; v < notes; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * v, juce::uint8 (100)), 0);
    buffer.clear();
    processor->processBlock (buffer, midi);
    midi.clear();
    // Three seconds in: the notes' attacks are over and their sustain held,
    // or, without notes, every effect's tail has died away.
    for (int block = 0; block < 3 * blocksPerSecond; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    std::vector<char> other (evictionBytes, 1);
    char round = 0;
    const auto period = std::chrono::nanoseconds (std::int64_t (1.0e9 * blockSize / sampleRate));
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        double spent = 0.0;
        for (int block = 0; block < blocksPerSecond; ++block)
        {
            if (sleeping)
            {
                due += period;
                std::this_thread::sleep_until (due);
            }
            if (cold)
            {
                ++round;
                for (std::size_t i = 0; i < other.size(); i += 64)
                    other[i] = round;
                benchmark::ClobberMemory();
            }
            const double started = threadSeconds();
            buffer.clear();
            processor->processBlock (buffer, midi);
            spent += threadSeconds() - started;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        state.SetIterationTime (spent);
    }
    state.counters["realtime_factor"] = benchmark::Counter (double (state.iterations()), benchmark::Counter::kIsRate);
    processor->releaseResources();
}

BENCHMARK (hostBlocks)
    ->ArgNames ({ "preset", "notes", "cold" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 16 }, { 0, 1, 2 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (1.0);

} // namespace
