// Cost of one 512-sample block at 48 kHz and 120 bpm: a three-note Up
// pattern, a 128-note chord, and a 128-note chord with eight ratchet hits per
// step and gates of two beats (every tick starts a hit; the pending-event
// reserve runs full).

#include "synth/arpeggiator/Arpeggiator.h"

#include <benchmark/benchmark.h>

namespace
{
struct SilentOwner : vost::ArpeggiatorOwner
{
    void resetVoices() override {}
};

constexpr int blockSize = 512;

struct Setting
{
    const char* id;
    float value;
};

void runBlocks (benchmark::State& state, std::initializer_list<Setting> settings, int notes)
{
    SilentOwner owner;
    vost::Arpeggiator arpeggiator { owner };
    arpeggiator.setSampleRate (48000.0);
    arpeggiator.parameterChanged ("ARP enabled", 1.0f);
    for (int step = 0; step < vost::Arpeggiator::maximumSteps; ++step)
        arpeggiator.parameterChanged ("ARP Velocity " + juce::String (step), 1.0f);
    for (const auto& setting : settings)
        arpeggiator.parameterChanged (setting.id, setting.value);

    juce::MidiBuffer midi;
    for (int i = 0; i < notes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 30 + i % 98, static_cast<juce::uint8> (100)), 0);
    arpeggiator.processMidi (blockSize, midi);

    for (auto _ : state)
    {
        midi.clear();
        arpeggiator.processMidi (blockSize, midi);
        benchmark::DoNotOptimize (midi.data.size());
    }
}

void threeNoteUp (benchmark::State& state)
{
    runBlocks (state, { { "ARP direction", 0.0f }, { "ARP division", 2.0f }, { "ARP octave", 1.0f } }, 3);
}

void chordOf128 (benchmark::State& state)
{
    runBlocks (state, { { "ARP direction", 5.0f }, { "ARP division", 2.0f } }, 128);
}

void ratchetedChordOf128 (benchmark::State& state)
{
    runBlocks (state,
               { { "ARP direction", 5.0f }, { "ARP division", 4.0f }, { "ARP ratchet", 7.0f }, { "ARP chance", 1.0f },
                 { "ARP Duration 0", 14.0f }, { "ARP Duration 1", 14.0f }, { "ARP Duration 2", 14.0f }, { "ARP Duration 3", 14.0f } },
               128);
}
} // namespace

BENCHMARK (threeNoteUp);
BENCHMARK (chordOf128);
BENCHMARK (ratchetedChordOf128);
