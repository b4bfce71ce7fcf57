#pragma once

// The destination picker of the modulation-matrix editor: it lies over the
// strip of source buttons while open and shows, for one source, a back
// button, the source's name, an "Add Dest" menu of the 62 destinations and
// one entry per route of the source (V2ModDestination: name, intensity knob
// and, for editable routes, an on/off switch and a remove button). It changes
// no matrix itself: it tells its listener (the matrix editor), which records
// the change as an undo step and hands the picker the new list of routes.
//
// The entries' knobs and switches write the slot parameters "MM0" .. "MM4",
// which act on the row "MM row" names; opening the picker selects its row.
//
// Threads: message thread only.

#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"
#include "editor/framework/RangeControl.h"
#include "synth/modulation/ModulationMatrix.h"

#include <memory>
#include <vector>

namespace vost
{

class V2ParameterButton;
class V2ParameterKnob;

// One route of the source the picker shows.
class V2ModDestination : public V2ComponentHelper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void removeDestinationClicked (V2ModDestination* entry, Destinations destination) = 0;
    };

    V2ModDestination (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int slot,
                      Destinations destination, bool editable, const juce::Colour& colour);
    ~V2ModDestination() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The on/off switch is one undo step of its own.
    void buttonClicked (juce::Button*) override;

    void addListener (Listener*);
    void removeListener (Listener*);

    const int slotIndex;
    const Destinations destination;
    const juce::Colour entryColour;
    LookAndFeel::V2Button buttonLook { juce::Colours::transparentBlack, juce::Colours::transparentBlack };
    std::unique_ptr<juce::Label> label;
    std::unique_ptr<V2ParameterKnob> intensityKnob;
    std::unique_ptr<V2ParameterButton> enableButton;   // editable routes only
    std::unique_ptr<juce::TextButton> removeButton;    // editable routes only

private:
    juce::ListenerList<Listener> listeners;
};

class V2ModDestinationOverlay : public V2ComponentHelper,
                                public V2ModDestination::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void destinationOverlayClosed (Sources source) = 0;
        virtual void destinationAdded (Sources source, Destinations destination) = 0;
        // The entry is already gone.
        virtual void destinationRemoved (Sources source, Destinations destination) = 0;
    };

    // Most routes the menu lets a source have.
    static constexpr int maximumRoutes = 5;

    V2ModDestinationOverlay (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2ModDestinationOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The title shows the source's short name.
    void showForSource (Sources source);
    // Replaces every entry by one per route of the list, in order; the menu
    // shows while the list holds fewer than five routes.
    void addDestinationEntry (const std::vector<ModulationMatrix::Destination>& routes);
    void removeDestinationClicked (V2ModDestination* entry, Destinations destination) override;

    void addListener (Listener*);
    void removeListener (Listener*);

    Sources getCurrentSource() const noexcept { return currentSource; }
    // The width of each entry: the room right of the title, in five.
    static int entryWidth (int pickerWidth, int labelRight) noexcept { return (pickerWidth - labelRight) / maximumRoutes; }

    juce::Colour entryColour { juce::Colours::grey };
    LookAndFeel::V2Button buttonLook { juce::Colours::transparentBlack, juce::Colours::transparentBlack };
    juce::TextButton closeButton;
    std::unique_ptr<V2RangeControl> destinationSelector;
    juce::OwnedArray<V2ModDestination> entries;
    juce::Label* label = nullptr;   // owned by the base's children list

private:
    Sources currentSource = sourceEg1;
    juce::ListenerList<Listener> listeners;
};

} // namespace vost
