// Signals: order, and safety of disconnects, connects and destruction
// during an emit.

#include "engine/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Recorder writes its number to a shared log when called, so the log shows which receivers an emit
// reached and in what order. The tests connect receivers to a Signal and emit. Several use a small
// local receiver, connected first, that changes the connections or destroys an object from inside
// the emit. The log then tells whether the rest of the pass coped.
struct Recorder : Prism::SignalReceiver
{
    Recorder(std::vector<int>& log, int name) : log(log), name(name) {}
    void heard() { log.push_back(name); }
    std::vector<int>& log;
    int name;
};

TEST(Signal, CallsReceiversInConnectionOrder)
{
    std::vector<int> log;
    Prism::Signal<> signal;
    Recorder a(log, 1), b(log, 2), c(log, 3);
    // Connected in a different order from both construction and numbering, so only connection
    // order can give 2, 1, 3.
    b.connect(signal, &b, &Recorder::heard);
    a.connect(signal, &a, &Recorder::heard);
    c.connect(signal, &c, &Recorder::heard);
    signal.emit();
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
}

TEST(Signal, PassesArguments)
{
    struct Taker : Prism::SignalReceiver
    {
        void take(int* p) { got = p; }
        int* got = nullptr;
    } taker;
    Prism::Signal<int*> signal;
    taker.connect(signal, &taker, &Taker::take);
    int value = 0;
    signal.emit(&value);
    EXPECT_EQ(taker.got, &value);
}

TEST(Signal, DisconnectingALaterConnectionDuringAnEmitSkipsIt)
{
    std::vector<int> log;
    Prism::Signal<> signal;
    struct Cutter : Prism::SignalReceiver
    {
        // Runs again on the second emit with the same id, so disconnecting a connection that is
        // already gone must do no harm.
        void cut() { signal->disconnect(victim); }
        Prism::Signal<>* signal = nullptr;
        std::uint64_t victim = 0;
    } cutter;
    Recorder later(log, 2);
    cutter.signal = &signal;
    cutter.connect(signal, &cutter, &Cutter::cut);
    // The id exists only once later is connected. Cutter was connected before it and therefore
    // runs first.
    cutter.victim = later.connect(signal, &later, &Recorder::heard);
    signal.emit();
    EXPECT_TRUE(log.empty());
    signal.emit();
    EXPECT_TRUE(log.empty());
}

TEST(Signal, DestroyingTheSignalDuringAnEmitStopsTheEmitSafely)
{
    std::vector<int> log;
    auto signal = std::make_unique<Prism::Signal<>>();
    struct Destroyer : Prism::SignalReceiver
    {
        // Deletes the signal while its emit is still on the call stack, so after this call returns
        // emit must not touch the signal's members.
        void destroy() { owner->reset(); }
        std::unique_ptr<Prism::Signal<>>* owner = nullptr;
    } destroyer;
    Recorder later(log, 2);
    destroyer.owner = &signal;
    destroyer.connect(*signal, &destroyer, &Destroyer::destroy);
    later.connect(*signal, &later, &Recorder::heard);
    signal->emit();
    EXPECT_EQ(signal, nullptr);
    EXPECT_TRUE(log.empty());
    // The receivers outlive the signal and must not touch it when they die.
}

TEST(Signal, DestroyingAReceiverDuringAnEmitSkipsIt)
{
    std::vector<int> log;
    Prism::Signal<> signal;
    auto later = std::make_unique<Recorder>(log, 2);
    struct Killer : Prism::SignalReceiver
    {
        // Frees the Recorder while its connection is still ahead in the running pass; calling it
        // would use a dead object.
        void kill() { victim->reset(); }
        std::unique_ptr<Recorder>* victim = nullptr;
    } killer;
    killer.victim = &later;
    // Must come before the victim's connection, or the victim would be heard before it is
    // destroyed.
    killer.connect(signal, &killer, &Killer::kill);
    later->connect(signal, &*later, &Recorder::heard);
    signal.emit();
    EXPECT_TRUE(log.empty());
}

TEST(Signal, AConnectionMadeDuringAnEmitIsCalledByTheSamePass)
{
    std::vector<int> log;
    Prism::Signal<> signal;
    Recorder late(log, 7);
    struct Joiner : Prism::SignalReceiver
    {
        void join()
        {
            // The flag limits this to one connection, so a further emit would not add late a
            // second time.
            if (!joined)
                late->connect(*signal, late, &Recorder::heard);
            joined = true;
        }
        Prism::Signal<>* signal = nullptr;
        Recorder* late = nullptr;
        bool joined = false;
    } joiner;
    joiner.signal = &signal;
    joiner.late = &late;
    joiner.connect(signal, &joiner, &Joiner::join);
    signal.emit();
    EXPECT_EQ(log, (std::vector<int>{7}));
}

TEST(Signal, ReceiversThatDieAreDisconnected)
{
    std::vector<int> log;
    Prism::Signal<> signal;
    {
        // The inner scope ends the receiver's life before the emit, while the signal and the log
        // live on.
        Recorder gone(log, 1);
        gone.connect(signal, &gone, &Recorder::heard);
    }
    signal.emit();
    EXPECT_TRUE(log.empty());
}

} // namespace
