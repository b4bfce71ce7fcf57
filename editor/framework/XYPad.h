#pragma once

// The morph panel's square pad: a dot dragged over a field whose corners
// stand for the four sources ("A" top left, "B" top right, "C" bottom right,
// "D" bottom left). Its column is "vector x", its row "vector y" (top = 1).
// It follows "morph linear" (field drawing, dot pinned to the centre column
// in the linear modes) and "models" (the dot's colour in the linear modes).
//
// What the dot shows is what is heard: while a voice sounds, the morph
// position that voice plays (parameters and modulation together, read from
// the voice's display values on the editor's 60 Hz tick, only while the pad
// can be seen); while none sounds, the parameters' position; during a drag,
// the point the drag writes once it moved. A press grabs the dot where it
// is drawn.
//
// A drag on the dot is one undo step and one change gesture on both
// parameters.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/framework/OnScreen.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/XYPadGeometry.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

#include <optional>

namespace vost
{

namespace xyPad
{
// The morph position the voices play, as the last sounding voice (by index)
// plays it: across 0 .. 1 from left to right, up 0 .. 1 from bottom to top.
// None while no voice sounds. The pad and the scope's colour both show it.
// Message thread (the voices' display values are relaxed atomics).
std::optional<juce::Point<float>> heardMorphPosition (CalveronAudioProcessor& processor);
} // namespace xyPad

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

    // Where the dot is drawn (and grabbed).
    xyPad::GridPoint getGridPoint() const noexcept;
    // Where the parameters put it.
    xyPad::GridPoint getParameterPoint() const noexcept { return point; }
    int getMode() const noexcept { return static_cast<int> (mode); }
    bool isDragging() const noexcept { return dragging; }
    // Reads what the voices play; repaints when the dot moves. The editor's
    // tick calls it (through midiMessagesReceived); tests call it.
    void followVoices();

private:
    void writeParameters();

    CalveronAudioProcessorEditor* editor;
    CalveronAudioProcessor* processor;
    bool dragging = false;
    bool dragMoved = false;   // the drag has written a point of its own
    xyPad::GridPoint point;                  // the parameters' position
    std::optional<xyPad::GridPoint> heard;   // the sounding voice's position
    OnScreen onScreen;
    float mode = 0.0f;
    juce::RangedAudioParameter* vectorX = nullptr;
    juce::RangedAudioParameter* vectorY = nullptr;
    juce::RangedAudioParameter* models = nullptr;
    juce::RangedAudioParameter* morphLinear = nullptr;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterXYPad)
};

} // namespace vost
