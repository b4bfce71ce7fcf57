#pragma once

// The "MORPH" tab's panel: four mode buttons for "morph linear" ("Morph XY",
// "Morph Lin", "Morph 2", "Single"), the morph pad and the "X" and "Y" knobs.
// The knobs shown follow the mode: both in "Morph XY", only "Y" where one
// value walks the grid, none for a single source.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/framework/ComponentHelper.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/PresetLoadListener.h"

#include <array>

namespace vost
{

class V2ParameterButton;
class V2ParameterKnob;
class V2ParameterXYPad;

class V2Morph : public V2ComponentHelper,
                public juce::AudioProcessorParameter::Listener,
                public juce::MessageListener,
                public PresetLoadListener
{
public:
    V2Morph (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2Morph() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void presetLoaded() override;
    void handleMessage (const juce::Message&) override;

    std::array<V2ParameterButton*, 4> modeButtons {};
    V2ParameterKnob* xKnob = nullptr;
    V2ParameterKnob* yKnob = nullptr;
    V2ParameterXYPad* pad = nullptr;

private:
    // Shows the knobs for a normalised "morph linear" value.
    void showKnobsFor (float normalisedMode);

    juce::RangedAudioParameter* morphLinear = nullptr;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
};

} // namespace vost
