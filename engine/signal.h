#pragma once

#include <cstdint>
#include <functional>
#include <list>

namespace Prism {

// Signals of the morph plan and the project: callbacks in connection order,
// disconnected automatically when either the signal or the receiver dies, and
// safe against connects, disconnects and destruction during an emit.
// Producer side only (message thread, prepare step, content installer): never
// touched by the audio thread.

class SignalReceiver;
template <typename... Args>
class Signal;

class SignalBase
{
public:
    virtual void disconnect(std::uint64_t id) = 0;
    virtual ~SignalBase() = default;

protected:
    // Next connection id; 0 never names a live connection.
    static std::uint64_t next_connection_id();
    // Tells a receiver that the signal is gone.
    static void forget_signal(SignalReceiver* receiver, std::uint64_t id);
};

// Base of every object that connects member functions to signals.
class SignalReceiver
{
public:
    SignalReceiver();
    virtual ~SignalReceiver();

    SignalReceiver(const SignalReceiver&) = delete;
    SignalReceiver& operator=(const SignalReceiver&) = delete;

    // Calls object->method(args...) on every emit of signal until either side
    // dies or the returned id is disconnected.
    template <typename Object, typename... Args>
    std::uint64_t connect(Signal<Args...>& signal, Object* object, void (Object::*method)(Args...));

private:
    friend class SignalBase;

    struct Entry
    {
        SignalBase* signal;
        std::uint64_t id; // 0 = dead
    };
    struct State
    {
        int nesting = 1; // 1 while the receiver lives, +1 while a connect runs
        std::list<Entry> entries;
    };

    static void leave(State* state);
    void mark_dead(std::uint64_t id);

    State* state_;
};

template <typename... Args>
class Signal final : public SignalBase
{
public:
    using Callback = std::function<void(Args...)>;

    Signal() : state_(new State) {}
    ~Signal() override;

    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void emit(Args... args);
    void disconnect(std::uint64_t id) override;

    // Used by SignalReceiver::connect; returns the new connection's id.
    std::uint64_t add_connection(Callback callback, SignalReceiver* receiver);

private:
    struct Connection
    {
        Callback callback;
        std::uint64_t id; // 0 = dead
        SignalReceiver* receiver;
    };
    // Outlives the signal while an emit that destroyed it is still walking.
    struct State
    {
        int nesting = 1; // 1 while the signal lives, +1 per running emit or connect
        std::list<Connection> connections;
    };

    static void leave(State* state);

    State* state_;
};

template <typename... Args>
Signal<Args...>::~Signal()
{
    for (Connection& connection : state_->connections)
        if (connection.id != 0)
        {
            forget_signal(connection.receiver, connection.id);
            connection.id = 0;
        }
    // No purge here: an emit that destroyed the signal may still be walking
    // the list; it frees the state when it ends.
    if (--state_->nesting == 0)
        delete state_;
}

template <typename... Args>
void Signal<Args...>::leave(State* state)
{
    --state->nesting;
    if (state->nesting == 0)
        delete state;
    else if (state->nesting == 1)
        state->connections.remove_if([](const Connection& c) { return c.id == 0; });
}

template <typename... Args>
void Signal<Args...>::emit(Args... args)
{
    State* state = state_;
    ++state->nesting;
    // std::list: connections appended by a callback are reached by this walk.
    for (Connection& connection : state->connections)
        if (connection.id != 0)
            connection.callback(args...);
    leave(state);
}

template <typename... Args>
void Signal<Args...>::disconnect(std::uint64_t id)
{
    for (Connection& connection : state_->connections)
        if (connection.id == id)
            connection.id = 0;
    if (state_->nesting == 1)
        state_->connections.remove_if([](const Connection& c) { return c.id == 0; });
}

template <typename... Args>
std::uint64_t Signal<Args...>::add_connection(Callback callback, SignalReceiver* receiver)
{
    State* state = state_;
    ++state->nesting;
    const std::uint64_t id = next_connection_id();
    state->connections.push_back(Connection{std::move(callback), id, receiver});
    leave(state);
    return id;
}

template <typename Object, typename... Args>
std::uint64_t SignalReceiver::connect(Signal<Args...>& signal, Object* object, void (Object::*method)(Args...))
{
    State* state = state_;
    ++state->nesting;
    const std::uint64_t id =
        signal.add_connection([object, method](Args... args) { (object->*method)(args...); }, this);
    state->entries.push_back(Entry{&signal, id});
    leave(state);
    return id;
}

} // namespace Prism
