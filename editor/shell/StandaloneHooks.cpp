/*
 * Keeps the one hooks object, built on the first call.
 */
#include "editor/shell/StandaloneHooks.h"

namespace vost
{

StandaloneHooks& standaloneHooks()
{
    static StandaloneHooks hooks;
    return hooks;
}

} // namespace vost
