// One engine voice on the 2 x 2 grid with four looped sources, at a constant
// pitch and with the pitch changed every 32 samples; and the frame morph of
// two 200-partial frames. The counter "x_realtime" is seconds of audio per
// second of work at 48 kHz.

#include "engine/morph_grid_module.h"
#include "engine/morph_kit.h"
#include "tests/engine/morph_test_sets.h"
#include "tests/engine/test_models.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace
{

constexpr double kRate = 48000;

// partials per frame, spread from 0.5 to 40 times the fundamental (all below
// the band limit at 440 Hz), with a magnitude pattern of its own per source
// so that the morph has real work to do.
std::vector<morph_test::Partial> dense_partials(int count, int source)
{
    std::vector<morph_test::Partial> partials;
    const double spacing = 39.5 / count;
    for (int k = 0; k < count; ++k)
    {
        const double factor = 0.5 + spacing * k * (1 + 0.002 * source);
        const double magnitude = 0.2 / (1 + k) * (1 + 0.5 * std::sin(k * 0.7 + source));
        partials.push_back({factor, magnitude});
    }
    return partials;
}

struct GridVoice
{
    explicit GridVoice(int partials)
    {
        const auto factory = folder.path() / "factory";
        std::filesystem::create_directories(factory / "Synth");
        // The default plan's set, then the four sources.
        for (int k = 0; k <= 4; ++k)
        {
            const std::string name = k == 0 ? "Synth/Sine.tvset" : "Synth/" + std::to_string(k) + ".tvset";
            morph_test::one_wave_set(morph_test::steady_model(dense_partials(partials, k), 100, true))
                ->save((factory / name).string(), true);
        }
        kit = std::make_unique<Prism::MorphKit>(factory.string() + "/", (folder.path() / "user").string() + "/");
        kit->set_mix_freq(kRate);
        for (int k = 1; k <= 4; ++k)
            kit->set_source(k, "Synth/" + std::to_string(k) + ".tvset");
        voice = std::make_unique<Prism::MorphKitVoice>(&kit->project->morph_plan(), &kit->arena);
        voice->bind_voice(0);
        kit->update_synth();
        voice->note_on(100, 0, 440);
        voice->set_control_inputs(0.3, -0.2, 0, 0, 0, 0);
    }

    test_models::TempFolder folder;
    std::unique_ptr<Prism::MorphKit> kit;
    std::unique_ptr<Prism::MorphKitVoice> voice;
};

void report(benchmark::State& state, std::size_t samples_per_iteration)
{
    const double samples = double(state.iterations()) * double(samples_per_iteration);
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

void BM_GridVoiceConstantPitch(benchmark::State& state)
{
    GridVoice grid(int(state.range(0)));
    std::vector<float> out(512);
    for (auto _ : state)
    {
        grid.kit->update_synth();
        grid.voice->render_add(out.data(), out.size(), 440);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, out.size());
}
BENCHMARK(BM_GridVoiceConstantPitch)->Arg(100)->Arg(400);

void BM_GridVoicePitchEvery32Samples(benchmark::State& state)
{
    GridVoice grid(int(state.range(0)));
    std::vector<float> out(32);
    std::size_t call = 0;
    for (auto _ : state)
    {
        // A vibrato of +-1 semitone at about 5 Hz.
        const double freq = 440 * std::pow(2.0, std::sin(double(call++) * 32 / kRate * 2 * M_PI * 5) / 12);
        grid.voice->render_add(out.data(), out.size(), freq);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, out.size());
}
BENCHMARK(BM_GridVoicePitchEvery32Samples)->Arg(100)->Arg(400);

void BM_FrameMorph200(benchmark::State& state)
{
    Prism::ScratchArena arena;
    auto model_a = morph_test::steady_model(dense_partials(200, 1), 1, false);
    auto model_b = morph_test::steady_model(dense_partials(200, 2), 1, false);
    for (auto _ : state)
    {
        Prism::FrameView a(&arena);
        Prism::FrameView b(&arena);
        a.assign(model_a->frames[0]);
        b.assign(model_b->frames[0]);
        Prism::FrameView out(&arena);
        benchmark::DoNotOptimize(Prism::FrameMorph::morph(out, true, a, true, b, 0.3));
        arena.reset();
    }
}
BENCHMARK(BM_FrameMorph200);

} // namespace
