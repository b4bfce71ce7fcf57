#pragma once

// The parts of the arpeggiator's 16-step editor (the panel V2Arp owns them):
//   ArpComponent, the strip that holds the 16 step buttons and bars and
//   draws a wedge from the last step in use to its right edge;
//   Interceptor, a transparent overlay over the bars that hands the mouse to
//   the bar under the pointer and walks the pointer's path pixel by pixel,
//   so a fast stroke still presses every bar it crosses;
//   arpLanes, the six value lanes a bar shows (velocity, tune, duration,
//   two controllers, expression): parameter ids, bar values and call-out
//   texts.
//
// Threads: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace vost
{

namespace arpLanes
{
constexpr int numLanes = 6;
constexpr int velocity = 0, tune = 1, duration = 2;
constexpr int numSteps = 16;

// "ARP Velocity ", "ARP Pitch ", "ARP Duration ", "ARP CC1 ", "ARP CC2 ",
// "ARP Expr " followed by the step.
juce::String parameterId (int lane, int step);
// The lane selector's items.
const std::vector<std::string>& selectorItems();
// The bar value of a lane parameter's real value (a division index over 14
// in the duration lane).
double barValue (int lane, float realValue);
// The real value a bar value stands for (a whole division index 0..14 in
// the duration lane).
float realValue (int lane, double barValue);
// The call-out text of a bar value: "50%", "0st", a division name.
juce::String calloutText (int lane, double barValue);
} // namespace arpLanes

class ArpComponent : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    // Strip coordinates: the right edge of the last step in use and the
    // wedge's upper and lower start points.
    int endX = 0;
    int endTop = 0;
    int endBottom = 0;
};

class Interceptor : public juce::Component
{
public:
    explicit Interceptor (juce::Component& strip);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Component* const target;
    juce::Component* hovered = nullptr;
    juce::Component* pressed = nullptr;
    juce::Point<int> lastPosition;

private:
    // The strip's child at a point of the overlay (which shares the strip's
    // top-left corner): a bar, a button, the strip itself or none.
    juce::Component* childAt (juce::Point<int> point) const;
    void enter (juce::Component* child, const juce::MouseEvent&);
};

} // namespace vost
