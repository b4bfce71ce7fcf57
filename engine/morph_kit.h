#pragma once

// The engine facade: the one object through which the synth uses the
// spectral morph engine, and the per-voice handle through which a synth voice
// plays one engine voice.
//
// Producer side (message thread, content installer, the instrument's prepare
// step; serialised by the facade): construction, set_mix_freq, set_source,
// set_grid_layout, reload_sources, MorphKitVoice::bind_voice. They may load
// files and allocate.
// Audio side (under the synth's render lock): update_synth and every other
// MorphKitVoice operation. They never allocate, free or wait.

#include "engine/encoder/encode_wav_set.h"
#include "engine/project.h"
#include "engine/scratch_arena.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Prism
{

class MorphKit
{
public:
    // factory_sources, user_sources: the full paths of the two "sources"
    // folders, each followed by a slash (set names are appended to them as
    // they stand). Builds the default plan: grid "Grid #1" (2 x 2, every node
    // "/Synth/Sine.tvset") on channel 0 of "Output #1", installed at 48 kHz.
    // hold_reads: read no factory set file until reload_sources (the factory
    // content is not installed yet); such sets meanwhile play as missing,
    // silently.
    MorphKit(const std::string& factory_sources, const std::string& user_sources, bool hold_reads = false);

    MorphKit(const MorphKit&) = delete;
    MorphKit& operator=(const MorphKit&) = delete;

    // Producer side, while no render runs (the caller holds the synth's render
    // lock). Rebuilds every voice for the rate (Hz) and drops queued changes,
    // folding them into the fresh update.
    void set_mix_freq(double mix_freq);

    // Any thread. How many samples at mix_freq (Hz) every note sounds late
    // by: the decoder places each frame's centre half a synthesis block
    // after it asks for the frame, so moment t of a note's recording is
    // heard at t plus this. The instrument reports it to the host as its
    // latency. 0 for a rate the decoder cannot use.
    static std::uint64_t latency_samples(double mix_freq);

    // Producer side. Source k (1 .. 4; any other value addresses node (0, 0))
    // plays the set at path, an engine path such as "Synth/Sine.tvset".
    // Loads the file on the calling thread; the change reaches the voices at a
    // later update_synth and silences the notes sounding then.
    void set_source(int k, const std::string& path);

    // Producer side. The grid shape for "morph linear" m (0 "Off", 1 "On",
    // 2 "TwoWay", 3 "Single"): 2 x 2 below 2, 1 x 2 at 2, 1 x 1 above. Nodes
    // outside the new shape are dropped, added nodes are empty; the caller
    // sets the four sources again afterwards.
    void set_grid_layout(float m);

    // Producer side. Reads every cached sample set again from its file (after
    // new content was installed); ends a hold on reads.
    void reload_sources();

    // Audio thread, at the start of every sub-block: installs the queued plan
    // changes if the project's mutex is free, else does nothing this time.
    // True when changes were installed.
    bool update_synth();

    // The sample editor's encoder: turns one sample into a ".tvset" set with a
    // single wave at path. Runs to completion on the calling thread (the
    // editor's encoding thread, never the audio thread) and uses no state of
    // the facade; see encoder/encode_wav_set.h for the arguments. midi_note
    // receives the wave's note before the analysis starts; norm_db is written
    // only when normalise is set and the analysis finished. The result says
    // whether the file was written (Ok) and why not otherwise.
    static EncodeResult encode_wav_set(const std::vector<float>& samples, int channels, int bit_depth, int start,
                                       int end, float mix_freq, int loop_type, int loop_start, int loop_end,
                                       bool normalise, float* norm_db, bool auto_pitch, const std::string& name,
                                       const std::string& path, int* midi_note, std::function<bool()> cancel);

    // Public for the synth's voice handles (MorphKitVoice).
    std::unique_ptr<Project> project;
    ScratchArena arena;

private:
    void create_default_plan();

    std::mutex producer_mutex_; // serialises the producer-side operations
};

// One synth voice's handle to an engine voice. Created unbound by the synth
// voice with the facade's plan and arena; every operation does nothing while
// unbound or while the engine voice has no output module.
class MorphKitVoice
{
public:
    // Most samples one render call passes to the engine at a time: what the
    // arena's voice output holds.
    static constexpr std::uint64_t kMaxBlock = ScratchArena::kVoiceOutputFloats;

    // Message thread. Neither is owned; both outlive the handle.
    MorphKitVoice(MorphPlan* plan, ScratchArena* arena);

    // Producer side (the voice bank's prepare): binds engine voice i; i >= 16
    // leaves the handle unbound.
    void bind_voice(std::uint64_t i);

    // Audio thread. A note at freq Hz with the MIDI velocity (0 .. 127); the
    // morph position (control inputs 0 and 1) goes back to the centre.
    void note_on(std::int8_t velocity, std::uint8_t restart, float freq);
    // Audio thread, once per sub-block before rendering: grid x and y (-1 .. 1)
    // and the levels in dB of sources 1 to 4 (at or below -12 dB a source is
    // silent).
    void set_control_inputs(double x, double y, double a, double b, double c, double d);
    // Audio thread. Adds n samples at the constant frequency freq (Hz) to out.
    void render_add(float* out, std::uint64_t n, double freq);
    void render_add_double(double* out, std::uint64_t n, double freq);
    // Audio thread, after a render: the corner weights times loudness of the
    // last rendered frame, in the order of sources A, C, D, B (1, 3, 4, 2).
    // Left as they were while unbound.
    void get_node_levels(float* a, float* b, float* c, float* d) const;

    bool is_bound() const { return voice_ != nullptr; }

private:
    // Renders up to kMaxBlock samples into the arena's voice output.
    bool render(std::uint64_t n, double freq);

    MorphPlanVoice* voice_ = nullptr;
    MorphPlan* plan_;
    ScratchArena* arena_;
};

} // namespace Prism
