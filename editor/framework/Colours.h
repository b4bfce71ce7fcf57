#pragma once

// The editor's colours: one process-wide table of 40 named colours that every
// look, panel and widget reads by name. The table is built in; the tree that
// lookups read is filled from it by initColourScheme when an editor is built.
// A name that is not in the tree gives magenta, so a misspelt key shows on
// screen instead of failing.
//
// Threads: message thread only.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace vost
{

// The built-in colours, in the order of the tree's children.
extern const std::vector<std::pair<juce::String, juce::Colour>> defaultColours;

// Type "colours"; one child per entry of defaultColours after initColourScheme,
// the child's type being the key and its property "colour" the colour's text.
extern juce::ValueTree colourScheme;

// Rebuilds colourScheme from defaultColours (calling it again gives the same
// contents).
void initColourScheme();

// The colour named key (case-sensitive), or magenta (FFFF00FF) when the tree
// has no such child.
juce::Colour getColour (const juce::String& key);

} // namespace vost
