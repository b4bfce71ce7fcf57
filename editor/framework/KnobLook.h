#pragma once

// The look of the rotary slider inside every parameter knob: a dark disc with
// a lighter cap and a rotating indicator, an optional inner ring that shows
// the value as an arc and an optional outer ring that can carry a band showing
// how far a modulation route moves the value. The owning knob writes the
// display fields (styleFlags, value, modulationAmount) and repaints.
//
// Threads: message thread only.

#include "editor/framework/LookAndFeel.h"

namespace vost::LookAndFeel
{

class V2LFSlider : public V2LookAndFeel
{
public:
    enum Style
    {
        outerRing = 0x01,
        modulationRing = 0x02,   // drawn only together with outerRing
        valueRing = 0x04,
        bipolar = 0x20,          // the value arc starts at the middle of the scale
    };
    // Any of these bits draws the body (disc, cap and indicator).
    static constexpr int bodyBits = 0x01 | 0x02 | 0x04 | 0x08 | 0x100;

    enum ColourIds
    {
        dialArcFillColourId = 0x1001317,   // both rings
        dialModFillColourId = 0x1001318,   // the value arc and the modulation band
    };

    explicit V2LFSlider (int styleFlags);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    int styleFlags;
    float value = 0.0f;              // the knob parameter's normalised value
    float modulationAmount = 0.5f;   // normalised route intensity; 0.5 is none
};

// The slider's text box: hidden whenever its text changes, because the knob
// shows values in a label of its own.
class SliderV2Label : public juce::Label
{
public:
    SliderV2Label() = default;

    void textWasChanged() override;
    void editorAboutToBeHidden (juce::TextEditor*) override;
};

} // namespace vost::LookAndFeel
