#pragma once

// The panel of one envelope generator ("EG 1" .. "EG 4"), shown by the
// modulation-matrix editor for the envelope rows: its curve
// (EnvelopeEditor) above the attack, decay, sustain and release knobs. The
// curve follows the four stage parameters (also while hidden: it is
// reloaded when the panel shows again), the knobs' texts follow an edit of
// the curve, and the notes the instrument played move the curve's markers.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/curves/EnvelopeEditor.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

#include <array>
#include <memory>

namespace vost
{

class V2ParameterKnob;

class V2Eg : public V2ComponentHelper,
             public juce::AudioProcessorParameter::Listener,
             public EnvelopeEditor::Listener,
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

    static constexpr int knobStyle = 21;

    // n 0 .. 3.
    V2Eg (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int n);
    ~V2Eg() override;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void envelopeEdited() override;
    void handleMessage (const juce::Message&) override;
    // Note-ons (velocity above 0) and note-offs move the markers; controllers
    // 120 and 123 clear them.
    void midiMessagesReceived (const std::vector<juce::MidiMessage>& messages) override;

    const int envelopeIndex;
    std::array<V2ParameterKnob*, 4> knobs {};   // attack, decay, sustain, release
    std::unique_ptr<EnvelopeEditor> envelopeEditor;

private:
    std::array<juce::RangedAudioParameter*, 4> stageParameters {};
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
};

} // namespace vost
