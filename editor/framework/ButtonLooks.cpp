/*
 * Draws the editor's flat buttons in two looks that share the background fill, the text colour
 * rule and the text fitting. V2Button also compares the button's text with the icon markers and
 * draws a picture in place of a match, while V2TextButton draws plain text only. Colours are set
 * in the constructors and read back through the button's findColour, so a colour set on a single
 * button wins over the look's. The icons are parsed once per V2Button and copied for each paint.
 */
#include "editor/framework/ButtonLooks.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"

#include <BinaryData.h>

namespace vost::LookAndFeel
{

namespace
{

// Gives null when the data is not valid XML; drawButtonText copes with a missing icon.
std::unique_ptr<juce::Drawable> iconFromSvg (const char* data, int size)
{
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (data, size));
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

// JUCE already passes the "on" colour as the background of a toggled button, so only the pressed
// state needs handling here.
void fillButton (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool down)
{
    g.setColour (down ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour);
    g.fillRect (button.getLocalBounds());
}

// The colour text and icons of this paint are drawn in.
juce::Colour textColourOf (juce::TextButton& button)
{
    // The toggle state picks the colour, and a disabled button gets it at half opacity.
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    return colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
}

} // namespace

// Fits the text on at most two lines, squeezing it to no less than 0.6 of its width before it is
// cut short.
void drawButtonTextFitted (juce::Graphics& g, juce::TextButton& button, const juce::Font& font)
{
    g.setFont (font);
    const int yIndent = button.proportionOfHeight (0.1f);
    // A 70 x 20 button has a vertical indent of 2 and a corner size of 10, so each side indent is
    // 10 / 2 = 5 and the text gets 60 px. A side joined to another button has its indent halved,
    // here to 10 / 4 = 2.
    const int cornerSize = juce::jmin (button.getWidth(), button.getHeight()) / 2;
    // Buttons 5 px high or less have no vertical indent and get no side
    // indents either (the indents divide by it).
    const int leftIndent = yIndent > 0 ? cornerSize / (button.isConnectedOnLeft() ? 2 * yIndent : yIndent) : 0;
    const int rightIndent = yIndent > 0 ? cornerSize / (button.isConnectedOnRight() ? 2 * yIndent : yIndent) : 0;
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - 2 * yIndent, juce::Justification::centred, 2, 0.6f);
}

V2Button::V2Button (const juce::Colour& onColour, const juce::Colour& offColour)
{
    setColour (juce::TextButton::buttonOnColourId, onColour);
    setColour (juce::TextButton::buttonColourId, offColour);
    // Both states share one text colour, so a toggled button differs only by its background.
    setColour (juce::TextButton::textColourOffId, getColour ("text"));
    setColour (juce::TextButton::textColourOnId, getColour ("text"));

    icons[power] = iconFromSvg (BinaryData::power_settings_new_black_24dp_svg, BinaryData::power_settings_new_black_24dp_svgSize);
    icons[settings] = iconFromSvg (BinaryData::settings_black_24dp_svg, BinaryData::settings_black_24dp_svgSize);
    icons[cancel] = iconFromSvg (BinaryData::cancel_black_24dp_svg, BinaryData::cancel_black_24dp_svgSize);
    icons[back] = iconFromSvg (BinaryData::arrow_back_svg, BinaryData::arrow_back_svgSize);
    icons[foldDown] = iconFromSvg (BinaryData::double_arrow_down_svg, BinaryData::double_arrow_down_svgSize);
    icons[dice] = iconFromSvg (BinaryData::dice_svg, BinaryData::dice_svgSize);
    icons[lock] = iconFromSvg (BinaryData::lock_black_24dp_svg, BinaryData::lock_black_24dp_svgSize);
    icons[openLock] = iconFromSvg (BinaryData::lock_open_black_24dp_svg, BinaryData::lock_open_black_24dp_svgSize);
}

void V2Button::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                     bool, bool down)
{
    fillButton (g, button, backgroundColour, down);
}

// Half the button's height but at least 14: a height of 40 gives 20, a height of 20 gives 14.
juce::Font V2Button::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return embeddedFont (juce::jmax (static_cast<float> (buttonHeight) * 0.5f, 14.0f));
}

void V2Button::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto c = textColourOf (button);
    g.setColour (c);

    struct MarkerDrawing
    {
        const juce::String& marker;
        Icon icon;
        juce::Colour blackBecomes;
        juce::Colour whiteBecomes; // transparent: no second recolouring
        bool reduced;
        bool centred;
    };
    const auto none = juce::Colours::transparentBlack;
    // One row per marker. A new icon needs its row here and its picture loaded in the constructor.
    // The dice row has no recolouring, so that picture keeps its own colours.
    const MarkerDrawing drawings[] {
        { icons::powerMarker, power, c, none, true, false },
        { icons::settingsMarker, settings, getColour ("text"), none, false, false },
        { icons::cancelRedMarker, cancel, c, getColour ("red"), true, true },
        { icons::backRedMarker, back, c, getColour ("red"), true, true },
        { icons::cancelGreyMarker, cancel, c, getColour ("textGrey"), true, true },
        { icons::foldDownMarker, foldDown, getColour ("text"), none, true, true },
        { icons::lockedMarker, lock, c, none, true, true },
        { icons::unlockedMarker, openLock, c, none, true, true },
        { icons::diceMarker, dice, none, none, false, false },
    };

    const auto& text = button.getButtonText();
    for (const auto& drawing : drawings)
    {
        // The whole text must equal the marker; a marker inside a longer text is drawn as ordinary
        // text.
        if (text != drawing.marker)
            continue;

        if (drawing.icon == foldDown)
            g.drawRoundedRectangle (button.getLocalBounds().toFloat(), 4.0f, 2.0f);

        const auto* icon = getIcon (drawing.icon);
        // Returning here leaves the button without a picture, but keeps the raw marker from
        // showing as text.
        if (icon == nullptr)
            return;

        // A recoloured copy of the resource picture for this paint.
        auto copy = icon->createCopy();
        // replaceColour alters the drawing itself, so the stored icon has to stay untouched or the
        // next paint would find no black left to replace.
        if (! drawing.blackBecomes.isTransparent())
            copy->replaceColour (juce::Colours::black, drawing.blackBecomes);
        if (! drawing.whiteBecomes.isTransparent())
            copy->replaceColour (juce::Colours::white, drawing.whiteBecomes);

        auto area = button.getLocalBounds();
        // Leaves 2 px free on each side: an 18 px square button gets a 14 px icon, and one of 4 px
        // or less gets none.
        if (drawing.reduced)
            area = area.reduced (2).withWidth (juce::jmax (0, button.getWidth() - 4)).withHeight (juce::jmax (0, button.getHeight() - 4));
        if (area.isEmpty())
            return;
        // Centred icons keep their proportions; the others are stretched to the area.
        copy->drawWithin (g, area.toFloat(),
                          drawing.centred ? juce::RectanglePlacement::centred : juce::RectanglePlacement::stretchToFit,
                          1.0f);
        return;
    }

    drawButtonTextFitted (g, button, getTextButtonFont (button, button.getHeight()));
}

V2TextButton::V2TextButton (const juce::Colour& textOnColour)
{
    setColour (juce::TextButton::buttonColourId, getColour ("buttonOff"));
    setColour (juce::TextButton::buttonOnColourId, getColour ("buttonOn"));
    setColour (juce::TextButton::textColourOffId, getColour ("text"));
    setColour (juce::TextButton::textColourOnId, textOnColour);
}

void V2TextButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                         bool, bool down)
{
    fillButton (g, button, backgroundColour, down);
}

// Agrees with V2Button from a height of 14 up, but never exceeds the button below that: a height
// of 10 gives 10 here and 14 there.
juce::Font V2TextButton::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    const auto half = static_cast<float> (buttonHeight) * 0.5f;
    return embeddedFont (half >= 14.0f ? half : juce::jmin (static_cast<float> (buttonHeight), 14.0f));
}

// Does no marker lookup, so a button that shows an icon needs V2Button as its look.
void V2TextButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (textColourOf (button));
    drawButtonTextFitted (g, button, getTextButtonFont (button, button.getHeight()));
}

} // namespace vost::LookAndFeel
