#pragma once

// The "DISTORTION" panel: power button, mode selector (the 21 modes), gain,
// overdrive, saturation and mix knobs, and a drawing of one sine period as
// the chosen mode shapes it at the current overdrive: the first seven modes
// with the panel's own formulas, the waveshapers with the effect's own
// function on a state of the drawing's own. "Sat" works only in "Bit
// Saturator" (elsewhere it reads "n / a"). Dragging on the free area moves
// the gain (sideways) and the overdrive (up and down) from their values at
// the press.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/panels/EffectPanel.h"

#include <memory>
#include <vector>

namespace vost
{

class V2ParameterRange;

class V2Distortion : public V2EffectPanel
{
public:
    V2Distortion (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2Distortion() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The drawing's curve for a panel of width x height: the y of each of
    // width points (two per pixel column, from 10 x marginX on), always
    // finite; modes beyond the last draw the plain sine.
    static std::vector<float> curve (int mode, float overdrive, float saturation, int width, int height);

    std::unique_ptr<V2ParameterRange> modeSelector;
    V2ParameterButton* powerButton = nullptr;
    V2ParameterKnob* gainKnob = nullptr;
    V2ParameterKnob* overdriveKnob = nullptr;
    V2ParameterKnob* saturationKnob = nullptr;
    V2ParameterKnob* mixKnob = nullptr;

private:
    void parameterChanged (int parameterIndex, float newValue) override;
    void applySaturationRule (int mode);

    juce::RangedAudioParameter* mode = nullptr;
    juce::RangedAudioParameter* gain = nullptr;
    juce::RangedAudioParameter* overdrive = nullptr;
    juce::RangedAudioParameter* saturation = nullptr;
};

} // namespace vost
