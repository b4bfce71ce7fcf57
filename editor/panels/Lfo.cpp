#include "editor/panels/Lfo.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace lfoPanel
{
constexpr const char* rateSuffixes[] { " freq", " sync", " freq sync" };
constexpr std::size_t syncParameter = 1;
} // namespace lfoPanel

V2Lfo::V2Lfo (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse, int n)
    : V2ComponentHelper (editorToUse, processorToUse),
      lfoIndex (n),
      prefix ("LFO" + juce::String (n + 1)),
      curveButtonLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    accentColour = getColour ("lfo");
    curveButtonLook.setColour (juce::TextButton::buttonOnColourId, accentColour);
    const auto title = "LFO " + juce::String (n + 1);
    setName (title);
    titleLabel = createLabel (title);

    const auto knob = [this] (const juce::String& id, int destination) {
        auto* made = new V2ParameterKnob (editor, processor, id, destination, knobStyle, "Rate", getColour ("buttonOn"));
        ownedComponents.add (made);
        addChildComponent (made);
        return made;
    };
    const auto toggle = [this] (const char* text, const juce::String& id) {
        auto* made = static_cast<V2ParameterButton*> (
            createParameterButton (text, id, -1, getColour ("buttonOn"), getColour ("buttonOff")));
        ownedComponents.add (made);
        addAndMakeVisible (made);
        return made;
    };
    rateKnob = knob (prefix + " freq", destinationLfo1Rate + 3 * n);
    syncButton = toggle ("Sync", prefix + " sync");
    rateSyncKnob = knob (prefix + " freq sync", destinationNone);
    resetButton = toggle ("Reset", prefix + " reset");

    auto* tree = processor->getValueTreeState();
    for (std::size_t i = 0; i < rateParameters.size(); ++i)
    {
        auto* parameter = tree->getParameter (prefix + lfoPanel::rateSuffixes[i]);
        jassert (parameter != nullptr);
        rateParameters[i] = parameter;
        if (parameter != nullptr)
        {
            handOver.watch (*parameter);
            parameter->addListener (this);
        }
    }
    showRateKnob();

    curveEditor = std::make_unique<LfoEnvelopeEditor> (editor, processor, n);
    addAndMakeVisible (*curveEditor);

    makeCurveBrowser (*this, *curveEditor, curveButtonLook, accentColour, curveButton, curvePresets);

    if (editor != nullptr)
        editor->addListener (this);
}

V2Lfo::~V2Lfo()
{
    for (auto* parameter : rateParameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);
    curveButton->setLookAndFeel (nullptr);
    curvePresets.reset();
    curveButton.reset();
}

void V2Lfo::showRateKnob()
{
    auto* sync = rateParameters[lfoPanel::syncParameter];
    const bool synced = sync != nullptr && static_cast<int> (sync->convertFrom0to1 (sync->getValue())) != 0;
    rateKnob->setVisible (! synced);
    rateSyncKnob->setVisible (synced);
}

void V2Lfo::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    if (! shouldBeVisible)
    {
        curveButton->setToggleState (false, juce::dontSendNotification);
        curvePresets->setVisible (false);
    }
}

void V2Lfo::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2Lfo::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int k = knobSize;
    const int bw = static_cast<int> (rowHeight * 4.5);
    curveEditor->referenceHeight = h;
    titleLabel->setBounds (marginX, marginY, k, rowHeight);
    const int left = titleLabel->getRight();
    rateKnob->setBounds (left, marginY, k, k);
    rateSyncKnob->setBounds (left, marginY, k, k);
    syncButton->setBounds (left, rateKnob->getBottom(), bw, rowHeight);
    resetButton->setBounds (left, syncButton->getBottom() + 2, bw, rowHeight);
    curveButton->setBounds (left, resetButton->getBottom() + 2, bw, rowHeight);
    const int editorLeft = syncButton->getRight() + marginX;
    curveEditor->setBounds (editorLeft, marginY, juce::jmax (0, w - (syncButton->getRight() + 2 * marginX)),
                            juce::jmax (0, h - 2 * marginY));
    curvePresets->referenceHeight = referenceHeight;
    curvePresets->setBounds (curveEditor->getBounds());
}

void V2Lfo::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2Lfo::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr || editor == nullptr)
        return;
    auto* sync = rateParameters[lfoPanel::syncParameter];
    if (sync != nullptr && change->parameterIndex == sync->getParameterIndex())
        showRateKnob();
    curveEditor->refreshCurve();
    curveEditor->repaint();
}

} // namespace vost
