#pragma once

// The "CHORUS" panel: power button, six knobs and a drawing of the chorus
// (a sine with a shifted, filled copy and fading echoes) that follows rate,
// depth, cross-mix and level. Dragging on the free area moves the rate
// (sideways) and the depth (up and down) from their values at the press.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/panels/EffectPanel.h"

namespace vost
{

class V2Chorus : public V2EffectPanel
{
public:
    V2Chorus (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // How many echoes the drawing shows for a normalised depth (1 to 6).
    static int echoCount (float depth);

    V2ParameterButton* powerButton = nullptr;
    V2ParameterKnob* rateKnob = nullptr;
    V2ParameterKnob* depthKnob = nullptr;
    V2ParameterKnob* hiCutKnob = nullptr;
    V2ParameterKnob* crossMixKnob = nullptr;
    V2ParameterKnob* levelKnob = nullptr;
    V2ParameterKnob* mixKnob = nullptr;

private:
    juce::RangedAudioParameter* rate = nullptr;
    juce::RangedAudioParameter* depth = nullptr;
    juce::RangedAudioParameter* level = nullptr;
    juce::RangedAudioParameter* crossMix = nullptr;
    // One period of the sine, built when the size changes.
    juce::Path wave;
};

} // namespace vost
