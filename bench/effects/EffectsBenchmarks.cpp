// Each effect on stereo audio at 48 kHz in host blocks of 32 and 512
// samples, switched on (at mix 1, the reverbs at mix 0.5) and switched off. "core%" is the share of
// one core that real-time playback at 48 kHz takes.
//
//   build/bench/effects/effects_benchmarks --benchmark_filter=Chorus

#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"
#include "effects/MasterToneFilter.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "synth/modulation/ModulationMatrix.h"

#include "tests/effects/EffectTestHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{

using namespace vost;

// Measures what each effect costs on a stereo block, reported as a percentage of one core. The
// switchable effects live in an EffectTestHost: a benchmark sets parameters, prepares the effect
// and hands the host to run(), which processes one block in place per iteration. The moving
// variants, the grain player and the tone stage need extra work around the call, so they carry
// loops of their own. Each path ends in reportLoad(), which turns the iteration count into seconds
// of audio. The registrations supply the block size as argument 0, and any further arguments must
// follow the order in which the function reads them.
constexpr double sampleRate = 48000.0;

// Two different sines at half scale, about 439 Hz on the left and 314 Hz on the right at 48 kHz,
// so the channels are not copies of each other.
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

// The host must arrive with its parameters set and its effect prepared, because nothing is set up
// here. Input and output are the same buffers, so each iteration processes what the one before it
// left there.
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
    // The parentheses around the choice are needed: + binds tighter than ?:, so without them the
    // name would be joined to the argument before the comparison. The mode serves as parameter
    // value and as index here, so it must stay below the number of names.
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

void PlateReverb (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    test::EffectTestHost<Reverb_processor> host ("MFX_RVB");
    host.set (" mix", 0.5f);
    host.set (" lowcut", 0.3f);
    host.set (" enable", (float) state.range (1));
    host.effect.prepare (blockSize, sampleRate);
    state.SetLabel (state.range (1) != 0 ? "on" : "off");
    run (state, host, blockSize);
}

// The densest mist: 32 grains of 16384 samples, full diffusion and spread.
void MistReverb (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    test::EffectTestHost<Shimmer_processor> host ("MFX_SHM");
    host.set (" mix", 0.5f);
    host.set (" density", 0.99f);
    host.set (" size", 1.0f);
    host.set (" texture", 1.0f);
    host.set (" spread", 1.0f);
    host.set (" enable", (float) state.range (1));
    host.effect.prepare (blockSize, sampleRate);
    host.effect.reset();
    // Fill the recording and every grain slot before measuring.
    StereoBlock warmUp (4096);
    // 24 x 4096 = 98304 samples, about 2 seconds at 48 kHz, also processed in place.
    for (int i = 0; i < 24; ++i)
        host.effect.processStereo (warmUp.left.data(), warmUp.right.data(), warmUp.left.data(),
                                   warmUp.right.data(), 4096);
    // Read after the warm-up, so the label shows how many grains were really active when measuring
    // began, not how many the settings ask for.
    state.SetLabel (juce::String (host.effect.getEngine().getGrainPlayer().getActiveGrains()).toStdString()
                    + " grains" + (state.range (1) != 0 ? " on" : " off"));
    run (state, host, blockSize);
}

// 32 grains of 16384 samples read from a recording of noise, all with one
// interpolation: the grain player's share of the mist at its densest.
void GrainRender (benchmark::State& state)
{
    using Engine = GranularReverbEngine;
    const int blockSize = (int) state.range (0);
    const int interpolation = (int) state.range (1);
    // The recording only points into this vector, which must therefore outlive it and not be
    // resized. The guard samples lie beyond recording.length but within the allocation, and the
    // fill covers them too.
    std::vector<std::int16_t> memory (59384 + Engine::RecordingBuffer::guardSamples);
    // A repeatable sequence from -10000 to 9999: 0, 1, 2 and 3 give -10000, -2081, 5838 and -6243.
    // The remainder is at most 19999, so it fits 16 bits before the offset is taken off.
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = (std::int16_t) ((i * 7919u) % 20000u) - 10000;
    Engine::RecordingBuffer recording;
    recording.data = memory.data();
    recording.length = 59384;

    Engine::GrainControls controls;
    controls.size = 1.0f;
    controls.spread = 1.0f;
    controls.envelope = 1.0f;
    std::vector<Engine::Grain> grains (Engine::GrainPlayer::grainLimit);
    std::vector<float> frames (2 * (size_t) blockSize), scratch ((size_t) blockSize);
    int started = 0;
    for (auto _ : state)
    {
        // Cleared once per block, before the loop over the grains and not between them, as they
        // all render into the same frames.
        std::fill (frames.begin(), frames.end(), 0.0f);
        for (auto& grain : grains)
        {
            // A grain that has ended is started again before it renders, which keeps the load from
            // falling as grains run out. Start positions step by 997 and wrap at the recording's
            // length: 0, 997, 1994, and the 61st start lands on 59820 - 59384 = 436.
            if (! grain.active)
                grain.start (controls, 0, recording.length, (started++ * 997) % recording.length, interpolation,
                             0.3f);
            grain.render (recording, frames.data(), scratch.data(), blockSize);
        }
        benchmark::DoNotOptimize (frames.data());
    }
    state.SetLabel (interpolation == Engine::Grain::cubic ? "cubic" : "linear");
    reportLoad (state, blockSize);
}

// The filter is used directly, without a test host or an on/off argument, so run() does not fit
// and the loop is written out.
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

// With n modes this gives 2 x (n + 1) runs: every mode switched on, but only mode 0 switched off,
// for each block size.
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


// The chorus and the delay with a matrix destination of theirs moving every
// block: their parameters ramp all the time, so they step them every sample.
template <typename Processor>
void withMovingDestination (benchmark::State& state, const char* prefix, int destination,
                            std::initializer_list<std::pair<const char*, float>> settings)
{
    const int blockSize = (int) state.range (0);
    test::EffectTestHost<Processor> host (prefix);
    for (const auto& [suffix, value] : settings)
        host.set (suffix, value);
    host.effect.prepare (blockSize, sampleRate);
    ModulationMatrix matrix;
    // The effect gets the matrix's address, so the matrix has to stay alive for the whole loop.
    host.effect.setModulation (&matrix);
    StereoBlock block (blockSize);
    int k = 0;
    for (auto _ : state)
    {
        // Written straight into the matrix's results, with no routing evaluated. The value climbs
        // 0, 0.1 ... 0.6 and drops back to 0, so it differs from the previous block's every time;
        // at 32 samples the cycle lasts 224 samples, about 4.7 ms.
        matrix.destinationValues[(std::size_t) destination] = 0.1 * (double) (k++ % 7);
        host.effect.processStereo (block.left.data(), block.right.data(), block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize (block.left.data());
        block.left[0] = 0.5f;
    }
    reportLoad (state, blockSize);
}

void ChorusMoving (benchmark::State& state)
{
    withMovingDestination<ChorusProcessor> (state, "MFX_CHR", destinationChorusDepth, { { " mix", 1.0f } });
}
BENCHMARK (ChorusMoving)->Arg (32)->Arg (512);

void DelayMoving (benchmark::State& state)
{
    withMovingDestination<DelayProcessor> (state, "MFX_DLY", destinationDelayFeedback,
                                           { { " mix", 1.0f }, { " feedback", 60.0f } });
}
BENCHMARK (DelayMoving)->Arg (32)->Arg (512);
} // namespace

BENCHMARK (Distortion)->Apply (distortionArguments);
// The filter is a regular expression matched anywhere in the name, so "Chorus" also selects
// ChorusMoving.
BENCHMARK (Chorus)->Apply (onOffArguments);
BENCHMARK (Delay)->Apply (onOffArguments);
BENCHMARK (PlateReverb)->Apply (onOffArguments);
BENCHMARK (MistReverb)->Apply (onOffArguments);
// The second argument goes unchanged to Grain::start as the interpolation, and the label is
// derived from it.
BENCHMARK (GrainRender)->Args ({ 32, 1 })->Args ({ 32, 2 })->Args ({ 512, 1 })->Args ({ 512, 2 });
BENCHMARK (ToneStage)->Arg (32)->Arg (512);
