#pragma once

// Whether a host (or a user) has set a parameter since the instrument was
// made, and the values it set: the instrument loads its start-up preset only
// into an untouched instance, and a value a host sets while that preset is
// being applied wins over the preset's.
//
// Every parameter reports its changes here, on the thread that makes them
// (a host may set parameters on its audio thread: JUCE's LV2 wrapper does so
// in run). Changes the instrument makes itself are made inside an OwnChanges
// scope on their thread and do not count; copies between parameters made
// with setValue report nothing at all.
//
// Real time: parameterValueChanged only stores atomics, reads the
// parameter's value and, when the start-up preset has just overwritten the
// host's value, sets it again (as the host did). It never waits or allocates.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vost
{

class HostChangeWatch : private juce::AudioProcessorParameter::Listener
{
public:
    HostChangeWatch() = default;
    ~HostChangeWatch() override;

    HostChangeWatch (const HostChangeWatch&) = delete;
    HostChangeWatch& operator= (const HostChangeWatch&) = delete;

    // Message thread, once, when every parameter exists (index = the
    // parameter's place in the list, as its listeners are told). The
    // parameters outlive the watch or are unwatched first.
    void watch (const juce::Array<juce::AudioProcessorParameter*>& parameters);
    void unwatch();

    // Any thread: a host or a user has set a parameter since watch.
    bool anyChange() const noexcept { return changed.load(); }

    // Message thread, right after the start-up preset was applied and still
    // inside OwnChanges: every parameter a host set meanwhile (on any thread,
    // before, during or after the preset wrote it) gets the host's latest
    // value back, and from now on a host value that the preset overwrites
    // between the host's store and its report is put back by the report. A
    // parameter no host set keeps the preset's value.
    void keepHostValues() noexcept;

    // While one lives, the changes made on its thread are the instrument's
    // own. Scopes nest.
    class OwnChanges
    {
    public:
        OwnChanges();
        ~OwnChanges();
        OwnChanges (const OwnChanges&) = delete;
        OwnChanges& operator= (const OwnChanges&) = delete;

    private:
        const bool outer;
    };

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    std::vector<juce::AudioProcessorParameter*> parameters;
    // Per parameter: the host's latest value (normalised, its bits low) and
    // how many host changes there were (high 32 bits); 0 while none.
    std::unique_ptr<std::atomic<std::uint64_t>[]> hostValues;
    // Per parameter: the value the start-up preset left (its bits low, bit
    // 32 set); 0 until keepHostValues.
    std::unique_ptr<std::atomic<std::uint64_t>[]> presetValues;
    std::atomic<bool> changed { false };
};

} // namespace vost
