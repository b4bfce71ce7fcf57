#pragma once

// The CC rows of the modulation matrix (sources 18 .. 21). Row 18 + k takes
// the controller whose number the parameter "MMk cc" holds (14 + k until it
// is changed): the rule the voices play by (controllerSources,
// ModulationSlots.h). Every view of a CC row follows the same numbers: its
// source button and the picker's title read "CC" and the number, and its
// transform row's dots follow that controller.
//
// Threads: message thread (parameter values are read, never written).

#include "editor/framework/ParameterHandOver.h"
#include "synth/modulation/ModulationSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

// Keeps a label on a CC row's name while "MMk cc" changes: the owner's
// hand-over watches the parameter and the owner listens to it (from here to
// the destructor); the owner's handleMessage passes every change on to
// changed. Does nothing for any other row. Declare it after the owner's
// hand-over, so that it stops listening first.
class RowNameFollower
{
public:
    RowNameFollower (CalveronAudioProcessor* processor, int row, juce::Label& label, ParameterHandOverBase& handOver,
                     juce::AudioProcessorParameter::Listener& owner);
    ~RowNameFollower();

    // True, with the label set, when the change is this row's "MMk cc".
    bool changed (int parameterIndex, float newValue);
    // "MMk cc" of a CC row, else null.
    juce::RangedAudioParameter* parameter() const noexcept { return ccParameter; }

private:
    juce::RangedAudioParameter* ccParameter = nullptr;
    juce::Label& label;
    juce::AudioProcessorParameter::Listener& owner;

    JUCE_DECLARE_NON_COPYABLE (RowNameFollower)
};

} // namespace vost::ccRows
