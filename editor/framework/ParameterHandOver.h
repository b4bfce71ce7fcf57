#pragma once

// How a parameter change made on any thread reaches a widget or panel on the
// message thread, as a message of the widget's own type {parameterIndex,
// newValue}:
//   - on the message thread the message is built on the stack and handed to
//     the owner's handleMessage at once;
//   - on any other thread (a host's automation thread, or the audio thread
//     inside JUCE's LV2 wrapper) only a bit is set in an atomic mask: no
//     allocation, no lock, no message posted. A message-thread timer shared
//     by every hand-over (60 Hz) then hands the owner one message per changed
//     parameter, carrying the parameter's value at that moment (the last
//     value wins). The timer looks at the hand-overs only after some change
//     was marked: while nothing moves, a tick costs one atomic exchange.
//
// Threads: construction, watch and destruction on the message thread;
// changed from any thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vost
{

class ParameterHandOverBase
{
public:
    // At most this many parameters per owner.
    static constexpr int maximumParameters = 64;

    ParameterHandOverBase();
    virtual ~ParameterHandOverBase();

    // Message thread, before the owner listens to the parameter. Throws
    // std::length_error when maximumParameters are watched already.
    void watch (juce::AudioProcessorParameter& parameter);
    bool isFull() const noexcept { return static_cast<int> (parameters.size()) >= maximumParameters; }

    // Any thread: the parameter with this index changed to newValue
    // (normalised).
    void changed (int parameterIndex, float newValue) noexcept;
    // As changed, for a watched parameter only; false (and nothing done) for
    // any other.
    bool changedIfWatched (int parameterIndex, float newValue) noexcept;

    // Message thread: delivers what other threads left pending.
    void deliverPending();

    // Message thread: how many hand-overs the shared timer serves (tests).
    static int getNumRegistered();
    // Any thread: whether a change marked on another thread waits for the
    // shared timer (tests).
    static bool anyChangePending() noexcept;

protected:
    virtual void deliver (int parameterIndex, float newValue) = 0;

private:
    int slotOf (int parameterIndex) const noexcept;
    void deliverOrMark (int slot, int parameterIndex, float newValue) noexcept;

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::atomic<std::uint64_t> pending { 0 };
};

template <typename Message>
class ParameterHandOver final : public ParameterHandOverBase
{
public:
    explicit ParameterHandOver (juce::MessageListener& ownerToTell) : owner (ownerToTell) {}

private:
    void deliver (int parameterIndex, float newValue) override
    {
        const Message message (parameterIndex, newValue);
        owner.handleMessage (message);
    }

    juce::MessageListener& owner;
};

// Several hand-overs for one owner that follows more than 64 parameters:
// each watch goes to the last hand-over with room, a new one is made when
// all are full, and a change goes to the hand-over that watches it.
template <typename Message>
class ParameterHandOverGroup
{
public:
    explicit ParameterHandOverGroup (juce::MessageListener& ownerToTell) : owner (ownerToTell) {}

    // Message thread, before the owner listens to the parameter.
    void watch (juce::AudioProcessorParameter& parameter)
    {
        if (handOvers.empty() || handOvers.back()->isFull())
            handOvers.push_back (std::make_unique<ParameterHandOver<Message>> (owner));
        handOvers.back()->watch (parameter);
    }

    // Any thread; changes of parameters not watched are ignored.
    void changed (int parameterIndex, float newValue) noexcept
    {
        for (auto& handOver : handOvers)
            if (handOver->changedIfWatched (parameterIndex, newValue))
                return;
    }

    size_t size() const noexcept { return handOvers.size(); }

private:
    juce::MessageListener& owner;
    std::vector<std::unique_ptr<ParameterHandOver<Message>>> handOvers;
};

} // namespace vost
