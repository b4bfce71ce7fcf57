#include "editor/framework/ParameterHandOver.h"

#include <algorithm>
#include <stdexcept>

namespace vost
{

namespace
{

// The message-thread timer that delivers pending changes of every
// registered hand-over; it exists while at least one hand-over does.
class HandOverPump : private juce::Timer
{
public:
    static HandOverPump*& instance()
    {
        static HandOverPump* pump = nullptr;
        return pump;
    }

    static void add (ParameterHandOverBase* handOver)
    {
        auto*& pump = instance();
        if (pump == nullptr)
            pump = new HandOverPump();
        pump->clients.push_back (handOver);
    }

    static void remove (ParameterHandOverBase* handOver)
    {
        auto*& pump = instance();
        if (pump == nullptr)
            return;
        auto& clients = pump->clients;
        clients.erase (std::remove (clients.begin(), clients.end(), handOver), clients.end());
        if (clients.empty())
        {
            delete pump;
            pump = nullptr;
        }
    }

    std::vector<ParameterHandOverBase*> clients;

    // Set after a hand-over marked a change on another thread; the timer
    // walks its clients only when it finds this set, so an editor whose
    // parameters stand still costs one atomic exchange per tick.
    static std::atomic<bool>& anyPending()
    {
        static std::atomic<bool> flag { false };
        return flag;
    }

private:
    HandOverPump() { startTimerHz (60); }
    ~HandOverPump() override { stopTimer(); }

    void timerCallback() override
    {
        if (! anyPending().exchange (false, std::memory_order_acq_rel))
            return;
        // A delivery may build or destroy widgets: walk a copy and check that
        // each client is still registered before it is served.
        const auto snapshot = clients;
        for (auto* client : snapshot)
            if (std::find (clients.begin(), clients.end(), client) != clients.end())
                client->deliverPending();
    }
};

} // namespace

ParameterHandOverBase::ParameterHandOverBase()
{
    HandOverPump::add (this);
}

ParameterHandOverBase::~ParameterHandOverBase()
{
    HandOverPump::remove (this);
}

void ParameterHandOverBase::watch (juce::AudioProcessorParameter& parameter)
{
    // A pending change is one bit of a 64-bit mask: a 65th parameter would
    // never be delivered.
    if (isFull())
        throw std::length_error ("a parameter hand-over follows at most 64 parameters");
    parameters.push_back (&parameter);
}

int ParameterHandOverBase::slotOf (int parameterIndex) const noexcept
{
    for (size_t slot = 0; slot < parameters.size(); ++slot)
        if (parameters[slot]->getParameterIndex() == parameterIndex)
            return static_cast<int> (slot);
    return -1;
}

void ParameterHandOverBase::deliverOrMark (int slot, int parameterIndex, float newValue) noexcept
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager != nullptr && manager->isThisTheMessageThread())
        deliver (parameterIndex, newValue);
    else if (slot >= 0)
    {
        // The bit first: the timer that clears the flag reads the bits after.
        pending.fetch_or (std::uint64_t { 1 } << slot, std::memory_order_release);
        HandOverPump::anyPending().store (true, std::memory_order_release);
    }
}

void ParameterHandOverBase::changed (int parameterIndex, float newValue) noexcept
{
    deliverOrMark (slotOf (parameterIndex), parameterIndex, newValue);
}

bool ParameterHandOverBase::changedIfWatched (int parameterIndex, float newValue) noexcept
{
    const int slot = slotOf (parameterIndex);
    if (slot < 0)
        return false;
    deliverOrMark (slot, parameterIndex, newValue);
    return true;
}

void ParameterHandOverBase::deliverPending()
{
    auto bits = pending.exchange (0, std::memory_order_acquire);
    for (size_t slot = 0; bits != 0 && slot < parameters.size(); ++slot, bits >>= 1)
        if ((bits & 1) != 0)
            deliver (parameters[slot]->getParameterIndex(), parameters[slot]->getValue());
}

bool ParameterHandOverBase::anyChangePending() noexcept
{
    return HandOverPump::anyPending().load (std::memory_order_acquire);
}

int ParameterHandOverBase::getNumRegistered()
{
    const auto* pump = HandOverPump::instance();
    return pump != nullptr ? static_cast<int> (pump->clients.size()) : 0;
}

} // namespace vost
