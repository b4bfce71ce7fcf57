/*
 * Converts lane values to and from bar values and call-out texts, draws the strip's wedge, and
 * routes the mouse from an overlay to the strip's children. The lane helpers are plain functions
 * that the arpeggiator panel calls when it fills a bar or reads one back. The overlay keeps the
 * hovered child, the pressed child and the last position between events, so its handlers rely on
 * what earlier ones stored. Moves set the hovered child, a press adopts it, and a drag hands the
 * press from child to child until the release.
 */
#include "editor/panels/ArpStepEditor.h"

#include "editor/framework/Colours.h"
#include "synth/params/Vocabulary.h"

#include <cmath>

namespace vost
{

namespace arpLanes
{
// Indexed by lane number and followed directly by the step, so the trailing spaces belong to the
// IDs: lane 1, step 3 gives "ARP Pitch 3". The order has to match selectorItems(), whose index
// becomes the lane number.
const char* const prefixes[numLanes] { "ARP Velocity ", "ARP Pitch ", "ARP Duration ", "ARP CC1 ", "ARP CC2 ", "ARP Expr " };
// Division indices 0..14 over 14 make a bar value of 0..1.
constexpr double lastDivision = 14.0;

juce::String parameterId (int lane, int step)
{
    return juce::String (prefixes[juce::jlimit (0, numLanes - 1, lane)]) + juce::String (step);
}

const std::vector<std::string>& selectorItems()
{
    static const std::vector<std::string> items { "Velocity", "Tune", "Duration", "Mod Wheel CC1", "Slide CC74", "Expr" };
    return items;
}

double barValue (int lane, float real)
{
    return lane == duration ? real / lastDivision : static_cast<double> (real);
}

// Undoes barValue(). The panel's bars snap to 1/128, which moves a division index by at most
// 14/256, about 0.05, so rounding restores it: index 5 is 0.357, snaps to 46/128 = 0.359, and 14
// times that is 5.03, again 5.
float realValue (int lane, double bar)
{
    // Halves go to the even neighbour (the default rounding mode).
    return lane == duration ? static_cast<float> (std::nearbyint (lastDivision * bar)) : static_cast<float> (bar);
}

juce::String calloutText (int lane, double bar)
{
    if (lane == tune)
        return juce::String (static_cast<int> (std::nearbyint (bar))) + "st";
    if (lane == duration)
    {
        const auto index = juce::jlimit (0, static_cast<int> (arpDivisionNames.size()) - 1,
                                         static_cast<int> (std::nearbyint (lastDivision * bar)));
        return arpDivisionNames[static_cast<size_t> (index)];
    }
    return juce::String (static_cast<int> (std::nearbyint (100.0 * bar))) + "%";
}
} // namespace arpLanes

//==============================================================================
void ArpComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const int h = getHeight();
    g.fillAll (getColour ("matrixBackground"));
    g.setGradientFill (juce::ColourGradient::horizontal (getColour ("componentBackground"), w, getColour ("separator"), 0.0f));
    const auto middle = static_cast<float> (h / 2);
    g.drawLine (static_cast<float> (endX), static_cast<float> (endTop), w, middle, 2.0f);
    g.drawLine (static_cast<float> (endX), static_cast<float> (endBottom), w, middle, 2.0f);
}

//==============================================================================
namespace arpStepEditor
{
// While a handler runs the overlay intercepts no clicks (so what it hands
// on does not come back to it); interception returns with the handler.
struct ClicksPassThrough
{
    explicit ClicksPassThrough (juce::Component& c) : component (c) { component.setInterceptsMouseClicks (false, false); }
    // Runs on early returns too, such as those in mouseDown() and mouseDrag(), so interception
    // cannot stay switched off.
    ~ClicksPassThrough() { component.setInterceptsMouseClicks (true, true); }
    juce::Component& component;
};

// A null child is skipped, so callers may pass hovered or pressed unchecked. The event is
// converted to the child's own coordinates, which its handler expects.
void send (juce::Component* child, const juce::MouseEvent& event, void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (child != nullptr)
        (child->*handler) (event.getEventRelativeTo (child));
}
} // namespace arpStepEditor


Interceptor::Interceptor (juce::Component& strip) : target (&strip)
{
    setInterceptsMouseClicks (true, true);
}

juce::Component* Interceptor::childAt (juce::Point<int> point) const
{
    return target->getComponentAt (point);
}

// Keeps enter and exit calls paired: the old child gets its exit before hovered changes, the new
// one its enter afterwards. Either may be null.
void Interceptor::enter (juce::Component* child, const juce::MouseEvent& event)
{
    if (child != hovered)
    {
        arpStepEditor::send (hovered, event, &juce::Component::mouseExit);
        hovered = child;
        arpStepEditor::send (hovered, event, &juce::Component::mouseEnter);
    }
    else
    {
        arpStepEditor::send (child, event, &juce::Component::mouseMove);
    }
}

void Interceptor::mouseMove (const juce::MouseEvent& event)
{
    const arpStepEditor::ClicksPassThrough passing (*this);
    enter (childAt (event.getPosition()), event);
}

void Interceptor::mouseEnter (const juce::MouseEvent& event)
{
    mouseMove (event);
}

void Interceptor::mouseExit (const juce::MouseEvent& event)
{
    const arpStepEditor::ClicksPassThrough passing (*this);
    // The pressed child is released before any exit is sent, so a slider can finish its drag when
    // the pointer leaves the overlay.
    arpStepEditor::send (pressed, event, &juce::Component::mouseUp);
    pressed = nullptr;
    arpStepEditor::send (hovered, event, &juce::Component::mouseExit);
    hovered = nullptr;
}

void Interceptor::mouseDown (const juce::MouseEvent& event)
{
    const arpStepEditor::ClicksPassThrough passing (*this);
    if (hovered == nullptr)
        return;
    pressed = hovered;
    arpStepEditor::send (pressed, event, &juce::Component::mouseDown);
    lastPosition = event.getPosition();
}

void Interceptor::mouseUp (const juce::MouseEvent& event)
{
    const arpStepEditor::ClicksPassThrough passing (*this);
    arpStepEditor::send (pressed, event, &juce::Component::mouseUp);
    pressed = nullptr;
}

void Interceptor::mouseDrag (const juce::MouseEvent& event)
{
    const arpStepEditor::ClicksPassThrough passing (*this);
    const auto end = event.getPosition();
    auto* here = childAt (end);
    // While the pointer is still over the pressed child one plain drag is enough. If both are null
    // nothing is sent, but the position still moves on.
    if (here == pressed)
    {
        arpStepEditor::send (here, event, &juce::Component::mouseDrag);
        lastPosition = end;
        return;
    }

    // Walk from the last position toward this one, a pixel per step along
    // the longer axis; every child crossed is pressed at its crossing point.
    const int dx = end.x - lastPosition.x;
    const int dy = end.y - lastPosition.y;
    juce::Point<double> step;
    int count = 0;
    if (dx == 0)
    {
        step = { 0.0, dy < 0 ? -1.0 : 1.0 };
        count = std::abs (dy);
    }
    else if (dy == 0)
    {
        step = { dx < 0 ? -1.0 : 1.0, 0.0 };
        count = std::abs (dx);
    }
    else if (std::abs (dx) > std::abs (dy))
    {
        // From (10, 5) to (30, 15) dx is 20 and dy is 10, so the step is (1, 0.5), taken 20 times.
        step = { dx < 0 ? -1.0 : 1.0, static_cast<double> (dy) / std::abs (dx) };
        count = std::abs (dx);
    }
    else
    {
        step = { static_cast<double> (dx) / std::abs (dy), dy < 0 ? -1.0 : 1.0 };
        count = std::abs (dy);
    }

    const auto start = lastPosition.toDouble();
    // k = 0 looks at the old position again and the end point is left out; the next walk starts
    // there through lastPosition.
    for (int k = 0; k < count; ++k)
    {
        const auto point = start + step * static_cast<double> (k);
        const juce::MouseEvent moved (event.source, point.toFloat(), event.mods, event.pressure, event.orientation,
                                      event.rotation, event.tiltX, event.tiltY, event.eventComponent,
                                      event.originalComponent, event.eventTime, event.mouseDownPosition,
                                      event.mouseDownTime, event.getNumberOfClicks(),
                                      event.mouseWasDraggedSinceMouseDown());
        auto* child = childAt (point.toInt());
        if (child != pressed)
        {
            // Release and exit go to the old child before enter and press go to the new one, so
            // each bar crossed sees a complete drag of its own.
            arpStepEditor::send (pressed, moved, &juce::Component::mouseUp);
            arpStepEditor::send (pressed, moved, &juce::Component::mouseExit);
            pressed = child;
            arpStepEditor::send (pressed, moved, &juce::Component::mouseEnter);
            arpStepEditor::send (pressed, moved, &juce::Component::mouseDown);
        }
        else
        {
            arpStepEditor::send (pressed, moved, &juce::Component::mouseDrag);
        }
    }
    lastPosition = end;
}

} // namespace vost
