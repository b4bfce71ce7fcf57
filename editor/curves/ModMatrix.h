#pragma once

// The modulation-matrix editor: a strip of source buttons ("LFO 1" ..
// "CC17") above the pair of panels of the selected rows (LFO panels,
// envelope panels, transform rows). The upper half of a source button opens
// the destination picker for that source over the strip; the lower half
// selects the source and shows its pair. Hovering a button lights the knobs
// its routes target in the source's colour.
//
// Routes are added and removed through undo steps (MatrixUndo.h) that apply
// whole matrices through the processor; on/off and intensity go through the
// slot parameters "MM0" .. "MM4" of the selected row. Selecting a row writes
// "MM row" and all five slots (off and "None" beyond the row's routes) as an
// undo record that joins the open transaction. Opening the editor and loading a preset write
// nothing: the editor shows the pair of the row "MM row" names.
//
// The view follows the processor: after every change of its own, a preset
// load (host states included), the processor's modulationMatrixChanged
// (undo, redo, "Init Mod") and a route switched on or off, it reads the
// matrix again, marks the knobs (ModulationMarks.h), sets the buttons' dots
// and rebuilds the picker's entries when the routes differ.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/curves/CcRows.h"
#include "editor/curves/DestinationPicker.h"
#include "editor/curves/MatrixUndo.h"
#include "editor/framework/ModulationMarks.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/PresetLoadListener.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace vost
{

// One source button. A CC row's button follows its "MMk cc" parameter and
// reads "CC" and the controller number it holds (CcRows.h).
class V2ModSource : public V2ComponentHelper,
                    public juce::AudioProcessorParameter::Listener,
                    public juce::MessageListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sourceHighlighted (int row, bool highlighted) = 0;
        // The mouse went up in the lower half.
        virtual void sourceSelected (int row) = 0;
        // The mouse went up in the upper half.
        virtual void sourceClicked (int row) = 0;
    };

    V2ModSource (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int row,
                 const juce::String& name, const juce::String& colourKey);
    ~V2ModSource() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    juce::Label* label = nullptr;   // owned by the base's children list
    const int sourceIndex;
    const juce::String colourKey;
    bool hovered = false;
    bool selected = false;          // one of the selected pair of rows
    bool hasDestinations = false;   // the row has at least one route (the dot)

private:
    juce::ListenerList<Listener> listeners;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
    std::unique_ptr<ccRows::RowNameFollower> ccName;   // the label of a CC row
};

class V2ModMatrix : public V2ComponentHelper,
                    public V2ModSource::Listener,
                    public V2ModDestinationOverlay::Listener,
                    public PresetLoadListener,
                    public juce::ChangeListener,
                    public juce::AudioProcessorParameter::Listener,
                    public juce::MessageListener,
                    private juce::AsyncUpdater
{
public:
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    static constexpr int numRows = 23;        // the named sources; "PB" gets no button room
    static constexpr int numPanelRows = 22;   // rows with a panel
    // The colour key of each row's source type.
    static const std::array<const char*, numRows> sourceColourKeys;

    V2ModMatrix (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2ModMatrix() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void presetLoaded() override;
    void sourceHighlighted (int row, bool on) override;
    // A user's choice of row: one undo record ("MM row" and the five slots,
    // in the open transaction) unless nothing changes.
    void sourceSelected (int row) override;
    void sourceClicked (int row) override;
    void destinationOverlayClosed (Sources source) override;
    // Refused (nothing recorded) when the row holds five routes already.
    void destinationAdded (Sources source, Destinations destination) override;
    void destinationRemoved (Sources source, Destinations destination) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    // Reads the processor's matrix and "MM row" again and shows them.
    void refreshFromProcessor();

    // The pair of rows shown (its first row), or -1.
    int getShownPair() const noexcept { return shownPair; }
    const modulationMarks::Marks& getMarks() const noexcept { return marks; }

    std::array<std::unique_ptr<V2ModSource>, numRows> sourceRows;
    std::unique_ptr<V2ModDestinationOverlay> overlay;
    std::array<std::unique_ptr<V2ComponentHelper>, 4> lfoPanels;
    std::array<std::unique_ptr<V2ComponentHelper>, 4> egPanels;
    std::array<std::unique_ptr<V2ComponentHelper>, numRows> transformRows;   // rows 8 .. 21 only
    std::array<V2ComponentHelper*, numPanelRows> rowPanels {};
    MatrixState matrixCopy;

private:
    void handleAsyncUpdate() override;
    void refreshRowIndicators();
    void showPair (int row);
    // modulationDisplayChanged (on, ...) for each route of the row.
    void sendRouteHighlights (int row, bool on);
    // The picker shows the selected row's routes.
    void refreshPicker();
    // Records one route change of the row.
    void recordChange (Sources row, Destinations destination, const MatrixState& before, const MatrixState& after);

    modulationMarks::Marks marks;
    int shownPair = -1;
    std::vector<std::pair<int, bool>> pickerRoutes;   // destination and editable of the picker's entries
    std::array<juce::RangedAudioParameter*, RowSlots::count> enableParameters {};
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
};

} // namespace vost
