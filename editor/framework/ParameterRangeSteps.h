#pragma once

// The arithmetic of the stepped value selector (V2ParameterRange and the
// source selector built on it), kept apart from its components so it can be
// checked over every parameter of the tree.
//
// Stepped parameters come in two kinds here. Choice parameters run from 0 to
// n - 1 for n choices, so every whole value of the range is offered, the
// range end included. Whole-number settings ("bendup" 0 .. 97, "bpm"
// 20 .. 256, "ARP length" 1 .. 17) are built one past the last value the
// editor offers, so their range end is only reached by typing. A parameter
// counts as a whole-number setting when its text for the range end is that
// number written out ("97", "127.00"); any other text (a choice name) makes
// it a choice parameter.
//
// Threads: message thread (the texts come from the parameters' conversions,
// which allocate).

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace vost::parameterSteps
{

// Range interval of 1: the parameter takes whole values only.
bool isStepped (const juce::RangedAudioParameter& parameter);

// True for choice parameters, whose range end is a value the controls offer.
bool offersRangeEnd (const juce::RangedAudioParameter& parameter);

// The whole values a stepped control offers: from the integer part of the
// range start to lastOffered, both included.
struct OfferedValues
{
    int first = 0;
    int last = 0;
};
OfferedValues offeredValues (const juce::RangedAudioParameter& parameter);

// The parameter's current value in its own units.
float plainValue (const juce::RangedAudioParameter& parameter);

// The value one arrow press applies: one below or above the integer part of
// the current value, never outside the offered values.
int stepDownValue (const juce::RangedAudioParameter& parameter);
int stepUpValue (const juce::RangedAudioParameter& parameter);

// The value a typed text applies: its leading whole number (0 when it has
// none). Applying it clamps it to the whole range, so "150" sets 97 on
// "bendup".
int typedValue (const juce::String& text);

// The normalised value the parameter is set to for plain value v (snapped
// to the interval and clamped to the range).
float normalisedFor (const juce::RangedAudioParameter& parameter, float value);

// The text a stepped control shows. Without item texts it is the parameter's
// own text of its current value; with them the item at value. A source path
// ("/Synth/Saw Lead") shows its last component ("Saw Lead"); the path text
// carries no extension, so a dot in the name stays ("Pad 1.5").
juce::String displayText (const juce::RangedAudioParameter& parameter, const std::vector<std::string>& itemTexts,
                          int value);

// One entry of the value menu: its id is the value + 1 (0 means dismissed).
struct MenuEntry
{
    int itemId = 0;
    juce::String text;
    bool ticked = false;
};

// The value menu: every offered value with the parameter's text for it
// (and " (item)" when item texts are given), ticked at the current value.
// The list ends early where the text repeats the entry before it, the point
// where a conversion runs out of names.
std::vector<MenuEntry> menuEntries (const juce::RangedAudioParameter& parameter,
                                    const std::vector<std::string>& itemTexts);

} // namespace vost::parameterSteps
