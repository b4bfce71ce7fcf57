/*
 * Draws one envelope as a curve of four stages, turns mouse drags into new shapes for the
 * processor and runs a marker along the curve for held notes. A press opens the undo transaction
 * and keeps the old shape, drag steps edit the segments and hand them to the processor, and the
 * release records the shape change and ends the gestures, so the three depend on that order.
 * Painting also feeds the markers: it stores the segment widths under the marker lock, and the
 * timer thread uses them to turn stage times into pixel steps. The widths stay zero until the
 * first complete paint.
 */
#include "editor/curves/EnvelopeEditor.h"

#include "editor/curves/MatrixUndo.h"
#include "editor/framework/Colours.h"
#include "plugin/CalveronAudioProcessor.h"

#include <algorithm>
#include <cmath>

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

namespace envelopeEditor
{
constexpr std::uint8_t markerVelocity = 64;
// Appended to "EG1" and the like, hence the leading space: "EG1 attack". The order must match the
// Stage enum, whose values index the parameters found by these names.
constexpr const char* stageNames[] { " attack", " decay", " sustain", " release" };
constexpr int stages = 4;

float trunc (float value)
{
    return std::trunc (value);
}

// Whether two curves differ in what no parameter holds: levels and bends.
bool sameShape (const CurveEditorBase::Curve& a, const CurveEditorBase::Curve& b)
{
    // The four-iterator form also finds curves of different segment counts unequal. Values are
    // compared exactly, and lengthSamples is left out because the stage parameters account for the
    // lengths.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y) {
        return x.initialValue == y.initialValue && x.finalValue == y.finalValue && x.curvature == y.curvature;
    });
}

// The shape's half of a drag's undo step, in the transaction the drag's
// parameter changes are in.
void recordShapeChange (CalveronAudioProcessor& processor, int egIndex, CurveEditorBase::Curve before,
                        const juce::Component::SafePointer<EnvelopeEditor>& view)
{
    // Read back from the processor rather than taken from the view, so the record holds the shape
    // the processor really kept. An empty earlier shape means there is nothing to go back to.
    auto after = processor.getEnvelopeCurve (egIndex);
    if (before.empty() || sameShape (before, after))
        return;
    // Undo may run long after the editor is gone: the safe pointer is then null, and only the
    // processor's shape is set.
    const auto apply = [owner = &processor, view] (int index, CurveEditorBase::Curve shape) {
        owner->setEnvelopeShape (index, shape);
        if (view != nullptr)
            view->updateSegments();
    };
    processor.undoManager.perform (
        new V2UndoableAction<CurveEditorBase::Curve> (egIndex, std::move (after), std::move (before), apply, apply));
}
} // namespace envelopeEditor

EnvelopeEditor::EnvelopeEditor (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                int index)
    : CurveEditorBase (editorToUse, processorToUse), egIndex (index), background (getColour ("componentBackground"))
{
    setName ("EG" + juce::String (egIndex + 1) + " curve");
    auto* tree = processor->getValueTreeState();
    const auto prefix = "EG" + juce::String (egIndex + 1);
    for (int stage = 0; stage < envelopeEditor::stages; ++stage)
    {
        stageParameters[static_cast<std::size_t> (stage)] = tree->getParameter (prefix + envelopeEditor::stageNames[stage]);
        // The assertion stops debug builds only. Elsewhere a missing parameter stays null, which
        // is why each later use tests the pointer.
        jassert (stageParameters[static_cast<std::size_t> (stage)] != nullptr);
    }
    legatoParameter = tree->getParameter (prefix + " legato");
}

EnvelopeEditor::~EnvelopeEditor()
{
    // Before anything the timer's callback touches goes (and without the
    // marker lock, which the callback takes).
    juce::HighResolutionTimer::stopTimer();
}

void EnvelopeEditor::addListener (Listener* listener)
{
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);
}

void EnvelopeEditor::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void EnvelopeEditor::updateSegments()
{
    // At a curve width of 400, b is 98, and a parameter at 0.5 makes its stage 49 pixels long.
    // Four stages at full length take 4 x 0.245 = 0.98 of the width, so the curve fits at any
    // setting.
    const auto b = static_cast<float> (static_cast<double> (curveWidth()) * fullScale);
    if (! (b > 0.0f))
    {
        repaint();
        return;
    }
    // This replaces the whole curve, including the lengths set by an earlier call, so the pixel
    // lengths have to be worked out again below.
    segments = processor->getEnvelopeCurve (egIndex);
    if (segments.empty())
        return;
    if (segments.size() >= static_cast<std::size_t> (envelopeEditor::stages))
    {
        const auto normalised = [this] (int stage) {
            auto* parameter = stageParameters[static_cast<std::size_t> (stage)];
            return parameter != nullptr ? parameter->getValue() : 0.0f;
        };
        segments[attack].lengthSamples = juce::jmax (0.0f, normalised (attack) * b);
        segments[decay].lengthSamples = juce::jmax (0.0f, normalised (decay) * b);
        segments[sustain].lengthSamples = b;
        segments[release].lengthSamples = juce::jmax (0.0f, normalised (release) * b);
    }
    repaint();
}

void EnvelopeEditor::setVisible (bool shouldBeVisible)
{
    CurveEditorBase::setVisible (shouldBeVisible);
    // Reloading here picks up changes made to the curve or its parameters while the editor was
    // hidden.
    updateSegments();
}

void EnvelopeEditor::resized()
{
    updateLayoutMetrics();
    updateSegments();
}

void EnvelopeEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);
    paintGrid (g);
    // The stage indexes used below need four segments; with fewer, or with no width, only the
    // background and grid are drawn.
    if (segments.size() < static_cast<std::size_t> (envelopeEditor::stages) || curveWidth() <= 0)
        return;

    const auto eg = getColour ("eg");
    const float len0 = segments[attack].lengthSamples;
    const float len1 = segments[decay].lengthSamples;
    const float len2 = segments[sustain].lengthSamples;
    const float len3 = segments.back().lengthSamples;
    // The middles of the three stages that can be bent. Lengths of 40, 20, 98 and 60 give columns
    // 20, 50 and 188; the sustain gets none.
    const std::vector<int> markColumns { static_cast<int> (len0 * 0.5f), static_cast<int> (len1 * 0.5f + len0),
                                         static_cast<int> (len3 * 0.5f + (len0 + len1 + len2)) };
    auto trace = traceCurve (markColumns);

    const float sum = static_cast<float> (truncatedLength (static_cast<int> (segments.size())));
    const float endY = levelToY (segments.back().finalValue);
    trace.fill.lineTo (sum + static_cast<float> (inset), endY);
    trace.fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient::vertical (eg.withAlpha (0.3f), 0.0f, background.withAlpha (0.3f),
                                                       static_cast<float> (curveHeight())));
    g.fillPath (trace.fill);
    g.setColour (eg);
    g.strokePath (trace.stroke, juce::PathStrokeType (2.0f));

    // Filling with the background colour before drawing the ring hides the curve's line inside the
    // handle.
    const auto handle = [&g, &eg, this] (float x, float y) {
        g.setColour (getColour ("componentBackground"));
        g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
        g.setColour (eg);
        g.drawEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f, 2.0f);
    };
    const float x0 = static_cast<float> (inset);
    handle (x0, levelToY (segments[attack].initialValue));
    // Each length is cut to whole pixels before adding: 40.7 and 20.6 put the third handle at 60,
    // not at 61.
    handle (envelopeEditor::trunc (len0) + x0, levelToY (segments[decay].initialValue));
    handle (envelopeEditor::trunc (len0) + envelopeEditor::trunc (len1) + x0, levelToY (segments[sustain].initialValue));

    const auto last = trace.columns.empty() ? juce::Point<float> (x0, levelToY (segments[attack].initialValue))
                                            : trace.columns.back();
    // The end handle never lies left of the last traced column, so the closing line cannot run
    // backwards.
    const float endX = juce::jmax (sum + x0, last.x);
    g.setColour (eg);
    g.drawLine (last.x, last.y, endX, endY, 2.0f);
    handle (endX, endY);

    // The timer thread moves the markers and reads the widths, so both are used under the lock
    // from here to the end of the paint.
    const juce::ScopedLock lock (markerLock);
    // Stored before the early return below, so that the widths are ready when a note starts the
    // timer. Marker positions are pixels measured along these widths.
    segmentWidths = { envelopeEditor::trunc (len0), envelopeEditor::trunc (len1), envelopeEditor::trunc (len2), len3 };
    if (! juce::HighResolutionTimer::isTimerRunning() || trace.columns.empty())
        return;
    const auto lastColumn = static_cast<int> (trace.columns.size()) - 1;
    g.setColour (getColour ("highlight"));
    for (auto slot = markers.head; slot != HeldNotes::noEntry; slot = markers.entries[slot].next)
    {
        const auto& entry = markers.entries[slot];
        // A marker may have stepped past the traced curve; it is then drawn on the last column.
        const int column = juce::jlimit (0, lastColumn, static_cast<int> (entry.displayValue));
        auto& point = drawingPoints[slot];
        point = trace.columns[static_cast<std::size_t> (column)];
        // A marker still at 0 has not taken its first step and is not drawn.
        if (entry.displayValue > 0.0f)
            g.fillEllipse (point.x - 6.0f, point.y - 6.0f, 12.0f, 12.0f);
    }
}

void EnvelopeEditor::mouseDown (const juce::MouseEvent& event)
{
    // Changes still pending from before the press go into the old transaction; flushed after the
    // next line, they would be undone together with this drag.
    matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.beginNewTransaction();
    // Each drag step hands over the whole curve, so all four parameters get a gesture, whichever
    // handle is held. mouseUp ends the same four.
    for (auto* parameter : stageParameters)
        if (parameter != nullptr)
            parameter->beginChangeGesture();

    lastDragPosition = event.position;
    downPosition = event.position;
    dragMode = none;
    shapeAtPress = processor->getEnvelopeCurve (egIndex);
    const int x = event.x;
    const int p = findPoint (x, event.y);
    if (p >= 0)
    {
        selectedIndex = p;
        if (p == 0)
            dragMode = firstPoint;
        else if (p == static_cast<int> (segments.size()))
            dragMode = lastPoint;
        else if (p != release)
            dragMode = innerPoint;
        // Point 3 arrives here with dragMode still none. Returning keeps the press from being
        // taken as a bend of the segment beneath it.
        return;
    }
    selectedIndex = findSegment (x);
    if (selectedIndex >= 0 && selectedIndex != sustain)
    {
        dragMode = curvature;
        startCurvature = segments[static_cast<std::size_t> (selectedIndex)].curvature;
    }
}

void EnvelopeEditor::mouseDrag (const juce::MouseEvent& event)
{
    // lastDragPosition moves only when a step is applied, so moves too small to pass the threshold
    // add up until they do.
    if (dragMode == none || segments.size() < static_cast<std::size_t> (envelopeEditor::stages)
        || ! passesDragThreshold (lastDragPosition, event.position))
        return;

    const int w = curveWidth();
    const float v = yToLevel (event.y);
    const auto maxLength = static_cast<float> (static_cast<double> (w) * fullScale);
    const int xr = event.x - inset;
    auto& last = segments.back();

    switch (dragMode)
    {
        case firstPoint:
            segments.front().initialValue = v;
            break;
        case innerPoint:
        {
            // With four segments p is 1 or 2, since mouseDown sorts out the other points, so the
            // segments on both sides exist.
            const int p = selectedIndex;
            auto& before = segments[static_cast<std::size_t> (p - 1)];
            auto& after = segments[static_cast<std::size_t> (p)];
            // The length follows only while the pointer is between the neighbouring points;
            // outside them just the level moves. With the point at column 40 and the pointer at
            // 55, a length of 40 becomes 55.
            if (pointX (p - 1) - inset <= xr && xr <= pointX (p + 1) - inset)
                before.lengthSamples = juce::jmin (before.lengthSamples + static_cast<float> (xr - (pointX (p) - inset)),
                                                   maxLength);
            // Both segments meeting at the point take the same level, or the curve would jump
            // there.
            after.initialValue = v;
            before.finalValue = v;
            // Point 2 sets the level of the whole sustain: its end and the release's start follow,
            // which keeps the sustain flat and joined to the release.
            if (p == sustain)
            {
                segments[sustain].finalValue = v;
                segments[release].initialValue = v;
            }
            segments[sustain].lengthSamples = maxLength;
            break;
        }
        case lastPoint:
        {
            // The column where the release starts. With s at 158, a pointer at 218 gives a release
            // of 60 pixels; left of s or beyond the width the length stays as it was.
            const int s = truncatedLength (static_cast<int> (segments.size()) - 1);
            if (xr - s >= 0 && xr <= w)
                last.lengthSamples = juce::jmin (static_cast<float> (xr - s), maxLength);
            last.finalValue = 0.0f;
            segments[sustain].lengthSamples = maxLength;
            break;
        }
        case curvature:
        {
            auto& segment = segments[static_cast<std::size_t> (selectedIndex)];
            // Works from the bend at the press and the whole distance since then, not from the
            // last step, so returning to the press height passes a distance of zero.
            segment.curvature = draggedCurvature (startCurvature, event.position.y - downPosition.y,
                                                  segment.finalValue < segment.initialValue);
            break;
        }
        default:
            return;
    }

    processor->setEnvelopeCurve (egIndex, segments, w, 0.0);
    lastDragPosition = event.position;
    repaint();
}

void EnvelopeEditor::mouseUp (const juce::MouseEvent&)
{
    // A listener may delete this editor: what the rest needs is copied first.
    auto& owner = *processor;
    const auto parameters = stageParameters;
    const int index = egIndex;
    auto before = std::move (shapeAtPress);
    // Leaves the member certainly empty after the move, so a release without a new press records
    // no shape.
    shapeAtPress.clear();
    const juce::Component::SafePointer<EnvelopeEditor> view (this);
    // Notices when a listener deletes this editor: callChecked then stops calling out, and the
    // last line leaves the member alone.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [] (Listener& l) { l.envelopeEdited(); });
    // The parameters the drag changed go into its transaction now, then the
    // levels and bends, so undo puts all of it back in one step.
    matrixUndo::flushParameterChanges (owner);
    envelopeEditor::recordShapeChange (owner, index, std::move (before), view);
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->endChangeGesture();
    if (! checker.shouldBailOut())
        dragMode = none;
}

float EnvelopeEditor::stageMilliseconds (int stage) const
{
    auto* parameter = stageParameters[static_cast<std::size_t> (stage)];
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

void EnvelopeEditor::noteOn (int channel, int note)
{
    // Started before the lock is taken, because the timer's callback takes the same lock.
    if (! juce::HighResolutionTimer::isTimerRunning())
        juce::HighResolutionTimer::startTimer (timerMilliseconds);
    const bool legato = legatoParameter != nullptr && legatoParameter->getValue() > 0.0f;
    const juce::ScopedLock lock (markerLock);
    // Under legato the marker already running carries on, and the new note gets none.
    if (legato && markers.count > 0)
        return;
    const auto c = static_cast<std::uint8_t> (channel);
    const auto n = static_cast<std::uint8_t> (note);
    markers.addNote (c, n, envelopeEditor::markerVelocity);
    markers.setNoteValue (c, n, attack, 0.0f);
}

void EnvelopeEditor::noteOff (int channel, int note)
{
    const juce::ScopedLock lock (markerLock);
    // The marker jumps to the start of the release from whichever stage it is in: widths of 40, 20
    // and 98 put it at 158.
    const float releaseStart = segmentWidths[attack] + segmentWidths[decay] + segmentWidths[sustain];
    markers.setNoteValue (static_cast<std::uint8_t> (channel), static_cast<std::uint8_t> (note), release, releaseStart);
}

void EnvelopeEditor::allNotesOff()
{
    {
        // The lock is released before the timer stops: stopTimer waits for a running callback, and
        // that callback may be waiting for this lock.
        const juce::ScopedLock lock (markerLock);
        markers.clear();
    }
    juce::HighResolutionTimer::stopTimer();
    repaint();
}

void EnvelopeEditor::hiResTimerCallback()
{
    advanceMarkers();
}

void EnvelopeEditor::advanceMarkers()
{
    // Positions are collected under the lock and posted after it is released. Each pass of the
    // loop adds at most one, so one place per slot is enough.
    std::array<int, HeldNotes::capacity> posted {};
    int count = 0;
    {
        const juce::ScopedLock lock (markerLock);
        const auto w = segmentWidths;
        const float releaseStart = w[attack] + w[decay] + w[sustain];
        const float end = releaseStart + w[release];
        // Oldest first, as the table lists them.
        std::array<std::uint8_t, HeldNotes::capacity> slots {};
        int held = 0;
        for (auto slot = markers.head; slot != HeldNotes::noEntry; slot = markers.entries[slot].next)
            slots[static_cast<std::size_t> (held++)] = slot;
        for (int k = held - 1; k >= 0; --k)
        {
            const auto& entry = markers.entries[slots[static_cast<std::size_t> (k)]];
            int stage = entry.displayState;
            // For a marker in the sustain the resulting step has no effect, as that branch sets
            // the position itself.
            const float t = stageMilliseconds (juce::jlimit (0, 3, stage));
            // A stage 40 pixels wide that lasts 100 ms gives 40 x 33.33 / 100, about 13.3 pixels a
            // tick. A time of zero gives no step instead of a division by zero.
            const float step = t > 0.0f ? w[static_cast<std::size_t> (juce::jlimit (0, 3, stage))] * millisecondsPerTick / t
                                        : 0.0f;
            float p = entry.displayValue + step;
            // A marker changes stage at most once a tick and keeps its overshoot: with an attack
            // of 40 pixels, a position of 45 enters the decay at 45. On the tick after reaching
            // the sustain it goes straight to the sustain's end.
            if (stage == attack && p >= w[attack])
                stage = decay;
            else if (stage == decay && p >= w[attack] + w[decay])
                stage = sustain;
            else if (stage == sustain)
                p = releaseStart;
            else if (stage == release && p >= end)
            {
                markers.removeNote (entry.channel, entry.note);
                // The removed marker is posted too, so that a repaint wipes it from the curve.
                posted[static_cast<std::size_t> (count++)] = static_cast<int> (p);
                break;
            }
            // A marker that waits at the sustain's end needs no repaint.
            const bool moved = stage != entry.displayState || p != entry.displayValue;
            markers.setNoteValue (entry.channel, entry.note, stage, p);
            if (moved)
                posted[static_cast<std::size_t> (count++)] = static_cast<int> (p);
        }
    }
    for (int i = 0; i < count; ++i)
        postMessage (new AsyncTimerMessage (posted[static_cast<std::size_t> (i)]));
}

void EnvelopeEditor::handleMessage (const juce::Message& message)
{
    // The position in the message is not read: paint takes the current ones from the marker table.
    if (dynamic_cast<const AsyncTimerMessage*> (&message) != nullptr && editor != nullptr)
        repaint();
}

std::vector<EnvelopeEditor::Marker> EnvelopeEditor::getMarkers() const
{
    const juce::ScopedLock lock (markerLock);
    std::vector<Marker> result;
    for (int k = 0; k < markers.count; ++k)
    {
        const auto& entry = markers.oldestFirst (k);
        result.push_back ({ entry.channel, entry.note, entry.displayState, entry.displayValue });
    }
    return result;
}

std::array<float, 4> EnvelopeEditor::getSegmentWidths() const
{
    // Under the lock, the four widths returned come from the same paint.
    const juce::ScopedLock lock (markerLock);
    return segmentWidths;
}

} // namespace vost

#pragma GCC diagnostic pop
