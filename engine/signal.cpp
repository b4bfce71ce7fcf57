/*
 * Keeps the receiver's half of each connection, matched to the signal's half by id, and unlinks
 * dead entries only while no connect is using the list.
 */
#include "engine/signal.h"

#include <atomic>

namespace Prism {

std::uint64_t SignalBase::next_connection_id()
{
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

void SignalBase::forget_signal(SignalReceiver* receiver, std::uint64_t id)
{
    receiver->mark_dead(id);
}

SignalReceiver::SignalReceiver() : state_(new State) {}

SignalReceiver::~SignalReceiver()
{
    // disconnect() changes only the signal's list, so this walk stays valid.
    for (Entry& entry : state_->entries)
        if (entry.id != 0)
        {
            entry.signal->disconnect(entry.id);
            entry.id = 0;
        }
    leave(state_);
}

void SignalReceiver::leave(State* state)
{
    // If a connect is still running, the destructor takes nesting from 2 to 1 and that connect's
    // own leave deletes the state.
    --state->nesting;
    if (state->nesting == 0)
        delete state;
    else if (state->nesting == 1)
        state->entries.remove_if([](const Entry& e) { return e.id == 0; });
}

void SignalReceiver::mark_dead(std::uint64_t id)
{
    for (Entry& entry : state_->entries)
        if (entry.id == id)
            entry.id = 0;
    if (state_->nesting == 1)
        state_->entries.remove_if([](const Entry& e) { return e.id == 0; });
}

} // namespace Prism
