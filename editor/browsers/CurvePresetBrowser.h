#pragma once

// The curve-preset browser: the categories ("Defaults", the six built-in
// shapes; "User", the curve files below the user curves folder) on the left,
// the curves of the selected category on the right, and "Save", "Import",
// "Export", "Rename", "Delete" below. A click on a curve names it to the
// owner (onCurveChosen), which applies it to the curve it edits; the browser
// never changes a curve in the synth itself.
//
// The LFO panel and the transform rows each own one, built on first use
// (makeCurveBrowser, editor/curves/CurvePanelParts.h), lay it over their
// curve editor and open it with showForCurve. Save writes the curve on
// screen at that moment (curveOnScreen), under a name typed as one legal
// file name; replacing asks first. Rename, Delete and Export act on the file
// the list found (sub-folders included); Import files a copy into the curves
// folder under a free name and applies it, or shows why the file is refused
// and applies nothing. Every failure is shown. Lists show names as they are.
//
// Threads: message thread only. File choosers are asynchronous; their
// results arrive through importCurveFrom and exportCurveTo, which tests call
// directly.

#include "editor/browsers/EditorListBox.h"
#include "editor/framework/AlertDialog.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"
#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

#include <functional>
#include <memory>

namespace vost
{

class V2CurvePresets;

class V2CurveCategoryListboxContents : public V2ListRows
{
public:
    explicit V2CurveCategoryListboxContents (V2CurvePresets* browser);
    V2CurvePresets* browser;
};

class V2CurveListboxContents : public V2ListRows
{
public:
    explicit V2CurveListboxContents (V2CurvePresets* browser);
    V2CurvePresets* browser;
};

class V2CurvePresets : public V2ComponentHelper
{
public:
    using Curve = MultiSegmentEnvelopeGenerator::Curve;

    V2CurvePresets (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2CurvePresets() override;

    // Shows the browser for a curve: "Defaults" selected, no curve selected,
    // the lists read again.
    void showForCurve (const Curve& segments);
    void setAccentColour (const juce::Colour& colour) override;
    void updateButtons();

    void paint (juce::Graphics&) override;
    void resized() override;

    // The selected category's and curve's names (empty for none).
    juce::String selectedCategory() const;
    juce::String selectedCurve() const;

    // The button handlers.
    void renameCurve();
    void importCurveHandler();
    void exportCurve();
    void saveCurve();
    void deleteCurve();

    // What the choosers do with a chosen file.
    void importCurveFrom (const juce::URL& url);
    void exportCurveTo (const juce::String& name, const juce::URL& url);

    // (category, name) of a curve to apply.
    std::function<void (const juce::String&, const juce::String&)> onCurveChosen;
    // The curve on screen, which Save writes (the copy showForCurve got when
    // this is not set).
    std::function<Curve()> curveOnScreen;

    LookAndFeel::V2Button buttonLook;
    V2CurveCategoryListboxContents categoryRows { this };
    V2CurveListboxContents curveRows { this };
    V2EditorListBox categoryList { "CategoryList" };
    V2EditorListBox curveList { "SourceList" };
    juce::TextButton renameButton { "Rename" };
    juce::TextButton importButton { "Import" };
    juce::TextButton exportButton { "Export" };
    juce::TextButton saveButton { "Save" };
    juce::TextButton deleteButton { "Delete" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    V2AlertDialog confirmDialog;
    V2AlertDialog promptDialog;
    V2AlertDialog newNameDialog;
    Curve currentCurve;

private:
    void refreshLists();
    void rename (const juce::String& name, const juce::String& newName);
    void save (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2CurvePresets)
};

} // namespace vost
