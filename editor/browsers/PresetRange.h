#pragma once

// The menu bar's preset field: the current preset's name on a wide button,
// with two arrows on its right that load the previous or the next preset of
// the current bank (the bank's "All" list, as the processor's programs
// count). The arrows do not wrap. A click on the name flips the button and
// calls onNameClicked, where the menu bar opens or closes the preset browser;
// the button's toggle state mirrors whether the browser is open.
//
// The name follows every preset load through the content manager's listener
// (the menu bar registers the selector) and, 30 times a second, the content
// manager's current name, which catches renames that come without a load.
//
// Threads: message thread only.

#include "editor/framework/ArrowButton.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/PresetLoadListener.h"

#include <functional>

class CalveronAudioProcessor;
class CalveronAudioProcessorEditor;

namespace vost
{

class V2PresetRange : public juce::Component, public PresetLoadListener, private juce::Timer
{
public:
    static constexpr int refreshHz = 30;

    V2PresetRange (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2PresetRange() override;

    void resized() override;
    // Shows the content manager's current preset name.
    void presetLoaded() override;

    // Loads the previous (-1) or next (+1) program of the current bank.
    void step (int direction);

    std::function<void()> onNameClicked;

    CalveronAudioProcessorEditor* editor;
    CalveronAudioProcessor* processor;
    LookAndFeel::V2TextButton look;
    V2CustomArrowButton downButton;
    V2CustomArrowButton upButton;
    juce::TextButton nameButton;

private:
    void createControls();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2PresetRange)
};

} // namespace vost
