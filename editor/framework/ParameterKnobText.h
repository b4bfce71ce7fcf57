#pragma once

// The texts of the parameter knob (V2ParameterKnob): the value it shows under
// the dial, the value it puts into the text field, and the text a typed
// entry is read from. Kept apart from the component so every parameter kind
// can be checked without a window.
//
// Threads: message thread (the parameters' conversions allocate).

#include <juce_audio_processors/juce_audio_processors.h>

namespace vost::knobText
{

// What every value text reads while the value is not available.
inline const juce::String notAvailable { "n / a" };

// The value text for a normalised value: a "%" parameter shows the value
// times 100 as a whole number, halves away from zero ("13%" at 0.125); any
// other parameter its own text followed directly by its unit ("120bpm").
juce::String valueText (const juce::RangedAudioParameter& parameter, float normalisedValue, bool valueAvailable = true);

// The same without the unit: what the text field starts with.
juce::String valueTextForEditing (const juce::RangedAudioParameter& parameter, float normalisedValue,
                                  bool valueAvailable = true);

// The text the parameter's own text-to-value conversion reads a typed entry
// from: on "MASTER level" and "loop level" the typed number in decibels as
// the gain parameters write it ("-6.00 dB", "+3.00 dB", "-INF dB" at -100 and
// below); on a "%" parameter the typed number / 100 ("25" reads as 0.25);
// otherwise the typed text followed by the unit.
juce::String textToParse (const juce::String& parameterId, const juce::RangedAudioParameter& parameter,
                          const juce::String& typedText);

// The normalised value a typed entry sets.
float typedNormalisedValue (const juce::String& parameterId, const juce::RangedAudioParameter& parameter,
                            const juce::String& typedText);

} // namespace vost::knobText
