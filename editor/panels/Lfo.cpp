/*
 * Joins one LFO's rate controls, its waveform editor and the preset browser that covers the
 * waveform. Parameter changes come in through parameterValueChanged and the hand-over;
 * handleMessage then swaps the rate knobs if the sync switch changed, and refreshes the waveform
 * in either case. The browser may not exist yet, so its pointer can be null wherever it is passed
 * on.
 */
#include "editor/panels/Lfo.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

V2Lfo::V2Lfo (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse, int n)
    : V2ComponentHelper (editorToUse, processorToUse),
      lfoIndex (n),
      prefix ("LFO" + juce::String (n + 1)),
      curveButtonLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    accentColour = getColour ("lfo");
    // Replaces the "on" colour given to the look's constructor, so "Curve" lights up in the LFO
    // accent, unlike "Reset".
    curveButtonLook.setColour (juce::TextButton::buttonOnColourId, accentColour);
    const auto title = "LFO " + juce::String (n + 1);
    setName (title);
    titleLabel = createLabel (title);

    // Each LFO has three consecutive destinations, the rate first: n = 2 gives destinationLfo1Rate
    // + 6 for LFO 3.
    rate = std::make_unique<RateKnobs> (*this, prefix, destinationLfo1Rate + 3 * n, getColour ("buttonOn"), handOver, *this);
    rateKnob = rate->freeKnob;
    syncButton = rate->syncButton;
    rateSyncKnob = rate->syncedKnob;
    resetButton = static_cast<V2ParameterButton*> (
        createParameterButton ("Reset", prefix + " reset", -1, getColour ("buttonOn"), getColour ("buttonOff")));
    ownedComponents.add (resetButton);
    addAndMakeVisible (resetButton);

    curveEditor = std::make_unique<LfoEnvelopeEditor> (editor, processor, n);
    addAndMakeVisible (*curveEditor);

    makeCurveBrowser (*this, *curveEditor, curveButtonLook, accentColour, curveButton, curvePresets);

    if (editor != nullptr)
        editor->addListener (this);
}

V2Lfo::~V2Lfo()
{
    // Comes first, so that no parameter calls the panel while it is being taken apart.
    rate->stopListening (*this);
    if (editor != nullptr)
        editor->removeListener (this);
    // JUCE expects no component to use a look-and-feel that is being destroyed, so the button lets
    // go of curveButtonLook first. The browser and the button then go before the other members,
    // the waveform editor included.
    curveButton->setLookAndFeel (nullptr);
    curvePresets.reset();
    curveButton.reset();
}

void V2Lfo::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // Only hiding closes the browser; showing the panel again does not reopen it.
    if (! shouldBeVisible)
        closeCurveBrowser (*curveButton, curvePresets.get());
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
    // Same bounds as the free knob, because only one of the two shows at a time.
    rateSyncKnob->setBounds (left, marginY, k, k);
    syncButton->setBounds (left, rateKnob->getBottom(), bw, rowHeight);
    resetButton->setBounds (left, syncButton->getBottom() + 2, bw, rowHeight);
    curveButton->setBounds (left, resetButton->getBottom() + 2, bw, rowHeight);
    const int editorLeft = syncButton->getRight() + marginX;
    // With w 400, marginX 10 and the switches ending at 130, the waveform starts at 140 and is 250
    // wide, leaving marginX on the right. jmax keeps a very small panel from giving a negative
    // size.
    curveEditor->setBounds (editorLeft, marginY, juce::jmax (0, w - (syncButton->getRight() + 2 * marginX)),
                            juce::jmax (0, h - 2 * marginY));
    // Comes last because the browser lies over the waveform, whose bounds must be set by then.
    layOutCurveBrowser (*this, *curveEditor, curvePresets.get());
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
    if (rate->isSyncParameter (change->parameterIndex))
        rate->showRateKnob();
    curveEditor->refreshCurve();
    curveEditor->repaint();
}

} // namespace vost
