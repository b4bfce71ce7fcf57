/*
 * Stores a tracker's name and callback, moving both arguments into members.
 */
#include "engine/instance_tracker.h"

#include <utility>

namespace Prism
{

InstanceTracker::InstanceTracker(std::string name, std::function<void()> callback)
    : name_(std::move(name)), callback_(std::move(callback))
{
}

} // namespace Prism
