#pragma once

// The CC rows of the modulation matrix (sources 18 .. 21). Row 18 + k takes
// the controller whose number the parameter "MMk cc" holds (14 + k until it
// is changed): the rule the voices play by (controllerSources,
// ModulationSlots.h). Every view of a CC row follows the same numbers: its
// source button and the picker's title read "CC" and the number, and its
// transform row's dots follow that controller.
//
// Threads: message thread (parameter values are read, never written).

#include "synth/modulation/ModulationSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>

class CalveronAudioProcessor;

namespace vost::ccRows
{

bool isCcRow (int row) noexcept;
// "MMk cc" of a CC row; null for any other row.
juce::RangedAudioParameter* parameterOf (CalveronAudioProcessor& processor, int row);
// The controller number a "MMk cc" value stands for.
int controllerOf (const juce::RangedAudioParameter& parameter, float normalisedValue);
// The numbers the four parameters hold now.
CcRowControllers controllers (CalveronAudioProcessor& processor);
// "CC" and the controller number ("CC20").
juce::String nameFor (int controller);
// A CC row's name by its parameter now; any other row's short name.
juce::String rowName (CalveronAudioProcessor& processor, int row);
// Whether the controller feeds the row, by the voices' rule.
bool feeds (const CcRowControllers& numbers, int controller, int row) noexcept;

} // namespace vost::ccRows
