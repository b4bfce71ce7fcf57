#pragma once

// The base of the curve editors (envelope, LFO shape, transform curve): a
// curve of segments whose lengths are pixels, drawn inside a 10-pixel inset
// through the same segment runner the synth steps, so the picture shows
// exactly the shapes the synth plays. It gives the editors their geometry,
// the grid, the traced curve (one runner step per pixel column), the hit
// test for points and segments, the drag threshold and the curvature drag.
// An editor derives from it, fills `segments` and decides what a drag does.
//
// Geometry: W = width - 20 and H = height - 20 (never below 0); a level v
// (0 bottom, 1 top) lies at y = (1 - v) H + 10; point k (the start of
// segment k, the end of segment k - 1; point n the end of the last) lies at
// x = 10 + the sum of the truncated lengths before it.
//
// Threads: message thread only.

#include "editor/framework/ComponentHelper.h"
#include "editor/framework/UndoableAction.h"
#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

#include <functional>
#include <vector>

namespace vost
{

class CurveEditorBase : public V2ComponentHelper
{
public:
    using Curve = MultiSegmentEnvelopeGenerator::Curve;

    static constexpr int inset = 10;
    // A point is hit within 23 pixels across and less than 24 up or down.
    static constexpr int hitReachX = 23;
    static constexpr int hitReachY = 24;
    // A drag step applies once the pointer moved this far (squared pixels)
    // from the last applied step.
    static constexpr float dragThresholdSquared = 6.0f;
    static constexpr float curvatureLimit = 2.0f;

    CurveEditorBase (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);

    int curveWidth() const noexcept { return juce::jmax (0, getWidth() - 2 * inset); }
    int curveHeight() const noexcept { return juce::jmax (0, getHeight() - 2 * inset); }
    float levelToY (float level) const noexcept;
    // The level at a pointer's y, limited to 0 .. 1 (0 while H is 0).
    float yToLevel (int y) const noexcept;
    // x of point k (10 + the truncated lengths before it).
    int pointX (int k) const noexcept;
    // The sum of the truncated lengths of segments [0, count).
    int truncatedLength (int count) const noexcept;

    // The first point hit at the pointer, or -1.
    int findPoint (int x, int y) const noexcept;
    // The first segment whose span (both ends included) holds the pointer's
    // x, or -1.
    int findSegment (int x) const noexcept;
    static bool passesDragThreshold (juce::Point<float> from, juce::Point<float> to) noexcept;
    // The curvature after a vertical drag of distance pixels (downward
    // positive), the one rule of every curve editor: d = 0.02 x the distance
    // taken to whole pixels (so the curvature moves smoothly: 20 px give
    // d = 0.4, 50 px d = 1), negated on a falling segment, cubed and taken
    // from the start, within -2 .. 2.
    static float draggedCurvature (float startCurvature, float distance, bool falling) noexcept;

    // One pixel "textDark" lines: across the middle, down at a quarter, a
    // half and three quarters of the width, and along the bottom.
    void paintGrid (juce::Graphics&) const;

    // The curve traced from segment 0, one runner step per column, while
    // the column is below W and until the runner wraps: the stroke path
    // (with a circle of diameter 4 at each of markColumns), the fill path
    // (from (0, H) along the curve) and the points of the columns.
    struct Trace
    {
        juce::Path stroke;
        juce::Path fill;
        std::vector<juce::Point<float>> columns;
    };
    Trace traceCurve (const std::vector<int>& markColumns);

    Curve segments;

protected:
    MultiSegmentEnvelopeGenerator previewRunner;
};

// A freely drawn curve whose segment lengths only matter as proportions (an
// LFO's cycle, a transform curve): stretched over W, its points dragged with
// the grid snapping, its segments bent, points inserted and removed with a
// double click. The processor hears of a gesture at mouse-up, as one undo
// record holding both curves; a gesture that changed nothing records none.
// The record reaches the view only through a safe pointer, so undo and redo
// work after the editor was closed, and the view shows the processor's curve
// after either.
//
// A derived editor says where its curve lives (readCurve, curveSetter), which
// colour it is drawn in, and may draw over the curve (paintOverCurve).
class FreeCurveEditor : public CurveEditorBase
{
public:
    enum DragMode { none = 0, firstPoint = 1, lastPoint = 2, innerPoint = 3, curvature = 4 };
    static constexpr int snapReach = 6;

    FreeCurveEditor (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int curveKey,
                     const juce::String& colourKey);

    // The processor's curve, fitted to W (no repaint of its own).
    void refreshCurve();
    // Installs a curve in the processor and shows it (no undo step).
    void setCurve (const Curve& curve);

    // Lengths fitted to width: each but the last trunc(length x width / T),
    // T the lengths' sum truncated after each addition; the last the rest.
    static void fitLengths (Curve& curve, int width);
    // The pointer snapped to the grid lines paint draws.
    juce::Point<int> snapToGrid (juce::Point<int> pointer) const noexcept;

    void setVisible (bool shouldBeVisible) override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    int getDragMode() const noexcept { return dragMode; }
    int getSelectedIndex() const noexcept { return selectedIndex; }

    const int curveKey;
    const juce::String colourKey;

protected:
    virtual Curve readCurve() const = 0;
    // Applies a curve to the processor for an undo record: it may not hold
    // the view (the view may be gone when the record runs).
    virtual V2UndoableAction<Curve>::Apply curveSetter() const = 0;
    // Drawn after the curve and its handles; end is the end handle's centre.
    virtual void paintOverCurve (juce::Graphics&, const Trace&, juce::Point<float> /*end*/) {}

    juce::Colour backgroundColour;

private:
    void insertPoint (int x, int y);
    void removePoint (int p);

    int dragMode = none;
    int selectedIndex = -1;
    float startCurvature = 0.0f;
    juce::Point<float> mouseDownPosition;
};

} // namespace vost
