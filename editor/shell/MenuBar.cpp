/*
 * Builds the top strip and turns its clicks into parameter changes, listener calls, menus and
 * dialogs. The constructor creates the children and hooks them to the preset manager and the
 * octave parameter; the destructor undoes these links before the members go. Layout decides
 * whether All Off fits, and the menus offer it when it does not. An octave change travels from the
 * parameter through handOver to handleMessage, while a timer polls for the engine warning. One
 * confirmDialog serves both plain messages and the restore question, so each use sets it up
 * afresh.
 */
#include "editor/shell/MenuBar.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterRangeSteps.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "editor/shell/Links.h"
#include "editor/shell/StandaloneHooks.h"
#include "editor/shell/VersionCheck.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"

#include <BinaryData.h>

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

namespace menuBar
{

constexpr float labelFontHeight = 16.0f;
const juce::Colour messageColour { 0xffdb7093 };   // palevioletred

} // namespace menuBar

//==============================================================================
void V2SettingsButton::mouseDown (const juce::MouseEvent& e)
{
    // Clears a flag left set by a long press whose release never reached this button.
    longPressed = false;
    // Starts the 2000 ms count; mouseUp cancels it when the button is let go sooner, and the press
    // stays an ordinary click.
    startTimer (longPressMs);
    juce::TextButton::mouseDown (e);
}

void V2SettingsButton::mouseUp (const juce::MouseEvent& e)
{
    stopTimer();
    if (longPressed)
    {
        // The debug menu is open: this release is not also a click.
        longPressed = false;
        // The base class's mouseUp is skipped to suppress the click, so the button must be put
        // back from its pressed state here.
        setState (juce::Button::buttonNormal);
        return;
    }
    juce::TextButton::mouseUp (e);
}

void V2SettingsButton::timerCallback()
{
    // A JUCE timer repeats until stopped; one hold must report one long press.
    stopTimer();
    longPressed = true;
    if (onLongPress)
        onLongPress();
}

//==============================================================================
V2MenuBar::V2MenuBar (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      buttonLook (getColour ("buttonOn"), getColour ("buttonOff")),
      iconLook (getColour ("buttonOn"), juce::Colours::transparentBlack)
{
    const bool standaloneLayout = editor != nullptr && editor->isStandalone();

    presetRange = std::make_unique<V2PresetRange> (editor, processor);
    addAndMakeVisible (*presetRange);
    presetRange->onNameClicked = [this] { togglePresetEditor(); };
    // The manager is given a raw pointer to presetRange, so the destructor removes it before
    // presetRange is destroyed.
    if (processor != nullptr)
        processor->presetManager->addListener (presetRange.get());

    allOffButton = std::make_unique<juce::TextButton> ("All Off");
    // The button refers to the look without owning it; the destructor detaches the look again.
    allOffButton->setLookAndFeel (&buttonLook);
    allOffButton->onClick = [this] { allNotesOff(); };
    addAndMakeVisible (*allOffButton);

    settingsButton = std::make_unique<V2SettingsButton>();
    settingsButton->setLookAndFeel (&iconLook);
    settingsButton->setButtonText (icons::settingsMarker);
    settingsButton->onClick = [this] { showSettingsMenu(); };
    settingsButton->onLongPress = [this] { showDebugMenu(); };
    addAndMakeVisible (*settingsButton);

    diceButton = std::make_unique<juce::TextButton> (icons::diceMarker);
    diceButton->setLookAndFeel (&iconLook);
    diceButton->onClick = [this] {
        // The four new sources are one undo step.
        if (processor != nullptr)
            processor->undoManager.beginNewTransaction();
        // Each slot draws on its own, so two slots can end up with the same source.
        for (const auto* id : { "model1", "model2", "model3", "model4" })
            randomizeSources (id);
        if (processor != nullptr)
            processor->getValueTreeState()->copyState();   // records the four now, in this transaction
    };
    addAndMakeVisible (*diceButton);

    // Created in both layouts because resized() and the destructor use it; the standalone layout
    // alone makes it visible.
    viewButton = std::make_unique<juce::TextButton> (icons::foldDownMarker);
    viewButton->setLookAndFeel (&iconLook);
    viewButton->setToggleState (false, juce::dontSendNotification);
    viewButton->onClick = [this] { toggleView(); };

    if (standaloneLayout)
    {
        addAndMakeVisible (*viewButton);
        // Stays null when there is no such parameter; stepOctave, handleMessage and the destructor
        // check for that.
        if (processor != nullptr)
            ribbonOctaveParameter = processor->getValueTreeState()->getParameter ("ribbon octave");
        if (ribbonOctaveParameter != nullptr)
        {
            // Watched before the listener is added, so handOver knows the parameter by the time
            // parameterValueChanged can be called.
            handOver.watch (*ribbonOctaveParameter);
            ribbonOctaveParameter->addListener (this);
        }
        octaveDownButton = std::make_unique<V2CustomArrowButton> ("down", getColour ("text"), getColour ("buttonOn"), 0.0f);
        octaveUpButton = std::make_unique<V2CustomArrowButton> ("up", getColour ("text"), getColour ("buttonOn"), 0.5f);
        octaveDownButton->onClick = [this] { stepOctave (-1); };
        octaveUpButton->onClick = [this] { stepOctave (1); };
        octaveLabel = std::make_unique<juce::Label>();
        octaveLabel->setFont (LookAndFeel::embeddedFont (menuBar::labelFontHeight));
        octaveLabel->setColour (juce::Label::textColourId, getColour ("text"));
        octaveLabel->setJustificationType (juce::Justification::centred);
        octaveLabel->setText ("4", juce::dontSendNotification);
        addAndMakeVisible (*octaveDownButton);
        addAndMakeVisible (*octaveUpButton);
        addAndMakeVisible (*octaveLabel);
    }

    engineWarningLabel = std::make_unique<juce::Label>();
    engineWarningLabel->setFont (LookAndFeel::embeddedFont (menuBar::labelFontHeight));
    engineWarningLabel->setColour (juce::Label::textColourId, getColour ("red"));
    engineWarningLabel->setJustificationType (juce::Justification::centredLeft);
    addChildComponent (*engineWarningLabel);

    if (editor != nullptr)
    {
        // The dialogs are members of the bar but children of the editor, because a child of the
        // bar would be clipped to the strip. The destructor has to take them out again.
        editor->addChildComponent (aboutDialog);
        editor->addChildComponent (confirmDialog);
    }

    logo = juce::ImageCache::getFromMemory (BinaryData::qv_text_png, BinaryData::qv_text_pngSize);
    startTimerHz (timerHz);
}

V2MenuBar::~V2MenuBar()
{
    stopTimer();
    // Ended before the rest is taken apart, because its callbacks use the processor and call
    // restoreFinished on this bar.
    restoreThread.reset();
    if (processor != nullptr)
        processor->presetManager->removeListener (presetRange.get());
    if (ribbonOctaveParameter != nullptr)
        ribbonOctaveParameter->removeListener (this);
    menu.setLookAndFeel (nullptr);
    for (auto* button : { static_cast<juce::Button*> (allOffButton.get()), static_cast<juce::Button*> (settingsButton.get()),
                          static_cast<juce::Button*> (diceButton.get()), static_cast<juce::Button*> (viewButton.get()) })
        button->setLookAndFeel (nullptr);
    // The dialog is asked for its parent, as it has none when the bar was built without an editor.
    if (auto* parent = aboutDialog.getParentComponent())
        parent->removeChildComponent (&aboutDialog);
    if (auto* parent = confirmDialog.getParentComponent())
        parent->removeChildComponent (&confirmDialog);
}

void V2MenuBar::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2MenuBar::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void V2MenuBar::setPresetEditorButtonOn()
{
    presetRange->nameButton.setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
void V2MenuBar::resized()
{
    updateLayoutMetrics();
    const int W = getWidth();
    const int H = getHeight();

    if (logo.isValid())
    {
        // Gives mouseUp a click width before the first paint; paint() recomputes it and may shrink
        // it to the space left.
        const float logoHeight = juce::jmax (0.6f * static_cast<float> (H), 16.0f);
        logoWidth = static_cast<int> (static_cast<float> (logo.getWidth()) * logoHeight / static_cast<float> (logo.getHeight()));
    }

    const int presetWidth = static_cast<int> (W * 0.3);
    const int controlHeight = juce::jmax (33, static_cast<int> (H * 0.6));
    const int allOffWidth = juce::jmax (56, 14 * rowHeight);

    // At W 1000 and H 60, presetWidth is 300 and controlHeight 36, so the selector sits at x 350,
    // y 12. The height never falls below 33: H 50 would give 30 and is raised.
    presetRange->setBounds (W / 2 - presetWidth / 2, H / 2 - controlHeight / 2, presetWidth, controlHeight);
    const int top = presetRange->getY();
    allOffButton->setBounds (presetRange->getRight() + 4, top, allOffWidth, controlHeight);
    settingsButton->setBounds (W - controlHeight - 6, top + marginY, controlHeight - marginY, controlHeight - marginY);

    const int iconSize = static_cast<int> (static_cast<float> (controlHeight - marginY) * 0.8f);
    diceButton->setBounds (settingsButton->getX() - (marginX + controlHeight),
                           top + marginY + controlHeight / 2 - iconSize / 2, iconSize, iconSize);
    viewButton->setBounds (diceButton->getX() - (marginX + controlHeight),
                           top + controlHeight / 2 - iconSize / 2 + marginY, iconSize - marginY, iconSize - marginY);

    if (octaveDownButton != nullptr)
    {
        // The arrows leave exactly one controlHeight between them for the number. With the
        // selector at 350 and controlHeight 36, down starts at 206, the label runs from 242 to 278
        // and up starts at 278.
        octaveDownButton->setBounds (presetRange->getX() - 4 * controlHeight, top, controlHeight, controlHeight);
        octaveUpButton->setBounds (presetRange->getX() - 2 * controlHeight, top, controlHeight, controlHeight);
        octaveLabel->setBounds (octaveDownButton->getRight(), octaveDownButton->getY(),
                                octaveUpButton->getX() - octaveDownButton->getRight(), controlHeight);
    }

    // Spans the upper half of a control from the left edge to the selector, so it can lie over the
    // logo.
    engineWarningLabel->setBounds (0, 0, presetRange->getX(), controlHeight / 2);
    // The bounds of viewButton count even in the layout that does not show it. When All Off would
    // run into them it is hidden, and showsAllOffInMenus() then puts the command into both menus.
    allOffButton->setVisible (allOffButton->getRight() <= viewButton->getX());
    aboutDialog.resized();
}

void V2MenuBar::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("menuBackground"));
    if (! logo.isValid())
        return;

    const float H = static_cast<float> (getHeight());
    const float aspect = static_cast<float> (logo.getWidth()) / static_cast<float> (logo.getHeight());
    // The logo may reach to the first control on its right: the octave arrows if present, else the
    // selector.
    const int anchorX = octaveDownButton != nullptr ? octaveDownButton->getX() : presetRange->getX();
    const float available = static_cast<float> (anchorX - 2 * marginX);
    float height = juce::jmax (0.6f * H, 16.0f);
    float width = height * aspect;
    logoWidth = static_cast<int> (width);
    // Too wide a logo is narrowed and its height follows the aspect. At H 50 and aspect 5 it wants
    // 150 by 30; with 100 available it becomes 100 by 20, centred at y 15.
    if (width > available)
    {
        width = juce::jmax (0.0f, available);
        height = width / aspect;
        logoWidth = static_cast<int> (width);
    }
    logoBounds = { static_cast<float> (marginX), (H - height) / 2.0f, width, height };
    g.drawImage (logo, logoBounds, juce::RectanglePlacement::centred);
}

void V2MenuBar::mouseUp (const juce::MouseEvent& e)
{
    // Events from other components carry their own coordinates, which the logo test below could
    // not use.
    if (e.eventComponent != this)
        return;
    const auto p = e.getPosition();
    if (p.x >= marginX && p.x < marginX + logoWidth && p.y >= 0 && p.y < getHeight())
        showAbout();
}

//==============================================================================
void V2MenuBar::togglePresetEditor()
{
    // Stays 0 when no listener writes it, as the default getViewExpandState() does nothing.
    int state = 0;
    listeners.call ([&state] (Listener& l) { l.getViewExpandState (state); });
    auto& nameButton = presetRange->nameButton;
    // In the standalone root the browser may be open over a panel area that
    // was collapsed: then the click closes it.
    if (presetEditorOpen && state == 0)
        nameButton.setToggleState (false, juce::dontSendNotification);
    const bool shown = nameButton.getToggleState();
    listeners.call ([shown] (Listener& l) { l.presetEditorShown (shown); });
    // Read back after the listeners, since one may have switched the button, for instance through
    // setPresetEditorButtonOn().
    presetEditorOpen = nameButton.getToggleState();
}

void V2MenuBar::toggleView()
{
    // Read before the listeners change the expansion, so this is the state being left: with the
    // browser open, the name button goes on from 0 and off from 1 or 2.
    int state = 0;
    listeners.call ([&state] (Listener& l) { l.getViewExpandState (state); });
    // Collapsing the panel area hides the browser with it.
    if (presetEditorOpen)
        presetRange->nameButton.setToggleState (state == 0, juce::dontSendNotification);
    listeners.call ([] (Listener& l) { l.toggleViewExpand(); });
}

void V2MenuBar::randomizeSources (const juce::String& id)
{
    if (processor == nullptr)
        return;
    auto* parameter = processor->getValueTreeState()->getParameter (id);
    if (parameter == nullptr)
        return;
    const int n = PresetManager::getAllSourceFiles (false).size();
    // nextInt (n) needs n above 0 and yields 0 to n - 1, so with 40 files the index runs from 0 to
    // 39.
    if (n == 0)
        return;
    const int index = juce::Random::getSystemRandom().nextInt (n);
    // The parameter is set with a value from 0 to 1, so the index is first scaled through its
    // range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

// A direction of 0 counts as a step up, as the test is for below 0. The step functions return
// plain octave values, which are scaled to 0 to 1 for the host; the label follows through the
// parameter's listener.
void V2MenuBar::stepOctave (int direction)
{
    if (ribbonOctaveParameter == nullptr)
        return;
    const int v = direction < 0 ? parameterSteps::stepDownValue (*ribbonOctaveParameter)
                                : parameterSteps::stepUpValue (*ribbonOctaveParameter);
    ribbonOctaveParameter->setValueNotifyingHost (ribbonOctaveParameter->convertTo0to1 (static_cast<float> (v)));
}

void V2MenuBar::allNotesOff()
{
    if (processor != nullptr)
        processor->ribbonAllNotesOff();
}

// A label must not be set from the calling thread, so handOver passes the change on and
// handleMessage writes the text.
void V2MenuBar::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2MenuBar::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr || ribbonOctaveParameter == nullptr || octaveLabel == nullptr
        || change->parameterIndex != ribbonOctaveParameter->getParameterIndex())
        return;
    octaveLabel->setText (juce::String (static_cast<int> (ribbonOctaveParameter->convertFrom0to1 (change->newValue))),
                          juce::dontSendNotification);
}

void V2MenuBar::timerCallback()
{
    if (editor == nullptr || processor == nullptr || engineWarningLabel == nullptr)
        return;
    // The warning belongs to the standalone layout; in the other layout the first tick ends the
    // timer.
    if (! editor->isStandalone())
    {
        stopTimer();
        return;
    }
    // Polled 15 times a second, so the warning goes about 67 ms after the start at the latest, if
    // the message thread is free, and returns if the flag drops again.
    if (processor->processingStarted.load())
    {
        engineWarningLabel->setVisible (false);
    }
    else
    {
        engineWarningLabel->setText (engineWarningText, juce::dontSendNotification);
        engineWarningLabel->setVisible (true);
    }
}

//==============================================================================
bool V2MenuBar::showsAllOffInMenus() const
{
    // Reads the button's own visible flag, which resized() sets; hiding a parent does not alter
    // it.
    return ! allOffButton->isVisible();
}

juce::PopupMenu V2MenuBar::buildSettingsMenu()
{
    // Whether the process is a JUCE application is a separate question from the editor's
    // standalone layout: audio settings and the update check hang on the first, the expansion item
    // on the second.
    const bool program = juce::JUCEApplicationBase::isStandaloneApp();
    const bool standaloneLayout = editor != nullptr && editor->isStandalone();
    juce::PopupMenu m;
    if (showsAllOffInMenus())
        m.addItem (allOffItem, "All Off");
    m.addItem (undoItem, "Undo", editor != nullptr && editor->canUndo());
    m.addItem (redoItem, "Redo", editor != nullptr && editor->canRedo());
    m.addSeparator();
    if (program)
        m.addItem (audioSettingsItem, "Audio/MIDI Settings");
    m.addItem (restorePresetsItem, "Restore Presets");
    m.addSeparator();
    if (standaloneLayout)
        m.addItem (expandLargerItem, "Always Expand Larger", true, editor->getShowBigView());
    m.addItem (helpItem, "Help");
    m.addItem (aboutItem, "About");
    if (program)
    {
        m.addSeparator();
        m.addItem (checkUpdatesItem, "Check for Updates...");
    }
    return m;
}

juce::PopupMenu V2MenuBar::buildDebugMenu()
{
    juce::PopupMenu m;
    if (showsAllOffInMenus())
        m.addItem (allOffItem, "All Off");
    // Disabled, so it acts as a heading and cannot be chosen; debugMenuResult therefore has no
    // case for it.
    m.addItem (debugTitleItem, "Debug Menu", false);
    m.addSeparator();
    m.addItem (fullFactoryResetItem, "Full Factory Reset");
    m.addSeparator();
    m.addItem (copyLogsItem, "Copy Logs");
    m.addItem (deleteLogsItem, "Delete Logs");
    return m;
}

void V2MenuBar::showMenu (juce::PopupMenu built, std::function<void (int)> onResult)
{
    menu = std::move (built);
    // Set after the assignment, which replaces the whole menu including its look.
    menu.setLookAndFeel (&popupMenuLook);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (settingsButton.get()),
                        [bar = juce::Component::SafePointer<V2MenuBar> (this), onResult] (int id) {
                            if (bar != nullptr && id != 0)
                                onResult (id);
                        });
}

void V2MenuBar::showSettingsMenu()
{
    showMenu (buildSettingsMenu(), [this] (int id) { settingsMenuResult (id); });
}

void V2MenuBar::showDebugMenu()
{
    showMenu (buildDebugMenu(), [this] (int id) { debugMenuResult (id); });
}

void V2MenuBar::settingsMenuResult (int itemId)
{
    switch (itemId)
    {
        case allOffItem:
            // The same as the button: an all-notes-off that the audio thread
            // takes in its next block and fades out (a reset from here would
            // cut the sound off mid-block).
            allNotesOff();
            break;
        case audioSettingsItem:
            // The hook may be an empty function, and calling one would throw, so it is tested
            // first.
            if (auto& show = standaloneHooks().showAudioSettings)
                show();
            break;
        case helpItem:
            if (! links::openInDefaultApplication (juce::URL (links::helpPage())))
                showMessage ("Help", links::cannotOpenMessage ("the manual (" + links::helpPage() + ")"));
            break;
        case aboutItem:
            showAbout();
            break;
        case undoItem:
            // Sent as the key press Ctrl+Z or Cmd+Z, so the menu goes through the editor's own key
            // handling.
            if (editor != nullptr)
                editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
            break;
        case redoItem:
            if (editor != nullptr)
                editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
            break;
        case expandLargerItem:
            if (editor != nullptr)
                editor->setShowBigView (! editor->getShowBigView());
            break;
        case restorePresetsItem:
            restoreFactory();
            break;
        case checkUpdatesItem:
            VersionCheckThread::startManualCheck();
            break;
        default:
            break;
    }
}

void V2MenuBar::debugMenuResult (int itemId)
{
    const auto log = LogFile::getLogFile();
    switch (itemId)
    {
        case allOffItem:
            settingsMenuResult (allOffItem);
            break;
        case fullFactoryResetItem:
            restoreFactory();
            break;
        case copyLogsItem:
            if (! log.existsAsFile())
                showMessage ("Copy Logs", "There is no log file yet.");
            else if (! links::openInDefaultApplication (juce::URL (log)))
                showMessage ("Copy Logs", links::cannotOpenMessage ("the log (" + log.getFullPathName() + ")"));
            break;
        case deleteLogsItem:
            // The false keeps the deletion from following symbolic links.
            if (log.exists())
                log.deleteRecursively (false);
            break;
        default:
            break;
    }
}

//==============================================================================
juce::String V2MenuBar::aboutText()
{
    const juce::String credits = "Designed and built by the Brisko instrument team\n"
                                 "\n"
                                 "Spectral morphing engine: partials and noise bands, written for this instrument\n"
                                 "\n"
                                 "Touch keyboard: the ribbon library, written for this instrument\n"
                                 "\n"
                                 "Mist reverb: written for this instrument\n"
                                 "\n"
                                 "Samples provided by:\n"
                                 "the Brisko sound team (factory sources synthesised for this instrument)\n"
                                 "\n"
                                 "Made with JUCE\n"
                                 "\n"
                                 "(c) Brisko";
    return credits + "\nv" + CalveronAudioProcessor::getVersionString();
}

void V2MenuBar::showAbout()
{
    aboutDialog.setMessage (aboutText(), false);
    aboutDialog.show ("Tevarind Vessik", editor);
}

void V2MenuBar::showMessage (const juce::String& title, const juce::String& message)
{
    confirmDialog.setMessage (message, false);
    confirmDialog.setMessageColour (menuBar::messageColour);
    confirmDialog.setShowCancel (false);
    // restoreFactory() leaves its restore action in onOk of this same dialog; without clearing it,
    // Ok on a plain message would start another installation.
    confirmDialog.onOk = nullptr;
    confirmDialog.onCancel = nullptr;
    confirmDialog.show (title, editor);
}

void V2MenuBar::restoreFactory()
{
    confirmDialog.setMessage (restoreQuestion, false);
    confirmDialog.setMessageColour (menuBar::messageColour);
    // Undoes the setShowCancel (false) of an earlier showMessage(), so the question can be
    // declined.
    confirmDialog.setShowCancel (true);
    confirmDialog.onCancel = nullptr;
    confirmDialog.onOk = [this] (const juce::String&) {
        // A second Ok during a restore is ignored; replacing restoreThread would destroy the
        // worker still at work.
        if (restoreThread != nullptr && restoreThread->isRunning())
            return;
        restoreThread = std::make_unique<FactoryInstallerThread>();
        // The installer's object drops its callbacks once it is gone, and
        // the bar owns it: neither callback outlives the bar.
        const bool started = restoreThread->start (
            true,
            [this] (const FactoryInstaller::Report&) {
                if (processor != nullptr)
                    processor->reloadSources();
            },
            [this] (const FactoryInstaller::Report& report) { restoreFinished (report.message); });
        if (! started)
            showMessage ("Factory Restore", "A factory installation is already running.");
    };
    confirmDialog.show ("Factory Restore", editor);
}

void V2MenuBar::restoreFinished (const juce::String& report)
{
    // A listener may rebuild its view on presetsChanged() and delete this bar, so the bar is
    // checked before its dialog is used.
    juce::Component::SafePointer<V2MenuBar> self (this);
    listeners.call ([] (Listener& l) { l.presetsChanged(); });
    if (self != nullptr)
        showMessage ("Factory Restore", report);
}

} // namespace vost

#pragma GCC diagnostic pop
