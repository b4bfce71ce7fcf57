#pragma once

// Runs the message thread's queue from a test (the test's thread is the
// message thread): JUCE's own dispatch loop is not compiled in (no modal
// loops), so the one-message step of its Linux event loop is called directly.

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's Linux event loop: handles what is pending and returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vost::test
{

// Dispatches messages until done() is true; false when timeoutMs passed first.
inline bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32 (timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::dispatchNextMessageOnSystemQueue (true);
        juce::Thread::sleep (1);
    }
    return true;
}

} // namespace vost::test
