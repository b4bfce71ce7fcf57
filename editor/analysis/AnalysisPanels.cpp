/*
 * Builds the two button panels of the sample editor, a recorder strip and a settings panel, and
 * passes presses on to their listeners without touching the sample. Control runs one way at a
 * time: a click calls the listeners, while the setters change toggles and labels with
 * dontSendNotification, so a state pushed in from outside does not come back as a press. The loop
 * mode lives here only as the toggle states of three radio buttons. The buttons draw through
 * look-and-feel members that also carry the accent colour, so each destructor detaches them first.
 */
#include "editor/analysis/AnalysisPanels.h"

#include "content/PathNames.h"
#include "editor/analysis/SampleFiles.h"
#include "editor/framework/Colours.h"
#include "editor/framework/LookAndFeel.h"
#include "plugin/CalveronAudioProcessor.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

namespace analysisPanels
{
// Must not be 0: JUCE takes 0 as "no radio group", and the click handlers below tell radio buttons
// from the others by that.
constexpr int loopModeGroup = 1;
// Bit flags: the middle button of the loop mode row passes 1 | 2 = 3, joined on both sides.
constexpr int connectedLeft = 1, connectedRight = 2;
const char* const noFileText = "No Audio File Opened";

void setUpLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (LookAndFeel::embeddedFont (16.0f));
    label.setColour (juce::Label::textColourId, getColour ("text"));
    label.setJustificationType (juce::Justification::centred);
}
} // namespace analysisPanels

// ---- Recorder strip ---------------------------------------------------------------

V2AnalysisRecorder::V2AnalysisRecorder (CalveronAudioProcessorEditor* e, CalveronAudioProcessor* p)
    : V2ComponentHelper (e, p),
      look (getColour ("buttonOn"), getColour ("buttonOff")),
      recordLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    openButton = std::make_unique<juce::TextButton> ("Open");
    openButton->setLookAndFeel (&look);
    openButton->onClick = [this] {
        // Opening during a recording switches the record button off silently, so no onRecord goes
        // out; the listeners hear only onOpen.
        if (recordButton != nullptr && processor != nullptr && processor->recorder != nullptr
            && processor->recorder->isRecording())
            recordButton->setToggleState (false, juce::dontSendNotification);
        listeners.call ([] (Listener& l) { l.onOpen(); });
    };
    addAndMakeVisible (*openButton);

    recordButton = std::make_unique<juce::TextButton> ("Record");
    recordButton->setLookAndFeel (&recordLook);
    recordButton->setClickingTogglesState (true);
    recordButton->onClick = [this] { listeners.call ([] (Listener& l) { l.onRecord(); }); };
    // Added hidden, since its visibility depends on the input channels and not on the panel alone.
    addChildComponent (*recordButton);
    recordButton->setVisible (hasInput());
    setAccentColour (getColour ("source1"));
}

V2AnalysisRecorder::~V2AnalysisRecorder()
{
    // The buttons hold plain pointers to the look members, and JUCE asserts when a look-and-feel
    // is destroyed while still in use.
    recordButton->setLookAndFeel (nullptr);
    openButton->setLookAndFeel (nullptr);
    recordButton.reset();
    openButton.reset();
}

bool V2AnalysisRecorder::hasInput() const
{
    // A missing processor counts as having no input.
    return processor != nullptr && processor->getTotalNumInputChannels() > 0;
}

void V2AnalysisRecorder::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    // Asks for the input again on every show or hide, so a changed channel count takes effect
    // here.
    if (recordButton != nullptr)
        recordButton->setVisible (hasInput());
}

void V2AnalysisRecorder::showRecording (bool recording)
{
    recordButton->setToggleState (recording, juce::dontSendNotification);
}

void V2AnalysisRecorder::paint (juce::Graphics& g)
{
    paintBackground (g, getHeight());
}

void V2AnalysisRecorder::resized()
{
    updateLayoutMetrics();
    const int m = rowHeight, w = getWidth(), h = getHeight();
    openButton->setBounds (w / 2 - 2 * m, marginY, 4 * m, m);
    // A square of four rows, centred half a row above the middle: with m = 20 and h = 200 it runs
    // from y = 50 to 130.
    recordButton->setBounds (w / 2 - 2 * m, (h - m) / 2 - 2 * m, 4 * m, 4 * m);
}

void V2AnalysisRecorder::setAccentColour (const juce::Colour& colour)
{
    accentColour = colour;
    look.setColour (juce::TextButton::buttonOnColourId, colour);
    recordLook.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

juce::Font V2AnalysisRecorder::RecordLook::getTextButtonFont (juce::TextButton& button, int)
{
    // A fifth of the button's width, but at least 14: 80 wide gives 16, and below 70 the minimum
    // holds.
    return vost::LookAndFeel::embeddedFont (juce::jmax (0.2f * static_cast<float> (button.getWidth()), 14.0f));
}

// ---- Settings panel ---------------------------------------------------------------

V2AnalysisSettings::V2AnalysisSettings (CalveronAudioProcessorEditor* e, CalveronAudioProcessor* p)
    : V2ComponentHelper (e, p),
      look (getColour ("buttonOn"), getColour ("buttonOff")),
      buttons { &findLoopButton, &oneShotButton, &loopForwardButton, &loopReverseButton,
                &zeroSnapButton, &cropButton, &normalizeButton, &autoPitchButton }
{
    using namespace analysisPanels;
    setUpLabel (fileNameLabel, noFileText);
    setUpLabel (noteLabel, "-");
    addAndMakeVisible (fileNameLabel);
    for (auto* button : buttons)
    {
        button->setLookAndFeel (&look);
        addAndMakeVisible (*button);
    }
    addAndMakeVisible (noteLabel);

    setupRadioButton (oneShotButton, loopModeGroup, false, connectedRight);
    setupRadioButton (loopForwardButton, loopModeGroup, false, connectedLeft | connectedRight);
    setupRadioButton (loopReverseButton, loopModeGroup, true, connectedLeft);
    zeroSnapButton.setClickingTogglesState (true);
    normalizeButton.setClickingTogglesState (true);
    autoPitchButton.setClickingTogglesState (true);
    resetOptions();

    // A radio button also "clicks" when the group turns it off: only the
    // press that turns one on is told.
    const auto forward = [this] (juce::Button& button, void (Listener::*call)()) {
        // The member pointer is captured by value because the parameter is gone when a click
        // comes; the button is a member of the panel and can be held by reference.
        button.onClick = [this, call, &button] {
            // With reverse on, a press on forward makes both click: reverse is now off and
            // returns, forward passes, so one call goes out. Buttons outside the group report both
            // switching on and switching off.
            if (button.getRadioGroupId() != 0 && ! button.getToggleState())
                return;
            listeners.call ([call] (Listener& l) { (l.*call)(); });
        };
    };
    forward (findLoopButton, &Listener::onFindLoop);
    forward (oneShotButton, &Listener::onOneShot);
    forward (loopForwardButton, &Listener::onLoopForward);
    forward (loopReverseButton, &Listener::onLoopReverse);
    forward (zeroSnapButton, &Listener::onZeroSnap);
    forward (cropButton, &Listener::onCrop);
    forward (normalizeButton, &Listener::onNormalize);
    autoPitchButton.onClick = [this] {
        // Cleared before the listeners are called, so a note set during the call is not wiped
        // afterwards.
        noteLabel.setText ("-", juce::dontSendNotification);
        listeners.call ([] (Listener& l) { l.onAutoPitch(); });
    };
    setAccentColour (getColour ("source1"));
}

V2AnalysisSettings::~V2AnalysisSettings()
{
    for (auto* button : buttons)
        button->setLookAndFeel (nullptr);
}

void V2AnalysisSettings::resetOptions()
{
    // The listeners hear nothing of this reset. The editor's onZeroSnap flips its own flag, which
    // starts as true, instead of reading the button, so the two have to start out equal.
    findLoopButton.setToggleState (false, juce::dontSendNotification);
    setLoopMode (2);
    zeroSnapButton.setToggleState (true, juce::dontSendNotification);
    normalizeButton.setToggleState (false, juce::dontSendNotification);
    autoPitchButton.setToggleState (true, juce::dontSendNotification);
}

void V2AnalysisSettings::setFileName (const juce::String& name)
{
    // An empty name stands for no sample and brings back the placeholder.
    fileNameLabel.setText (name.isEmpty() ? juce::String (analysisPanels::noFileText) : getFileBaseName (name),
                           juce::dontSendNotification);
    // The note shown belonged to the previous sample.
    noteLabel.setText ("-", juce::dontSendNotification);
}

void V2AnalysisSettings::setDetectedNote (int note)
{
    // Any negative note, such as the -1 of a failed detection, shows as a dash.
    noteLabel.setText (note < 0 ? juce::String ("-") : getNoteName (note), juce::dontSendNotification);
}

void V2AnalysisSettings::setLoopMode (int mode)
{
    // 0 is one shot, 1 forward, 2 reverse; any other value leaves all three off.
    oneShotButton.setToggleState (mode == 0, juce::dontSendNotification);
    loopForwardButton.setToggleState (mode == 1, juce::dontSendNotification);
    loopReverseButton.setToggleState (mode == 2, juce::dontSendNotification);
}

void V2AnalysisSettings::setNormalize (bool on)
{
    normalizeButton.setToggleState (on, juce::dontSendNotification);
}

void V2AnalysisSettings::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    // Runs on hiding as well as on showing, so a loop mode or normalize state to be kept must be
    // set after this call. The file name and note stay.
    resetOptions();
}

void V2AnalysisSettings::paint (juce::Graphics& g)
{
    paintBackground (g, getHeight());
}

void V2AnalysisSettings::resized()
{
    updateLayoutMetrics();
    const int m = rowHeight, w = getWidth();
    fileNameLabel.setBounds (0, marginY, w, m);
    // Two columns share this top edge. With m = 20 and marginY = 10 the label ends at 30, the
    // first buttons sit at 54 and the next at 78; the right column starts at x = 88.
    int y = fileNameLabel.getBottom() + m + 4;
    for (auto* button : { &zeroSnapButton, &findLoopButton, &oneShotButton, &loopForwardButton, &loopReverseButton })
    {
        button->setBounds (0, y, 4 * m, m);
        y = button->getBottom() + 4;
    }
    const int right = zeroSnapButton.getRight() + 8;
    y = zeroSnapButton.getY();
    // The list type is spelled out because buttons and a label have different pointer types, from
    // which auto could not deduce one.
    for (juce::Component* item : std::initializer_list<juce::Component*> { &cropButton, &normalizeButton,
                                                                           &autoPitchButton, &noteLabel })
    {
        item->setBounds (right, y, 4 * m, m);
        y = item->getBottom() + 4;
    }
}

void V2AnalysisSettings::setAccentColour (const juce::Colour& colour)
{
    accentColour = colour;
    // All the panel's buttons share this one look, so a single change recolours them together.
    look.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

} // namespace vost

#pragma GCC diagnostic pop
