// The source manager and its picker on the built factory sources and a
// temporary user sources folder: a click on a slot's name opens the manager
// for that slot in its colour; a click on a source sets the slot to the
// source's index among all sources; imports copy only set files the engine
// reads, never over another file; renames keep their slots and ask before
// replacing; deletions send their slots to the default source; dropped
// audio files are told by extension in any case.

#include "EditorTestSupport.h"

#include "content/CheckedFiles.h"
#include "editor/browsers/ContentImport.h"
#include "editor/browsers/SourceManager.h"
#include "editor/panels/Sources.h"
#include "editor/shell/Roots.h"

namespace
{

// Drives the source manager overlay in a real editor and checks the results in two places: the
// text of the slot parameters and the files in the user folder. SetUp opens the editor and creates
// that folder. The usual path is addUserSource, then openFor to bind the picker to a slot, then
// selectUserSource, then an action of the picker and an answer to its dialog. That order matters,
// because rename, export, edit and delete work on the selected row, and a rename clears the
// selection. Button clicks arrive as messages, so the click helpers dispatch pending messages
// before a test goes on.
class SourceManager : public vost::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditorAndWaitForInstaller();
        // copyFileTo creates no parent folder, so addUserSource relies on this one being there.
        userSources().createDirectory();
    }

    // The cast to a reference throws std::bad_cast if the editor's main component is not the
    // plug-in layout, so a wrong layout ends the test here and not in a later check.
    vost::V2PluginComponent& root() { return dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent()); }
    vost::V2SourceManager& manager() { return *root().sourceManager; }
    vost::V2SourcePicker& picker() { return *manager().picker; }

    static juce::File userSources() { return juce::File (vost::PresetManager::getUserSourcesPath()); }
    static juce::File factorySource (const juce::String& relative)
    {
        return juce::File (vost::PresetManager::getLocalSourcesPath()).getChildFile (relative);
    }

    // A user source made from a factory one; the processor reloads.
    juce::File addUserSource (const juce::String& name, const juce::String& from = "Synth/Sparkle.tvset")
    {
        // The extension is appended, not exchanged, so a name with a dot stays whole: "Pad 1.5"
        // becomes "Pad 1.5.tvset".
        const auto file = userSources().getChildFile (name + ".tvset");
        // An ASSERT would not compile here, since it returns no value from a method that must
        // return the file. After a failed copy the test goes on and fails further down as well.
        EXPECT_TRUE (factorySource (from).copyFileTo (file));
        // This updates the processor, not an open picker. Tests add their sources before openFor;
        // the one that adds a source with the picker already open calls refresh itself.
        processor->reloadSources();
        return file;
    }

    // Gives the source's path, such as "/sources/Beta", where index gives its number. Checks after
    // a rename or a deletion use the path, because the number of a source can shift when files
    // come and go.
    juce::String text (const char* id) const
    {
        auto* p = parameter (id);
        return p->getText (p->getValue(), 255);
    }

    int index (const char* id) const { return juce::roundToInt (plain (id)); }

    // Opens the manager for a slot as a click on its name does.
    void openFor (const char* id) { root().showSourceManager (true, parameter (id)); }

    // Shows the User category and selects the row showing name.
    void selectUserSource (const juce::String& name)
    {
        auto& p = picker();
        p.categoryList.selectRow (p.categoryModel.names.indexOf ("User"));
        // The category must be selected first, because that fills sourceModel.names. The rows hold
        // paths, so "Pad" is looked up as "/sources/Pad"; indexOf gives -1 when it is not listed.
        const int row = p.sourceModel.names.indexOf ("/sources/" + name);
        // A failed ASSERT leaves this helper only. The calling test continues, with no new row
        // selected.
        ASSERT_GE (row, 0) << name;
        p.sourceList.selectRow (row);
    }

    // An empty typed text leaves the field as the dialog filled it, so confirmations and Cancel
    // need no third argument. A dialog that is not showing fails the test without clicking
    // anything.
    static void answer (vost::V2AlertDialog& dialog, bool ok, const juce::String& typed = {})
    {
        ASSERT_TRUE (dialog.isVisible());
        if (typed.isNotEmpty())
            dialog.textField().setText (typed, false);
        (ok ? dialog.okButton : dialog.cancelButton).triggerClick();
        // triggerClick posts a message instead of calling the handler, so without this the checks
        // that follow would still see the state before the click.
        vost::test::dispatchPending();
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        vost::test::dispatchPending();
    }

    // Goes through displayText because names holds paths; this is the text a user reads in the
    // row.
    static juce::String nameOf (const vost::V2ListRows& rows, int row) { return rows.displayText (rows.names[row]); }
};

// ---- Opening and slots ------------------------------------------------------------

TEST_F (SourceManager, AClickOnASlotNameOpensItForThatSlotInItsColour)
{
    auto* top = root().topPanel.get();
    auto* sources = dynamic_cast<vost::V2Sources*> (top->sourcesPanel.get());
    ASSERT_NE (sources, nullptr);
    vost::V2SourcesRange* slotC = nullptr;
    // Opens the menu of each selector in turn and recognises the wanted slot by the parameter the
    // manager is then bound to, so the test does not depend on the order of the selectors.
    for (auto& selector : sources->selectors)
    {
        selector->showMenu();
        ASSERT_TRUE (manager().isVisible());
        if (manager().getModelParameter()->getParameterID() == "model4")
            slotC = selector.get();
    }
    ASSERT_NE (slotC, nullptr);
    // The loop leaves the manager visible. Hidden first, it can be visible below only because
    // showMenu opened it.
    manager().setVisible (false);
    slotC->showMenu();

    auto& m = manager();
    EXPECT_TRUE (m.isVisible());
    // Letters and colours do not follow the parameter numbers: model4 is slot "C" in the colour
    // "source3", and model2 is slot "D" in "source4".
    EXPECT_EQ (m.picker->getModelParameter(), parameter ("model4"));
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (m.modelButtons[k]->getToggleState(), juce::String (m.modelButtons[k]->getButtonText()) == "C") << k;
    // The elements of a braced list must share one type for auto to deduce it, so the first two
    // pointers are cast to the base class that the others already have.
    for (auto* child : { static_cast<vost::V2ComponentHelper*> (&m), static_cast<vost::V2ComponentHelper*> (m.picker.get()),
                         m.recorderStrip.get(), m.settingsPanel.get(), m.sampleEditor.get() })
        EXPECT_EQ (child->accentColour, vost::getColour ("source3"));

    click (*m.modelButtons[1]);   // "D"
    EXPECT_EQ (m.picker->getModelParameter(), parameter ("model2"));
    EXPECT_EQ (m.picker->accentColour, vost::getColour ("source4"));
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (m.modelButtons[k]->getToggleState(), k == 1) << k;
}

TEST_F (SourceManager, CloseLeavesEditingFirstThenHides)
{
    openFor ("model1");
    auto& m = manager();
    // Editing hides the picker and the slot buttons. The first Close must bring them back and
    // leave the overlay open; the second one hides it.
    m.showEditing();
    EXPECT_FALSE (m.picker->isVisible());
    EXPECT_FALSE (m.modelButtons[0]->isVisible());

    click (*m.closeButton);
    EXPECT_TRUE (m.isVisible());
    EXPECT_TRUE (m.picker->isVisible());
    EXPECT_TRUE (m.recorderStrip->isVisible());
    EXPECT_FALSE (m.sampleEditor->isVisible());
    EXPECT_TRUE (m.modelButtons[0]->isVisible());

    click (*m.closeButton);
    EXPECT_FALSE (m.isVisible());
    EXPECT_FALSE (m.closeButton->getToggleState());
}

TEST_F (SourceManager, ARecordingThatStopsByItselfEndsAsOneTheUserStops)
{
    // The host's part, done by hand: prepareToPlay alone does not set the rate and block size that
    // the processor reports.
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    auto& m = manager();
    auto& record = *m.recorder().recordButton;
    // One channel of 4800 samples is 0.1 s at 48 kHz, so 320 blocks make 32 s, enough to pass the
    // 30 s limit. A new AudioBuffer holds undefined samples, hence the clear.
    juce::AudioBuffer<float> input (1, 4800);
    input.clear();

    // What the user sees when a recording ends. Both ways of stopping must give equal values;
    // editorShown has no check of its own and counts only in that comparison.
    struct Seen
    {
        bool strip, settings, editorShown, recordLit, nameAsked;
        bool operator== (const Seen& o) const
        {
            return strip == o.strip && settings == o.settings && editorShown == o.editorShown && recordLit == o.recordLit
                   && nameAsked == o.nameAsked;
        }
    };
    const auto seen = [&] {
        return Seen { m.recorderStrip->isVisible(), m.settingsPanel->isVisible(), m.sampleEditor->isVisible(),
                      record.getToggleState(), m.analysisEditor().nameBox.isVisible() };
    };

    std::vector<Seen> ends;
    // The user's stop comes first, so ends[0] is the user's and ends[1] the recording's own.
    for (const bool byItself : { false, true })
    {
        SCOPED_TRACE (byItself ? "by itself" : "by the user");
        openFor ("model1");
        ASSERT_TRUE (record.isVisible()) << "the processor has an input";
        click (record);
        ASSERT_TRUE (m.analysisEditor().isRecording());
        if (byItself)
        {
            // 30 s of input, faster than the timer's 30 s.
            for (int b = 0; b < 320 && m.analysisEditor().isRecording(); ++b)
            {
                processor->recorder->writeBlock (input.getArrayOfReadPointers(), 1, input.getNumSamples());
                // Pumping between the blocks lets the editor's timer and messages run while the
                // input is being written.
                vost::test::pumpFor (2);
            }
            // The stop can be noticed after the last block was written, so the test waits for it
            // instead of checking at once.
            ASSERT_TRUE (vost::test::pumpUntil ([&] { return ! m.analysisEditor().isRecording(); }, 5000));
        }
        else
        {
            // One block, so that the recording is not empty when the user stops it.
            processor->recorder->writeBlock (input.getArrayOfReadPointers(), 1, input.getNumSamples());
            click (record);
            ASSERT_FALSE (m.analysisEditor().isRecording());
        }
        // Taken before the name is answered, because Cancel goes back to the picker and changes
        // what is visible.
        ends.push_back (seen());
        EXPECT_FALSE (ends.back().strip);
        EXPECT_TRUE (ends.back().settings) << "Find Loop, the loop modes, Crop... can be reached";
        EXPECT_FALSE (ends.back().recordLit);
        EXPECT_TRUE (ends.back().nameAsked);

        // Cancel the name: back to the picker; "Close" then hides the overlay.
        answer (m.analysisEditor().nameBox, false);
        EXPECT_TRUE (m.picker->isVisible());
        click (*m.closeButton);
        EXPECT_FALSE (m.isVisible());
    }
    EXPECT_TRUE (ends[0] == ends[1]);

    // After the self-stop with the name still asked, "Close" goes back to
    // browsing as after any edit.
    openFor ("model1");
    click (record);
    for (int b = 0; b < 320 && m.analysisEditor().isRecording(); ++b)
    {
        processor->recorder->writeBlock (input.getArrayOfReadPointers(), 1, input.getNumSamples());
        vost::test::pumpFor (2);
    }
    ASSERT_TRUE (vost::test::pumpUntil ([&] { return ! m.analysisEditor().isRecording(); }, 5000));
    // Hidden directly, so that neither the OK nor the Cancel handler runs and the return to
    // browsing is the work of "Close" alone.
    m.analysisEditor().nameBox.setVisible (false);
    click (*m.closeButton);
    EXPECT_TRUE (m.isVisible());
    EXPECT_TRUE (m.picker->isVisible());
    EXPECT_TRUE (m.recorderStrip->isVisible());
    EXPECT_FALSE (record.getToggleState());

    // Every other end leaves "Record" off too: the overlay closed while
    // recording, and a file dropped while recording.
    click (record);
    ASSERT_TRUE (m.analysisEditor().isRecording());
    click (*m.closeButton);
    EXPECT_FALSE (m.analysisEditor().isRecording());
    m.analysisEditor().nameBox.setVisible (false);
    openFor ("model1");
    EXPECT_FALSE (record.getToggleState());
    click (record);
    ASSERT_TRUE (m.analysisEditor().isRecording());
    // The test never creates this file: the drop itself must end the recording, whether or not
    // anything can be loaded from it.
    m.filesDropped ({ home.folder.getChildFile ("none.wav").getFullPathName() }, 0, 0);
    EXPECT_FALSE (m.analysisEditor().isRecording());
    EXPECT_FALSE (record.getToggleState());
}

TEST_F (SourceManager, DroppedFilesAreToldByTheirExtensionInAnyCase)
{
    struct Case { const char* name; bool accepted; };
    // Only the name is looked at, since none of these files is created here. A source set is
    // refused as well: it comes in through the picker's import, not as dropped audio.
    for (const auto& c : { Case { "kick.WAV", true }, Case { "kick.wav", true }, Case { "loop.Flac", true },
                           Case { "notes.txt", false }, Case { "kick", false }, Case { "Pad.tvset", false } })
        EXPECT_EQ (manager().isInterestedInFileDrag ({ home.folder.getChildFile (c.name).getFullPathName() }), c.accepted)
            << c.name;
    EXPECT_FALSE (manager().isInterestedInFileDrag ({}));

    openFor ("model1");
    // The extension alone opens the editor. The file does not exist, so editing starts but the
    // preview player is left without a sample.
    manager().filesDropped ({ home.folder.getChildFile ("kick.WAV").getFullPathName() }, 0, 0);
    EXPECT_TRUE (manager().isEditing());
    EXPECT_FALSE (processor->previewPlayer.hasSample());
}

// ---- Choosing -----------------------------------------------------------------------

TEST_F (SourceManager, AClickedSourceSetsItsIndexAmongAllSources)
{
    addUserSource ("Alpha");
    addUserSource ("Beta");
    openFor ("model1");
    auto& p = picker();
    // User sources follow the factory ones in the full list. With 100 factory files the size is
    // 102, so factoryCount is 100, Alpha has index 100 and Beta 101, which is factoryCount + 1.
    const int factoryCount = vost::PresetManager::getAllSourceFiles (false).size() - 2;

    p.categoryList.selectRow (0);
    ASSERT_GE (p.sourceModel.names.size(), 3);
    // The first category also opens the full list, so the third name in it has index 2 among all
    // sources.
    p.selectSource (p.selectedCategory(), p.sourceModel.names[2]);
    EXPECT_EQ (index ("model1"), 2);
    EXPECT_EQ (text ("model1"), p.sourceModel.names[2]);

    selectUserSource ("Beta");
    p.selectSource ("User", "/sources/Beta");
    EXPECT_EQ (index ("model1"), factoryCount + 1);
    EXPECT_EQ (text ("model1"), "/sources/Beta");

    // A path no source has leaves the slot alone.
    p.selectSource ("User", "/sources/Nothing");
    EXPECT_EQ (text ("model1"), "/sources/Beta");

    // Showing again selects the slot's source.
    openFor ("model1");
    // The picker finds both category and source again from the slot's parameter, and the refused
    // path before has left no trace in it.
    EXPECT_EQ (p.selectedCategory(), "User");
    EXPECT_EQ (p.selectedSource(), "/sources/Beta");
}

TEST_F (SourceManager, ListsShowNamesAsTheyAre)
{
    // The rows hold paths without the extension. Cutting at the last dot when showing them would
    // turn this name into "Pad 1".
    addUserSource ("Pad 1.5");
    openFor ("model1");
    selectUserSource ("Pad 1.5");
    EXPECT_EQ (nameOf (picker().sourceModel, picker().sourceList.getSelectedRow()), "Pad 1.5");
}

TEST_F (SourceManager, ButtonsShowOnlyForUserSources)
{
    openFor ("model1");
    auto& p = picker();
    using B = vost::V2SourcePicker;
    auto visible = [&p] (int b) { return p.buttons[static_cast<size_t> (b)]->isVisible(); };

    p.categoryList.selectRow (0);
    for (int b = 0; b < B::numButtons; ++b)
        EXPECT_FALSE (visible (b)) << b;
    // The delete key in a factory category deletes nothing.
    p.sourceList.selectRow (0);
    p.deleteSource();
    EXPECT_FALSE (p.deleteDialog.isVisible());

    p.categoryList.selectRow (p.categoryModel.names.indexOf ("User"));
    // Import needs no source to work on, so it shows in an empty User category, while the other
    // four wait for one.
    EXPECT_TRUE (visible (B::importButton));
    for (int b : { B::renameButton, B::exportButton, B::editButton, B::deleteButton })
        EXPECT_FALSE (visible (b)) << b;

    addUserSource ("Alpha");
    p.refresh();
    // A JUCE list box reports nothing when its selected row is selected again. Going by way of row
    // 0 makes the return to User a real change that updates the buttons.
    p.categoryList.selectRow (0);
    p.categoryList.selectRow (p.categoryModel.names.indexOf ("User"));
    for (int b = 0; b < B::numButtons; ++b)
        EXPECT_TRUE (visible (b)) << b;
}

// ---- Files --------------------------------------------------------------------------

TEST_F (SourceManager, ImportingTwiceKeepsBothAndTheSlotTakesTheNewOne)
{
    const auto bell = home.folder.getChildFile ("Bell.tvset");
    ASSERT_TRUE (factorySource ("Synth/Sparkle.tvset").copyFileTo (bell));
    openFor ("model3");
    EXPECT_TRUE (picker().selectSourceFile (juce::URL (bell)));
    // "Bell.tvset" is taken by now, so the second copy gets the suffix "-1", and the slot moves on
    // to that copy.
    EXPECT_TRUE (picker().selectSourceFile (juce::URL (bell)));
    EXPECT_TRUE (userSources().getChildFile ("Bell.tvset").existsAsFile());
    EXPECT_TRUE (userSources().getChildFile ("Bell-1.tvset").existsAsFile());
    EXPECT_EQ (text ("model3"), "/sources/Bell-1");
    EXPECT_EQ (picker().selectedSource(), "/sources/Bell-1");
}

TEST_F (SourceManager, AnImportTheEngineCannotReadIsRefusedAndWritesNothing)
{
    openFor ("model1");
    const auto before = text ("model1");
    juce::MemoryBlock sparkle;
    factorySource ("Synth/Sparkle.tvset").loadFileAsData (sparkle);

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // "Cut" and "Head" begin like a real set but end early, so looking at the first bytes is not
    // enough. "Pad.txt" holds a complete set and is refused for its extension.
    const std::vector<Case> cases {
        { "Empty.tvset", {} },
        { "Text.tvset", juce::MemoryBlock ("not a set", 9) },
        { "Cut.tvset", juce::MemoryBlock (sparkle.getData(), sparkle.getSize() / 2) },
        { "Head.tvset", juce::MemoryBlock (sparkle.getData(), 64) },
        { "Pad.txt", sparkle },
    };
    for (const auto& c : cases)
    {
        const auto file = home.folder.getChildFile (c.name);
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        EXPECT_FALSE (picker().selectSourceFile (juce::URL (file))) << c.name;
        EXPECT_TRUE (picker().deleteDialog.isVisible()) << c.name;
        // The refusal is shown in the delete dialog. Hidden after each case, it can be visible in
        // the next one only through a refusal of its own.
        picker().deleteDialog.setVisible (false);
    }
    EXPECT_EQ (userSources().findChildFiles (juce::File::findFiles, false).size(), 0);
    EXPECT_EQ (text ("model1"), before);
    // A URL that is not a local file, and then a local file that does not exist: both are turned
    // down.
    EXPECT_FALSE (picker().selectSourceFile (juce::URL ("https://example.invalid/Pad.tvset")));
    EXPECT_FALSE (picker().selectSourceFile (juce::URL (home.folder.getChildFile ("Missing.tvset"))));
}

TEST_F (SourceManager, ExportThenImportGivesTheSameBytes)
{
    const auto pad = addUserSource ("Pad");
    openFor ("model1");
    selectUserSource ("Pad");
    // The new name avoids a clash with "Pad.tvset" in the user folder, so the import keeps "Pad
    // copy" without a number and can be found by that name below.
    const auto exported = home.folder.getChildFile ("Out/Pad copy.tvset");
    exported.getParentDirectory().createDirectory();
    picker().exportSourceTo (juce::URL (exported));
    ASSERT_TRUE (exported.existsAsFile());
    ASSERT_TRUE (picker().selectSourceFile (juce::URL (exported)));
    juce::MemoryBlock a, b;
    pad.loadFileAsData (a);
    userSources().getChildFile ("Pad copy.tvset").loadFileAsData (b);
    EXPECT_EQ (a, b);
}

TEST_F (SourceManager, ARenameKeepsItsSlotsAndAsksBeforeReplacing)
{
    addUserSource ("Bell");
    // Made from another factory source, so that its bytes differ from Bell's and the last check
    // can tell which of the two survived.
    const auto pad = addUserSource ("Pad", "Synth/Sine.tvset");
    openFor ("model1");
    selectUserSource ("Bell");
    picker().selectSource ("User", "/sources/Bell");
    // A second slot on the same source, one the picker is not bound to. The rename must carry it
    // along too.
    setPlain ("model4", plain ("model1"));
    ASSERT_EQ (text ("model4"), "/sources/Bell");

    // An illegal name keeps the prompt open and changes nothing.
    picker().renameSource();
    answer (picker().nameDialog, true, "a/b");
    // "a/b" would name a file in a subfolder; the prompt stays open for another try and has to be
    // cancelled.
    EXPECT_TRUE (picker().nameDialog.isVisible());
    answer (picker().nameDialog, false);

    // Its own name asks nothing.
    picker().renameSource();
    answer (picker().nameDialog, true, "Bell");
    EXPECT_FALSE (picker().deleteDialog.isVisible());

    // Onto Pad: asked; Cancel leaves both.
    selectUserSource ("Bell");
    picker().renameSource();
    answer (picker().nameDialog, true, "Pad");
    ASSERT_TRUE (picker().deleteDialog.isVisible());
    EXPECT_EQ (picker().deleteDialog.messageLabel.getText(), "Overwrite existing 'Pad'?");
    answer (picker().deleteDialog, false);
    EXPECT_TRUE (userSources().getChildFile ("Bell.tvset").existsAsFile());
    EXPECT_TRUE (pad.existsAsFile());

    // To a new name: the slots follow.
    selectUserSource ("Bell");
    picker().renameSource();
    answer (picker().nameDialog, true, "Bell Two");
    EXPECT_FALSE (userSources().getChildFile ("Bell.tvset").exists());
    EXPECT_TRUE (userSources().getChildFile ("Bell Two.tvset").existsAsFile());
    EXPECT_EQ (text ("model1"), "/sources/Bell Two");
    EXPECT_EQ (text ("model4"), "/sources/Bell Two");
    // A rename leaves no row selected, which is why the test selects the source again before the
    // next one.
    EXPECT_EQ (picker().sourceList.getSelectedRow(), -1);

    // Onto Pad, confirmed: only Pad is left, holding Bell's bytes.
    juce::MemoryBlock bell;
    // Read before the rename, since the file is gone afterwards.
    userSources().getChildFile ("Bell Two.tvset").loadFileAsData (bell);
    selectUserSource ("Bell Two");
    picker().renameSource();
    // Two dialogs follow each other: the name prompt, then the question whether to overwrite.
    // Nothing is replaced before the second is confirmed.
    answer (picker().nameDialog, true, "Pad");
    answer (picker().deleteDialog, true);
    EXPECT_FALSE (userSources().getChildFile ("Bell Two.tvset").exists());
    juce::MemoryBlock now;
    pad.loadFileAsData (now);
    EXPECT_EQ (now, bell);
    EXPECT_EQ (text ("model1"), "/sources/Pad");
}

// A full disk: the export and the rename that replaces a source say why
// they failed, and every file (the older export, both sources) stays whole.
TEST_F (SourceManager, AnExportOrAReplacingRenameOntoAFullDiskSaysWhyAndKeepsEveryFile)
{
    const auto bell = addUserSource ("Bell");
    const auto pad = addUserSource ("Pad", "Synth/Sine.tvset");
    openFor ("model1");
    const auto exported = home.folder.getChildFile ("Out/Bell.tvset");
    exported.getParentDirectory().createDirectory();
    exported.replaceWithText ("an older export");
    const auto bytesOf = [] (const juce::File& file) {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    };
    const auto bellBefore = bytesOf (bell), padBefore = bytesOf (pad);
    // Declared after the sources and the older export were written, so the faults hit only the
    // export and the rename. They last until the end of the test.
    const vost::contentfiles::ScopedWriteFaults disk (4096);

    selectUserSource ("Bell");
    picker().exportSourceTo (juce::URL (exported));
    ASSERT_TRUE (picker().deleteDialog.isVisible());
    EXPECT_EQ (picker().deleteDialog.messageLabel.getText(), "Could not export 'Bell.tvset': the disk is full.");
    EXPECT_EQ (exported.loadFileAsString(), "an older export");
    // The same dialog serves for errors and for the overwrite question, so the export's message is
    // cleared before the rename starts.
    picker().deleteDialog.setVisible (false);

    selectUserSource ("Bell");
    picker().renameSource();
    answer (picker().nameDialog, true, "Pad");
    answer (picker().deleteDialog, true);
    // Confirming closed the question; the dialog is visible again because the failed rename
    // reports its reason in it.
    ASSERT_TRUE (picker().deleteDialog.isVisible());
    EXPECT_EQ (picker().deleteDialog.messageLabel.getText(), "Could not rename to 'Pad': the disk is full.");
    EXPECT_EQ (bytesOf (bell), bellBefore);
    EXPECT_EQ (bytesOf (pad), padBefore);
    // findFiles counts hidden files too, so a single file means the failed export left no partial
    // copy next to the older one.
    EXPECT_EQ (exported.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST_F (SourceManager, DeletingASourceSendsItsSlotsToTheDefaultAndLeavesOthers)
{
    addUserSource ("Keep");
    const auto gone = addUserSource ("Gone");
    openFor ("model2");
    picker().selectSource ("User", "/sources/Gone");
    setPlain ("model4", plain ("model2"));
    // Binds the picker to another slot, so at the time of the deletion it points at none of the
    // slots that use Gone. They must be found among all slots.
    picker().assignModelParameter (parameter ("model1"));
    picker().selectSource ("User", "/sources/Keep");

    selectUserSource ("Gone");
    picker().deleteSource();
    EXPECT_EQ (picker().deleteDialog.messageLabel.getText(), "Confirm to delete 'Gone'?");
    answer (picker().deleteDialog, true);

    EXPECT_FALSE (gone.exists());
    EXPECT_TRUE (userSources().getChildFile ("Keep.tvset").existsAsFile());
    EXPECT_EQ (text ("model2"), "/Synth/Sine");
    EXPECT_EQ (text ("model4"), "/Synth/Sine");
    // Slots hold an index. If Gone stands before Keep in the list, Keep moves down by one, and
    // model1 must be set to the new number to stay on it.
    EXPECT_EQ (text ("model1"), "/sources/Keep");
}

TEST_F (SourceManager, EditAsksTheManagerToOpenTheSource)
{
    addUserSource ("Pad");
    openFor ("model1");
    selectUserSource ("Pad");
    // The picker opens no editor itself; the manager switches to editing, which also hides the
    // slot buttons.
    picker().editSelectedSource();
    EXPECT_TRUE (manager().isEditing());
    EXPECT_FALSE (manager().modelButtons[0]->isVisible());
}

} // namespace
