// The whole synth at 48 kHz in host blocks of 128 samples: 16 voices held on
// four different sources, every effect on, rendering one second of audio per
// iteration. The "realtime_factor" counter is how many times faster than
// real time that is on one core.
//
// Argument: 0 without MIDI while the notes sound, 1 with a controller or
// pitch-bend event every 32 samples (every block splits into four sub-blocks).
//
// panicBlocks: the same synth, with the plate (argument 0) or the mist
// reverb (1) on as well, gets all notes off and all sound off on every
// channel while the chord sounds; each of the blocks of the silencing that
// follows is timed by the thread's CPU clock. Counters, in microseconds: the
// most a block of the silencing took (the clearing of the effects' memories
// falls in those blocks), the median over the runs (worst_block_us), against
// the median block with the chord sounding (ordinary_block_us).

#include "tests/synth/SynthTestRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocksPerSecond = 375; // 48000 / 128
constexpr int eventSpacing = 32;

void wholeSynth (benchmark::State& state)
{
    const bool events = state.range (0) != 0;
    vost::test::SynthRig rig (sampleRate, blockSize);
    rig.useFourSources();
    rig.host.setPlainValue ("MFX_DS mix", 0.3f);
    rig.host.setPlainValue ("MFX_CHR mix", 0.5f);
    rig.host.setPlainValue ("MFX_DLY mix", 0.4f);
    for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable" })
        rig.host.setPlainValue (enable, 1.0f);
    rig.host.setPlainValue ("FLT1 cutoff", 0.7f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int i = 0; i < vost::SynthVoiceBank::numVoices; ++i)
        midi.addEvent (vost::test::noteOn (1 + i % 4, 36 + 3 * i, 100), 0);
    rig.renderBlock (buffer, midi);

    int counter = 0;
    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerSecond; ++block)
        {
            midi.clear();
            if (events)
                for (int position = 0; position < blockSize; position += eventSpacing, ++counter)
                    midi.addEvent (counter % 2 == 0 ? juce::MidiMessage::controllerEvent (1, 1, counter % 128)
                                                    : juce::MidiMessage::pitchWheel (2, 8192 + (counter % 64) * 16),
                                   position);
            rig.renderBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    state.counters["realtime_factor"] = benchmark::Counter (static_cast<double> (state.iterations()),
                                                            benchmark::Counter::kIsRate);
}

BENCHMARK (wholeSynth)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (2.0);

double threadMicroseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return 1.0e6 * static_cast<double> (now.tv_sec) + 1.0e-3 * static_cast<double> (now.tv_nsec);
}

void panicBlocks (benchmark::State& state)
{
    vost::test::SynthRig rig (sampleRate, blockSize);
    rig.useFourSources();
    rig.host.setPlainValue ("MFX_DS mix", 0.3f);
    rig.host.setPlainValue ("MFX_CHR mix", 0.5f);
    rig.host.setPlainValue ("MFX_DLY mix", 0.4f);
    rig.host.setPlainValue ("MFX_RVB mix", 0.4f);
    rig.host.setPlainValue ("MFX reverb type", state.range (0) != 0 ? 1.0f : 0.0f);
    for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_RVB enable" })
        rig.host.setPlainValue (enable, 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    constexpr int silencingBlocks = 20; // 53 ms: the fade, the hold and the clear
    std::vector<double> ordinary, worst;
    for (auto _ : state)
    {
        midi.clear();
        for (int i = 0; i < vost::SynthVoiceBank::numVoices; ++i)
            midi.addEvent (vost::test::noteOn (1 + i % 4, 36 + 3 * i, 100), 0);
        rig.renderBlock (buffer, midi);
        midi.clear();
        for (int block = 0; block < 40; ++block)
        {
            const double start = threadMicroseconds();
            rig.renderBlock (buffer, midi);
            ordinary.push_back (threadMicroseconds() - start);
        }
        for (int channel = 1; channel <= 16; ++channel)
        {
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), 64);
            midi.addEvent (juce::MidiMessage::allSoundOff (channel), 64);
        }
        double dearest = 0.0;
        for (int block = 0; block < silencingBlocks; ++block)
        {
            const double start = threadMicroseconds();
            rig.renderBlock (buffer, midi);
            dearest = std::max (dearest, threadMicroseconds() - start);
            midi.clear();
        }
        worst.push_back (dearest);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    const auto median = [] (std::vector<double>& values) {
        std::nth_element (values.begin(), values.begin() + static_cast<long> (values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["worst_block_us"] = median (worst);
    state.counters["ordinary_block_us"] = median (ordinary);
}

BENCHMARK (panicBlocks)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (30);

} // namespace
