#pragma once

// Models and sample sets for the real-time engine's tests and benchmarks.

#include "engine/audio.h"
#include "engine/decode_tables.h"
#include "engine/wav_set.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morph_test
{

struct Partial
{
    double factor;    // multiple of the fundamental
    double magnitude; // linear amplitude
};

// frame_count frames of 10 ms (48 kHz analysis) holding the same partials,
// 32 noise bands, looped forward over all frames when `looped`.
inline std::shared_ptr<Prism::Audio> steady_model(const std::vector<Partial>& partials, int frame_count = 100,
                                                  bool looped = true, float fundamental = 440)
{
    auto audio = std::make_shared<Prism::Audio>();
    audio->fundamental_freq = fundamental;
    audio->mix_freq = 48000;
    audio->frame_size_ms = 40;
    audio->frame_step_ms = 10;
    audio->zeropad = 4;
    audio->end = frame_count - 1;
    if (looped)
    {
        audio->loop_type = Prism::Audio::LoopFrameForward;
        audio->loop_start = 0;
        audio->loop_end = frame_count - 1;
    }
    Prism::SpectralFrame frame;
    frame.noise.assign(32, 20000);
    for (const Partial& p : partials)
    {
        frame.freqs.push_back(std::uint16_t(Prism::freq_to_code(p.factor)));
        frame.mags.push_back(std::uint16_t(Prism::mag_code_offset(p.magnitude) + 32768));
    }
    audio->frames.assign(std::size_t(frame_count), frame);
    return audio;
}

// Harmonics 1 .. count with magnitude `first` / h.
inline std::vector<Partial> harmonics(int count, double first = 0.5)
{
    std::vector<Partial> result;
    for (int h = 1; h <= count; ++h)
        result.push_back({double(h), first / h});
    return result;
}

inline std::shared_ptr<Prism::WavSet> one_wave_set(std::shared_ptr<Prism::Audio> model, const std::string& name = "test")
{
    auto set = std::make_shared<Prism::WavSet>();
    set->name = set->short_name = name;
    Prism::WavSet::Wave wave;
    wave.midi_note = 69;
    wave.audio = std::move(model);
    set->waves.push_back(wave);
    return set;
}

// Frequency of a MIDI note, equal temperament, A4 = 440 Hz.
inline double note_freq(double note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

} // namespace morph_test
