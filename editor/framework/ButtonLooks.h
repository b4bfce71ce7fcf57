#pragma once

// The two flat button looks. V2Button draws the icon marker texts
// (IconMarkers.h) as pictures and any other text as text; V2TextButton draws
// text only (dialog buttons, the value buttons of the stepped selectors).
// Both fill the whole button in one colour: the on colour while the button is
// toggled on or held down, else the off colour. No border, no rounding, no
// change on hover.
//
// Threads: message thread only.

#include "editor/framework/LookAndFeel.h"

#include <array>
#include <memory>

namespace vost::LookAndFeel
{

// Text drawing shared by both looks: the text fitted into the button less its
// indents, at most two lines, squeezed to 0.6 of its width at most.
void drawButtonTextFitted (juce::Graphics&, juce::TextButton&, const juce::Font&);

class V2Button : public V2LookAndFeel
{
public:
    V2Button (const juce::Colour& onColour, const juce::Colour& offColour);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    enum Icon { power, settings, cancel, back, foldDown, dice, lock, openLock, numIcons };
    // The icon made from the resource, in its own colours (null if it could
    // not be made, which leaves marker buttons blank).
    const juce::Drawable* getIcon (Icon icon) const noexcept { return icons[static_cast<size_t> (icon)].get(); }

private:
    std::array<std::unique_ptr<juce::Drawable>, numIcons> icons;
};

class V2TextButton : public V2LookAndFeel
{
public:
    explicit V2TextButton (const juce::Colour& textOnColour);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

} // namespace vost::LookAndFeel
