#include "engine/plan_synth.h"

#include "engine/morph_modules.h"
#include "engine/morph_plan.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace Prism
{
// --- MorphPlanVoice ---------------------------------------------------------

MorphPlanVoice::MorphPlanVoice(MorphPlanSynth* synth, float mix_freq) : mix_freq_(mix_freq), synth_(synth)
{
}

MorphPlanVoice::~MorphPlanVoice() = default;

double MorphPlanVoice::control_input(int type, double own_value) const
{
    switch (type)
    {
    case 1: return own_value;
    case 2: return control_inputs_[0];
    case 3: return control_inputs_[1];
    case 5: return control_inputs_[2];
    case 6: return control_inputs_[3];
    case 7: return control_inputs_[4];
    case 8: return control_inputs_[5];
    default: return 0.0;
    }
}

MorphOperatorModule* MorphPlanVoice::find_module(const MorphOperator* op) const
{
    for (const ModuleEntry& entry : modules_)
        if (entry.op == op)
            return entry.module.get();
    return nullptr;
}

void MorphPlanVoice::set_mix_freq(float mix_freq)
{
    mix_freq_ = mix_freq;
    for (ModuleEntry& entry : modules_)
        entry.module->set_mix_freq(mix_freq);
}

void MorphPlanVoice::swap_modules(VoiceModules& entry)
{
    modules_.swap(entry.modules);
    std::swap(output_module_, entry.output_module);
    configure_modules();
}

void MorphPlanVoice::refresh_configs(const std::vector<OpInfo>& op_info)
{
    if (op_info.size() != modules_.size() || modules_.empty())
        return;
    for (std::size_t i = 0; i < modules_.size(); ++i)
        modules_[i].snapshot = op_info[i].snapshot;
    configure_modules();
}

void MorphPlanVoice::configure_modules()
{
    for (ModuleEntry& entry : modules_)
        entry.module->set_config(entry.snapshot);
}

// --- MorphPlanSynth ---------------------------------------------------------

MorphPlanSynth::MorphPlanSynth(std::size_t voice_count)
{
    for (std::size_t i = 0; i < voice_count; ++i)
        voices_.push_back(std::make_unique<MorphPlanVoice>(this, mix_freq_));
}

MorphPlanSynth::~MorphPlanSynth()
{
    voices_.clear();
    installed_snapshots_.clear();
}

MorphPlanVoice* MorphPlanSynth::voice(std::uint64_t i) const
{
    return i < voices_.size() ? voices_[i].get() : nullptr;
}

void MorphPlanSynth::set_mix_freq(float mix_freq)
{
    mix_freq_ = mix_freq;
    for (auto& voice : voices_)
        voice->set_mix_freq(mix_freq);
}

LiveDecoder::Workspace* MorphPlanSynth::decoder_workspace(float mix_freq)
{
    if (LiveDecoder::block_size_for(mix_freq) == 0)
        return nullptr;
    for (const auto& workspace : decoder_workspaces_)
        if (workspace->mix_freq() == mix_freq)
            return workspace.get();
    decoder_workspaces_.push_back(std::make_unique<LiveDecoder::Workspace>(mix_freq));
    return decoder_workspaces_.back().get();
}

std::shared_ptr<MorphPlanSynth::Update> MorphPlanSynth::prepare_update(MorphPlan& plan)
{
    auto update = std::make_shared<Update>();
    std::vector<std::string> ids;
    for (const auto& op : plan.operator_list())
    {
        std::unique_ptr<MorphOperatorConfig> snapshot = op->clone_config();
        update->op_info.push_back(OpInfo{op.get(), op->type(), snapshot.get()});
        update->snapshots.push_back(std::move(snapshot));
        ids.push_back(op->uid());
    }
    std::sort(update->op_info.begin(), update->op_info.end(),
              [](const OpInfo& a, const OpInfo& b) { return std::less<MorphOperator*>()(a.op, b.op); });
    std::sort(ids.begin(), ids.end());

    update->cheap = ids == last_ids_ && plan.id() == last_plan_id_;
    last_ids_ = std::move(ids);
    last_plan_id_ = plan.id();

    if (!update->cheap)
    {
        update->voice_modules.resize(voices_.size());
        for (std::size_t v = 0; v < voices_.size(); ++v)
        {
            VoiceModules& entry = update->voice_modules[v];
            for (const OpInfo& info : update->op_info)
            {
                std::unique_ptr<MorphOperatorModule> module = MorphOperatorModule::create(info.type, voices_[v].get());
                if (!module)
                {
                    std::printf("operator type %s lacks MorphOperatorModule\n", info.type.c_str());
                    continue;
                }
                module->set_morph_operator(info.op);
                // Prepared here, off the audio thread: a module installed
                // later must be able to play without a rate change first.
                if (mix_freq_ > 0)
                    module->set_mix_freq(mix_freq_);
                if (info.type == "Prism::MorphOutput")
                    entry.output_module = static_cast<MorphOutputModule*>(module.get());
                entry.modules.push_back(ModuleEntry{std::move(module), info.op, info.snapshot});
            }
        }
    }
    return update;
}

void MorphPlanSynth::apply_update(const std::shared_ptr<Update>& update)
{
    installed_snapshots_.swap(update->snapshots);
    if (update->cheap)
        for (auto& voice : voices_)
            voice->refresh_configs(update->op_info);
    else
        for (std::size_t i = 0; i < voices_.size() && i < update->voice_modules.size(); ++i)
            voices_[i]->swap_modules(update->voice_modules[i]);
}

// --- PlanSynthHost ----------------------------------------------------------

PlanSynthHost::PlanSynthHost(std::size_t voice_count) : synth_(voice_count)
{
    for (std::size_t i = 0; i < voice_count; ++i)
        voices_.push_back(synth_.voice(i));
}

void PlanSynthHost::set_mix_freq(double mix_freq)
{
    mix_freq_ = mix_freq;
    synth_.set_mix_freq(float(mix_freq));
}

} // namespace Prism
