#pragma once

#include "plugin/AllocationChecker.h"

#include <new>

namespace vost::test
{

// Runs work on this thread with allocation forbidden; true when it allocated.
template <typename Work>
bool allocatesDuring(Work&& work)
{
    bool allocated = false;
    {
        ScopedAllocationCheck noAllocation;
        try
        {
            work();
        }
        catch (const std::bad_alloc&)
        {
            allocated = true;
        }
    }
    return allocated;
}

} // namespace vost::test
