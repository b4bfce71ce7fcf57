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
//     value wins).
//
// Threads: construction, watch and destruction on the message thread;
// changed from any thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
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

    // Message thread, before the owner listens to the parameter.
    void watch (juce::AudioProcessorParameter& parameter);

    // Any thread: the parameter with this index changed to newValue
    // (normalised).
    void changed (int parameterIndex, float newValue) noexcept;

    // Message thread: delivers what other threads left pending.
    void deliverPending();

    // Message thread: how many hand-overs the shared timer serves (tests).
    static int getNumRegistered();

protected:
    virtual void deliver (int parameterIndex, float newValue) = 0;

private:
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

} // namespace vost
