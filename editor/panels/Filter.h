#pragma once

// The "FILTER" panel of the main tab: the per-voice filter's mode ("Multi"),
// cutoff and resonance knobs and its band-pass and 24 dB switches. The
// controls follow their parameters themselves.
//
// Threads: message thread only.

#include "editor/framework/ComponentHelper.h"

namespace vost
{

class V2ParameterButton;
class V2ParameterKnob;

class V2Filter : public V2ComponentHelper
{
public:
    V2Filter (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);

    void paint (juce::Graphics&) override;
    void resized() override;
    juce::Rectangle<int> getContentBounds() override;

    V2ParameterKnob* multiKnob = nullptr;
    V2ParameterButton* bandPassButton = nullptr;
    V2ParameterButton* fourPoleButton = nullptr;
    V2ParameterKnob* cutoffKnob = nullptr;
    V2ParameterKnob* resonanceKnob = nullptr;
};

} // namespace vost
