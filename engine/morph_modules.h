#pragma once

// Operator modules: the per-voice, playing counterparts of the plan's
// operators, configured from their snapshots. Created on the producer side
// (plan_synth.h), configured where updates are installed, played on the
// audio thread.

#include "engine/frame_view.h"
#include "engine/live_decoder.h"
#include "engine/morph_plan.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Prism
{

class MorphPlanVoice;

class MorphOperatorModule
{
public:
    explicit MorphOperatorModule(MorphPlanVoice* voice) : voice_(voice) {}
    virtual ~MorphOperatorModule() = default;

    MorphOperatorModule(const MorphOperatorModule&) = delete;
    MorphOperatorModule& operator=(const MorphOperatorModule&) = delete;

    // Where updates are installed. The snapshot is not owned; the plan synth
    // keeps it alive while it is installed. Null or another operator's
    // snapshot leaves the module unconfigured.
    virtual void set_config(const MorphOperatorConfig* config) = 0;
    // Passes the rate (Hz) to the module's source.
    virtual void set_mix_freq(float mix_freq);
    // The frame stream this module offers to modules that read it, or null.
    virtual LiveDecoderSource* source() { return nullptr; }

    // A module for the type text ("Prism::MorphGrid", "Prism::MorphOutput"),
    // owned by the caller, or null for another text. Producer side.
    static std::unique_ptr<MorphOperatorModule> create(const std::string& type, MorphPlanVoice* voice);

    MorphOperator* morph_operator() const { return op_; }
    void set_morph_operator(MorphOperator* op) { op_ = op; }

protected:
    MorphPlanVoice* voice_; // owns this module
    MorphOperator* op_ = nullptr;
};

// Plays one wave of a sample set: the one whose fundamental lies nearest the
// note (in semitones) among those serving the note's channel and velocity.
class SimpleWavSetSource : public LiveDecoderSource
{
public:
    void set_mix_freq(float) override {}
    void retrigger(int channel, int velocity, std::uint8_t restart, float freq) override;
    const Audio* header() override { return audio_; }
    bool fetch_frame(std::uint64_t index, FrameView& out) override;

    // Not owned (the installed snapshot keeps it alive); forgets the chosen wave.
    void set_set(const WavSet* set)
    {
        set_ = set;
        audio_ = nullptr;
    }

private:
    const WavSet* set_ = nullptr;
    const Audio* audio_ = nullptr; // model of the wave chosen at the last retrigger
};

// Owns the voice's live decoder, feeds it from the module on output channel 0
// and renders the voice's samples.
class MorphOutputModule : public MorphOperatorModule
{
public:
    explicit MorphOutputModule(MorphPlanVoice* voice);

    void set_config(const MorphOperatorConfig* config) override;
    void set_mix_freq(float mix_freq) override;

    // Audio thread. freq in Hz.
    void retrigger(int channel, int velocity, std::uint8_t restart, float freq);
    // Audio thread. Writes n samples to outputs[0]; freq_in: n frequencies in
    // Hz, or null for the note frequency. The decoder and the modules it reads
    // take their frame storage from arena.
    void process(ScratchArena* arena, std::uint64_t n, float* const* outputs, const float* freq_in);
    // The same at one frequency (Hz) for all n samples.
    void process_steady(ScratchArena* arena, std::uint64_t n, float* const* outputs, float freq);

    LiveDecoder& decoder() { return decoder_; }

private:
    const MorphOutput::Config* config_ = nullptr;
    LiveDecoder decoder_;
};

} // namespace Prism
