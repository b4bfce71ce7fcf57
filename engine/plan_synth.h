#pragma once

// The playing side of a morph plan: 16 voices, each with one module per plan
// operator. The producer side turns the whole plan into an Update (snapshots,
// and new modules when the set of operators changed); the audio side installs
// it by swapping lists and pointers, and everything it replaces stays in the
// Update, which is freed on the producer side (project.h).

#include "engine/live_decoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Prism
{

class MorphOperator;
class MorphOperatorConfig;
class MorphOperatorModule;
class MorphOutputModule;
class MorphPlan;
class MorphPlanSynth;

struct ModuleEntry
{
    std::unique_ptr<MorphOperatorModule> module;
    MorphOperator* op = nullptr;                   // not owned
    const MorphOperatorConfig* snapshot = nullptr; // owned by the plan synth or an Update
};

struct OpInfo
{
    MorphOperator* op;
    std::string type;
    const MorphOperatorConfig* snapshot;
};

struct VoiceModules
{
    MorphOutputModule* output_module = nullptr;
    std::vector<ModuleEntry> modules;
};

// One voice of the plan synth. Control inputs and output values are plain
// doubles used only on the audio thread.
class MorphPlanVoice
{
public:
    static constexpr int kValues = 6;

    MorphPlanVoice(MorphPlanSynth* synth, float mix_freq);
    ~MorphPlanVoice();

    MorphPlanVoice(const MorphPlanVoice&) = delete;
    MorphPlanVoice& operator=(const MorphPlanVoice&) = delete;

    // What a module reads for a control type: 1 its own value, 2 and 3 the
    // grid position (inputs 0 and 1), 5 to 8 the source levels (inputs 2 to
    // 5), anything else 0.
    double control_input(int type, double own_value) const;
    // i: 0 .. 5 (as every index below).
    void set_control_input(int i, double value) { control_inputs_[static_cast<std::size_t>(i)] = value; }
    double output_value(int i) const { return output_values_[static_cast<std::size_t>(i)]; }
    void set_output_value(int i, double value) { output_values_[static_cast<std::size_t>(i)] = value; }

    MorphOutputModule* output_module() const { return output_module_; }
    // The first module playing op, or null.
    MorphOperatorModule* find_module(const MorphOperator* op) const;

    // Where updates are installed or while no render runs.
    void set_mix_freq(float mix_freq);
    float mix_freq() const { return mix_freq_; }
    MorphPlanSynth* synth() const { return synth_; }

    // Full installation: takes entry's modules, leaves the old ones in entry.
    void swap_modules(VoiceModules& entry);
    // Cheap installation: same modules, new snapshots.
    void refresh_configs(const std::vector<OpInfo>& op_info);
    void configure_modules();

private:
    std::vector<ModuleEntry> modules_;
    std::array<double, kValues> control_inputs_{};
    std::array<double, kValues> output_values_{};
    MorphOutputModule* output_module_ = nullptr;
    float mix_freq_;
    MorphPlanSynth* synth_;
};

class MorphPlanSynth
{
public:
    // A prepared plan change, always held in a std::shared_ptr.
    struct Update
    {
        bool cheap = false; // same operators as last time: only snapshots change
        std::vector<OpInfo> op_info; // sorted by operator address
        // One per operator in plan order; after installation the ones that
        // were installed before.
        std::vector<std::unique_ptr<MorphOperatorConfig>> snapshots;
        // One per voice unless cheap; after installation the voices' old modules.
        std::vector<VoiceModules> voice_modules;
    };

    explicit MorphPlanSynth(std::size_t voice_count);
    ~MorphPlanSynth();

    MorphPlanSynth(const MorphPlanSynth&) = delete;
    MorphPlanSynth& operator=(const MorphPlanSynth&) = delete;

    // Voice i, or null past the last.
    MorphPlanVoice* voice(std::uint64_t i) const;
    std::size_t voice_count() const { return voices_.size(); }

    // Where updates are installed or while no render runs. Hz.
    void set_mix_freq(float mix_freq);
    float mix_freq() const { return mix_freq_; }

    // Where modules are made or set to a rate: the workspace that the
    // decoders of every voice share at mix_freq (Hz; the voices render one
    // after another on one thread). Made on first use and kept for the
    // synth's life, so that modules made for an earlier rate and not yet
    // freed never hold a dangling one. Null for a rate without a block size.
    LiveDecoder::Workspace* decoder_workspace(float mix_freq);

    // Producer side: snapshots every operator and, when the plan's operators
    // changed since the last update, builds new modules for every voice. May
    // allocate and read sample-set files.
    std::shared_ptr<Update> prepare_update(MorphPlan& plan);
    // Audio side (or producer side while no render runs): swaps the update in.
    // Frees nothing and allocates nothing.
    void apply_update(const std::shared_ptr<Update>& update);
    // Producer side: the next prepared update is a full one. For when
    // prepared updates were dropped unapplied, so that the voices' modules
    // may not match the operators of the last prepared update.
    void forget_last_update() { last_plan_id_.clear(); }

private:
    std::vector<std::unique_ptr<MorphPlanVoice>> voices_;
    std::vector<std::string> last_ids_;
    std::string last_plan_id_;
    std::vector<std::unique_ptr<MorphOperatorConfig>> installed_snapshots_;
    std::vector<std::unique_ptr<LiveDecoder::Workspace>> decoder_workspaces_; // one per rate used
    float mix_freq_ = 0;
};

// Holds the project's plan synth and its voices.
class PlanSynthHost
{
public:
    explicit PlanSynthHost(std::size_t voice_count);

    std::shared_ptr<MorphPlanSynth::Update> prepare_update(MorphPlan& plan) { return synth_.prepare_update(plan); }
    void apply_update(const std::shared_ptr<MorphPlanSynth::Update>& update) { synth_.apply_update(update); }
    void set_mix_freq(double mix_freq);

    MorphPlanSynth& synth() { return synth_; }
    const std::vector<MorphPlanVoice*>& voices() const { return voices_; }

private:
    MorphPlanSynth synth_;
    std::vector<MorphPlanVoice*> voices_; // not owned
    double mix_freq_ = 0;
};

} // namespace Prism
