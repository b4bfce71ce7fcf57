#include "editor/framework/OnScreen.h"

namespace vost
{

bool OnScreen::isUncovered (const juce::Component& view)
{
    for (const auto* c = &view; c != nullptr; c = c->getParentComponent())
    {
        const auto* parent = c->getParentComponent();
        // A root off the desktop is only drawn into pictures, whatever its
        // own flag says.
        if (! c->isVisible() && (parent != nullptr || c->isOnDesktop()))
            return false;
        if (parent == nullptr)
            break;
        // The view's area in this parent's space (transforms included).
        const auto area = parent->getLocalArea (&view, view.getLocalBounds());
        for (int i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            const auto* front = parent->getChildComponent (i);
            if (front->isVisible() && front->isOpaque() && front->getBoundsInParent().contains (area))
                return false;
        }
    }
    return true;
}

bool OnScreen::windowIsMinimised (const juce::Component& view)
{
    // The last answer, for the window last asked about (the views of one
    // editor share its window).
    static const juce::ComponentPeer* peer = nullptr;
    static juce::uint32 askedAt = 0;
    static bool minimised = false;

    const auto* current = view.getPeer();
    if (current == nullptr)
        return false;
    const auto now = juce::Time::getMillisecondCounter();
    if (current != peer || now - askedAt >= minimisedCheckMilliseconds)
    {
        peer = current;
        askedAt = now;
        minimised = current->isMinimised();
    }
    return minimised;
}

bool OnScreen::canBeSeen (const juce::Component& view)
{
    return isUncovered (view) && ! windowIsMinimised (view);
}

} // namespace vost
