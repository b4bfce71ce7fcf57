// Set files (load and save of a set holding a 10-second model; target: at
// least 50 MB/s of file data) and sine resynthesis (1024-sample blocks at
// 48 kHz; target: 1000 partials in under 50 microseconds per block).

#include "engine/sine_bank_synth.h"
#include "engine/utils.h"
#include "engine/wav_set.h"
#include "tests/engine/test_models.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace
{

// 10 seconds at 48 kHz: 1000 frames of 10 ms, 60 partials with phases and
// 32 noise bands each, and the 480000 analysed samples.
Prism::WavSet ten_second_set()
{
    Prism::WavSet set;
    set.name = set.short_name = "Ten seconds";
    Prism::WavSet::Wave wave;
    wave.midi_note = 69;
    wave.audio = std::make_shared<Prism::Audio>(test_models::harmonic_model(1000, 60, true, 480000));
    set.waves.push_back(wave);
    return set;
}

void BM_SetSave(benchmark::State& state)
{
    test_models::TempFolder folder;
    const Prism::WavSet set = ten_second_set();
    const std::string path = folder.file("ten.tvset");
    for (auto _ : state)
        if (!set.save(path, true).ok())
            state.SkipWithError("save failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SetSave)->Unit(benchmark::kMillisecond);

void BM_SetLoad(benchmark::State& state)
{
    test_models::TempFolder folder;
    Prism::set_factory_sources_folder(folder.path().string() + "/");
    const std::string path = folder.file("ten.tvset");
    ten_second_set().save(path, true);
    for (auto _ : state)
    {
        Prism::WavSet set;
        if (!set.load("ten.tvset").ok() || !set.waves[0].audio)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(set.waves.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SetLoad)->Unit(benchmark::kMillisecond);

// One block: clear, render the partials, inverse transform.
void BM_SineBankSynth(benchmark::State& state)
{
    const auto partials = std::size_t(state.range(0));
    Prism::SineBankSynth synth(1024, true, 48000);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> freq(30, 20000), mag(0.001, 0.1), phase(0, 6.28);
    std::vector<double> freqs(partials), mags(partials), phases(partials);
    for (std::size_t i = 0; i < partials; ++i)
    {
        freqs[i] = freq(rng);
        mags[i] = mag(rng);
        phases[i] = phase(rng);
    }
    std::vector<float> out(1024);
    for (auto _ : state)
    {
        synth.clear();
        for (std::size_t i = 0; i < partials; ++i)
            synth.render_partial(freqs[i], mags[i], phases[i]);
        synth.get_samples(out.data(), Prism::SineBankSynth::Mode::Replace);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SineBankSynth)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
