#pragma once

#include <functional>
#include <string>

namespace Prism
{

// One static tracker per engine class ("Prism::Audio", "Prism::StdioIn", ...),
// constructed during static initialisation of the class's source file. The
// class's constructors and destructors call the hooks; they record nothing
// today, so the hooks are free to call from any thread, audio thread included.
// They are the single place to add leak counting for a debugging session.
class InstanceTracker
{
public:
    InstanceTracker(std::string name, std::function<void()> callback = {});

    void register_instance(const void*) {}
    void unregister_instance(const void*) {}

    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::function<void()> callback_; // empty for every tracker of the engine
};

} // namespace Prism
