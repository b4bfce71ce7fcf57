/*
 * Turns a normalised parameter value into text to show or edit, and typed text back into a
 * normalised value. Both directions branch on the "%" unit: such values are scaled by 100 on the
 * way out and by 0.01 on the way in. Nothing is stored, and the typed path ends in the parameter's
 * own getValueForText.
 */
#include "editor/framework/ParameterKnobText.h"

#include "content/PresetDocument.h"

#include <cmath>

namespace vost::knobText
{

namespace
{
constexpr int maximumTextLength = 255;
constexpr float minusInfinityDecibels = -100.0f;

bool isPercent (const juce::RangedAudioParameter& parameter)
{
    return parameter.getLabel() == "%";
}

juce::String numberText (const juce::RangedAudioParameter& parameter, float normalisedValue)
{
    // The normalised value itself is scaled, so the figure is the real value only if the "%"
    // parameter's range is 0 to 1.
    if (isPercent (parameter))
        return juce::String (std::lround (normalisedValue * 100.0f));
    return parameter.getText (normalisedValue, maximumTextLength);
}
} // namespace

juce::String valueText (const juce::RangedAudioParameter& parameter, float normalisedValue, bool valueAvailable)
{
    if (! valueAvailable)
        return notAvailable;
    return numberText (parameter, normalisedValue) + parameter.getLabel();
}

juce::String valueTextForEditing (const juce::RangedAudioParameter& parameter, float normalisedValue,
                                  bool valueAvailable)
{
    if (! valueAvailable)
        return notAvailable;
    return numberText (parameter, normalisedValue);
}

juce::String textToParse (const juce::String& parameterId, const juce::RangedAudioParameter& parameter,
                          const juce::String& typedText)
{
    // toString already writes the "dB", so no unit is appended on this path.
    if (parameterId == "MASTER level" || parameterId == "loop level")
        return juce::Decibels::toString (static_cast<float> (presetdoc::readNumber (typedText)), 2, minusInfinityDecibels, true);
    // Rounding is not undone: 0.125 is shown as 13, and entering 13 gives 0.13.
    if (isPercent (parameter))
        return juce::String (presetdoc::readNumber (typedText) * 0.01);
    return typedText + parameter.getLabel();
}

float typedNormalisedValue (const juce::String& parameterId, const juce::RangedAudioParameter& parameter,
                            const juce::String& typedText)
{
    return parameter.getValueForText (textToParse (parameterId, parameter, typedText));
}

} // namespace vost::knobText
