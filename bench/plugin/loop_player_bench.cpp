// The loop player's render as the audio thread runs it: a 10-second stereo
// loop of 44.1 kHz noise played at 48 kHz into a stereo output, blocks of
// 128 frames, "loop level" at -6 dB.
//
// Counter: core_percent, the share of one core rendering takes.

#include "plugin/LoopPlayer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

void renderLoop (benchmark::State& state)
{
    constexpr double outputRate = 48000.0;
    constexpr int blockSize = 128;
    auto loop = std::make_shared<juce::AudioBuffer<float>> (2, 441000);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loop->getNumSamples(); ++i)
            loop->setSample (c, i, random.nextFloat() - 0.5f);

    vost::LoopPlayer player;
    player.prepare (outputRate);
    (void) player.setBuffer (loop, 44100.0);
    player.start();
    juce::AudioBuffer<float> output (2, blockSize);
    for (auto _ : state)
    {
        output.clear();
        player.render (output);
        benchmark::DoNotOptimize (output.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / outputRate;
    state.counters["core_percent"] = benchmark::Counter (audioSeconds / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (renderLoop);

} // namespace
