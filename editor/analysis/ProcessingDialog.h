#pragma once

// The sample editor's modal progress box: it dims the whole editor, shows a
// line of text ("Finding Loops..."), a spinning wait animation and "Cancel",
// which asks the worker thread set in `thread` to stop. The box never hides
// itself: the owner hides it when the worker's result arrives.
//
// Threads: message thread only. `thread` is set by the owner to each new
// worker and cleared before that worker is destroyed.

#include "editor/framework/ButtonLooks.h"

namespace vost
{

class V2ProcessingBackgroundComponent : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
};

class V2ProcessingDialogComponent : public juce::Component, private juce::Timer
{
public:
    V2ProcessingDialogComponent();
    ~V2ProcessingDialogComponent() override;

    void setText (const juce::String& text);
    // Showing starts the 30 Hz animation timer, hiding stops it.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    LookAndFeel::V2TextButton look;
    V2ProcessingBackgroundComponent background;
    juce::Label label;
    juce::TextButton cancelButton { "Cancel" };
    juce::Thread* thread = nullptr; // not owned; the worker "Cancel" stops

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ProcessingDialogComponent)
};

} // namespace vost
