/*
 * Builds the delay controls, shows either the time or the division knob for each channel, and
 * draws both channels' echo taps. The sync parameters steer the rest: synced() decides which knob
 * is visible, which parameter paint() turns into the first gap and which one a drag writes. Both
 * channels share one tap count, taken from the feedback, and run towards each other through
 * paintTaps(). Drawing and drag area take their right edge from the left time knob, so they depend
 * on resized().
 */
#include "editor/panels/Delay.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"

namespace vost
{

namespace delayPanel
{
constexpr int knobStyle = 20;
} // namespace delayPanel

V2Delay::V2Delay (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2EffectPanel (editorToUse, processorToUse)
{
    setName ("Delay");
    accentColour = getColour ("source3");
    titleLabel = createLabel ("DELAY");
    powerButton = makeToggle (icons::powerMarker, "MFX_DLY enable", accentColour);
    leftTimeKnob = makeKnob ("MFX_DLY delay left", 0, delayPanel::knobStyle, "Delay Left");
    leftDivisionKnob = makeKnob ("MFX_DLY delay left sync", 0, delayPanel::knobStyle, "Delay Left");
    rightTimeKnob = makeKnob ("MFX_DLY delay right", 0, delayPanel::knobStyle, "Delay Right");
    rightDivisionKnob = makeKnob ("MFX_DLY delay right sync", 0, delayPanel::knobStyle, "Delay Right");
    feedbackKnob = makeKnob ("MFX_DLY feedback", 0, delayPanel::knobStyle, "Feedback");
    mixKnob = makeKnob ("MFX_DLY mix", 0, delayPanel::knobStyle, "Mix");
    syncLeftButton = makeToggle ("sync left", "MFX_DLY sync left", accentColour);
    syncRightButton = makeToggle ("sync right", "MFX_DLY sync right", accentColour);

    leftTime = follow ("MFX_DLY delay left");
    leftDivision = follow ("MFX_DLY delay left sync");
    syncLeft = follow ("MFX_DLY sync left");
    rightTime = follow ("MFX_DLY delay right");
    rightDivision = follow ("MFX_DLY delay right sync");
    syncRight = follow ("MFX_DLY sync right");
    // The four knobs and both sync parameters must be set by now, because showSyncedKnobs() uses
    // them. parameterChanged() only reacts to changes, so the starting state has to be set here.
    showSyncedKnobs();
    feedback = follow ("MFX_DLY feedback");
}

// Truncated, so each further tap needs another twentieth of feedback: 0.5 gives 11 taps, and 21
// appear only at 1.0. At zero feedback the first tap remains.
int V2Delay::tapCount (float feedbackValue)
{
    return static_cast<int> (20.0f * feedbackValue + 1.0f);
}

bool V2Delay::synced (const juce::RangedAudioParameter* syncParameter) const
{
    return static_cast<int> (plain (syncParameter)) != 0;
}

// Sets both knobs of a pair from one flag, so exactly one is visible. They occupy the same bounds,
// and showing both would stack them.
void V2Delay::showSyncedKnobs()
{
    const bool left = synced (syncLeft);
    const bool right = synced (syncRight);
    leftTimeKnob->setVisible (! left);
    leftDivisionKnob->setVisible (left);
    rightTimeKnob->setVisible (! right);
    rightDivisionKnob->setVisible (right);
}

void V2Delay::parameterChanged (int parameterIndex, float)
{
    // The new value is not used: showSyncedKnobs() reads both switches again, so one call serves
    // either channel. Other parameters do not affect which knobs show.
    if (parameterIndex == syncLeft->getParameterIndex() || parameterIndex == syncRight->getParameterIndex())
        showSyncedKnobs();
}

void V2Delay::resized()
{
    updateLayoutMetrics();
    const int w = layoutWidth;
    const int ks = knobSize;
    powerButton->setBounds (marginX, marginY, rowHeight, rowHeight);
    titleLabel->setBounds (powerButton->getRight() + 4, marginY, w, rowHeight);

    layoutY = layoutHeight - ks - marginY;
    const int b = w - 2 * ks;
    const int upper = layoutY - ks;
    // Time and division knob of a channel get identical bounds, so switching sync swaps them in
    // place without a new layout.
    leftTimeKnob->setBounds (b, upper, ks, ks);
    leftDivisionKnob->setBounds (b, upper, ks, ks);
    rightTimeKnob->setBounds (leftTimeKnob->getRight(), upper, ks, ks);
    rightDivisionKnob->setBounds (leftTimeKnob->getRight(), upper, ks, ks);
    feedbackKnob->setBounds (b, layoutY, ks, ks);
    mixKnob->setBounds (feedbackKnob->getRight(), layoutY, ks, ks);

    syncLeftButton->setBounds (leftTimeKnob->getX(), titleLabel->getBottom() + 4, ks - marginX, rowHeight);
    syncRightButton->setBounds (rightTimeKnob->getX() + 2, titleLabel->getBottom() + 4, ks - marginX, rowHeight);
}

// Taps of one channel from firstX, the following ones direction (+1 right,
// -1 left) at 3 x marginX spacing after a first gap that grows with time;
// each tap (n - 1) / n as high as the one before.
void V2Delay::paintTaps (juce::Graphics& g, float firstX, float direction, float time, int taps) const
{
    const int h = layoutHeight;
    const auto middle = static_cast<float> (h / 2);
    const auto width = static_cast<float> (2 * marginX);
    const auto spacing = static_cast<float> (3 * marginX);
    // Runs over the whole panel height and is the same for each tap, so it is built once. The
    // gradient of the lower half depends on the tap's height and is built inside the loop.
    const auto upperFill = juce::ColourGradient::vertical (accentColour.withAlpha (0.4f), 0.0f,
                                                           getColour ("componentBackground"), static_cast<float> (h));
    float x = firstX;
    int halfHeight = h / 4;
    for (int k = 0; k < taps; ++k)
    {
        // Only the gap after the first tap shows the delay: it runs from one spacing at time 0 to
        // two at time 1, cut to whole pixels. With a marginX of 4 that is 12 to 24 pixels, and
        // later taps follow at 12.
        if (k == 1)
            x += direction * static_cast<float> (static_cast<int> (spacing * time + spacing));
        else if (k > 1)
            x += direction * spacing;
        // Truncated at each step, so rounding adds up: 5 taps from a half height of 40 give 40,
        // 32, 25, 20 and 16. A single tap never gets here, where the factor would be 0.
        if (k > 0)
            halfHeight = static_cast<int> (static_cast<float> (halfHeight) * static_cast<float> (taps - 1)
                                           * (1.0f / static_cast<float> (taps)));
        const auto height = static_cast<float> (halfHeight);
        // x is the left edge in both directions, so taps of the right channel also extend
        // rightwards from it. At 2 x marginX wide and 3 x marginX apart, later taps keep a gap of
        // one marginX.
        const juce::Rectangle<float> upper (x, middle - height, width, height);
        const juce::Rectangle<float> lower (x, middle, width, height);

        g.setGradientFill (upperFill);
        g.fillRect (upper);
        g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (0.4f), height,
                                                           getColour ("componentBackground"), static_cast<float> (h)));
        g.fillRect (lower);
        g.setColour (accentColour);
        g.drawRect (upper, 1.0f);
        g.drawRect (lower, 1.0f);
    }
}

void V2Delay::paint (juce::Graphics& g)
{
    const int h = layoutHeight;
    paintBackground (g, h);

    g.setColour (getColour ("textDark"));
    const auto axisY = static_cast<float> (h / 2);
    g.drawLine (static_cast<float> (10 * marginX), axisY, static_cast<float> (leftTimeKnob->getX()), axisY, 1.0f);

    const int taps = tapCount (normalised (feedback));
    // The gap follows the parameter whose knob is visible, so the hidden one can change without
    // altering the picture.
    const float left = normalised (synced (syncLeft) ? leftDivision : leftTime);
    const float right = normalised (synced (syncRight) ? rightDivision : rightTime);
    paintTaps (g, static_cast<float> (10 * marginX), 1.0f, left, taps);
    // Starts half a knob left of the knobs and runs leftwards, so the two channels may overlap in
    // the middle. This start is also the right limit of the area that mouseDrag() accepts.
    paintTaps (g, static_cast<float> (leftTimeKnob->getX() - knobSize / 2), -1.0f, right, taps);

    paintEdges (g, 16);
}

void V2Delay::mouseDown (const juce::MouseEvent& event)
{
    // Gestures on every parameter a drag may write: which delay of a
    // channel it writes follows that channel's sync switch.
    beginDrag (event, { feedback, leftTime, rightTime, leftDivision, rightDivision });
}

void V2Delay::mouseDrag (const juce::MouseEvent& event)
{
    // Tests where the pointer is now, not where it was pressed: a drag that leaves the drawing
    // stops writing and keeps the last values, and continues once it comes back.
    const bool inDrawing = event.position.x >= static_cast<float> (10 * marginX)
                           && event.position.x < static_cast<float> (leftTimeKnob->getX() - knobSize / 2);
    if (! dragMoved (event) || ! inDrawing)
        return;
    const auto height = static_cast<double> (juce::jmax (1, getHeight()));
    const auto width = static_cast<double> (juce::jmax (1, getWidth()));
    // Absolute, not added to the old value: 30 pixels above the press in a panel 200 high asks for
    // 0.15, whatever the feedback was before.
    setNormalised (feedback, (pressPosition.y - static_cast<double> (event.y)) / height);
    // Left of the press is held at 0. In a panel 400 wide, 100 pixels to the right gives 0.25,
    // which goes to both channels.
    const double time = juce::jlimit (0.0, 1.0, (static_cast<double> (event.x) - pressPosition.x) / width);
    setNormalised (synced (syncLeft) ? leftDivision : leftTime, time);
    setNormalised (synced (syncRight) ? rightDivision : rightTime, time);
}

void V2Delay::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

} // namespace vost
