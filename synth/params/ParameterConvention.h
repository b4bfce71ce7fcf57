#pragma once

// How every owner of host-visible parameters creates them: one record per
// parameter (ParameterSpec) handed to createParameter, ranges built with
// choiceRange / skewForCentre, and texts from one of the conversion families
// below. Presets store every value as its display text, so these conversions
// are also the textual form of every value in a preset file.
//
// Threads: the conversions allocate and run on the host's, the editor's or
// the preset code's thread, never in the render path. createParameter runs
// once per parameter while the processor is constructed.

#include "synth/params/Vocabulary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <vector>

namespace vost
{

// ---- Free helpers shared with the effects ----------------------------------

// Index of the first item equal to text (byte-wise, case-sensitive), or -1.
// On -1 writes "value not found '<text>'" and a line end to std::cerr and
// flushes it. Any thread.
long findChoiceIndex (const std::vector<std::string>& choices, const std::string& text);

// Level in dB from a text: "<number> dB" gives the number, "-INF dB" gives
// minusInfinityValue; any other shape is read as a linear gain g and gives
// max (20 log10 g, -100), or -100 when g <= 0. Any thread.
float decibelsFromText (const juce::String& text, float minusInfinityValue);

// Whether the calling thread is the message thread (or holds the message
// manager's lock); true when there is no message manager, for then no other
// thread can take work over. Parameter handlers ask it to decide whether a
// change may wait, allocate or notify now or must be handed to the message
// thread. Any thread: takes no lock (JUCE's isThisTheMessageThread does).
bool isMessageThread() noexcept;

// ---- Conversion families ---------------------------------------------------
// Each takes or gives the plain (range-unit) value. Numbers are written with
// a decimal point whatever the user's locale.

// Floor of every decibel range in the system; at or below it the text is "-INF dB".
constexpr float minusInfinityDecibels = -100.0f;

juce::String decibelText (float decibels);             // "+0.00 dB", "-6.00 dB", "-INF dB"
float decibelValue (const juce::String& text);         // decibelsFromText (text, -100)

juce::String twoDecimalsText (float value);            // "0.50", "-1.00"
juce::String plainNumberText (float value);            // "48", "0.251969", "1e+07"
juce::String wholeNumberTruncatedText (float value);   // toward zero: 13.9 -> "13"
juce::String wholeNumberRoundedText (float value);     // halves away from zero: 499.6 -> "500"

// Any text read as a number: leading blanks and a sign accepted, anything after
// the number ignored, no number gives 0.
float numberValue (const juce::String& text);

// The exponential rate curve: Hz = scale * e^(exponent * v) + floor maps a
// normalised 0..1 control onto about 0.2 .. 100 Hz. The LFOs and the
// matrix's random source run at this rate; the texts below show it.
namespace exponentialRate
{
    inline constexpr double scale = 0.006963533;
    inline constexpr double exponent = 9.570292;
    inline constexpr double floor = 0.1944172;
}

// Rate in Hz over a normalised 0..1 control: 0.5 -> "1.03".
juce::String exponentialRateText (float value);
// Inverse of exponentialRateText; texts at or below 0.1944172 (no inverse)
// give the lowest float, which the tree clamps to the range's start.
float exponentialRateValue (const juce::String& text);

// Item at the value rounded half away from zero, limited to the list;
// "empty" for an empty list.
juce::String choiceText (const std::vector<std::string>& choices, float value);
juce::String choiceText (const NameList& choices, float value);
// Index of the item (findChoiceIndex), as a float; -1 when absent.
float choiceValue (const std::vector<std::string>& choices, const juce::String& text);
float choiceValue (const NameList& choices, const juce::String& text);

// A matched pair of conversions, as the parameter record takes them.
struct ValueTextConversion
{
    std::function<juce::String (float)> toText;
    std::function<float (const juce::String&)> toValue;
};

ValueTextConversion decibelConversion();
ValueTextConversion twoDecimalsConversion();
ValueTextConversion plainNumberConversion();
ValueTextConversion wholeNumberTruncatedConversion();
ValueTextConversion wholeNumberRoundedConversion();
ValueTextConversion exponentialRateConversion();
// The list is referenced, not copied: vocabulary lists live for the whole
// process. A NameList is read afresh (under its lock) at every conversion,
// so a refilled list shows its new texts.
ValueTextConversion choiceConversion (const std::vector<std::string>& choices);
ValueTextConversion choiceConversion (const NameList& choices);

// ---- Ranges ----------------------------------------------------------------

// 0 .. items - 1, interval 1, skew 1; taken from the list's size now.
juce::NormalisableRange<float> choiceRange (const std::vector<std::string>& choices);
juce::NormalisableRange<float> choiceRange (const NameList& choices);

// Skew that puts `centre` in the middle of the normalised travel:
// ln 0.5 / ln ((centre - start) / (end - start)).
float skewForCentre (float start, float end, float centre);

// ---- Creation ----------------------------------------------------------------

// One parameter as its owner describes it. Ids: "<prefix> <lower-case name>"
// for module parameters ("FLT1 cutoff"), bare for the global ones.
struct ParameterSpec
{
    juce::String id;
    juce::String name;                     // display name, "FLT1 Cutoff"
    juce::String label;                    // unit text or empty: "bpm", "%", "ms", "Hz"
    juce::NormalisableRange<float> range;  // never symmetric-skewed
    float defaultValue = 0.0f;             // plain value
    ValueTextConversion conversion;
    bool meta = false;
    bool automatable = true;
};

// Creates the parameter (id version hint 1, not discrete, generic category,
// not boolean) and hands it to the tree, which owns it. Returns the tree's
// pointer, or null when the id already exists. Message thread, during
// construction, before the tree gets its state.
juce::RangedAudioParameter* createParameter (juce::AudioProcessorValueTreeState& tree, const ParameterSpec& spec);

} // namespace vost
