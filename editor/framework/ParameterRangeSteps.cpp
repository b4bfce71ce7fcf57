/*
 * Works out which whole numbers a stepped parameter offers and converts between them, normalised
 * values and texts. Stepping and the menu both take their bounds from offeredValues, which asks
 * offersRangeEnd about the last one. Everything is computed from the parameter passed in and
 * nothing is stored, so each call sees its current value.
 */
#include "editor/framework/ParameterRangeSteps.h"

#include <cmath>

namespace vost::parameterSteps
{

namespace
{
constexpr int maximumTextLength = 255;

// "97", "-12", "127.00": a number and nothing else.
bool isPlainNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The digit test rejects a lone sign or point, and the character test rejects texts such as
    // "-INF dB".
    return trimmed.isNotEmpty() && trimmed.containsOnly ("+-0123456789.")
           && trimmed.containsAnyOf ("0123456789");
}

int wholePart (float value)
{
    return static_cast<int> (value); // toward zero
}
} // namespace

bool isStepped (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return std::abs (range.interval - 1.0f) < 1.0e-6f && range.end > range.start;
}

bool offersRangeEnd (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto endText = parameter.getText (1.0f, maximumTextLength);
    // A range of 0 to 128 whose end reads "128" stops at 127. A choice ending at index 5 with the
    // name "32" keeps its end, since 32 is not 5.
    const bool wholeNumberSetting = isPlainNumber (endText)
                                    && std::abs (endText.getFloatValue() - range.end) < 1.0e-3f;
    return ! wholeNumberSetting;
}

OfferedValues offeredValues (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    OfferedValues values;
    values.first = wholePart (range.start);
    values.last = offersRangeEnd (parameter) ? wholePart (range.end) : wholePart (range.end - 1.0f);
    // Keeps one value on offer when taking off the end leaves none.
    if (values.last < values.first)
        values.last = values.first;
    return values;
}

float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

int stepDownValue (const juce::RangedAudioParameter& parameter)
{
    const int v = wholePart (plainValue (parameter)) - 1;
    const auto offered = offeredValues (parameter);
    return v < offered.first ? offered.first : v;
}

int stepUpValue (const juce::RangedAudioParameter& parameter)
{
    const int v = wholePart (plainValue (parameter)) + 1;
    const auto offered = offeredValues (parameter);
    return v > offered.last ? offered.last : v;
}

// Reads the leading whole number: "12.7" gives 12, and text that starts with no number gives 0.
int typedValue (const juce::String& text)
{
    return text.getIntValue();
}

float normalisedFor (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    // The bounds are those of the range itself, so a value above the last offered one but within
    // the range passes.
    return parameter.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, value)));
}

juce::String displayText (const juce::RangedAudioParameter& parameter, const std::vector<std::string>& itemTexts,
                          int value)
{
    juce::String text;
    // An index outside the item texts leaves the text empty.
    if (itemTexts.empty())
        text = parameter.getText (parameter.getValue(), maximumTextLength);
    else if (value >= 0 && static_cast<std::size_t> (value) < itemTexts.size())
        text = itemTexts[static_cast<std::size_t> (value)];

    // Only a leading slash shortens the text: "/a/b" becomes "b", while "a/b" stays.
    if (text.startsWithChar ('/'))
        text = text.fromLastOccurrenceOf ("/", false, false);
    return text;
}

std::vector<MenuEntry> menuEntries (const juce::RangedAudioParameter& parameter,
                                    const std::vector<std::string>& itemTexts)
{
    std::vector<MenuEntry> entries;
    const auto offered = offeredValues (parameter);
    const int current = wholePart (plainValue (parameter));
    juce::String previous;
    for (int v = offered.first; v <= offered.last; ++v)
    {
        auto text = parameter.getText (normalisedFor (parameter, static_cast<float> (v)), maximumTextLength);
        if (! itemTexts.empty() && v >= 0 && static_cast<std::size_t> (v) < itemTexts.size())
            text << " (" << juce::String (itemTexts[static_cast<std::size_t> (v)]) << ")";
        // A text equal to the one before ends the list there. The comparison starts from an empty
        // text, so an empty first text yields no entries.
        if (text == previous)
            break;
        entries.push_back ({ v + 1, text, v == current });
        previous = text;
    }
    return entries;
}

} // namespace vost::parameterSteps
