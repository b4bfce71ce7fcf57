// The colour scheme: built-in values by name, magenta for unknown names, and
// a rebuild that replaces the tree instead of adding to it.

#include "editor/framework/Colours.h"

#include <gtest/gtest.h>

namespace
{

// Works on the one global tree vost::colourScheme through getColour, first while it holds no
// colours and then after initColourScheme has filled it. The tests share that tree, so each one
// sets it up for itself and does not depend on what another left behind.
TEST (ColourScheme, EveryKeyBeforeTheSchemeIsBuiltGivesMagenta)
{
    vost::colourScheme = juce::ValueTree ("colours");
    EXPECT_EQ (vost::getColour ("text").getARGB(), 0xffff00ffu);
    EXPECT_EQ (vost::getColour ("componentBackground").getARGB(), 0xffff00ffu);
}

TEST (ColourScheme, NamedColoursHaveTheirBuiltInValues)
{
    vost::initColourScheme();
    const std::pair<const char*, juce::uint32> cases[] {
        { "white", 0xffd2d3d5 },   // a light grey, not pure white
        { "text", 0xffffffff },
        { "componentBackground", 0xff232323 },
        { "buttonOn", 0xff8b5cf6 },
        { "dialModFill", 0xffa72693 },
        { "red", 0xfffd685e },
    };
    for (const auto& [key, argb] : cases)
        EXPECT_EQ (vost::getColour (key).getARGB(), argb) << key;
}

TEST (ColourScheme, UnknownOrDifferentlyCasedKeysGiveMagenta)
{
    vost::initColourScheme();
    // Keys have to match exactly: a capital letter or a trailing space is already enough to miss
    // "text".
    for (const char* key : { "Text", "whte", "", "text " })
        EXPECT_EQ (vost::getColour (key).getARGB(), 0xffff00ffu) << "'" << key << "'";
}

TEST (ColourScheme, RebuildingKeepsFortyEntriesInTableOrder)
{
    vost::initColourScheme();
    // The second call is the one under test: a rebuild that appended to the tree would leave 80
    // children instead of 40.
    vost::initColourScheme();
    ASSERT_EQ (vost::colourScheme.getNumChildren(), 40);
    ASSERT_EQ (vost::defaultColours.size(), 40u);
    for (int i = 0; i < 40; ++i)
    {
        const auto child = vost::colourScheme.getChild (i);
        EXPECT_EQ (child.getType().toString(), vost::defaultColours[static_cast<size_t> (i)].first);
        EXPECT_EQ (child.getProperty ("colour").toString(), vost::defaultColours[static_cast<size_t> (i)].second.toString());
    }
}

} // namespace
