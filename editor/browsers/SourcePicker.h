#pragma once

// The source browser of the source manager: the source categories (the
// factory's, then "User") in one list, the chosen category's sources in the
// other. A click on a source makes it the source of the slot being edited
// (its "modelN" parameter becomes the source's index among all sources).
// In "User" five buttons act on the user's own source files: "Rename",
// "Import", "Export", "Edit" (asks the listeners to open the source in the
// sample editor) and "Delete"; in a factory category they are hidden.
//
// Sources are named by their path text, "/<folder>/<name>" ("/Synth/Saw
// Lead", "/sources/Pad"); the lists show the name as it is ("Pad 1.5").
// Names typed become one legal file name in the user sources folder; a
// rename over an existing source asks first and keeps the slots that used
// the renamed source; a deletion moves only that file to the trash and sends
// the slots that used it to the default source; an import copies only a set
// file the engine reads, under its own name or the first free "<name>-<n>".
//
// Threads: message thread only. File choosers are asynchronous; their
// results arrive through exportSourceTo and selectSourceFile, which tests
// call directly.

#include "editor/browsers/EditorListBox.h"
#include "editor/framework/AlertDialog.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"

#include <array>
#include <memory>

namespace vost
{

class V2SourcePicker;

class V2SourceCategoryListboxContents : public V2ListRows
{
public:
    explicit V2SourceCategoryListboxContents (V2SourcePicker* picker);
    V2SourcePicker* picker;
};

// Rows are source paths; each shows the name after the last '/'.
class V2SourceListboxContents : public V2ListRows
{
public:
    explicit V2SourceListboxContents (V2SourcePicker* picker);
    V2SourcePicker* picker;
};

class V2SourcePicker : public V2ComponentHelper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The source to edit, as its path plus ".tvset" ("/sources/Pad.tvset").
        virtual void editSource (const juce::String& source) = 0;
    };

    static constexpr const char* userCategory = "User";

    V2SourcePicker (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2SourcePicker() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void setAccentColour (const juce::Colour&) override;

    void addListener (Listener*);
    void removeListener (Listener*);

    // The slot being edited: the lists go to row 0, then to its source.
    void setModelParameter (juce::RangedAudioParameter*);
    // The slot being edited, lists left as they are.
    void assignModelParameter (juce::RangedAudioParameter* parameter) { modelParameter = parameter; }
    juce::RangedAudioParameter* getModelParameter() const noexcept { return modelParameter; }

    // Both lists read again; the slot's source selected.
    void refresh();
    // Makes the source at path the slot's source (category unused).
    void selectSource (const juce::String& category, const juce::String& path);
    // Imports a set file into the user sources and makes it the slot's
    // source. False, with a message and nothing written, when it was refused.
    bool selectSourceFile (const juce::URL&);

    // The category list's selection changed.
    void categoryChanged();
    void updateButtons();
    juce::String selectedCategory() const;
    // The selected source's path, or empty.
    juce::String selectedSource() const;

    // The button handlers.
    void renameSource();
    void importSourceHandler();
    void exportSource();
    void editSelectedSource();
    void deleteSource();
    // The export chooser's result: the selected source copied there.
    void exportSourceTo (const juce::URL&);

    // The source path of a set file ("/<folder>/<name>").
    static juce::String sourcePathOf (const juce::File& file);

    enum ButtonIndex
    {
        renameButton,
        importButton,
        exportButton,
        editButton,
        deleteButton,
        numButtons
    };

    LookAndFeel::V2Button look;
    std::unique_ptr<juce::Label> categoryLabel, sourceLabel;
    V2SourceCategoryListboxContents categoryModel { this };
    V2EditorListBox categoryList { "CategoryList" };
    V2SourceListboxContents sourceModel { this };
    V2EditorListBox sourceList { "SourceList" };
    std::array<std::unique_ptr<juce::TextButton>, numButtons> buttons;
    std::unique_ptr<juce::FileChooser> fileChooser;
    V2AlertDialog deleteDialog;
    V2AlertDialog nameDialog;

private:
    juce::File userSourceFile (const juce::String& path) const;
    // After the user sources changed: lists, slots and engine follow.
    void sourcesChanged();

    juce::RangedAudioParameter* modelParameter = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2SourcePicker)
};

} // namespace vost
