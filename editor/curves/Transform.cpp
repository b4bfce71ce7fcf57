/*
 * Shows a transform row: its title, curve editor, curve browser and, for one row, rate knobs, with
 * dots on the curve for the input values arriving by MIDI. The editor passes messages to
 * V2Transform, which picks those that belong to its source and sets or removes markers in the
 * TransformEnvelopeEditor. Markers are keyed by channel and a key number, and painting turns their
 * values into points on the curve. Parameter changes take another path, through the hand-over to
 * handleMessage, and update the title or the rate knobs.
 */
#include "editor/curves/Transform.h"

#include "editor/curves/CcRows.h"
#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace transformRow
{
constexpr int allSoundOff = 120;
// Markers need a key even where the message carries no note of its own. These two lie above 127,
// so they cannot equal a note or controller number, and they still fit the 8 bits a marker key
// has.
constexpr int pressureKey = 208;
constexpr int aftertouchKey = 160;
constexpr int slideController = 74;
constexpr float maxInput = 127.0f;

// What a source's dots follow: a controller (or -1), whether a note-off on
// the channel removes the dot.
struct ControllerRule
{
    const char* name;
    int controller;
    bool noteOffRemoves;
};
// The names are compared with the row's short name, so they have to match it exactly. The first
// rule's dot leaves with a note-off on its channel; the other three stay at the last controller
// value.
constexpr ControllerRule controllerRules[] {
    { "SLIDE", slideController, true }, { "MW", 1, false }, { "VOL", 7, false }, { "EXPR", 11, false },
};
} // namespace transformRow

TransformEnvelopeEditor::TransformEnvelopeEditor (CalveronAudioProcessorEditor* editorToUse,
                                                  CalveronAudioProcessor* processorToUse, int source,
                                                  const juce::String& shortName, const juce::String& colour)
    : FreeCurveEditor (editorToUse, processorToUse, source, colour), sourceIndex (source)
{
    setName (shortName + " curve");
}

CurveEditorBase::Curve TransformEnvelopeEditor::readCurve() const
{
    return processor->getTransformCurve (sourceIndex);
}

V2UndoableAction<CurveEditorBase::Curve>::Apply TransformEnvelopeEditor::curveSetter() const
{
    // Captures the processor pointer and not the editor, so an undo step can still set the curve
    // after this component is gone.
    return [owner = processor] (int source, Curve curve) { owner->setTransformCurve (source, curve); };
}

int TransformEnvelopeEditor::inputColumn (float value) const noexcept
{
    // Scales 0 to 127 onto the curve's width and truncates: with a width of 300, value 64 gives
    // 151.2 and so column 151. Value 127 lands at about 300, the right edge, which is why
    // paintOverCurve treats it separately.
    return static_cast<int> (value * (static_cast<float> (curveWidth()) * (1.0f / transformRow::maxInput)));
}

void TransformEnvelopeEditor::clearMarkers()
{
    markers.clear();
    repaint();
}

void TransformEnvelopeEditor::setMarker (int channelIndex, int key, float value)
{
    const auto channel = static_cast<std::uint8_t> (channelIndex);
    const auto k = static_cast<std::uint8_t> (key);
    // The note entry takes a whole number, so the value is clamped to 0 to 127 before the cast;
    // the unrounded value follows in setNoteValue.
    markers.addNote (channel, k, static_cast<std::uint8_t> (juce::jlimit (0.0f, transformRow::maxInput, value)));
    markers.setNoteValue (channel, k, 0, value);
    repaint();
}

void TransformEnvelopeEditor::removeMarker (int channelIndex, int key)
{
    markers.removeNote (static_cast<std::uint8_t> (channelIndex), static_cast<std::uint8_t> (key));
    repaint();
}

std::vector<TransformEnvelopeEditor::Marker> TransformEnvelopeEditor::getMarkers() const
{
    std::vector<Marker> result;
    std::vector<std::uint8_t> slots;
    // The list links one way, from head on, so the slots are collected first and then read
    // backwards: the result starts with the entry at the list's end. Each point is the one stored
    // by the latest paint, not one computed here.
    for (auto slot = markers.head; slot != HeldNotes::noEntry; slot = markers.entries[slot].next)
        slots.push_back (slot);
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
    {
        const auto& entry = markers.entries[*it];
        result.push_back ({ entry.channel, entry.note, entry.displayValue, markerPoints[*it] });
    }
    return result;
}

void TransformEnvelopeEditor::paintOverCurve (juce::Graphics& g, const Trace& trace, juce::Point<float> end)
{
    g.setColour (getColour ("highlight"));
    for (auto slot = markers.head; slot != HeldNotes::noEntry; slot = markers.entries[slot].next)
    {
        const float value = markers.entries[slot].displayValue;
        const int column = inputColumn (value);
        // The maximum goes to the curve's end point, which no column index stands for. A column
        // outside the trace draws no dot and leaves the stored point unchanged.
        if (value == transformRow::maxInput)
            markerPoints[slot] = end;
        else if (juce::isPositiveAndBelow (column, static_cast<int> (trace.columns.size())))
            markerPoints[slot] = trace.columns[static_cast<std::size_t> (column)];
        else
            continue;
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (markerPoints[slot]));
    }
}

//==============================================================================
V2Transform::V2Transform (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse, int source,
                          const juce::String& shortName, const juce::String& colourKey, bool isRandom)
    : V2ComponentHelper (editorToUse, processorToUse),
      sourceIndex (source),
      sourceName (shortName),
      buttonLook (juce::Colours::cyan, getColour ("buttonOff"))
{
    setName (shortName + " transform");
    accentColour = getColour (colourKey);

    transformEditor = std::make_unique<TransformEnvelopeEditor> (editor, processor, source, shortName, colourKey);
    addAndMakeVisible (*transformEditor);
    titleLabel = createLabel (shortName);
    titleLabel->setJustificationType (juce::Justification::centredLeft);

    ccName = std::make_unique<ccRows::RowNameFollower> (processor, source, *titleLabel, handOver, *this);

    // Other rows have no rate, which is why the layout, the destructor and handleMessage test for
    // it.
    if (isRandom)
    {
        rate = std::make_unique<RateKnobs> (*this, "MM", destinationNone, accentColour, handOver, *this);
        rateKnob = rate->freeKnob;
        syncButton = rate->syncButton;
        rateSyncKnob = rate->syncedKnob;
    }

    makeCurveBrowser (*this, *transformEditor, buttonLook, accentColour, curveButton, curvePresets);

    if (editor != nullptr)
        editor->addListener (this);
}

V2Transform::~V2Transform()
{
    // Listeners go first, so that no callback reaches a half-destroyed panel. The button must let
    // go of buttonLook, a member of this object, before that look is destroyed.
    if (rate != nullptr)
        rate->stopListening (*this);
    ccName.reset();
    if (editor != nullptr)
        editor->removeListener (this);
    curveButton->setLookAndFeel (nullptr);
    curvePresets.reset();
    curveButton.reset();
}

void V2Transform::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // Hiding the panel, as showPair does when another pair is chosen, also closes an open curve
    // browser.
    if (! shouldBeVisible)
        closeCurveBrowser (*curveButton, curvePresets.get());
}

void V2Transform::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2Transform::resized()
{
    updateLayoutMetrics();
    const int k = knobSize;
    const int u = rowHeight;
    titleLabel->setBounds (marginX, marginY, k, u);
    curveButton->setBounds (marginX, titleLabel->getBottom() + 4, k, u);
    if (rateKnob != nullptr)
    {
        rateKnob->setBounds (marginX, curveButton->getBottom() + 4, k, k);
        // Both rate knobs share one place, the free and the synced one.
        rateSyncKnob->setBounds (rateKnob->getBounds());
        syncButton->setBounds (marginX, rateKnob->getBottom() + 4, k, u);
    }
    const int left = titleLabel->getRight() + marginX;
    transformEditor->referenceHeight = getHeight();
    // Leaves one margin on either side of the curve: with width 400, margin 8 and knob size 60 the
    // title ends at 68, so the editor starts at 76 and is 316 wide, ending at 392. The limits at 0
    // keep a very small panel from asking for a negative size.
    transformEditor->setBounds (left, marginY, juce::jmax (0, getWidth() - titleLabel->getRight() - 2 * marginX),
                                juce::jmax (0, getHeight() - 2 * marginY));
    layOutCurveBrowser (*this, *transformEditor, curvePresets.get());
}

void V2Transform::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2Transform::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;
    // The name follower is asked first; a change it takes as its own needs no further handling.
    if (ccName->changed (change->parameterIndex, change->newValue))
        return;
    if (editor != nullptr && rate != nullptr && rate->isSyncParameter (change->parameterIndex))
        rate->showRateKnob();
}

void V2Transform::midiMessagesReceived (const std::vector<juce::MidiMessage>& messages)
{
    for (const auto& message : messages)
        handleMidi (message);
}

void V2Transform::handleMidi (const juce::MidiMessage& message)
{
    auto& curve = *transformEditor;
    // JUCE numbers channels from 1 and returns 0 for messages without one, such as SysEx, so those
    // end up at -1 and are dropped.
    const int ch = message.getChannel() - 1;
    if (ch < 0)
        return;
    if (message.isController() && message.getControllerNumber() == transformRow::allSoundOff)
    {
        // Clears the dots of all channels, whichever channel the message came on.
        curve.clearMarkers();
        return;
    }
    // With true, a note-on of velocity 0 counts as a note-off. The matching isNoteOn (false) below
    // rejects it, so such a message removes the dot instead of setting one at 0.
    const bool noteOff = message.isNoteOff (true);
    if (sourceName == "VEL")
    {
        if (message.isNoteOn (false))
            curve.setMarker (ch, message.getNoteNumber(), static_cast<float> (message.getVelocity()));
        else if (noteOff)
            curve.removeMarker (ch, message.getNoteNumber());
        return;
    }
    // For sources with one value per channel: a matching message sets the dot under the fixed key,
    // and a note-off on that channel removes it.
    const auto perChannel = [&] (bool matches, int key, int value) {
        if (matches)
            curve.setMarker (ch, key, static_cast<float> (value));
        else if (noteOff)
            curve.removeMarker (ch, key);
    };
    // The arguments are evaluated before perChannel tests the match, so the value is read just for
    // the right message type and is 0 otherwise.
    if (sourceName == "PRES")
        perChannel (message.isChannelPressure(), transformRow::pressureKey,
                    message.isChannelPressure() ? message.getChannelPressureValue() : 0);
    else if (sourceName == "AT")
        perChannel (message.isAftertouch(), transformRow::aftertouchKey,
                    message.isAftertouch() ? message.getAfterTouchValue() : 0);
    else if (ccName->parameter() != nullptr)
    {
        // The controller the voices feed this row with (CcRows.h).
        if (message.isController()
            && ccRows::feeds (ccRows::controllers (*processor), message.getControllerNumber(), sourceIndex))
            curve.setMarker (ch, message.getControllerNumber(), static_cast<float> (message.getControllerValue()));
    }
    else
        for (const auto& rule : transformRow::controllerRules)
            if (sourceName == rule.name)
            {
                // For example, controller 1 at 100 puts the "MW" dot at 100, where a later
                // note-off leaves it; the "SLIDE" dot would go.
                const bool matches = message.isController() && message.getControllerNumber() == rule.controller;
                if (matches)
                    curve.setMarker (ch, rule.controller, static_cast<float> (message.getControllerValue()));
                else if (noteOff && rule.noteOffRemoves)
                    curve.removeMarker (ch, rule.controller);
                return;
            }
}

} // namespace vost
