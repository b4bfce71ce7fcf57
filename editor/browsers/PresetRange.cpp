/*
 * Shows the current preset name on a toggling button and steps through programs with two arrows.
 * Both arrows go through step, which asks the processor for a neighbouring program, while the name
 * is pulled by presetLoaded from the constructor, from load notifications and from the timer.
 */
#include "editor/browsers/PresetRange.h"

#include "editor/framework/Colours.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

V2PresetRange::V2PresetRange (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : editor (editorToUse),
      processor (processorToUse),
      look (getColour ("text")),
      downButton ("down", getColour ("text"), getColour ("buttonOn"), 0.0f),
      upButton ("up", getColour ("text"), getColour ("buttonOn"), 0.5f)
{
    createControls();
    startTimerHz (refreshHz);
}

V2PresetRange::~V2PresetRange()
{
    stopTimer();
    nameButton.setLookAndFeel (nullptr);
}

void V2PresetRange::createControls()
{
    downButton.onClick = [this] { step (-1); };
    addAndMakeVisible (downButton);

    nameButton.setLookAndFeel (&look);
    presetLoaded();
    nameButton.setClickingTogglesState (true);
    nameButton.setToggleState (false, juce::dontSendNotification);
    // The button flips its toggle state before onClick runs, so the handler can already read the
    // new state.
    nameButton.onClick = [this] {
        if (onNameClicked)
            onNameClicked();
    };
    addAndMakeVisible (nameButton);

    upButton.onClick = [this] { step (1); };
    addAndMakeVisible (upButton);
}

void V2PresetRange::step (int direction)
{
    if (processor == nullptr)
        return;
    // The processor ignores a negative index, and the content manager an
    // index past the list's end: the arrows stop at both ends.
    processor->setCurrentProgram (processor->getCurrentProgram() + direction);
}

void V2PresetRange::presetLoaded()
{
    if (processor != nullptr && processor->presetManager != nullptr)
        nameButton.setButtonText (processor->presetManager->getCurrentPresetName());
}

void V2PresetRange::timerCallback()
{
    presetLoaded();
}

void V2PresetRange::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Each arrow takes a tenth of the width, rounded down, and the name gets the rest less two
    // one-pixel gaps. At w = 200, c is 20: the name covers 0 to 158, the arrows 159 to 179 and 180
    // to 200.
    const int c = static_cast<int> (0.1 * w);
    nameButton.setBounds (0, 0, w - 2 * c - 2, h);
    downButton.setBounds (nameButton.getRight() + 1, 0, c, h);
    upButton.setBounds (downButton.getRight() + 1, 0, c, h);
}

} // namespace vost
