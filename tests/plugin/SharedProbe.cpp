// Built as a shared object that uses the allocation checker; the test beside
// it checks which symbols it exports.
#include "plugin/AllocationChecker.h"

extern "C" __attribute__ ((visibility ("default"))) int probeAllocates()
{
    vost::setAllocationCheckMode (vost::getAllocationCheckMode());
    auto* value = new int (7);
    const int result = *value;
    delete value;
    return result;
}
