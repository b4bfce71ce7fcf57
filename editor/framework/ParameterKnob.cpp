/*
 * Ties a rotary slider and an editable label to one parameter, in both directions. A drag or a
 * typed text goes to the parameter through sliderValueChanged or editorHidden; a parameter change
 * goes through parameterValueChanged and the hand-over to handleMessage, which moves the slider
 * without notification, so the two paths do not feed each other. The label shows a changed value
 * for a while, then a timer puts the caption back. A knob with a nonzero destination also follows
 * the matrix slot parameters for its ring's amount, while the editor's listener call switches the
 * ring and its colours.
 */
#include "editor/framework/ParameterKnob.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ModulationMarks.h"
#include "editor/framework/ParameterKnobText.h"
#include "plugin/CalveronAudioProcessor.h"

#include <cmath>

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

namespace knobLayout
{
constexpr float labelFontHeight = 14.0f;
constexpr int textBoxSize = 20;

// Slot 3 and "enable" give "MM3 enable"; the ids must match those in the value tree exactly.
juce::String slotId (int slot, const char* name)
{
    return "MM" + juce::String (slot) + " " + name;
}

// Clamped first, so a normalised value slightly outside 0 to 1 cannot convert to something beyond
// the parameter's range.
float realValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
}
} // namespace knobLayout


// The processor must not be null and the id must name an existing parameter, as both are used
// without a further check; only the editor may be null.
V2ParameterKnob::V2ParameterKnob (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                  const juce::String& id, int destinationIndex, int styleFlags,
                                  const juce::String& captionText, const juce::Colour& knobColour)
    : parameterId (id),
      destination (destinationIndex),
      editor (editorToUse),
      processor (processorToUse),
      labelLook (getColour ("text")),
      sliderLook (styleFlags),
      colour (knobColour)
{
    sliderLook.setColour (LookAndFeel::V2LFSlider::dialModFillColourId, colour);

    auto* tree = processor->getValueTreeState();
    parameter = tree->getParameter (parameterId);
    jassert (parameter != nullptr);
    // Watched before listening, so that the first change from another thread already finds its
    // slot in the hand-over.
    handOver.watch (*parameter);
    parameter->addListener (this);
    const auto range = parameter->getNormalisableRange();

    slider = std::make_unique<V2Slider>();
    slider->setLookAndFeel (&sliderLook);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobLayout::textBoxSize, knobLayout::textBoxSize);
    caption = captionText.isNotEmpty() ? captionText : parameter->getName (255);
    slider->setName (caption);

    // The range comes before the value, because the slider limits a value to its current range:
    // with JUCE's default range of 0 to 10, a value of 440 would end up as 10.
    slider->setRange (range.start, range.end, range.interval);
    slider->setSliderSnapsToMousePosition (false);
    slider->addListener (this);
    slider->setValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())), juce::dontSendNotification);
    // A double-click returns to the default value, and so does a single click with Alt held.
    slider->setDoubleClickReturnValue (true, range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())),
                                       juce::ModifierKeys::altModifier);
    slider->setTooltip (caption);
    slider->setScrollWheelEnabled (false);
    slider->setSkewFactor (range.skew, false);
    slider->setPopupMenuEnabled (true);
    // An interval of 1 shows whole numbers; any other, such as 0.01 or the continuous 0, shows two
    // decimals.
    slider->setNumDecimalPlacesToDisplay (std::abs (range.interval - 1.0f) < 1.0e-6f ? 0 : 2);
    addAndMakeVisible (*slider);
    // The look keeps the normalised value, while the slider holds the real one; handleMessage
    // updates both together.
    sliderLook.value = parameter->getValue();

    createValueLabel();

    // With destination 0 the knob follows no slot, and handleMessage stops after its own parameter
    // for the same reason.
    if (destination != 0)
    {
        for (int i = 0; i < slots; ++i)
        {
            const auto index = static_cast<std::size_t> (i);
            enableParameters[index] = tree->getParameter (knobLayout::slotId (i, "enable"));
            destinationParameters[index] = tree->getParameter (knobLayout::slotId (i, "destination"));
            intensityParameters[index] = tree->getParameter (knobLayout::slotId (i, "intensity"));
            for (auto* slotParameter : { enableParameters[index], destinationParameters[index], intensityParameters[index] })
            {
                jassert (slotParameter != nullptr);
                if (slotParameter != nullptr)
                {
                    handOver.watch (*slotParameter);
                    slotParameter->addListener (this);
                }
            }
        }
        // The first mark considers the routes of all rows, not just the selected one. The bit is
        // cleared as well as set, because the caller's style flags may already carry it.
        if (modulationMarks::compute (processor->getModulationSources()).test (static_cast<std::size_t> (destination)))
            sliderLook.styleFlags |= LookAndFeel::V2LFSlider::modulationRing;
        else
            sliderLook.styleFlags &= ~LookAndFeel::V2LFSlider::modulationRing;
        updateAmountFromSlots();
    }

    if (editor != nullptr)
        editor->addListener (this);
}

V2ParameterKnob::~V2ParameterKnob()
{
    // Everything that can call back into the knob is detached before its members go: the timer,
    // the editor, the parameters and the child components. The children also let go of the looks,
    // which are members here and must not be used after their destruction.
    stopTimer (valueTextTimer);
    if (editor != nullptr)
        editor->removeListener (this);
    parameter->removeListener (this);
    for (int i = 0; i < slots; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        for (auto* slotParameter : { enableParameters[index], destinationParameters[index], intensityParameters[index] })
            if (slotParameter != nullptr)
                slotParameter->removeListener (this);
    }
    slider->removeListener (this);
    slider->setLookAndFeel (nullptr);
    valueLabel->removeListener (this);
    valueLabel->setLookAndFeel (nullptr);
}

void V2ParameterKnob::createValueLabel()
{
    valueLabel = std::make_unique<juce::Label>();
    valueLabel->setText (caption, juce::dontSendNotification);
    valueLabel->setLookAndFeel (&labelLook);
    valueLabel->setFont (LookAndFeel::embeddedFont (knobLayout::labelFontHeight));
    valueLabel->setColour (juce::Label::textColourId, getColour ("text"));
    valueLabel->setJustificationType (juce::Justification::centredTop);
    // A single click opens the text editor, and losing the focus keeps the typed text instead of
    // discarding it.
    valueLabel->setEditable (true, false, false);
    valueLabel->addListener (this);
    valueLabel->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    addAndMakeVisible (*valueLabel);
}

void V2ParameterKnob::showCaption()
{
    valueLabel->setText (valueAvailable ? caption : knobText::notAvailable, juce::dontSendNotification);
}

void V2ParameterKnob::setValueAvailable (bool available)
{
    if (valueLabel == nullptr)
        return;
    valueAvailable = available;
    showCaption();
}

void V2ParameterKnob::refreshValueText()
{
    showCaption();
}

void V2ParameterKnob::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    // Stored as well as shown, so that the new name is what comes back when the value text times
    // out.
    caption = newName;
    if (valueLabel != nullptr)
        valueLabel->setText (newName, juce::dontSendNotification);
}

void V2ParameterKnob::resized()
{
    // The slider fills the whole knob and the label, added later and so in front, lies over its
    // lower part. At a height of 80 the label spans 52 to 72, leaving 8 pixels below it.
    valueLabel->setBounds (0, getHeight() - 28, getWidth(), 20);
    slider->setBounds (getLocalBounds());
}

// With a notification the value travels on through sliderValueChanged to the parameter; with
// dontSendNotification only the slider moves.
void V2ParameterKnob::setValue (double value, juce::NotificationType notification)
{
    slider->setValue (value, notification);
}

double V2ParameterKnob::getValue() const { return slider->getValue(); }
double V2ParameterKnob::getMinimum() const { return slider->getMinimum(); }
double V2ParameterKnob::getMaximum() const { return slider->getMaximum(); }
double V2ParameterKnob::getInterval() const { return slider->getInterval(); }

void V2ParameterKnob::addListener (Listener* listener)
{
    // Null is ignored, and a listener added twice is still told once per event.
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);
}

void V2ParameterKnob::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::String V2ParameterKnob::getValueText (float normalisedValue) const
{
    return knobText::valueText (*parameter, normalisedValue, valueAvailable);
}

juce::String V2ParameterKnob::getValueTextForEditing (float normalisedValue) const
{
    return knobText::valueTextForEditing (*parameter, normalisedValue, valueAvailable);
}

bool V2ParameterKnob::showsModulationRing() const noexcept
{
    return (sliderLook.styleFlags & LookAndFeel::V2LFSlider::modulationRing) != 0;
}

void V2ParameterKnob::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2ParameterKnob::sliderDragStarted (juce::Slider*)
{
    // A drag is one undo transaction and one host gesture, however many values it passes through.
    // sliderDragEnded must close the gesture begun here.
    processor->undoManager.beginNewTransaction();
    parameter->beginChangeGesture();
    listeners.call ([this] (Listener& l) { l.knobDragStarted (this); });
}

void V2ParameterKnob::sliderValueChanged (juce::Slider*)
{
    const float normalised = parameter->convertTo0to1 (static_cast<float> (slider->getValue()));
    // Stops here when the parameter already has this value, so the host is not sent a change that
    // changes nothing.
    if (normalised == parameter->getValue())
        return;

    valueLabel->setText (getValueText (normalised), juce::dontSendNotification);
    // On the message thread this comes back through parameterValueChanged into handleMessage
    // before it returns, and that nested call starts the timer that later restores the caption.
    parameter->setValueNotifyingHost (normalised);
    // A listener may delete this knob; the checker then ends the round of calls instead of
    // touching the destroyed list.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this] (Listener& l) { l.knobValueChanged (this); });
}

void V2ParameterKnob::sliderDragEnded (juce::Slider*)
{
    parameter->endChangeGesture();
    listeners.call ([this] (Listener& l) { l.knobDragEnded (this); });
}

void V2ParameterKnob::editorShown (juce::Label*, juce::TextEditor& textEditor)
{
    // The gesture stays open while the text editor is shown and is closed in editorHidden. The
    // label normally holds the caption, so the editor's text is replaced by the current value,
    // fully selected for overtyping.
    parameter->beginChangeGesture();
    textEditor.setText (getValueTextForEditing (parameter->convertTo0to1 (static_cast<float> (slider->getValue()))), false);
    textEditor.selectAll();
}

void V2ParameterKnob::editorHidden (juce::Label*, juce::TextEditor& textEditor)
{
    // Read first, because the editor's text is overwritten below. Setting the parameter also puts
    // the value text into the label by way of handleMessage, which is why the caption is restored
    // last.
    const auto typed = textEditor.getText();
    parameter->setValueNotifyingHost (knobText::typedNormalisedValue (parameterId, *parameter, typed));
    parameter->endChangeGesture();
    // The label takes the editor's text once this returns: leave the caption
    // there instead of the typed number.
    textEditor.setText (valueAvailable ? caption : knobText::notAvailable, false);
    showCaption();
}

// The first slot aimed at this destination decides. For destination 7, with slot 0 on 3, slot 1 on
// 7 at intensity 0.8 and slot 2 on 7 at 0.2, the amount becomes 0.8. Without a match the previous
// amount stays. The enable parameters are not read here, since whether the ring shows is decided
// by the modulation mark.
void V2ParameterKnob::updateAmountFromSlots()
{
    for (int i = 0; i < slots; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        auto* target = destinationParameters[index];
        auto* intensity = intensityParameters[index];
        if (target != nullptr && intensity != nullptr && static_cast<int> (knobLayout::realValue (*target)) == destination)
        {
            sliderLook.modulationAmount = intensity->getValue();
            return;
        }
    }
}

void V2ParameterKnob::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;

    if (change->parameterIndex == parameter->getParameterIndex())
    {
        // No notification, or sliderValueChanged would send the value straight back to the
        // parameter.
        slider->setValue (parameter->convertFrom0to1 (change->newValue), juce::dontSendNotification);
        valueLabel->setText (getValueText (change->newValue), juce::dontSendNotification);
        sliderLook.value = change->newValue;
        // Each change restarts the countdown, so during a steady movement the number stays visible
        // and the caption returns only after the value has rested.
        startTimer (valueTextTimer, valueTextMilliseconds);
        slider->repaint();
        return;
    }

    if (destination == 0)
        return;
    for (int i = 0; i < slots; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        for (auto* slotParameter : { enableParameters[index], destinationParameters[index], intensityParameters[index] })
        {
            if (slotParameter != nullptr && slotParameter->getParameterIndex() == change->parameterIndex)
            {
                // The slots are searched afresh rather than only the changed one read, because a
                // new destination in one slot can make a different slot the first match.
                updateAmountFromSlots();
                slider->repaint();
                return;
            }
        }
    }
}

void V2ParameterKnob::modulationDisplayChanged (bool highlight, int routeDestination, const juce::String& colourKey,
                                                bool modulated)
{
    // Without highlight, every knob that gets the call returns to its normal colours, whatever
    // destination it names; with highlight, only the targeted knob takes the route's colour. The
    // fill colour is reset on the slider too, since a colour set there hides the look's own.
    if (! highlight)
    {
        slider->setColour (juce::Slider::rotarySliderFillColourId, getColour ("dialCap"));
        sliderLook.setColour (LookAndFeel::V2LFSlider::dialModFillColourId, colour);
        slider->setColour (LookAndFeel::V2LFSlider::dialModFillColourId, colour);
    }
    else if (routeDestination == destination)
    {
        const auto routeColour = getColour (colourKey);
        slider->setColour (juce::Slider::rotarySliderFillColourId, routeColour);
        slider->setColour (LookAndFeel::V2LFSlider::dialModFillColourId, routeColour);
    }

    // The ring follows the modulated flag with or without highlight, and only for the named
    // destination: a call for destination 5 leaves the ring of a knob with destination 7 alone.
    if (routeDestination == destination)
    {
        if (modulated)
            sliderLook.styleFlags |= LookAndFeel::V2LFSlider::modulationRing;
        else
            sliderLook.styleFlags &= ~LookAndFeel::V2LFSlider::modulationRing;
    }
    slider->repaint();
}

void V2ParameterKnob::timerCallback (int timerId)
{
    if (timerId != valueTextTimer)
        return;
    // JUCE timers repeat until stopped, so this makes it fire once per countdown.
    stopTimer (valueTextTimer);
    showCaption();
}

} // namespace vost

#pragma GCC diagnostic pop
