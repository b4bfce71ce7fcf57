/*
 * Holds the built-in colour table and the lookup that turns a name into a colour. initColourScheme
 * copies the table into colourScheme as text, and getColour finds the child by name and parses
 * that text back. Until the first initColourScheme call the tree has no children, so lookups give
 * magenta; run it before building anything that reads colours.
 */
#include "editor/framework/Colours.h"

namespace vost
{

const std::vector<std::pair<juce::String, juce::Colour>> defaultColours {
    { "black", juce::Colour (0xff000000) },
    { "white", juce::Colour (0xffd2d3d5) },
    { "screenBackground", juce::Colour (0xff000000) },
    { "componentBackground", juce::Colour (0xff232323) },
    { "separator", juce::Colour (0xff454545) },
    { "menuBackground", juce::Colour (0xff2e3032) },
    { "listRowEven", juce::Colour (0xff1e1e20) },
    { "listRowOdd", juce::Colour (0xff27282b) },
    { "text", juce::Colour (0xffffffff) },
    { "textGrey", juce::Colour (0xffc5c7c9) },
    { "textDark", juce::Colour (0xff373737) },
    { "buttonBorder", juce::Colour (0xff141414) },
    { "buttonOn", juce::Colour (0xff8b5cf6) },
    { "buttonOff", juce::Colour (0xff606062) },
    { "waveBackground", juce::Colour (0xff000000) },
    { "matrixBackground", juce::Colour (0xff191919) },
    { "popupMenuBackground", juce::Colour (0xfff3f2ed) },
    { "popupMenuText", juce::Colour (0xff000000) },
    { "lfo", juce::Colour (0xfffe685f) },
    { "eg", juce::Colour (0xff77b893) },
    { "dialCap", juce::Colour (0xff5b5b5b) },
    { "dialIndicator", juce::Colour (0xffe6e6e6) },
    { "dialArcFill", juce::Colour (0xff000000) },
    { "dialFill", juce::Colour (0xff3282b8) },
    { "dialModFill", juce::Colour (0xffa72693) },
    { "source1", juce::Colour (0xff22d3ee) },
    { "source2", juce::Colour (0xfffd685e) },
    { "source3", juce::Colour (0xff999900) },
    { "source4", juce::Colour (0xff8b5cf6) },
    { "modTransform", juce::Colour (0xff22d3ee) },
    { "waveform", juce::Colour (0xff22d3ee) },
    { "waveStart", juce::Colour (0xffacdbdf) },
    { "waveEnd", juce::Colour (0xffacdbdf) },
    { "loop", juce::Colour (0xff77b893) },
    { "loopStart", juce::Colour (0xff77b893) },
    { "loopEnd", juce::Colour (0xff77b893) },
    { "playOn", juce::Colour (0xff77b893) },
    { "logoText", juce::Colour (0xffd797d3) },
    { "highlight", juce::Colour (0xfffefea9) },
    { "red", juce::Colour (0xfffd685e) },
};

juce::ValueTree colourScheme { "colours" };

void initColourScheme()
{
    // The new tree is filled completely before colourScheme is pointed at it, so old contents are
    // replaced, not added to. Copies of the old ValueTree handle held elsewhere keep the old
    // colours.
    juce::ValueTree tree ("colours");
    for (const auto& [key, colour] : defaultColours)
    {
        juce::ValueTree child { juce::Identifier (key) };
        // buttonOn, for example, is stored as the hexadecimal text ff8b5cf6, alpha first, which
        // fromString reads back unchanged.
        child.setProperty ("colour", colour.toString(), nullptr);
        tree.appendChild (child, nullptr);
    }
    colourScheme = tree;
}

juce::Colour getColour (const juce::String& key)
{
    // An Identifier must not be made from an empty string, so an empty key goes straight to
    // magenta.
    if (key.isNotEmpty())
    {
        const auto child = colourScheme.getChildWithName (juce::Identifier (key));
        if (child.isValid())
            return juce::Colour::fromString (child.getProperty ("colour").toString());
    }
    return juce::Colour (0xffff00ff);
}

} // namespace vost
