#pragma once

// The preset browser: an overlay the roots lay over their panels when the
// menu bar's preset name is clicked. Three lists side by side (the banks,
// the categories of the current bank with "All" first, the presets of the
// current bank and category) and two rows of buttons: bank "New", "Import",
// "Export", "Delete"; preset "Save", "Import", "Export", "Delete", "Init Mod"
// and "Init". A click on a preset loads it.
//
// The browser owns no preset data: every list, file operation and load goes
// through the content manager (vost::PresetManager). It listens to the
// content manager, so any load (its own, the selector's arrows, a host
// program change or state) moves the selection to the loaded preset.
//
// Names typed here become one legal file name (the prompt refuses anything
// else); a new bank may not take the name of an existing bank, factory or
// user, in any case; replacing a preset asks first; every failure of a
// save, delete, import or export is shown, never passed over.
//
// Threads: message thread only. File choosers are asynchronous; their
// results arrive through importBankFrom and the like, which tests call
// directly.

#include "editor/browsers/EditorListBox.h"
#include "editor/framework/AlertDialog.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"
#include "editor/framework/PresetLoadListener.h"

#include <array>
#include <memory>

namespace vost
{

class V2PresetEditor;

// The three row models: banks, the current bank's categories, the current
// bank and category's presets.
class V2BankListboxContents : public V2ListRows
{
public:
    explicit V2BankListboxContents (V2PresetEditor* browser);
    V2PresetEditor* browser;
};

class V2CategoryListboxContents : public V2ListRows
{
public:
    explicit V2CategoryListboxContents (V2PresetEditor* browser);
    V2PresetEditor* browser;
};

class V2PresetListboxContents : public V2ListRows
{
public:
    explicit V2PresetListboxContents (V2PresetEditor* browser);
    V2PresetEditor* browser;
};

class V2PresetEditor : public V2ComponentHelper, public PresetLoadListener
{
public:
    static constexpr int maxBanks = 128;
    static const juce::Colour messageColour;   // palevioletred

    V2PresetEditor (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2PresetEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void presetLoaded() override;

    // The root opened the browser: to the front, lists read, the current
    // entries selected and scrolled into view.
    void showAndRefresh();
    // The content changed (factory restore): lists read, entries selected.
    void refreshLists();
    void moveToBack();

    void selectCurrentBank();
    void selectCurrentCategory();
    void selectCurrentPreset();
    // After a bank row was chosen: the bank and preset buttons shown.
    void selectBankRow();

    // The button handlers.
    void newBank();
    void importBank();
    void exportBank();
    void deleteBank();
    void savePreset();
    void importPreset();
    void exportPreset();
    void deletePreset();
    void initPatch();
    void initMod();

    // What the file choosers do with a chosen file (an empty URL: cancelled).
    void importBankFrom (const juce::URL&);
    void exportBankTo (const juce::URL&);
    void importPresetFrom (const juce::URL&);
    void exportPresetTo (const juce::URL&);

    enum ButtonIndex
    {
        bankNewButton,
        bankImportButton,
        bankExportButton,
        bankDeleteButton,
        presetSaveButton,
        presetImportButton,
        presetExportButton,
        presetDeleteButton,
        initButton,
        initModButton,
        numButtons
    };

    LookAndFeel::V2Button buttonLook;
    std::unique_ptr<juce::Label> bankLabel, categoryLabel, presetLabel;
    V2BankListboxContents bankRows { this };
    V2CategoryListboxContents categoryRows { this };
    V2PresetListboxContents presetRows { this };
    V2EditorListBox bankList { "BankList" };
    V2EditorListBox categoryList { "CategoryList" };
    V2EditorListBox presetList { "PresetList" };
    std::array<std::unique_ptr<juce::TextButton>, numButtons> buttons;
    std::unique_ptr<juce::FileChooser> fileChooser;
    V2AlertDialog confirmDialog;
    V2AlertDialog promptDialog;

private:
    PresetManager& presets() const;
    void bankRowChosen (int row);
    void categoryRowChosen (int row);
    void showMessage (const juce::String& title, const juce::String& message);
    void confirm (const juce::String& title, const juce::String& message, std::function<void()> onOk);
    void prompt (const juce::String& title, const juce::String& text, std::function<void (const juce::String&)> onOk);
    void save (const juce::String& name);
    void launchChooser (const juce::String& title, const juce::File& start, const juce::String& pattern, bool saving,
                        std::function<void (const juce::URL&)> onResult);
    // Shows a failed result under title; true when it succeeded.
    bool reportResult (const juce::String& title, const juce::Result& result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2PresetEditor)
};

} // namespace vost
