#include "editor/framework/PopupMenuLook.h"

#include "editor/framework/Colours.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vost::LookAndFeel
{

V2PopupMenu::V2PopupMenu (float height) : fontHeight (height)
{
    setColour (juce::PopupMenu::backgroundColourId, getColour ("popupMenuBackground"));
    setColour (juce::PopupMenu::textColourId, getColour ("popupMenuText"));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, getColour ("buttonOn"));
}

juce::Font V2PopupMenu::getPopupMenuFont()
{
    return embeddedFont (fontHeight);
}

juce::Component* V2PopupMenu::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Only an Audio Unit v3 host needs menus inside the plug-in's window;
    // JUCE's own answer holds for every other wrapper.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_AudioUnitv3
        && options.getParentComponent() == nullptr && options.getTargetComponent() != nullptr)
        return options.getTargetComponent()->getTopLevelComponent();
    return juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

} // namespace vost::LookAndFeel
