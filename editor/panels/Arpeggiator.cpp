/*
 * Builds and lays out the arpeggiator panel and keeps its 16 step bars in line with the parameters
 * of one lane at a time. Parameter changes go through the hand-over to handleMessage(), which
 * updates the bars; a user's drag goes the other way, from the slider callbacks to the parameter,
 * inside a change gesture and an undo transaction. The current lane index decides which parameter
 * a bar stands for, so it is set before any bar is read or filled. Incoming MIDI only moves the
 * highlight of the playing step, which is counted here from marker messages.
 */
#include "editor/panels/Arpeggiator.h"

#include "editor/curves/MatrixUndo.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/framework/ParameterRange.h"
#include "editor/framework/RangeControl.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

namespace arpPanel
{
constexpr int knobStyle = 20;
constexpr double barInterval = 1.0 / 128.0;
// Standard MIDI channel mode controllers; either one clears the step highlight in
// midiMessagesReceived().
constexpr int allSoundOff = 120;
constexpr int allNotesOff = 123;
} // namespace arpPanel

V2Arp::V2Arp (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Arpeggiator");
    accentColour = getColour ("source1");
    const auto on = getColour ("buttonOn");
    const auto off = getColour ("buttonOff");
    const auto toggle = [this, on, off] (const juce::String& text, const juce::String& id) {
        auto* button = static_cast<V2ParameterButton*> (createParameterButton (text, id, -1, on, off));
        // The button starts from the parameter's current value, and without a notification, so
        // building the panel does not look like a click.
        button->setToggleState (static_cast<int> (getParameterValue ({}, id)) != 0, juce::dontSendNotification);
        return button;
    };

    powerButton = toggle (icons::powerMarker, "ARP enabled");
    ownedComponents.add (powerButton);
    addAndMakeVisible (powerButton);
    titleLabel = createLabel ("ARPEGGIATOR");

    const char* captionTexts[] { "Direction", "Octave", "Division", "Length", "Ratchet" };
    const char* rangeIds[] { "ARP direction", "ARP octave", "ARP division", "ARP length", "ARP ratchet" };
    for (size_t i = 0; i < captions.size(); ++i)
    {
        captions[i] = createTextLabel (captionTexts[i]);
        ownedComponents.add (captions[i]);
    }
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        ranges[i] = std::make_unique<V2ParameterRange> (editor, processor, rangeIds[i], 1, accentColour, true, this,
                                                        std::vector<std::string> {});
        addAndMakeVisible (*ranges[i]);
    }

    latchButton = toggle ("Latch", "ARP latch");
    ownedComponents.add (latchButton);
    addAndMakeVisible (latchButton);
    swingKnob = new V2ParameterKnob (editor, processor, "ARP swing", 0, arpPanel::knobStyle, "Swing", on);
    chanceKnob = new V2ParameterKnob (editor, processor, "ARP chance", 0, arpPanel::knobStyle, "Chance", on);
    for (auto* knob : { swingKnob, chanceKnob })
    {
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
    }
    // Outside the standalone application tempoCaption and tempoRange are never created, which is
    // why later uses of tempoRange test it for null.
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        tempoCaption = createTextLabel ("Tempo");
        ownedComponents.add (tempoCaption);
        // Arrows and typed entry (no menu over 237 tempos), no owner panel.
        tempoRange = std::make_unique<V2ParameterRange> (editor, processor, "bpm", 1, accentColour, false, nullptr,
                                                         std::vector<std::string> {});
        addAndMakeVisible (*tempoRange);
    }

    // The step editor: the strip with a button and a bar per step, the
    // overlay in front of it, the lane selector.
    strip = std::make_unique<ArpComponent>();
    addAndMakeVisible (*strip);
    for (int n = 0; n < numSteps; ++n)
    {
        const auto index = static_cast<size_t> (n);
        // stepButtons holds these buttons itself, so unlike the power and latch buttons they are
        // not added to ownedComponents.
        stepButtons[index].reset (toggle (icons::powerMarker, "ARP State " + juce::String (n)));
        strip->addAndMakeVisible (*stepButtons[index]);

        auto& bar = stepBars[index];
        bar = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        bar->setLookAndFeel (&barLook);
        // The ID carries the step number; getLaneParameter() and the slider callbacks read it back
        // to find the step a bar belongs to.
        bar->setComponentID (juce::String (n));
        bar->setRange (0.0, 1.0, arpPanel::barInterval);
        bar->addListener (this);
        strip->addAndMakeVisible (*bar);
    }
    interceptor = std::make_unique<Interceptor> (*strip);
    addAndMakeVisible (*interceptor);
    laneSelector = std::make_unique<V2RangeControl> (editor, arpLanes::selectorItems(), juce::String(), on);
    laneSelector->onChange = [this] (float lane) { setLane (lane); };
    addAndMakeVisible (*laneSelector);

    auto* tree = processor->getValueTreeState();
    // The hand-over is given the parameter before the listener is added, so no callback can arrive
    // for one it has not been given. The ID must exist, because the pointer is used right after
    // the debug-only assertion. In all 114 parameters are followed: enabled, length, 16 states and
    // 6 lanes of 16 values.
    const auto follow = [this, tree] (const juce::String& id) {
        auto* parameter = tree->getParameter (id);
        jassert (parameter != nullptr);
        handOvers.watch (*parameter);
        parameter->addListener (this);
        return parameter;
    };
    enabled = follow ("ARP enabled");
    lengthParameter = follow ("ARP length");
    for (int n = 0; n < numSteps; ++n)
    {
        const auto index = static_cast<size_t> (n);
        stateParameters[index] = follow ("ARP State " + juce::String (n));
        for (int lane = 0; lane < arpLanes::numLanes; ++lane)
            laneParameters[static_cast<size_t> (lane)][index] = follow (arpLanes::parameterId (lane, n));

        valueLabels[index].reset (createTextLabel ("0%"));
        // A call-out built with a parent shows itself: it stays hidden until
        // its bar is dragged.
        valueCallouts[index] = std::make_unique<juce::CallOutBox> (*valueLabels[index], juce::Rectangle<int>(), this);
        valueCallouts[index]->setArrowSize (0.0f);
        valueCallouts[index]->setVisible (false);
    }
    // Needs lengthParameter as well as the bars and buttons, so it comes after all of them are set
    // up.
    showLength();

    processor->presetManager->addListener (this);
    if (editor != nullptr)
        editor->addListener (this);
}

// The parameters, the preset manager and the editor are not owned by this panel, so each
// registration made in the constructor is taken back here before the members go.
V2Arp::~V2Arp()
{
    if (editor != nullptr)
        editor->removeListener (this);
    processor->presetManager->removeListener (this);
    for (auto* parameter : { enabled, lengthParameter })
        parameter->removeListener (this);
    for (auto* parameter : stateParameters)
        parameter->removeListener (this);
    for (const auto& lane : laneParameters)
        for (auto* parameter : lane)
            parameter->removeListener (this);

    powerButton->removeListener (this);
    latchButton->removeListener (this);
    for (auto& button : stepButtons)
        button->removeListener (this);
    for (auto& bar : stepBars)
    {
        bar->removeListener (this);
        // A look-and-feel must not be destroyed while a component still uses it, so the bars let
        // go of barLook first.
        bar->setLookAndFeel (nullptr);
    }
    // Each call-out refers to its label as content, so the call-outs go before the labels.
    for (auto& callout : valueCallouts)
        callout.reset();
    for (auto& label : valueLabels)
        label->setLookAndFeel (nullptr);
}

int V2Arp::stepLength() const
{
    // The value is cut to a whole number and held to 1..17. At 17 showLength() still shows 16
    // steps, placeLoopEnd() caps the index at the last bar, and colourStep() ignores step 16.
    return juce::jlimit (1, numSteps + 1, static_cast<int> (convertFrom0to1 (lengthParameter->getNormalisableRange(),
                                                                             lengthParameter->getValue())));
}

void V2Arp::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    for (auto& range : ranges)
        range->setVisible (shouldBeVisible);
    if (tempoRange != nullptr)
        tempoRange->setVisible (shouldBeVisible);
    // Reloads the bars from the parameters, so they are current whenever the panel appears.
    setLane (static_cast<float> (laneSelector->getSelectedIndex()));
}

void V2Arp::presetLoaded()
{
    laneSelector->setSelectedIndex (0);
    // Called directly so that the bars take the preset's values even if lane 0 was already
    // selected.
    setLane (0.0f);
}

juce::RangedAudioParameter* V2Arp::getLaneParameter (const juce::Slider& bar) const
{
    const int step = juce::jlimit (0, numSteps - 1, bar.getComponentID().getIntValue());
    return laneParameters[static_cast<size_t> (laneIndex)][static_cast<size_t> (step)];
}

void V2Arp::setLane (float lane)
{
    // Stored first because getLaneParameter() below uses it to pick the parameter.
    laneIndex = juce::jlimit (0, arpLanes::numLanes - 1, static_cast<int> (lane));
    for (auto& bar : stepBars)
    {
        if (laneIndex == arpLanes::tune)
        {
            // The range has to change before the value: a tune of 12 set while the range is still
            // 0..1 would be clipped to 1.
            bar->setRange (-48.0, 48.0, 0.0);
            bar->setSliderStyle (juce::Slider::LinearBarVertical);
        }
        else
        {
            bar->setRange (0.0, 1.0, arpPanel::barInterval);
            bar->setSliderStyle (juce::Slider::LinearVertical);
        }
        const auto* parameter = getLaneParameter (*bar);
        const float real = convertFrom0to1 (parameter->getNormalisableRange(), parameter->getValue());
        // Values are read from the parameters each time, so changes made while the lane was hidden
        // show up now. Division index 7 becomes a bar value of 0.5. The notification arrives
        // later, and sliderValueChanged() then refreshes only the call-out, since no thumb is
        // being dragged.
        bar->setValue (arpLanes::barValue (laneIndex, real), juce::sendNotificationAsync);
        bar->repaint();
    }
}

void V2Arp::showLength()
{
    const int steps = stepLength();
    for (int n = 0; n < numSteps; ++n)
    {
        stepBars[static_cast<size_t> (n)]->setVisible (n < steps);
        stepButtons[static_cast<size_t> (n)]->setVisible (n < steps);
    }
    placeLoopEnd();
}

void V2Arp::placeLoopEnd()
{
    // With a length of 4 this is bar 3. Its bounds are already strip coordinates, because the bars
    // are children of the strip, but they are only valid once resized() has placed them, so
    // resized() calls this again.
    const auto& last = *stepBars[static_cast<size_t> (juce::jmin (stepLength(), numSteps) - 1)];
    strip->endX = last.getRight();
    strip->endTop = last.getY() + marginY;
    strip->endBottom = last.getBottom() - marginY;
    strip->repaint();
}

void V2Arp::resized()
{
    // The metrics come first, and nearly every position after them is derived from a component
    // placed earlier, so the order of these blocks matters.
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int rh = rowHeight;
    const int mx = marginX;
    const int ks = knobSize;
    const int cw = juce::jmin (5 * rh, 100);
    const auto below = [] (juce::Component& c, const juce::Component& above) {
        c.setBounds (above.getX(), above.getBottom(), above.getWidth(), above.getHeight());
    };

    powerButton->setBounds (mx, marginY, rh, rh);
    titleLabel->setBounds (powerButton->getRight() + 4, marginY, w, rh);
    layoutY = titleLabel->getBottom() + 4;

    auto& directionRange = *ranges[direction];
    auto& octaveRange = *ranges[octave];
    auto& divisionRange = *ranges[division];
    auto& lengthRange = *ranges[length];
    auto& ratchetRange = *ranges[ratchet];

    captions[direction]->setBounds (mx, layoutY + rh, cw, rh);
    below (directionRange, *captions[direction]);
    captions[octave]->setBounds (mx, directionRange.getBottom() + 4, cw, rh);
    below (octaveRange, *captions[octave]);
    latchButton->setBounds (mx, octaveRange.getBottom() + rh, octaveRange.getWidth(), rh);

    captions[division]->setBounds (directionRange.getRight() + 4, layoutY + rh, cw, rh);
    below (divisionRange, *captions[division]);
    swingKnob->setBounds (divisionRange.getX() + divisionRange.getWidth() / 2 - ks / 2, divisionRange.getBottom() + 4, ks, ks);
    if (tempoRange != nullptr)
    {
        tempoCaption->setBounds (captions[division]->getX(), swingKnob->getBottom() + 4, cw, rh);
        tempoRange->setBounds (tempoCaption->getX(), tempoCaption->getBottom(), cw, rh);
    }

    captions[length]->setBounds (divisionRange.getRight() + 4, layoutY + rh, cw, rh);
    below (lengthRange, *captions[length]);
    captions[ratchet]->setBounds (divisionRange.getRight() + 4, captions[octave]->getY(), cw, rh);
    ratchetRange.setBounds (captions[ratchet]->getX(), octaveRange.getY(), captions[ratchet]->getWidth(),
                            captions[ratchet]->getHeight());
    chanceKnob->setBounds (ratchetRange.getX() + ratchetRange.getWidth() / 2 - ks / 2, ratchetRange.getBottom() + 4, ks, ks);

    // The step editor.
    const int x0 = ratchetRange.getRight() + 4 * mx + 1;
    layoutX = x0;
    strip->setBounds (x0, layoutY + 4, w - x0, h - (layoutY + marginY));
    laneSelector->setBounds (x0, marginY, 6 * rh, rh);
    // Integer division keeps the bars on whole pixels: 650 pixels give a pitch of 40, and with mx
    // = 8 the bars start at 8, 48, 88. The 10 pixels left over stay at the right.
    const float pitch = static_cast<float> ((w - x0) / numSteps);
    float x = static_cast<float> (mx);
    for (size_t n = 0; n < static_cast<size_t> (numSteps); ++n)
    {
        const int left = static_cast<int> (x);
        stepButtons[n]->setBounds (left, strip->getHeight() - rh - 4, rh, rh);
        stepBars[n]->setBounds (left, 0, rh, stepButtons[n]->getY());
        x = static_cast<float> (static_cast<int> (x + pitch));
    }
    placeLoopEnd();
    // Shares the strip's top-left corner, so overlay positions can be used as strip positions. It
    // stops above the row of step buttons, which therefore get their clicks directly.
    interceptor->setBounds (strip->getX(), strip->getY(), strip->getWidth(), strip->getHeight() - rh - 4);
    interceptor->toFront (false);

    for (size_t n = 0; n < static_cast<size_t> (numSteps); ++n)
    {
        valueLabels[n]->setBounds (0, 0, 2 * rh, rh);
        valueCallouts[n]->setBounds (0, 0, 2 * rh, rh);
        valueCallouts[n]->setArrowSize (0.0f);
    }
}

void V2Arp::paint (juce::Graphics& g)
{
    const auto h = static_cast<float> (getHeight());
    g.fillAll (getColour ("componentBackground"));
    g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (0.25f), 0.0f,
                                                       getColour ("componentBackground").withAlpha (0.1f), h));
    // The tint ends where the lane selector, and with it the strip, begins.
    g.fillRect (juce::Rectangle<int> (0, 0, laneSelector->getX(), getHeight()));
    g.setColour (getColour ("black"));
    const auto xs = static_cast<float> (ranges[ratchet]->getRight() + 4 * marginX);
    g.drawLine (xs, 0.0f, xs, h, 2.0f);
}

void V2Arp::parameterValueChanged (int parameterIndex, float newValue)
{
    // JUCE may call this from any thread, including the audio thread, so no component is touched
    // here.
    handOvers.changed (parameterIndex, newValue);
}

void V2Arp::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    // Only the index in the message is used below; values are read afresh from the parameter, so a
    // late message still shows the current one.
    if (editor == nullptr || change == nullptr)
        return;

    const int index = change->parameterIndex;
    if (index == enabled->getParameterIndex())
    {
        resetColours();
        return;
    }
    if (index == lengthParameter->getParameterIndex())
    {
        setLane (static_cast<float> (laneIndex));
        showLength();
        return;
    }
    // A step value of the lane on show moves its bar; other lanes wait until
    // they are shown.
    const auto& shown = laneParameters[static_cast<size_t> (laneIndex)];
    // Changes to the step states match none of these parameters and so have no effect here.
    for (size_t n = 0; n < shown.size(); ++n)
    {
        if (shown[n]->getParameterIndex() != index)
            continue;
        const float real = convertFrom0to1 (shown[n]->getNormalisableRange(), shown[n]->getValue());
        // The synchronous notification updates the call-out text at once, but does not write the
        // parameter back unless the bar is being dragged.
        stepBars[n]->setValue (arpLanes::barValue (laneIndex, real), juce::sendNotificationSync);
        return;
    }
}

void V2Arp::sliderDragStarted (juce::Slider* bar)
{
    const int step = juce::jlimit (0, numSteps - 1, bar->getComponentID().getIntValue());
    valueCallouts[static_cast<size_t> (step)]->setVisible (true);
    valueCallouts[static_cast<size_t> (step)]->toFront (false);
    // The tree records values on its own timer: the bar a fast stroke left a
    // moment ago is recorded now, in its own transaction, not in this one.
    matrixUndo::flushParameterChanges (*processor);
    // A stroke over several bars ends the drag on one before starting it on the next, so every bar
    // crossed gets its own transaction. The gesture opened here is closed in sliderDragEnded().
    processor->undoManager.beginNewTransaction();
    getLaneParameter (*bar)->beginChangeGesture();
}

void V2Arp::sliderValueChanged (juce::Slider* bar)
{
    const int step = juce::jlimit (0, numSteps - 1, bar->getComponentID().getIntValue());
    auto* parameter = getLaneParameter (*bar);
    const double value = bar->getValue();
    // Only a drag writes: the bar's own updates after a lane switch arrive
    // later and would put back a value the host may have changed meanwhile.
    const float normalisedTarget = parameter->convertTo0to1 (arpLanes::realValue (laneIndex, value));
    // The comparison also drops repeats: in the duration lane 46/128 and 47/128 both round to
    // division 5, so moving between them does not notify the host again.
    if (bar->getThumbBeingDragged() >= 0 && ! juce::approximatelyEqual (normalisedTarget, parameter->getValue()))
        parameter->setValueNotifyingHost (normalisedTarget);

    valueLabels[static_cast<size_t> (step)]->setText (arpLanes::calloutText (laneIndex, value), juce::dontSendNotification);
    positionCallout (step);
}

void V2Arp::positionCallout (int step)
{
    const auto& bar = *stepBars[static_cast<size_t> (step)];
    const int rh = rowHeight;
    // With rowHeight 20, the strip at x = 400 and a bar at 48 that is 20 wide, ax is 388. The
    // call-out then has to fit an area of 40 by 20 pixels at (418, -10), reaching above the
    // panel's top edge.
    const int ax = strip->getX() + bar.getX() - (2 * rh + bar.getWidth());
    valueCallouts[static_cast<size_t> (step)]->updatePosition (
        { ax, 0, bar.getWidth(), bar.getHeight() },
        { static_cast<int> (ax + 1.5 * rh), -(rh / 2), 2 * rh, rh });
}

void V2Arp::sliderDragEnded (juce::Slider* bar)
{
    const int step = juce::jlimit (0, numSteps - 1, bar->getComponentID().getIntValue());
    valueCallouts[static_cast<size_t> (step)]->setVisible (false);
    // Finds its parameter through laneIndex, as the start did, so the pair matches only while the
    // lane stays the same during a drag.
    getLaneParameter (*bar)->endChangeGesture();
}

//==============================================================================
void V2Arp::colourStep (int step, bool playing)
{
    // Lets callers pass an index past the last step without a check of their own.
    if (step < 0 || step >= numSteps)
        return;
    auto& bar = *stepBars[static_cast<size_t> (step)];
    auto& button = *stepButtons[static_cast<size_t> (step)];
    const auto highlight = getColour ("highlight");
    bar.setColour (juce::Slider::trackColourId, playing ? highlight : getColour ("waveform"));
    button.setColour (juce::TextButton::buttonColourId, playing ? highlight : getColour ("buttonOff"));
    button.setColour (juce::TextButton::buttonOnColourId, playing ? highlight : getColour ("buttonOn"));
    bar.repaint();
    button.repaint();
    if (playing)
    {
        highlightedStep = step;
        // Stays set until resetColours() has put back all 16 steps, even when highlightedStep
        // returns to -1 in between.
        coloured = true;
    }
    else if (highlightedStep == step)
    {
        highlightedStep = -1;
    }
}

void V2Arp::resetColours()
{
    // Nothing to do on the ticks of a stopped arpeggiator once it is clear.
    if (! coloured)
        return;
    for (int n = 0; n < numSteps; ++n)
        colourStep (n, false);
    highlightedStep = -1;
    coloured = false;
}

void V2Arp::midiMessagesReceived (const std::vector<juce::MidiMessage>& messages)
{
    // While stopped the counters go back to 0, so the next run starts its highlight at the first
    // step; the messages of this batch are not looked at.
    if (! processor->synth->getArpeggiator().isRunning())
    {
        resetColours();
        nextStep = previousStep = 0;
        return;
    }
    for (const auto& message : messages)
    {
        if (message.getRawDataSize() > 0 && message.getRawData()[0] == Arpeggiator::stepMarker[0])
        {
            // The old step is cleared before the new one is lit. On the first marker, and with a
            // length of 1, both are the same step, and the reverse order would wipe the highlight.
            colourStep (previousStep, false);
            colourStep (nextStep, true);
            previousStep = nextStep;
            // With a length of 4 successive markers light 0, 1, 2, 3, 0. Testing with >= also
            // returns the counter to 0 after the length has been cut below it.
            if (++nextStep >= stepLength())
                nextStep = 0;
        }
        else if (message.isControllerOfType (arpPanel::allNotesOff) || message.isControllerOfType (arpPanel::allSoundOff))
        {
            // Clears the colours only; the counters keep their place, so the next marker carries
            // on from there.
            resetColours();
        }
    }
}

} // namespace vost
