/*
 * Ties a CC row of the matrix to its "MMk cc" parameter, and that parameter's value to a
 * controller number and a name. The functions read the parameters at each call and keep nothing;
 * only RowNameFollower has state, a listener registration that lasts as long as the object.
 */
#include "editor/curves/CcRows.h"

#include "plugin/CalveronAudioProcessor.h"
#include "synth/params/Vocabulary.h"

namespace vost::ccRows
{

bool isCcRow (int row) noexcept
{
    return row >= sourceCc14 && row < sourceCc14 + numCcRows;
}

juce::RangedAudioParameter* parameterOf (CalveronAudioProcessor& processor, int row)
{
    if (! isCcRow (row))
        return nullptr;
    // Row 19 is the second CC row and gives "MM1 cc".
    return processor.getValueTreeState()->getParameter ("MM" + juce::String (row - sourceCc14) + " cc");
}

int controllerOf (const juce::RangedAudioParameter& parameter, float normalisedValue)
{
    // The value is clamped to 0 to 1 before conversion, and the cast drops any fraction, so 20.7
    // counts as controller 20.
    return static_cast<int> (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
}

CcRowControllers controllers (CalveronAudioProcessor& processor)
{
    // A row whose parameter does not exist keeps its default number.
    auto numbers = defaultCcRowControllers;
    for (int k = 0; k < numCcRows; ++k)
        if (auto* parameter = parameterOf (processor, sourceCc14 + k))
            numbers[static_cast<std::size_t> (k)] = controllerOf (*parameter, parameter->getValue());
    return numbers;
}

juce::String nameFor (int controller)
{
    return "CC" + juce::String (controller);
}

juce::String rowName (CalveronAudioProcessor& processor, int row)
{
    if (auto* parameter = parameterOf (processor, row))
        return nameFor (controllerOf (*parameter, parameter->getValue()));
    if (row >= 0 && row < static_cast<int> (modSourceShortNames.size()))
        return modSourceShortNames[static_cast<std::size_t> (row)];
    return {};
}

bool feeds (const CcRowControllers& numbers, int controller, int row) noexcept
{
    const auto fed = controllerSources (controller, numbers);
    for (int i = 0; i < fed.count; ++i)
        if (fed.slots[static_cast<std::size_t> (i)] == row)
            return true;
    return false;
}

RowNameFollower::RowNameFollower (CalveronAudioProcessor* processor, int row, juce::Label& labelToSet,
                                  ParameterHandOverBase& handOver, juce::AudioProcessorParameter::Listener& listener)
    : label (labelToSet), owner (listener)
{
    if (processor != nullptr)
        ccParameter = parameterOf (*processor, row);
    // Also the way out for a null processor, so the lines below may dereference it.
    if (ccParameter == nullptr)
        return;
    label.setText (rowName (*processor, row), juce::dontSendNotification);
    handOver.watch (*ccParameter);
    ccParameter->addListener (&owner);
}

RowNameFollower::~RowNameFollower()
{
    if (ccParameter != nullptr)
        ccParameter->removeListener (&owner);
}

bool RowNameFollower::changed (int parameterIndex, float newValue)
{
    if (ccParameter == nullptr || parameterIndex != ccParameter->getParameterIndex())
        return false;
    // Names the value handed over with the change instead of asking the parameter again.
    label.setText (nameFor (controllerOf (*ccParameter, newValue)), juce::dontSendNotification);
    return true;
}

} // namespace vost::ccRows
