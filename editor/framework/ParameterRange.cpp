/*
 * Connects one parameter to a text button, arrows, a menu and a text field. Arrows, drags, menu
 * choices and typed numbers end in applyValue, which writes the parameter and then refreshes the
 * text; bounds and texts come from parameterSteps. Changes reported by the parameter arrive in
 * parameterValueChanged, pass through the hand-over and reach the display in handleMessage. Press,
 * drag and release share gestureOpen and dragged, which decide who closes the host gesture and
 * whether the click after a drag opens anything.
 */
#include "editor/framework/ParameterRange.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterRangeSteps.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

namespace rangeLayout
{
constexpr float menuFontHeight = 18.0f;
// A drag of this share of the value button's width is one step.
constexpr float dragStepShare = 0.1f;
} // namespace rangeLayout


// The id must name an existing parameter, because the pointer is dereferenced at once and the
// assertion does nothing in release builds. An owner, if given, must outlive this control, as the
// destructor still calls it.
V2ParameterRange::V2ParameterRange (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                    const juce::String& id, int layoutToUse, const juce::Colour& accentColour,
                                    bool menu, juce::Component* ownerToUse, const std::vector<std::string>& items)
    : editor (editorToUse),
      processor (processorToUse),
      parameterId (id),
      buttonLook (getColour ("text")),
      menuLook (rangeLayout::menuFontHeight),
      labelLook (getColour ("text"), true),
      decrementArrow ("down", getColour ("text"), accentColour, 0.0f),
      incrementArrow ("up", getColour ("text"), accentColour, 0.5f),
      menuArrow ("down", getColour ("text"), accentColour, 0.75f),
      owner (ownerToUse),
      layout (layoutToUse),
      usesMenu (menu),
      itemTexts (items)
{
    buttonLook.setColour (juce::TextButton::buttonOnColourId, accentColour);
    parameter = processor->getValueTreeState()->getParameter (parameterId);
    jassert (parameter != nullptr);
    // Set up before addListener, since parameterValueChanged may run on another thread as soon as
    // the listener is registered.
    handOver.watch (*parameter);
    parameter->addListener (this);
    addMouseListener (this, true);
    createControls();
    if (owner != nullptr)
        owner->addComponentListener (this);
}

V2ParameterRange::~V2ParameterRange()
{
    // A control deleted in mid-drag would otherwise leave the host with a gesture that never ends.
    if (gestureOpen)
        parameter->endChangeGesture();
    if (owner != nullptr)
        owner->removeComponentListener (this);
    parameter->removeListener (this);
    removeMouseListener (this);
    editLabel.removeListener (this);
    valueButton.setLookAndFeel (nullptr);
    valueMenu.setLookAndFeel (nullptr);
    editLabel.setLookAndFeel (nullptr);
}

void V2ParameterRange::createControls()
{
    menuArrow.onClick = [this] { showMenu(); };
    addAndMakeVisible (menuArrow);
    decrementArrow.onClick = [this] { stepDown(); };
    addAndMakeVisible (decrementArrow);
    incrementArrow.onClick = [this] { stepUp(); };
    addAndMakeVisible (incrementArrow);

    valueButton.setLookAndFeel (&buttonLook);
    setDisplayValue (0);
    valueButton.onClick = [this] { showMenu(); };
    addAndMakeVisible (valueButton);

    editLabel.setLookAndFeel (&labelLook);
    editLabel.setColour (juce::Label::textColourId, getColour ("textGrey"));
    editLabel.setJustificationType (juce::Justification::centred);
    editLabel.setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    editLabel.addListener (this);
    addChildComponent (editLabel);
}

// With no item texts the text is read from the parameter, not from the argument, so a caller must
// set the parameter first.
void V2ParameterRange::setDisplayValue (int value)
{
    const auto text = parameterSteps::displayText (*parameter, itemTexts, value);
    valueButton.setButtonText (text);
    // Without notification, as labelTextChanged would otherwise apply the shown text to the
    // parameter again.
    editLabel.setText (text, juce::dontSendNotification);
}

void V2ParameterRange::applyValue (int value)
{
    // During a drag the gesture is already open and must stay open until the release, so only a
    // gesture begun here is ended here.
    const bool ownGesture = ! gestureOpen;
    if (ownGesture)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameterSteps::normalisedFor (*parameter, static_cast<float> (value)));
    if (ownGesture)
        parameter->endChangeGesture();
    setDisplayValue (value);
    repaint();
}

void V2ParameterRange::stepDown()
{
    applyValue (parameterSteps::stepDownValue (*parameter));
}

void V2ParameterRange::stepUp()
{
    applyValue (parameterSteps::stepUpValue (*parameter));
}

void V2ParameterRange::mouseDown (const juce::MouseEvent& event)
{
    processor->undoManager.beginNewTransaction();
    // Events of the child controls arrive here too, through the listener set in the constructor,
    // so points are converted to this component before they are compared.
    dragPoint = event.getEventRelativeTo (this).position;
    dragged = false;
}

void V2ParameterRange::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).position;
    // With a button 80 wide, a step needs more than 8 of movement from the last anchor. One event
    // gives one step at most, even if it jumps by 30.
    if (position.getDistanceFrom (dragPoint) <= rangeLayout::dragStepShare * static_cast<float> (valueButton.getWidth()))
        return;
    if (! gestureOpen)
    {
        parameter->beginChangeGesture();
        gestureOpen = true;
    }
    if (position.x >= dragPoint.x)
        stepUp();
    else
        stepDown();
    dragPoint = position;
    dragged = true;
}

void V2ParameterRange::mouseUp (const juce::MouseEvent&)
{
    if (! gestureOpen)
        return;
    gestureOpen = false;
    parameter->endChangeGesture();
}

void V2ParameterRange::showMenu()
{
    // The flag stays set until the next press, so the button click that ends a drag opens nothing.
    if (dragged)
        return;

    if (! usesMenu)
    {
        editLabel.setVisible (true);
        editLabel.showEditor();
        return;
    }

    populateMenu();
    // The menu answers later, when this control may already be deleted.
    juce::Component::SafePointer<V2ParameterRange> self (this);
    valueMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int result) {
        if (self != nullptr)
            self->menuItemChosen (result);
    });
}

void V2ParameterRange::populateMenu()
{
    valueMenu.clear();
    valueMenu.setLookAndFeel (&menuLook);
    for (const auto& entry : parameterSteps::menuEntries (*parameter, itemTexts))
        valueMenu.addItem (entry.itemId, entry.text, true, entry.ticked);
}

void V2ParameterRange::menuItemChosen (int result)
{
    if (result >= 1)
        applyValue (result - 1);
}

void V2ParameterRange::labelTextChanged (juce::Label* label)
{
    // An entry of 300 in a range of 0 to 127 is clamped to 127 on its way to the parameter.
    applyValue (parameterSteps::typedValue (label->getText()));
}

void V2ParameterRange::editorShown (juce::Label*, juce::TextEditor&)
{
    valueButton.setVisible (false);
}

void V2ParameterRange::editorHidden (juce::Label*, juce::TextEditor&)
{
    editLabel.setVisible (false);
    valueButton.setVisible (true);
}

void V2ParameterRange::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2ParameterRange::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr || change->parameterIndex != parameter->getParameterIndex())
        return;
    setDisplayValue (static_cast<int> (parameter->convertFrom0to1 (change->newValue)));
}

void V2ParameterRange::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At 120 by 20, layout 1 gives the text a width of 80 and puts the arrows at 80 and 100;
    // layout 2 gives it 98. Arrows a layout does not place keep their empty bounds, so they stay
    // out of sight although they were made visible.
    switch (layout)
    {
        case 1:
            valueButton.setBounds (0, 0, w - 2 * h, h);
            decrementArrow.setBounds (w - 2 * h, 0, h, h);
            incrementArrow.setBounds (w - h, 0, h, h);
            break;
        case 2:
            valueButton.setBounds (0, 0, w - h - 2, h);
            menuArrow.setBounds (w - h - 2, 0, h, h);
            break;
        default:
            valueButton.setBounds (0, 0, w, h);
            break;
    }
    editLabel.setBounds (valueButton.getBounds());
}

} // namespace vost
