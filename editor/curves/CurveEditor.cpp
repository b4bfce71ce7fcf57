/*
 * Draws curves made of segments and lets the pointer reshape them. The base class holds the
 * geometry, hit tests and tracing; FreeCurveEditor keeps a working copy in segments, whose lengths
 * are scaled to pixels so that they add up to the curve's width. A press picks a point or segment,
 * dragging changes only the working copy, and the release compares it with the stored curve and
 * writes a difference through an undoable action. That action, like setCurve, stores the curve and
 * then reads it back with refreshCurve.
 */
#include "editor/curves/CurveEditor.h"

#include "editor/curves/MatrixUndo.h"
#include "editor/framework/Colours.h"
#include "plugin/CalveronAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace vost
{

CurveEditorBase::CurveEditorBase (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    // Tells JUCE that paint covers the whole component, so what lies behind is not drawn; a paint
    // method must therefore fill its background first.
    setOpaque (true);
}

float CurveEditorBase::levelToY (float level) const noexcept
{
    // Level 1 lies at the top inset and level 0 a full curve height lower: with a height of 100,
    // level 0.25 is at 75 plus the inset.
    return (1.0f - level) * static_cast<float> (curveHeight()) + static_cast<float> (inset);
}

float CurveEditorBase::yToLevel (int y) const noexcept
{
    const int h = curveHeight();
    // Without height there is nothing to divide by, and level 0 is returned. Otherwise a pointer
    // above or below the curve is held at 1 or 0.
    if (h <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, 1.0f - static_cast<float> (y - inset) / static_cast<float> (h));
}

// Each length is cut to a whole number before it is added: 10.6 and 10.6 give 20, not 21. Handles,
// hit tests and drags all count this way and so agree on where a point lies. A count beyond the
// last segment gives the full length.
int CurveEditorBase::truncatedLength (int count) const noexcept
{
    int sum = 0;
    count = juce::jmin (count, static_cast<int> (segments.size()));
    for (int i = 0; i < count; ++i)
        sum += static_cast<int> (segments[static_cast<std::size_t> (i)].lengthSamples);
    return sum;
}

int CurveEditorBase::pointX (int k) const noexcept
{
    return inset + truncatedLength (k);
}

// Points are numbered 0 to n for n segments. An inner point is tested by the end level of one
// segment and the start level of the next, and both give the same index. Where handles overlap,
// the leftmost match wins; -1 means no point is near.
int CurveEditorBase::findPoint (int x, int y) const noexcept
{
    const int xr = x - inset;
    const int yr = y - inset;
    const auto h = static_cast<float> (curveHeight());
    const auto near = [&] (int s, float level) {
        // The vertical term is the pointer's distance from the level's height on screen, written
        // without the inset, which yr has already lost.
        return std::abs (xr - s) <= hitReachX && std::abs ((level - 1.0f) * h + static_cast<float> (yr)) < hitReachY;
    };
    int s = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const auto& segment = segments[i];
        if (near (s, segment.initialValue))
            return static_cast<int> (i);
        s += static_cast<int> (segment.lengthSamples);
        if (near (s, segment.finalValue))
            return static_cast<int> (i) + 1;
    }
    return -1;
}

int CurveEditorBase::findSegment (int x) const noexcept
{
    const int xr = x - inset;
    int s = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const int end = s + static_cast<int> (segments[i].lengthSamples);
        // Both ends count, so a pointer exactly on a border belongs to the segment on its left.
        // The margins outside the curve give -1.
        if (xr >= s && xr <= end)
            return static_cast<int> (i);
        s = end;
    }
    return -1;
}

bool CurveEditorBase::passesDragThreshold (juce::Point<float> from, juce::Point<float> to) noexcept
{
    const auto d = to - from;
    // Squares are compared, which saves the root.
    return d.x * d.x + d.y * d.y >= dragThresholdSquared;
}

float CurveEditorBase::draggedCurvature (float startCurvature, float distance, bool falling) noexcept
{
    // The cube makes short drags fine and long ones strong: 10 pixels change the curvature by
    // 0.008, 25 by 0.125 and 50 by 1. Dragging down lowers the curvature of a rising segment and
    // raises that of a falling one.
    float d = 0.02f * std::round (distance);
    if (falling)
        d = -d;
    return juce::jlimit (-curvatureLimit, curvatureLimit, startCurvature - d * d * d);
}

void CurveEditorBase::paintGrid (juce::Graphics& g) const
{
    const auto width = static_cast<float> (getWidth());
    const int height = getHeight();
    g.setColour (getColour ("textDark"));
    g.drawHorizontalLine (height / 2, 0.0f, width);
    for (const float fraction : { 0.5f, 0.25f, 0.75f })
        g.drawVerticalLine (static_cast<int> (width * fraction), 0.0f, static_cast<float> (height));
    g.drawHorizontalLine (height - 1, 0.0f, width);
}

CurveEditorBase::Trace CurveEditorBase::traceCurve (const std::vector<int>& markColumns)
{
    Trace trace;
    if (segments.empty())
        return trace;
    const int w = curveWidth();
    const auto h = static_cast<float> (curveHeight());
    // The lengths are in pixels here, so the runner gives one value for each column. The first
    // value only sets the start of the stroke.
    previewRunner.startFromBeginning (&segments, 0);
    float value = 0.0f;
    bool wrapped = previewRunner.getNextValue (value);
    trace.stroke.startNewSubPath (static_cast<float> (inset), levelToY (value));
    trace.fill.startNewSubPath (0.0f, h);
    trace.columns.reserve (static_cast<std::size_t> (w));
    // Stops at the curve's width or when the runner wraps, whichever is first. The value that
    // comes with the wrap is still drawn.
    for (int i = 0; i < w && ! wrapped; ++i)
    {
        wrapped = previewRunner.getNextValue (value);
        const juce::Point<float> point (std::round (static_cast<float> (i + inset)), std::round (levelToY (value)));
        trace.stroke.lineTo (point);
        trace.fill.lineTo (point);
        trace.columns.push_back (point);
        if (std::find (markColumns.begin(), markColumns.end(), i) != markColumns.end())
        {
            trace.stroke.addEllipse (point.x - 2.0f, point.y - 2.0f, 4.0f, 4.0f);
            // The ellipse closed its own sub-path, so the line has to be taken up again at the
            // marked point.
            trace.stroke.startNewSubPath (point);
        }
    }
    return trace;
}

//==============================================================================
namespace freeCurveEditor
{
bool sameCurve (const CurveEditorBase::Curve& a, const CurveEditorBase::Curve& b)
{
    // The comparison is exact, and curves with different numbers of segments are unequal.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y) {
        return x.initialValue == y.initialValue && x.finalValue == y.finalValue && x.curvature == y.curvature
               && x.lengthSamples == y.lengthSamples;
    });
}
} // namespace freeCurveEditor

FreeCurveEditor::FreeCurveEditor (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                  int key, const juce::String& colour)
    : CurveEditorBase (editorToUse, processorToUse),
      curveKey (key),
      colourKey (colour),
      backgroundColour (getColour ("componentBackground"))
{
}

void FreeCurveEditor::fitLengths (Curve& curve, int width)
{
    if (curve.empty())
        return;
    int total = 0;
    for (const auto& segment : curve)
        total = static_cast<int> (static_cast<float> (total) + segment.lengthSamples);
    // All lengths but the last are rounded down and the last takes what remains, so the sum is
    // exactly the width. Lengths 1, 1, 1 in a width of 100 become 33, 33 and 34. If the total is
    // 0, the last segment gets the whole width.
    int used = 0;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i)
    {
        const int length = total != 0 ? static_cast<int> (curve[i].lengthSamples * static_cast<float> (width)
                                                          / static_cast<float> (total))
                                      : 0;
        curve[i].lengthSamples = static_cast<float> (length);
        used += length;
    }
    curve.back().lengthSamples = static_cast<float> (width - used);
}

void FreeCurveEditor::refreshCurve()
{
    auto curve = readCurve();
    if (curve.empty())
    {
        // With no segments, painting stops after the grid and the mouse handlers do nothing.
        segments.clear();
        return;
    }
    fitLengths (curve, curveWidth());
    segments = std::move (curve);
}

void FreeCurveEditor::setCurve (const Curve& curve)
{
    if (curve.empty())
        return;
    // Pending parameter changes are flushed before the new transaction opens, so that they do not
    // become part of this step.
    matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.beginNewTransaction();
    // The undo manager keeps the action after this call and may run it when the editor is gone.
    // The curve is then still set, and only the refresh of the view is left out.
    const juce::Component::SafePointer<FreeCurveEditor> view (this);
    const auto apply = [set = curveSetter(), view] (int key, Curve value) {
        set (key, value);
        if (view != nullptr)
        {
            view->refreshCurve();
            view->repaint();
        }
    };
    // The undo manager takes ownership of the action and performs it at once. The curve read here
    // is the one undoing goes back to.
    processor->undoManager.perform (new V2UndoableAction<Curve> (curveKey, curve, readCurve(), apply, apply));
}

juce::Point<int> FreeCurveEditor::snapToGrid (juce::Point<int> pointer) const noexcept
{
    const int w = curveWidth();
    const int xr = pointer.x - inset;
    const int q = w / 4;
    const int half = w / 2;
    if (std::abs (xr - (half + q)) < snapReach)
        pointer.x = half + q + 15;
    else if (std::abs (xr - half) < snapReach)
        pointer.x = half + inset;
    else if (std::abs (xr - q) < snapReach)
        pointer.x = q + 5;
    // yToLevel reads this height as level 0.5: with a curve height of 100 it is 50 plus the inset.
    const int middle = curveHeight() / 2 + inset;
    if (std::abs (pointer.y - middle) < snapReach)
        pointer.y = middle;
    return pointer;
}

void FreeCurveEditor::setVisible (bool shouldBeVisible)
{
    CurveEditorBase::setVisible (shouldBeVisible);
    // Read again here because the curve may have changed while the editor was hidden.
    refreshCurve();
}

void FreeCurveEditor::resized()
{
    updateLayoutMetrics();
    // The lengths are pixels of the old width and have to be scaled to the new one. Reading the
    // stored curve also discards a drag that is still under way.
    refreshCurve();
}

void FreeCurveEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    paintGrid (g);
    if (segments.empty())
        return;
    const auto colour = getColour (colourKey);
    auto trace = traceCurve ({});
    const auto h = static_cast<float> (curveHeight());
    const auto sum = static_cast<float> (truncatedLength (static_cast<int> (segments.size())));
    const juce::Point<float> end (sum + static_cast<float> (inset), levelToY (segments.back().finalValue));

    // The fill runs under the curve down to the zero line, closed below
    // the end handle.
    const float bottom = levelToY (0.0f);
    juce::Path fill;
    fill.startNewSubPath (static_cast<float> (inset), bottom);
    for (const auto& column : trace.columns)
        fill.lineTo (column);
    fill.lineTo (end);
    fill.lineTo (end.x, bottom);
    fill.closeSubPath();
    // Replaces the fill that came with the trace, so paintOverCurve below is handed the closed one
    // as well.
    trace.fill = fill;
    g.setGradientFill (juce::ColourGradient::vertical (colour.withAlpha (0.3f), 0.0f, backgroundColour.withAlpha (0.3f), h));
    g.fillPath (trace.fill);
    g.setColour (colour);
    g.strokePath (trace.stroke, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto handle = [&g, &colour, this] (juce::Point<float> centre) {
        const auto box = juce::Rectangle<float> (12.0f, 12.0f).withCentre (centre);
        g.setColour (getColour ("componentBackground"));
        g.fillEllipse (box);
        g.setColour (colour);
        g.drawEllipse (box, 2.0f);
    };
    // Each segment draws the handle at its start; the end of the last segment has its own handle,
    // drawn after the closing line so that it lies on top.
    for (std::size_t k = 0; k < segments.size(); ++k)
        handle ({ static_cast<float> (pointX (static_cast<int> (k))), levelToY (segments[k].initialValue) });

    // The trace can be without columns, for instance when there is no width; the closing line then
    // starts from the first point.
    const auto last = trace.columns.empty() ? juce::Point<float> (static_cast<float> (inset), levelToY (segments.front().initialValue))
                                            : trace.columns.back();
    g.setColour (colour);
    // Bridges the gap between the last traced column and the end handle: in a width of 200 the
    // columns reach 199 at most, while the end lies at 200. The maximum keeps the line from
    // running backwards.
    g.drawLine (last.x, last.y, juce::jmax (end.x, last.x), end.y, 2.0f);
    handle (end);
    paintOverCurve (g, trace, end);
}

void FreeCurveEditor::mouseDown (const juce::MouseEvent& event)
{
    dragMode = none;
    selectedIndex = -1;
    mouseDownPosition = event.position;
    if (segments.empty())
        return;
    // The transaction opens at the press, so whatever the gesture leads to on release becomes one
    // undo step.
    matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.beginNewTransaction();

    const bool doubleClick = event.getNumberOfClicks() >= 2;
    const int n = static_cast<int> (segments.size());
    // Points are tried before segments, as every handle also lies over a segment. selectedIndex is
    // a point's index here but a segment's index in a curvature drag.
    if (const int p = findPoint (event.x, event.y); p >= 0)
    {
        selectedIndex = p;
        // The two outer points can be dragged but not removed, even by a double click. After a
        // removal or an insertion dragMode stays at none, so moving on changes nothing more until
        // the release stores the result.
        if (p == 0)
            dragMode = firstPoint;
        else if (p == n)
            dragMode = lastPoint;
        else if (doubleClick)
            removePoint (p);
        else
            dragMode = innerPoint;
        return;
    }
    if (doubleClick)
    {
        insertPoint (event.x, event.y);
        return;
    }
    selectedIndex = findSegment (event.x);
    if (selectedIndex >= 0)
    {
        dragMode = curvature;
        startCurvature = segments[static_cast<std::size_t> (selectedIndex)].curvature;
    }
}

// Valid for inner points only, 1 to n - 1. The segment before the point absorbs the one after it
// and keeps its own curvature, so lengths 30 and 20 become one of 50 and the total stays the same.
void FreeCurveEditor::removePoint (int p)
{
    auto& before = segments[static_cast<std::size_t> (p - 1)];
    const auto& removed = segments[static_cast<std::size_t> (p)];
    before.finalValue = removed.finalValue;
    before.lengthSamples += removed.lengthSamples;
    segments.erase (segments.begin() + p);
    selectedIndex = p - 1;
    repaint();
}

void FreeCurveEditor::insertPoint (int x, int y)
{
    // Outside every segment (the margins) there is nothing to split.
    const int m = findSegment (x);
    if (m < 0 || curveHeight() <= 0)
        return;
    // Counted from the start of the segment: a click 70 into the curve, on a segment of length 100
    // that starts at 40, gives a first part of 30 and leaves 70. The first part is straight, while
    // the second keeps the old curvature.
    const int split = x - inset - truncatedLength (m);
    const float v = 1.0f - static_cast<float> (y - inset) / static_cast<float> (curveHeight());
    auto& old = segments[static_cast<std::size_t> (m)];
    const MultiSegmentEnvelopeGenerator::SegmentDescriptor first { old.initialValue, v, 0.0f, static_cast<float> (split) };
    old.initialValue = v;
    old.lengthSamples -= static_cast<float> (split);
    // The insertion may move the vector's storage, so the old segment has to be changed before it,
    // and its reference must not be used afterwards.
    segments.insert (segments.begin() + m, first);
    selectedIndex = m + 1;
    repaint();
}

void FreeCurveEditor::mouseDrag (const juce::MouseEvent& event)
{
    // Movement below the threshold is ignored, so a slightly shaky click leaves the curve as it
    // was.
    if (dragMode == none || segments.empty() || ! passesDragThreshold (mouseDownPosition, event.position))
        return;
    const auto snapped = snapToGrid (event.getPosition());
    const float v = yToLevel (snapped.y);
    switch (dragMode)
    {
        case firstPoint:
            segments.front().initialValue = v;
            break;
        case lastPoint:
            segments.back().finalValue = v;
            break;
        case innerPoint:
        {
            const int p = selectedIndex;
            auto& before = segments[static_cast<std::size_t> (p - 1)];
            auto& after = segments[static_cast<std::size_t> (p)];
            const int xr = snapped.x - inset;
            // The point moves sideways only between its neighbours, so no length falls below 0;
            // further out only its level follows. With neighbours at 0 and 100, moving from 40 to
            // 55 gives a difference of 15 and lengths of 55 and 45, still 100 together.
            if (pointX (p - 1) - inset <= xr && xr <= pointX (p + 1) - inset)
            {
                const auto d = static_cast<float> (xr - (pointX (p) - inset));
                after.lengthSamples -= d;
                before.lengthSamples += d;
            }
            // Both sides get the same level, so the curve has no jump at the point.
            after.initialValue = v;
            before.finalValue = v;
            break;
        }
        case curvature:
        {
            auto& segment = segments[static_cast<std::size_t> (selectedIndex)];
            // Worked out from the curvature and position at the press, so repeated moves do not
            // add up. The unsnapped pointer is used, as the grid has no meaning for a curvature.
            segment.curvature = draggedCurvature (startCurvature, event.position.y - mouseDownPosition.y,
                                                  segment.finalValue < segment.initialValue);
            break;
        }
        default:
            return;
    }
    repaint();
}

void FreeCurveEditor::mouseUp (const juce::MouseEvent&)
{
    dragMode = none;
    if (segments.empty())
        return;
    auto held = readCurve();
    auto fitted = held;
    // The stored curve is scaled the same way as the working copy was; otherwise the difference
    // between stored and pixel lengths would look like an edit.
    fitLengths (fitted, curveWidth());
    if (freeCurveEditor::sameCurve (fitted, segments))
        return;   // a click that changed nothing records no step
    const juce::Component::SafePointer<FreeCurveEditor> view (this);
    const auto apply = [set = curveSetter(), view] (int key, Curve value) {
        set (key, value);
        if (view != nullptr)
        {
            view->refreshCurve();
            view->repaint();
        }
    };
    // The new curve is stored with its pixel lengths, which refreshCurve scales to the width again
    // when reading. The old one goes in unscaled, so undoing brings back exactly what was stored.
    processor->undoManager.perform (new V2UndoableAction<Curve> (curveKey, segments, std::move (held), apply, apply));
}

} // namespace vost
