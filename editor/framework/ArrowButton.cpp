/*
 * Builds a chevron once in a unit square, turned by the given rotation, and stretches it to the
 * button's current size at each paint.
 */
#include "editor/framework/ArrowButton.h"

#include "editor/framework/Colours.h"

namespace vost
{

V2CustomArrowButton::V2CustomArrowButton (const juce::String& name, juce::Colour arrow, const juce::Colour& down,
                                          float turn)
    : juce::Button (name), arrowColour (arrow), downColour (down), rotation (turn)
{
    arrowPath.startNewSubPath (0.0f, 0.5f);
    arrowPath.lineTo (0.5f, 0.0f);
    arrowPath.closeSubPath();
    arrowPath.startNewSubPath (0.0f, 0.5f);
    arrowPath.lineTo (0.5f, 1.0f);
    arrowPath.closeSubPath();
    // Turns about the centre of the unit square; 6.2831855 is a full turn in radians, so 0.25
    // takes the left-pointing tip to the top.
    arrowPath.applyTransform (juce::AffineTransform::rotation (rotation * 6.2831855f, 0.5f, 0.5f));
}

void V2CustomArrowButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    g.fillAll (shouldDrawButtonAsDown ? downColour : getColour ("buttonOff"));

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const juce::Rectangle<float> box (0.25f * w, 0.25f * h, 0.4f * w, 0.4f * h);
    // The path is refitted in place, starting from the last paint's result. An empty box is
    // skipped because a path squashed flat could not be stretched back.
    if (! box.isEmpty())
        arrowPath.applyTransform (arrowPath.getTransformToScaleToFit (box, false, juce::Justification::centred));

    g.setColour (arrowColour);
    g.strokePath (arrowPath, juce::PathStrokeType (1.5f));
}

} // namespace vost
