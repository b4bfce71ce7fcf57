// SpectralEncoder::build_model and write_model: the analysed frames become a
// spectral model of 16-bit codes.

#include "engine/encoder/spectral_encoder.h"

#include "engine/audio.h"
#include "engine/decode_tables.h"
#include "engine/encoder/encoder_math.h"

#include <algorithm>
#include <cmath>

namespace Prism
{

using namespace EncoderMath;

namespace
{

constexpr int first_unusable_code = 0;     // ratios below the code range
constexpr int last_unusable_code = 65535;  // ratios above it

// 1/64 dB per step, code 32768 = 1.0; values at or below 1e-25 give 768.
std::uint16_t magnitude_code(double value)
{
    return std::uint16_t(int(std::log10(std::max(value, 1e-25)) * 1280 + 32768.5));
}

} // namespace

std::unique_ptr<Audio> SpectralEncoder::build_model() const
{
    auto audio = std::make_unique<Audio>();
    const double fundamental = settings_.fundamental_freq;
    const double mix_freq = settings_.mix_freq;

    audio->fundamental_freq = float(fundamental);
    audio->mix_freq = settings_.mix_freq;
    audio->frame_size_ms = settings_.frame_size_ms;
    audio->frame_step_ms = settings_.frame_step_ms;
    audio->zeropad = settings_.zeropad;
    audio->zero_values_at_start = int(zero_values_at_start_);
    audio->sample_count = int(sample_count_);
    audio->original_samples = source_samples_;

    audio->frames.resize(frames_.size());
    for (std::size_t f = 0; f < frames_.size(); ++f)
    {
        const EncoderFrame& in = frames_[f];
        SpectralFrame& out = audio->frames[f];
        for (std::size_t i = 0; i < in.freqs.size(); ++i)
        {
            const double freq = in.freqs[i];
            const int freq_code = freq_to_code(freq / fundamental);
            if (freq_code == first_unusable_code || freq_code == last_unusable_code)
                continue;
            out.freqs.push_back(std::uint16_t(freq_code));
            out.mags.push_back(magnitude_code(in.mags[i]));
            if (settings_.keep_phases)
            {
                // Moves the phase to the quantised frequency so that both
                // agree at the frame's centre.
                const double quantised = DecodeTables::decode_freq(std::uint16_t(freq_code)) * fundamental;
                const double t = (in.phases[i] + pi * double(settings_.frame_size - 1) * (freq - quantised) / mix_freq)
                                 / two_pi;
                const int phase_code = int(frac(t) * 65536 + 0.5);
                out.phases.push_back(std::uint16_t(std::clamp(phase_code, 0, 65535)));
            }
        }
        for (float noise : in.spectrum)
            out.noise.push_back(magnitude_code(noise));
    }

    if (loop_start_ >= 0 && loop_end_ >= 0 && loop_type_ != Audio::LoopNone)
    {
        // Still sample positions; the encoding driver turns them into frames.
        audio->loop_type = loop_type_;
        audio->loop_start = loop_start_;
        audio->loop_end = loop_end_;
    }
    return audio;
}

int SpectralEncoder::write_model(const std::string& path) const
{
    return build_model()->save(path).code;
}

} // namespace Prism
