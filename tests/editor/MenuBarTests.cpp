// The menu bar and its preset selector, without a window: layout in both
// roots, the menus each layout and program offers and what their items do,
// the long press, the octave arrows, the dice, the about box, the factory
// restore, All Off (rendered) and the selector's arrows.

#include "EditorTestSupport.h"
#include "StandaloneProgram.h"

#include "editor/shell/Links.h"
#include "editor/shell/MenuBar.h"
#include "editor/shell/Roots.h"
#include "editor/shell/StandaloneHooks.h"
#include "plugin/AllocationChecker.h"
#include "plugin/EventPlayer.h"
#include "tests/effects/AudioMeasure.h"

namespace
{

using Bar = vost::V2MenuBar;
using Rect = juce::Rectangle<int>;

// One row of a built menu: its id (0 for a separator), text, enabled, ticked.
struct Row
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
};

// Copies a menu's top-level items in their order. The rows own their text, so the menu may be a
// temporary that is gone afterwards. The enabled and ticked flags are those of the moment the menu
// was built, so a test must build it again after a change.
std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.isSeparator ? 0 : item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return rows;
}

// Turns a menu into one list with "-" for each separator, so order, texts and grouping are checked
// in a single comparison.
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& row : rowsOf (menu))
        texts.add (row.id == 0 ? "-" : row.text);
    return texts;
}

// Returns the first row with this id, or null if there is none. The pointer leads into the given
// vector: with a temporary one it may be used only inside the same full expression, as in find
// (rowsOf (menu), id)->enabled. Id 0 would find the first separator.
const Row* find (const std::vector<Row>& rows, int id)
{
    for (const auto& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Gives the tests the bar of either root. Each test opens the editor or the program itself first,
// since both accessors go through the root that is currently open.
class MenuBar : public vost::test::StandaloneEditorFixture
{
protected:
    Bar& pluginBar() { return *dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent()).menuBar; }
    Bar& standaloneBar() { return *standaloneRoot().menuBar; }

    // The preset names of the current bank in the order of the program numbers, so names[2] is the
    // text expected for program 2.
    juce::StringArray presetNames() const
    {
        return vost::PresetManager::getPresetNames (processor->presetManager->getCurrentBank(), "All");
    }
};

//==============================================================================
TEST_F (MenuBar, PluginBarAt1150By55)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    EXPECT_EQ (bar.getBounds(), Rect (0, 0, 1150, 55));
    EXPECT_EQ (bar.presetRange->getBounds(), Rect (403, 11, 345, 33));
    EXPECT_EQ (bar.allOffButton->getBounds(), Rect (752, 11, 56, 33));
    EXPECT_EQ (bar.settingsButton->getBounds(), Rect (1111, 13, 31, 31));
    EXPECT_EQ (bar.diceButton->getBounds(), Rect (1067, 17, 24, 24));
    EXPECT_EQ (bar.viewButton->getBounds(), Rect (1023, 17, 22, 22));
    EXPECT_TRUE (bar.allOffButton->isVisible());
    // The plug-in has no view button, no octave controls and no warning.
    EXPECT_EQ (bar.viewButton->getParentComponent(), nullptr);
    EXPECT_EQ (bar.octaveDownButton, nullptr);
    EXPECT_EQ (bar.ribbonOctaveParameter, nullptr);
    // Gives a timer time to bring up the warning, so the two checks below do not pass merely
    // because nothing has run yet.
    vost::test::pumpFor (150);
    EXPECT_FALSE (bar.engineWarningLabel->isVisible());
    EXPECT_FALSE (bar.isTimerRunning());
    // The selector: name, then the left and the right arrow.
    EXPECT_EQ (bar.presetRange->nameButton.getBounds(), Rect (0, 0, 275, 33));
    EXPECT_EQ (bar.presetRange->downButton.getBounds(), Rect (276, 0, 34, 33));
    EXPECT_EQ (bar.presetRange->upButton.getBounds(), Rect (311, 0, 34, 33));
}

TEST_F (MenuBar, StandaloneBarHasTheViewButtonOctaveArrowsAndTheEngineWarning)
{
    openStandaloneEditor();
    auto& bar = standaloneBar();
    EXPECT_EQ (bar.viewButton->getParentComponent(), &bar);
    // Down arrow, number and up arrow touch each other: 271 + 33 is 304, 304 + 33 is 337, and the
    // group ends at 370, left of the selector at 403.
    EXPECT_EQ (bar.octaveDownButton->getBounds(), Rect (271, 11, 33, 33));
    EXPECT_EQ (bar.octaveLabel->getBounds(), Rect (304, 11, 33, 33));
    EXPECT_EQ (bar.octaveUpButton->getBounds(), Rect (337, 11, 33, 33));
    EXPECT_EQ (bar.engineWarningLabel->getBounds(), Rect (0, 0, 403, 16));
    EXPECT_EQ (bar.octaveLabel->getText(), "4");

    // Nothing has rendered yet: the warning shows, and hides for good once
    // a block was processed.
    ASSERT_TRUE (vost::test::pumpUntil ([&] { return bar.engineWarningLabel->isVisible(); }));
    EXPECT_EQ (bar.engineWarningLabel->getText(), Bar::engineWarningText);
    // Sets the flag by hand in place of rendering a block, so no audio device is needed.
    processor->processingStarted = true;
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return ! bar.engineWarningLabel->isVisible(); }));
}

TEST_F (MenuBar, OctaveArrowsStopAtZeroAndEightAndTheNumberFollowsTheParameter)
{
    openStandaloneEditor();
    auto& bar = standaloneBar();
    // Twelve presses are more than the range needs. In steps of one, four lead from the initial 4
    // down to 0 and the other eight must change nothing. On the way up, eight reach 8 and four are
    // left over.
    for (int i = 0; i < 12; ++i)
        bar.octaveDownButton->onClick();
    EXPECT_EQ (plain ("ribbon octave"), 0.0f);
    EXPECT_EQ (bar.octaveLabel->getText(), "0");
    for (int i = 0; i < 12; ++i)
        bar.octaveUpButton->onClick();
    EXPECT_EQ (plain ("ribbon octave"), 8.0f);
    EXPECT_EQ (bar.octaveLabel->getText(), "8");

    // A change on another thread (a host's audio thread) allocates nothing
    // there and reaches the number on the message thread.
    auto* octave = parameter ("ribbon octave");
    // Starts at -1, so a count that was never stored cannot be taken for zero violations.
    std::atomic<int> violations { -1 };
    std::thread ([&] {
        vost::ScopedAllocationCheck noAllocation (0);
        // Calls the listener directly, so only the callback and the conversion in its argument run
        // under the allocation check, not the rest of a parameter change.
        bar.parameterValueChanged (octave->getParameterIndex(), octave->convertTo0to1 (3.0f));
        violations = noAllocation.getViolations();
    }).join();
    EXPECT_EQ (violations.load(), 0);
    // Setting the value after the callback is early enough: the thread has been joined, and the
    // label is only updated once pumpUntil dispatches messages.
    octave->setValue (octave->convertTo0to1 (3.0f));   // the value the hand-over reads
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return bar.octaveLabel->getText() == "3"; }));
}

TEST_F (MenuBar, BelowFourHundredNinetyThreePixelsAllOffMovesIntoTheMenus)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    // 493 is the narrowest width that still shows the button. One pixel less hides it and puts the
    // item first in both menus, so All Off can be reached at either width.
    bar.setSize (493, 55);
    EXPECT_TRUE (bar.allOffButton->isVisible());
    EXPECT_EQ (find (rowsOf (bar.buildSettingsMenu()), Bar::allOffItem), nullptr);
    bar.setSize (492, 55);
    EXPECT_FALSE (bar.allOffButton->isVisible());
    EXPECT_EQ (rowsOf (bar.buildSettingsMenu()).front().id, Bar::allOffItem);
    EXPECT_EQ (rowsOf (bar.buildDebugMenu()).front().id, Bar::allOffItem);
}

//==============================================================================
TEST_F (MenuBar, SettingsMenuOfEachLayout)
{
    struct Case
    {
        const char* name;
        bool program;
        juce::StringArray arguments;
        juce::StringArray expected;
    };
    // The program adds the audio settings and the update check. Started with --no-keyboard it
    // loses "Always Expand Larger" but keeps the rest.
    const Case cases[] {
        { "plug-in", false, {}, { "Undo", "Redo", "-", "Restore Presets", "-", "Help", "About" } },
        { "standalone", true, {},
          { "Undo", "Redo", "-", "Audio/MIDI Settings", "Restore Presets", "-", "Always Expand Larger", "Help", "About",
            "-", "Check for Updates..." } },
        { "standalone without keyboard", true, { "--no-keyboard" },
          { "Undo", "Redo", "-", "Audio/MIDI Settings", "Restore Presets", "-", "Help", "About", "-",
            "Check for Updates..." } },
    };
    for (const auto& c : cases)
    {
        if (c.program)
            openStandaloneEditor (c.arguments);
        else
            openEditorAndWaitForInstaller();
        auto& root = *editor->getMainComponent();
        // The two roots are different types, so the bar has to be fetched through the one that
        // matches the layout just opened.
        auto& bar = editor->isStandalone() ? *dynamic_cast<vost::V2StandaloneComponent&> (root).menuBar
                                           : *dynamic_cast<vost::V2PluginComponent&> (root).menuBar;
        EXPECT_EQ (textsOf (bar.buildSettingsMenu()), c.expected) << c.name;
        // The editor goes before the program it was opened with. Dispatching afterwards clears
        // queued messages, so nothing of one case runs into the next.
        editor.reset();
        program.reset();
        vost::test::dispatchPending();
    }
}

TEST_F (MenuBar, UndoAndRedoAreGreyedWithoutHistoryAndWorkFromTheMenu)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    // Opening the editor may have left undo steps behind. Both items can be expected grey only
    // from an empty history.
    processor->undoManager.clearUndoHistory();
    auto rows = rowsOf (bar.buildSettingsMenu());
    EXPECT_FALSE (find (rows, Bar::undoItem)->enabled);
    EXPECT_FALSE (find (rows, Bar::redoItem)->enabled);

    const float before = plain ("MASTER level");
    // Starts a step of its own, so one undo takes back exactly the level change.
    processor->undoManager.beginNewTransaction();
    setPlain ("MASTER level", -12.0f);
    // The value tree otherwise takes over parameter changes on a timer. copyState writes them at
    // once, so the undo step exists before the menu is built.
    processor->getValueTreeState()->copyState();   // the tree records the change
    rows = rowsOf (bar.buildSettingsMenu());
    EXPECT_TRUE (find (rows, Bar::undoItem)->enabled);
    EXPECT_FALSE (find (rows, Bar::redoItem)->enabled);

    // Passing an item id to the result handler does what choosing that item would do, without
    // opening a menu window.
    bar.settingsMenuResult (Bar::undoItem);
    EXPECT_NEAR (plain ("MASTER level"), before, 0.01f);
    EXPECT_TRUE (find (rowsOf (bar.buildSettingsMenu()), Bar::redoItem)->enabled);
    bar.settingsMenuResult (Bar::redoItem);
    EXPECT_NEAR (plain ("MASTER level"), -12.0f, 0.01f);
}

TEST_F (MenuBar, AlwaysExpandLargerIsTickedFromTheSettingAndPersists)
{
    openStandaloneEditor();
    auto& bar = standaloneBar();
    // Sets a known starting value, so the first tick check does not depend on what the settings
    // held before.
    editor->setShowBigView (false);
    EXPECT_FALSE (find (rowsOf (bar.buildSettingsMenu()), Bar::expandLargerItem)->ticked);
    bar.settingsMenuResult (Bar::expandLargerItem);
    EXPECT_TRUE (find (rowsOf (bar.buildSettingsMenu()), Bar::expandLargerItem)->ticked);
    // Written to the settings file, not only kept in memory.
    juce::PropertiesFile file (CalveronAudioProcessorEditor::settingsOptions());
    EXPECT_EQ (file.getValue ("showBigView"), "true");
    // The layout stays; the next expansion uses it.
    EXPECT_EQ (standaloneRoot().viewExpandState, 0);
    bar.toggleView();
    EXPECT_EQ (standaloneRoot().viewExpandState, 2);
}

TEST_F (MenuBar, AudioMidiSettingsReachesOnlyTheProgramsHook)
{
    openStandaloneEditor();
    auto& bar = standaloneBar();
    bar.settingsMenuResult (Bar::audioSettingsItem);   // no hook: nothing happens
    int shown = 0;
    // The hooks are shared by the whole process and this one captures a local by reference. It is
    // therefore cleared before the test ends, or a later call would write to a dead variable.
    vost::standaloneHooks().showAudioSettings = [&shown] { ++shown; };
    bar.settingsMenuResult (Bar::audioSettingsItem);
    vost::standaloneHooks().showAudioSettings = nullptr;
    EXPECT_EQ (shown, 1);
}

TEST_F (MenuBar, DebugMenuHasAnInertTitleAndDeletesTheLog)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    const auto rows = rowsOf (bar.buildDebugMenu());
    EXPECT_EQ (textsOf (bar.buildDebugMenu()),
               juce::StringArray ({ "Debug Menu", "-", "Full Factory Reset", "-", "Copy Logs", "Delete Logs" }));
    // The title is a disabled item, so it can be read but not chosen.
    EXPECT_FALSE (find (rows, Bar::debugTitleItem)->enabled);

    const auto log = vost::LogFile::getLogFile();
    // Without a log to begin with, the check after the deletion would prove nothing.
    ASSERT_TRUE (log.existsAsFile());
    bar.debugMenuResult (Bar::deleteLogsItem);
    EXPECT_FALSE (log.exists());
    bar.debugMenuResult (Bar::deleteLogsItem);   // nothing there: nothing happens
    EXPECT_FALSE (log.exists());
    bar.debugMenuResult (Bar::copyLogsItem);     // no log to show: said so
    EXPECT_TRUE (bar.confirmDialog.isVisible());
}

TEST_F (MenuBar, ALinkWithoutXdgOpenIsReportedNotSilentlyDropped)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    // PATH belongs to the whole process. It points to the test's home folder only while the help
    // item runs, and is put back before the ASSERT below, which would leave the test early on a
    // failure.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", home.folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (vost::links::canOpenInDefaultApplication());
    bar.settingsMenuResult (Bar::helpItem);
    ::setenv ("PATH", path.toRawUTF8(), 1);
    ASSERT_TRUE (bar.confirmDialog.isVisible());
    // The message has to name the missing program as well as the page, so the user can still open
    // it by hand.
    EXPECT_TRUE (bar.confirmDialog.messageLabel.getText().contains ("xdg-open"));
    EXPECT_TRUE (bar.confirmDialog.messageLabel.getText().contains (vost::links::defaultHelpPage));
}

TEST_F (MenuBar, ALongPressCallsTheDebugMenuAndAShortOneDoesNot)
{
    openEditorAndWaitForInstaller();
    // A button of its own, outside the bar, so the test's counter is the only long-press handler
    // and no debug menu opens.
    vost::V2SettingsButton button;
    button.setBounds (0, 0, 30, 30);
    int longPresses = 0;
    button.onLongPress = [&longPresses] { ++longPresses; };
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a left press in the middle of things at the current time. The button is both the
    // receiver and the origin, and the event counts as one click without a drag.
    const auto event = [&] {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &button, &button, now, { 10.0f, 10.0f }, now, 1, false);
    };

    button.mouseDown (event());
    vost::test::pumpFor (300);
    button.mouseUp (event());
    // Waits on after the early release, about 2300 ms from the press in all. A timer that mouseUp
    // failed to stop would fire in this time.
    vost::test::pumpFor (2000);
    EXPECT_EQ (longPresses, 0);

    button.mouseDown (event());
    // The long press has to arrive while the button is still held. The release afterwards must not
    // count as a second one.
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return longPresses == 1; }, 2600));
    button.mouseUp (event());
    vost::test::pumpFor (100);
    EXPECT_EQ (longPresses, 1);
}

//==============================================================================
TEST_F (MenuBar, TheLogoOpensTheAboutBox)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    ASSERT_TRUE (bar.logo.isValid());
    EXPECT_EQ (bar.logo.getWidth(), 1676);
    EXPECT_EQ (bar.logo.getHeight(), 110);
    // Painting places it: 381 x 25 at x 11 in the plug-in bar.
    bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (bar.logoWidth, 381);
    // The height follows from the image's proportions: 381 * 110 / 1676 is about 25.0.
    EXPECT_NEAR (bar.getLogoBounds().getHeight(), 25.0f, 0.5f);

    // Calls mouseUp directly, since there is no window to deliver a click. The position decides
    // whether the logo was hit.
    const auto click = [&] (float x, float y) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        bar.mouseUp (juce::MouseEvent (source, { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar, now, { x, y },
                                       now, 1, false));
    };
    // The logo covers x 11 to 392, so 395 lies just outside and 20 inside. The snapshot above must
    // come first, because painting works out this width.
    click (395.0f, 27.0f);   // right of the logo
    EXPECT_FALSE (bar.aboutDialog.isVisible());
    click (20.0f, 27.0f);
    ASSERT_TRUE (bar.aboutDialog.isVisible());
    EXPECT_EQ (bar.aboutDialog.titleLabel.getText(), "Tevarind Vessik");
    EXPECT_TRUE (bar.aboutDialog.messageLabel.getText().endsWith ("\nv" + CalveronAudioProcessor::getVersionString()));
    EXPECT_TRUE (bar.aboutDialog.messageLabel.getText().contains ("Made with JUCE"));
    // The about box only informs, so it shows no Cancel button.
    EXPECT_FALSE (bar.aboutDialog.cancelButton.isVisible());
    bar.aboutDialog.okButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_FALSE (bar.aboutDialog.isVisible());
}

TEST_F (MenuBar, StandaloneLogoIsNarrowedByTheOctaveControls)
{
    openStandaloneEditor();
    auto& bar = standaloneBar();
    bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (bar.logoWidth, 249);
    // 249 * 110 / 1676 is about 16.3: the logo shrinks in proportion and is not cut off.
    EXPECT_NEAR (bar.getLogoBounds().getHeight(), 16.3f, 0.5f);
}

// Counts how often the bar reports changed presets, which tells the test that the restore has
// finished.
struct RestoreWatcher : Bar::Listener
{
    int changes = 0;
    void presetEditorShown (bool) override {}
    void presetsChanged() override { ++changes; }
};

TEST_F (MenuBar, FactoryRestoreAsksRunsOnTheWorkerAndShowsTheInstallersSentence)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    RestoreWatcher watcher;
    bar.addListener (&watcher);

    // Both items must lead to the same question, each through its own menu's handler. The casts
    // give the list one element type.
    for (int id : { static_cast<int> (Bar::fullFactoryResetItem), static_cast<int> (Bar::restorePresetsItem) })
    {
        if (id == Bar::fullFactoryResetItem)
            bar.debugMenuResult (id);
        else
            bar.settingsMenuResult (id);
        ASSERT_TRUE (bar.confirmDialog.isVisible());
        EXPECT_EQ (bar.confirmDialog.titleLabel.getText(), "Factory Restore");
        EXPECT_EQ (bar.confirmDialog.messageLabel.getText(), Bar::restoreQuestion);
        bar.confirmDialog.cancelButton.triggerClick();
        vost::test::dispatchPending();
        // Cancel must leave no worker behind: the thread object is created only after a yes.
        EXPECT_EQ (bar.restoreThread, nullptr);
    }

    // The test runner ships no factory archive: the installer says so, and
    // the menu shows exactly that, never a success.
    bar.settingsMenuResult (Bar::restorePresetsItem);
    bar.confirmDialog.okButton.triggerClick();
    // The restore runs on another thread, so the test waits for its report. The listener is called
    // once even though nothing gets installed here.
    ASSERT_TRUE (vost::test::pumpUntil ([&] { return watcher.changes == 1; }, 10000));
    // Delivers what is still queued, so the dialog is checked with the result in it and not with
    // the question.
    vost::test::dispatchPending();
    ASSERT_TRUE (bar.confirmDialog.isVisible());
    EXPECT_EQ (bar.confirmDialog.titleLabel.getText(), "Factory Restore");
    const auto report = bar.confirmDialog.messageLabel.getText();
    EXPECT_TRUE (report.startsWith ("No factory archive")) << report;
    EXPECT_TRUE (report.contains ("nothing was installed")) << report;
    // The watcher lives on the stack and has to leave the bar's listener list before it goes out
    // of scope.
    bar.removeListener (&watcher);
}

//==============================================================================
TEST_F (MenuBar, TheDiceGiveEverySlotASourceInOneUndoStep)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    // The number of source files is the upper limit for the four slot values: valid ones run from
    // 0 to sources - 1.
    const int sources = vost::PresetManager::getAllSourceFiles (false).size();
    ASSERT_GT (sources, 4);
    const juce::StringArray ids { "model1", "model2", "model3", "model4" };
    for (const auto& id : ids)
        setPlain (id.toRawUTF8(), 0.0f);
    // Writes the four zeros into the tree first and clears the history after that, so they do not
    // turn up later as an undo step.
    processor->getValueTreeState()->copyState();
    processor->undoManager.clearUndoHistory();

    // Throw until something changed (four zeros again is possible, once).
    bool changed = false;
    // Repeats only while all four slots are still 0, at most four times. Every throw is checked
    // against the range.
    for (int throwNo = 0; throwNo < 4 && ! changed; ++throwNo)
    {
        bar.diceButton->onClick();
        for (const auto& id : ids)
        {
            const float v = plain (id.toRawUTF8());
            EXPECT_GE (v, 0.0f);
            EXPECT_LT (v, static_cast<float> (sources));
            changed = changed || v != 0.0f;
        }
    }
    ASSERT_TRUE (changed);
    // Clears the steps of the throws so far. The values read next are the state that undoing the
    // coming throw must bring back.
    processor->undoManager.clearUndoHistory();
    std::array<float, 4> thrown {};
    for (int i = 0; i < 4; ++i)
        thrown[static_cast<size_t> (i)] = plain (ids[i].toRawUTF8());

    bar.diceButton->onClick();
    vost::test::pumpFor (100);   // the tree's own timer adds nothing more
    // A single undo must return all four slots. That nothing is left to undo afterwards shows that
    // the throw was one step and not one for each slot.
    processor->undoManager.undo();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (plain (ids[i].toRawUTF8()), thrown[static_cast<size_t> (i)]) << ids[i];
    EXPECT_FALSE (processor->undoManager.canUndo());
}

//==============================================================================
TEST_F (MenuBar, SelectorArrowsStepThroughTheBankWithoutWrapping)
{
    openEditorAndWaitForInstaller();
    auto& range = *pluginBar().presetRange;
    const auto names = presetNames();
    ASSERT_GT (names.size(), 3);

    processor->setCurrentProgram (0);
    EXPECT_EQ (range.nameButton.getButtonText(), names[0]);
    // The left arrow on the first program must do nothing. The name is compared as well, so the
    // label cannot move without the program.
    range.downButton.onClick();
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (range.nameButton.getButtonText(), names[0]);

    range.upButton.onClick();
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (range.nameButton.getButtonText(), names[1]);   // at once, through the listener

    // The same at the other end: the last program has the index size - 1, and the right arrow must
    // not jump back to 0.
    processor->setCurrentProgram (names.size() - 1);
    range.upButton.onClick();
    EXPECT_EQ (processor->getCurrentProgram(), names.size() - 1);
    EXPECT_EQ (range.nameButton.getButtonText(), names[names.size() - 1]);
}

TEST_F (MenuBar, AHostProgramChangeShowsTheNewName)
{
    openEditorAndWaitForInstaller();
    auto& range = *pluginBar().presetRange;
    const auto names = presetNames();
    // Starts from another program, so the name of program 3 can only appear through the change
    // made on the thread.
    processor->setCurrentProgram (2);
    // From the host's audio thread the change is queued and applied on the
    // message thread; the name follows.
    std::thread ([this] { processor->setCurrentProgram (3); }).join();
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return range.nameButton.getButtonText() == names[3]; }));
}

TEST_F (MenuBar, NothingCanBeUndoneAfterAPresetLoadOrARestoredState)
{
    openEditorAndWaitForInstaller();
    processor->undoManager.beginNewTransaction();
    setPlain ("MASTER level", -20.0f);
    processor->setCurrentProgram (1);
    // Leaves time for the value tree's timer to write the loaded values. This late write must not
    // put a new step into the history.
    vost::test::pumpFor (500);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (editor->canUndo());

    // The same after a restored host state.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->undoManager.beginNewTransaction();
    // Moves the level away from the saved state, so restoring it really changes something that
    // could have been recorded.
    setPlain ("MASTER level", -30.0f);
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    vost::test::pumpFor (500);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (MenuBar, TheNameButtonOpensAndClosesTheBrowser)
{
    openEditorAndWaitForInstaller();
    auto& root = dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent());
    auto& name = root.menuBar->presetRange->nameButton;
    name.triggerClick();
    vost::test::dispatchPending();
    EXPECT_TRUE (name.getToggleState());
    EXPECT_TRUE (root.presetEditor->isVisible());
    name.triggerClick();
    vost::test::dispatchPending();
    EXPECT_FALSE (name.getToggleState());
    EXPECT_FALSE (root.presetEditor->isVisible());
}

TEST_F (MenuBar, InTheStandaloneRootANameClickOverACollapsedAreaClosesTheBrowser)
{
    openStandaloneEditor();
    auto& root = standaloneRoot();
    auto& name = root.menuBar->presetRange->nameButton;
    name.triggerClick();
    vost::test::dispatchPending();
    ASSERT_TRUE (root.presetEditor->isVisible());
    // Opening the browser has expanded the collapsed area to state 1 by itself, without the view
    // button.
    EXPECT_EQ (root.viewExpandState, 1);
    // The view button collapses the area, and the browser with it.
    root.menuBar->toggleView();
    EXPECT_FALSE (name.getToggleState());
    // Set directly, without going through the toggle, so the next click finds the area marked as
    // collapsed.
    root.viewExpandState = 0;
    name.triggerClick();   // turns the button on, but the browser was open: it closes
    vost::test::dispatchPending();
    EXPECT_FALSE (name.getToggleState());
    EXPECT_FALSE (root.presetEditor->isVisible());
}

//==============================================================================
// What a listener hears after All Off, from the button and from the menu:
// a held note, and a latched arpeggio whose key was let go.
TEST_F (MenuBar, AllOffSilencesHeldNotesAndALatchedArpeggioWithinHalfASecond)
{
    openEditorAndWaitForInstaller();
    auto& bar = pluginBar();
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    // A sound of its own, so the processor's start-up preset stays away.
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    // prepareToPlay does not store the rate and block size in the base class, so they are set
    // first, as a host's wrapper does.
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    struct Case
    {
        const char* name;
        bool arpeggio;
        bool fromMenu;
    };
    // The cases share one processor, so each begins with what All Off left behind. Every pair runs
    // once from the button and once from the menu.
    for (const auto& c : { Case { "held note, button", false, false }, Case { "latched arpeggio, button", true, false },
                           Case { "held note, menu", false, true }, Case { "latched arpeggio, menu", true, true } })
    {
        // Set in every case, also to 0, so the arpeggio does not stay on for the held note that
        // follows.
        setPlain ("ARP enabled", c.arpeggio ? 1.0f : 0.0f);
        setPlain ("ARP latch", c.arpeggio ? 1.0f : 0.0f);
        vost::EventPlayer player (*processor, rate, block);
        player.addMidi (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        player.addMidi (juce::MidiMessage::noteOn (1, 64, 0.9f), 0);
        if (c.arpeggio)
        {
            // Both keys are let go after 4800 samples, a tenth of a second. What still sounds in
            // the second half of the render comes from the latch.
            player.addMidi (juce::MidiMessage::noteOff (1, 60), 4800);
            player.addMidi (juce::MidiMessage::noteOff (1, 64), 4800);
        }
        const auto before = player.render (48000);
        // Proves that there is sound in the last half second before All Off. Otherwise the silence
        // measured later would mean nothing.
        EXPECT_GT (vost::test::decibelsOf (before.getRMSLevel (0, 24000, 24000)), -50.0) << c.name;

        if (c.fromMenu)
            bar.settingsMenuResult (Bar::allOffItem);
        else
            bar.allOffButton->triggerClick();
        // The button's click is only posted and has to be delivered before rendering goes on. The
        // menu path has already run.
        vost::test::dispatchPending();
        const auto after = player.render (48000);
        // The first 24000 samples, half a second, are left for the notes to fade. After that the
        // peak, not the average, must stay below -90 dB, an amplitude of about 0.00003.
        const auto tail = after.getMagnitude (0, 24000, 24000);
        EXPECT_LT (vost::test::decibelsOf (tail), -90.0) << c.name;
        // Checked apart from the level, because a comparison with NaN is no reliable measure of
        // silence.
        EXPECT_FALSE (std::isnan (after.getSample (0, 47999))) << c.name;
    }
    processor->releaseResources();
}

} // namespace
