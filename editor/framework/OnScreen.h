#pragma once

// Whether an animated view (a scope, a meter) can be seen, asked on each of
// its timer's ticks so that it takes no data and repaints nothing while it
// cannot:
//   - it and every parent are visible (a page of a hidden tab, or a root
//     still hidden, is not; a root off the desktop, drawn only into
//     pictures, counts as visible);
//   - no visible opaque component in front of it (a later sibling of it or
//     of one of its parents, such as the preset browser laid over the
//     panels) covers it whole;
//   - its window is not minimised. Asking the window system costs a round
//     trip to the X server on Linux, so the answer is kept for
//     minimisedCheckMilliseconds, and shared by every view that asks about
//     the same window: a view wakes that much later after its window is
//     restored.
// JUCE's Component::isShowing asks the window system on every call, which is
// why the views do not use it on their ticks.
//
// Threads: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vost
{

class OnScreen
{
public:
    static constexpr juce::uint32 minimisedCheckMilliseconds = 250;

    // Visible, uncovered and in a window that is not minimised.
    bool canBeSeen (const juce::Component& view);

    // Visible and uncovered; asks nothing of the window system.
    static bool isUncovered (const juce::Component& view);

private:
    static bool windowIsMinimised (const juce::Component& view);
};

} // namespace vost
