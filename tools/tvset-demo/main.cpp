// tvset-demo: the spectral engine end to end, on a synthesised tone or on an
// existing ".tvset" file.
//
//   tvset-demo [--out <folder>]       tone -> model -> set file -> load ->
//                                     sine resynthesis -> WAV, then measures
//   tvset-demo --set <file> [--out]   renders the set's first wave to WAV at
//                                     its own pitch, through the instrument's
//                                     live decoder (as a note plays it)
//
// Prints what it measured (pitch, level, difference from the tone) and
// exits with 1 when a measurement is off.

#include "engine/audio.h"
#include "engine/decode_tables.h"
#include "engine/live_decoder.h"
#include "engine/morph_modules.h"
#include "engine/real_fft.h"
#include "engine/sine_bank_synth.h"
#include "engine/utils.h"
#include "engine/wav_set.h"
#include "tools/common/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr double mix_freq = 48000;
constexpr std::uint64_t block_size = 1024; // 21.3 ms blocks, hop 512
constexpr double frame_step_ms = 10;

struct Tone
{
    double fundamental = 220;
    int harmonics = 8;
    double seconds = 2;

    // Harmonic h has amplitude 0.3 / h under a 50 ms attack and a slow decay.
    double amplitude(int h, double t) const
    {
        const double envelope = std::min(1.0, t / 0.05) * std::exp(-0.4 * t);
        return 0.3 / h * envelope;
    }
    // Every harmonic starts in sine phase.
    double phase(int h, double t) const { return 2 * M_PI * fundamental * h * t; }

    std::vector<float> render() const
    {
        std::vector<float> out(std::size_t(seconds * mix_freq));
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = double(i) / mix_freq;
            double sum = 0;
            for (int h = 1; h <= harmonics; ++h)
                sum += amplitude(h, t) * std::sin(phase(h, t));
            out[i] = float(sum);
        }
        return out;
    }

    // The model an ideal analysis of the tone gives: per 10 ms frame, every
    // harmonic's frequency and magnitude as codes, and a quiet noise floor.
    Prism::Audio model() const
    {
        Prism::Audio audio;
        audio.fundamental_freq = float(fundamental);
        audio.mix_freq = float(mix_freq);
        audio.frame_size_ms = 40;
        audio.frame_step_ms = float(frame_step_ms);
        audio.zeropad = 4;
        const int frames = int(seconds * 1000 / frame_step_ms) + 1;
        audio.end = frames - 1;
        for (int f = 0; f < frames; ++f)
        {
            const double t = f * frame_step_ms / 1000;
            Prism::SpectralFrame frame;
            frame.noise.assign(32, std::uint16_t(32768 + Prism::mag_code_offset(1e-6)));
            for (int h = 1; h <= harmonics; ++h)
            {
                frame.freqs.push_back(std::uint16_t(Prism::freq_to_code(h)));
                frame.mags.push_back(std::uint16_t(32768 + Prism::mag_code_offset(amplitude(h, t))));
            }
            audio.frames.push_back(frame);
        }
        return audio;
    }
};

// Sines of a model by overlap-add of SineBankSynth blocks at a hop of half a
// block; each block takes the frame nearest its centre, and partial i
// continues the phase of partial i of the block before.
std::vector<float> resynthesise(const Prism::Audio& audio, double seconds)
{
    const std::uint64_t hop = block_size / 2;
    const auto length = std::uint64_t(seconds * mix_freq);
    std::vector<float> padded(length + 2 * block_size, 0.0f); // block k's centre at padded[block_size/2 + k hop]
    Prism::SineBankSynth synth(block_size, true, mix_freq);
    std::vector<double> phases;
    const double frame_samples = audio.frame_step_ms / 1000.0 * mix_freq;
    for (std::uint64_t k = 0; k * hop < length + hop; ++k)
    {
        const auto frame_index = std::size_t(std::llround(double(k * hop) / frame_samples));
        if (frame_index >= audio.frames.size())
            break;
        const Prism::SpectralFrame& frame = audio.frames[frame_index];
        if (phases.size() != frame.freqs.size())
        {
            // Sine phase 0 at the first sample, carried back to the block start.
            phases.assign(frame.freqs.size(), 0.0);
            for (std::size_t i = 0; i < phases.size(); ++i)
            {
                const double f = Prism::DecodeTables::decode_freq(frame.freqs[i]) * audio.fundamental_freq;
                phases[i] = -2 * M_PI * f * double(block_size / 2) / mix_freq;
            }
        }
        synth.clear();
        for (std::size_t i = 0; i < frame.freqs.size(); ++i)
        {
            const double f = Prism::DecodeTables::decode_freq(frame.freqs[i]) * audio.fundamental_freq;
            synth.render_partial(f, Prism::DecodeTables::decode_mag(frame.mags[i]), phases[i]);
            phases[i] = std::fmod(phases[i] + 2 * M_PI * f * double(hop) / mix_freq, 2 * M_PI);
        }
        synth.get_samples(padded.data() + k * hop, Prism::SineBankSynth::Mode::Add);
    }
    return std::vector<float>(padded.begin() + std::ptrdiff_t(block_size / 2),
                              padded.begin() + std::ptrdiff_t(block_size / 2 + length));
}

double rms_db(const float* samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return 10 * std::log10(sum / double(count) + 1e-30);
}

// Log magnitudes of the spectrum of 32768 samples under a Hann window.
constexpr std::uint64_t analysis_size = 32768;

std::vector<double> log_spectrum(const float* samples)
{
    constexpr std::uint64_t n = analysis_size;
    std::vector<float> windowed(n), spectrum(n);
    for (std::uint64_t i = 0; i < n; ++i)
        windowed[i] = float(samples[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n))));
    Prism::RealFft fft;
    std::uint64_t work_length = n;
    fft.forward(n, windowed.data(), spectrum.data(), nullptr, work_length);
    std::vector<double> magnitudes(n / 2);
    for (std::uint64_t k = 1; k < n / 2; ++k)
        magnitudes[k] = std::log(std::hypot(spectrum[2 * k], spectrum[2 * k + 1]) + 1e-30);
    return magnitudes;
}

struct Peak
{
    double freq; // Hz, by parabolic interpolation
    double db;   // level of the peak bin, dB
};

// The strongest peak between from_hz and to_hz.
Peak spectral_peak(const std::vector<double>& magnitudes, double from_hz, double to_hz)
{
    const double bin_hz = mix_freq / double(analysis_size);
    const auto first = std::max<std::uint64_t>(1, std::uint64_t(from_hz / bin_hz));
    const auto last = std::min<std::uint64_t>(magnitudes.size() - 2, std::uint64_t(to_hz / bin_hz));
    std::uint64_t best = first;
    for (std::uint64_t k = first; k <= last; ++k)
        if (magnitudes[k] > magnitudes[best])
            best = k;
    const double l = magnitudes[best - 1], c = magnitudes[best], r = magnitudes[best + 1];
    return { (double(best) + 0.5 * (l - r) / (l - 2 * c + r)) * bin_hz, c * 20 / std::log(10.0) };
}

bool write_wav(const std::string& path, const std::vector<float>& samples)
{
    return vost::writeWavFile(juce::File(path), { samples }, mix_freq, 24);
}

double milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The wave as the instrument plays it: the sample-set source and the live
// decoder of a voice (phases carried from frame to frame, whatever partials
// come and go), retriggered at the wave's own fundamental, so the render has
// the pitch the set was encoded at.
std::vector<float> render_like_instrument(const Prism::WavSet& set, const Prism::WavSet::Wave& wave, double seconds)
{
    Prism::SimpleWavSetSource source;
    source.set_set(&set);
    Prism::LiveDecoder decoder{float(mix_freq)};
    decoder.set_source(&source);
    decoder.set_mix_freq(float(mix_freq));
    const int velocity = std::clamp(100, wave.velocity_range_min, wave.velocity_range_max);
    decoder.retrigger(wave.channel, velocity, 0, wave.audio->fundamental_freq);
    Prism::ScratchArena arena;
    std::vector<float> out(std::size_t(seconds * mix_freq));
    constexpr std::size_t chunk = 1024;
    for (std::size_t pos = 0; pos < out.size(); pos += chunk)
        decoder.process(&arena, std::min(chunk, out.size() - pos), nullptr, out.data() + pos);
    return out;
}

// Brings a render that would clip back to a peak of -0.1 dBFS; returns the
// gain applied in dB (0 when none was needed).
double keep_below_full_scale(std::vector<float>& samples)
{
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::abs(v));
    constexpr float ceiling = 0.9886f; // -0.1 dBFS
    if (!(peak > ceiling))
        return 0;
    const float gain = ceiling / peak;
    for (float& v : samples)
        v *= gain;
    return 20 * std::log10(double(gain));
}

int render_existing_set(const std::string& path, const std::string& out_folder)
{
    Prism::WavSet set;
    const auto stream = Prism::GenericIn::open_path(path);
    const Prism::FileStatus status = stream ? set.load(stream.get()) : Prism::FileStatus::NoSuchFile;
    if (!status.ok())
    {
        std::printf("cannot load %s: %s\n", path.c_str(), status.message().c_str());
        return 1;
    }
    std::printf("set \"%s\": %zu waves\n", set.name.c_str(), set.waves.size());
    for (const auto& wave : set.waves)
    {
        if (!wave.audio)
            continue;
        const Prism::Audio& audio = *wave.audio;
        const double seconds = double(audio.frames.size()) * audio.frame_step_ms / 1000;
        std::printf("wave: note %d, fundamental %.2f Hz, %zu frames of %.2f ms\n", wave.midi_note,
                    double(audio.fundamental_freq), audio.frames.size(), double(audio.frame_step_ms));
        std::vector<float> out = render_like_instrument(set, wave, seconds);
        const double gain_db = keep_below_full_scale(out);
        const std::string wav_path = out_folder + "/set-render.wav";
        if (!write_wav(wav_path, out))
            return 1;
        std::printf("wrote %s (%.2f s), level %.1f dB RMS", wav_path.c_str(), seconds, rms_db(out.data(), out.size()));
        if (gain_db < 0)
            std::printf(", turned down %.1f dB to stay below full scale", -gain_db);
        if (out.size() >= analysis_size)
            std::printf(", strongest peak %.2f Hz",
                        spectral_peak(log_spectrum(out.data() + (out.size() - analysis_size) / 2), 20, 20000).freq);
        std::printf("\n");
        return 0;
    }
    std::printf("the set has no wave with a model\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out_folder = ".", set_path;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out_folder = argv[++i];
        else if (arg == "--set" && i + 1 < argc)
            set_path = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: %s [--set <file.tvset>] [--out <folder>]\n", argv[0]);
            return 2;
        }
    }
    juce::File(juce::File::getCurrentWorkingDirectory().getChildFile(out_folder)).createDirectory();
    if (!set_path.empty())
        return render_existing_set(set_path, out_folder);

    const Tone tone;
    const std::vector<float> original = tone.render();
    std::printf("tone: %.2f Hz, %d harmonics, %.2f s at %.0f Hz, level %.1f dB RMS\n", tone.fundamental,
                tone.harmonics, tone.seconds, mix_freq, rms_db(original.data(), original.size()));

    // Model -> set file -> loaded set.
    Prism::WavSet set;
    set.name = set.short_name = "Demo tone";
    Prism::WavSet::Wave wave;
    wave.midi_note = 57;
    wave.audio = std::make_shared<Prism::Audio>(tone.model());
    set.waves.push_back(wave);
    std::printf("model: %zu frames of %.0f ms, %zu partials each\n", wave.audio->frames.size(), frame_step_ms,
                wave.audio->frames[0].freqs.size());

    Prism::set_factory_sources_folder(out_folder + "/");
    const std::string set_file = out_folder + "/demo.tvset";
    auto started = std::chrono::steady_clock::now();
    const Prism::FileStatus saved = set.save(set_file, true);
    const double save_ms = milliseconds_since(started);
    started = std::chrono::steady_clock::now();
    Prism::WavSet loaded;
    const Prism::FileStatus read = loaded.load("demo.tvset");
    const double load_ms = milliseconds_since(started);
    if (!saved.ok() || !read.ok() || loaded.waves.empty() || !loaded.waves[0].audio)
    {
        std::printf("set file round trip failed: save %s, load %s\n", saved.message().c_str(), read.message().c_str());
        return 1;
    }
    std::vector<unsigned char> before, after;
    Prism::MemOut before_out(&before), after_out(&after);
    wave.audio->save(&before_out);
    loaded.waves[0].audio->save(&after_out);
    std::printf("set file: %s, %lld bytes, saved in %.2f ms, loaded in %.2f ms, model identical after loading: %s\n",
                set_file.c_str(), (long long)juce::File(set_file).getSize(), save_ms, load_ms,
                before == after ? "yes" : "NO");

    // Resynthesis of the loaded model.
    const std::vector<float> out = resynthesise(*loaded.waves[0].audio, tone.seconds);
    const std::string wav_path = out_folder + "/demo-resynthesis.wav";
    if (!write_wav(wav_path, out) || !write_wav(out_folder + "/demo-tone.wav", original))
    {
        std::printf("cannot write %s\n", wav_path.c_str());
        return 1;
    }

    // Measured on the steady middle: pitch, level, and every harmonic's
    // level against the tone's.
    const std::size_t from = std::size_t(0.5 * mix_freq);
    const double level = rms_db(out.data() + from, analysis_size);
    const double tone_level = rms_db(original.data() + from, analysis_size);
    const std::vector<double> out_spectrum = log_spectrum(out.data() + from);
    const std::vector<double> tone_spectrum = log_spectrum(original.data() + from);
    const double pitch = spectral_peak(out_spectrum, tone.fundamental * 0.9, tone.fundamental * 1.1).freq;
    double worst_harmonic_db = 0;
    for (int h = 1; h <= tone.harmonics; ++h)
    {
        const double low = tone.fundamental * (h - 0.2), high = tone.fundamental * (h + 0.2);
        const double deviation = spectral_peak(out_spectrum, low, high).db - spectral_peak(tone_spectrum, low, high).db;
        worst_harmonic_db = std::max(worst_harmonic_db, std::abs(deviation));
    }
    std::printf("resynthesis: %s\n", wav_path.c_str());
    std::printf("  pitch %.2f Hz (tone %.2f Hz), level %.2f dB RMS (tone %.2f dB), "
                "harmonic levels within %.2f dB of the tone's\n",
                pitch, tone.fundamental, level, tone_level, worst_harmonic_db);

    const bool good = before == after && std::abs(pitch / tone.fundamental - 1) < 0.002
                   && std::abs(level - tone_level) < 0.5 && worst_harmonic_db < 0.5;
    std::printf("%s\n", good ? "engine check: OK" : "engine check: FAILED");
    return good ? 0 : 1;
}
