/*
 * Builds and lays out two panels whose controls are bound to parameters by their id strings. The
 * constructors create the controls and set their starting state, resized places them from the
 * metrics that updateLayoutMetrics refreshes, and paint uses the same metrics. In V2Voices two
 * parameters also steer what is shown: a change enters through parameterValueChanged, passes
 * through the hand-over and reaches handleMessage, which touches the components on the message
 * thread.
 */
#include "editor/panels/MasterVoices.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace masterVoicesPanels
{
struct KnobEntry
{
    const char* id;
    const char* caption;
    int destination;
    int style;
};
// Row order matters: row i becomes knobs[i], and V2Master::resized unpacks that array as level,
// pan, coarse, fine. Swapping two rows here would swap their places on screen.
constexpr std::array<KnobEntry, 4> masterKnobs { {
    { "MASTER level", "Level", destinationVcaLevel, 21 },
    { "MASTER pan", "Pan", destinationVcaPan, 37 },
    { "MASTER coarse", "Coarse", destinationNone, 36 },
    { "MASTER fine", "Fine", destinationNone, 36 },
} };

constexpr int glideKnobStyle = 20;
// Connected edges: 1 left, 2 right.
constexpr int connectedRight = 2, connectedLeft = 1;
} // namespace masterVoicesPanels


//==============================================================================
V2Master::V2Master (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Master");
    titleLabel = createLabel ("MASTER");
    accentColour = getColour ("source3");
    for (std::size_t i = 0; i < masterVoicesPanels::masterKnobs.size(); ++i)
    {
        const auto& entry = masterVoicesPanels::masterKnobs[i];
        auto* knob = new V2ParameterKnob (editor, processor, entry.id, entry.destination, entry.style, entry.caption,
                                          accentColour);
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
        knobs[i] = knob;
    }
}

// Picks one of three arrangements from the width W and the knob size k: one row, two rows of two,
// or a centred column of smaller knobs. With k = 60, W = 240 gives one row (ratio 4.0), W = 239
// gives two by two, and W = 120 gives the column because 2 * 60 is not below 120.
void V2Master::resized()
{
    updateLayoutMetrics();
    const int W = layoutWidth;
    const int k = knobSize;
    titleLabel->setBounds (marginX, marginY, W, rowHeight);
    layoutY = titleLabel->getBottom() + 4;
    auto& [level, pan, coarse, fine] = knobs;

    if (2 * k < W)
    {
        level->setBounds (marginX, layoutY, k, k);
        pan->setBounds (level->getRight(), layoutY, k, k);
        if (static_cast<float> (W) / static_cast<float> (k) >= 4.0f)
        {
            coarse->setBounds (pan->getRight(), layoutY, k, k);
            fine->setBounds (coarse->getRight(), layoutY, k, k);
        }
        else
        {
            coarse->setBounds (marginX, level->getBottom(), k, k);
            fine->setBounds (level->getRight(), level->getBottom(), k, k);
        }
    }
    else
    {
        const int s = static_cast<int> (k * 0.75);
        int y = layoutY;
        for (auto* knob : knobs)
        {
            knob->setBounds (W / 2 - s / 2, y, s, s);
            y = knob->getBottom();
        }
    }
}

void V2Master::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);
    // The same test as in resized, so no edges are drawn around the column arrangement; change
    // both together.
    if (2 * knobSize < layoutWidth)
        paintEdges (g, 4);
}

//==============================================================================
V2Voices::V2Voices (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Voices");
    titleLabel = createLabel ("VOICES");
    accentColour = getColour ("source4");
    const auto on = accentColour;
    const auto off = getColour ("buttonOff");

    // Makes a button bound to a parameter id and adds it to the panel. radio is the value the
    // button stands for: poly passes 1 and mono 0, matching the comparisons with voicesMode below,
    // while -1 marks the plain on/off buttons. The cast relies on createParameterButton building a
    // V2ParameterButton.
    const auto button = [this, on, off] (const juce::String& text, const juce::String& id, int radio) {
        auto* made = static_cast<V2ParameterButton*> (createParameterButton (text, id, radio, on, off));
        ownedComponents.add (made);
        addAndMakeVisible (made);
        return made;
    };
    polyButton = button ("poly", "polyphony", 1);
    monoButton = button ("mono", "polyphony", 0);
    midiButton = button ("midi", "midi mode", 0);
    mpeButton = button ("mpe", "midi mode", 1);

    auto* tree = processor->getValueTreeState();
    polyphony = tree->getParameter ("polyphony");
    midiMode = tree->getParameter ("midi mode");
    jassert (polyphony != nullptr && midiMode != nullptr);
    for (auto* parameter : { polyphony, midiMode })
    {
        // The hand-over learns of a parameter before the listener is attached, since callbacks can
        // come from another thread from that moment on.
        handOver.watch (*parameter);
        parameter->addListener (this);
    }
    const int voicesMode = static_cast<int> (getParameterValue ({}, "polyphony"));
    // Groups 1 and 2 keep the two pairs apart, so choosing mono does not release midi or mpe.
    setupRadioButton (*polyButton, 1, voicesMode == 1, masterVoicesPanels::connectedRight);
    setupRadioButton (*monoButton, 1, voicesMode == 0, masterVoicesPanels::connectedLeft);
    const int inputMode = static_cast<int> (getParameterValue ({}, "midi mode"));
    setupRadioButton (*midiButton, 2, inputMode == 0, masterVoicesPanels::connectedRight);
    setupRadioButton (*mpeButton, 2, inputMode == 1, masterVoicesPanels::connectedLeft);

    legatoButton = button ("legato", "EG1 legato", -1);
    legatoButton->setToggleState (static_cast<int> (getParameterValue ("EG1", "legato")) != 0, juce::dontSendNotification);
    legatoButton->setVisible (voicesMode == 0);

    glideKnob = new V2ParameterKnob (editor, processor, "portamento", 0, masterVoicesPanels::glideKnobStyle, "Glide", accentColour);
    ownedComponents.add (glideKnob);
    addAndMakeVisible (glideKnob);

    glideButton = button (icons::powerMarker, "portamento control", -1);
    glideButton->setToggleState (static_cast<int> (getParameterValue ({}, "portamento control")) != 0,
                                 juce::dontSendNotification);

    downCaption.reset (createTextLabel ("Down"));
    downCaption->setJustificationType (juce::Justification::centredLeft);
    downCaption->setInterceptsMouseClicks (false, false);
    upCaption.reset (createTextLabel ("Up"));
    upCaption->setJustificationType (juce::Justification::centredRight);
    upCaption->setInterceptsMouseClicks (false, false);

    bendUp = std::make_unique<V2ParameterRange> (editor, processor, "bendup", 1, accentColour, false, nullptr,
                                                 std::vector<std::string> {});
    bendDown = std::make_unique<V2ParameterRange> (editor, processor, "benddown", 1, accentColour, false, nullptr,
                                                   std::vector<std::string> {});
    addAndMakeVisible (*bendUp);
    addAndMakeVisible (*bendDown);
}

// The parameters hold plain pointers to this listener, so both are detached before the panel is
// gone. The captions drop their look-and-feel while they still exist; their unique_ptrs delete
// them after this body.
V2Voices::~V2Voices()
{
    polyphony->removeListener (this);
    midiMode->removeListener (this);
    for (auto* label : { downCaption.get(), upCaption.get() })
        label->setLookAndFeel (nullptr);
}

// The button itself is bound to EG1 legato, so after the base class has handled the click the loop
// copies the toggle state to the other three envelopes as 1 or 0.
void V2Voices::buttonClicked (juce::Button* clicked)
{
    V2ComponentHelper::buttonClicked (clicked);
    if (clicked == legatoButton)
    {
        const float state = legatoButton->getToggleState() ? 1.0f : 0.0f;
        for (const char* envelope : { "EG2", "EG3", "EG4" })
            setParameterValue (envelope, "legato", state);
    }
}

void V2Voices::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

// The values are normalised, so the two choices arrive as 0 and 1 and 0.5 separates them. Other
// message types and parameter indices change nothing.
void V2Voices::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;
    if (change->parameterIndex == polyphony->getParameterIndex())
    {
        legatoButton->setVisible (change->newValue < 0.5f);
    }
    else if (change->parameterIndex == midiMode->getParameterIndex())
    {
        // No new layout is needed: hidden controls keep their bounds, so returning to MIDI mode
        // shows them in place.
        const bool plainMidi = change->newValue < 0.5f;
        downCaption->setText (plainMidi ? "Down" : "Bend", juce::dontSendNotification);
        downCaption->setJustificationType (plainMidi ? juce::Justification::centredLeft : juce::Justification::centred);
        upCaption->setVisible (plainMidi);
        bendUp->setVisible (plainMidi);
    }
}

// Widths derive from the row height: h = 20 gives mode buttons of 66, bend ranges of 75 and
// captions of 2 * (75 - 40) = 70. The order of the calls matters, as many controls are placed from
// the edges of ones set just before.
void V2Voices::resized()
{
    updateLayoutMetrics();
    const int W = layoutWidth;
    const int k = knobSize;
    const int h = rowHeight;
    const int bw = static_cast<int> (h * 3.3);
    const int rw = static_cast<int> (h * 3.75);

    titleLabel->setBounds (marginX, marginY, W, h);
    layoutY = titleLabel->getBottom() + 4;
    glideButton->setBounds (marginX, layoutY + k - h, h, h);
    glideKnob->setBounds (glideButton->getRight(), layoutY, k, k);
    midiButton->setBounds (glideKnob->getRight(), marginY, bw, h);
    mpeButton->setBounds (midiButton->getRight(), marginY, bw, h);
    polyButton->setBounds (glideKnob->getRight(), midiButton->getBottom() + 2, bw, h);
    monoButton->setBounds (polyButton->getRight(), polyButton->getY(), bw, h);
    legatoButton->setBounds (monoButton->getX(), monoButton->getBottom() + 2, bw, h);
    bendDown->setBounds (glideKnob->getRight() + 2, glideButton->getY(), rw, h);
    bendUp->setBounds (bendDown->getRight() + 8, glideButton->getY(), rw, h);
    const int captionWidth = 2 * (rw - 2 * h);
    downCaption->setBounds (bendDown->getX(), bendDown->getY() - h - 2, captionWidth, h);
    upCaption->setBounds (bendUp->getX(), bendUp->getY() - h - 2, captionWidth, h);
}

// The position is in the parent; the size reaches from the panel's own top-left corner to the far
// corner of bendUp. It needs resized to have run, and it stays the same while bendUp is hidden.
juce::Rectangle<int> V2Voices::getContentBounds()
{
    return { getX(), getY(), bendUp->getRight(), bendUp->getBottom() };
}

void V2Voices::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);
    paintEdges (g, 4);
}

} // namespace vost
