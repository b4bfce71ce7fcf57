#pragma once

// Runs a job on the message thread and waits for it. At once on the caller's
// thread when that is the message thread, when there is no message manager
// at all, or when the caller holds the message thread (a processor being
// made on a host's thread does): waiting for it then would never end.
// Never on the audio thread.

#include <juce_events/juce_events.h>

#include <type_traits>

namespace vost
{

template <typename Job>
void runOnMessageThread (Job&& job)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
    {
        job();
        return;
    }
    struct Call
    {
        static void* run (void* context)
        {
            (*static_cast<std::remove_reference_t<Job>*> (context))();
            return nullptr;
        }
    };
    messageManager->callFunctionOnMessageThread (&Call::run, (void*) &job);
}

} // namespace vost
