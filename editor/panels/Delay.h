#pragma once

// The "DELAY" panel: power button, a time knob and a division knob per
// channel (the channel's "sync" button chooses which one shows), feedback
// and mix, and a drawing of both channels' echo taps, more of them the
// higher the feedback. Dragging on the drawing's left part sets the
// feedback (height above the press) and both channels' delay (distance
// right of the press) absolutely.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/panels/EffectPanel.h"

namespace vost
{

class V2Delay : public V2EffectPanel
{
public:
    V2Delay (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Taps per channel for a normalised feedback (1 to 21).
    static int tapCount (float feedback);

    V2ParameterButton* powerButton = nullptr;
    V2ParameterKnob* leftTimeKnob = nullptr;
    V2ParameterKnob* leftDivisionKnob = nullptr;
    V2ParameterKnob* rightTimeKnob = nullptr;
    V2ParameterKnob* rightDivisionKnob = nullptr;
    V2ParameterKnob* feedbackKnob = nullptr;
    V2ParameterKnob* mixKnob = nullptr;
    V2ParameterButton* syncLeftButton = nullptr;
    V2ParameterButton* syncRightButton = nullptr;

private:
    void parameterChanged (int parameterIndex, float newValue) override;
    void showSyncedKnobs();
    bool synced (const juce::RangedAudioParameter* syncParameter) const;
    void paintTaps (juce::Graphics&, float firstX, float direction, float time, int taps) const;

    juce::RangedAudioParameter* leftTime = nullptr;
    juce::RangedAudioParameter* leftDivision = nullptr;
    juce::RangedAudioParameter* syncLeft = nullptr;
    juce::RangedAudioParameter* rightTime = nullptr;
    juce::RangedAudioParameter* rightDivision = nullptr;
    juce::RangedAudioParameter* syncRight = nullptr;
    juce::RangedAudioParameter* feedback = nullptr;
};

} // namespace vost
