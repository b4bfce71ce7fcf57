#pragma once

// Real-time allocation checker.
//
// AllocationChecker.cpp replaces the global allocation and release operators
// of every program that links vessik_rtcheck. Each thread carries a flag that
// says whether it may allocate (every thread starts allowed), and a
// process-wide mode says what an allocation or release on a forbidden thread
// does after it is counted:
//   0 nothing more, 1 a warning on the error stream ("!!! WARNING: Illegal
//   allocation of 24 bytes", plus a backtrace on standard output for a
//   single-object allocation), 2 the allocation throws std::bad_alloc (a
//   release never throws). Any other value behaves like 0. The mode starts at 1.
//
// Nothing in the product clears a thread's flag, so in normal operation the
// operators only pass calls on to malloc and free. Tests clear it with
// ScopedAllocationCheck to prove that an audio path allocates nothing.

#include <juce_core/juce_core.h>

#include <atomic>

namespace vost
{

// One per thread, created with the thread, never shared. The counters are
// atomic so a debugging tool on another thread may read them.
struct ThreadAllocationState
{
    bool allowed = true;
    std::atomic<int> violations { 0 };
    std::atomic<bool> violated { false };
};

// Any thread. The mode is one process-wide atomic.
void setAllocationCheckMode (int mode) noexcept;
int getAllocationCheckMode() noexcept;

// Any thread: whether the calling thread may allocate. When it may not, the
// call counts a violation as the operators do, without printing or throwing.
bool checkAllocationAllowed() noexcept;

// The calling thread's own state; the reference stays valid for the thread's life.
ThreadAllocationState& getThreadAllocationState() noexcept;

// Test-facing guard: for its lifetime the constructing thread may not
// allocate and the process-wide mode is `mode` (2 by default, so any
// allocation throws std::bad_alloc). The destructor restores the flag and the
// mode it found. Keep test assertions outside the guarded scope: a failing
// assertion allocates its message.
//
//     {
//         vost::ScopedAllocationCheck noAllocation;
//         voice.render (buffer, 256);          // throws if it allocates
//     }
//
// Construct and destroy it on the same thread; guards may nest.
class ScopedAllocationCheck
{
public:
    explicit ScopedAllocationCheck (int mode = 2) noexcept;
    ~ScopedAllocationCheck();

    // Violations counted on this thread since the guard was made (useful in mode 0).
    int getViolations() const noexcept;

    ScopedAllocationCheck (const ScopedAllocationCheck&) = delete;
    ScopedAllocationCheck& operator= (const ScopedAllocationCheck&) = delete;

private:
    bool previouslyAllowed;
    int previousMode;
    int violationsAtStart;
};

} // namespace vost
