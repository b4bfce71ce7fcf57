#pragma once

// The look of the editor's popup menus: light menus with dark text, the
// "buttonOn" colour behind the highlighted item, items in the embedded
// typeface at a height each user chooses. Everything else is JUCE's.
//
// Threads: message thread only.

#include "editor/framework/LookAndFeel.h"

namespace vost::LookAndFeel
{

class V2PopupMenu : public V2LookAndFeel
{
public:
    explicit V2PopupMenu (float fontHeight);

    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    const float fontHeight;
};

} // namespace vost::LookAndFeel
