/*
 * Draws one sine period as the chosen distortion mode would shape it, and lays out the controls
 * around it. paint() reads mode, overdrive and saturation and hands them to curve(), which runs a
 * fresh Shaper from left to right and returns one height per point; the gain only sets how
 * strongly the area is filled. The mode also decides whether the saturation knob can be used,
 * through applySaturationRule(), which runs at construction and on each mode change.
 */
#include "editor/panels/Distortion.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/framework/ParameterRange.h"
#include "effects/DistortionProcessor.h"
#include "synth/modulation/ModulationSlots.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vost
{

namespace distortionPanel
{
constexpr int knobStyle = 21;

// The shaping of the first seven modes for the drawing; the waveshaper
// modes and any other value go to the effect's waveshaper, which returns
// the input unchanged for a mode it does not know.
struct Shaper
{
    // Works out the constants of every mode once per curve. drive runs from 0.001 at no overdrive
    // to about 999 at full, so it is never 0 and atan (drive) can be a divisor. tableIndex runs
    // backwards, from 6 at no overdrive through 3 at one half to 0 at full. scratch copies drive,
    // so drive must stay declared before it.
    Shaper (int modeToDraw, double od, double sat)
        : mode (modeToDraw),
          overdrive (od),
          drive (std::pow (10.0, 3.0 * od * od) - 0.999),
          tableIndex (juce::jlimit (0, 6, static_cast<int> (6.0 * (1.0 - od)))),
          hold (0.02 * std::exp (4.0 * sat + 4.0)),
          q (320.0 * od + 16.0),
          k3 (0.686306 * od),
          scratch (drive)
    {
        // At full overdrive d is 0, and the tiny replacement keeps k2 finite. At an overdrive of
        // 0.5, k2 is 2.
        const double d = 1.0 - od;
        k2 = 2.0 * od / (d > std::numeric_limits<double>::min() ? d : 1.0e-8);
    }

    // i is the point's index, used by decimate. The bit saturator carries state from call to call,
    // so points must be passed in order and each curve needs its own Shaper.
    double operator() (double s, int i)
    {
        switch (mode)
        {
            case DistortionProcessor::softClip:
            {
                const double x = s * overdrive;
                return x * (1.5 - 0.5 * x * x);
            }
            // Dividing by atan (drive) keeps an input of 1 at 1 for any drive: small drives are
            // almost straight, large ones almost a square wave.
            case DistortionProcessor::digital: return std::atan (s * drive) / std::atan (drive);
            // Full scale stays at 1 for any k2 while smaller inputs are raised: with k2 at 2, 0.5
            // becomes 1.5 / 2 = 0.75.
            case DistortionProcessor::distortion1: return s * (1.0 + k2) / (1.0 + k2 * std::abs (s));
            case DistortionProcessor::distortion2:
            {
                const double x = s * k3;
                // With a at -1 the result would be tanh (x). Here a lies between -2 and -1, which
                // makes the curve lopsided: x = 0.5 gives about 0.53, x = -0.5 about -0.71.
                const double a = -1.0 - std::exp (-0.75 * std::sqrt (std::abs (x)));
                return (std::exp (x) - std::exp (a * x)) / (std::exp (-x) + std::exp (x));
            }
            case DistortionProcessor::hack:
            {
                // Goes through a signed integer first so that a negative sample keeps its two's
                // complement bits for the mask; the cast back to 16 bits restores the sign.
                const auto sample = static_cast<std::uint32_t> (static_cast<int> (32767.0 * s));
                const auto masked = static_cast<std::int16_t> (static_cast<std::uint16_t> (sample & DistortionProcessor::bitMasks[tableIndex]));
                return masked * (1.0 / 32767.0);
            }
            // Points between the kept ones become 0 instead of repeating the last value, so the
            // line drops back to the axis between them.
            case DistortionProcessor::decimate: return i % DistortionProcessor::rateDivisors[tableIndex] == 0 ? s : 0.0;
            case DistortionProcessor::bitSaturator:
            {
                // The starting counter of -1 fails the first test, so the first point is always
                // sampled. After that a value lasts for the whole part of hold plus one points: 2
                // at no saturation (hold about 1.09), 60 at full (about 59.6).
                if (counter + 1.0 != 0.0 && counter <= hold)
                {
                    counter += 1.0;
                }
                else
                {
                    held = s;
                    counter = 1.0;
                }
                return juce::jlimit (-550.0, 550.0, q / 32768.0 * held) * 4000.0;
            }
            default: return DistortionProcessor::waveshape (scratch, mode, s, overdrive);
        }
    }

    // The vertical scale of the curve in a panel of this height.
    double scale (int height) const
    {
        // The shaped values of this mode are far above 1, up to about 41 at full overdrive, hence
        // a much smaller scale. At a height of 200 and q = 336 it is 2.69, cut to 2, which gives a
        // peak of about 82 pixels.
        if (mode == DistortionProcessor::bitSaturator)
            return static_cast<int> ((height / 5) * (0.0002 * q));
        if (mode >= DistortionProcessor::wsArctan && mode < DistortionProcessor::numberOfModes)
            return height / 5;
        // Integer division: a height of 200 gives 66 here and 40 for the waveshaper modes above.
        return height / 3;
    }

    const int mode;
    const double overdrive, drive;
    const int tableIndex;
    const double hold, q, k3;
    double k2 = 0.0;
    double scratch;
    double held = 0.0;
    double counter = -1.0;
};
} // namespace distortionPanel

V2Distortion::V2Distortion (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2EffectPanel (editorToUse, processorToUse)
{
    setName ("Distortion");
    accentColour = getColour ("source2");
    titleLabel = createLabel ("DISTORTION");
    modeSelector = std::make_unique<V2ParameterRange> (editor, processor, "MFX_DS mode", 1, accentColour, true, this,
                                                       std::vector<std::string> {});
    addAndMakeVisible (*modeSelector);
    powerButton = makeToggle (icons::powerMarker, "MFX_DS enable", accentColour);
    gainKnob = makeKnob ("MFX_DS gain", destinationDistGain, distortionPanel::knobStyle, "Gain");
    overdriveKnob = makeKnob ("MFX_DS overdrive", destinationDistOverdrive, distortionPanel::knobStyle, "Overdrive");
    saturationKnob = makeKnob ("MFX_DS saturation", destinationDistSaturation, distortionPanel::knobStyle, "Sat");
    mixKnob = makeKnob ("MFX_DS mix", destinationDistMix, distortionPanel::knobStyle, "Mix");

    mode = follow ("MFX_DS mode");
    gain = follow ("MFX_DS gain");
    overdrive = follow ("MFX_DS overdrive");
    saturation = follow ("MFX_DS saturation");
    applySaturationRule (static_cast<int> (plain (mode)));
}

// Defined here, where ParameterRange.h is included, because deleting modeSelector through its
// unique_ptr needs the complete type.
V2Distortion::~V2Distortion() = default;

// Saturation only enters the drawing through hold, which the bit saturator alone uses; in other
// modes the knob is disabled.
void V2Distortion::applySaturationRule (int modeValue)
{
    const bool available = modeValue == DistortionProcessor::bitSaturator;
    saturationKnob->setValueAvailable (available);
    saturationKnob->setEnabled (available);
}

void V2Distortion::parameterChanged (int parameterIndex, float newValue)
{
    // newValue arrives normalised, so it is converted through the mode's own range before it can
    // be compared with a mode number.
    if (parameterIndex == mode->getParameterIndex())
        applySaturationRule (static_cast<int> (convertFrom0to1 (mode->getNormalisableRange(), newValue)));
}

void V2Distortion::resized()
{
    updateLayoutMetrics();
    const int w = layoutWidth;
    const int ks = knobSize;
    powerButton->setBounds (marginX, marginY, rowHeight, rowHeight);
    titleLabel->setBounds (powerButton->getRight() + 4, marginY, w, rowHeight);

    layoutY = layoutHeight + rowHeight / 2 - ks - marginY;
    modeSelector->setBounds (marginX, layoutY, juce::jmin (6 * rowHeight, 120), rowHeight);

    gainKnob->setBounds (w - 2 * ks, titleLabel->getBottom() + 4, ks, ks);
    overdriveKnob->setBounds (gainKnob->getRight(), gainKnob->getY(), ks, ks);
    saturationKnob->setBounds (gainKnob->getX(), gainKnob->getBottom(), ks, ks);
    mixKnob->setBounds (gainKnob->getRight(), overdriveKnob->getBottom(), ks, ks);
}

// Works only from its arguments and returns heights in panel pixels. For softClip at full
// overdrive, 400 points and a height of 200, point 100 has s = -1, so y = 100 - 66 = 34, above the
// axis. A width of 0 or less gives an empty result.
std::vector<float> V2Distortion::curve (int modeToDraw, float overdriveValue, float saturationValue, int width, int height)
{
    std::vector<float> ys (static_cast<size_t> (juce::jmax (0, width)));
    distortionPanel::Shaper shape (modeToDraw, overdriveValue, saturationValue);
    const double scale = shape.scale (height);
    const double middle = height / 2;
    const double limit = 4.0 * juce::jmax (1, height);
    for (int i = 0; i < width; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (width);
        const double s = std::sin (2.0 * juce::MathConstants<double>::pi * static_cast<double> (t) + juce::MathConstants<double>::pi);
        double y = middle + scale * shape (s, i);
        // A curve that leaves the picture far behind, or is not a number,
        // is drawn at the edge of that range or on the axis.
        y = std::isfinite (y) ? juce::jlimit (-limit, limit, y) : middle;
        ys[static_cast<size_t> (i)] = static_cast<float> (static_cast<int> (y));
    }
    return ys;
}

void V2Distortion::paint (juce::Graphics& g)
{
    const int w = layoutWidth;
    const int h = layoutHeight;
    paintBackground (g, h);

    g.setColour (getColour ("textDark"));
    const auto axisY = static_cast<float> (h / 2);
    const auto axisX = static_cast<float> (10 * marginX);
    g.drawLine (axisX, axisY, static_cast<float> (saturationKnob->getX()), axisY, 1.0f);

    // Rebuilt on each paint because mode, overdrive and saturation change its shape, not just its
    // position or colour.
    const auto ys = curve (static_cast<int> (plain (mode)), normalised (overdrive), normalised (saturation), w, h);
    if (! ys.empty())
    {
        juce::Path path;
        path.startNewSubPath (axisX, ys[0]);
        // Two points share each pixel column, so w points fill half the panel's width, left of the
        // knobs.
        for (size_t i = 1; i < ys.size(); ++i)
            path.lineTo (axisX + static_cast<float> (i / 2), ys[i]);

        const juce::PathStrokeType stroke (2.0f);
        g.setColour (accentColour);
        g.strokePath (path, stroke);
        g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (normalised (gain)), 0.0f,
                                                           getColour ("componentBackground").withAlpha (0.3f),
                                                           static_cast<float> (h)));
        g.fillPath (path);
        // The line is stroked again because the fill has covered its inner half.
        g.setColour (accentColour);
        g.strokePath (path, stroke);
    }

    paintEdges (g, 16);
}

void V2Distortion::mouseDown (const juce::MouseEvent& event)
{
    beginDrag (event, { overdrive, gain });
}

void V2Distortion::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragMoved (event))
        return;
    const auto width = static_cast<double> (juce::jmax (1, getWidth()));
    // Sideways and upward movement are both measured against the width, as changes from the values
    // at the press: 40 pixels up in a panel 200 wide asks for 0.2 more overdrive.
    setFromPress (overdrive, (pressPosition.y - static_cast<double> (event.y)) / width);
    setFromPress (gain, (static_cast<double> (event.x) - pressPosition.x) / width);
}

void V2Distortion::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

} // namespace vost
