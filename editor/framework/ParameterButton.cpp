/*
 * Keeps a button's toggle state in step with its parameter. A change enters through
 * parameterValueChanged on any thread, or through presetLoaded, and both paths end in
 * handleMessage, which converts the value and sets the state. Without a tree or a known parameter
 * id the button has nothing to follow.
 */
#include "editor/framework/ParameterButton.h"

#include "editor/framework/ComponentHelper.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"

#include <cmath>

namespace vost
{

namespace
{

PresetManager* presetManagerOf (CalveronAudioProcessorEditor* editor)
{
    auto* processor = editor != nullptr ? editor->getProcessor() : nullptr;
    return processor != nullptr ? processor->presetManager.get() : nullptr;
}

} // namespace

V2ParameterButton::V2ParameterButton (CalveronAudioProcessorEditor* editorToUse, const juce::String& id,
                                      juce::AudioProcessorValueTreeState* treeToUse, int radio,
                                      const juce::Colour& onColour, const juce::Colour& offColour)
    : editor (editorToUse), look (onColour, offColour), parameterId (id), tree (treeToUse), radioValue (radio)
{
    setLookAndFeel (&look);

    parameter = tree != nullptr ? tree->getParameter (parameterId) : nullptr;
    if (parameter != nullptr)
    {
        setButtonText (parameter->getName (255));
        // Watched before listening: a change may arrive from another thread as soon as the
        // listener is added, and without a slot it would be dropped there.
        handOver.watch (*parameter);
        parameter->addListener (this);
    }

    if (auto* presets = presetManagerOf (editor))
        presets->addListener (this);
}

V2ParameterButton::~V2ParameterButton()
{
    if (auto* presets = presetManagerOf (editor))
        presets->removeListener (this);
    if (parameter != nullptr)
        parameter->removeListener (this);
    // The look is a member and is destroyed before the button's base class, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

void V2ParameterButton::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2ParameterButton::presetLoaded()
{
    if (parameter != nullptr)
        postMessage (new AsyncCreateMessage (parameter->getParameterIndex(), parameter->getValue()));
}

void V2ParameterButton::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr || editor == nullptr || tree == nullptr)
        return;

    auto* current = tree->getParameter (parameterId);
    if (current == nullptr)
        return;

    const auto real = V2ComponentHelper::convertFrom0to1 (current->getNormalisableRange(),
                                                          juce::jlimit (0.0f, 1.0f, change->newValue));
    // Radio value 2 is on for a real value of 1.7 or 2.0, since both round to 2; a plain toggle
    // (-1) is on for anything above 0.
    const bool on = radioValue == -1 ? real > 0.0f
                                     : radioValue == static_cast<int> (std::round (real));
    setToggleState (on, juce::dontSendNotification);
}

} // namespace vost
