// The envelope curve editor and panel on a real processor, without a
// window: the curve's geometry from the stage parameters, the drags (sustain
// level, release length, curvature, threshold) with one undo step per drag,
// the note markers moved by the timer's steps, the panel's MIDI and
// parameter hand-over, and a longer attack drawn with the mouse being heard.

#include "EditorTestSupport.h"

#include "editor/curves/EnvelopeEditor.h"
#include "editor/curves/MatrixUndo.h"
#include "editor/panels/Envelope.h"
#include "synth/modulation/ModulationSlots.h"

#include <cmath>

namespace
{

// Drives an envelope curve editor with made-up mouse events and checks the result in its segments,
// in the processor's parameters and curve, and in the undo history. The fixture opens the shell
// editor, then builds a bare curve on envelope 0, the one the EG1 parameters belong to. A test
// sets parameters, calls updateSegments so that the geometry follows, takes handle positions from
// point(), and sends press, dragTo and release in that order. The marker tests also paint once,
// because the steps use the widths that paint stores. The panel fixture adds a whole envelope
// panel, and the last test listens to the processor's output.
class Envelope : public vost::test::EditorFixture
{
protected:
    // The curve gets the width less 20 pixels, so 420 leaves W = 400. A stage at full scale takes
    // b = 0.245 x 400 = 98 pixels. Changing the width changes the pixel counts the tests expect.
    static constexpr int width = 420;    // W = 400, b = 98
    // With H = 100 one pixel of vertical drag is 0.01 of level, which is how the tests turn 20
    // pixels into 0.2.
    static constexpr int height = 120;   // H = 100

    std::unique_ptr<vost::EnvelopeEditor> curve;
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    // The position of the latest press. Every event carries it as its mouse-down position, so
    // offsets from the press come out right.
    juce::Point<float> down;

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        curve = std::make_unique<vost::EnvelopeEditor> (editor.get(), processor.get(), 0);
        curve->setBounds (0, 0, width, height);
    }

    void TearDown() override
    {
        // The curve was built with plain pointers to the editor and the processor, which the base
        // class destroys, so it has to go first. After a test that has already closed it this does
        // nothing.
        curve.reset();
        EditorFixture::TearDown();
    }

    juce::MouseEvent at (float x, float y, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { mouse, { x, y }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 curve.get(), curve.get(), now, down, now, 1, dragged };
    }

    void press (juce::Point<float> p)
    {
        // Stored before the event is built, because at() reads it as the mouse-down position.
        down = p;
        curve->mouseDown (at (p.x, p.y, false));
    }
    void dragTo (juce::Point<float> p) { curve->mouseDrag (at (p.x, p.y, true)); }
    // The event is marked as dragged even after a plain click, so a click looks like a drag with
    // no offset.
    void release (juce::Point<float> p) { curve->mouseUp (at (p.x, p.y, true)); }

    // Point k of the curve, where paint draws its handle.
    juce::Point<float> point (int k) const
    {
        // Four segments have five points. Points 0 to 3 are the starts of their segments; point 4
        // has no segment of its own and takes the final value of the last one. The list must not
        // be empty.
        const auto& s = curve->segments;
        const float level = k < static_cast<int> (s.size()) ? s[(size_t) k].initialValue : s.back().finalValue;
        return { static_cast<float> (curve->pointX (k)), curve->levelToY (level) };
    }

    void paintOnce()
    {
        // An off-screen image stands in for a window, so the paint code runs and stores its
        // segment widths.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        curve->paintEntireComponent (g, false);
    }
};

// The sustain has no time parameter but takes the same 98 pixels as a stage at full scale, so the
// four parts add up to 392 of 400, the 0.98 checked at the end point.
TEST_F (Envelope, AtFullScaleEachTimedStageAndTheSustainAre0245OfTheWidth)
{
    for (const char* id : { "EG1 attack", "EG1 decay", "EG1 release" })
        parameter (id)->setValueNotifyingHost (1.0f);
    curve->updateSegments();
    ASSERT_EQ (curve->segments.size(), 4u);
    for (const auto& segment : curve->segments)
        EXPECT_NEAR (segment.lengthSamples, 98.0f, 1e-3f);
    EXPECT_NEAR (curve->pointX (4) - vost::CurveEditorBase::inset, 0.98 * 400, 1.0);
}

TEST_F (Envelope, ANarrowEditorDrawsNothingAndDividesByNothing)
{
    // 20 pixels less the 20 taken by the insets leaves a curve width of exactly 0.
    curve->setBounds (0, 0, 20, 20);
    curve->updateSegments();
    paintOnce();
    EXPECT_EQ (curve->curveWidth(), 0);
    const auto trace = curve->traceCurve ({});
    EXPECT_TRUE (trace.columns.empty());
    // Zero-length segments still trace without a division by their length.
    curve->setBounds (0, 0, width, height);
    // Set by hand, past the parameters: each entry is start level, end level, bend and length.
    // Three lengths are 0 and only the sustain has its 98 pixels, so a division by a segment's
    // length would show up as a value that is not finite.
    curve->segments = { { 0.0f, 1.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f, 98.0f }, { 0.5f, 0.0f, 0.0f, 0.0f } };
    for (const auto& p : curve->traceCurve ({}).columns)
        ASSERT_TRUE (std::isfinite (p.y));
}

TEST_F (Envelope, DraggingTheDecaysEndMovesTheWholeSustainLevelInOneUndoStep)
{
    // Half way up, so that a rise of 0.2 stays inside the range and is not clamped.
    setPlain ("EG1 sustain", 0.5f);
    curve->updateSegments();
    const float sustainBefore = parameter ("EG1 sustain")->getValue();
    const auto attackBefore = parameter ("EG1 attack")->getValue();
    // Flush first, then clear: parameter changes from the set-up that are still waiting would
    // otherwise enter the history later and spoil the count of one step.
    vost::matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.clearUndoHistory();

    const auto p2 = point (2);
    press (p2);
    EXPECT_EQ (curve->getDragMode(), vost::EnvelopeEditor::innerPoint);
    dragTo (p2.translated (0.0f, -10.0f));
    dragTo (p2.translated (0.0f, -20.0f));   // 0.2 higher
    release (p2.translated (0.0f, -20.0f));

    const auto& s = curve->segments;
    // The sustain level is held in four places: the end of the decay, both ends of the sustain and
    // the start of the release. A drag has to move them together or the curve would break apart.
    EXPECT_NEAR (s[1].finalValue, s[2].initialValue, 1e-6f);
    EXPECT_NEAR (s[2].finalValue, s[2].initialValue, 1e-6f);
    EXPECT_NEAR (s[3].initialValue, s[2].initialValue, 1e-6f);
    EXPECT_GT (parameter ("EG1 sustain")->getValue(), sustainBefore + 0.1f);
    EXPECT_FLOAT_EQ (parameter ("EG1 attack")->getValue(), attackBefore);

    // The list has one entry for each undo transaction, so two drag events must still give a
    // single entry.
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_NEAR (parameter ("EG1 sustain")->getValue(), sustainBefore, 1e-4f);
}

// Levels and bends, the part of the curve no parameter holds.
std::vector<float> shapeOf (const vost::CurveEditorBase::Curve& curve)
{
    std::vector<float> values;
    // Three numbers per segment, twelve for the whole envelope. Lengths are left out because they
    // come from the time parameters, and the callers compare the lists exactly.
    for (const auto& s : curve)
        values.insert (values.end(), { s.initialValue, s.finalValue, s.curvature });
    return values;
}

TEST_F (Envelope, EveryHandleDragIsOneUndoStepThatUndoesAndRedoesWhole)
{
    // Long attack and decay times spread the handles, so the press in the middle of the attack
    // hits the curve's bend and not a point.
    setPlain ("EG1 attack", 1000.0f);
    setPlain ("EG1 decay", 1000.0f);
    setPlain ("EG1 sustain", 0.5f);
    curve->updateSegments();
    const struct
    {
        const char* what;
        int point;          // the handle pressed, or -1 for the middle of the attack
        // Negative values move up: -30 raises the start level by about 0.3, and 30 lowers the peak
        // by as much.
        float down;         // pixels the pointer moves down
        int mode;
    } cases[] {
        { "start level", 0, -30.0f, vost::EnvelopeEditor::firstPoint },
        { "peak level", 1, 30.0f, vost::EnvelopeEditor::innerPoint },
        { "sustain level", 2, -20.0f, vost::EnvelopeEditor::innerPoint },
        { "attack bend", -1, 40.0f, vost::EnvelopeEditor::curvature },
    };
    // Each case ends with a redo, so the next one starts from the changed curve. That is why the
    // state before the drag and the handle's position are read afresh in every round.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vost::matrixUndo::flushParameterChanges (*processor);
        processor->undoManager.clearUndoHistory();
        const auto before = processor->getEnvelopeCurve (0);
        const float sustainBefore = parameter ("EG1 sustain")->getValue();
        const auto from = c.point >= 0 ? point (c.point) : juce::Point<float> ((point (0).x + point (1).x) / 2.0f, 110.0f);
        press (from);
        ASSERT_EQ (curve->getDragMode(), c.mode);
        dragTo (from.translated (0.0f, c.down / 2.0f));
        dragTo (from.translated (0.0f, c.down));
        release (from.translated (0.0f, c.down));
        const auto after = processor->getEnvelopeCurve (0);
        // Without this check a drag that did nothing would pass the undo comparison below.
        ASSERT_NE (shapeOf (after), shapeOf (before));
        const float sustainAfter = parameter ("EG1 sustain")->getValue();

        EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);
        ASSERT_TRUE (processor->undoManager.undo());
        EXPECT_EQ (shapeOf (processor->getEnvelopeCurve (0)), shapeOf (before));
        EXPECT_NEAR (parameter ("EG1 sustain")->getValue(), sustainBefore, 1e-4f);
        // The view follows (the sustain level, a parameter, reaches it
        // through the envelope panel).
        EXPECT_EQ (curve->segments[0].initialValue, before[0].initialValue);
        EXPECT_EQ (curve->segments[1].initialValue, before[1].initialValue);
        EXPECT_EQ (curve->segments[0].curvature, before[0].curvature);

        ASSERT_TRUE (processor->undoManager.redo());
        EXPECT_EQ (shapeOf (processor->getEnvelopeCurve (0)), shapeOf (after));
        EXPECT_NEAR (parameter ("EG1 sustain")->getValue(), sustainAfter, 1e-4f);
    }

    // A click that moves nothing records nothing.
    vost::matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.clearUndoHistory();
    press (point (1));
    release (point (1));
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 0);
}

// The undo step must not lean on the curve component that recorded it. The component is destroyed
// before undo runs, so the result is read from the processor alone.
TEST_F (Envelope, UndoOfALevelDragWorksAfterTheEditorClosed)
{
    setPlain ("EG1 attack", 1000.0f);
    curve->updateSegments();
    vost::matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.clearUndoHistory();
    const auto before = processor->getEnvelopeCurve (0);
    const auto peak = point (1);
    press (peak);
    dragTo (peak.translated (0.0f, 30.0f));
    release (peak.translated (0.0f, 30.0f));
    curve.reset();
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (shapeOf (processor->getEnvelopeCurve (0)), shapeOf (before));
}

TEST_F (Envelope, TheEndPointSetsTheReleaseLengthOnlyAndKeepsItsLevelAtZero)
{
    setPlain ("EG1 release", 100.0f);
    curve->updateSegments();
    // Taken before the drag, since the end point moves with it and the expected length is counted
    // from the old place.
    const auto end = point (4);
    press (end);
    EXPECT_EQ (curve->getDragMode(), vost::EnvelopeEditor::lastPoint);
    dragTo (end.translated (-20.0f, -40.0f));
    release (end.translated (-20.0f, -40.0f));
    // The pointer also went up 40 pixels, which would be 0.4 of level if the end point followed it
    // vertically.
    EXPECT_EQ (curve->segments.back().finalValue, 0.0f);
    // The length is in pixels here: the dragged end, 20 to the left of the old one, less the start
    // of the release.
    EXPECT_NEAR (curve->segments.back().lengthSamples, end.x - 20.0f - curve->pointX (3), 1.0f);
}

TEST_F (Envelope, WhatAPressSelects)
{
    // A long release keeps the middle of that segment well away from the handles at its ends.
    setPlain ("EG1 release", 5000.0f);
    curve->updateSegments();
    struct Case
    {
        const char* what;
        juce::Point<float> where;
        int mode;
    };
    // Point 3 joins the sustain and the release and cannot be dragged. The level there is moved
    // through point 2, and the release length through point 4.
    const auto p0 = point (0), p3 = point (3);
    const float insideSustain = static_cast<float> (curve->pointX (2) + curve->pointX (3)) / 2.0f;
    const float insideRelease = static_cast<float> (curve->pointX (3) + curve->pointX (4)) / 2.0f;
    const Case cases[] {
        { "start point", p0, vost::EnvelopeEditor::firstPoint },
        { "start of the release", p3, vost::EnvelopeEditor::none },
        { "inside the sustain, off the curve", { insideSustain, 115.0f }, vost::EnvelopeEditor::none },
        { "inside the release, off the curve", { insideRelease, 115.0f }, vost::EnvelopeEditor::curvature },
    };
    for (const auto& c : cases)
    {
        press (c.where);
        EXPECT_EQ (curve->getDragMode(), c.mode) << c.what;
        // Ends the gesture so that the next press starts from no drag.
        release (c.where);
    }
}

// The change is the cube of 0.02 times the offset from the press, not from the previous event: 30
// pixels give 0.6 cubed = 0.216, and 50 give 1. The result is then held within -2 to 2, so 150
// pixels, which would give 27, end at -2.
TEST_F (Envelope, ACurvatureDragOf50PixelsDownLowersARisingSegmentByOneWithinTwo)
{
    setPlain ("EG1 attack", 1000.0f);
    curve->updateSegments();
    const float start = curve->segments[0].curvature;
    const juce::Point<float> inAttack ((point (0).x + point (1).x) / 2.0f, 110.0f);
    press (inAttack);
    ASSERT_EQ (curve->getDragMode(), vost::EnvelopeEditor::curvature);
    dragTo (inAttack.translated (0.0f, 2.0f));   // below the threshold: nothing
    EXPECT_EQ (curve->segments[0].curvature, start);
    // The curvature moves smoothly: 0.02 x 20 = 0.4, cubed.
    dragTo (inAttack.translated (0.0f, 20.0f));
    EXPECT_NEAR (curve->segments[0].curvature, juce::jlimit (-2.0f, 2.0f, start - 0.064f), 1e-5f);
    dragTo (inAttack.translated (0.0f, 30.0f));
    EXPECT_NEAR (curve->segments[0].curvature, juce::jlimit (-2.0f, 2.0f, start - 0.216f), 1e-5f);
    dragTo (inAttack.translated (0.0f, 50.0f));
    EXPECT_FLOAT_EQ (curve->segments[0].curvature, juce::jlimit (-2.0f, 2.0f, start - 1.0f));
    dragTo (inAttack.translated (0.0f, 150.0f));
    EXPECT_FLOAT_EQ (curve->segments[0].curvature, -2.0f);
    release (inAttack);
    // With the flag set, the same 50 pixels raise the bend by one instead of lowering it.
    EXPECT_FLOAT_EQ (vost::CurveEditorBase::draggedCurvature (0.0f, 50.0f, true), 1.0f);
}

//==============================================================================
TEST_F (Envelope, MarkersRunThroughTheirStagesAndLeaveAfterTheRelease)
{
    setPlain ("EG1 legato", 0.0f);
    setPlain ("EG1 attack", 100.0f);
    setPlain ("EG1 decay", 100.0f);
    setPlain ("EG1 release", 100.0f);
    curve->updateSegments();
    paintOnce();   // paint stores the widths the steps use
    // The widths of attack, decay, sustain and release as painted. Marker positions are counted in
    // the same units from the start of the curve.
    const auto w = curve->getSegmentWidths();

    curve->noteOn (1, 60);
    EXPECT_TRUE (curve->isMarkerTimerRunning());
    ASSERT_EQ (curve->getMarkers().size(), 1u);
    int stage = 0;
    // The limit on the ticks makes a marker that gets stuck fail the test instead of hanging it. A
    // stage may last several ticks, but it may not go back.
    for (int tick = 0; tick < 40 && stage < vost::EnvelopeEditor::sustain; ++tick)
    {
        curve->advanceMarkers();
        ASSERT_GE (curve->getMarkers()[0].stage, stage);
        stage = curve->getMarkers()[0].stage;
    }
    EXPECT_EQ (stage, vost::EnvelopeEditor::sustain);
    curve->advanceMarkers();
    EXPECT_FLOAT_EQ (curve->getMarkers()[0].position, w[0] + w[1] + w[2]);   // waits at the sustain's end

    curve->noteOff (1, 60);
    EXPECT_EQ (curve->getMarkers()[0].stage, vost::EnvelopeEditor::release);
    // The note-off alone does not remove the marker; it has to travel through the release, which
    // takes more than one tick.
    int ticks = 0;
    while (! curve->getMarkers().empty() && ticks < 100)
    {
        curve->advanceMarkers();
        ++ticks;
    }
    EXPECT_TRUE (curve->getMarkers().empty());
    EXPECT_GT (ticks, 1);
    curve->allNotesOff();
    EXPECT_FALSE (curve->isMarkerTimerRunning());
}

TEST_F (Envelope, LegatoKeepsOneMarkerAndARepeatedNoteRestartsItsOwn)
{
    setPlain ("EG1 legato", 1.0f);
    curve->noteOn (1, 60);
    curve->noteOn (1, 64);
    EXPECT_EQ (curve->getMarkers().size(), 1u);
    // Empties the list, so that the count of two below comes from the new notes only.
    curve->allNotesOff();

    setPlain ("EG1 legato", 0.0f);
    curve->updateSegments();
    paintOnce();
    curve->noteOn (1, 60);
    curve->noteOn (2, 64);
    EXPECT_EQ (curve->getMarkers().size(), 2u);
    curve->advanceMarkers();
    // The same channel and note again: its marker starts over at position 0 and moves to the end
    // of the list, while the other note's marker stays.
    curve->noteOn (1, 60);
    const auto markers = curve->getMarkers();
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_EQ (markers.back().note, 60);
    EXPECT_EQ (markers.back().position, 0.0f);
    curve->allNotesOff();
}

TEST_F (Envelope, TheTimerRunsOnItsThreadAndStopsWithTheEditor)
{
    setPlain ("EG1 attack", 50.0f);
    curve->updateSegments();
    paintOnce();
    curve->noteOn (1, 60);
    ASSERT_TRUE (vost::test::pumpUntil ([this] { return curve->getMarkers()[0].position > 0.0f; }, 2000));
    vost::test::pumpFor (50);   // its messages repaint
    curve.reset();               // timer running, markers held
    // Turns the loop for a while after the curve has gone, so that a message still addressed to it
    // would be delivered here and not in a later test.
    vost::test::pumpFor (80);   // messages left for it are dropped
}

//==============================================================================
class EnvelopePanel : public Envelope
{
protected:
    std::unique_ptr<vost::V2Eg> panel;

    // The index counts from 0, so makePanel (1) works on the EG2 parameters. The reference height
    // is set before the bounds because setBounds triggers the layout.
    void makePanel (int n)
    {
        panel = std::make_unique<vost::V2Eg> (editor.get(), processor.get(), n);
        panel->referenceHeight = 236;
        panel->setBounds (0, 0, 575, 166);
    }

    void TearDown() override
    {
        // The panel goes before the base class takes away the editor and processor it was given.
        panel.reset();
        Envelope::TearDown();
    }
};

TEST_F (EnvelopePanel, NotesMoveTheMarkersAndControllers120And123ClearThem)
{
    makePanel (1);
    auto& markers = *panel->envelopeEditor;
    panel->midiMessagesReceived ({ juce::MidiMessage::noteOn (1, 60, 0.5f), juce::MidiMessage::noteOn (3, 62, 0.5f) });
    EXPECT_EQ (markers.getMarkers().size(), 2u);
    // The cast picks the overload with a velocity of 0 to 127; a plain 0 would fit the float
    // overload equally well and not compile.
    panel->midiMessagesReceived ({ juce::MidiMessage::noteOn (3, 62, (juce::uint8) 0) });   // velocity 0 is a note-off
    EXPECT_EQ (markers.getMarkers().back().stage, vost::EnvelopeEditor::release);
    for (const int controller : { 120, 123 })
    {
        // Puts a marker in place again, since the previous controller has cleared them all.
        panel->midiMessagesReceived ({ juce::MidiMessage::noteOn (1, 60, 0.5f) });
        EXPECT_FALSE (markers.getMarkers().empty());
        panel->midiMessagesReceived ({ juce::MidiMessage::controllerEvent (1, controller, 0) });
        EXPECT_TRUE (markers.getMarkers().empty()) << controller;
        EXPECT_FALSE (markers.isMarkerTimerRunning());
    }
}

TEST_F (EnvelopePanel, AHostChangeReachesOnlyItsEnvelopesCurveAlsoWhileHidden)
{
    makePanel (1);
    vost::V2Eg other (editor.get(), processor.get(), 0);
    other.setBounds (0, 0, 575, 166);
    const auto otherDecay = other.envelopeEditor->segments[1].lengthSamples;
    panel->setVisible (false);
    parameter ("EG2 decay")->setValueNotifyingHost (0.8f);
    const auto b = panel->envelopeEditor->curveWidth() * 0.245f;
    // No message loop is turned between the host's change and this check, so the hidden panel must
    // update within the call itself. The expected length uses the panel's own curve width, not the
    // fixture's 98 pixels.
    EXPECT_NEAR (panel->envelopeEditor->segments[1].lengthSamples, 0.8f * b, 1e-3f);
    EXPECT_EQ (other.envelopeEditor->segments[1].lengthSamples, otherDecay);
    panel->setVisible (true);
    EXPECT_NEAR (panel->envelopeEditor->segments[1].lengthSamples, 0.8f * b, 1e-3f);
}

// The level the first note reaches in its first 40 ms against its level a
// second later.
float earlyLevelShare (CalveronAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    // This resets the audio processor itself, not a pointer to it. Both measurements use the same
    // instance, so each one starts by clearing what the last note left.
    processor.reset();
    juce::AudioBuffer<float> buffer (2, block);
    // A note before this one fades out over a few milliseconds after the
    // reset (also under a new note on its voice): let it end first.
    for (int b = 0; b < static_cast<int> (0.05 * rate / block); ++b)
    {
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);
    }
    double early = 0.0, late = 0.0;
    // 1.2 seconds make 225 blocks of about 5.3 ms. The early window takes blocks 0 to 7, the late
    // one blocks 188 to 224, and each keeps its loudest block on the left channel.
    const int blocks = static_cast<int> (1.2 * rate / block);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        processor.processBlock (buffer, midi);
        const double ms = b * block * 1000.0 / rate;
        const double level = buffer.getRMSLevel (0, 0, block);
        EXPECT_TRUE (std::isfinite (level));
        if (ms < 40.0)
            early = std::max (early, level);
        else if (ms > 1000.0)
            late = std::max (late, level);
    }
    juce::MidiBuffer off;
    // Lets go of the note, so that it does not sound on into the next measurement.
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    processor.processBlock (buffer, off);
    // The ratio cancels the overall loudness, and a silent late part gives 0 instead of a division
    // by zero.
    return late > 0.0 ? static_cast<float> (early / late) : 0.0f;
}

TEST_F (Envelope, ALongerAttackDrawnWithTheMouseIsHeard)
{
    setPlain ("EG1 attack", 2.0f);
    setPlain ("EG1 decay", 5000.0f);   // room to drag the peak into
    // At full sustain the late level does not depend on the decay, so the share reflects the
    // attack.
    setPlain ("EG1 sustain", 1.0f);
    curve->updateSegments();
    const float sharp = earlyLevelShare (*processor);
    // Makes sure that the short attack is heard early at all; otherwise the comparison at the end
    // would say nothing.
    EXPECT_GT (sharp, 0.2f);

    const auto peak = point (1);
    press (peak);
    ASSERT_EQ (curve->getDragMode(), vost::EnvelopeEditor::innerPoint);
    dragTo (peak.translated (40.0f, 0.0f));
    dragTo (peak.translated (80.0f, 0.0f));
    release (peak.translated (80.0f, 0.0f));
    EXPECT_GT (plain ("EG1 attack"), 200.0f);
    const float slow = earlyLevelShare (*processor);
    EXPECT_LT (slow, sharp * 0.5f);
}

} // namespace
