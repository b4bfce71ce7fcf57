#pragma once

// The morph panel's square pad: a dot dragged over a field whose corners
// stand for the four sources ("A" top left, "B" top right, "C" bottom right,
// "D" bottom left). Its column is "vector x", its row "vector y" (top = 1).
// It follows "morph linear" (field drawing, dot pinned to the centre column
// in the linear modes) and "models" (the dot's colour in the linear modes),
// and, registered with the editor, the played MIDI that the matrix routes to
// the morph position (the dot then shows where modulation puts it).
//
// A drag on the dot is one undo step and one change gesture on both
// parameters.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/XYPadGeometry.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

namespace vost
{

class V2ParameterXYPad : public juce::Component,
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

    V2ParameterXYPad (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2ParameterXYPad() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;
    void midiMessagesReceived (const std::vector<juce::MidiMessage>&) override;

    xyPad::GridPoint getGridPoint() const noexcept { return point; }
    int getMode() const noexcept { return static_cast<int> (mode); }
    bool isDragging() const noexcept { return dragging; }

private:
    void writeParameters();
    void followModulation (int source, int value);

    CalveronAudioProcessorEditor* editor;
    CalveronAudioProcessor* processor;
    bool dragging = false;
    xyPad::GridPoint point;
    float mode = 0.0f;
    juce::RangedAudioParameter* vectorX = nullptr;
    juce::RangedAudioParameter* vectorY = nullptr;
    juce::RangedAudioParameter* models = nullptr;
    juce::RangedAudioParameter* morphLinear = nullptr;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterXYPad)
};

} // namespace vost
