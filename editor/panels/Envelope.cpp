/*
 * Keeps the drawn curve, the four stage knobs and the played notes of one envelope generator in
 * step. A stage parameter's change passes through the hand-over to handleMessage, which reloads
 * the curve; an edit of the curve comes back through envelopeEdited and refreshes the knobs'
 * texts. Notes arrive from the editor and go on to the curve's markers. The constructor registers
 * the panel with the parameters, the curve and the editor, and the destructor has to undo all
 * three.
 */
#include "editor/panels/Envelope.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace envelopePanel
{
// Appended to "EG1" and so on, hence the leading space: "EG1 attack". The order must match the
// captions and the modulation destinations, as one stage number indexes them all.
constexpr const char* suffixes[] { " attack", " decay", " sustain", " release" };
constexpr const char* captions[] { "Attack", "Decay", "Sustain", "Release" };
} // namespace envelopePanel

V2Eg::V2Eg (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse, int n)
    : V2ComponentHelper (editorToUse, processorToUse), envelopeIndex (n)
{
    const auto title = "EG " + juce::String (n + 1);
    setName (title);
    titleLabel = createLabel (title);
    accentColour = getColour ("eg");

    const auto prefix = "EG" + juce::String (n + 1);
    for (int stage = 0; stage < 4; ++stage)
    {
        const auto index = static_cast<std::size_t> (stage);
        // The destinations run in blocks of four per envelope: n = 1 with stage 2 gives
        // destinationEg1Attack + 6, the sustain of EG 2.
        auto* knob = new V2ParameterKnob (editor, processor, prefix + envelopePanel::suffixes[stage],
                                          destinationEg1Attack + 4 * n + stage, knobStyle, envelopePanel::captions[stage],
                                          getColour ("buttonOn"));
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
        knobs[index] = knob;
    }

    envelopeEditor = std::make_unique<EnvelopeEditor> (editor, processor, n);
    envelopeEditor->addListener (this);
    addAndMakeVisible (*envelopeEditor);

    auto* tree = processor->getValueTreeState();
    for (int stage = 0; stage < 4; ++stage)
    {
        auto* parameter = tree->getParameter (prefix + envelopePanel::suffixes[stage]);
        stageParameters[static_cast<std::size_t> (stage)] = parameter;
        // getParameter returns null for an unknown id; the entry then stays null, and the later
        // loops skip it.
        if (parameter != nullptr)
        {
            handOver.watch (*parameter);
            parameter->addListener (this);
        }
    }
    if (editor != nullptr)
        editor->addListener (this);
}

V2Eg::~V2Eg()
{
    for (auto* parameter : stageParameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
    // Done while the curve still exists, since members are destroyed only after this body.
    envelopeEditor->removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);
}

void V2Eg::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // Runs on hiding as well as on showing, so a panel that shows again starts from a fresh curve.
    envelopeEditor->updateSegments();
    envelopeEditor->repaint();
}

void V2Eg::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2Eg::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int k = knobSize;
    envelopeEditor->referenceHeight = h;
    titleLabel->setBounds (marginX, marginY, k, rowHeight);
    const int contentLeftEdge = titleLabel->getRight();
    // The knobs end marginY - 4 above the bottom: with h 200, marginY 5 and k 50, top is 149 and
    // they reach 199.
    const int top = h - (marginY + k) + 4;
    int x = contentLeftEdge;
    for (auto* knob : knobs)
    {
        knob->setBounds (x, top, k, k);
        x = knob->getRight();
    }
    // The curve takes the space above the knobs, starts at their left edge and leaves 2 x marginX
    // free on the right.
    envelopeEditor->setBounds (contentLeftEdge, 0, w - (contentLeftEdge + 2 * marginX), top);
}

void V2Eg::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2Eg::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr || editor == nullptr)
        return;
    // Only an index of one of the four stages reloads the curve; other changes fall through
    // without effect.
    for (auto* parameter : stageParameters)
        if (parameter != nullptr && parameter->getParameterIndex() == change->parameterIndex)
        {
            envelopeEditor->updateSegments();
            return;
        }
}

void V2Eg::envelopeEdited()
{
    for (auto* knob : knobs)
        knob->refreshValueText();
}

void V2Eg::midiMessagesReceived (const std::vector<juce::MidiMessage>& messages)
{
    for (const auto& message : messages)
    {
        // A note-on with velocity 0 is a note-off in MIDI: false rejects it here and true accepts
        // it in the next test, so it releases its marker. Controllers 120 and 123 are MIDI's all
        // sound off and all notes off.
        if (message.isNoteOn (false))
            envelopeEditor->noteOn (message.getChannel(), message.getNoteNumber());
        else if (message.isNoteOff (true))
            envelopeEditor->noteOff (message.getChannel(), message.getNoteNumber());
        else if (message.isController()
                 && (message.getControllerNumber() == 120 || message.getControllerNumber() == 123))
            envelopeEditor->allNotesOff();
    }
}

} // namespace vost
