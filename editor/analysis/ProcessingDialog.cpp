/*
 * Draws a dimmed wait box and keeps its spinner moving: while the dialog is visible, its timer
 * repaints it, and with it the background child that draws the spinner. The label and the button
 * are children of that background, which fills the dialog, so both share the dialog's coordinates.
 */
#include "editor/analysis/ProcessingDialog.h"

#include "editor/framework/Colours.h"
#include "editor/framework/LookAndFeel.h"

namespace vost
{

namespace processingDialog
{
constexpr int frameRate = 30;  // animation frames per second
constexpr int spinnerSize = 44;
} // namespace processingDialog

void V2ProcessingBackgroundComponent::paint (juce::Graphics& g)
{
    // Lies over the dialog's own fill of the same strength, so the two together hide 1 - 0.6 x 0.6
    // = 64 percent of what is behind.
    g.fillAll (getColour ("black").withAlpha (0.4f));
    g.setColour (getColour ("black"));
    g.drawRect (getLocalBounds(), 1);
    const int half = processingDialog::spinnerSize / 2;
    getLookAndFeel().drawSpinningWaitAnimation (g, juce::Colour (0xff808080), getWidth() / 2 - half,
                                                getHeight() / 2 - half, processingDialog::spinnerSize,
                                                processingDialog::spinnerSize);
}

V2ProcessingDialogComponent::V2ProcessingDialogComponent() : look (getColour ("text"))
{
    label.setFont (LookAndFeel::embeddedFont (18.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, getColour ("text"));
    cancelButton.setLookAndFeel (&look);
    cancelButton.onClick = [this] {
        // Only sets the thread's exit flag and returns at once, so the message thread does not
        // wait for the worker. Without a worker the click does nothing.
        if (thread != nullptr)
            thread->signalThreadShouldExit();
    };
    background.addAndMakeVisible (label);
    background.addAndMakeVisible (cancelButton);
    addAndMakeVisible (background);
    juce::Component::setVisible (false);
}

V2ProcessingDialogComponent::~V2ProcessingDialogComponent()
{
    stopTimer();
    // JUCE expects that no component still refers to a LookAndFeel when it is destroyed; detaching
    // here keeps that true whatever the order of the members.
    cancelButton.setLookAndFeel (nullptr);
}

void V2ProcessingDialogComponent::setText (const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
}

void V2ProcessingDialogComponent::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (shouldBeVisible)
        startTimerHz (processingDialog::frameRate);
    else
        stopTimer();
}

void V2ProcessingDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("black").withAlpha (0.4f));
}

void V2ProcessingDialogComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    background.setBounds (0, 0, w, h);
    label.setBounds (0, 0, w, 40);
    // Centred, with 24 pixels left below the button.
    cancelButton.setBounds (w / 2 - 35, h - 48, 70, 24);
}

void V2ProcessingDialogComponent::timerCallback()
{
    repaint();
}

} // namespace vost
