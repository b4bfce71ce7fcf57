#pragma once

// The base of every look of the editor, and the one embedded typeface that
// all editor text is set in (Lato Regular, compiled into the program).
//
// No look of ours becomes JUCE's default look-and-feel: components own their
// looks and install them on their children, and every font a look or panel
// makes carries the embedded typeface explicitly (embeddedFont).
//
// Threads: looks are built and used on the message thread; the typeface may
// be asked for from any thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vost::LookAndFeel
{

// The process-wide typeface, made on the first request from the embedded
// font data; every request returns the same typeface.
juce::Typeface::Ptr getEmbeddedTypeface();

// The embedded typeface at height h.
juce::Font embeddedFont (float height);

class V2LookAndFeel : public juce::LookAndFeel_V4
{
public:
    V2LookAndFeel();

    // Every font this look is asked about is set in the embedded typeface.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
};

// The arpeggiator's step bars: a bar from the value down (LinearVertical) or
// from the middle (LinearBarVertical), with a two-pixel marker at the value.
class V2ArpSlider : public V2LookAndFeel
{
public:
    V2ArpSlider();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
};

} // namespace vost::LookAndFeel
