#pragma once

// A choice over a fixed list of texts, bound to no parameter: a button that
// shows the selected item (or a fixed caption), a down arrow beside it, and a
// popup menu of all items. The owner hears a choice through onChange and sets
// the shown item itself (setSelectedIndex) when its own state changes.
//
// Threads: message thread only.

#include "editor/framework/ArrowButton.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/PopupMenuLook.h"

#include <functional>
#include <string>
#include <vector>

class CalveronAudioProcessorEditor;

namespace vost
{

class V2RangeControl : public juce::Component
{
public:
    // The editor and the colour are accepted for the callers' sake and not
    // used. Without a caption the list needs at least one item.
    V2RangeControl (CalveronAudioProcessorEditor* editor, const std::vector<std::string>& itemTexts,
                    const juce::String& fixedCaption, const juce::Colour& colour);
    ~V2RangeControl() override;

    void resized() override;
    // Fills the item menu: ids 1 to the number of items, the selected one
    // ticked when there is no caption.
    virtual void populateMenu();

    // Shows the item (or the caption); does not call onChange.
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    // Opens the menu asynchronously; the choice arrives in menuItemChosen.
    void showMenu();
    // The menu's answer: 0 (dismissed) does nothing, n selects item n - 1
    // and calls onChange with it.
    void menuItemChosen (int result);

    std::function<void (float)> onChange;

    juce::TextButton& getValueButton() noexcept { return valueButton; }
    V2CustomArrowButton& getMenuArrow() noexcept { return menuArrow; }
    juce::PopupMenu& getItemMenu() noexcept { return itemMenu; }

private:
    LookAndFeel::V2TextButton buttonLook;
    LookAndFeel::V2PopupMenu menuLook { 18.0f };
    V2CustomArrowButton menuArrow;
    juce::TextButton valueButton;
    juce::PopupMenu itemMenu;
    std::vector<std::string> itemTexts;
    int selectedIndex = 0;
    juce::String fixedCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2RangeControl)
};

} // namespace vost
