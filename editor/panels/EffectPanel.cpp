/*
 * Carries parameter changes from the thread that makes them to a repaint on the message thread,
 * and turns a mouse drag into clamped parameter writes. follow registers a parameter with the
 * hand-over and as a listener; its changes then run through parameterValueChanged, the hand-over
 * and handleMessage to the subclass's parameterChanged. A drag has to start with beginDrag,
 * because setFromPress measures from the values stored there, and finish with endDrag, which
 * closes the gestures.
 */
#include "editor/panels/EffectPanel.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

V2EffectPanel::V2EffectPanel (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
}

V2EffectPanel::~V2EffectPanel()
{
    // The parameters belong to the processor's value tree, not to the panel, and would go on
    // calling a destroyed listener if they kept this pointer.
    for (auto* parameter : followed)
        parameter->removeListener (this);
}

juce::RangedAudioParameter* V2EffectPanel::findParameter (const juce::String& id) const
{
    auto* parameter = processor->getValueTreeState()->getParameter (id);
    jassert (parameter != nullptr);
    return parameter;
}

float V2EffectPanel::normalised (const juce::RangedAudioParameter* parameter)
{
    return juce::jlimit (0.0f, 1.0f, parameter->getValue());
}

float V2EffectPanel::plain (const juce::RangedAudioParameter* parameter)
{
    return convertFrom0to1 (parameter->getNormalisableRange(), parameter->getValue());
}

juce::RangedAudioParameter* V2EffectPanel::follow (const juce::String& id)
{
    auto* parameter = findParameter (id);
    // Watched before listening, so a change arriving from another thread straight after
    // addListener concerns a parameter the hand-over already has.
    handOver.watch (*parameter);
    parameter->addListener (this);
    followed.push_back (parameter);
    return parameter;
}

void V2EffectPanel::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2EffectPanel::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;
    parameterChanged (change->parameterIndex, change->newValue);
    repaint();
}

V2ParameterKnob* V2EffectPanel::makeKnob (const juce::String& id, int destination, int style, const juce::String& caption)
{
    auto* knob = new V2ParameterKnob (editor, processor, id, destination, style, caption, accentColour);
    ownedComponents.add (knob);
    addAndMakeVisible (knob);
    return knob;
}

V2ParameterButton* V2EffectPanel::makeToggle (const juce::String& text, const juce::String& id, juce::Colour onColour)
{
    auto* button = static_cast<V2ParameterButton*> (createParameterButton (text, id, -1, onColour, getColour ("buttonOff")));
    // The cast truncates, so 0.99 starts off and 1.0 starts on. No notification is sent, so
    // showing the initial state is not taken for a click.
    button->setToggleState (static_cast<int> (plain (findParameter (id))) != 0, juce::dontSendNotification);
    ownedComponents.add (button);
    addAndMakeVisible (button);
    return button;
}

void V2EffectPanel::beginDrag (const juce::MouseEvent& event, std::initializer_list<juce::RangedAudioParameter*> parameters)
{
    pressPosition = event.position;
    lastDragPosition = event.position;
    processor->undoManager.beginNewTransaction();
    numDragged = 0;
    for (auto* parameter : parameters)
    {
        // A parameter beyond the array's capacity gets neither a stored value nor a gesture, so
        // endDrag still closes exactly the gestures that were begun.
        jassert (numDragged < maximumDragged);
        if (numDragged == maximumDragged)
            break;
        dragged[numDragged++] = { parameter, parameter->getValue() };
        parameter->beginChangeGesture();
    }
}

void V2EffectPanel::endDrag()
{
    // The count is 0 before a drag and after this call, so a stray or repeated endDrag ends no
    // gesture twice.
    for (size_t i = 0; i < numDragged; ++i)
        dragged[i].first->endChangeGesture();
    numDragged = 0;
}

bool V2EffectPanel::dragMoved (const juce::MouseEvent& event)
{
    const bool moved = event.position != lastDragPosition;
    lastDragPosition = event.position;
    return moved;
}

float V2EffectPanel::valueAtPress (const juce::RangedAudioParameter* parameter) const
{
    // A parameter outside the current drag falls back to its present value.
    for (size_t i = 0; i < numDragged; ++i)
        if (dragged[i].first == parameter)
            return dragged[i].second;
    return parameter->getValue();
}

void V2EffectPanel::setNormalised (juce::RangedAudioParameter* parameter, double value)
{
    parameter->setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, value)));
}

void V2EffectPanel::setFromPress (juce::RangedAudioParameter* parameter, double offset)
{
    // The offset counts from the press, not from the last event, so clamping loses nothing:
    // pressed at 0.9, an offset of 0.3 writes 1.0, and moving back to 0.05 writes 0.95.
    setNormalised (parameter, static_cast<double> (valueAtPress (parameter)) + offset);
}

} // namespace vost
