/*
 * Shows one entry of a fixed text list and lets the user pick another. Button and arrow open the
 * same menu, which is refilled on each opening. Its answer arrives later in menuItemChosen, which
 * updates the selection before it calls onChange.
 */
#include "editor/framework/RangeControl.h"

#include "editor/framework/Colours.h"

namespace vost
{

V2RangeControl::V2RangeControl (CalveronAudioProcessorEditor*, const std::vector<std::string>& texts,
                                const juce::String& caption, const juce::Colour&)
    : buttonLook (getColour ("text")),
      menuArrow ("down", getColour ("text"), getColour ("buttonOn"), 0.75f),
      itemTexts (texts),
      fixedCaption (caption)
{
    menuArrow.onClick = [this] { showMenu(); };
    addAndMakeVisible (menuArrow);
    valueButton.setLookAndFeel (&buttonLook);
    setSelectedIndex (0);
    valueButton.onClick = [this] { showMenu(); };
    addAndMakeVisible (valueButton);
}

V2RangeControl::~V2RangeControl()
{
    // The looks are members that the button and the menu only refer to, so both let go of them
    // before the members are destroyed.
    valueButton.setLookAndFeel (nullptr);
    itemMenu.setLookAndFeel (nullptr);
}

void V2RangeControl::setSelectedIndex (int index)
{
    // An index outside the list is still stored, but the button keeps its former text.
    selectedIndex = index;
    if (fixedCaption.isNotEmpty())
        valueButton.setButtonText (fixedCaption);
    else if (index >= 0 && index < static_cast<int> (itemTexts.size()))
        valueButton.setButtonText (juce::String::fromUTF8 (itemTexts[static_cast<size_t> (index)].c_str()));
}

void V2RangeControl::populateMenu()
{
    itemMenu.clear();
    itemMenu.setLookAndFeel (&menuLook);
    // Ids start at 1 because JUCE reports a dismissed menu as 0: index 2 gets id 3, and
    // menuItemChosen subtracts the 1.
    for (size_t k = 0; k < itemTexts.size(); ++k)
        itemMenu.addItem (static_cast<int> (k) + 1, juce::String::fromUTF8 (itemTexts[k].c_str()), true,
                          fixedCaption.isEmpty() && static_cast<int> (k) == selectedIndex);
}

void V2RangeControl::showMenu()
{
    populateMenu();
    // The menu answers after this call has returned, when the control may already be deleted.
    juce::Component::SafePointer<V2RangeControl> safeThis (this);
    itemMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safeThis] (int result) {
                                if (safeThis != nullptr)
                                    safeThis->menuItemChosen (result);
                            });
}

void V2RangeControl::menuItemChosen (int result)
{
    if (result < 1)
        return;
    setSelectedIndex (result - 1);
    repaint();
    if (onChange)
        onChange (static_cast<float> (result - 1));
}

void V2RangeControl::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    valueButton.setBounds (0, 0, w - h - 2, h);
    menuArrow.setBounds (w - h - 2, 0, h, h);
}

} // namespace vost
