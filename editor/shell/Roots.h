#pragma once

// The editor's two roots, laid out in 1150 x 740 units (the editor draws them
// scaled):
//   V2PluginComponent, the plug-in layout: the menu bar over the top tab
//   panel, the modulation panel and the lower tab panel; the preset browser
//   and the source manager lie hidden over the top and modulation panels.
//   V2StandaloneComponent, the standalone program with the touch keyboard:
//   the menu bar, a panel area the user expands and collapses (0, 0.222 or
//   0.295926 of the height), and the keyboard filling the rest.
// Both roots listen to the menu bar (V2MenuBar::Listener): it opens and
// closes the preset browser, asks for the lists again after a factory
// restore and, in the standalone root, expands and collapses the panel area.
// The middle band is the modulation-matrix editor (V2BottomPanel).
// Both roots listen to the sources panel's source selectors: a click on a
// source's name opens the source manager for that slot. Panels of later work
// (combined top panel, keyboard) stand as labelled frames.
//
// Threads: message thread only.

#include "editor/browsers/PresetEditor.h"
#include "editor/browsers/SourceManager.h"
#include "editor/shell/MenuBar.h"
#include "editor/shell/TabPanels.h"

namespace vost
{

class V2PluginComponent : public V2ComponentHelper, public V2MenuBar::Listener, public V2SourcesRange::Listener
{
public:
    V2PluginComponent (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2PluginComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The menu bar's preset toggle: shows or hides the preset browser.
    void presetEditorShown (bool shown) override;
    // A factory restore replaced the presets: the browser reads them again.
    void presetsChanged() override;
    // A source's name was clicked: the source manager opens for its slot.
    void showSourceManager (bool show, juce::RangedAudioParameter* modelParameter) override;

    std::unique_ptr<V2MenuBar> menuBar;
    std::unique_ptr<V2TopPanel> topPanel;
    std::unique_ptr<V2ComponentHelper> bottomPanel;
    std::unique_ptr<V2SubPanel> subPanel;
    std::unique_ptr<V2PresetEditor> presetEditor;
    std::unique_ptr<V2SourceManager> sourceManager;
};

// Fills its bounds with "screenBackground", under the keyboard.
class V2RibbonKeyboardBackground : public juce::Component
{
public:
    V2RibbonKeyboardBackground() { setOpaque (true); }
    void paint (juce::Graphics&) override;
};

class V2StandaloneComponent : public V2ComponentHelper, public V2MenuBar::Listener, public V2SourcesRange::Listener
{
public:
    static constexpr float viewRatios[3] { 0.0f, 0.222f, 0.295926f };

    V2StandaloneComponent (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2StandaloneComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The menu bar's view button: collapses or expands the panel area.
    void toggleViewExpand() override;
    void getViewExpandState (int& state) override { state = viewExpandState; }
    void presetEditorShown (bool shown) override;
    void presetsChanged() override;
    // A source's name was clicked: the source manager opens for its slot; a
    // collapsed panel area expands.
    void showSourceManager (bool show, juce::RangedAudioParameter* modelParameter) override;
    // A source or audio file handed to the program: the source manager opens
    // it for the first slot; a collapsed panel area expands to the small view.
    void openSourceFile (const juce::URL& file);

    bool isCollapsed() const noexcept;

    std::unique_ptr<V2MenuBar> menuBar;
    std::unique_ptr<V2ComponentHelper> combinedTopPanel;
    std::unique_ptr<V2RibbonKeyboardBackground> keyboardBackground;
    std::unique_ptr<V2ComponentHelper> keyboard;
    std::unique_ptr<V2PresetEditor> presetEditor;
    std::unique_ptr<V2SourceManager> sourceManager;
    float panelRatio = 0.0f;
    int viewExpandState = 0;
    bool expandedByUser = false;

private:
    void expandIfCollapsed();
};

} // namespace vost
