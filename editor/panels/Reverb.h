#pragma once

// The reverb panel: a selector between "Plate Reverb" and "Mist Reverb" in
// place of a title, the power button, the knobs of the reverb that sounds
// (the mist from "MFX reverb type" 0.5 on, as the synth chooses; "Mix"
// always), and a wire-frame box whose depth follows the decay (plate) or
// reverb amount (mist) and whose width follows the width (plate) or size
// (mist). Dragging on the free area moves those two from their values at
// the press: up for the depth, right for the width.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/panels/EffectPanel.h"

#include <array>
#include <memory>

namespace vost
{

class V2RangeControl;

class V2PlateReverb : public V2EffectPanel
{
public:
    V2PlateReverb (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2PlateReverb() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // 1 (mist) or 0 (plate) for a normalised "MFX reverb type".
    static int typeShown (float reverbType);
    // The box's eight corners for depth and width (normalised) in a panel of
    // this size and margins.
    static std::array<juce::Point<float>, 8> boxCorners (float depth, float width, int panelWidth, int panelHeight,
                                                         int marginX, int marginY);

    std::unique_ptr<V2RangeControl> typeSelector;
    V2ParameterButton* powerButton = nullptr;
    // Plate: width, predelay, low-cut, decay; mist: position, size, pitch,
    // density, texture, feedback, blend, spread, reverb.
    std::array<V2ParameterKnob*, 4> plateKnobs {};
    std::array<V2ParameterKnob*, 9> mistKnobs {};
    V2ParameterKnob* mixKnob = nullptr;

private:
    void parameterChanged (int parameterIndex, float newValue) override;
    void showType (int type);
    juce::RangedAudioParameter* depthParameter() const;
    juce::RangedAudioParameter* widthParameter() const;

    juce::RangedAudioParameter* reverbType = nullptr;
    juce::RangedAudioParameter* decay = nullptr;
    juce::RangedAudioParameter* plateWidth = nullptr;
    juce::RangedAudioParameter* mistReverb = nullptr;
    juce::RangedAudioParameter* mistSize = nullptr;
};

} // namespace vost
