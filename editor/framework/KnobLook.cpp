/*
 * Draws a rotary slider in layers switched by bits of styleFlags: outer ring, modulation band,
 * value arc, then disc, cap and indicator. Positions become angles in radians between the slider's
 * start and end, and fillRingSegment paints the arcs. Colours are looked up through the slider, so
 * one set on the slider itself overrides the defaults from the constructor. The text box made here
 * hides itself after a change.
 */
#include "editor/framework/KnobLook.h"

#include "editor/framework/Colours.h"

namespace vost::LookAndFeel
{

namespace
{

// The hole takes 0.9 of the radius, so a radius of 40 gives a ring 4 wide. The start angle may be
// larger than the end, as in a bipolar arc below the middle; the same area is filled.
void fillRingSegment (juce::Graphics& g, float cx, float cy, float radius, float from, float to)
{
    if (radius <= 0.0f || from == to)
        return;
    juce::Path segment;
    segment.addPieSegment (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, from, to, 0.9f);
    g.fillPath (segment);
}

} // namespace

V2LFSlider::V2LFSlider (int flags) : styleFlags (flags)
{
    setColour (juce::Slider::backgroundColourId, getColour ("componentBackground"));
    setColour (juce::Slider::rotarySliderFillColourId, getColour ("dialCap"));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::black);
    setColour (juce::Slider::thumbColourId, getColour ("dialIndicator"));
    setColour (dialModFillColourId, getColour ("dialModFill"));
    setColour (dialArcFillColourId, getColour ("dialArcFill"));
}

void V2LFSlider::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float start, float end, juce::Slider& slider)
{
    const auto cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const auto cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    const auto angle = start + sliderPosProportional * (end - start);
    const auto radius = static_cast<float> (juce::jmin (width, height) / 2);
    const auto arcColour = slider.findColour (dialArcFillColourId);
    const auto modColour = slider.findColour (dialModFillColourId);

    if ((styleFlags & outerRing) != 0)
    {
        g.setColour (arcColour);
        fillRingSegment (g, cx, cy, radius, start, end);

        if ((styleFlags & modulationRing) != 0)
        {
            auto band = modColour.brighter (0.4f);
            if (modulationAmount < 0.5f)
                band = band.darker (0.4f);
            // Half the band's width, signed. Over a span of 5 radians an amount of 0.7 gives 1 and
            // 0.3 gives -1, so both cover the same arc and only the shade tells the sign; 0.5
            // gives 0 and draws nothing. The clamp stops the band at the ends of the scale.
            const auto w = (modulationAmount - 0.5f) * (end - start);
            const auto clampAngle = [start, end] (float a) { return juce::jlimit (start, end, a); };
            g.setColour (band);
            fillRingSegment (g, cx, cy, radius, clampAngle (angle - w), angle);
            fillRingSegment (g, cx, cy, radius, angle, clampAngle (angle + w));
        }
    }

    if ((styleFlags & valueRing) != 0)
    {
        const auto r2 = radius - 6.0f;
        g.setColour (arcColour);
        fillRingSegment (g, cx, cy, r2, start, end);
        const auto origin = (styleFlags & bipolar) != 0 ? start + (end - start) / 2.0f : start;
        g.setColour (modColour);
        fillRingSegment (g, cx, cy, r2, origin, angle);
    }

    if ((styleFlags & bodyBits) != 0)
    {
        // Both are diameters: at a radius of 40 the disc is 37 across and the cap 35, which leaves
        // a rim 1 wide.
        const auto disc = radius - 3.0f;
        const auto cap = radius - 5.0f;
        if (disc > 0.0f)
        {
            g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
            g.fillEllipse (cx - disc / 2.0f, cy - disc / 2.0f, disc, disc);
        }
        if (cap > 0.0f)
        {
            g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
            g.fillEllipse (cx - cap / 2.0f, cy - cap / 2.0f, cap, cap);
        }
        juce::Path indicator;
        // Built pointing up, where angle 0 lies, then turned about the centre. At a radius of 40
        // it runs from 15 to 3 above the centre.
        indicator.addRectangle (cx - 1.0f, cy - radius * 0.5f + 5.0f, 2.0f, radius * 0.3f);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillPath (indicator, juce::AffineTransform::rotation (angle, cx, cy));
    }
}

juce::Label* V2LFSlider::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new SliderV2Label();
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setFont (embeddedFont (16.0f));

    const auto style = slider.getSliderStyle();
    const bool bar = style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::backgroundColourId,
                      bar ? juce::Colours::transparentBlack : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    // The TextEditor colours are set on the label because JUCE copies them to the editor the label
    // opens.
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId,
                      slider.findColour (juce::Slider::textBoxBackgroundColourId).withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));
    return label;
}

// The text box takes a strip 44 high across the top, while the slider's own area stays as JUCE
// computed it, so the two may overlap.
juce::Slider::SliderLayout V2LFSlider::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);
    layout.textBoxBounds = { 0, 0, slider.getWidth(), 44 };
    return layout;
}

void SliderV2Label::textWasChanged()
{
    setVisible (false);
}

// Closing the editor without changing the text does not call textWasChanged, so this covers that
// case.
void SliderV2Label::editorAboutToBeHidden (juce::TextEditor*)
{
    setVisible (false);
}

} // namespace vost::LookAndFeel
