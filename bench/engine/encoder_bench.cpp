// Encoding speed: 3 seconds of sawtooth plus noise at 44.1 kHz through the
// whole driver (analysis, model, file), with and without pitch detection,
// and the pitch detection alone. The counter "realtime" is seconds of audio
// encoded per second: the target is at least 5 with detection.

#include "engine/encoder/encode_wav_set.h"
#include "engine/encoder/pitch_detection.h"

#include "../../tests/engine/encoder_signals.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

constexpr float mix_freq = 44100;
constexpr double seconds = 3;

const std::vector<float>& sawtooth_and_noise()
{
    static const std::vector<float> samples = EncoderSignals::mixed(
        EncoderSignals::saw(std::size_t(seconds * mix_freq), 220, mix_freq, 0.5),
        EncoderSignals::noise(std::size_t(seconds * mix_freq), 0.01));
    return samples;
}

std::string output_path()
{
    return (std::filesystem::temp_directory_path() / ("vessik-encoder-bench-" + std::to_string(::getpid()) + ".tvset"))
        .string();
}

void encode(benchmark::State& state, bool auto_pitch)
{
    const auto& samples = sawtooth_and_noise();
    const std::string path = output_path();
    for (auto _ : state)
    {
        float norm_db = 0;
        int note = 0;
        const auto result = Prism::encode_wav_set(samples, 1, 16, 0, int(samples.size()), mix_freq, 0, -1, -1, true,
                                                  &norm_db, auto_pitch, "bench", path, &note, {});
        if (!result.ok())
            state.SkipWithError(result.message.c_str());
    }
    std::filesystem::remove(path);
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EncodeWithPitchDetection(benchmark::State& state)
{
    encode(state, true);
}

void BM_EncodeWithoutPitchDetection(benchmark::State& state)
{
    encode(state, false);
}

void BM_PitchDetection(benchmark::State& state)
{
    const Prism::PcmBuffer buffer(sawtooth_and_noise(), 1, mix_freq, 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(Prism::estimate_midi_note(buffer, {}));
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_EncodeWithPitchDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeWithoutPitchDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchDetection)->Unit(benchmark::kMillisecond);
