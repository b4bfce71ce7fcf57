#pragma once

// The "ARPEGGIATOR" panel of the "ARP" tab: on/off, direction, octave range,
// division, length, ratchet, latch, swing and chance on the left; on the
// right the 16-step editor (ArpStepEditor.h): a button per step ("ARP State
// n") and a bar per step showing one lane (velocity, tune, duration, two
// controllers, expression) chosen with the lane selector, edited by
// dragging, with the value in a call-out while a bar is dragged.
//
// The playing step is shown from the step markers the arpeggiator adds to
// the MIDI the editor hands on each tick: the panel counts them itself
// (0, 1, ... up to "ARP length", then 0 again) and colours that step's bar
// and button; All Notes Off, All Sound Off and switching "ARP enabled"
// clear the colour, and a tick that finds the arpeggiator stopped clears it
// and starts the count again at 0.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h). The panel follows 114
// parameters, spread over a group of hand-overs.

#include "editor/framework/ComponentHelper.h"
#include "editor/framework/LookAndFeel.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/PresetLoadListener.h"
#include "editor/panels/ArpStepEditor.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

#include <array>
#include <memory>

namespace vost
{

class V2ParameterButton;
class V2ParameterKnob;
class V2ParameterRange;
class V2RangeControl;

class V2Arp : public V2ComponentHelper,
              public juce::AudioProcessorParameter::Listener,
              public juce::MessageListener,
              public PresetLoadListener,
              public juce::Slider::Listener,
              public CalveronAudioProcessorEditor::Listener
{
public:
    static constexpr int numSteps = arpLanes::numSteps;

    V2Arp (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2Arp() override;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void presetLoaded() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void midiMessagesReceived (const std::vector<juce::MidiMessage>&) override;

    // Shows lane 0..5 in the bars (the float is truncated).
    void setLane (float lane);
    int getLane() const noexcept { return laneIndex; }
    // The parameter the bar shows in the current lane.
    juce::RangedAudioParameter* getLaneParameter (const juce::Slider& bar) const;
    // The step whose bar and button are coloured as playing, or -1.
    int getHighlightedStep() const noexcept { return highlightedStep; }
    int getNextStep() const noexcept { return nextStep; }

    V2ParameterButton* powerButton = nullptr;
    V2ParameterButton* latchButton = nullptr;
    std::array<juce::Label*, 5> captions {};   // Direction, Octave, Division, Length, Ratchet
    std::array<std::unique_ptr<V2ParameterRange>, 5> ranges;   // in the captions' order
    V2ParameterKnob* swingKnob = nullptr;
    V2ParameterKnob* chanceKnob = nullptr;
    // "Tempo" ("bpm"): built only in the standalone application, where no
    // host gives the tempo; null in the plug-in.
    juce::Label* tempoCaption = nullptr;
    std::unique_ptr<V2ParameterRange> tempoRange;

    std::unique_ptr<ArpComponent> strip;
    std::unique_ptr<Interceptor> interceptor;
    std::unique_ptr<V2RangeControl> laneSelector;
    std::array<std::unique_ptr<V2ParameterButton>, numSteps> stepButtons;
    std::array<std::unique_ptr<juce::Slider>, numSteps> stepBars;
    std::array<std::unique_ptr<juce::Label>, numSteps> valueLabels;
    std::array<std::unique_ptr<juce::CallOutBox>, numSteps> valueCallouts;

private:
    enum RangeIndex { direction, octave, division, length, ratchet };

    int stepLength() const;
    void showLength();
    void placeLoopEnd();
    void resetColours();
    void colourStep (int step, bool playing);
    void positionCallout (int step);

    LookAndFeel::V2ArpSlider barLook;
    juce::RangedAudioParameter* enabled = nullptr;
    juce::RangedAudioParameter* lengthParameter = nullptr;
    std::array<juce::RangedAudioParameter*, numSteps> stateParameters {};
    std::array<std::array<juce::RangedAudioParameter*, numSteps>, arpLanes::numLanes> laneParameters {};
    int laneIndex = 0;
    int nextStep = 0;
    int previousStep = 0;
    int highlightedStep = -1;
    bool coloured = false;
    ParameterHandOverGroup<AsyncCreateMessage> handOvers { *this };
};

} // namespace vost
