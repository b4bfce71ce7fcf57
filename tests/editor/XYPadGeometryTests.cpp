// The morph pad's grid: what a drag writes, where the dot sits and what
// grabs it, the dot's colour per mode, and the corner mix the scope shares.

#include "editor/framework/XYPadGeometry.h"

#include <gtest/gtest.h>

namespace
{
namespace pad = vost::xyPad;

// Pad size in pixels for these tests. The grid laid over it runs from 0 to 127 on both axes with y
// growing downwards, so the parameter's y value is the grid row turned upside down.
constexpr int side = 300;

TEST (XYPadGrid, TopWritesOneStepBelowOneAndBottomWritesZero)
{
    // The mouse is 40 pixels above the pad and is clamped to row 0. Rows 0 and 1 both write
    // 126/127, so a drag to the top stops one step short of 1, while the bottom row 127 reaches
    // exactly 0.
    const auto top = pad::gridPointForMouse (150.0f, -40.0f, side, side);
    EXPECT_EQ (top.y, 0.0f);
    EXPECT_FLOAT_EQ (pad::vectorYToWrite (top.y), 126.0f / 127.0f);
    EXPECT_FLOAT_EQ (pad::vectorYToWrite (1.0f), 126.0f / 127.0f);
    const auto bottom = pad::gridPointForMouse (150.0f, side + 40.0f, side, side);
    EXPECT_EQ (bottom.y, 127.0f);
    EXPECT_FLOAT_EQ (pad::vectorYToWrite (bottom.y), 0.0f);
}

TEST (XYPadGrid, LinearModesPinTheColumnToTheCentre)
{
    for (int mode : { pad::modeOn, pad::modeTwoWay, pad::modeSingle })
    {
        // The column passed in is ignored in these modes: both extremes write 63/127, and a stored
        // x of 0.9 is shown at column 63 as well.
        EXPECT_FLOAT_EQ (pad::vectorXToWrite (mode, 0.0f), 63.0f / 127.0f);
        EXPECT_FLOAT_EQ (pad::vectorXToWrite (mode, 127.0f), 63.0f / 127.0f);
        EXPECT_EQ (pad::gridPointForValues (mode, 0.9f, 0.5f).x, 63.0f);
    }
    // Three quarters of the width is 0.75 * 127 = 95.25 on the grid, written as the whole step 95.
    // The opposite direction does not snap: a stored 0.5 gives column 63.5.
    const auto right = pad::gridPointForMouse (side * 0.75f, 10.0f, side, side);
    EXPECT_FLOAT_EQ (pad::vectorXToWrite (pad::modeOff, right.x), 95.0f / 127.0f);
    EXPECT_FLOAT_EQ (pad::gridPointForValues (pad::modeOff, 0.5f, 1.0f).x, 63.5f);
    EXPECT_FLOAT_EQ (pad::gridPointForValues (pad::modeOff, 0.5f, 1.0f).y, 0.0f);
}

TEST (XYPadGrid, OnlyAPressInsideTheSquareAroundTheDotGrabsIt)
{
    const pad::GridPoint centre { 63.5f, 63.5f };
    const auto dot = pad::dotPixel (centre, side, side);
    ASSERT_EQ (dot, juce::Point<int> (150, 150));
    // The grab area is half open, from 126 up to but not including 174 on each axis. That is why
    // 24 pixels to the left still grabs the dot and 24 to the right does not.
    EXPECT_TRUE (pad::grabsDot (centre, side, side, 150.0f, 150.0f));
    EXPECT_TRUE (pad::grabsDot (centre, side, side, 150.0f + 23.0f, 150.0f));
    EXPECT_FALSE (pad::grabsDot (centre, side, side, 150.0f + 24.0f, 150.0f));
    EXPECT_TRUE (pad::grabsDot (centre, side, side, 150.0f - 24.0f, 150.0f));
    EXPECT_FALSE (pad::grabsDot (centre, side, side, 150.0f - 25.0f, 150.0f));
    EXPECT_FALSE (pad::grabsDot (centre, side, side, 150.0f, 150.0f + 24.0f));
}

TEST (XYPadGrid, TheDotStaysTenPixelsInside)
{
    // The margin applies to each axis by its own length, so on a pad 200 high the lowest centre is
    // 190.
    EXPECT_EQ (pad::dotCentre ({ 0.0f, 0.0f }, side, side), juce::Point<int> (10, 10));
    EXPECT_EQ (pad::dotCentre ({ 127.0f, 127.0f }, side, 200), juce::Point<int> (side - 10, 190));
    EXPECT_EQ (pad::dotCentre ({ 63.5f, 63.5f }, side, side), juce::Point<int> (150, 150));
}

// With red, green, blue and white corners, a few channels are enough to tell which corner a colour
// came from; white also holds full red, so the checks for B and C ask for zero red.
const juce::Colour a { 0xffff0000 }, b { 0xff00ff00 }, c { 0xff0000ff }, d { 0xffffffff };

juce::Colour dotAt (int mode, int models, pad::GridPoint point)
{
    // The point goes through dotCentre first, so the colour is taken at the inset position. The
    // top left corner is therefore tested with limits instead of exact equality.
    return pad::dotColour (mode, models, pad::dotCentre (point, side, side), side, side, a, b, c, d);
}

TEST (XYPadDot, TwoDimensionalModeTakesTheCornerColours)
{
    EXPECT_GT (dotAt (pad::modeOff, 4, { 0.0f, 0.0f }).getRed(), 240);
    EXPECT_LT (dotAt (pad::modeOff, 4, { 0.0f, 0.0f }).getBlue(), 20);
    EXPECT_EQ (dotAt (pad::modeOff, 4, { 127.0f, 0.0f }).getRed(), 0);
    EXPECT_GT (dotAt (pad::modeOff, 4, { 127.0f, 0.0f }).getGreen(), 240);
    EXPECT_GT (dotAt (pad::modeOff, 4, { 127.0f, 127.0f }).getBlue(), 240);
    EXPECT_EQ (dotAt (pad::modeOff, 4, { 127.0f, 127.0f }).getRed(), 0);
}

TEST (XYPadDot, LinearModeWithFourSourcesWalksTheCorners)
{
    // A third of the way down: corner B; two thirds: corner C.
    const auto atB = pad::dotColourProportions (pad::modeOn, 4, { 150, 95 }, side, side);
    EXPECT_NEAR (atB.x, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ (atB.y, 0.0f);
    const auto atC = pad::dotColourProportions (pad::modeOn, 4, { 150, 193 }, side, side);
    EXPECT_NEAR (atC.x, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ (atC.y, 1.0f);
    const auto atD = pad::dotColourProportions (pad::modeOn, 4, { 150, 290 }, side, side);
    EXPECT_NEAR (atD.x, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ (atD.y, 1.0f);
    // Between B and C the colour runs down the right edge.
    const auto middle = pad::dotColourProportions (pad::modeOn, 4, { 150, 145 }, side, side);
    EXPECT_FLOAT_EQ (middle.x, 1.0f);
    EXPECT_NEAR (middle.y, 0.5f, 0.02f);
}

TEST (XYPadDot, OtherLinearCasesRunDownTheLeftEdge)
{
    for (const auto& [mode, models] : { std::pair { pad::modeOn, 3 }, std::pair { pad::modeTwoWay, 2 }, std::pair { pad::modeOn, 2 } })
    {
        // The proportion stays at x = 0 and only y moves, mixing from A at the top to D at the
        // bottom. Half of the lowest centre, 145 of 290, gives 0.5.
        const auto proportions = pad::dotColourProportions (mode, models, { 150, 145 }, side, side);
        EXPECT_FLOAT_EQ (proportions.x, 0.0f);
        EXPECT_NEAR (proportions.y, 0.5f, 0.01f);
    }
    EXPECT_EQ (dotAt (pad::modeTwoWay, 2, { 63.0f, 127.0f }).getARGB(), d.getARGB());
}

TEST (MorphColour, CornersAndCentreOfTheBilinearMix)
{
    // Scope order: A top left, B top right, D bottom left, C bottom right.
    EXPECT_EQ (pad::cornerMix (a, b, d, c, 0.0f, 1.0f), a);
    EXPECT_EQ (pad::cornerMix (a, b, d, c, 1.0f, 1.0f), b);
    EXPECT_EQ (pad::cornerMix (a, b, d, c, 1.0f, 0.0f), c);
    EXPECT_EQ (pad::cornerMix (a, b, d, c, 0.0f, 0.0f), d);
    const auto middle = pad::cornerMix (a, b, d, c, 0.5f, 0.5f);
    // Each channel the mean of the four corners (within rounding).
    EXPECT_NEAR (middle.getRed(), (255 + 0 + 0 + 255) / 4, 2);
    EXPECT_NEAR (middle.getGreen(), (0 + 255 + 0 + 255) / 4, 2);
    EXPECT_NEAR (middle.getBlue(), (0 + 0 + 255 + 255) / 4, 2);
}
} // namespace
