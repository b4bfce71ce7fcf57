/*
 * Lays out the chorus controls and draws a picture of the effect from the normalised values of
 * four parameters. The constructor builds the controls and then follows the parameters the drawing
 * reads. resized() places the knobs and builds one sine path; paint() reuses that path, moving and
 * colouring it by the current values, so a parameter change needs no new path. paint() also reads
 * knob positions, so it depends on a layout having been done.
 */
#include "editor/panels/Chorus.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "synth/modulation/ModulationSlots.h"

#include <cmath>

namespace vost
{

namespace chorusPanel
{
constexpr int knobStyle = 21;
} // namespace chorusPanel

V2Chorus::V2Chorus (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2EffectPanel (editorToUse, processorToUse)
{
    setName ("Chorus");
    accentColour = getColour ("source1");
    titleLabel = createLabel ("CHORUS");
    powerButton = makeToggle (icons::powerMarker, "MFX_CHR enable", accentColour);
    rateKnob = makeKnob ("MFX_CHR rate", destinationChorusRate, chorusPanel::knobStyle, "Rate");
    depthKnob = makeKnob ("MFX_CHR depth", destinationChorusDepth, chorusPanel::knobStyle, "Depth");
    hiCutKnob = makeKnob ("MFX_CHR hicut", destinationChorusHiCut, chorusPanel::knobStyle, "Hi-Cut");
    crossMixKnob = makeKnob ("MFX_CHR crossmix", destinationChorusCrossMix, chorusPanel::knobStyle, "Cross Mix");
    levelKnob = makeKnob ("MFX_CHR level", destinationChorusLevel, chorusPanel::knobStyle, "Level");
    mixKnob = makeKnob ("MFX_CHR mix", destinationChorusMix, chorusPanel::knobStyle, "Mix");

    rate = follow ("MFX_CHR rate");
    depth = follow ("MFX_CHR depth");
    level = follow ("MFX_CHR level");
    crossMix = follow ("MFX_CHR crossmix");
}

// Truncation makes the count step up at each fifth of the range: a depth of 0.5 gives 3.5 and so 3
// echoes, and 6 appear only at 1.0. paint() divides by the result, which is at least 1 for a
// normalised depth.
int V2Chorus::echoCount (float depthValue)
{
    return static_cast<int> (5.0f * depthValue + 1.0f);
}

void V2Chorus::resized()
{
    updateLayoutMetrics();
    const int w = layoutWidth;
    const int h = layoutHeight;
    const int ks = knobSize;
    powerButton->setBounds (marginX, marginY, rowHeight, rowHeight);
    titleLabel->setBounds (powerButton->getRight() + 4, marginY, w, rowHeight);

    layoutY = h - ks - marginY;
    rateKnob->setBounds (marginX, layoutY, ks, ks);
    depthKnob->setBounds (rateKnob->getRight(), layoutY, ks, ks);

    hiCutKnob->setBounds (w - 2 * ks, titleLabel->getBottom() + 4, ks, ks);
    crossMixKnob->setBounds (hiCutKnob->getRight(), hiCutKnob->getY(), ks, ks);
    levelKnob->setBounds (hiCutKnob->getX(), hiCutKnob->getBottom(), ks, ks);
    mixKnob->setBounds (levelKnob->getRight(), levelKnob->getY(), ks, ks);

    // One period of a sine, D/2 high on each side, two points per pixel.
    wave.clear();
    // The rate knob must be placed before this, since its top fixes D: here the knob size plus the
    // lower margin.
    const int d = h - rateKnob->getY();
    // Points are half a pixel apart, so 400 of them span 200 pixels. A panel too narrow for any
    // leaves the path empty, which paint() checks.
    const int points = w - 2 * ks;
    const int x0 = 10 * marginX;
    for (int i = 0; i < points; ++i)
    {
        // The added pi makes the sine go negative first; as y grows downwards, the curve opens
        // with a hump above the centre line.
        const double angle = 2.0 * juce::MathConstants<double>::pi * i / points + juce::MathConstants<double>::pi;
        const auto y = static_cast<int> (std::sin (static_cast<float> (angle)) * static_cast<float> (d / 2)
                                         + static_cast<float> (h / 2));
        const auto point = juce::Point<float> (static_cast<float> (x0 + i / 2), static_cast<float> (y));
        if (i == 0)
            wave.startNewSubPath (point);
        else
            wave.lineTo (point);
    }
}

void V2Chorus::paint (juce::Graphics& g)
{
    const int h = layoutHeight;
    const int d = h - rateKnob->getY();
    paintBackground (g, h);

    g.setColour (getColour ("textDark"));
    // The axis sits D/4 above the panel's centre, matching the lift given to the wave below.
    const auto axisY = static_cast<float> (h / 2 - d / 4);
    g.drawLine (static_cast<float> (10 * marginX), axisY, static_cast<float> (hiCutKnob->getX()), axisY, 1.0f);

    if (! wave.isEmpty())
    {
        // Cross-mix moves the filled copy right by up to D/2; at 0 it lies exactly on the
        // unshifted line.
        const float shift = normalised (crossMix) * static_cast<float> (d / 2);
        const auto lift = static_cast<float> (-(d / 4));
        const juce::PathStrokeType stroke (2.0f);

        const int echoes = echoCount (normalised (depth));
        const auto echoColour = getColour ("separator").withBrightness (normalised (rate) + 0.15f);
        for (int i = 0; i < echoes; ++i)
        {
            // With 3 echoes the alphas are 0.9, 0.57 and 0.23. The last is 1 / echoes - 0.1, still
            // above 0 at the largest count of 6.
            g.setColour (echoColour.withAlpha (0.9f - static_cast<float> (i) / static_cast<float> (echoes)));
            g.strokePath (wave, stroke, juce::AffineTransform::translation (shift + static_cast<float> (10 * (i + 1)), 2.0f * lift));
        }

        g.setColour (accentColour);
        g.strokePath (wave, stroke, juce::AffineTransform::translation (0.0f, lift));

        auto shifted = wave;
        shifted.applyTransform (juce::AffineTransform::translation (shift, lift));
        g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (normalised (level)), 0.0f,
                                                           getColour ("componentBackground").withAlpha (0.3f),
                                                           static_cast<float> (h)));
        // Filling closes the open path with a straight line from its last point to its first,
        // which runs close to the axis because the wave covers one period.
        g.fillPath (shifted);
        g.setColour (accentColour);
        g.strokePath (shifted, stroke);
    }

    paintEdges (g, 16);
}

void V2Chorus::mouseDown (const juce::MouseEvent& event)
{
    beginDrag (event, { depth, rate });
}

void V2Chorus::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragMoved (event))
        return;
    // Both directions are divided by the width, so a pixel counts the same either way: 50 pixels
    // up in a panel 200 wide asks for 0.25 more depth than at the press. The lower bound of 1
    // prevents a division by zero.
    const auto width = static_cast<double> (juce::jmax (1, getWidth()));
    setFromPress (depth, (pressPosition.y - static_cast<double> (event.y)) / width);
    setFromPress (rate, (static_cast<double> (event.x) - pressPosition.x) / width);
}

void V2Chorus::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

} // namespace vost
