// Each effect on stereo audio at 48 kHz in host blocks of 32 and 512
// samples, switched on at mix 1 and switched off. "core%" is the share of
// one core that real-time playback at 48 kHz takes.
//
//   build/bench/effects/effects_benchmarks --benchmark_filter=Chorus

#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"
#include "effects/MasterToneFilter.h"

#include "tests/effects/EffectTestHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace vost;

constexpr double sampleRate = 48000.0;

struct StereoBlock
{
    explicit StereoBlock (int size) : left ((size_t) size), right ((size_t) size)
    {
        for (int i = 0; i < size; ++i)
        {
            left[(size_t) i] = 0.5f * (float) std::sin (0.0575 * i);
            right[(size_t) i] = 0.5f * (float) std::sin (0.0411 * i);
        }
    }
    std::vector<float> left, right;
};

void reportLoad (benchmark::State& state, int blockSize)
{
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["core%"] = benchmark::Counter (audioSeconds / 100.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Effect>
void run (benchmark::State& state, test::EffectTestHost<Effect>& host, int blockSize)
{
    StereoBlock block (blockSize);
    for (auto _ : state)
    {
        host.effect.processStereo (block.left.data(), block.right.data(), block.left.data(), block.right.data(),
                                   blockSize);
        benchmark::DoNotOptimize (block.left.data());
        // Keep the signal from dying away or growing over many iterations.
        block.left[0] = 0.5f;
        block.right[0] = -0.5f;
    }
    reportLoad (state, blockSize);
}

// Arguments: block size, on (1) or off (0), and for the distortion its mode.
void Distortion (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    test::EffectTestHost<DistortionProcessor> host ("MFX_DS");
    host.set (" mix", 1.0f);
    host.set (" mode", (float) state.range (2));
    host.set (" overdrive", 0.6f);
    host.set (" saturation", 0.5f);
    host.set (" gain", 6.0f);
    host.set (" enable", (float) state.range (1));
    host.effect.prepare (blockSize);
    state.SetLabel (distortionModeNames[(size_t) state.range (2)] + (state.range (1) != 0 ? " on" : " off"));
    run (state, host, blockSize);
}

void Chorus (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    test::EffectTestHost<ChorusProcessor> host ("MFX_CHR");
    host.set (" mix", 1.0f);
    host.set (" enable", (float) state.range (1));
    host.effect.prepare (blockSize, sampleRate);
    state.SetLabel (state.range (1) != 0 ? "on" : "off");
    run (state, host, blockSize);
}

void Delay (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    test::EffectTestHost<DelayProcessor> host ("MFX_DLY");
    host.set (" mix", 1.0f);
    host.set (" feedback", 60.0f);
    host.set (" delay left", 375.0f);
    host.set (" enable", (float) state.range (1));
    host.effect.prepare (blockSize, sampleRate);
    state.SetLabel (state.range (1) != 0 ? "on" : "off");
    run (state, host, blockSize);
}

void ToneStage (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    MasterToneFilter tone;
    tone.setSampleRate (sampleRate);
    StereoBlock block (blockSize);
    for (auto _ : state)
    {
        tone.processStereo (block.left.data(), block.right.data(), block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize (block.left.data());
    }
    reportLoad (state, blockSize);
}

void distortionArguments (benchmark::internal::Benchmark* b)
{
    for (int blockSize : { 32, 512 })
    {
        for (int mode = 0; mode < DistortionProcessor::numberOfModes; ++mode)
            b->Args ({ blockSize, 1, mode });
        b->Args ({ blockSize, 0, 0 });
    }
}

void onOffArguments (benchmark::internal::Benchmark* b)
{
    for (int blockSize : { 32, 512 })
        for (int on : { 1, 0 })
            b->Args ({ blockSize, on });
}

} // namespace

BENCHMARK (Distortion)->Apply (distortionArguments);
BENCHMARK (Chorus)->Apply (onOffArguments);
BENCHMARK (Delay)->Apply (onOffArguments);
BENCHMARK (ToneStage)->Arg (32)->Arg (512);
