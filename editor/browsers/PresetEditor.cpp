/*
 * Shows banks, categories and presets in three lists whose contents depend on the current bank and
 * category held by the preset manager. A chosen bank or category is written to the manager first;
 * then the lists below it are read again and the manager's current names are selected in them.
 * Selecting in code runs the same callbacks as a click, and the chain ends because a row already
 * selected is not selected again. Button handlers ask through a dialog or a file chooser, and the
 * work is done in its callback, followed by reading the affected lists again.
 */
#include "editor/browsers/PresetEditor.h"

#include "editor/browsers/BrowserDialogs.h"
#include "editor/framework/Colours.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

const juce::Colour V2PresetEditor::messageColour { 0xffdb7093 };

namespace presetBrowser
{

PresetManager& managerOf (V2PresetEditor* browser)
{
    return *browser->processor->presetManager;
}

// The handler table in the constructor uses the same indices, so an entry moved here must move
// there too.
const char* const buttonTexts[V2PresetEditor::numButtons] { "New",    "Import", "Export", "Delete", "Save",
                                                            "Import", "Export", "Delete", "Init",   "Init Mod" };

} // namespace presetBrowser

V2BankListboxContents::V2BankListboxContents (V2PresetEditor* owner)
    : V2ListRows ([] { return PresetManager::getBankNames(); }, 10), browser (owner)
{
}

// The manager is asked when the rows are read, not when the model is built, so a reload uses the
// bank that is current at that moment. That is why a new bank must be set in the manager before
// this list is refreshed.
V2CategoryListboxContents::V2CategoryListboxContents (V2PresetEditor* owner)
    : V2ListRows ([owner] { return PresetManager::getCategoryNames (presetBrowser::managerOf (owner).getCurrentBank()); }, 0),
      browser (owner)
{
}

// Depends on both the current bank and the current category, so a change of either calls for a
// reload.
V2PresetListboxContents::V2PresetListboxContents (V2PresetEditor* owner)
    : V2ListRows (
          [owner] {
              auto& manager = presetBrowser::managerOf (owner);
              return PresetManager::getPresetNames (manager.getCurrentBank(), manager.getCurrentCategory());
          },
          10),
      browser (owner)
{
}

//==============================================================================
V2PresetEditor::V2PresetEditor (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      buttonLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    bankLabel = createLabel ("Bank", this);
    categoryLabel = createLabel ("Category", this);
    presetLabel = createLabel ("Preset", this);
    for (auto* label : { bankLabel.get(), categoryLabel.get(), presetLabel.get() })
        label->setJustificationType (juce::Justification::centred);

    bankList.setModel (&bankRows);
    categoryList.setModel (&categoryRows);
    presetList.setModel (&presetRows);
    for (auto* list : { &bankList, &categoryList, &presetList })
        addAndMakeVisible (*list);

    // Banks and categories react to any change of selection, by mouse, keyboard or code. Presets
    // react only to a click, so highlighting the current preset from selectCurrentPreset does not
    // load it a second time.
    bankRows.onSelectionChanged = [this] (const juce::String&, int row) { bankRowChosen (row); };
    bankRows.onDeleteKey = [this] (const juce::String&, int) { deleteBank(); };
    categoryRows.onSelectionChanged = [this] (const juce::String&, int row) { categoryRowChosen (row); };
    presetRows.onItemClicked = [this] (const juce::String&, int row) { presets().selectPreset (row); };
    presetRows.onDeleteKey = [this] (const juce::String&, int) { deletePreset(); };

    const std::array<std::function<void()>, numButtons> handlers {
        [this] { newBank(); },      [this] { importBank(); },   [this] { exportBank(); },   [this] { deleteBank(); },
        [this] { savePreset(); },   [this] { importPreset(); }, [this] { exportPreset(); }, [this] { deletePreset(); },
        [this] { initPatch(); },    [this] { initMod(); },
    };
    for (int i = 0; i < numButtons; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (presetBrowser::buttonTexts[i]);
        button->setLookAndFeel (&buttonLook);
        // The click leaves the button on, so each handler switches it back off, without a
        // notification that would call the handler again.
        button->setClickingTogglesState (true);
        button->onClick = handlers[static_cast<size_t> (i)];
        addAndMakeVisible (*button);
        buttons[static_cast<size_t> (i)] = std::move (button);
    }

    // Registered only once the lists and buttons exist, because presetLoaded uses both.
    presets().addListener (this);

    promptDialog.setRequiresFileName (true);
    if (editor != nullptr)
    {
        // Placed in the editor so that the dialogs are not confined to this panel; the destructor
        // removes them from there.
        editor->addChildComponent (confirmDialog);
        editor->addChildComponent (promptDialog);
    }
}

V2PresetEditor::~V2PresetEditor()
{
    // Comes first, so that no presetLoaded call reaches the panel while its lists lose their
    // models.
    presets().removeListener (this);
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
    for (auto* dialog : { &confirmDialog, &promptDialog })
        if (auto* parent = dialog->getParentComponent())
            parent->removeChildComponent (dialog);
    bankList.setModel (nullptr);
    categoryList.setModel (nullptr);
    presetList.setModel (nullptr);
}

PresetManager& V2PresetEditor::presets() const
{
    // The processor and its preset manager must exist from the constructor, which registers a
    // listener through here, until the destructor has removed it.
    return *processor->presetManager;
}

//==============================================================================
void V2PresetEditor::resized()
{
    updateLayoutMetrics();
    const int W = getWidth();
    const int H = getHeight();
    const int R = referenceHeight > 0 ? referenceHeight : H;
    marginX = static_cast<int> (0.01 * W);
    marginY = static_cast<int> (0.04 * R);
    rowHeight = static_cast<int> (0.086 * R);

    // The columns meet without a gap: at a width of 900 the category column starts at 292 and ends
    // at 584, where the preset column starts. The first two lists are made narrower by the
    // thickness of a scroll bar, which keeps them apart.
    const int t = W / 3;
    const int labelWidth = t - 8;
    bankLabel->setBounds (marginX, marginY, labelWidth, 24);
    categoryLabel->setBounds (t - 8, marginY, labelWidth, 24);
    presetLabel->setBounds (2 * t - 16, marginY, labelWidth, 24);

    // The 28 is the label's 24 plus the gap of 4 below it. With a height of 500 and no reference
    // height the margin is 20 and the row 43, so the lists run from 48 to 437 and leave 63 for the
    // buttons.
    const int listHeight = H - 2 * marginY - rowHeight - 28;
    const int scrollBar = categoryList.getViewport()->getScrollBarThickness();
    bankList.setBounds (bankLabel->getX(), bankLabel->getBottom() + 4, labelWidth - scrollBar, listHeight);
    categoryList.setBounds (categoryLabel->getX(), categoryLabel->getBottom() + 4, labelWidth - scrollBar, listHeight);
    presetList.setBounds (presetLabel->getX(), presetLabel->getBottom() + 4, labelWidth, listHeight);

    // At a width of 1000 a button is 52 wide. The six preset buttons with their gaps then take 332
    // from x 650 and end at 982, still inside the panel.
    const int buttonWidth = static_cast<int> ((W / 2) * 0.10416666666666667);
    // Centres a row of buttons between the bottom of the list and the bottom of the panel.
    const auto rowY = [&] (const juce::Component& above) {
        const int b = above.getBottom();
        return b + (H - b) / 2 - rowHeight / 2;
    };
    int x = bankList.getX();
    for (int i : { bankNewButton, bankImportButton, bankExportButton, bankDeleteButton })
    {
        buttons[static_cast<size_t> (i)]->setBounds (x, rowY (bankList), buttonWidth, rowHeight);
        x += buttonWidth + 4;
    }
    x = presetLabel->getX();
    // This is only the order on screen: Init Mod stands before Init here, while the text and
    // handler tables have them the other way round.
    for (int i : { presetSaveButton, presetImportButton, presetExportButton, presetDeleteButton, initModButton, initButton })
    {
        buttons[static_cast<size_t> (i)]->setBounds (x, rowY (presetList), buttonWidth, rowHeight);
        x += buttonWidth + 4;
    }

    confirmDialog.resized();
    promptDialog.resized();
}

void V2PresetEditor::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
    g.setColour (getColour ("separator"));
    // The line is 2 thick and lies in the gap of 4 between the labels and the lists.
    const float y = static_cast<float> (bankLabel->getBottom() + 2);
    g.drawLine (static_cast<float> (marginX), y, static_cast<float> (getWidth() - 2 * marginX), y, 2.0f);
}

void V2PresetEditor::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, so that the lists cannot cover the edges.
    paintEdges (g, 4 | 8 | 16);
}

//==============================================================================
void V2PresetEditor::presetLoaded()
{
    // The order runs from the outside in. Selecting another bank reads categories and presets
    // again, and selecting another category reads the presets again, so the preset has to be
    // looked up last, in the final rows.
    selectCurrentBank();
    selectCurrentCategory();
    selectCurrentPreset();
}

void V2PresetEditor::showAndRefresh()
{
    toFront (true);
    refreshLists();
    // Asks for the row above the selected one, so that a neighbour stays in sight. With the first
    // row or none selected the number is negative and the list scrolls to the top.
    bankList.revealRow (bankList.getSelectedRow() - 1);
    categoryList.revealRow (categoryList.getSelectedRow() - 1);
    // Shows up to three rows before the selected preset: for row 10 it brings row 7 on screen, for
    // row 2 it stops at row 0.
    presetList.revealRow (presetList.getSelectedRow() < 0 ? -1 : juce::jmax (0, presetList.getSelectedRow() - 3));
}

void V2PresetEditor::refreshLists()
{
    // All rows are read before anything is selected, as selectText can only find names that are
    // already in the lists.
    bankList.refresh();
    categoryList.refresh();
    presetList.refresh();
    selectCurrentBank();
    selectCurrentCategory();
    selectCurrentPreset();
}

void V2PresetEditor::moveToBack()
{
    toBack();
}

void V2PresetEditor::selectCurrentBank()
{
    // If this moves the selection, bankRowChosen runs, sets the same bank again and refreshes the
    // other two lists. If the bank is not listed, the selection is cleared and bankRowChosen
    // ignores the row of -1.
    bankList.selectText (presets().getCurrentBank());
}

void V2PresetEditor::selectCurrentCategory()
{
    categoryList.selectText (presets().getCurrentCategory());
}

void V2PresetEditor::selectCurrentPreset()
{
    // The rows as they stand in the folders now.
    presetRows.reload();
    // JUCE has to know the new number of rows before one of them can be selected.
    presetList.updateContent();
    const int row = presetList.selectText (presets().getCurrentPresetName());
    buttons[presetImportButton]->setVisible (true);
    // Export and Delete act on the current preset, so they are shown only when it is among the
    // rows of the chosen bank and category.
    buttons[presetExportButton]->setVisible (row >= 0);
    buttons[presetDeleteButton]->setVisible (row >= 0);
    presetList.repaint();
}

void V2PresetEditor::selectBankRow()
{
    // Shows them all for now; bankRowChosen goes on to selectCurrentPreset, which hides the
    // preset's Export and Delete again when the current preset is not listed.
    for (int i : { bankImportButton, bankExportButton, bankDeleteButton, presetImportButton, presetExportButton,
                   presetDeleteButton })
        buttons[static_cast<size_t> (i)]->setVisible (true);
}

void V2PresetEditor::bankRowChosen (int row)
{
    if (row < 0)
        return;
    // The manager is told before the refreshes below, because the other two lists ask it for the
    // bank while they are read.
    presets().setCurrentBank (bankRows.names[row]);
    selectBankRow();
    categoryList.refresh();
    presetList.refresh();
    selectCurrentCategory();
    selectCurrentPreset();
}

void V2PresetEditor::categoryRowChosen (int row)
{
    // A cleared selection keeps the category: going back to a bank that has
    // it selects it again.
    if (row < 0)
        return;
    // Only the presets depend on the category, so the other lists stay as they are.
    presets().setCurrentCategory (categoryRows.names[row]);
    presetList.refresh();
    selectCurrentPreset();
}

//==============================================================================
void V2PresetEditor::showMessage (const juce::String& title, const juce::String& message)
{
    browserDialogs::showMessage (confirmDialog, editor, title, message);
}

void V2PresetEditor::confirm (const juce::String& title, const juce::String& message, std::function<void()> onOk)
{
    browserDialogs::confirm (confirmDialog, editor, title, message, std::move (onOk));
}

void V2PresetEditor::prompt (const juce::String& title, const juce::String& text,
                             std::function<void (const juce::String&)> onOk)
{
    browserDialogs::prompt (promptDialog, editor, title, text, std::move (onOk));
}

bool V2PresetEditor::reportResult (const juce::String& title, const juce::Result& result)
{
    if (result.wasOk())
        return true;
    showMessage (title, result.getErrorMessage().isNotEmpty() ? result.getErrorMessage() : juce::String ("It failed."));
    return false;
}

void V2PresetEditor::launchChooser (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                    bool saving, std::function<void (const juce::URL&)> onResult)
{
    browserDialogs::launchChooser (fileChooser, *this, title, start, pattern, saving, std::move (onResult));
}

//==============================================================================
void V2PresetEditor::newBank()
{
    buttons[bankNewButton]->setToggleState (false, juce::dontSendNotification);
    prompt ("New Bank", "New Bank", [this] (const juce::String& name) {
        // Read afresh rather than taken from the rows on screen, which may be older than the
        // folders.
        const auto banks = PresetManager::getBankNames();
        // Names that differ only in case count as the same: with a bank "Pads" present, "pads" is
        // refused, and the message shows the existing spelling.
        for (const auto& bank : banks)
            if (bank.equalsIgnoreCase (name))
            {
                showMessage ("New Bank", "A bank named '" + bank + "' exists already.");
                return;
            }
        // The number in the message is written out, so it has to be changed together with
        // maxBanks.
        if (banks.size() >= maxBanks)
        {
            showMessage ("New Bank", "Maximum number of banks reached (128)");
            return;
        }
        if (! PresetManager::bankNew (name))
        {
            showMessage ("New Bank", "The bank '" + name + "' could not be created.");
            return;
        }
        bankList.refresh();
        selectCurrentBank();
    });
}

void V2PresetEditor::deleteBank()
{
    buttons[bankDeleteButton]->setToggleState (false, juce::dontSendNotification);
    // A bank that cannot go (a factory bank) is refused before anything is
    // asked.
    if (const int selected = bankList.getSelectedRow();
        selected >= 0 && ! PresetManager::canDeleteBank (bankRows.names[selected]))
    {
        showMessage ("Delete Bank", "The bank '" + bankRows.names[selected] + "' cannot be deleted: only your own banks can be.");
        return;
    }
    confirm ("Delete Bank", "Confirm to delete all presets in this bank?", [this] {
        // The selection is read again when the question is answered; if nothing is selected by
        // then, nothing is deleted.
        const int r = bankList.getSelectedRow();
        if (r < 0)
            return;
        const auto name = bankRows.names[r];
        if (! PresetManager::deleteBank (name))
        {
            showMessage ("Delete Bank", "The bank '" + name + "' could not be deleted. Factory banks stay.");
            return;
        }
        bankList.refresh();
        // Picks the bank above the deleted one: after row 3 goes, row 2 is chosen. After row 0
        // goes it stays 0, which is now the bank that followed.
        const int s = juce::jmax (r, 1) - 1;
        if (bankRows.names.isEmpty())
        {
            // With no bank left the manager's bank is cleared before the refreshes, so the other
            // lists are not read for the deleted one.
            presets().setCurrentBank ({});
            bankList.deselectAllRows();
            categoryList.refresh();
            presetList.refresh();
            return;
        }
        bankList.selectRow (s);
        // selectRow reports only a change. When the first bank was deleted, row 0 can still count
        // as selected and bankRowChosen does not run, so the manager is told here in any case.
        presets().setCurrentBank (bankRows.names[s]);
        presetList.refresh();
        selectCurrentPreset();
    });
}

void V2PresetEditor::importBank()
{
    buttons[bankImportButton]->setToggleState (false, juce::dontSendNotification);
    launchChooser ("Bank import", PresetManager::getMusicFolder(), "*" + PresetManager::bankExtension, false,
                   [this] (const juce::URL& url) { importBankFrom (url); });
}

void V2PresetEditor::importBankFrom (const juce::URL& url)
{
    // An empty URL means that no file was chosen, which is not treated as an error.
    if (url.isEmpty())
        return;
    reportResult ("Bank import", presets().importBank (url));
    // Read again after a failure as well, so that the list matches what is there now.
    bankList.refresh();
    selectCurrentBank();
}

void V2PresetEditor::exportBank()
{
    buttons[bankExportButton]->setToggleState (false, juce::dontSendNotification);
    const int row = bankList.getSelectedRow();
    const auto name = row >= 0 ? bankRows.names[row] : juce::String();
    // The bank's name only suggests a file name, made legal first. Which bank is written is up to
    // the manager, as exportBank is given nothing but the target.
    const auto start = PresetManager::getMusicFolder().getChildFile (PresetManager::toLegalName (name) + PresetManager::bankExtension);
    launchChooser ("Bank export to...", start, "*" + PresetManager::bankExtension, true,
                   [this] (const juce::URL& url) { exportBankTo (url); });
}

void V2PresetEditor::exportBankTo (const juce::URL& url)
{
    if (! url.isEmpty())
        reportResult ("Bank export", presets().exportBank (url));
}

void V2PresetEditor::savePreset()
{
    buttons[presetSaveButton]->setToggleState (false, juce::dontSendNotification);
    prompt ("Save", presets().getCurrentPresetName(), [this] (const juce::String& name) {
        // At most one question follows the name: replacing is asked first, and the category is
        // raised only for a name that does not exist yet. The questions use the other dialog, not
        // the one that took the name.
        if (presets().presetExists (name))
            confirm ("Replace Preset", "Confirm to replace?", [this, name] { save (name); });
        else if (presets().categoryForSaving().isEmpty())
            // "All" is no folder, and no loaded preset tells the category.
            confirm ("Save Preset", "No category is chosen: save '" + name + "' in 'Other'?", [this, name] { save (name); });
        else
            save (name);
    });
}

void V2PresetEditor::save (const juce::String& name)
{
    if (! presets().savePreset (name))
    {
        showMessage ("Save Preset", "File error while saving.");
        return;
    }
    // Reached only after a successful save; the new preset then appears in its list and the
    // manager's current names are selected.
    refreshLists();
}

void V2PresetEditor::deletePreset()
{
    buttons[presetDeleteButton]->setToggleState (false, juce::dontSendNotification);
    // Taken before the question, so the preset named in the text is the one deleted, even if
    // another is loaded before the answer.
    const auto name = presets().getCurrentPresetName();
    confirm ("Delete", "Confirm to delete '" + name + "'?", [this, name] {
        const bool deleted = presets().deletePreset (name);
        presetList.refresh();
        // After deleting row 4 the same row holds the preset that was in row 5. Clearing the
        // selection keeps that one from looking chosen, and selectCurrentPreset then selects by
        // name.
        presetList.deselectAllRows();
        selectCurrentPreset();
        if (! deleted)
            showMessage ("Delete", "'" + name + "' could not be deleted: only your own presets can be.");
    });
}

void V2PresetEditor::importPreset()
{
    buttons[presetImportButton]->setToggleState (false, juce::dontSendNotification);
    launchChooser ("Preset import", PresetManager::getMusicFolder(), "*" + PresetManager::presetExtension, false,
                   [this] (const juce::URL& url) { importPresetFrom (url); });
}

void V2PresetEditor::importPresetFrom (const juce::URL& url)
{
    if (url.isEmpty())
        return;
    // A failure is shown, and the lists are read again either way. The category is selected before
    // the preset, because a change of category reads the presets again.
    reportResult ("Preset import", presets().importPreset (url));
    bankList.refresh();
    presetList.refresh();
    categoryList.refresh();
    selectCurrentCategory();
    selectCurrentPreset();
}

void V2PresetEditor::exportPreset()
{
    buttons[presetExportButton]->setToggleState (false, juce::dontSendNotification);
    const auto start = PresetManager::getMusicFolder().getChildFile (
        PresetManager::toLegalName (presets().getCurrentPresetName()) + PresetManager::presetExtension);
    launchChooser ("Preset export to...", start, "*" + PresetManager::presetExtension, true,
                   [this] (const juce::URL& url) { exportPresetTo (url); });
}

void V2PresetEditor::exportPresetTo (const juce::URL& url)
{
    if (! url.isEmpty())
        reportResult ("Preset export", presets().exportPreset (url));
}

void V2PresetEditor::initPatch()
{
    // The preset is given up only in the callback for OK. The title carries the whole question, so
    // the message stays empty.
    confirm ("Initialize the Preset?", {}, [this] { presets().loadInitPreset(); });
    buttons[initButton]->setToggleState (false, juce::dontSendNotification);
}

void V2PresetEditor::initMod()
{
    confirm ("Initialize the Modulation Matrix?", {}, [this] {
        if (processor != nullptr)
            processor->initModulationMatrix();
    });
    buttons[initModButton]->setToggleState (false, juce::dontSendNotification);
}

} // namespace vost
