#include "engine/project.h"

#include <algorithm>

namespace Prism
{
namespace
{

// Room the sample-set list has from the start.
constexpr std::size_t kReservedWavSets = 256;

// Deletes events on the producer side, last queued first.
void free_events(std::vector<std::unique_ptr<SynthControlEvent>>& events)
{
    while (!events.empty())
        events.pop_back();
}

} // namespace

void SynthInterface::send(const std::function<void(Project*)>& run, std::function<void()> free_data)
{
    project_->synth_take_control_event(std::make_unique<InstFunc>(run, std::move(free_data)));
}

void SynthInterface::emit_apply_update(std::shared_ptr<MorphPlanSynth::Update> update)
{
    auto* data = new EventData{std::move(update)};
    // The event's data stays the update's last owner, so running the event on
    // the audio thread never frees anything.
    send_control_event([data](Project* project) { project->synth_host().apply_update(data->update); }, data);
}

Project::Project() : host_(kVoices), plan_(this), synth_interface_(std::make_unique<SynthInterface>(this))
{
    wav_sets_.reserve(kReservedWavSets);
    connect(plan_.changed, this, &Project::on_plan_changed);
}

Project::~Project()
{
    synth_interface_.reset();
    free_events(queue_);
}

void Project::set_mix_freq(double mix_freq)
{
    std::vector<std::unique_ptr<SynthControlEvent>> dropped;
    bool dropped_unrun = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped_unrun = !events_run_ && !queue_.empty();
        dropped.swap(queue_);
        events_run_ = false;
    }
    free_events(dropped);
    // A dropped update may have carried the modules of new operators: the
    // fresh update must then bring modules of its own.
    if (dropped_unrun)
        host_.synth().forget_last_update();
    host_.set_mix_freq(mix_freq);
    mix_freq_ = mix_freq;
    host_.apply_update(host_.prepare_update(plan_));
}

bool Project::try_update_synth()
{
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || events_run_)
        return false;
    for (auto& event : queue_)
        event->execute(this);
    events_run_ = true;
    return !queue_.empty();
}

void Project::synth_take_control_event(std::unique_ptr<SynthControlEvent> event)
{
    std::vector<std::unique_ptr<SynthControlEvent>> retired;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (events_run_)
        {
            retired.swap(queue_);
            events_run_ = false;
        }
        queue_.push_back(std::move(event));
    }
    // Freed outside the lock so the audio thread's try-lock is not refused
    // for the time it takes to release old modules.
    free_events(retired);
}

void Project::set_wav_set(int index, WavSet* set)
{
    std::shared_ptr<WavSet> handle(set);
    if (index < 0)
        return;
    if (wav_sets_.size() <= std::size_t(index))
        wav_sets_.resize(std::size_t(index) + 1);
    wav_sets_[std::size_t(index)] = std::move(handle);
}

std::shared_ptr<WavSet> Project::wav_set(int index) const
{
    if (index < 0 || std::size_t(index) >= wav_sets_.size())
        return nullptr;
    return wav_sets_[std::size_t(index)];
}

void Project::on_plan_changed()
{
    synth_interface_->emit_apply_update(host_.prepare_update(plan_));
}

} // namespace Prism
