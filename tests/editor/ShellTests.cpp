// The editor window: its scale and size limits, the layout it chooses, the
// roots' bands and tabs, the installer gate and the default preset, undo
// keys, the settings file, the MIDI hand-over and the crash report.

#include "EditorTestSupport.h"
#include "StandaloneProgram.h"

#include "editor/shell/CrashHandler.h"
#include "editor/shell/Roots.h"

namespace
{

using vost::test::EditorFixture;

class Shell : public EditorFixture
{
protected:
    // Needs an open editor. The cast to a reference throws when the editor chose another layout,
    // so a test stops there and does not go on with the wrong type.
    vost::V2PluginComponent& root() { return dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent()); }
};

// The root keeps its bounds of 1150 by 740 at every editor size, and only its transform changes,
// by width / 1150. Child components can therefore be laid out in fixed reference coordinates.
TEST_F (Shell, TheRootIsDrawnAtTheEditorsWidthOver1150)
{
    openEditor();
    const std::pair<int, float> cases[] { { 1150, 1.0f }, { 2300, 2.0f }, { 575, 0.5f } };
    for (const auto& [width, scale] : cases)
    {
        // The multiplication has to come first, since 740 / 1150 is 0 in integers. A width of 575
        // gives a height of 370.
        editor->setSize (width, width * 740 / 1150);
        auto* main = editor->getMainComponent();
        EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (0, 0, 1150, 740)) << width;
        EXPECT_FLOAT_EQ (main->getTransform().mat00, scale) << width;
        EXPECT_FLOAT_EQ (main->getTransform().mat11, scale) << width;
    }
}

TEST_F (Shell, HostRequestsAreConstrainedToTheLimitsAndTheAspectRatio)
{
    openEditor();
    // This call goes through the editor's constrainer, as a resize request from a host does. 3000
    // by 2000 is cut to the largest size, twice the reference size.
    editor->setBoundsConstrained ({ 0, 0, 3000, 2000 });
    EXPECT_EQ (editor->getWidth(), 2300);
    EXPECT_EQ (editor->getHeight(), 1480);
    editor->setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_GE (editor->getWidth(), 321);
    EXPECT_GE (editor->getHeight(), 207);
    // Whole pixels cannot meet the ratio exactly. 321 / 207 is about 1.5507 against 1.5541, so the
    // tolerance is 0.01.
    EXPECT_NEAR (static_cast<double> (editor->getWidth()) / editor->getHeight(), 1150.0 / 740.0, 0.01);
    // The expected number is 1150 / 740 in single precision. The double quotient differs from it
    // by about 3e-8, more than the tolerance, so writing 1150.0 / 740.0 here would fail.
    EXPECT_NEAR (editor->getConstrainer().getFixedAspectRatio(), 1.5540540218353271, 1e-9);
}

TEST_F (Shell, TheLayoutFollowsTheProgramAndItsCommandLine)
{
    using Editor = CalveronAudioProcessorEditor;
    // The choice is a static function of two inputs, whether the program is standalone and its
    // arguments, so it can be tested before an editor exists. The standalone layout needs both a
    // standalone program and no "--no-keyboard".
    EXPECT_TRUE (Editor::choosesStandaloneLayout (true, {}));
    EXPECT_FALSE (Editor::choosesStandaloneLayout (true, juce::StringArray { "--no-keyboard" }));
    EXPECT_FALSE (Editor::choosesStandaloneLayout (false, {}));
    openEditor();
    EXPECT_FALSE (editor->isStandalone());   // a test runner is no standalone program
    EXPECT_NE (dynamic_cast<vost::V2PluginComponent*> (editor->getMainComponent()), nullptr);
}

// The bands stack without gaps: 55 + 236 = 291, 291 + 236 = 527, and the lowest gets the 213 that
// remain of 740. Its reference height stays 236, apart from the height it really has. The preset
// editor and the source manager cover the two middle bands, 2 * 236 = 472.
TEST_F (Shell, PluginRootBandsAt1150By740)
{
    openEditor();
    auto& r = root();
    EXPECT_EQ (r.menuBar->getBounds(), juce::Rectangle<int> (0, 0, 1150, 55));
    EXPECT_EQ (r.topPanel->getBounds(), juce::Rectangle<int> (0, 55, 1150, 236));
    EXPECT_EQ (r.bottomPanel->getBounds(), juce::Rectangle<int> (0, 291, 1150, 236));
    EXPECT_EQ (r.subPanel->getBounds(), juce::Rectangle<int> (0, 527, 1150, 213));
    EXPECT_EQ (r.subPanel->referenceHeight, 236);
    EXPECT_EQ (r.presetEditor->getBounds(), juce::Rectangle<int> (0, 55, 1150, 472));
    EXPECT_EQ (r.sourceManager->getBounds(), juce::Rectangle<int> (0, 55, 1150, 472));
    EXPECT_FALSE (r.presetEditor->isVisible());
    r.presetEditorShown (true);
    EXPECT_TRUE (r.presetEditor->isVisible());
    EXPECT_TRUE (r.subPanel->isVisible());   // the lower tab panel stays usable
}

TEST_F (Shell, TopPanelPagesAndTabsInThePluginRoot)
{
    openEditor();
    auto& top = *root().topPanel;
    EXPECT_EQ (top.tabButtons[0]->getBounds(), juce::Rectangle<int> (11, 9, 69, 33));
    EXPECT_EQ (top.tabButtons[1]->getBounds(), juce::Rectangle<int> (11, 44, 69, 33));
    EXPECT_EQ (top.tabColumn->getWidth(), 91);
    // The right-hand area starts at 102 + 473 = 575 and is 575 wide. Two columns of 287 leave one
    // pixel over, while the morph page takes the full width. The four small panels are 118 high,
    // half the band, but keep the reference height of 236.
    EXPECT_EQ (top.sourcesPanel->getBounds(), juce::Rectangle<int> (102, 0, 473, 236));
    EXPECT_EQ (top.filterPanel->getBounds(), juce::Rectangle<int> (575, 0, 287, 118));
    EXPECT_EQ (top.masterPanel->getBounds(), juce::Rectangle<int> (862, 0, 287, 118));
    EXPECT_EQ (top.scopePanel->getBounds(), juce::Rectangle<int> (575, 118, 287, 118));
    EXPECT_EQ (top.voicesPanel->getBounds(), juce::Rectangle<int> (862, 118, 287, 118));
    EXPECT_EQ (top.morphPanel->getBounds(), juce::Rectangle<int> (575, 0, 575, 236));
    EXPECT_EQ (top.filterPanel->referenceHeight, 236);

    top.tabButtons[1]->triggerClick();
    // triggerClick only posts a message, so the click has no effect until the queue has been
    // dispatched. Checking before this would see the old page.
    vost::test::dispatchPending();
    EXPECT_TRUE (top.tabButtons[1]->getToggleState());
    EXPECT_FALSE (top.tabButtons[0]->getToggleState());
    // The sources panel belongs to both pages. The morph panel takes the place of the four panels
    // on the right.
    EXPECT_TRUE (top.sourcesPanel->isVisible());
    EXPECT_TRUE (top.morphPanel->isVisible());
    for (auto* page : { top.filterPanel.get(), top.masterPanel.get(), top.scopePanel.get(), top.voicesPanel.get() })
        EXPECT_FALSE (page->isVisible());

    top.tabButtons[0]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_FALSE (top.morphPanel->isVisible());
    EXPECT_TRUE (top.scopePanel->isVisible());
    // The last child is drawn on top, so coming back to this page must also bring the scope to the
    // front.
    EXPECT_EQ (top.getIndexOfChildComponent (top.scopePanel.get()), top.getNumChildComponents() - 1);   // in front

    top.tabButtons[0]->triggerClick();   // the tab that is on stays on
    vost::test::dispatchPending();
    EXPECT_TRUE (top.tabButtons[0]->getToggleState());
    EXPECT_TRUE (top.filterPanel->isVisible());
}

TEST_F (Shell, SubPanelTabsOfThePluginLayout)
{
    openEditor();
    auto& sub = *root().subPanel;
    ASSERT_EQ (sub.tabNames, (juce::StringArray { "ARP", "EFFECTS" }));
    // Tabs are 30 high in this band of 213, against 33 in a band of 236, with the same gap of 2: 9
    // + 30 + 2 = 41 is where the second one starts.
    EXPECT_EQ (sub.tabButtons[0]->getBounds(), juce::Rectangle<int> (11, 9, 69, 30));
    EXPECT_EQ (sub.tabButtons[1]->getBounds(), juce::Rectangle<int> (11, 41, 69, 30));
    EXPECT_EQ (sub.arpPanel->getBounds(), juce::Rectangle<int> (102, 0, 1048, 213));
    EXPECT_EQ (sub.effectsPanel1, nullptr);

    sub.tabButtons[1]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_TRUE (sub.effectsRack->isVisible());
    EXPECT_FALSE (sub.arpPanel->isVisible());

    // Hiding and showing the whole panel makes the arp panel visible again while the effects page
    // stays on. Visibility of the arp panel is therefore no sign of which tab is selected.
    sub.setVisible (false);
    sub.setVisible (true);
    EXPECT_TRUE (sub.arpPanel->isVisible());   // shown again under the effects page
    EXPECT_TRUE (sub.effectsRack->isVisible());
}

TEST_F (Shell, AShortTopPanelHasShortTabs)
{
    openEditor();
    // A panel apart from the editor's own, so that its height can be set freely. A height of 236
    // gives tabs of 33. In proportion, 400 would give about 56, so the 40 expected below shows
    // that tabs do not grow with the panel without limit.
    vost::V2TopPanel top (editor.get(), processor.get());
    top.setSize (1150, 140);
    EXPECT_EQ (top.tabButtons[0]->getHeight(), 20);
    top.setSize (1150, 400);
    EXPECT_EQ (top.tabButtons[0]->getHeight(), 40);
}

// viewExpandState is 0 when collapsed, 1 for the small view and 2 for the big one. The panel area
// takes its height from the keyboard, which has 740 - 55 = 685 when collapsed, 685 - 236 = 449 in
// the small view and 685 - 315 = 370 in the big one.
TEST_F (Shell, StandaloneRootExpandsAndCollapsesItsPanelArea)
{
    openEditor();
    vost::V2StandaloneComponent root (editor.get(), processor.get());
    root.setSize (1150, 740);
    EXPECT_EQ (root.keyboard->getBounds(), juce::Rectangle<int> (0, 55, 1150, 685));
    EXPECT_EQ (root.combinedTopPanel->getHeight(), 0);

    // This setting picks the view that opening the preset browser expands to. Closing the browser
    // collapses the area again only if the browser had expanded it.
    editor->setShowBigView (false);
    root.presetEditorShown (true);
    EXPECT_EQ (root.viewExpandState, 1);
    EXPECT_EQ (root.combinedTopPanel->getBounds(), juce::Rectangle<int> (0, 55, 1150, 236));
    EXPECT_EQ (root.keyboard->getHeight(), 449);
    root.presetEditorShown (false);
    EXPECT_EQ (root.viewExpandState, 0);
    EXPECT_EQ (root.keyboard->getY(), 55);

    root.toggleViewExpand();   // the user expands: closing the browser keeps it
    root.presetEditorShown (true);
    root.presetEditorShown (false);
    EXPECT_EQ (root.viewExpandState, 1);
    root.toggleViewExpand();
    EXPECT_EQ (root.viewExpandState, 0);

    editor->setShowBigView (true);
    root.presetEditorShown (true);
    EXPECT_EQ (root.viewExpandState, 2);
    EXPECT_EQ (root.combinedTopPanel->getHeight(), 315);
    EXPECT_EQ (root.keyboard->getHeight(), 370);
    // Toggling from the big view collapses at once and does not pass through the small one.
    root.toggleViewExpand();
    EXPECT_EQ (root.viewExpandState, 0);

    // The big view is still switched on at this point, so the state of 1 shows that opening a file
    // does not look at the setting.
    root.openSourceFile (juce::URL());   // a file expands to the small view whatever the setting
    EXPECT_EQ (root.viewExpandState, 1);
    EXPECT_TRUE (root.sourceManager->isVisible());
    editor->setShowBigView (false);
}

TEST_F (Shell, TheRootStaysHiddenUntilTheInstallerReportsThenTheDefaultPresetLoads)
{
    openEditor();
    // This has to be checked before any messages are pumped, because the installer's report
    // arrives through the message loop that pumpUntil runs.
    EXPECT_FALSE (editor->getMainComponent()->isVisible());
    ASSERT_TRUE (vost::test::pumpUntil ([this] { return editor->getMainComponent()->isVisible(); }));
    EXPECT_EQ (installs.load(), 1);
    EXPECT_EQ (defaultLoads, 1);
}

TEST_F (Shell, AnAppliedDocumentIsKeptWhenTheEditorOpens)
{
    // Must be set before the editor opens, since the decision about the default preset falls once
    // the installer has reported.
    documentApplied = true;
    openEditorAndWaitForInstaller();
    EXPECT_EQ (defaultLoads, 0);
}

TEST_F (Shell, ClosingTheEditorWaitsForTheInstallerAndDropsItsMessage)
{
    // Atomic, because the installer runs on another thread than this test. The hook refers to this
    // local variable, so the editor must not be gone before the hook has ended.
    std::atomic<bool> finished { false };
    vost::editorContentHooks().installFactoryContent = [&finished] (CalveronAudioProcessor&) {
        juce::Thread::sleep (100);
        finished = true;
        return false;
    };
    openEditor();
    // Destroying the editor has to block until the hook returns. The 100 ms sleep makes it very
    // likely that the hook is still running at this moment.
    editor.reset();
    EXPECT_TRUE (finished.load());
    // A message the installer posted would be delivered here. It must not reach the destroyed
    // editor or load the default preset.
    vost::test::dispatchPending();
    EXPECT_EQ (defaultLoads, 0);
}

TEST_F (Shell, TheEditorIsDisabledWhileAPresetIsApplied)
{
    // Listeners are told last-registered first: this probe, registered
    // before the editor, hears each notification after the editor did.
    struct Probe : vost::PresetLoadListener
    {
        std::function<bool()> enabled;
        std::vector<bool> seen;
        void presetLoadStarted() override { seen.push_back (enabled()); }
        void presetLoaded() override { seen.push_back (enabled()); }
    } probe;
    // The editor does not exist yet, so the probe gets a function that looks it up at the time of
    // each notification and not a pointer taken now.
    probe.enabled = [this] { return editor->isEnabled(); };
    processor->presetManager->addListener (&probe);
    openEditorAndWaitForInstaller();
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    // Exactly two entries: disabled when the load starts, enabled again when it is done. This also
    // shows that opening the editor told the probe nothing.
    EXPECT_EQ (probe.seen, (std::vector<bool> { false, true }));
    // The probe is a local variable whose address was registered, so it has to be removed before
    // it goes out of scope.
    processor->presetManager->removeListener (&probe);
}

TEST_F (Shell, UndoAndRedoKeysReachTheUndoManager)
{
    openEditor();
    auto* p = parameter ("portamento control");
    ASSERT_NE (p, nullptr);
    struct SetValue : juce::UndoableAction
    {
        // The old value is read while the action is built, so the action has to be created before
        // the parameter changes. The undo manager calls perform once at first and again for each
        // redo.
        SetValue (juce::RangedAudioParameter& param, float to) : parameter (param), newValue (to), oldValue (param.getValue()) {}
        bool perform() override { parameter.setValueNotifyingHost (newValue); return true; }
        bool undo() override { parameter.setValueNotifyingHost (oldValue); return true; }
        juce::RangedAudioParameter& parameter;
        float newValue, oldValue;
    };
    p->setValueNotifyingHost (0.0f);
    // A transaction of its own makes one undo take back this change and nothing before it.
    processor->undoManager.beginNewTransaction();
    // The undo manager takes ownership of the action, hence the plain new.
    processor->undoManager.perform (new SetValue (*p, 1.0f));
    EXPECT_TRUE (editor->canUndo());

    const auto ctrl = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_FLOAT_EQ (p->getValue(), 0.0f);
    EXPECT_TRUE (editor->canRedo());
    // Redo is given once as an upper-case and once as a lower-case letter with shift held, since
    // the key code can come in either form. Undo without the modifier is not consumed, and neither
    // is Ctrl+Y, so those keys stay free for others.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('Z', ctrl | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ (p->getValue(), 1.0f);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0)));   // nothing to redo: still consumed
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', 0, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('y', ctrl, 0)));
}

TEST_F (Shell, SettingsLiveBesideTheLogAndReadOnlyExactTrue)
{
    openEditor();
    const auto file = vost::LogFile::getLogFile().getParentDirectory().getChildFile ("tevarind2.props");
    EXPECT_TRUE (editor->getShowBlobby());   // missing key
    EXPECT_FALSE (editor->getShowBigView());
    EXPECT_TRUE (file.existsAsFile());       // written when the editor opened
    EXPECT_TRUE (editor->setShowBigView (true));
    EXPECT_TRUE (editor->getShowBigView());

    // Writes the raw text past the setter. Only the exact "true" counts as on, so "TRUE" reads as
    // off, although a missing key would give on.
    editor->settings.getUserSettings()->setValue ("showBlobby", "TRUE");
    EXPECT_FALSE (editor->getShowBlobby());

    struct Blobby : CalveronAudioProcessorEditor::Listener
    {
        std::vector<bool> heard;
        void showBlobbyChanged (bool show) override { heard.push_back (show); }
    } listener;
    editor->addListener (&listener);
    editor->addListener (&listener);   // not twice
    // The getter already answered false before this call, yet the listener is still told. It hears
    // it once although it was added twice.
    editor->setShowBlobby (false);
    EXPECT_EQ (listener.heard, std::vector<bool> { false });
    editor->removeListener (&listener);
    // The editor is still open, so the change is on disk by now and does not wait for closing.
    EXPECT_TRUE (file.loadFileAsString().contains ("showBigView"));
}

TEST_F (Shell, EveryTickHandsTheMidiOnAndStaleMidiIsDroppedWhenTheEditorOpens)
{
    juce::MidiBuffer stale;
    stale.addEvent (juce::MidiMessage::noteOn (1, 40, 0.5f), 0);
    // Pushed before the editor exists. Opening it has to empty the queue, or the first tick would
    // hand over a note played long ago.
    processor->editorMidiQueue.push (stale);
    openEditor();

    struct Midi : CalveronAudioProcessorEditor::Listener
    {
        int ticks = 0;
        std::vector<int> notes;
        void midiMessagesReceived (const std::vector<juce::MidiMessage>& messages) override
        {
            ++ticks;
            for (const auto& m : messages)
                notes.push_back (m.getNoteNumber());
        }
    } listener;
    editor->addListener (&listener);
    // Ticks arrive even with nothing to hand over, so two of them without a note show that the
    // stale one was dropped and is not merely late.
    ASSERT_TRUE (vost::test::pumpUntil ([&listener] { return listener.ticks >= 2; }, 1000));
    EXPECT_TRUE (listener.notes.empty());   // the stale note never arrives

    juce::MidiBuffer played;
    played.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    played.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    processor->editorMidiQueue.push (played);
    ASSERT_TRUE (vost::test::pumpUntil ([&listener] { return listener.notes.size() >= 2; }, 1000));
    // Note-on and note-off both carry number 60, so the two entries mean that both messages
    // arrived.
    EXPECT_EQ (listener.notes, (std::vector<int> { 60, 60 }));
    editor->removeListener (&listener);
}

// The editor's start-up with the content manager and installer themselves.
class ShellWithContent : public vost::test::ProcessorFixture
{
protected:
    std::unique_ptr<CalveronAudioProcessorEditor> editor;

    void TearDown() override
    {
        // The editor was built on the processor and has to go first. Messages it left behind are
        // then dispatched while the processor still exists.
        editor.reset();
        vost::test::dispatchPending();
        ProcessorFixture::TearDown();
    }

    float bpm() const
    {
        auto* p = parameter ("bpm");
        // The parameter holds a value from 0 to 1, so it is converted to beats per minute here and
        // back again in setBpm.
        return p->convertFrom0to1 (p->getValue());
    }

    void setBpm (float value) const
    {
        auto* p = parameter ("bpm");
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // A user bank "AAA" (the first bank) whose first preset is "P0" at 150 bpm.
    void writeFirstPreset() const
    {
        // The preset document takes the state of the processor as it is, so the tempo is set
        // before it is created. It goes back to 120 at the end, so that a later 150 can only come
        // from loading P0.
        setBpm (150.0f);
        const auto document = processor->createPresetXml ("P0");
        ASSERT_NE (document, nullptr);
        const auto file = juce::File (vost::PresetManager::getUserPresetsPath()).getChildFile ("AAA/Pads/P0.tevarind2preset");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (document->writeTo (file));
        setBpm (120.0f);
    }

    void openAndWait()
    {
        editor = std::make_unique<CalveronAudioProcessorEditor> (*processor);
        // The installer does its real work here and not that of a test hook, hence the long limit
        // of 30 seconds.
        ASSERT_TRUE (vost::test::pumpUntil ([this] { return editor->getMainComponent()->isVisible(); }, 30000));
    }
};

// The built factory content has the default factory preset ("Brisko",
// "Default"), which comes first; the first preset of the first bank stands in
// for it only when it is missing (tested with the processor's installation).
TEST_F (ShellWithContent, TheDefaultFactoryPresetLoadsBeforeAnyOtherBank)
{
    writeFirstPreset();
    openAndWait();
    EXPECT_EQ (processor->presetManager->getCurrentBank(), CalveronAudioProcessor::defaultFactoryBank);
    EXPECT_EQ (processor->presetManager->getCurrentPresetName(), CalveronAudioProcessor::defaultFactoryPreset);
    EXPECT_EQ (bpm(), 120.0f);
}

TEST_F (ShellWithContent, AnAppliedDocumentStaysWhenTheEditorOpens)
{
    writeFirstPreset();
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    // 90 differs from the 120 set by the helper and the 150 of P0, so it survives only if opening
    // the editor loads no preset at all.
    setBpm (90.0f);
    openAndWait();
    EXPECT_NE (processor->presetManager->getCurrentPresetName(), "P0");
    EXPECT_EQ (bpm(), 90.0f);
}

TEST (CrashReport, WritesTheStackIntoThePreparedFolderOnly)
{
    // Used only for an unused path, at which a folder is then created.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // A folder that does not exist is not created but refused, and the report call that follows
    // has nowhere to write.
    EXPECT_FALSE (vost::crash::prepare (folder.getChildFile ("missing")));
    vost::crash::writeReport();   // nothing prepared: nothing written, no crash
    ASSERT_TRUE (vost::crash::prepare (folder));
    // The old file has 11000 characters. Overwriting only its beginning would leave old text
    // behind the new report, so the file has to be cut to the new length.
    folder.getChildFile ("crash.txt").replaceWithText (juce::String::repeatedString ("old report ", 1000));
    vost::crash::writeReport();
    vost::crash::reset();
    const auto report = folder.getChildFile ("crash.txt").loadFileAsString();
    EXPECT_TRUE (report.startsWith ("Tevarind Vessik crashed."));
    EXPECT_FALSE (report.contains ("old report"));
    EXPECT_GE (juce::StringArray::fromLines (report).size(), 3);
    folder.deleteRecursively();
}

} // namespace

namespace
{

class StandaloneShell : public vost::test::StandaloneEditorFixture
{
};

TEST_F (StandaloneShell, TheProgramOpensTheStandaloneLayoutUnlessStartedWithoutTheKeyboard)
{
    openStandaloneEditor();
    EXPECT_TRUE (juce::JUCEApplicationBase::isStandaloneApp());
    EXPECT_TRUE (editor->isStandalone());
    EXPECT_EQ (standaloneRoot().menuBar->getBounds(), juce::Rectangle<int> (0, 0, 1150, 55));
    EXPECT_EQ (standaloneRoot().keyboard->getBounds(), juce::Rectangle<int> (0, 55, 1150, 685));
    // The editor goes before the program it runs in. The first program must also be gone before
    // the second one starts, since both live in the same process.
    editor.reset();
    program.reset();
    EXPECT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());

    openStandaloneEditor ({ "--no-keyboard" });
    EXPECT_TRUE (juce::JUCEApplicationBase::isStandaloneApp());
    EXPECT_EQ (juce::JUCEApplicationBase::getCommandLineParameterArray(), juce::StringArray ("--no-keyboard"));
    // isStandalone tells the layout and not the kind of program: the application is still a
    // standalone one here, but the argument selected the plug-in layout.
    EXPECT_FALSE (editor->isStandalone());
    EXPECT_NE (dynamic_cast<vost::V2PluginComponent*> (editor->getMainComponent()), nullptr);
}

} // namespace
