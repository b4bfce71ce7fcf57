#pragma once

// Small valid spectral models and sets for the engine's tests and
// benchmarks, plus helpers for temporary folders and byte images.

#include "engine/audio.h"
#include "engine/decode_tables.h"
#include "engine/streams.h"
#include "engine/wav_set.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace Prism
{
// Test failures show the status's message.
inline void PrintTo(const FileStatus& status, std::ostream* out)
{
    *out << status.code << " (" << status.message() << ")";
}
} // namespace Prism

namespace test_models
{

// A harmonic model: `partials` harmonics of 440 Hz per frame with magnitudes
// falling by 6 dB per harmonic, 32 noise bands, 10 ms frames at 48 kHz and
// (when samples > 0) that many original samples.
inline Prism::Audio harmonic_model(int frame_count, int partials, bool with_phases, int samples = 64)
{
    Prism::Audio audio;
    audio.fundamental_freq = 440;
    audio.mix_freq = 48000;
    audio.frame_size_ms = 40;
    audio.frame_step_ms = 10;
    audio.zeropad = 4;
    audio.zero_values_at_start = 1000;
    audio.sample_count = samples + 1000;
    audio.start = 0;
    audio.end = frame_count > 0 ? frame_count - 1 : 0;
    audio.original_samples.resize(std::size_t(samples));
    for (int i = 0; i < samples; ++i)
        audio.original_samples[std::size_t(i)] = float(std::sin(2 * M_PI * 440 * i / 48000.0));
    for (int f = 0; f < frame_count; ++f)
    {
        Prism::SpectralFrame frame;
        frame.noise.assign(32, std::uint16_t(20000 + f % 7));
        for (int h = 1; h <= partials; ++h)
        {
            frame.freqs.push_back(std::uint16_t(Prism::freq_to_code(h)));
            frame.mags.push_back(std::uint16_t(Prism::mag_code_offset(1.0 / h) + 32768));
            if (with_phases)
                frame.phases.push_back(std::uint16_t((h * 7919 + f * 104729) & 0xFFFF));
        }
        audio.frames.push_back(frame);
    }
    return audio;
}

// n values drawn evenly from -1 .. 1.
inline std::vector<float> random_signal(std::uint64_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> x(n);
    for (auto& v : x)
        v = uniform(rng);
    return x;
}

inline std::vector<unsigned char> model_bytes(const Prism::Audio& audio)
{
    std::vector<unsigned char> bytes;
    Prism::MemOut out(&bytes);
    audio.save(&out);
    return bytes;
}

inline std::vector<unsigned char> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    // A new file rather than a truncated one: ext4 flushes a file that is
    // truncated and rewritten, which would make loops of writes slow.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed at the end.
// mkdtemp creates it atomically, so test processes running in parallel never
// share one.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vessik-engine-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // The names in the folder: shows that no temporary file was left over.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

} // namespace test_models
