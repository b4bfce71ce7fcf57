#pragma once

// The panel of one LFO ("LFO 1" .. "LFO 4"), shown by the modulation-matrix
// editor for the LFO rows: the rate knob (free "LFOn freq", or tempo-synced
// "LFOn freq sync" while "Sync" is on; one shows, in the same place), the
// "Sync" and "Reset" switches, the waveform (LfoEnvelopeEditor) and a
// "Curve" button that lays the curve-preset browser over the waveform (built
// on its first use, CurvePanelParts.h). A curve chosen there is applied at
// once, as one undo step. Hiding the panel closes the browser and releases
// "Curve".
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/curves/CurvePanelParts.h"
#include "editor/curves/LfoEditor.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

#include <array>
#include <memory>

namespace vost
{

class V2ParameterKnob;
class V2ParameterButton;

class V2Lfo : public V2ComponentHelper,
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

    // n 0 .. 3.
    V2Lfo (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int n);
    ~V2Lfo() override;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    const int lfoIndex;
    const juce::String prefix;   // "LFO1" .. "LFO4"
    LookAndFeel::V2Button curveButtonLook;
    V2ParameterKnob* rateKnob = nullptr;       // owned by ownedComponents
    V2ParameterButton* syncButton = nullptr;
    V2ParameterKnob* rateSyncKnob = nullptr;
    V2ParameterButton* resetButton = nullptr;
    std::unique_ptr<LfoEnvelopeEditor> curveEditor;
    std::unique_ptr<juce::TextButton> curveButton;
    std::unique_ptr<V2CurvePresets> curvePresets;   // empty until "Curve" is first switched on

private:
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
    std::unique_ptr<RateKnobs> rate;
};

} // namespace vost
