#pragma once

// The two tab containers of the editor:
//   V2TopPanel, the upper panel of the plug-in layout: tab "MAIN" shows the
//   sources panel with filter, master, scope and voices in a two-by-two block
//   on the right; tab "MORPH" the sources panel with the morph panel.
//   V2SubPanel, the lower tab area: "ARP" with the arpeggiator, and one tab
//   "EFFECTS" with the effects rack (plug-in layout) or "FX 1" and "FX 2"
//   (standalone layout).
// Each page is held as a V2ComponentHelper.
//
// Threads: message thread only.

#include "editor/framework/ButtonLooks.h"
#include "editor/framework/SourcesRange.h"
#include "editor/shell/PlaceholderPanel.h"

#include <array>
#include <memory>
#include <vector>

namespace vost
{

class V2TopPanel : public V2ComponentHelper
{
public:
    V2TopPanel (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2TopPanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    static const juce::StringArray tabNames;

    LookAndFeel::V2Button tabLook;
    std::unique_ptr<V2SimplePanel> tabColumn;
    std::array<std::unique_ptr<juce::TextButton>, 2> tabButtons;
    std::unique_ptr<V2ComponentHelper> sourcesPanel;
    std::unique_ptr<V2ComponentHelper> filterPanel;
    std::unique_ptr<V2ComponentHelper> masterPanel;
    std::unique_ptr<V2ComponentHelper> voicesPanel;
    std::unique_ptr<V2ComponentHelper> morphPanel;
    std::unique_ptr<V2ComponentHelper> scopePanel;

    // The page switch a tab's click runs (with that tab's state after it).
    void switchPage (int tab);

    // Registers with the sources panel's four source selectors (a click on
    // a source's name reaches the listener).
    void addSourcesRangeListener (V2SourcesRange::Listener*);
    void removeSourcesRangeListener (V2SourcesRange::Listener*);
};

class V2SubPanel : public V2ComponentHelper
{
public:
    V2SubPanel (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2SubPanel() override;

    // Also shows or hides the arpeggiator panel.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    LookAndFeel::V2Button tabLook;
    std::vector<std::unique_ptr<juce::TextButton>> tabButtons;
    std::unique_ptr<V2ComponentHelper> arpPanel;
    std::unique_ptr<V2ComponentHelper> effectsRack;     // plug-in layout
    std::unique_ptr<V2ComponentHelper> effectsPanel1;   // standalone layout
    std::unique_ptr<V2ComponentHelper> effectsPanel2;   // standalone layout
    juce::StringArray tabNames;

    // The page switch a tab's click runs (with that tab's state after it).
    void switchPage (int tab);
};

} // namespace vost
