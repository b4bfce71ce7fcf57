/*
 * Draws a label as background, fitted text and outline, with text and outline at half strength
 * when it is disabled; V2Label supplies the font that drawLabel asks for through getLabelFont.
 */
#include "editor/framework/LabelLooks.h"

namespace vost::LookAndFeel
{

V2LabelBasic::V2LabelBasic (const juce::Colour& textColour)
{
    setColour (juce::Label::textColourId, textColour);
}

void V2LabelBasic::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the label's TextEditor child shows the text, so the text is not drawn here as
    // well.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, area.getHeight()), label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

V2Label::V2Label (const juce::Colour& textColour, bool scale)
    : V2LabelBasic (textColour), scaleWithHeight (scale)
{
}

// With scaling, the font is half the label's height once that reaches 16, else 16 but no taller
// than the label: heights of 40, 24 and 10 give 20, 16 and 10.
juce::Font V2Label::getLabelFont (juce::Label& label)
{
    if (! scaleWithHeight)
        return embeddedFont (16.0f);
    const auto h = static_cast<float> (label.getHeight());
    return embeddedFont (h * 0.5f >= 16.0f ? h * 0.5f : juce::jmin (h, 16.0f));
}

} // namespace vost::LookAndFeel
