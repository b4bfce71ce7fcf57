/*
 * Converts between mouse pixels, grid points, parameter values and the dot's pixel and colour.
 * Grid rows count down from the top while vector y and the morph position count up, so conversions
 * between them flip the vertical axis. In the linear modes the column is fixed and the row alone
 * carries the value.
 */
#include "editor/framework/XYPadGeometry.h"

#include <algorithm>

namespace vost::xyPad
{

namespace
{
constexpr float steps = static_cast<float> (gridSteps);

// Where a linear mode's single value turns a corner of the walk A, B, C, D
// (a third of the column each, with the factor 1 / 0.33).
constexpr float firstCorner = 0.33f;
constexpr float secondCorner = 0.66f;
constexpr float walkScale = 3.030303f;
} // namespace

GridPoint gridPointForMouse (float mouseX, float mouseY, int width, int height)
{
    // At least 1, so a pad without a size yet causes no division by zero.
    const float w = static_cast<float> (std::max (width, 1));
    const float h = static_cast<float> (std::max (height, 1));
    const float mx = std::clamp (mouseX, 0.0f, w);
    const float my = std::clamp (mouseY, 0.0f, h);
    // Cut down to whole steps; the far edge gives gridSteps itself, so both ends of the range can
    // be reached.
    return { static_cast<float> (static_cast<int> (mx * steps / w)), static_cast<float> (static_cast<int> (my * steps / h)) };
}

GridPoint gridPointForValues (int mode, float vectorX, float vectorY)
{
    return { mode != modeOff ? static_cast<float> (centreColumn) : vectorX * steps, steps - vectorY * steps };
}

GridPoint gridPointForMorphPosition (int mode, float across, float up)
{
    const float x = std::clamp (across, 0.0f, 1.0f);
    const float y = std::clamp (up, 0.0f, 1.0f);
    if (mode == modeOff)
        return gridPointForValues (mode, x, y);
    if (mode != modeOn)
        return gridPointForValues (mode, 0.0f, y);
    // The walk: D (0, 0) to C (1, 0), on to B (1, 1), on to A (0, 1), a third
    // of the value each.
    float value = 0.0f;
    // Each edge has its own third: (0.5, 1), halfway from B to A, gives 2.5 / 3.030303 = 0.825,
    // and (1, 0.5) gives 0.495. At B both of the first two branches give 0.66. A point inside the
    // field counts by x alone.
    if (y >= 1.0f)
        value = (3.0f - x) / walkScale;
    else if (x >= 1.0f)
        value = (1.0f + y) / walkScale;
    else
        value = x / walkScale;
    return gridPointForValues (mode, 0.0f, std::clamp (value, 0.0f, 1.0f));
}

float vectorXToWrite (int mode, float gridX)
{
    return mode != modeOff ? static_cast<float> (centreColumn) / steps : gridX / steps;
}

float vectorYToWrite (float gridY)
{
    // Row 0 writes the value of row 1, one step below 1.
    return gridY > 0.0f ? 1.0f - gridY / steps : (steps - 1.0f) / steps;
}

juce::Point<int> dotPixel (GridPoint point, int width, int height)
{
    return { static_cast<int> (point.x / steps * static_cast<float> (width)),
             static_cast<int> (point.y / steps * static_cast<float> (height)) };
}

bool grabsDot (GridPoint point, int width, int height, float mouseX, float mouseY)
{
    const auto dot = dotPixel (point, width, height);
    // The lower bounds are included and the upper ones not, so the box is exactly twice
    // grabHalfSize wide.
    return mouseX >= static_cast<float> (dot.x - grabHalfSize) && mouseX < static_cast<float> (dot.x + grabHalfSize)
           && mouseY >= static_cast<float> (dot.y - grabHalfSize) && mouseY < static_cast<float> (dot.y + grabHalfSize);
}

juce::Point<int> dotCentre (GridPoint point, int width, int height)
{
    const auto dot = dotPixel (point, width, height);
    const auto inside = [] (int position, int size) {
        return position < dotInset ? dotInset : std::min (position, size - dotInset);
    };
    return { inside (dot.x, width), inside (dot.y, height) };
}

juce::Colour cornerMix (juce::Colour topLeft, juce::Colour topRight, juce::Colour bottomLeft,
                        juce::Colour bottomRight, float across, float up)
{
    const float a = std::clamp (across, 0.0f, 1.0f);
    const auto top = topLeft.interpolatedWith (topRight, a);
    const auto bottom = bottomLeft.interpolatedWith (bottomRight, a);
    // Up 0 gives the bottom mix and 1 the top one, the reverse of dotColour, whose second
    // proportion counts downwards.
    return bottom.interpolatedWith (top, std::clamp (up, 0.0f, 1.0f));
}

juce::Point<float> dotColourProportions (int mode, int models, juce::Point<int> centre, int width, int height)
{
    // Divided by the lowest position dotCentre allows, so the dot reaches 1 there.
    float v = static_cast<float> (centre.y) / static_cast<float> (std::max (height - dotInset, 1));
    float u = 0.0f;
    if (mode == modeOff)
    {
        u = static_cast<float> (centre.x) / static_cast<float> (std::max (width - dotInset, 1));
    }
    else if (models == 4)
    {
        // Folds the column back onto the field's edges: 0.2 gives (0.606, 0) between A and B, 0.5
        // gives (1, 0.515) between B and C, 0.8 gives (0.576, 1) between C and D. With another
        // count u stays 0 and the colour runs from A to D.
        if (v < firstCorner)
        {
            u = v * walkScale;
            v = 0.0f;
        }
        else if (v >= secondCorner)
        {
            u = 3.0f - v * walkScale;
            v = 1.0f;
        }
        else
        {
            u = 1.0f;
            v = v * walkScale - 1.0f;
        }
    }
    return { u, v };
}

juce::Colour dotColour (int mode, int models, juce::Point<int> centre, int width, int height, juce::Colour sourceA,
                        juce::Colour sourceB, juce::Colour sourceC, juce::Colour sourceD)
{
    const auto proportions = dotColourProportions (mode, models, centre, width, height);
    // The clamp matters at the bottom of the walk, where u is 3 - 3.030303, just below 0.
    const float across = std::clamp (proportions.x, 0.0f, 1.0f);
    const auto top = sourceA.interpolatedWith (sourceB, across);
    const auto bottom = sourceD.interpolatedWith (sourceC, across);
    return top.interpolatedWith (bottom, std::clamp (proportions.y, 0.0f, 1.0f));
}

} // namespace vost::xyPad
