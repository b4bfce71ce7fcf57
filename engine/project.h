#pragma once

// The project ties the morph plan to the plan synth that plays it and carries
// plan changes from the producer side to the audio side: every plan change is
// prepared into a complete update on the producer side and queued as a
// control event under the project's mutex; the audio thread runs the queued
// events at the start of a sub-block only when it can take that mutex without
// waiting. Events are freed on the producer side by the next queueing, by
// set_mix_freq or by the destructor, never on the audio thread.

#include "engine/morph_plan.h"
#include "engine/plan_synth.h"
#include "engine/signal.h"
#include "engine/wav_set.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Prism
{

class Project;

class SynthControlEvent
{
public:
    // Audio thread (or producer side while no render runs).
    virtual void execute(Project* project) = 0;
    // Producer side.
    virtual ~SynthControlEvent() = default;
};

// An event made of a run function and a free function; the destructor calls
// the free function once.
class InstFunc : public SynthControlEvent
{
public:
    InstFunc(std::function<void(Project*)> run, std::function<void()> free_data)
        : run_(std::move(run)), free_(std::move(free_data))
    {
    }
    ~InstFunc() override
    {
        if (free_)
            free_();
    }
    void execute(Project* project) override { run_(project); }

private:
    std::function<void(Project*)> run_;
    std::function<void()> free_;
};

// Producer side: queues work for the audio side.
class SynthInterface
{
public:
    // What an apply-update event carries; its update's last owner.
    struct EventData
    {
        std::shared_ptr<MorphPlanSynth::Update> update;
    };

    explicit SynthInterface(Project* project) : project_(project) {}

    // Queues run; data (heap, owned from here on) is deleted on the producer
    // side once the event has run and a later event is queued.
    template <typename Data>
    void send_control_event(const std::function<void(Project*)>& run, Data* data)
    {
        send(run, [data] { delete data; });
    }

    void emit_apply_update(std::shared_ptr<MorphPlanSynth::Update> update);

private:
    void send(const std::function<void(Project*)>& run, std::function<void()> free_data);

    Project* project_;
};

class Project : public SignalReceiver
{
public:
    static constexpr std::size_t kVoices = 16;

    Project();
    ~Project() override;

    MorphPlan& morph_plan() { return plan_; }
    SynthInterface* synth_interface() { return synth_interface_.get(); }
    PlanSynthHost& synth_host() { return host_; }
    double mix_freq() const { return mix_freq_; }

    // Producer side, only while no render can run (the caller holds the
    // synth's render lock): drops every queued event, then prepares and
    // applies a fresh update for the rate (Hz) at once.
    void set_mix_freq(double mix_freq);

    // Audio thread. Runs the queued events that have not run yet, if the
    // mutex can be taken without waiting; never waits, allocates or frees.
    // True when events ran.
    bool try_update_synth();

    // Producer side: queues event (freeing events that have run first).
    void synth_take_control_event(std::unique_ptr<SynthControlEvent> event);

    // Guards the event queue. Producers lock it; the audio thread only tries it.
    std::mutex& event_mutex() { return mutex_; }

    // The project's list of sample sets, indexed from 0; producer side. Kept
    // for callers that manage sets by index; the morph plan finds its own
    // sets through its cache.
    // Takes ownership of set and stores it at index, growing the list with
    // empty handles as needed (a negative index only releases the set).
    void set_wav_set(int index, WavSet* set);
    // A shared handle to the set at index; empty past the end.
    std::shared_ptr<WavSet> wav_set(int index) const;
    void clear_wav_sets() { wav_sets_.clear(); }

private:
    void on_plan_changed();

    std::vector<std::shared_ptr<WavSet>> wav_sets_;
    PlanSynthHost host_;
    double mix_freq_ = 0;
    MorphPlan plan_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SynthControlEvent>> queue_;
    bool events_run_ = false;
    std::unique_ptr<SynthInterface> synth_interface_;
};

} // namespace Prism
