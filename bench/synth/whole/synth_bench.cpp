// The whole synth at 48 kHz in host blocks of 128 samples: 16 voices held on
// four different sources, every effect on, rendering one second of audio per
// iteration. The "realtime_factor" counter is how many times faster than
// real time that is on one core.
//
// Argument: 0 without MIDI while the notes sound, 1 with a controller or
// pitch-bend event every 32 samples (every block splits into four sub-blocks).

#include "tests/synth/SynthTestRig.h"

#include <benchmark/benchmark.h>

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

} // namespace
