// The allocation checker: what a forbidden allocation does in each mode, and
// that allowed threads are untouched.

#include "plugin/AllocationChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>

namespace
{
// Keeps the compiler from removing an allocation whose result is unused.
void* volatile sink = nullptr;

// With no guard in place the mode is 1, the value that the nested guards' test also expects to
// find once its guards are gone.
TEST(AllocationChecker, AllowedThreadAllocatesSilently)
{
    testing::internal::CaptureStderr();
    sink = ::operator new (64);
    ::operator delete (sink);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE (errors.empty()) << errors;
    EXPECT_TRUE (vost::checkAllocationAllowed());
    EXPECT_EQ (vost::getAllocationCheckMode(), 1);
}

TEST(AllocationChecker, ModeOneWarnsWithSizeAndStillAllocates)
{
    testing::internal::CaptureStderr();
    // Both captures start before the guard and are read after its scope, since capturing allocates
    // too and would add to the count. Taking standard output separately leaves only the warnings
    // on standard error, so their text can be compared exactly.
    testing::internal::CaptureStdout(); // the backtrace
    void* single = nullptr;
    void* array = nullptr;
    int violations = 0;
    {
        vost::ScopedAllocationCheck guard (1);
        single = ::operator new (24);
        array = ::operator new[] (40);
        ::operator delete (single);
        ::operator delete[] (array);
        violations = guard.getViolations();
    }
    const std::string backtrace = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_NE (single, nullptr);
    EXPECT_NE (array, nullptr);
    // Releases count as well as allocations: new, new[], delete and delete[] make 4.
    EXPECT_EQ (violations, 4);
    EXPECT_EQ (errors,
               "!!! WARNING: Illegal allocation of 24 bytes\n"
               "!!! WARNING: Illegal array allocation of 40 bytes\n"
               "!!! WARNING: Illegal deletion\n"
               "!!! WARNING: Illegal array deletion\n");
    EXPECT_FALSE (backtrace.empty());
}

TEST(AllocationChecker, ModeTwoThrowsOnAllocationButNotOnRelease)
{
    // Allocated ahead of the guard, because under it this call would throw; it gives the guarded
    // section a block to release.
    void* allowedBlock = ::operator new (16);
    bool singleThrew = false;
    bool arrayThrew = false;
    bool nothrowGaveNull = false;
    int violations = 0;
    {
        // Without an argument the guard takes mode 2.
        vost::ScopedAllocationCheck guard;
        try { sink = new int (3); } catch (const std::bad_alloc&) { singleThrew = true; }
        try { sink = new int[8]; } catch (const std::bad_alloc&) { arrayThrew = true; }
        sink = new (std::nothrow) int (4);
        // The nothrow form reports the refusal as a null pointer, and still counts: two throws,
        // this null and the release below add up to 4.
        nothrowGaveNull = sink == nullptr;
        ::operator delete (allowedBlock); // counted, never throws
        violations = guard.getViolations();
    }

    EXPECT_TRUE (singleThrew);
    EXPECT_TRUE (arrayThrew);
    EXPECT_TRUE (nothrowGaveNull);
    EXPECT_EQ (violations, 4);
}

TEST(AllocationChecker, ModeZeroOnlyCounts)
{
    testing::internal::CaptureStderr();
    int violations = 0;
    {
        vost::ScopedAllocationCheck guard (0);
        sink = new int (5);
        delete static_cast<int*> (sink);
        violations = guard.getViolations();
    }
    const std::string errors = testing::internal::GetCapturedStderr();

    // The allocation succeeds and is counted, and so is its deletion: 2, with nothing printed.
    EXPECT_EQ (violations, 2);
    EXPECT_TRUE (errors.empty()) << errors;
}

TEST(AllocationChecker, NestedGuardsRestoreFlagAndMode)
{
    int modeAfterInner = 0;
    bool allowedAfterInner = true;
    {
        vost::ScopedAllocationCheck outer;
        {
            vost::ScopedAllocationCheck inner (0);
        }
        // Read while the outer guard still stands: the inner one must give back mode 2 and the
        // forbidden flag, not the defaults of a thread without a guard. The values go into locals
        // so that the expectations run after both guards are gone.
        modeAfterInner = vost::getAllocationCheckMode();
        allowedAfterInner = vost::getThreadAllocationState().allowed;
    }

    EXPECT_EQ (modeAfterInner, 2);
    EXPECT_FALSE (allowedAfterInner);
    EXPECT_TRUE (vost::getThreadAllocationState().allowed);
    EXPECT_EQ (vost::getAllocationCheckMode(), 1);
}

TEST(AllocationChecker, OtherThreadsKeepAllocatingWhileOneIsForbidden)
{
    std::atomic<int> step { 0 }; // 1: guard in place, 2: worker done
    bool workerAllowed = false;
    bool workerThrew = true;
    // The worker starts before the guard exists, as creating a thread allocates and would throw in
    // mode 2.
    std::thread worker ([&] {
        while (step.load() != 1)
            std::this_thread::yield();
        workerAllowed = vost::checkAllocationAllowed();
        try
        {
            sink = new int (2);
            delete static_cast<int*> (sink);
            workerThrew = false;
        }
        catch (const std::bad_alloc&)
        {
        }
        // Stored after the try block, so it is reached even when the allocation throws; otherwise
        // the main thread would spin forever.
        step.store (2);
    });
    {
        vost::ScopedAllocationCheck guard;
        step.store (1);
        // Holds the guard in place until the worker has finished, so that its allocation really
        // overlaps the ban on this thread.
        while (step.load() != 2)
            std::this_thread::yield();
    }
    worker.join();

    EXPECT_TRUE (workerAllowed);
    EXPECT_FALSE (workerThrew);
}

TEST(AllocationChecker, StateRecordsViolationWithoutPrinting)
{
    testing::internal::CaptureStderr();
    bool allowed = true;
    int violations = 0;
    {
        vost::ScopedAllocationCheck guard (1);
        // Asking under a guard is itself recorded as a violation, so the count is 1 with no
        // allocation made, and mode 1 prints no warning for it.
        allowed = vost::checkAllocationAllowed();
        violations = guard.getViolations();
    }
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_FALSE (allowed);
    EXPECT_EQ (violations, 1);
    // The violated flag outlives the guard that was in force when it was set.
    EXPECT_TRUE (vost::getThreadAllocationState().violated.load());
    EXPECT_TRUE (errors.empty()) << errors;
}
} // namespace
