#pragma once

#include <atomic>
#include <thread>

// A short lock for the ribbon's shared tables. Critical sections under it are
// a few hundred instructions and never allocate, so a waiter spins (yielding)
// instead of sleeping. try_lock never waits, which is what a caller on the
// audio thread must use; unlike std::mutex, a try_lock by the thread that
// already holds the lock simply fails.
class RibbonSpinLock
{
public:
    void lock() noexcept
    {
        while (locked.exchange(true, std::memory_order_acquire))
        {
            while (locked.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }

    bool try_lock() noexcept
    {
        return ! locked.load(std::memory_order_relaxed)
            && ! locked.exchange(true, std::memory_order_acquire);
    }

    void unlock() noexcept { locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked { false };
};
