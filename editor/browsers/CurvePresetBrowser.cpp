/*
 * Shows curve categories beside the curves of the selected category, and lets the user pick, save,
 * rename, delete, import and export curves. The category selection drives everything else: the
 * curve rows are fetched for it, and the buttons shown depend on it and on those rows. Changes to
 * stored curves go through CurvePresets, after which the lists are refreshed and failures are
 * shown in confirmDialog. A picked or imported curve is reported to the owner through
 * onCurveChosen; the curve to save comes from curveOnScreen or, without it, from the copy taken
 * when the browser was opened.
 */
#include "editor/browsers/CurvePresetBrowser.h"

#include "content/CurvePresets.h"
#include "content/PresetManager.h"
#include "editor/browsers/BrowserDialogs.h"
#include "editor/framework/Colours.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

namespace curveBrowser
{
juce::String pattern()
{
    return "*" + CurvePresets::curveExtension;
}
} // namespace curveBrowser

V2CurveCategoryListboxContents::V2CurveCategoryListboxContents (V2CurvePresets* owner)
    : V2ListRows ([] { return CurvePresets::getCurveCategories(); }, 0), browser (owner)
{
}

// The rows are fetched through a callback that asks the owner for its category each time, so a
// refresh after a category change lists the new curves. The owner must outlive this model.
V2CurveListboxContents::V2CurveListboxContents (V2CurvePresets* owner)
    : V2ListRows ([owner] { return CurvePresets::getCurveNames (owner->selectedCategory()); }, 10), browser (owner)
{
}

//==============================================================================
V2CurvePresets::V2CurvePresets (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      buttonLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    setName ("Curve presets");
    categoryList.setModel (&categoryRows);
    curveList.setModel (&curveRows);
    for (auto* list : { &categoryList, &curveList })
        addAndMakeVisible (*list);

    // The old row is deselected before the refresh, because a selection is only an index: row 3 of
    // one category would otherwise become row 3 of the next. The buttons come last, as they depend
    // on the refreshed names.
    categoryRows.onSelectionChanged = [this] (const juce::String&, int) {
        curveList.deselectAllRows();
        curveList.refresh();
        updateButtons();
    };
    curveRows.onItemClicked = [this] (const juce::String& name, int) {
        if (onCurveChosen)
            onCurveChosen (selectedCategory(), name);
    };
    // The key is ignored outside "User", the one category whose curves can be changed here.
    // deleteCurve checks this again for its other caller, the button.
    curveRows.onDeleteKey = [this] (const juce::String&, int) {
        if (selectedCategory() == "User")
            deleteCurve();
    };

    const std::pair<juce::TextButton*, std::function<void()>> buttons[] {
        { &renameButton, [this] { renameCurve(); } },   { &importButton, [this] { importCurveHandler(); } },
        { &exportButton, [this] { exportCurve(); } },   { &saveButton, [this] { saveCurve(); } },
        { &deleteButton, [this] { deleteCurve(); } },
    };
    for (const auto& [button, handler] : buttons)
    {
        button->setLookAndFeel (&buttonLook);
        // A click switches the toggle on, and the handler switches it off again before doing its
        // work, so no button stays lit. Without dontSendNotification, that reset would count as
        // another click and call onClick again.
        button->setClickingTogglesState (true);
        button->onClick = [button = button, handler = handler] {
            button->setToggleState (false, juce::dontSendNotification);
            handler();
        };
        addAndMakeVisible (*button);
    }

    promptDialog.setRequiresFileName (true);
    newNameDialog.setRequiresFileName (true);
    // The dialogs become children of the editor rather than of this browser, so they are not
    // confined to its bounds. They remain members here, which is why the destructor takes them out
    // of their parent.
    if (editor != nullptr)
        for (auto* dialog : { &confirmDialog, &promptDialog, &newNameDialog })
            editor->addChildComponent (*dialog);

    setAccentColour (getColour ("modTransform"));
}

// Cuts the links to members that are about to be destroyed: the buttons hold a pointer to
// buttonLook and the lists hold pointers to their models. With these cleared first, the order in
// which the members are destroyed does not matter.
V2CurvePresets::~V2CurvePresets()
{
    for (auto* button : { &renameButton, &importButton, &exportButton, &saveButton, &deleteButton })
        button->setLookAndFeel (nullptr);
    for (auto* dialog : { &confirmDialog, &promptDialog, &newNameDialog })
        if (auto* parent = dialog->getParentComponent())
            parent->removeChildComponent (dialog);
    categoryList.setModel (nullptr);
    curveList.setModel (nullptr);
}

void V2CurvePresets::setAccentColour (const juce::Colour& colour)
{
    V2ComponentHelper::setAccentColour (colour);
    buttonLook.setColour (juce::TextButton::buttonOnColourId, colour);
    categoryRows.selectedColour = colour;
    curveRows.selectedColour = colour;
    categoryList.repaint();
    curveList.repaint();
}

// With nothing selected the row is -1, and after a refresh it may lie past the end of a shorter
// list. Both give an empty string, which the callers take as no selection.
juce::String V2CurvePresets::selectedCategory() const
{
    const int row = categoryList.getSelectedRow();
    return juce::isPositiveAndBelow (row, categoryRows.names.size()) ? categoryRows.names[row] : juce::String();
}

juce::String V2CurvePresets::selectedCurve() const
{
    const int row = curveList.getSelectedRow();
    return juce::isPositiveAndBelow (row, curveRows.names.size()) ? curveRows.names[row] : juce::String();
}

// Selecting row 0 triggers no selection change when that row is already selected, so the closing
// refreshLists is what guarantees fresh curves and buttons. The curve is copied, and save falls
// back on that copy.
void V2CurvePresets::showForCurve (const Curve& segments)
{
    currentCurve = segments;
    setVisible (true);
    categoryList.refresh();
    categoryList.selectRow (0);
    curveList.deselectAllRows();
    refreshLists();
}

// The order matters: the curves are fetched for the selected category, and updateButtons looks at
// the curve names just fetched.
void V2CurvePresets::refreshLists()
{
    categoryList.refresh();
    curveList.refresh();
    updateButtons();
}

// An empty "User" category offers import and save; once it holds curves, rename, export and delete
// join them. Any other category offers save alone.
void V2CurvePresets::updateButtons()
{
    const bool user = selectedCategory() == "User";
    const bool holdsCurves = user && ! curveRows.names.isEmpty();
    renameButton.setVisible (holdsCurves);
    importButton.setVisible (user);
    exportButton.setVisible (holdsCurves);
    deleteButton.setVisible (holdsCurves);
    saveButton.setVisible (true);
}

//==============================================================================
void V2CurvePresets::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

// With w 600, h 400, no referenceHeight and a scroll bar of 12, bh is 34 and half is 292. The
// lists are 332 high, the category list 280 wide, and each button 70 wide. The strip below runs
// from 332 to 400, so y = 332 + 34 - 17 = 349 centres the buttons in it. The four on the right
// start at 292, 366, 440 and 514. The jmax calls keep sizes from going negative in a tiny window.
void V2CurvePresets::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int r = referenceHeight > 0 ? referenceHeight : h;
    const int bh = static_cast<int> (0.086 * r);
    const int half = w / 2 - 8;
    const int sb = categoryList.getViewport()->getScrollBarThickness();

    categoryList.setBounds (0, 0, juce::jmax (0, half - sb), juce::jmax (0, h - 2 * bh));
    curveList.setBounds (half, 0, juce::jmax (0, half), juce::jmax (0, h - 2 * bh));

    const int buttonWidth = juce::jmax (0, (half - sb) / 4);
    const int b = curveList.getBottom();
    const int y = b + (h - b) / 2 - bh / 2;
    saveButton.setBounds (categoryList.getX(), y, buttonWidth, bh);
    int x = curveList.getX();
    for (auto* button : { &importButton, &exportButton, &renameButton, &deleteButton })
    {
        button->setBounds (x, y, buttonWidth, bh);
        x += buttonWidth + 4;
    }
    // As children of the editor, the dialogs get no resize from this component's layout, so it is
    // passed on by hand.
    for (auto* dialog : { &confirmDialog, &promptDialog, &newNameDialog })
        dialog->resized();
}

//==============================================================================
void V2CurvePresets::renameCurve()
{
    const auto name = selectedCurve();
    if (name.isEmpty() || selectedCategory() != "User")
        return;
    // The name is captured when the prompt opens, so a selection that changes before the answer
    // cannot redirect the rename to another curve.
    browserDialogs::prompt (newNameDialog, editor, "Rename", name, [this, name] (const juce::String& newName) {
        if (newName == name)
            return;
        if (CurvePresets::curveExists (newName))
            browserDialogs::confirm (confirmDialog, editor, "Replace", "Overwrite existing '" + newName + "'?",
                                     [this, name, newName] { rename (name, newName); });
        else
            rename (name, newName);
    });
}

// Refreshes whether or not the rename succeeded, so the list shows what is stored. The selection
// is dropped because the new name may sort elsewhere, leaving the old row index on a different
// curve.
void V2CurvePresets::rename (const juce::String& name, const juce::String& newName)
{
    const auto result = CurvePresets::renameCurve (name, newName);
    refreshLists();
    curveList.deselectAllRows();
    browserDialogs::reportResult (confirmDialog, editor, "Rename", result);
}

void V2CurvePresets::deleteCurve()
{
    const auto name = selectedCurve();
    if (name.isEmpty() || selectedCategory() != "User")
        return;
    browserDialogs::confirm (confirmDialog, editor, "Delete", "Confirm to delete '" + name + "'?", [this, name] {
        const auto result = CurvePresets::deleteCurve (name);
        refreshLists();
        curveList.deselectAllRows();
        browserDialogs::reportResult (confirmDialog, editor, "Delete", result);
    });
}

void V2CurvePresets::exportCurve()
{
    const auto name = selectedCurve();
    if (name.isEmpty() || selectedCategory() != "User")
        return;
    browserDialogs::launchChooser (fileChooser, *this, "Preset export to...", CurvePresets::findUserCurveFile (name),
                                   curveBrowser::pattern(), true,
                                   [this, name] (const juce::URL& url) { exportCurveTo (name, url); });
}

// launchChooser already drops an empty URL; the test here covers a direct call.
void V2CurvePresets::exportCurveTo (const juce::String& name, const juce::URL& url)
{
    if (url.isEmpty())
        return;
    browserDialogs::reportResult (confirmDialog, editor, "Export", CurvePresets::exportCurve (name, url));
}

void V2CurvePresets::importCurveHandler()
{
    browserDialogs::launchChooser (fileChooser, *this, "Curve import", PresetManager::getMusicFolder(),
                                   curveBrowser::pattern(), false, [this] (const juce::URL& url) { importCurveFrom (url); });
}

void V2CurvePresets::importCurveFrom (const juce::URL& url)
{
    if (url.isEmpty())
        return;
    juce::String placed;
    if (! browserDialogs::reportResult (confirmDialog, editor, "Curve import", CurvePresets::importCurve (url, &placed)))
        return;
    // "User" is selected before the refresh so that the curve list holds its names by the time
    // selectText looks for the imported one. The name importCurve filled into placed is used, both
    // here and for onCurveChosen.
    categoryList.selectRow (categoryRows.names.indexOf ("User"));
    refreshLists();
    curveList.selectText (placed);
    if (onCurveChosen)
        onCurveChosen ("User", placed);
}

void V2CurvePresets::saveCurve()
{
    // Suggests the current preset's name as the curve's name, or an empty field when there is no
    // preset manager.
    const auto name = processor->presetManager != nullptr ? processor->presetManager->getCurrentPresetName() : juce::String();
    browserDialogs::prompt (promptDialog, editor, "Save", name, [this] (const juce::String& chosen) {
        if (CurvePresets::curveExists (chosen))
            browserDialogs::confirm (confirmDialog, editor, "Replace Preset", "Confirm to replace?",
                                     [this, chosen] { save (chosen); });
        else
            save (chosen);
    });
}

void V2CurvePresets::save (const juce::String& name)
{
    // Asked for at the moment of saving, after the prompt and any confirmation, so curveOnScreen
    // supplies the curve as it is then, not as it was when the browser opened.
    const auto curve = curveOnScreen ? curveOnScreen() : currentCurve;
    if (! CurvePresets::saveCurve (name, curve))
    {
        browserDialogs::showMessage (confirmDialog, editor, "Save Preset", "File error while saving.");
        return;
    }
    refreshLists();
}

} // namespace vost
