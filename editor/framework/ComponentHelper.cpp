/*
 * Gives a panel parameter access, label and button factories, painting and layout numbers. A click
 * on a parameter button comes back to buttonClicked, which turns the button's state into a
 * parameter value and sends it to the host. updateLayoutMetrics must run before painting, since it
 * stores the sizes that paintEdges draws with. The labels made here borrow looks that are members
 * of the panel, so they must be gone before it is.
 */
#include "editor/framework/ComponentHelper.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "plugin/CalveronAudioProcessor.h"

#include <cmath>

namespace vost
{

// The label looks copy their colours here, so initColourScheme must have run before a panel is
// built, and a later change to the scheme does not reach them. The editor and processor are plain
// pointers, not owned.
V2ComponentHelper::V2ComponentHelper (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : editor (editorToUse),
      processor (processorToUse),
      labelLook (getColour ("text"), true),
      greyLabelLook (getColour ("textGrey"), true),
      darkLabelLook (getColour ("textDark"), true)
{
    setOpaque (true);
}

V2ComponentHelper::~V2ComponentHelper()
{
    // The timer stops first so no callback can arrive during teardown, and the children go while
    // the looks they may use still exist.
    stopTimer();
    titleLabel.reset();
    ownedComponents.clear (true);
}

juce::Rectangle<int> V2ComponentHelper::getContentBounds()
{
    return getLocalBounds();
}

void V2ComponentHelper::setAccentColour (const juce::Colour& colour)
{
    accentColour = colour;
}

juce::AudioProcessorValueTreeState* V2ComponentHelper::tree() const
{
    return processor != nullptr ? processor->getValueTreeState() : nullptr;
}

float V2ComponentHelper::convertFrom0to1 (const juce::NormalisableRange<float>& range, float proportion)
{
    // The range's own mapping without its snapping to the interval.
    auto unsnapped = range;
    // Only the copy loses its interval. A linear range of 0 to 10 in steps of 1 gives 2.5 for
    // 0.25, where snapping would give 3.
    unsnapped.interval = 0.0f;
    return unsnapped.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proportion));
}

float V2ComponentHelper::convertTo0to1 (const juce::NormalisableRange<float>& range, float value)
{
    auto unsnapped = range;
    unsnapped.interval = 0.0f;
    return juce::jlimit (0.0f, 1.0f, unsnapped.convertTo0to1 (value));
}

// A clicked toggle has already changed state when this is called. Radio value -1 marks a toggle,
// sent as 1 or 0; another radio value is itself the setting in the parameter's units, so 2 on a
// linear range of 0 to 4 is sent as 0.5.
void V2ComponentHelper::buttonClicked (juce::Button* button)
{
    auto* parameterButton = dynamic_cast<V2ParameterButton*> (button);
    if (parameterButton == nullptr)
        return;

    const auto radioValue = parameterButton->getRadioValue();
    const auto value = radioValue == -1 ? (button->getToggleState() ? 1.0f : 0.0f) : static_cast<float> (radioValue);

    auto* parameters = tree();
    auto* parameter = parameters != nullptr ? parameters->getParameter (parameterButton->parameterId) : nullptr;
    if (parameter == nullptr)
        return;

    parameter->setValueNotifyingHost (convertTo0to1 (parameter->getNormalisableRange(), value));
}

juce::Component* V2ComponentHelper::createParameterButton (const juce::String& text, const juce::String& parameterId,
                                                           int radioValue, const juce::Colour& onColour,
                                                           const juce::Colour& offColour)
{
    auto* button = new V2ParameterButton (editor, parameterId, tree(), radioValue, onColour, offColour);
    button->setButtonText (text);
    button->addListener (this);
    if (radioValue == -1)
    {
        button->setClickingTogglesState (true);
        auto* parameters = tree();
        auto* parameter = parameters != nullptr ? parameters->getParameter (parameterId) : nullptr;
        // Silent, so that building the button does not write back to the parameter just read.
        button->setToggleState (parameter != nullptr && parameter->getValue() > 0.0f, juce::dontSendNotification);
    }
    return button;
}

float V2ComponentHelper::getParameterValue (const juce::String& prefix, const juce::String& name)
{
    const auto id = prefix.isEmpty() ? name : prefix + " " + name;
    auto* parameters = tree();
    auto* parameter = parameters != nullptr ? parameters->getParameter (id) : nullptr;
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return 0.0f;
    return convertFrom0to1 (parameter->getNormalisableRange(), parameter->getValue());
}

// The parameter's own conversion snaps to a legal step, unlike getParameterValue and
// buttonClicked, which bypass the interval. An unknown id asserts in a debug build and is
// otherwise ignored.
void V2ComponentHelper::setParameterValue (const juce::String& prefix, const juce::String& name, float value)
{
    const auto id = prefix.isEmpty() ? name : prefix + " " + name;
    auto* parameters = tree();
    auto* parameter = parameters != nullptr ? parameters->getParameter (id) : nullptr;
    jassert (parameter != nullptr);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<juce::Label> V2ComponentHelper::createLabel (const juce::String& text, juce::Component* parent)
{
    auto label = std::make_unique<juce::Label> (juce::String(), juce::String());
    label->setLookAndFeel (&greyLabelLook);
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::left);
    (parent != nullptr ? parent : this)->addAndMakeVisible (*label);
    return label;
}

std::unique_ptr<juce::Label> V2ComponentHelper::createDarkLabel (const juce::String& text, juce::Component* parent)
{
    auto label = std::make_unique<juce::Label> (juce::String(), juce::String());
    label->setLookAndFeel (&darkLabelLook);
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::left);
    (parent != nullptr ? parent : this)->addAndMakeVisible (*label);
    return label;
}

juce::Label* V2ComponentHelper::createTextLabel (const juce::String& text)
{
    auto* label = new juce::Label();
    label->setLookAndFeel (&labelLook);
    // A colour set on the label itself wins over its look's, so this text is grey although
    // labelLook carries the plain text colour.
    label->setColour (juce::Label::textColourId, getColour ("textGrey"));
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
    return label;
}

void V2ComponentHelper::setupRadioButton (juce::Button& button, int radioGroupId, bool on, int connectedEdges)
{
    // The group is set before the state because turning a button on turns off its siblings in the
    // same group. JUCE finds those through the parent, so add the button to its parent first.
    button.setRadioGroupId (radioGroupId, juce::sendNotification);
    button.setConnectedEdges (connectedEdges);
    button.setClickingTogglesState (true);
    button.setToggleState (on, juce::dontSendNotification);
}

void V2ComponentHelper::paintBackground (juce::Graphics& g, int gradientEndY)
{
    g.fillAll (getColour ("componentBackground"));
    g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (0.25f), 0.0f,
                                                       getColour ("componentBackground").withAlpha (0.1f),
                                                       static_cast<float> (gradientEndY)));
    g.fillRect (getLocalBounds());
    g.setColour (getColour ("black"));
}

// These bits differ from the connected-edge flags of setupRadioButton: 2 is the top here but the
// right there. Flags add up, so 6 draws top and bottom.
void V2ComponentHelper::paintEdges (juce::Graphics& g, int edges)
{
    g.setColour (getColour ("black"));
    const auto w = static_cast<float> (layoutWidth);
    const auto h = static_cast<float> (layoutHeight);
    if ((edges & 2) != 0)
        g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);
    if ((edges & 4) != 0)
        g.drawLine (0.0f, h, w, h, 2.0f);
    if ((edges & 8) != 0)
        g.drawLine (0.0f, 0.0f, 0.0f, h, 2.0f);
    if ((edges & 16) != 0)
        g.drawLine (w, 0.0f, w, h, 2.0f);
}

void V2ComponentHelper::updateLayoutMetrics()
{
    const int w = getWidth();
    const int h = getHeight();
    // A referenceHeight above 0 replaces the real height for marginY, knobSize and rowHeight, but
    // not for layoutHeight. A 400 by 300 panel without one gets layoutX 25, marginX 4, marginY 12,
    // knobSize 90 and rowHeight 25, cut down from 25.8.
    const int r = referenceHeight > 0 ? referenceHeight : h;
    layoutWidth = w;
    layoutHeight = h;
    // In double precision: 200 x 0.04 is 8 there, but 7.99... in single.
    layoutX = static_cast<int> ((w / 2) * 0.125);
    layoutY = 0;
    marginX = static_cast<int> (w * 0.01);
    marginY = static_cast<int> (r * 0.04);
    knobSize = juce::jmax (50, static_cast<int> (r * 0.3));
    rowHeight = static_cast<int> (r * 0.086);
}

} // namespace vost
