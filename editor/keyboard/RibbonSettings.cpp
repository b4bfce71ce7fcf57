/*
 * Builds and lays out the panel of keyboard settings. Most controls are tied to a parameter by its
 * id and need no further code here; the octave stepper and the lock button are wired by hand. An
 * arrow click changes the octave parameter, the parameter calls back into parameterValueChanged,
 * and the label is rewritten only when the matching message reaches handleMessage. The lock button
 * works directly on the processor's keyboardLocked flag, which outlives the panel.
 */
#include "editor/keyboard/RibbonSettings.h"

#include "editor/framework/ArrowButton.h"
#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/LookAndFeel.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/framework/ParameterRange.h"
#include "editor/framework/ParameterRangeSteps.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

namespace ribbonSettingsPanel
{
constexpr int rangeLayoutWithArrows = 1;
constexpr int speedKnobStyle = 0x14;
constexpr float octaveFontHeight = 16.0f;
} // namespace ribbonSettingsPanel

V2Ribbon::V2Ribbon (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      lockLook (getColour ("buttonOn"), juce::Colours::transparentBlack)
{
    using namespace ribbonSettingsPanel;
    setName ("Keyboard settings");
    accentColour = getColour ("source2");
    titleLabel = createLabel ("KEYBOARD");

    // Each control goes into ownedComponents while the members keep plain pointers for the layout,
    // so those pointers must not be deleted separately. The three ranges with a menu also name
    // this panel as its owner.
    const auto range = [this] (const char* id, bool usesMenu, juce::Component* owner) {
        auto* made = new V2ParameterRange (editor, processor, id, rangeLayoutWithArrows, accentColour, usesMenu, owner, {});
        ownedComponents.add (made);
        addAndMakeVisible (made);
        return made;
    };
    scaleRange = range ("ribbon scale", true, this);
    rootNoteRange = range ("ribbon root note", true, this);
    baseNoteRange = range ("ribbon base note", true, this);
    widthRange = range ("ribbon width", false, nullptr);
    heightRange = range ("ribbon height", false, nullptr);

    const auto caption = [this] (const char* text) { return std::unique_ptr<juce::Label> (createTextLabel (text)); };
    scaleCaption = caption ("Scale");
    rootNoteCaption = caption ("Root Note");
    baseNoteCaption = caption ("Base Note");
    widthCaption = caption ("Width");
    heightCaption = caption ("Height");

    // The parameter stays null without a processor, a value tree or a matching id; every later use
    // checks for that, and the panel still opens with arrows that do nothing.
    if (processor != nullptr && processor->getValueTreeState() != nullptr)
        octaveParameter = processor->getValueTreeState()->getParameter ("ribbon octave");
    if (octaveParameter != nullptr)
    {
        // The hand-over learns its parameter before the listener is added, since a callback may
        // arrive as soon as addListener returns.
        handOver.watch (*octaveParameter);
        octaveParameter->addListener (this);
    }

    octaveDownButton = std::make_unique<V2CustomArrowButton> ("down", getColour ("text"), accentColour, 0.0f);
    octaveUpButton = std::make_unique<V2CustomArrowButton> ("up", getColour ("text"), accentColour, 0.5f);
    octaveDownButton->onClick = [this] { stepOctave (-1); };
    octaveUpButton->onClick = [this] { stepOctave (1); };
    addAndMakeVisible (*octaveDownButton);
    addAndMakeVisible (*octaveUpButton);

    octaveValueLabel = std::make_unique<juce::Label>();
    octaveValueLabel->setFont (LookAndFeel::embeddedFont (octaveFontHeight));
    octaveValueLabel->setColour (juce::Label::textColourId, getColour ("text"));
    octaveValueLabel->setJustificationType (juce::Justification::centred);
    // Shown only when there is no octave parameter; otherwise the real value replaces it just
    // below. That first read is needed because a listener reports changes, not the present state.
    octaveValueLabel->setText ("4", juce::dontSendNotification);
    addAndMakeVisible (*octaveValueLabel);
    if (octaveParameter != nullptr)
        octaveValueLabel->setText (juce::String ((int) octaveParameter->convertFrom0to1 (octaveParameter->getValue())),
                                   juce::dontSendNotification);

    // The cast relies on createParameterButton really making a V2ParameterButton; nothing checks
    // it at run time.
    const auto toggle = [this] (const char* text, const char* id) {
        auto* made = static_cast<V2ParameterButton*> (createParameterButton (text, id, -1, accentColour, getColour ("buttonOff")));
        ownedComponents.add (made);
        addAndMakeVisible (made);
        return made;
    };
    snapButton = toggle ("Snap", "ribbon snap");
    pitchLockButton = toggle ("Pitch Lock", "ribbon pitch lock");
    autoOctaveButton = toggle ("Oct Auto", "ribbon auto octave");

    speedKnob = new V2ParameterKnob (editor, processor, "ribbon speed", 0, speedKnobStyle, "Rounding", accentColour);
    ownedComponents.add (speedKnob);
    addAndMakeVisible (speedKnob);

    // The button shows the lock as it stands, also when the editor is
    // opened again while the keyboard is locked.
    const bool locked = processor != nullptr && processor->keyboardLocked.load();
    lockButton = std::make_unique<juce::TextButton> (locked ? icons::lockedMarker : icons::unlockedMarker);
    lockButton->setLookAndFeel (&lockLook);
    // JUCE flips the toggle state before calling onClick, so the handler reads the new state and
    // stores it as it is.
    lockButton->setClickingTogglesState (true);
    lockButton->setToggleState (locked, juce::dontSendNotification);
    lockButton->onClick = [this] {
        const bool on = lockButton->getToggleState();
        lockButton->setButtonText (on ? icons::lockedMarker : icons::unlockedMarker);
        if (processor != nullptr)
            processor->keyboardLocked.store (on);
    };
    addAndMakeVisible (*lockButton);
}

V2Ribbon::~V2Ribbon()
{
    // Undoes the constructor's addListener, so that a host changing the octave later does not call
    // into a destroyed panel.
    if (octaveParameter != nullptr)
        octaveParameter->removeListener (this);
    // The toggles still exist at this point, so the panel takes itself off their listener lists
    // before it goes.
    for (auto* button : { snapButton, pitchLockButton, autoOctaveButton })
        if (button != nullptr)
            button->removeListener (this);
    // The button only borrows lockLook, and JUCE requires a look-and-feel to have no users left
    // when it is destroyed. Clearing it here makes the order of the members irrelevant.
    lockButton->setLookAndFeel (nullptr);
}

void V2Ribbon::stepOctave (int direction)
{
    if (octaveParameter == nullptr)
        return;
    // The step is worked out in plain octave numbers and then normalised for the host: on a linear
    // range of 0 to 8, octave 5 is sent as 0.625. The label is not touched here; it follows
    // through the listener, just as it does for host automation.
    const int n = direction < 0 ? parameterSteps::stepDownValue (*octaveParameter)
                                : parameterSteps::stepUpValue (*octaveParameter);
    octaveParameter->setValueNotifyingHost (octaveParameter->convertTo0to1 ((float) n));
}

void V2Ribbon::parameterValueChanged (int parameterIndex, float newValue)
{
    // JUCE may call this on any thread, the audio thread included, so no component may be touched
    // here; the change is only passed on.
    handOver.changed (parameterIndex, newValue);
}

void V2Ribbon::handleMessage (const juce::Message& message)
{
    // Messages of another type, and changes of other parameters, are dropped here. The text comes
    // from the value carried in the message, converted back from 0 to 1 into an octave number.
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr || octaveParameter == nullptr || change->parameterIndex != octaveParameter->getParameterIndex())
        return;
    octaveValueLabel->setText (juce::String ((int) octaveParameter->convertFrom0to1 (change->newValue)),
                               juce::dontSendNotification);
}

void V2Ribbon::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);
    paintEdges (g, 16);
}

void V2Ribbon::resized()
{
    // Must come first: the margins, row height and knob size read below are refreshed by it. After
    // that the order of the calls matters too, since many controls are placed from the bounds of
    // one set earlier.
    updateLayoutMetrics();
    layoutX = 2 * marginX;
    const int x = layoutX;
    const int r = rowHeight;
    const int k = knobSize;
    const int b = (int) (1.5 * r);
    // Falls back to the component's own height when no layout height is set.
    const int h = layoutHeight > 0 ? layoutHeight : getHeight();

    titleLabel->setBounds (x, marginY, layoutWidth, r);

    // The octave row hangs from the bottom edge, while the toggles and the knob stack down from
    // the title. With rows of 20 the arrows and the number are squares of 30.
    octaveDownButton->setBounds (x, h - (marginY + b), b, b);
    octaveValueLabel->setBounds (octaveDownButton->getRight(), octaveDownButton->getY(), b, b);
    octaveUpButton->setBounds (octaveValueLabel->getRight(), octaveDownButton->getY(), b, b);

    snapButton->setBounds (x, titleLabel->getBottom() + 4, 5 * r, r);
    pitchLockButton->setBounds (x, snapButton->getBottom() + 4, 5 * r, r);
    autoOctaveButton->setBounds (x, pitchLockButton->getBottom() + 4, 5 * r, r);
    speedKnob->setBounds (x + k / 4, autoOctaveButton->getBottom() + 12, k, k);

    layoutX = snapButton->getRight() + 12;
    const int cx = layoutX;
    // Centres the narrow boxes under the scale box: with r = 20 that box is 200 wide and these are
    // 100, so they start 50 further in.
    const int c = (int) (cx + 2.5 * r);
    scaleCaption->setBounds (cx, titleLabel->getBottom() + 4, 10 * r, r);
    // Takes its y from the pitch lock button, which keeps the second row level across all three
    // columns.
    scaleRange->setBounds (cx, pitchLockButton->getY(), 10 * r, r);
    rootNoteCaption->setBounds (c, scaleRange->getBottom() + 8, 5 * r, r);
    rootNoteRange->setBounds (c, rootNoteCaption->getBottom(), 5 * r, r);
    baseNoteCaption->setBounds (c, rootNoteRange->getBottom() + 8, 5 * r, r);
    baseNoteRange->setBounds (c, baseNoteCaption->getBottom() + 8, 5 * r, r);
    // Centred on the same axis: with r = 20 and b = 30 the left edge is cx - 15 + 50 + 50 = cx +
    // 85, so the middle falls at cx + 100.
    lockButton->setBounds ((int) (cx - b / 2 + 2.5 * r + (5 * r) / 2), baseNoteRange->getBottom() + 8, b, b);

    // The third column starts 12 pixels after the scale column, whose full width is that of its
    // caption.
    const int rx = scaleCaption->getRight() + 12;
    widthCaption->setBounds (rx, scaleCaption->getY(), 5 * r, r);
    widthRange->setBounds (rx, pitchLockButton->getY(), 5 * r, r);
    heightCaption->setBounds (rx, widthRange->getBottom() + 8, 5 * r, r);
    heightRange->setBounds (rx, heightCaption->getBottom(), 5 * r, r);
}

} // namespace vost
