// The preset browser on the built factory bank and a temporary user tree:
// it follows the current bank, category and preset; "All" lists the whole
// bank; banks are created up to 128 and never twice under one name; saving
// over a name asks; deleting a bank row moves the selection up; every
// failure is shown. Layout at the plug-in overlay's size.

#include "EditorTestSupport.h"

#include "editor/browsers/PresetEditor.h"
#include "editor/shell/Roots.h"

namespace
{

using Rect = juce::Rectangle<int>;

// Drives the browser through its own buttons, lists and dialogs, then checks the preset manager,
// the files on disk and the rows shown against each other. A typical path is a button click, a
// turn of the message queue, an answer to the prompt or question that appears, and a look at the
// result. The lists are a snapshot of the disk, so tests that make folders behind the browser's
// back refresh it before they select them. Selecting a bank or category row also changes the
// manager's current one, which later saves and deletes work on.
class PresetBrowser : public vost::test::EditorFixture
{
protected:
    // The order matters: the factory bank must be installed before program 0 can be selected from
    // it. Each test then starts on the first preset of the factory bank, with an empty folder
    // ready for user banks.
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditorAndWaitForInstaller();
        juce::File (vost::PresetManager::getUserPresetsPath()).createDirectory();
        processor->setCurrentProgram (0);
    }

    // The cast is to a reference, so a main component of another type throws here instead of
    // giving a null pointer to trip over later.
    vost::V2PluginComponent& root() { return dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent()); }
    vost::V2PresetEditor& browser() { return *root().presetEditor; }
    vost::PresetManager& manager() { return *processor->presetManager; }

    // Opens the browser as the preset name does.
    vost::V2PresetEditor& open()
    {
        root().presetEditorShown (true);
        return browser();
    }

    // Builds the path and creates nothing, so it also serves to check that a bank does not exist.
    static juce::File userBank (const juce::String& name)
    {
        return juce::File (vost::PresetManager::getUserPresetsPath()).getChildFile (name);
    }

    // A list without a selection reports row -1, which is turned into a text that a failed
    // comparison can print.
    juce::String selectedText (vost::V2EditorListBox& list, vost::V2ListRows& rows)
    {
        const int row = list.getSelectedRow();
        return row >= 0 ? rows.names[row] : juce::String ("(none)");
    }

    // Answers the dialog shown: Ok (with a text for a prompt) or Cancel.
    static void answer (vost::V2AlertDialog& dialog, bool ok, const juce::String& text = {})
    {
        // The check leaves this helper alone when it fails; the test goes on. An empty text leaves
        // the prompt's suggestion as it stands.
        ASSERT_TRUE (dialog.isVisible());
        if (text.isNotEmpty())
            dialog.textField().setText (text, false);
        (ok ? dialog.okButton : dialog.cancelButton).triggerClick();
        // triggerClick only posts the click, so the queue has to run before the dialog's result
        // can be seen. The tests do the same after each button they trigger.
        vost::test::dispatchPending();
    }
};

TEST_F (PresetBrowser, LayoutAtTheOverlaySize)
{
    auto& b = open();
    EXPECT_EQ (b.getBounds(), Rect (0, 55, 1150, 472));
    EXPECT_EQ (b.bankLabel->getBounds(), Rect (11, 9, 375, 24));
    EXPECT_EQ (b.categoryLabel->getBounds(), Rect (375, 9, 375, 24));
    EXPECT_EQ (b.presetLabel->getBounds(), Rect (750, 9, 375, 24));
    // The thickness is asked for instead of written as a number because it can depend on the look
    // in use. The bank list gives up that width, while the preset list keeps its full 375.
    const int bar = b.categoryList.getViewport()->getScrollBarThickness();
    EXPECT_EQ (b.bankList.getBounds(), Rect (11, 37, 375 - bar, 406));
    EXPECT_EQ (b.presetList.getBounds(), Rect (750, 37, 375, 406));
    EXPECT_EQ (b.buttons[vost::V2PresetEditor::bankNewButton]->getBounds(), Rect (11, 447, 59, 20));
    EXPECT_EQ (b.buttons[vost::V2PresetEditor::presetSaveButton]->getBounds(), Rect (750, 447, 59, 20));
    // Buttons stand 63 apart, 59 wide with a gap of 4, so the sixth place begins at 750 + 315 =
    // 1065 and the fifth at 1002.
    EXPECT_EQ (b.buttons[vost::V2PresetEditor::initButton]->getX(), 750 + 5 * 63);
    EXPECT_EQ (b.buttons[vost::V2PresetEditor::initModButton]->getX(), 750 + 4 * 63);
    // The scrolling test below works out its positions from this height.
    EXPECT_EQ (b.bankList.getRowHeight(), 24);
}

TEST_F (PresetBrowser, FollowsTheCurrentBankCategoryAndPreset)
{
    auto& b = open();
    // The names come straight from the manager, so the rows are compared with the bank itself and
    // not with a list kept in the test.
    const auto all = vost::PresetManager::getPresetNames ("Brisko", "All");
    EXPECT_EQ (selectedText (b.bankList, b.bankRows), "Brisko");
    EXPECT_EQ (selectedText (b.categoryList, b.categoryRows), "All");
    EXPECT_EQ (b.presetRows.names, all);   // "All" lists the whole bank
    EXPECT_EQ (selectedText (b.presetList, b.presetRows), all[0]);

    // Any load moves the selection: here a program change.
    processor->setCurrentProgram (5);
    // Program numbers and the rows under "All" run in the same order, so program 5 is the sixth
    // name.
    EXPECT_EQ (selectedText (b.presetList, b.presetRows), all[5]);

    // A category: its presets only; the current one is in another category,
    // so no row is selected and Export and Delete hide.
    const int pads = b.categoryRows.names.indexOf ("Pads");
    // Without this check a missing category would give row -1, and the selection below would test
    // nothing.
    ASSERT_GE (pads, 0);
    b.categoryList.selectRow (pads);
    // Selecting the row is enough to change the manager's category and refill the presets, before
    // selectRow returns.
    EXPECT_EQ (manager().getCurrentCategory(), "Pads");
    EXPECT_EQ (b.presetRows.names, juce::StringArray ({ "Choir Pad", "Glass Air", "Warm Pad" }));
    if (! b.presetRows.names.contains (manager().getCurrentPresetName()))
    {
        EXPECT_EQ (b.presetList.getSelectedRow(), -1);
        EXPECT_FALSE (b.buttons[vost::V2PresetEditor::presetExportButton]->isVisible());
        EXPECT_FALSE (b.buttons[vost::V2PresetEditor::presetDeleteButton]->isVisible());
        EXPECT_TRUE (b.buttons[vost::V2PresetEditor::presetImportButton]->isVisible());
    }

    // A click on a row loads it, and the selection follows the load.
    b.presetRows.listBoxItemClicked (1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f,
                                                          0.0f, 0.0f, 0.0f, 0.0f, &b, &b, juce::Time(), {}, juce::Time(),
                                                          1, false));
    // Rows count from 0, so the click on row 1 loads the second of the three pads.
    EXPECT_EQ (manager().getCurrentPresetName(), "Glass Air");
    EXPECT_EQ (selectedText (b.presetList, b.presetRows), "Glass Air");
    // With a row selected again, the buttons that act on a preset are back.
    EXPECT_TRUE (b.buttons[vost::V2PresetEditor::presetDeleteButton]->isVisible());
}

TEST_F (PresetBrowser, OpeningScrollsThreeRowsAboveTheCurrentPreset)
{
    auto& b = open();
    // The program changes while the browser is closed, so opening it has to catch up with a preset
    // it was not showing.
    root().presetEditorShown (false);
    const auto all = vost::PresetManager::getPresetNames ("Brisko", "All");
    processor->setCurrentProgram (all.size() - 1);
    root().presetEditorShown (true);
    b.setSize (1150, 200);   // a short list: a few rows in sight
    // Scrolling back to the top makes sure that the position checked below comes from
    // showAndRefresh and is not left over from the first opening.
    b.presetList.getViewport()->setViewPosition (0, 0);
    b.showAndRefresh();
    const int selected = b.presetList.getSelectedRow();
    ASSERT_EQ (selected, all.size() - 1);
    const int top = b.presetList.getViewport()->getViewPositionY();
    const int bottom = top + b.presetList.getViewport()->getViewHeight();
    EXPECT_GT (top, 0);
    // The row three above the selection must be in sight in full. With row 30 selected, that is
    // row 27, from 648 to 672: its upper edge may not lie above the view, nor its lower edge below
    // it.
    EXPECT_GE ((selected - 3) * 24, top);
    EXPECT_LE ((selected - 2) * 24, bottom);
}

// Three refusals are told apart: a name already in use and a full set of banks are reported after
// the prompt is answered, while an unusable name keeps the prompt open.
TEST_F (PresetBrowser, NewBankUpTo128AndNeverTwiceUnderOneName)
{
    auto& b = open();
    // An existing name, factory or user, in any case, is refused with a word.
    userBank ("Mine").createDirectory();
    for (const auto* name : { "brisko", "BRISKO", "mine" })
    {
        // Counted anew for each name, so a bank made by mistake is noticed in the pass that made
        // it.
        const int before = vost::PresetManager::getBankNames().size();
        b.buttons[vost::V2PresetEditor::bankNewButton]->triggerClick();
        vost::test::dispatchPending();
        answer (b.promptDialog, true, name);
        EXPECT_TRUE (b.confirmDialog.isVisible()) << name;
        EXPECT_TRUE (b.confirmDialog.messageLabel.getText().contains ("exists already")) << name;
        answer (b.confirmDialog, true);
        EXPECT_EQ (vost::PresetManager::getBankNames().size(), before) << name;
        // "mine" is left out because a file system that ignores case finds the existing "Mine"
        // under it. The unchanged count covers that name.
        EXPECT_FALSE (userBank (name).exists() && juce::String (name) != "mine") << name;
    }

    // 127 banks: one more is made; at 128 none.
    for (int i = vost::PresetManager::getBankNames().size(); i < 127; ++i)
        userBank ("Bank " + juce::String (i)).createDirectory();
    // The loop starts at the number of banks present, so it adds just what is missing: with 2
    // there it makes 125 folders. The exact count matters, since the next bank must be the last
    // one allowed.
    ASSERT_EQ (vost::PresetManager::getBankNames().size(), 127);
    b.buttons[vost::V2PresetEditor::bankNewButton]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (b.promptDialog.textField().getText(), "New Bank");
    answer (b.promptDialog, true, "Fresh");
    EXPECT_FALSE (b.confirmDialog.isVisible());
    EXPECT_TRUE (userBank ("Fresh").isDirectory());
    // The row appears without a refresh by the test, as the browser made this bank itself.
    EXPECT_TRUE (b.bankRows.names.contains ("Fresh"));
    EXPECT_EQ (selectedText (b.bankList, b.bankRows), "Brisko");   // the selection stays

    // There are now 128 banks. The prompt still opens, and the limit is reported once a name has
    // been given.
    b.buttons[vost::V2PresetEditor::bankNewButton]->triggerClick();
    vost::test::dispatchPending();
    answer (b.promptDialog, true, "One Too Many");
    ASSERT_TRUE (b.confirmDialog.isVisible());
    EXPECT_EQ (b.confirmDialog.messageLabel.getText(), "Maximum number of banks reached (128)");
    EXPECT_FALSE (userBank ("One Too Many").exists());
    answer (b.confirmDialog, true);

    // A name that cannot be a folder is refused by the prompt itself.
    b.buttons[vost::V2PresetEditor::bankNewButton]->triggerClick();
    vost::test::dispatchPending();
    // The name would lead out of the user folder. The prompt stays open after Ok, so it has to be
    // cancelled to close it.
    b.promptDialog.textField().setText ("../escape", false);
    b.promptDialog.okButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_TRUE (b.promptDialog.isVisible());
    b.promptDialog.cancelButton.triggerClick();
    vost::test::dispatchPending();
}

TEST_F (PresetBrowser, DeletingBankRowFiveSelectsRowFour)
{
    auto& b = open();
    for (const auto* name : { "A1", "A2", "A3", "A4", "A5", "A6" })
        userBank (name).createDirectory();
    // The folders were made directly on disk, so the browser does not know them until it is
    // refreshed.
    b.refreshLists();
    // At least seven rows means that another bank follows row 5. A selection of row 4 after the
    // delete is then a real move up and not just the end of a shortened list.
    ASSERT_GT (b.bankRows.names.size(), 6);
    const auto row4 = b.bankRows.names[4];
    const auto row5 = b.bankRows.names[5];
    b.bankList.selectRow (5);
    // The delete acts on the current bank, so the selection must have reached the manager first.
    EXPECT_EQ (manager().getCurrentBank(), row5);

    b.buttons[vost::V2PresetEditor::bankDeleteButton]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Delete Bank");
    answer (b.confirmDialog, false);   // Cancel changes nothing
    EXPECT_TRUE (userBank (row5).exists());

    // The key handler opens the question directly, with no posted click in between, so no turn of
    // the queue is needed here.
    b.bankRows.deleteKeyPressed (5);   // the delete key asks the same
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Delete Bank");
    answer (b.confirmDialog, true);
    EXPECT_FALSE (userBank (row5).exists());
    // The row below slides into place 5, so leaving the selection there would silently move on to
    // the next bank. Both the list and the manager must go to the old row 4 instead.
    EXPECT_EQ (b.bankList.getSelectedRow(), 4);
    EXPECT_EQ (manager().getCurrentBank(), row4);
}

TEST_F (PresetBrowser, AFactoryBankIsRefusedBeforeAnythingIsAsked)
{
    auto& b = open();
    b.bankList.selectRow (b.bankRows.names.indexOf ("Brisko"));
    ASSERT_EQ (manager().getCurrentBank(), "Brisko");
    // By the button and by the delete key alike: no question, only the
    // refusal, and Ok on it deletes nothing.
    for (const bool byKey : { false, true })
    {
        // The two ways in are tried on the same bank one after the other, which works because the
        // first refusal leaves the bank and its selection as they were.
        if (byKey)
            b.bankRows.deleteKeyPressed (b.bankList.getSelectedRow());
        else
            b.buttons[vost::V2PresetEditor::bankDeleteButton]->triggerClick();
        vost::test::dispatchPending();
        ASSERT_TRUE (b.confirmDialog.isVisible());
        // The refusal appears in the same dialog as the usual question, so the text and the hidden
        // Cancel button are what tell them apart.
        EXPECT_NE (b.confirmDialog.messageLabel.getText(), "Confirm to delete all presets in this bank?");
        EXPECT_TRUE (b.confirmDialog.messageLabel.getText().contains ("Brisko"));
        EXPECT_FALSE (b.confirmDialog.cancelButton.isVisible()) << "nothing to confirm";
        answer (b.confirmDialog, true);
        EXPECT_FALSE (b.confirmDialog.isVisible());
        EXPECT_TRUE (b.bankRows.names.contains ("Brisko"));
        EXPECT_EQ (manager().getCurrentBank(), "Brisko");
    }
}

// "All" is a view of the bank and not a folder to save in, so the category has to come from
// somewhere else.
TEST_F (PresetBrowser, SavingUnderAllKeepsTheLoadedPresetsCategoryOrAsks)
{
    auto& b = open();
    userBank ("Mine").createDirectory();
    ASSERT_TRUE (manager().selectPresetByName ("Brisko", "Warm Pad"));
    b.refreshLists();
    // Selecting another bank and category loads nothing: "Warm Pad" stays the loaded preset, and
    // its category decides where the new one goes.
    b.bankList.selectRow (b.bankRows.names.indexOf ("Mine"));
    b.categoryList.selectRow (b.categoryRows.names.indexOf ("All"));
    ASSERT_EQ (manager().getCurrentCategory(), "All");

    // The loaded preset is a pad: the new one goes beside the bank's pads.
    b.buttons[vost::V2PresetEditor::presetSaveButton]->triggerClick();
    vost::test::dispatchPending();
    answer (b.promptDialog, true, "My Pad");
    EXPECT_FALSE (b.confirmDialog.isVisible());
    // Only the bank's own folder was made above, so saving also has to create "Pads" inside it.
    EXPECT_TRUE (userBank ("Mine").getChildFile ("Pads").getChildFile ("My Pad.tevarind2preset").existsAsFile());
    EXPECT_FALSE (userBank ("Mine").getChildFile ("Other").exists());

    // A preset opened from outside the banks tells no category: asked first,
    // Cancel saves nothing, Ok saves under "Other".
    const auto loose = home.folder.getChildFile ("Loose.tevarind2preset");
    ASSERT_TRUE (processor->createPresetXml ("Loose")->writeTo (loose));
    // Loading the file directly gives a preset that lies in no bank's category folder, which is
    // the case that needs the question.
    ASSERT_TRUE (manager().loadPresetFile (loose));
    b.refreshLists();
    b.bankList.selectRow (b.bankRows.names.indexOf ("Mine"));
    b.categoryList.selectRow (b.categoryRows.names.indexOf ("All"));
    // Cancel has to come first. After Ok the file exists, and a check that Cancel wrote nothing
    // would then fail.
    for (const bool ok : { false, true })
    {
        b.buttons[vost::V2PresetEditor::presetSaveButton]->triggerClick();
        vost::test::dispatchPending();
        answer (b.promptDialog, true, "Loose Copy");
        ASSERT_TRUE (b.confirmDialog.isVisible());
        EXPECT_EQ (b.confirmDialog.messageLabel.getText(), "No category is chosen: save 'Loose Copy' in 'Other'?");
        answer (b.confirmDialog, ok);
        // The file must exist exactly when Ok was the answer, so one comparison covers both
        // passes.
        EXPECT_EQ (userBank ("Mine").getChildFile ("Other").getChildFile ("Loose Copy.tevarind2preset").existsAsFile(), ok);
    }
}

TEST_F (PresetBrowser, SavingOverANameAsksAndAFailureIsShown)
{
    auto& b = open();
    // createDirectory makes missing parents too, so this one call creates the bank along with its
    // category.
    userBank ("Mine").getChildFile ("Pads").createDirectory();
    b.refreshLists();
    b.bankList.selectRow (b.bankRows.names.indexOf ("Mine"));
    ASSERT_EQ (manager().getCurrentBank(), "Mine");

    b.buttons[vost::V2PresetEditor::presetSaveButton]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (b.promptDialog.titleLabel.getText(), "Save");
    answer (b.promptDialog, true, "My Sound");
    EXPECT_FALSE (b.confirmDialog.isVisible());   // a new name: saved at once
    // A save also makes the new preset the current one, and the list selection follows.
    EXPECT_EQ (manager().getCurrentPresetName(), "My Sound");
    EXPECT_EQ (selectedText (b.presetList, b.presetRows), "My Sound");

    b.buttons[vost::V2PresetEditor::presetSaveButton]->triggerClick();
    vost::test::dispatchPending();
    // The same name in the same category now meets the file just written, so the question comes
    // before the write.
    answer (b.promptDialog, true, "My Sound");
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Replace Preset");
    EXPECT_EQ (b.confirmDialog.messageLabel.getText(), "Confirm to replace?");
    answer (b.confirmDialog, true);
    EXPECT_FALSE (b.confirmDialog.isVisible());

    // A folder where the file would go: the write fails, and says so.
    b.categoryList.selectRow (b.categoryRows.names.indexOf ("All"));
    // The manager is asked where a save under "All" would go, so that the obstacle below lies
    // exactly in its path.
    const auto category = manager().categoryForSaving();
    ASSERT_TRUE (category.isNotEmpty());
    // Creating the inner file makes its missing parents as folders. "Blocked.tevarind2preset" is
    // then a folder, and no file can be written under that name.
    userBank ("Mine").getChildFile (category).getChildFile ("Blocked.tevarind2preset").getChildFile ("inside").create();
    b.buttons[vost::V2PresetEditor::presetSaveButton]->triggerClick();
    vost::test::dispatchPending();
    answer (b.promptDialog, true, "Blocked");
    ASSERT_TRUE (b.confirmDialog.isVisible());
    // The title separates the error from the replace question, which uses the same dialog.
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Save Preset");
    EXPECT_EQ (b.confirmDialog.messageLabel.getText(), "File error while saving.");
}

// The current preset is the first one of the factory bank. Unlike a factory bank, a factory preset
// is refused after the question and not before it.
TEST_F (PresetBrowser, DeletingAFactoryPresetIsRefusedAndShown)
{
    auto& b = open();
    const auto name = manager().getCurrentPresetName();
    b.buttons[vost::V2PresetEditor::presetDeleteButton]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (b.confirmDialog.messageLabel.getText(), "Confirm to delete '" + name + "'?");
    answer (b.confirmDialog, true);
    // The same dialog first asks and then reports, so it must be visible again after Ok, with a
    // different text.
    ASSERT_TRUE (b.confirmDialog.isVisible());
    EXPECT_TRUE (b.confirmDialog.messageLabel.getText().contains ("could not be deleted"));
    EXPECT_TRUE (b.presetRows.names.contains (name));
}

TEST_F (PresetBrowser, ImportAndExportFailuresAreShown)
{
    auto& b = open();
    const auto junk = home.createFile ("junk.tevarind2preset", "not a preset");
    // The import functions are called with a file directly, which goes past the file chooser and
    // runs to the end before returning. No turn of the queue is needed before the dialog is
    // checked.
    b.importPresetFrom (juce::URL (junk));
    ASSERT_TRUE (b.confirmDialog.isVisible());
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Preset import");
    EXPECT_FALSE (b.confirmDialog.messageLabel.getText().isEmpty());
    answer (b.confirmDialog, true);

    // The bank import has its own error title, so the check shows which of the two imports
    // reported the failure.
    const auto junkBank = home.createFile ("junk.tevarind2bank", "not a zip");
    b.importBankFrom (juce::URL (junkBank));
    ASSERT_TRUE (b.confirmDialog.isVisible());
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Bank import");
    answer (b.confirmDialog, true);

    // A preset exported and imported again lands in the user bank.
    const auto exported = home.folder.getChildFile ("out.tevarind2preset");
    // The failed imports left the current preset in place, and that is what is written here.
    // Success is silent in both directions: a dialog would mean a failure.
    b.exportPresetTo (juce::URL (exported));
    EXPECT_FALSE (b.confirmDialog.isVisible());
    EXPECT_TRUE (exported.existsAsFile());
    b.importPresetFrom (juce::URL (exported));
    EXPECT_FALSE (b.confirmDialog.isVisible());
    // An imported preset needs a bank that can be written to, so "User" must be listed afterwards.
    EXPECT_TRUE (b.bankRows.names.contains ("User"));

    b.importPresetFrom (juce::URL());   // a cancelled chooser does nothing
    EXPECT_FALSE (b.confirmDialog.isVisible());
}

TEST_F (PresetBrowser, InitAsksThenLoadsTheInitPreset)
{
    auto& b = open();
    b.buttons[vost::V2PresetEditor::initButton]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Initialize the Preset?");
    // The button must not stay lit while its question is open, whichever answer follows.
    EXPECT_FALSE (b.buttons[vost::V2PresetEditor::initButton]->getToggleState());
    answer (b.confirmDialog, false);
    // Cancel is tried first, while the loaded preset still has another name; after Ok the name
    // would be "INIT" either way.
    EXPECT_NE (manager().getCurrentPresetName(), "INIT");
    b.buttons[vost::V2PresetEditor::initButton]->triggerClick();
    vost::test::dispatchPending();
    answer (b.confirmDialog, true);
    EXPECT_EQ (manager().getCurrentPresetName(), "INIT");

    // The second init button shares the dialog with the first, so its title shows that the
    // question is about the matrix and not the whole preset.
    b.buttons[vost::V2PresetEditor::initModButton]->triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (b.confirmDialog.titleLabel.getText(), "Initialize the Modulation Matrix?");
    answer (b.confirmDialog, true);
}

TEST_F (PresetBrowser, AFactoryRestoreReloadsTheLists)
{
    auto& b = open();
    userBank ("Later").createDirectory();
    // The new folder is on disk but not yet in the rows, which shows that the list does not watch
    // the folder by itself.
    EXPECT_FALSE (b.bankRows.names.contains ("Later"));
    // The notice goes to the root component, which has to pass it on to the browser. The reload
    // must bring in the new bank and still keep the current one selected.
    root().presetsChanged();
    EXPECT_TRUE (b.bankRows.names.contains ("Later"));
    EXPECT_EQ (selectedText (b.bankList, b.bankRows), "Brisko");
}

} // namespace
