#pragma once

// The transform row of one modulation source ("RAND" .. "CC17"): its name,
// a "Curve" button that lays the curve-preset browser over the curve, and
// the transform curve (TransformEnvelopeEditor), which maps the source's
// input (0 .. 127 across the width) to what it feeds its routes (0 bottom,
// 1 top). The curve is edited as a free curve (CurveEditor.h); the synth
// stretches it to 127 steps and renders the row's 128-step table. "RAND"
// also carries the random source's rate ("MM freq", or "MM freq sync"
// while "MM sync" is on) and its "Sync" switch.
//
// Dots on the curve show where the source's live input falls, from the MIDI
// the editor hands on (60 Hz): "VEL" per held note, "PRES", "AT" and
// "SLIDE" per channel until a note-off on it, "MW", "VOL", "EXPR" and the
// CC rows until controller 120. A CC row follows the controller its
// "MMk cc" names, as the voices do, and its title reads "CC" and that
// number (CcRows.h). A value of 127 sits on the end handle.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/curves/CcRows.h"
#include "editor/curves/CurveEditor.h"
#include "editor/curves/CurvePanelParts.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "synth/arpeggiator/HeldNotes.h"

#include <array>
#include <memory>
#include <vector>

namespace vost
{

class V2ParameterKnob;
class V2ParameterButton;

class TransformEnvelopeEditor : public FreeCurveEditor
{
public:
    TransformEnvelopeEditor (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int sourceIndex,
                             const juce::String& shortName, const juce::String& colourKey);

    // The pixel column of an input value (0 .. 127): trunc (m x W / 127).
    int inputColumn (float value) const noexcept;

    void clearMarkers();
    // Adds (channel - 1, key) or updates its value.
    void setMarker (int channelIndex, int key, float value);
    void removeMarker (int channelIndex, int key);

    struct Marker
    {
        int channelIndex;
        int key;
        float value;
        juce::Point<float> point;   // where the last paint drew it
    };
    // Oldest first.
    std::vector<Marker> getMarkers() const;

    const int sourceIndex;

protected:
    Curve readCurve() const override;
    V2UndoableAction<Curve>::Apply curveSetter() const override;
    void paintOverCurve (juce::Graphics&, const Trace&, juce::Point<float> end) override;

private:
    HeldNotes markers;
    std::array<juce::Point<float>, HeldNotes::capacity + 1> markerPoints {};
};

class V2Transform : public V2ComponentHelper,
                    public juce::AudioProcessorParameter::Listener,
                    public juce::MessageListener,
                    public CalveronAudioProcessorEditor::Listener
{
public:
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    static constexpr int knobStyle = RateKnobs::knobStyle;

    V2Transform (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int sourceIndex,
                 const juce::String& shortName, const juce::String& colourKey, bool isRandom);
    ~V2Transform() override;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;
    void midiMessagesReceived (const std::vector<juce::MidiMessage>& messages) override;

    const int sourceIndex;
    const juce::String sourceName;
    LookAndFeel::V2Button buttonLook;
    std::unique_ptr<TransformEnvelopeEditor> transformEditor;
    std::unique_ptr<juce::TextButton> curveButton;
    std::unique_ptr<V2CurvePresets> curvePresets;   // empty until "Curve" is first switched on
    V2ParameterKnob* rateKnob = nullptr;       // "RAND" only; owned by ownedComponents
    V2ParameterButton* syncButton = nullptr;
    V2ParameterKnob* rateSyncKnob = nullptr;

private:
    void handleMidi (const juce::MidiMessage& message);

    ParameterHandOver<AsyncCreateMessage> handOver { *this };
    std::unique_ptr<ccRows::RowNameFollower> ccName;   // the title of a CC row
    std::unique_ptr<RateKnobs> rate;   // "RAND" only: "MM freq", "MM sync", "MM freq sync"
};

} // namespace vost
