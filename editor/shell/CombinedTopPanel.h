#pragma once

// The standalone layout's main area: a column of five tabs ("MAIN",
// "MORPH", "MOD", "ARP/FX", "NOTES") and the module panels the selected tab
// shows, arranged by how much room the sources panel needs (a narrow layout
// when its controls do not fit in the left half).
//   MAIN    sources, filter, master, voices, scope
//   MORPH   sources, morph
//   MOD     the modulation-matrix editor
//   ARP/FX  the lower tab panel (arpeggiator, "FX 1", "FX 2")
//   NOTES   keyboard settings, master, voices and, in the standalone
//           program, the loop player
// The scope shows on MAIN only, as in the plug-in layout (on MORPH it would
// cover the morph panel). Tabs are never taller than 40.
//
// loopPlayer is null unless the process is the standalone program.
//
// Threads: message thread only.

#include "editor/framework/ButtonLooks.h"
#include "editor/framework/SourcesRange.h"
#include "editor/shell/PlaceholderPanel.h"

#include <array>
#include <memory>

namespace vost
{

class V2Sources;
class V2SubPanel;

class V2CombinedTopPanel : public V2ComponentHelper
{
public:
    static const juce::StringArray tabNames;
    enum Tab { mainTab, morphTab, modTab, arpFxTab, notesTab };

    V2CombinedTopPanel (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2CombinedTopPanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void addSourcesRangeListener (V2SourcesRange::Listener*);
    void removeSourcesRangeListener (V2SourcesRange::Listener*);

    // A tab's click (with that tab's state after it): the panels of the
    // tab shown, the others hidden, laid out again.
    void switchPage (int tab);
    // Whether the last layout was the narrow one.
    bool isNarrow() const noexcept { return narrow; }

    LookAndFeel::V2Button tabLook;
    std::unique_ptr<V2SimplePanel> tabColumn;
    std::array<std::unique_ptr<juce::TextButton>, 5> tabButtons;
    std::unique_ptr<V2ComponentHelper> sources;
    std::unique_ptr<V2ComponentHelper> filter;
    std::unique_ptr<V2ComponentHelper> master;
    std::unique_ptr<V2ComponentHelper> voices;
    std::unique_ptr<V2ComponentHelper> morph;
    std::unique_ptr<V2ComponentHelper> scope;
    std::unique_ptr<V2ComponentHelper> loopPlayer;
    std::unique_ptr<V2ComponentHelper> modulation;
    std::unique_ptr<V2ComponentHelper> subPanel;
    std::unique_ptr<V2ComponentHelper> keyboardSettings;

private:
    bool isOn (int tab) const { return tabButtons[static_cast<size_t> (tab)]->getToggleState(); }
    bool narrow = false;
};

} // namespace vost
