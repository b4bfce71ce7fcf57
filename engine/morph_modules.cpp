/*
 * Implements the plan's operator modules other than the grid, plus the source that plays a wave
 * set. Audio is pulled: the output module's decoder requests frames from whichever source
 * set_config connected, and a wave set source answers from the wave chosen at its last retrigger.
 * Configuration and rate therefore have to reach the output module before its processing can yield
 * sound.
 */
#include "engine/morph_modules.h"

#include "engine/morph_grid_module.h"
#include "engine/plan_synth.h"
#include "engine/wav_set.h"

#include <cmath>

namespace Prism
{
namespace
{
// Single-precision constants of the wave choice: the float nearest 1/440, and
// the float nearest 12 / ln 2 (natural-log distance to semitones).
constexpr float kInverseA4 = 0.0022727272f;
constexpr float kSemitonesPerNeper = 17.31234f;
constexpr float kNoWaveYet = 1e10f;

} // namespace

// --- MorphOperatorModule ----------------------------------------------------

void MorphOperatorModule::set_mix_freq(float mix_freq)
{
    if (LiveDecoderSource* s = source())
        s->set_mix_freq(mix_freq);
}

// An unknown type gives null, so the caller must test the result.
std::unique_ptr<MorphOperatorModule> MorphOperatorModule::create(const std::string& type, MorphPlanVoice* voice)
{
    if (type == "Prism::MorphGrid")
        return std::make_unique<MorphGridModule>(voice);
    if (type == "Prism::MorphOutput")
        return std::make_unique<MorphOutputModule>(voice);
    return nullptr;
}

// --- SimpleWavSetSource -----------------------------------------------------

void SimpleWavSetSource::retrigger(int channel, int velocity, std::uint8_t, float freq)
{
    // Cleared first, so a note that matches no wave makes fetch_frame return false instead of
    // continuing the previous note's wave.
    audio_ = nullptr;
    if (set_ == nullptr)
        return;
    const float target = std::log(freq * kInverseA4);
    float best = kNoWaveYet;
    for (const WavSet::Wave& wave : set_->waves)
    {
        if (wave.audio == nullptr || wave.channel != channel || velocity < wave.velocity_range_min ||
            velocity > wave.velocity_range_max)
            continue;
        // Distance in semitones; the 1/440 factor cancels in the subtraction. For a note at 300
        // Hz, a 220 Hz wave is about 5.4 away and a 440 Hz wave about 6.6, so the lower one wins.
        const float distance = std::fabs((std::log(wave.audio->fundamental_freq * kInverseA4) - target) *
                                         kSemitonesPerNeper);
        // The strict comparison keeps the earlier wave on a tie. A note frequency of 0 makes the
        // distance infinite, which never beats the starting value, so no wave is chosen.
        if (distance < best)
        {
            best = distance;
            audio_ = wave.audio.get();
        }
    }
}

bool SimpleWavSetSource::fetch_frame(std::uint64_t index, FrameView& out)
{
    if (audio_ == nullptr || index >= audio_->frames.size())
        return false;
    out.assign(audio_->frames[index]);
    return true;
}

// --- MorphOutputModule ------------------------------------------------------

MorphOutputModule::MorphOutputModule(MorphPlanVoice* voice)
    : MorphOperatorModule(voice), decoder_(voice->mix_freq())
{
}

void MorphOutputModule::set_config(const MorphOperatorConfig* config)
{
    // A config of another type casts to null, and the decoder then keeps its current source. With
    // a valid config but no operator or module on channel 0, the source is set to null, which
    // disconnects the old one.
    config_ = dynamic_cast<const MorphOutput::Config*>(config);
    if (config_ == nullptr)
        return;
    MorphOperator* channel = config_->channels[0];
    MorphOperatorModule* module = channel != nullptr ? voice_->find_module(channel) : nullptr;
    decoder_.set_source(module != nullptr ? module->source() : nullptr);
}

void MorphOutputModule::set_mix_freq(float mix_freq)
{
    MorphPlanSynth* synth = voice_ != nullptr ? voice_->synth() : nullptr;
    // The workspace comes from the synth that owns the voice and is requested for the same rate
    // the decoder is given; without a synth the decoder receives null.
    decoder_.set_mix_freq(mix_freq, synth != nullptr ? synth->decoder_workspace(mix_freq) : nullptr);
}

void MorphOutputModule::retrigger(int channel, int velocity, std::uint8_t restart, float freq)
{
    decoder_.retrigger(channel, velocity, restart, freq);
}

void MorphOutputModule::process(ScratchArena* arena, std::uint64_t n, float* const* outputs, const float* freq_in)
{
    // Only the first output channel is written.
    decoder_.process(arena, n, freq_in, outputs[0]);
}

void MorphOutputModule::process_steady(ScratchArena* arena, std::uint64_t n, float* const* outputs, float freq)
{
    decoder_.process_steady(arena, n, freq, outputs[0]);
}

} // namespace Prism
