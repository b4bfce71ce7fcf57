/*
 * Shows mode buttons beside a pad and keeps two knobs in step with the chosen mode. Parameter
 * changes come in through parameterValueChanged and the hand-over, a loaded preset posts its own
 * message, and both routes end in handleMessage, which calls showKnobsFor on the message thread.
 * That sets visibility first and then lays out again, because resized reads it.
 */
#include "editor/panels/Morph.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/framework/XYPad.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

#include <cmath>
#include <limits>

namespace vost
{

namespace morphPanel
{
struct ModeButton
{
    const char* text;
    int edges; // connected edges: 1 left, 2 right
};
// The row index is the button's value for "morph linear", so the order here must match the
// parameter's modes. Edge value 1 | 2 joins a button on both sides.
constexpr std::array<ModeButton, 4> modeTable { {
    { "Morph XY", 2 }, { "Morph Lin", 1 | 2 }, { "Morph 2", 1 | 2 }, { "Single", 1 } } };

constexpr int knobStyle = 21;

// For float, min() is the smallest positive normal value, not the lowest one, so this accepts zero
// and denormals and rejects a real step such as 0.33.
bool isZero (float value)
{
    return std::abs (value) <= std::numeric_limits<float>::min();
}
} // namespace morphPanel


V2Morph::V2Morph (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Morph");
    accentColour = getColour ("eg");

    pad = new V2ParameterXYPad (editor, processor);
    ownedComponents.add (pad);
    addAndMakeVisible (pad);

    xKnob = new V2ParameterKnob (editor, processor, "vector x", destinationMorphVectorX, morphPanel::knobStyle, "X", accentColour);
    yKnob = new V2ParameterKnob (editor, processor, "vector y", destinationMorphVectorY, morphPanel::knobStyle, "Y", accentColour);
    for (auto* knob : { xKnob, yKnob })
    {
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
    }

    // This value is compared with the row indices 0 to 3, whereas morphLinear->getValue() further
    // down gives the normalised 0 to 1 value.
    const int mode = static_cast<int> (getParameterValue ("morph", "linear"));
    for (std::size_t i = 0; i < morphPanel::modeTable.size(); ++i)
    {
        auto* button = static_cast<V2ParameterButton*> (createParameterButton (
            morphPanel::modeTable[i].text, "morph linear", static_cast<int> (i), accentColour, getColour ("buttonOff")));
        ownedComponents.add (button);
        addAndMakeVisible (button);
        modeButtons[i] = button;
    }

    morphLinear = processor->getValueTreeState()->getParameter ("morph linear");
    jassert (morphLinear != nullptr);
    handOver.watch (*morphLinear);
    morphLinear->addListener (this);

    xKnob->setVisible (morphPanel::isZero (morphLinear->getValue()));

    for (std::size_t i = 0; i < morphPanel::modeTable.size(); ++i)
        setupRadioButton (*modeButtons[i], 1, static_cast<int> (i) == mode, morphPanel::modeTable[i].edges);

    if (processor->presetManager != nullptr)
        processor->presetManager->addListener (this);
}

V2Morph::~V2Morph()
{
    if (processor->presetManager != nullptr)
        processor->presetManager->removeListener (this);
    morphLinear->removeListener (this);
}

void V2Morph::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

// Posts the current value itself, so the knobs are refreshed after a load even if no value change
// was reported.
void V2Morph::presetLoaded()
{
    if (morphLinear != nullptr)
        postMessage (new AsyncCreateMessage (morphLinear->getParameterIndex(), morphLinear->getValue()));
}

void V2Morph::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr || change->parameterIndex != morphLinear->getParameterIndex())
        return;
    showKnobsFor (change->newValue);
}

void V2Morph::showKnobsFor (float normalisedMode)
{
    xKnob->setVisible (morphPanel::isZero (normalisedMode));
    yKnob->setVisible (normalisedMode < 1.0f);
    resized();
}

void V2Morph::resized()
{
    updateLayoutMetrics();
    const int W = layoutWidth;
    const int H = layoutHeight;
    const int k = knobSize;
    const int h = rowHeight;

    int x = marginX;
    for (auto* button : modeButtons)
    {
        button->setBounds (x, marginY, W / 8 - marginX / 2, h);
        x = button->getRight();
    }

    pad->setBounds (W / 2, marginY, W / 2 - 2 * marginX, H - 2 * marginY);

    // Centres the knobs between the button row and e. With h = 20, marginY = 10, e = 200 and k =
    // 60, y is 30 + 85 - 30 = 85, so the knob's middle at 115 lies halfway between 30 and 200.
    const int e = referenceHeight > 0 ? referenceHeight : H / 2;
    const int y = h + marginY + (e - h - marginY) / 2 - k / 2;
    layoutY = y;
    // The pair meets at W / 4, the middle of the left half; Y alone is centred there.
    if (xKnob->isVisible())
    {
        xKnob->setBounds (W / 4 - k, y, k, k);
        yKnob->setBounds (xKnob->getRight(), y, k, k);
    }
    else
    {
        yKnob->setBounds (W / 4 - k / 2, y, k, k);
    }
}

void V2Morph::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);
    paintEdges (g, 16);
}

} // namespace vost
