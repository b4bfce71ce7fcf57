// One engine voice on the 2 x 2 grid with four looped sources, at a constant
// pitch and with the pitch changed every 32 samples; and the frame morph of
// two 200-partial frames. The counter "x_realtime" is seconds of audio per
// second of work at 48 kHz.
//
// Two kinds of sources: harmonic ones (a low note whose harmonics reach up
// to the band limit, as an analysed instrument gives) and dense ones (the
// same number of partials crowded ten to a harmonic, the worst case for the
// pairing of partials).

#include "engine/morph_grid_module.h"
#include "engine/morph_kit.h"
#include "tests/engine/morph_test_sets.h"
#include "tests/engine/test_models.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace
{

constexpr double kRate = 48000;

enum class Sources
{
    Harmonic,
    Dense,
};

// Fundamental (Hz) of the sources and of the played note: low enough that
// 400 harmonics stay below the band limit at 48 kHz.
constexpr double kHarmonicFundamental = 48;
constexpr double kDenseFundamental = 440;

// `count` partials per frame with a magnitude pattern of their own per source,
// so that the morph has real work to do. Harmonic: harmonics 1 .. count,
// slightly stretched per source. Dense: spread from 0.5 to 40 times the
// fundamental (all below the band limit at 440 Hz).
std::vector<morph_test::Partial> partials_of(Sources kind, int count, int source)
{
    std::vector<morph_test::Partial> partials;
    const double spacing = kind == Sources::Harmonic ? 1.0 : 39.5 / count;
    const double first = kind == Sources::Harmonic ? 1.0 : 0.5;
    for (int k = 0; k < count; ++k)
    {
        const double factor = first + spacing * k * (1 + 0.002 * source);
        const double magnitude = 0.2 / (1 + k) * (1 + 0.5 * std::sin(k * 0.7 + source));
        partials.push_back({factor, magnitude});
    }
    return partials;
}

struct GridVoice
{
    GridVoice(Sources kind, int partials)
        : fundamental(kind == Sources::Harmonic ? kHarmonicFundamental : kDenseFundamental)
    {
        const auto factory = folder.path() / "factory";
        std::filesystem::create_directories(factory / "Synth");
        // The default plan's set, then the four sources.
        for (int k = 0; k <= 4; ++k)
        {
            const std::string name = k == 0 ? "Synth/Sine.tvset" : "Synth/" + std::to_string(k) + ".tvset";
            morph_test::one_wave_set(
                morph_test::steady_model(partials_of(kind, partials, k), 100, true, float(fundamental)))
                ->save((factory / name).string(), true);
        }
        kit = std::make_unique<Prism::MorphKit>(factory.string() + "/", (folder.path() / "user").string() + "/");
        kit->set_mix_freq(kRate);
        for (int k = 1; k <= 4; ++k)
            kit->set_source(k, "Synth/" + std::to_string(k) + ".tvset");
        voice = std::make_unique<Prism::MorphKitVoice>(&kit->project->morph_plan(), &kit->arena);
        voice->bind_voice(0);
        kit->update_synth();
        voice->note_on(100, 0, float(fundamental));
        voice->set_control_inputs(0.3, -0.2, 0, 0, 0, 0);
    }

    double fundamental; // Hz

    test_models::TempFolder folder;
    std::unique_ptr<Prism::MorphKit> kit;
    std::unique_ptr<Prism::MorphKitVoice> voice;
};

void report(benchmark::State& state, std::size_t samples_per_iteration)
{
    const double samples = double(state.iterations()) * double(samples_per_iteration);
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

void grid_voice_constant_pitch(benchmark::State& state, Sources kind)
{
    GridVoice grid(kind, int(state.range(0)));
    std::vector<float> out(512);
    for (auto _ : state)
    {
        grid.kit->update_synth();
        grid.voice->render_add(out.data(), out.size(), grid.fundamental);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, out.size());
}

void grid_voice_pitch_every_32_samples(benchmark::State& state, Sources kind)
{
    GridVoice grid(kind, int(state.range(0)));
    std::vector<float> out(32);
    std::size_t call = 0;
    for (auto _ : state)
    {
        // A vibrato of +-1 semitone at about 5 Hz.
        const double semitones = std::sin(double(call++) * 32 / kRate * 2 * M_PI * 5);
        grid.voice->render_add(out.data(), out.size(), grid.fundamental * std::pow(2.0, semitones / 12));
        benchmark::DoNotOptimize(out.data());
    }
    report(state, out.size());
}

// The position moving every block (a modulated vector): no two frames morph
// alike, so every frame is morphed anew.
void grid_voice_moving_position(benchmark::State& state, Sources kind)
{
    GridVoice grid(kind, int(state.range(0)));
    std::vector<float> out(512);
    std::size_t call = 0;
    for (auto _ : state)
    {
        const double x = 0.9 * std::sin(double(call++) * 512 / kRate * 2 * M_PI * 0.5);
        grid.voice->set_control_inputs(x, -0.2, 0, 0, 0, 0);
        grid.voice->render_add(out.data(), out.size(), grid.fundamental);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, out.size());
}

BENCHMARK_CAPTURE(grid_voice_constant_pitch, harmonic, Sources::Harmonic)->Arg(100)->Arg(400);
BENCHMARK_CAPTURE(grid_voice_moving_position, harmonic, Sources::Harmonic)->Arg(400);
BENCHMARK_CAPTURE(grid_voice_pitch_every_32_samples, harmonic, Sources::Harmonic)->Arg(100)->Arg(400);
BENCHMARK_CAPTURE(grid_voice_constant_pitch, dense, Sources::Dense)->Arg(100)->Arg(400);
BENCHMARK_CAPTURE(grid_voice_moving_position, dense, Sources::Dense)->Arg(400);
BENCHMARK_CAPTURE(grid_voice_pitch_every_32_samples, dense, Sources::Dense)->Arg(100)->Arg(400);

void BM_FrameMorph200(benchmark::State& state)
{
    Prism::ScratchArena arena;
    auto model_a = morph_test::steady_model(partials_of(Sources::Dense, 200, 1), 1, false);
    auto model_b = morph_test::steady_model(partials_of(Sources::Dense, 200, 2), 1, false);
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
