/*
 * Sets text in one embedded typeface and paints slider bars. The typeface is created on first use
 * and then shared: the base look installs it as its default and returns it whatever font it is
 * asked about, and embeddedFont sizes it for callers. The slider look stores its colours when
 * built and reads them back through the slider when it paints.
 */
#include "editor/framework/LookAndFeel.h"

#include "editor/framework/Colours.h"

#include <BinaryData.h>

namespace vost::LookAndFeel
{

juce::Typeface::Ptr getEmbeddedTypeface()
{
    // A function-local static: made once, thread-safely, kept until exit.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::LatoRegular_ttf,
                                                 static_cast<size_t> (BinaryData::LatoRegular_ttfSize));
    return typeface;
}

juce::Font embeddedFont (float height)
{
    return juce::Font (getEmbeddedTypeface()).withHeight (height);
}

V2LookAndFeel::V2LookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    setDefaultSansSerifTypeface (getEmbeddedTypeface());
}

juce::Typeface::Ptr V2LookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return getEmbeddedTypeface();
}

V2ArpSlider::V2ArpSlider()
{
    setColour (juce::Slider::backgroundColourId, getColour ("componentBackground"));
    setColour (juce::Slider::trackColourId, getColour ("waveform"));
    setColour (juce::Slider::thumbColourId, getColour ("buttonOn"));
}

void V2ArpSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float, float,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Looked up through the slider, so a colour set on the slider itself wins over the one this
    // look holds.
    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const auto track = slider.findColour (juce::Slider::trackColourId);

    g.setColour (background);
    g.fillRect (x, y, width, height);

    const auto fx = static_cast<float> (x);
    const auto fw = static_cast<float> (width);
    // Called after the fill, which would otherwise paint over part of the marker.
    const auto drawMarker = [&] {
        g.setColour (thumb);
        g.drawRect (juce::Rectangle<float> (fx, sliderPos - 1.0f, fw, 2.0f), 1.0f);
    };

    if (style == juce::Slider::LinearVertical)
    {
        g.setGradientFill (juce::ColourGradient::vertical (thumb, 0.0f, track, static_cast<float> (height)));
        // With y 0, height 100 and sliderPos 30 the fill starts at 30 and is 70 pixels tall.
        g.fillRect (juce::Rectangle<float> (fx, sliderPos, fw, static_cast<float> (y + height) - sliderPos));
        drawMarker();
    }
    else if (style == juce::Slider::LinearBarVertical)
    {
        const auto maximum = slider.getMaximum();
        // A maximum of 0 would divide by zero, so the ratio is then 0 and the fill has no height.
        // With height 100 and maximum 12, a value of 6 gives 0.5 and fills from 25 to 50; -6 gives
        // -0.5 and fills from 50 to 75.
        const auto r = maximum != 0.0 ? static_cast<float> (slider.getValue() / maximum) : 0.0f;
        const auto half = static_cast<float> (height) / 2.0f;
        if (r >= 0.0f)
        {
            g.setGradientFill (juce::ColourGradient::vertical (thumb, half, track, 0.0f));
            g.fillRect (juce::Rectangle<float> (fx, half - r * half, fw, r * half));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient::vertical (thumb, half, track, static_cast<float> (height)));
            g.fillRect (juce::Rectangle<float> (fx, half, fw, -r * half));
        }
        drawMarker();
    }
}

} // namespace vost::LookAndFeel
