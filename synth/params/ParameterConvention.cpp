#include "synth/params/ParameterConvention.h"

#include "content/PresetDocument.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>

namespace vost
{

long findChoiceIndex (const std::vector<std::string>& choices, const std::string& text)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == text)
            return static_cast<long> (i);

    std::cerr << "value not found '" << text << "'" << std::endl;
    return -1;
}

bool isMessageThread() noexcept
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager();
}

float decibelsFromText (const juce::String& text, float minusInfinityValue)
{
    auto pieces = juce::StringArray::fromTokens (text, " ", "");
    pieces.removeEmptyStrings();

    if (pieces.size() == 2)
    {
        if (pieces[0] == "-INF")
            return minusInfinityValue;
        return static_cast<float> (presetdoc::readNumber (pieces[0]));
    }

    // Any other shape is a linear gain.
    const auto gain = static_cast<float> (presetdoc::readNumber (text));
    if (gain > 0.0f)
        return std::max (20.0f * std::log10 (gain), minusInfinityDecibels);
    return minusInfinityDecibels;
}

juce::String decibelText (float decibels)
{
    // Also "-INF" for a value that is not a number: the comparison fails.
    if (! (decibels > minusInfinityDecibels))
        return "-INF dB";
    // Adding 0 turns -0 into +0, which would otherwise read "+-0.00 dB".
    return (decibels >= 0.0f ? "+" : "") + juce::String (decibels + 0.0f, 2) + " dB";
}

float decibelValue (const juce::String& text)
{
    return decibelsFromText (text, minusInfinityDecibels);
}

juce::String twoDecimalsText (float value)
{
    return juce::String (value + 0.0f, 2); // +0.0f: -0 reads "0.00", not "-0.00"
}

juce::String plainNumberText (float value)
{
    // Default floating-point notation with precision 6 is printf's "%g";
    // the classic locale keeps the decimal point a ".".
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << value + 0.0f; // -0 reads "0"
    return stream.str();
}

juce::String wholeNumberTruncatedText (float value)
{
    return juce::String (static_cast<int> (value));
}

juce::String wholeNumberRoundedText (float value)
{
    return plainNumberText (std::round (value));
}

float numberValue (const juce::String& text)
{
    return static_cast<float> (presetdoc::readNumber (text));
}

namespace
{
// The inverse of the exponential rate curve:
// inverseScale * ln (inverseSlope * t - inverseIntercept).
constexpr double inverseScale = 0.10449001;
constexpr double inverseSlope = 143.60527;
constexpr double inverseIntercept = 27.919334;
} // namespace

juce::String exponentialRateText (float value)
{
    return juce::String (exponentialRate::scale * std::exp (exponentialRate::exponent * value) + exponentialRate::floor, 2);
}

float exponentialRateValue (const juce::String& text)
{
    const double argument = inverseSlope * presetdoc::readNumber (text) - inverseIntercept;
    if (! (argument > 0.0))
        return std::numeric_limits<float>::lowest();
    return static_cast<float> (inverseScale * std::log (argument));
}

juce::String choiceText (const std::vector<std::string>& choices, float value)
{
    if (choices.empty())
        return "empty";

    // Rounded half away from zero, then kept inside the list; a negative or
    // NaN value cannot reach a tree-snapped parameter but must not index out
    // of bounds either.
    const double rounded = std::round (static_cast<double> (value));
    const double last = static_cast<double> (choices.size() - 1);
    const auto index = static_cast<std::size_t> (rounded >= last ? last : (rounded > 0.0 ? rounded : 0.0));
    return juce::String::fromUTF8 (choices[index].c_str());
}

juce::String choiceText (const NameList& choices, float value)
{
    return choiceText (*choices.snapshot(), value);
}

float choiceValue (const std::vector<std::string>& choices, const juce::String& text)
{
    return static_cast<float> (findChoiceIndex (choices, text.toStdString()));
}

float choiceValue (const NameList& choices, const juce::String& text)
{
    return choiceValue (*choices.snapshot(), text);
}

namespace
{
ValueTextConversion conversionOf (juce::String (*toText) (float), float (*toValue) (const juce::String&))
{
    return { toText, toValue };
}
} // namespace

ValueTextConversion decibelConversion() { return conversionOf (decibelText, decibelValue); }
ValueTextConversion twoDecimalsConversion() { return conversionOf (twoDecimalsText, numberValue); }
ValueTextConversion plainNumberConversion() { return conversionOf (plainNumberText, numberValue); }
ValueTextConversion wholeNumberTruncatedConversion() { return conversionOf (wholeNumberTruncatedText, numberValue); }
ValueTextConversion wholeNumberRoundedConversion() { return conversionOf (wholeNumberRoundedText, numberValue); }
ValueTextConversion exponentialRateConversion() { return conversionOf (exponentialRateText, exponentialRateValue); }

ValueTextConversion choiceConversion (const std::vector<std::string>& choices)
{
    const auto* list = &choices;
    return { [list] (float value) { return choiceText (*list, value); },
             [list] (const juce::String& text) { return choiceValue (*list, text); } };
}

ValueTextConversion choiceConversion (const NameList& choices)
{
    const auto* list = &choices;
    return { [list] (float value) { return choiceText (*list, value); },
             [list] (const juce::String& text) { return choiceValue (*list, text); } };
}

juce::NormalisableRange<float> choiceRange (const std::vector<std::string>& choices)
{
    return { 0.0f, static_cast<float> (choices.size()) - 1.0f, 1.0f, 1.0f };
}

juce::NormalisableRange<float> choiceRange (const NameList& choices)
{
    return choiceRange (*choices.snapshot());
}

float skewForCentre (float start, float end, float centre)
{
    return static_cast<float> (std::log (0.5) / std::log ((centre - start) / (end - start)));
}

namespace
{
// The parameter a range belongs to, known once it is created; the range's
// snapping reads its current value.
struct RangeOwner
{
    const juce::AudioParameterFloat* parameter = nullptr;
    float defaultValue = 0.0f;
};
} // namespace

juce::RangedAudioParameter* createParameter (juce::AudioProcessorValueTreeState& tree, const ParameterSpec& spec)
{
    // Every value that enters a parameter, from a host (normalised or plain),
    // the tree's state or a text, passes the range's snapping. A value that
    // is not finite gives the parameter's current value back, so the
    // parameter keeps it and nothing that reads the parameter ever sees it.
    // Finite values map and snap as a plain range with this skew and
    // interval does (never symmetric): to the interval, limited to start .. end.
    auto owner = std::make_shared<RangeOwner>();
    owner->defaultValue = spec.defaultValue;
    const float skew = spec.range.skew;
    const float interval = spec.range.interval;
    juce::NormalisableRange<float> range (
        spec.range.start, spec.range.end,
        [skew] (float start, float end, float proportion) {
            if (skew != 1.0f && proportion > 0.0f)
                proportion = std::exp (std::log (proportion) / skew);
            return start + (end - start) * proportion;
        },
        [skew] (float start, float end, float value) {
            const float proportion = juce::jlimit (0.0f, 1.0f, (value - start) / (end - start));
            return skew == 1.0f ? proportion : std::pow (proportion, skew);
        },
        [owner, interval] (float start, float end, float value) {
            if (! std::isfinite (value))
            {
                const auto* parameter = owner->parameter;
                return parameter != nullptr ? parameter->get() : owner->defaultValue;
            }
            if (interval > 0.0f)
                value = start + interval * std::floor ((value - start) / interval + 0.5f);
            return (value <= start || end <= start) ? start : (value >= end ? end : value);
        });
    range.interval = interval;
    range.skew = skew;

    auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                          .withLabel (spec.label)
                          .withStringFromValueFunction ([toText = spec.conversion.toText] (float value, int) { return toText (value); })
                          .withValueFromStringFunction (spec.conversion.toValue)
                          .withMeta (spec.meta)
                          .withAutomatable (spec.automatable)
                          .withDiscrete (false)
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withBoolean (false);

    auto parameter = std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
        juce::ParameterID { spec.id, 1 }, spec.name, range, spec.defaultValue, attributes);
    owner->parameter = parameter.get();
    return tree.createAndAddParameter (std::move (parameter));
}

} // namespace vost
