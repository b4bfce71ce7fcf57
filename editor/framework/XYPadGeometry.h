#pragma once

// The arithmetic of the morph pad (V2ParameterXYPad): the 0 .. 127 grid the
// dot lives on, the values a drag writes, where the dot is drawn and the
// colour it takes, and the corner-colour mix the scope panel shares.
//
// Threads: any (pure functions).

#include <juce_graphics/juce_graphics.h>

namespace vost::xyPad
{

// Steps per axis of the pad's grid; row 0 is the top.
constexpr int gridSteps = 127;
// The column the linear modes pin the dot to: "vector x" = 63 / 127.
constexpr int centreColumn = 63;
// Half the side of the square around the dot that starts a drag (pixels).
constexpr int grabHalfSize = 24;
// The dot is drawn at least this far inside the pad (pixels).
constexpr int dotInset = 10;
constexpr int dotDiameter = 16;

// "morph linear" settings.
enum Mode : int
{
    modeOff = 0,    // two-dimensional
    modeOn = 1,     // one value walks A, B, C, D
    modeTwoWay = 2, // A to D
    modeSingle = 3  // one source, no field
};

struct GridPoint
{
    float x = 0.0f; // column 0 .. 127, 0 = left
    float y = 0.0f; // row 0 .. 127, 0 = top
};

// A mouse position in a pad of width x height pixels, clamped into the pad,
// as whole grid steps.
GridPoint gridPointForMouse (float mouseX, float mouseY, int width, int height);

// The grid point the parameters' normalised values put the dot at.
GridPoint gridPointForValues (int mode, float vectorX, float vectorY);

// The grid point of a morph position as a voice plays it (across 0 .. 1 from
// left to right, up 0 .. 1 from bottom to top). In "On" the voice walks the
// edges D, C, B, A by one value; the point is that value, read back from
// where on the walk the position lies. The other linear modes pin the
// column as gridPointForValues does.
GridPoint gridPointForMorphPosition (int mode, float across, float up);

// The normalised values a drag writes for a grid point: "vector x" is pinned
// to 63/127 in the linear modes; "vector y" never reaches 1 (the top rows
// write 126/127).
float vectorXToWrite (int mode, float gridX);
float vectorYToWrite (float gridY);

// The dot's grid position in pixels (truncated), as the grab test sees it.
juce::Point<int> dotPixel (GridPoint point, int width, int height);

// Whether a press at the mouse position starts dragging the dot.
bool grabsDot (GridPoint point, int width, int height, float mouseX, float mouseY);

// The dot's centre as drawn: dotPixel kept dotInset pixels inside the pad.
juce::Point<int> dotCentre (GridPoint point, int width, int height);

// The bilinear mix of four corner colours: across 0 .. 1 from left to right,
// up 0 .. 1 from bottom to top.
juce::Colour cornerMix (juce::Colour topLeft, juce::Colour topRight, juce::Colour bottomLeft,
                        juce::Colour bottomRight, float across, float up);

// The proportions (across, down) the dot's colour is mixed by, for the dot
// drawn at centre. In "Off" they follow the pad; in a linear mode with four
// sources the vertical position walks the corners A, B, C, D; any other
// linear case runs down the left edge, from A to D.
juce::Point<float> dotColourProportions (int mode, int models, juce::Point<int> centre, int width, int height);

// The dot's colour from the four source colours.
juce::Colour dotColour (int mode, int models, juce::Point<int> centre, int width, int height, juce::Colour sourceA,
                        juce::Colour sourceB, juce::Colour sourceC, juce::Colour sourceD);

} // namespace vost::xyPad
