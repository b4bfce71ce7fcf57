/*
 * Shows the sources in two lists and turns a click into a new value of the slot's parameter.
 * Selecting a category reads the source list again, after which categoryChanged sets the buttons
 * and marks the slot's source; clicking a source goes through selectSource, which finds the path
 * among all source files and writes its index. Rename, delete and import have the processor reload
 * its sources before the lists are read again. Dialogs and file choosers answer through callbacks,
 * so what follows a button press is spread over a handler and the lambda it passes on.
 */
#include "editor/browsers/SourcePicker.h"

#include "content/CheckedFiles.h"
#include "content/PresetManager.h"
#include "editor/browsers/BrowserDialogs.h"
#include "editor/browsers/ContentImport.h"
#include "editor/framework/Colours.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

namespace sourcePicker
{

// Indexed by ButtonIndex, as are the handlers in the constructor: the enum, these texts and the
// handlers must keep one order, or a button runs another one's action.
const char* const buttonTexts[V2SourcePicker::numButtons] { "Rename", "Import", "Export", "Edit", "Delete" };

// The name a source path shows: everything after its last '/'.
juce::String nameOf (const juce::String& path)
{
    // "/Synth/Saw Lead" gives "Saw Lead"; a text with no '/' comes back whole.
    return path.fromLastOccurrenceOf ("/", false, false);
}

juce::File userSourcesFolder()
{
    return juce::File (PresetManager::getUserSourcesPath());
}

} // namespace sourcePicker

V2SourceCategoryListboxContents::V2SourceCategoryListboxContents (V2SourcePicker* owner)
    : V2ListRows ([] { return PresetManager::getSourceCategories(); }, 0), picker (owner)
{
}

V2SourceListboxContents::V2SourceListboxContents (V2SourcePicker* owner)
    : V2ListRows (
          [owner] {
              // The category is asked for at each reading, not kept, so the source list is stale
              // after a category change until it is refreshed. With no category selected there are
              // no rows.
              const auto category = owner->selectedCategory();
              return category.isEmpty() ? juce::StringArray() : PresetManager::getSourceNames (category);
          },
          10),
      picker (owner)
{
    // Only the display is shortened. The rows themselves stay full paths, which selectedSource,
    // the click handler and the comparison with the parameter's text depend on.
    displayText = sourcePicker::nameOf;
}

//==============================================================================
V2SourcePicker::V2SourcePicker (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      look (getColour ("buttonOn"), getColour ("buttonOff"))
{
    categoryLabel = createLabel ("Category", this);
    sourceLabel = createLabel ("Source", this);
    for (auto* label : { categoryLabel.get(), sourceLabel.get() })
        label->setJustificationType (juce::Justification::centred);

    categoryList.setModel (&categoryModel);
    sourceList.setModel (&sourceModel);
    addAndMakeVisible (categoryList);
    addAndMakeVisible (sourceList);

    // The refresh must come first: categoryChanged and updateButtons look at sourceModel.names,
    // which would otherwise still hold the previous category's sources.
    categoryModel.onSelectionChanged = [this] (const juce::String&, int) {
        sourceList.refresh();
        categoryChanged();
    };
    sourceModel.onItemClicked = [this] (const juce::String& path, int) { selectSource (selectedCategory(), path); };
    sourceModel.onDeleteKey = [this] (const juce::String&, int) { deleteSource(); };

    // In the order of ButtonIndex, since the loop below pairs handler i with text i.
    const std::array<std::function<void()>, numButtons> handlers {
        [this] { renameSource(); }, [this] { importSourceHandler(); }, [this] { exportSource(); },
        [this] { editSelectedSource(); }, [this] { deleteSource(); },
    };
    for (int i = 0; i < numButtons; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (sourcePicker::buttonTexts[i]);
        button->setLookAndFeel (&look);
        // A click leaves the button switched on, so each handler starts by switching its own
        // button off.
        button->setClickingTogglesState (true);
        button->onClick = handlers[static_cast<size_t> (i)];
        addAndMakeVisible (*button);
        buttons[static_cast<size_t> (i)] = std::move (button);
    }

    nameDialog.setRequiresFileName (true);
    if (editor != nullptr)
    {
        // The dialogs become hidden children of the editor rather than of the picker, so they can
        // cover the whole window. Without an editor they have no parent.
        editor->addChildComponent (deleteDialog);
        editor->addChildComponent (nameDialog);
    }
    // Last, because it colours the look and both list models and repaints the lists set up above.
    setAccentColour (getColour ("buttonOn"));
}

V2SourcePicker::~V2SourcePicker()
{
    // The buttons let go of the look, and further down the lists of their models, before any of
    // these members is destroyed.
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
    // The editor lives on after the picker, so it must not keep the dialogs as children; a dialog
    // that was given no parent is skipped.
    for (auto* dialog : { &deleteDialog, &nameDialog })
        if (auto* parent = dialog->getParentComponent())
            parent->removeChildComponent (dialog);
    categoryList.setModel (nullptr);
    sourceList.setModel (nullptr);
}

void V2SourcePicker::addListener (Listener* listener)
{
    listeners.add (listener);
}

void V2SourcePicker::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void V2SourcePicker::setAccentColour (const juce::Colour& colour)
{
    V2ComponentHelper::setAccentColour (colour);
    look.setColour (juce::TextButton::buttonOnColourId, colour);
    categoryModel.selectedColour = colour;
    sourceModel.selectedColour = colour;
    categoryList.repaint();
    sourceList.repaint();
    repaint();
}

//==============================================================================
juce::String V2SourcePicker::selectedCategory() const
{
    // The row is -1 when nothing is selected, and it is checked against the names now held, so the
    // result is either a real row or an empty string.
    const int row = categoryList.getSelectedRow();
    return juce::isPositiveAndBelow (row, categoryModel.names.size()) ? categoryModel.names[row] : juce::String();
}

juce::String V2SourcePicker::selectedSource() const
{
    const int row = sourceList.getSelectedRow();
    return juce::isPositiveAndBelow (row, sourceModel.names.size()) ? sourceModel.names[row] : juce::String();
}

juce::String V2SourcePicker::sourcePathOf (const juce::File& file)
{
    return getSourcePathText (file);
}

juce::File V2SourcePicker::userSourceFile (const juce::String& path) const
{
    // The extension is appended, not exchanged: "/sources/Pad 1.5" becomes "Pad 1.5.tvset", where
    // replacing an extension would cut off ".5". The folder part of the path is ignored, so this
    // is meaningful for user sources only.
    return sourcePicker::userSourcesFolder().getChildFile (sourcePicker::nameOf (path) + contentImport::sourceExtension);
}

void V2SourcePicker::setModelParameter (juce::RangedAudioParameter* parameter)
{
    modelParameter = parameter;
    // Row 0 in both lists is the starting point. If the closing refresh finds the slot's source in
    // no category, the lists stay there. The source list is refreshed by hand too, as the category
    // may already have been on row 0.
    categoryList.refresh();
    categoryList.selectRow (0);
    sourceList.refresh();
    sourceList.selectRow (0);
    refresh();
}

void V2SourcePicker::refresh()
{
    categoryList.refresh();
    sourceList.refresh();
    if (modelParameter != nullptr)
    {
        // The parameter's text is the path of its source, so it can be looked up directly among
        // the paths of each category.
        const auto text = modelParameter->getText (modelParameter->getValue(), 255);
        const auto categories = PresetManager::getSourceCategories();
        for (int i = 0; i < categories.size(); ++i)
        {
            const int j = PresetManager::getSourceNames (categories[i]).indexOf (text);
            if (j < 0)
                continue;
            if (categoryList.getSelectedRow() != i)
                categoryList.selectRow (i);   // reads the category's sources
            sourceList.selectRow (j);
        }
    }
    categoryList.repaint();
    sourceList.repaint();
}

void V2SourcePicker::categoryChanged()
{
    // The buttons depend on the category alone and are set even when no slot is assigned.
    updateButtons();
    const int row = modelParameter != nullptr ? sourceModel.names.indexOf (modelParameter->getText (modelParameter->getValue(), 255))
                                              : -1;
    // A slot whose source lies in another category leaves nothing selected here; otherwise the old
    // row number would mark an unrelated source of the new category.
    if (row >= 0)
        sourceList.selectRow (row);
    else
        sourceList.deselectAllRows();
    sourceList.repaint();
}

void V2SourcePicker::updateButtons()
{
    // "Import" shows in an empty "User" category too, since that is how a first source gets in.
    // The other four need at least one source; whether one is selected is checked by their
    // handlers.
    const bool user = selectedCategory() == userCategory;
    const bool any = user && sourceModel.names.size() > 0;
    buttons[importButton]->setVisible (user);
    for (auto index : { renameButton, exportButton, editButton, deleteButton })
        buttons[static_cast<size_t> (index)]->setVisible (any);
}

void V2SourcePicker::selectSource (const juce::String&, const juce::String& path)
{
    if (modelParameter == nullptr)
        return;
    // The parameter counts through this list over all categories, not through the rows on screen.
    // The third file has index 2, which convertTo0to1 turns into the 0 to 1 value the host
    // expects. A path that is not found leaves the parameter alone.
    const auto files = PresetManager::getAllSourceFiles (true);
    for (int i = 0; i < files.size(); ++i)
        if (sourcePathOf (files[i]) == path)
        {
            modelParameter->setValueNotifyingHost (modelParameter->convertTo0to1 (static_cast<float> (i)));
            return;
        }
}

void V2SourcePicker::sourcesChanged()
{
    // Callers have the processor reload its sources first; here only the lists and buttons follow.
    // The selection is dropped because a row number may stand for a different source once the
    // names have changed.
    sourceList.refresh();
    sourceList.deselectAllRows();
    updateButtons();
}

//==============================================================================
void V2SourcePicker::renameSource()
{
    // Switched off without notification, because a notifying change would count as a click and run
    // the handler again.
    buttons[renameButton]->setToggleState (false, juce::dontSendNotification);
    const auto path = selectedSource();
    if (path.isEmpty() || selectedCategory() != userCategory)
        return;
    const auto name = sourcePicker::nameOf (path);
    browserDialogs::prompt (nameDialog, editor, "Rename", name, [this, path, name] (const juce::String& newName) {
        // User source paths begin with "/sources/", so renaming "Pad" to "Pad 2" takes the slots
        // from "/sources/Pad" to "/sources/Pad 2". The old path was captured at the button press
        // and does not depend on what is selected when the dialog answers.
        const auto newPath = "/sources/" + newName;
        browserDialogs::renameFile (sourcePicker::userSourcesFolder(), name, newName, contentImport::sourceExtension,
                                    deleteDialog, editor, [this, path, newPath] {
                                        // The slots follow the file before the lists
                                        // forget its old name.
                                        processor->updateModelSelection (path, newPath);
                                        processor->reloadSources();
                                        sourcesChanged();
                                    });
    });
}

void V2SourcePicker::deleteSource()
{
    buttons[deleteButton]->setToggleState (false, juce::dontSendNotification);
    const auto path = selectedSource();
    if (path.isEmpty() || selectedCategory() != userCategory)
        return;
    const auto name = sourcePicker::nameOf (path);
    browserDialogs::confirm (deleteDialog, editor, "Delete", "Confirm to delete '" + name + "'?", [this, path] {
        const auto file = userSourceFile (path);
        const int fallback = PresetManager::getDefaultSourceIndex();
        // Any of the four slots may use the source, not just the one being edited. They are moved
        // off it while their text still gives its path, before the file goes and the sources are
        // reloaded.
        for (int slot = 1; slot <= 4; ++slot)
            if (auto* parameter = processor->getValueTreeState()->getParameter ("model" + juce::String (slot)))
                if (parameter->getText (parameter->getValue(), 255) == path)
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (fallback)));
        if (! PresetManager::moveToTrash (file))
            browserDialogs::showMessage (deleteDialog, editor, "Delete", "'" + file.getFileName() + "' could not be deleted.");
        processor->reloadSources();
        sourcesChanged();
    });
}

void V2SourcePicker::exportSource()
{
    buttons[exportButton]->setToggleState (false, juce::dontSendNotification);
    const auto path = selectedSource();
    if (path.isEmpty() || selectedCategory() != userCategory)
        return;
    const auto start = PresetManager::getMusicFolder().getChildFile (userSourceFile (path).getFileName());
    browserDialogs::launchChooser (fileChooser, *this, "Preset export to...", start,
                                   juce::String ("*") + contentImport::sourceExtension, true,
                                   [this] (const juce::URL& url) { exportSourceTo (url); });
}

void V2SourcePicker::exportSourceTo (const juce::URL& url)
{
    // The selection is read again when the chooser answers. An empty URL ends the export without a
    // message.
    const auto path = selectedSource();
    if (path.isEmpty() || url.isEmpty())
        return;
    const auto file = userSourceFile (path);
    if (! url.isLocalFile())
    {
        browserDialogs::showMessage (deleteDialog, editor, "Export", "Sources can only be exported to local files.");
        return;
    }
    // Choosing the source's own file as the target would copy it onto itself, so nothing is done.
    if (url.getLocalFile() == file)
        return;
    if (const auto copied = contentfiles::copyFile (file, url.getLocalFile(), contentfiles::maxContentFileBytes); copied.failed())
        browserDialogs::showMessage (deleteDialog, editor, "Export",
                                     "Could not export '" + file.getFileName() + "': " + copied.getErrorMessage() + ".");
}

void V2SourcePicker::importSourceHandler()
{
    buttons[importButton]->setToggleState (false, juce::dontSendNotification);
    browserDialogs::launchChooser (fileChooser, *this, "Source import", PresetManager::getMusicFolder(),
                                   juce::String ("*") + contentImport::sourceExtension, false,
                                   [this] (const juce::URL& url) { selectSourceFile (url); });
}

bool V2SourcePicker::selectSourceFile (const juce::URL& url)
{
    if (url.isEmpty())
        return false;
    // Set by the import to the file it wrote, whose name can differ from the chosen one when that
    // was taken, for example "Pad-1" for "Pad". The selection below therefore goes by this file
    // and not by the URL.
    juce::File written;
    const auto result = contentImport::importSource (url, sourcePicker::userSourcesFolder(), written);
    if (result.failed())
    {
        browserDialogs::showMessage (deleteDialog, editor, "Import", result.getErrorMessage());
        return false;
    }
    // The processor reads the sources again before the slot's parameter is given the new one's
    // index.
    processor->reloadSources();
    refresh();
    selectSource (userCategory, sourcePathOf (written));
    // The second refresh moves the selection to the new source, now that the parameter names it.
    refresh();
    return written.existsAsFile();
}

void V2SourcePicker::editSelectedSource()
{
    buttons[editButton]->setToggleState (false, juce::dontSendNotification);
    const auto path = selectedSource();
    if (path.isEmpty())
        return;
    listeners.call ([&path] (Listener& l) { l.editSource (path + contentImport::sourceExtension); });
}

//==============================================================================
void V2SourcePicker::resized()
{
    updateLayoutMetrics();
    const int m = rowHeight;
    const int W = getWidth();
    const int H = getHeight();
    const int a = W / 2;

    // With a width of 600, a is 300: the category column runs from 0 to 292 and the source column
    // from 292 to 584.
    categoryLabel->setBounds (0, marginY, a - 8, m);
    sourceLabel->setBounds (a - 8, marginY, a - 8, m);
    const int c = H - 2 * marginY - m;
    // The category list is narrower than its label by one scroll bar, which keeps a gap between
    // the two lists.
    const int scrollBar = categoryList.getViewport()->getScrollBarThickness();
    categoryList.setBounds (categoryLabel->getX(), categoryLabel->getBottom() + 4, categoryLabel->getWidth() - scrollBar, c);
    // One row shorter than the category list; the buttons go in the space this leaves.
    sourceList.setBounds (sourceLabel->getX(), sourceLabel->getBottom() + 4, sourceLabel->getWidth(), c - m);

    const int e = sourceList.getBottom();
    const int y = e + (H - e) / 2 - m / 2;
    const int width = static_cast<int> (a * 0.12);
    int x = sourceLabel->getX();
    // Hidden buttons keep their places, so "Import" stays second in the row when it is the only
    // one shown. For a width of 600 each button is 36 wide with gaps of 4.
    for (auto& button : buttons)
    {
        button->setBounds (x, y, width, m);
        x = button->getRight() + 4;
    }
    deleteDialog.resized();
    nameDialog.resized();
}

void V2SourcePicker::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
    g.setColour (getColour ("separator"));
    // Halfway down the gap of 4 between the labels and the lists.
    const auto y = static_cast<float> (categoryLabel->getBottom() + 2);
    g.drawLine (static_cast<float> (categoryList.getX()), y, static_cast<float> (getWidth() - 2 * marginX), y, 2.0f);
}

} // namespace vost
