// The LFO and transform curve editors, their panels and the curve-preset
// browser on a real processor, without a window: the fitted lengths, the
// drags (grid snap, inner point, insert and remove) with one undo step per
// changed gesture, undo after the editor closed, the "Sync" knob swap, the
// browser's lists, files and dialogs, the transform row's input dots, and
// drawn curves reaching the synth.

#include "EditorTestSupport.h"

#include "content/CurvePresets.h"
#include "content/PresetManager.h"
#include "editor/browsers/CurvePresetBrowser.h"
#include "editor/curves/LfoEditor.h"
#include "editor/curves/MatrixUndo.h"
#include "editor/curves/Transform.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/panels/Lfo.h"
#include "plugin/AllocationChecker.h"
#include "synth/modulation/ModulationSlots.h"

#include <atomic>
#include <thread>

#include <cmath>

namespace
{

using Curve = vost::CurvePresets::Curve;

// Drives the curve editors with hand-made mouse events and compares the editor's segments, the
// curve the processor holds and the undo history. CurveFixture builds the events and empties the
// history, so tests count steps from zero; LfoCurve and TransformCurve add the editor under test.
// LfoPanel and CurveBrowser work through buttons and list rows, and answer() replies to the
// dialogs. Clicks are posted as messages, so the click helpers dispatch them before a test looks
// at the result. Fixtures that own a component destroy it before the base TearDown, because it was
// built with the base's editor and processor pointers.
float sumOfLengths (const Curve& curve)
{
    float sum = 0.0f;
    for (const auto& s : curve)
        sum += s.lengthSamples;
    return sum;
}

// Keeps only the lengths, so that a test can compare how two curves divide the width without their
// levels or curvatures taking part.
std::vector<float> lengths (const Curve& curve)
{
    std::vector<float> result;
    for (const auto& s : curve)
        result.push_back (s.lengthSamples);
    return result;
}

// Answers the dialog shown: Ok (with a text for a prompt) or Cancel.
void answer (vost::V2AlertDialog& dialog, bool ok, const juce::String& text = {})
{
    // A missing dialog stops here, before a button on a hidden dialog is pressed. Only this helper
    // returns, not the test that called it.
    ASSERT_TRUE (dialog.isVisible());
    if (text.isNotEmpty())
        dialog.textField().setText (text, false);
    (ok ? dialog.okButton : dialog.cancelButton).triggerClick();
    // The reply runs when the posted click is delivered. A follow-up dialog, such as the one that
    // asks before replacing, is therefore open by the time this returns.
    vost::test::dispatchPending();
}

void click (juce::Button& button)
{
    // Goes through the message queue, as triggerClick posts the click instead of calling the
    // button's handler at once.
    button.triggerClick();
    vost::test::dispatchPending();
}

// A free curve editor driven by hand-made mouse events.
class CurveFixture : public vost::test::EditorFixture
{
protected:
    // The curve keeps a margin of 10 px on each side, so x runs from 10 to 210 and y from 10
    // (level 1) to 110 (level 0). The middle line, level 0.5, is at y 60. The pixel positions in
    // the tests rest on these two sizes.
    static constexpr int width = 220;    // W = 200
    static constexpr int height = 120;   // H = 100

    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Where the current gesture was pressed. Every event carries it as the mouse-down position,
    // and a drag's distance is measured from there.
    juce::Point<float> down;

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        // Steps start from here.
        vost::matrixUndo::flushParameterChanges (*processor);
        // Opening the editor may leave parameter changes waiting to be recorded. They are flushed
        // first and the history cleared after, because in the other order they would turn up later
        // as an extra step.
        processor->undoManager.clearUndoHistory();
    }

    // Builds the event with the component as both target and originator, so p is in the editor's
    // own coordinates. The press time equals the event time, which means no event looks like a
    // long hold.
    juce::MouseEvent at (vost::FreeCurveEditor& c, juce::Point<float> p, bool dragged, int clicks) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { mouse, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, down, now, clicks, dragged };
    }

    void press (vost::FreeCurveEditor& c, juce::Point<float> p, int clicks = 1)
    {
        // Set before the event is built, since at() reads it as the mouse-down position.
        down = p;
        c.mouseDown (at (c, p, false, clicks));
    }
    void dragTo (vost::FreeCurveEditor& c, juce::Point<float> p) { c.mouseDrag (at (c, p, true, 1)); }
    // Marked as dragged even when no drag came before it. What a release does must therefore
    // follow from the gesture's own state, as the tests with a bare click show.
    void release (vost::FreeCurveEditor& c, juce::Point<float> p) { c.mouseUp (at (c, p, true, 1)); }
    void gesture (vost::FreeCurveEditor& c, juce::Point<float> from, juce::Point<float> to)
    {
        press (c, from);
        dragTo (c, to);
        release (c, to);
    }

    // A curve of n segments has n + 1 points. Points 0 to n - 1 take the level at the start of
    // their segment, and point n takes the end level of the last one: with three segments, point 3
    // reads s.back().finalValue. An empty curve is not allowed.
    static juce::Point<float> point (const vost::FreeCurveEditor& c, int k)
    {
        const auto& s = c.segments;
        const float level = k < static_cast<int> (s.size()) ? s[(size_t) k].initialValue : s.back().finalValue;
        return { static_cast<float> (c.pointX (k)), c.levelToY (level) };
    }

    // The list of descriptions has one entry for each transaction that can still be undone, so its
    // size is the number of steps.
    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }
};

//==============================================================================
class LfoCurve : public CurveFixture
{
protected:
    std::unique_ptr<vost::LfoEnvelopeEditor> curve;

    void SetUp() override
    {
        CurveFixture::SetUp();
        // Set before the editor is built, so that the editor starts from it. The lengths add up to
        // 100 and are fitted to 200 px, which puts the four points at x 10, 30, 90 and 210.
        processor->setLfoCurve (0, { { 0.0f, 1.0f, 0.0f, 10.0f }, { 1.0f, 0.2f, 0.5f, 30.0f }, { 0.2f, 0.0f, 0.0f, 60.0f } });
        curve = std::make_unique<vost::LfoEnvelopeEditor> (editor.get(), processor.get(), 0);
        curve->setBounds (0, 0, width, height);
    }

    void TearDown() override
    {
        curve.reset();
        CurveFixture::TearDown();
    }
};

TEST_F (LfoCurve, LengthsAreFittedToTheWidth)
{
    EXPECT_EQ (lengths (curve->segments), (std::vector<float> { 20.0f, 60.0f, 120.0f }));

    // The last segment takes what truncation leaves; no lengths at all give
    // the last segment the whole width.
    Curve odd { { 0, 1, 0, 1 }, { 1, 0, 0, 1 }, { 0, 1, 0, 1 } };
    // Each third of 200 is 66.67 and is cut to 66. The last segment gets 200 - 2 * 66 = 68, so the
    // sum stays exact.
    vost::FreeCurveEditor::fitLengths (odd, 200);
    EXPECT_EQ (lengths (odd), (std::vector<float> { 66.0f, 66.0f, 68.0f }));
    Curve empty { { 0, 1, 0, 0 }, { 1, 0, 0, 0 } };
    vost::FreeCurveEditor::fitLengths (empty, 200);
    EXPECT_EQ (lengths (empty), (std::vector<float> { 0.0f, 200.0f }));
}

TEST_F (LfoCurve, AnInnerPointDraggedNearTheMiddleLineLandsOnItAndMovesOnlyItsSegments)
{
    const auto p = point (*curve, 2);   // x 90, level 0.2
    // Unsnapped, y 63 would be level 0.47. The x of 100 is 10 px from the vertical at 110, too far
    // to snap, so the point moves exactly 10 px: 60 becomes 70 and 120 becomes 110.
    gesture (*curve, p, { 100.0f, 63.0f });   // 3 px below the middle line at 60
    const auto& s = curve->segments;
    ASSERT_EQ (s.size(), 3u);
    EXPECT_EQ (s[1].finalValue, 0.5f);
    EXPECT_EQ (s[2].initialValue, 0.5f);
    EXPECT_EQ (s[0].lengthSamples, 20.0f);   // point 1 stays
    EXPECT_EQ (s[1].lengthSamples, 70.0f);
    EXPECT_EQ (s[2].lengthSamples, 110.0f);
    EXPECT_EQ (s[0].finalValue, 1.0f);
    EXPECT_EQ (s[2].finalValue, 0.0f);
    EXPECT_EQ (undoSteps(), 1);
    // The processor plays what is drawn.
    EXPECT_EQ (lengths (processor->getLfoCurve (0)), lengths (s));
}

TEST_F (LfoCurve, TheGridSnapsToItsDrawnLines)
{
    // W = 200: verticals at 55 (quarter), 110 (half), 165 (three quarters).
    const struct { int x, y, snappedX, snappedY; } cases[] {
        { 57, 20, 55, 20 }, { 106, 20, 110, 20 }, { 163, 20, 165, 20 }, { 170, 20, 170, 20 }, { 80, 55, 80, 60 }, { 80, 54, 80, 54 },
    };
    // The cases stand on both sides of the snapping distance. In x, 4 px snaps (106 to 110) and 5
    // px does not (170 stays); in y, 5 px snaps (55 to 60) and 6 px does not (54 stays).
    for (const auto& c : cases)
        EXPECT_EQ (curve->snapToGrid ({ c.x, c.y }), juce::Point<int> (c.snappedX, c.snappedY)) << c.x << ", " << c.y;
}

TEST_F (LfoCurve, AClickThatChangesNothingRecordsNoStepAndAChangeIsOneStep)
{
    const auto p = point (*curve, 1);
    press (*curve, p);
    release (*curve, p);
    EXPECT_EQ (undoSteps(), 0);

    // Below the drag threshold nothing moves either.
    press (*curve, p);
    dragTo (*curve, p.translated (1.0f, 1.0f));
    release (*curve, p.translated (1.0f, 1.0f));
    EXPECT_EQ (undoSteps(), 0);

    // Point 1 goes from y 10 to y 50, level 0.6, which is 10 px from the middle line and so is not
    // snapped.
    gesture (*curve, p, p.translated (0.0f, 40.0f));
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (LfoCurve, DoubleClicksInsertAndRemoveInnerPointsOnly)
{
    // Inside segment 2 (x 90 .. 210): split at x 150, level 0.75.
    press (*curve, { 150.0f, 35.0f }, 2);
    release (*curve, { 150.0f, 35.0f });
    // A copy, so that the checks below see the curve as it was right after the insertion.
    auto s = curve->segments;
    ASSERT_EQ (s.size(), 4u);
    EXPECT_EQ (s[2].lengthSamples + s[3].lengthSamples, 120.0f);
    // The split is at 150 - 90 = 60 px, which leaves 60 for the second half. The level comes from
    // the mouse and not from the old line: y 35 is (110 - 35) / 100 = 0.75.
    EXPECT_EQ (s[2].lengthSamples, 60.0f);
    EXPECT_EQ (s[2].curvature, 0.0f);
    EXPECT_EQ (s[2].finalValue, 0.75f);
    EXPECT_EQ (s[3].initialValue, 0.75f);
    EXPECT_EQ (sumOfLengths (s), 200.0f);
    // The new point is selected. It is point 3, after those at x 10, 30 and 90.
    EXPECT_EQ (curve->getSelectedIndex(), 3);
    EXPECT_EQ (undoSteps(), 1);

    // The first and the last point stay (a vertical drag begins instead).
    for (int k : { 0, 4 })
    {
        press (*curve, point (*curve, k), 2);
        // With four segments the end point has index 4. A double click on either end falls through
        // to an ordinary press, and releasing without a move leaves the curve as it is.
        EXPECT_EQ (curve->getDragMode(), k == 0 ? vost::FreeCurveEditor::firstPoint : vost::FreeCurveEditor::lastPoint);
        release (*curve, point (*curve, k));
        EXPECT_EQ (curve->segments.size(), 4u);
    }

    // The inserted point goes again: its two segments merge.
    press (*curve, point (*curve, 3), 2);
    release (*curve, point (*curve, 3));
    ASSERT_EQ (curve->segments.size(), 3u);
    // 60 + 60 gives back the 120 px, and the merged segment ends at 0, the end level of the second
    // one, not at the removed point's 0.75.
    EXPECT_EQ (curve->segments[2].lengthSamples, 120.0f);
    EXPECT_EQ (curve->segments[2].finalValue, 0.0f);

    // Outside every segment (the right margin, away from the end point):
    // nothing.
    const auto before = undoSteps();
    press (*curve, { 219.0f, 0.0f }, 2);
    release (*curve, { 219.0f, 0.0f });
    EXPECT_EQ (curve->segments.size(), 3u);
    EXPECT_EQ (undoSteps(), before);
}

TEST_F (LfoCurve, UndoAndRedoWorkAfterTheEditorClosedAndTheViewFollowsThem)
{
    const auto original = processor->getLfoCurve (0);
    // The first point goes up 50 px from level 0 at y 110 to level 0.5 at y 60.
    gesture (*curve, point (*curve, 0), point (*curve, 0).translated (0.0f, -50.0f));
    const auto edited = processor->getLfoCurve (0);
    EXPECT_NE (edited.front().initialValue, original.front().initialValue);

    processor->undoManager.undo();
    // No refresh is asked for here: undo changes the processor's curve and the open editor has to
    // pick that up by itself.
    EXPECT_EQ (curve->segments.front().initialValue, original.front().initialValue);
    processor->undoManager.redo();
    EXPECT_EQ (curve->segments.front().initialValue, edited.front().initialValue);

    // The curve editor goes before the plug-in editor it points to. The recorded step outlives
    // both, so it has to reach the curve through the processor and not through either of them.
    curve.reset();
    editor.reset();
    vost::test::dispatchPending();
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (processor->getLfoCurve (0).front().initialValue, original.front().initialValue);
}

// The level of a note whose volume LFO 1 drives, over a slow cycle.
float lfoDrivenLevel (CalveronAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    // The same processor is measured twice in one test, so each run starts from a reset one and
    // the first note's sound cannot run into the second.
    processor.reset();
    juce::AudioBuffer<float> buffer (2, block);
    double sum = 0.0;
    int counted = 0;
    // 0.8 s at 48 kHz is 38400 samples, or 150 blocks of 256. The note starts in the first and is
    // held through all of them.
    for (int b = 0; b < static_cast<int> (0.8 * rate / block); ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        processor.processBlock (buffer, midi);
        const double level = buffer.getRMSLevel (0, 0, block);
        EXPECT_TRUE (std::isfinite (level));
        // Leaves out the note's start. 0.3 s is 14400 samples, so counting begins with block 57
        // (57 * 256 = 14592) and the mean is taken over the last 93 blocks.
        if (b * block > rate * 0.3)
        {
            sum += level;
            ++counted;
        }
    }
    // Ends the held note, so it is not left sounding in the processor the test goes on using.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    processor.processBlock (buffer, off);
    return counted > 0 ? static_cast<float> (sum / counted) : 0.0f;
}

TEST_F (LfoCurve, TheDrawnShapeIsHeard)
{
    auto rows = processor->getModulationSources();
    // rows is a copy, so the new route takes effect only when the whole set is handed back to the
    // processor.
    rows[vost::sourceLfo1].destinations.push_back ({ vost::destinationVcaLevel, -1.0, true, true });
    processor->setModulationSources (rows);

    // A flat shape at the bottom, then dragged to the top: the route pulls
    // the level down only in the second.
    processor->setLfoCurve (0, { { 0.0f, 0.0f, 0.0f, 100.0f } });
    // The curve was set on the processor and not drawn, so the editor is told to read it again
    // before its points are used as drag targets.
    curve->refreshCurve();
    const float low = lfoDrivenLevel (*processor);
    // The shape is one segment, so points 0 and 1 are its two ends. Both are dragged to y 10,
    // which is level 1, and the shape is flat again, now at the top.
    gesture (*curve, point (*curve, 0), { 10.0f, 10.0f });
    gesture (*curve, point (*curve, 1), { 210.0f, 10.0f });
    ASSERT_EQ (processor->getLfoCurve (0).front().initialValue, 1.0f);
    ASSERT_EQ (processor->getLfoCurve (0).front().finalValue, 1.0f);
    const float high = lfoDrivenLevel (*processor);
    EXPECT_GT (low, 0.0f);
    // Compared as a ratio, because the absolute level depends on the sound that is loaded. The
    // route's negative amount has to take off at least 30 percent.
    EXPECT_LT (high, low * 0.7f) << low << " " << high;
}

//==============================================================================
class LfoPanel : public vost::test::EditorFixture
{
protected:
    std::unique_ptr<vost::V2Lfo> panel;

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        // The index counts from zero while names and parameters count from one: index 1 is "LFO 2"
        // and listens to "LFO2 sync".
        panel = std::make_unique<vost::V2Lfo> (editor.get(), processor.get(), 1);
        panel->referenceHeight = 236;
        panel->setBounds (0, 0, 575, 236);
    }

    void TearDown() override
    {
        panel.reset();
        EditorFixture::TearDown();
    }
};

TEST_F (LfoPanel, SyncSwapsTheRateKnobsAlsoFromTheHost)
{
    EXPECT_EQ (panel->getName(), "LFO 2");
    // Both knobs lie on the same spot, so exactly one of them may be visible at a time.
    EXPECT_EQ (panel->rateKnob->getBounds(), panel->rateSyncKnob->getBounds());
    EXPECT_TRUE (panel->rateKnob->isVisible());
    EXPECT_FALSE (panel->rateSyncKnob->isVisible());

    click (*panel->syncButton);
    EXPECT_GT (parameter ("LFO2 sync")->getValue(), 0.5f);
    EXPECT_FALSE (panel->rateKnob->isVisible());
    EXPECT_TRUE (panel->rateSyncKnob->isVisible());

    // From the host's audio thread: handed over without allocating there,
    // then swapped back on the message thread.
    std::atomic<int> violations { -1 };
    std::thread host ([this, &violations] {
        auto* sync = parameter ("LFO2 sync");
        sync->setValueNotifyingHost (0.0f);
        // The check begins after the parameter has been set, so it covers only the direct call to
        // the panel's callback and not what the host-side notification does elsewhere.
        vost::ScopedAllocationCheck noAllocation (0);
        panel->parameterValueChanged (sync->getParameterIndex(), 0.0f);
        violations = noAllocation.getViolations();
    });
    host.join();
    EXPECT_EQ (violations.load(), 0);
    // The thread has finished, but the knobs are swapped by the message thread, so messages have
    // to run until that happens.
    ASSERT_TRUE (vost::test::pumpUntil ([this] { return panel->rateKnob->isVisible(); }));
    EXPECT_FALSE (panel->rateSyncKnob->isVisible());
}

TEST_F (LfoPanel, TheCurveBrowserIsBuiltOnFirstUseAndKept)
{
    // None with the panel, nor its dialogs in the editor.
    EXPECT_EQ (panel->curvePresets, nullptr);
    // Counted before the first click, so that the dialogs the browser adds to the editor show up
    // as the difference.
    const int editorChildren = editor->getNumChildComponents();
    panel->setVisible (false);   // closing what was never built
    panel->setVisible (true);
    EXPECT_EQ (panel->curvePresets, nullptr);

    click (*panel->curveButton);
    ASSERT_NE (panel->curvePresets, nullptr);
    auto* built = panel->curvePresets.get();
    EXPECT_TRUE (built->isVisible());
    EXPECT_EQ (built->getParentComponent(), panel.get());
    EXPECT_EQ (built->referenceHeight, panel->referenceHeight);
    EXPECT_EQ (editor->getNumChildComponents(), editorChildren + 3);   // its three dialogs

    click (*panel->curveButton);
    EXPECT_FALSE (built->isVisible());
    click (*panel->curveButton);
    // The same object as before: a second browser would also add its dialogs to the editor again.
    EXPECT_EQ (panel->curvePresets.get(), built);
    EXPECT_TRUE (built->isVisible());

    // A new size lays it over the waveform again.
    panel->setBounds (0, 0, 1150, 472);
    EXPECT_EQ (built->getBounds(), panel->curveEditor->getBounds());
}

TEST_F (LfoPanel, HidingThePanelClosesTheBrowserAndReleasesCurve)
{
    click (*panel->curveButton);
    EXPECT_TRUE (panel->curvePresets->isVisible());
    EXPECT_EQ (panel->curvePresets->getBounds(), panel->curveEditor->getBounds());
    panel->setVisible (false);
    EXPECT_FALSE (panel->curvePresets->isVisible());
    // The button shows whether the browser is open, so it has to be released with it. Otherwise
    // the next click would only switch the button off.
    EXPECT_FALSE (panel->curveButton->getToggleState());
    panel->setVisible (true);
    EXPECT_FALSE (panel->curvePresets->isVisible());
}

TEST_F (LfoPanel, ABuiltInCurveChosenInTheBrowserIsAppliedAsOneUndoStep)
{
    const auto before = processor->getLfoCurve (1);
    click (*panel->curveButton);
    auto& browser = *panel->curvePresets;
    EXPECT_EQ (browser.categoryRows.names, juce::StringArray ({ "Defaults", "User" }));
    EXPECT_EQ (browser.curveRows.names[0], "Sine");
    // Looked up by name, since the row's callback takes both the name and its index and the two
    // have to agree.
    const int square = browser.curveRows.names.indexOf ("Square");
    browser.curveRows.onItemClicked ("Square", square);
    EXPECT_EQ (processor->getLfoCurve (1).size(), 8u);
    EXPECT_EQ (panel->curveEditor->segments.size(), 8u);
    // Exact equality holds because fitted lengths are whole pixels and the last one takes the
    // remainder.
    EXPECT_EQ (sumOfLengths (panel->curveEditor->segments), static_cast<float> (panel->curveEditor->curveWidth()));
    EXPECT_TRUE (browser.isVisible());
    // Choosing a built-in curve must not create the user folder.
    EXPECT_FALSE (juce::File (vost::PresetManager::getUserCurvesPath()).exists());

    // A single undo brings back both the processor's curve and the drawn one, so the choice was
    // recorded as one step.
    processor->undoManager.undo();
    EXPECT_EQ (processor->getLfoCurve (1).size(), before.size());
    EXPECT_EQ (panel->curveEditor->segments.size(), before.size());
}

//==============================================================================
class CurveBrowser : public vost::test::EditorFixture
{
protected:
    std::unique_ptr<vost::V2CurvePresets> browser;
    // Stands in for the curve the browser's owner is showing. It has two segments, and the save
    // test adds a third to tell the versions apart.
    Curve onScreen { { 0.0f, 1.0f, 0.0f, 50.0f }, { 1.0f, 0.0f, 0.0f, 50.0f } };
    // Every choice the browser reports, in order, as "category/name".
    juce::StringArray chosen;

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        editor->setSize (1150, 740);
        browser = std::make_unique<vost::V2CurvePresets> (editor.get(), processor.get());
        browser->setBounds (0, 0, 420, 200);
        browser->onCurveChosen = [this] (const juce::String& category, const juce::String& name) {
            chosen.add (category + "/" + name);
        };
        // Returns the curve as it is when the browser asks, so a change made to onScreen after the
        // browser was opened is still seen.
        browser->curveOnScreen = [this] { return onScreen; };
    }

    void TearDown() override
    {
        browser.reset();
        EditorFixture::TearDown();
    }

    static juce::File curves() { return juce::File (vost::PresetManager::getUserCurvesPath()); }

    void save (const juce::String& name, const Curve& curve) { ASSERT_TRUE (vost::CurvePresets::saveCurve (name, curve)); }

    void showUser()
    {
        browser->showForCurve ({});
        // Row 1 is "User"; "Defaults" is row 0.
        browser->categoryList.selectRow (1);
    }

    // selectText gives a negative row when the name is not listed, which fails here and not later
    // at a button.
    void selectCurve (const juce::String& name) { ASSERT_GE (browser->curveList.selectText (name), 0) << name; }

    juce::String visibleButtons() const
    {
        juce::StringArray shown;
        // Names are collected in this fixed order, whatever their places on screen, so the
        // expected strings can be written out.
        for (auto* b : { &browser->saveButton, &browser->importButton, &browser->exportButton, &browser->renameButton,
                         &browser->deleteButton })
            if (b->isVisible())
                shown.add (b->getButtonText());
        return shown.joinIntoString (" ");
    }
};

TEST_F (CurveBrowser, ButtonsShownPerCategory)
{
    browser->showForCurve (onScreen);
    EXPECT_EQ (browser->selectedCategory(), "Defaults");
    EXPECT_EQ (browser->curveRows.names,
               juce::StringArray ({ "Sine", "Saw", "Triangle", "Square", "Linear", "Stepped" }));
    EXPECT_EQ (visibleButtons(), "Save");
    browser->categoryList.selectRow (1);
    EXPECT_EQ (visibleButtons(), "Save Import");
    save ("A", onScreen);
    // The file was written without the browser's help, so it is shown afresh before the list is
    // read again.
    browser->showForCurve (onScreen);
    browser->categoryList.selectRow (1);
    // Export, Rename and Delete act on a user curve and appear only once the list has one.
    EXPECT_EQ (visibleButtons(), "Save Import Export Rename Delete");
}

TEST_F (CurveBrowser, ClickingABuiltInNamesItAndDeleteKeyInDefaultsDoesNothing)
{
    browser->showForCurve (onScreen);
    browser->curveRows.onItemClicked (browser->curveRows.names[0], 0);
    EXPECT_EQ (chosen, juce::StringArray ({ "Defaults/Sine" }));
    browser->curveList.selectRow (0);
    // Calls the list's handler directly. The row is selected but belongs to the built-in curves,
    // so not even the question may appear.
    browser->curveRows.deleteKeyPressed (0);
    EXPECT_FALSE (browser->confirmDialog.isVisible());
}

TEST_F (CurveBrowser, SaveWritesTheCurveOnScreenAtTheMomentOfSaveAndAsksBeforeReplacing)
{
    browser->showForCurve (onScreen);
    onScreen.push_back ({ 0.0f, 0.3f, 0.0f, 25.0f });   // edited while the browser stays open
    click (browser->saveButton);
    EXPECT_EQ (browser->promptDialog.titleLabel.getText(), "Save");
    answer (browser->promptDialog, true, "Slow.Rise");
    const auto saved = vost::CurvePresets::readCurveFile (curves().getChildFile ("Slow.Rise.tevarind2curve"));
    ASSERT_TRUE (saved.has_value());
    // Three segments: the one added after the browser opened is in the file.
    EXPECT_EQ (saved->size(), 3u);

    // Listed as it is, not cut at the dot.
    browser->categoryList.selectRow (1);
    EXPECT_EQ (browser->curveRows.names, juce::StringArray ({ "Slow.Rise" }));

    onScreen.pop_back();
    click (browser->saveButton);
    answer (browser->promptDialog, true, "Slow.Rise");
    EXPECT_EQ (browser->confirmDialog.titleLabel.getText(), "Replace Preset");
    answer (browser->confirmDialog, false);
    // Cancelling leaves the old three segments in place, and the accepted replacement below brings
    // the two that are on screen now.
    EXPECT_EQ (vost::CurvePresets::loadCurve ("User", "Slow.Rise").size(), 3u);
    click (browser->saveButton);
    answer (browser->promptDialog, true, "Slow.Rise");
    answer (browser->confirmDialog, true);
    EXPECT_EQ (vost::CurvePresets::loadCurve ("User", "Slow.Rise").size(), 2u);

    // A name no file can have stays in the prompt.
    click (browser->saveButton);
    answer (browser->promptDialog, true, "a/b");
    EXPECT_TRUE (browser->promptDialog.isVisible());
    answer (browser->promptDialog, false);

    // A failed write is shown.
    curves().getChildFile ("Blocked.tevarind2curve").getChildFile ("inside").create();
    // A folder with something in it now stands where the file should go, so the write cannot
    // succeed.
    click (browser->saveButton);
    answer (browser->promptDialog, true, "Blocked");
    ASSERT_TRUE (browser->confirmDialog.isVisible());
    EXPECT_EQ (browser->confirmDialog.titleLabel.getText(), "Save Preset");
    EXPECT_EQ (browser->confirmDialog.messageLabel.getText(), "File error while saving.");
}

TEST_F (CurveBrowser, RenameOverAnExistingNameAsksFirst)
{
    save ("A", onScreen);
    // One segment against two in "A", so the size alone tells whose content ends up under the name
    // "B".
    save ("B", { { 0.0f, 0.0f, 0.0f, 10.0f } });
    showUser();
    selectCurve ("A");
    click (browser->renameButton);
    EXPECT_EQ (browser->newNameDialog.titleLabel.getText(), "Rename");
    answer (browser->newNameDialog, true, "B");
    EXPECT_EQ (browser->confirmDialog.titleLabel.getText(), "Replace");
    EXPECT_EQ (browser->confirmDialog.messageLabel.getText(), "Overwrite existing 'B'?");
    // Refusing keeps both files. The next attempt selects "A" again and does not count on the
    // selection having survived.
    answer (browser->confirmDialog, false);
    EXPECT_EQ (browser->curveRows.names, juce::StringArray ({ "A", "B" }));

    selectCurve ("A");
    click (browser->renameButton);
    answer (browser->newNameDialog, true, "B");
    answer (browser->confirmDialog, true);
    EXPECT_EQ (browser->curveRows.names, juce::StringArray ({ "B" }));
    EXPECT_EQ (vost::CurvePresets::loadCurve ("User", "B").size(), 2u);
    // The renamed row is gone and no other row is selected in its place.
    EXPECT_EQ (browser->curveList.getSelectedRow(), -1);
}

TEST_F (CurveBrowser, ImportNeverOverwritesAppliesTheCopyAndRefusesWhatIsNoCurve)
{
    save ("Wobble", onScreen);
    // With "Wobble" and "Wobble-1" taken, the import has to count on to "Wobble-2".
    save ("Wobble-1", onScreen);
    const auto download = home.createFile ("Downloads/Wobble.tevarind2curve",
                                           juce::File (curves().getChildFile ("Wobble.tevarind2curve")).loadFileAsString());
    browser->showForCurve (onScreen);
    browser->importCurveFrom (juce::URL (download));
    EXPECT_FALSE (browser->confirmDialog.isVisible());
    // An import counts as a choice: the copy is reported under its new name, so the owner can
    // apply it.
    EXPECT_EQ (chosen, juce::StringArray ({ "User/Wobble-2" }));
    EXPECT_TRUE (curves().getChildFile ("Wobble-2.tevarind2curve").existsAsFile());
    EXPECT_EQ (browser->selectedCategory(), "User");
    EXPECT_EQ (browser->selectedCurve(), "Wobble-2");

    // This is well-formed XML with another root element, so it has to be refused for its content
    // and not for its extension or syntax.
    const auto junk = home.createFile ("Downloads/Junk.tevarind2curve", "<tevarind2_preset version=\"1.0\"/>");
    browser->importCurveFrom (juce::URL (junk));
    ASSERT_TRUE (browser->confirmDialog.isVisible());
    EXPECT_EQ (browser->confirmDialog.titleLabel.getText(), "Curve import");
    EXPECT_TRUE (browser->confirmDialog.messageLabel.getText().contains ("is not a curve"));
    // Still only the first import: a refused file is neither reported nor copied.
    EXPECT_EQ (chosen.size(), 1);
    EXPECT_FALSE (curves().getChildFile ("Junk.tevarind2curve").exists());
}

TEST_F (CurveBrowser, ExportCopiesTheBytesAndDeleteMovesToTheTrash)
{
    // The curve lies in a subfolder but is listed by its bare name, so export and delete have to
    // find the file again from "Deep" alone.
    curves().getChildFile ("Sub").createDirectory();
    ASSERT_TRUE (curves().getChildFile ("Sub/Deep.tevarind2curve").replaceWithText (
        vost::CurvePresets::createCurvePresetXml (onScreen)->toString()));
    showUser();
    selectCurve ("Deep");
    const auto target = home.folder.getChildFile ("Out.tevarind2curve");
    browser->exportCurveTo ("Deep", juce::URL (target));
    juce::MemoryBlock a, b;
    curves().getChildFile ("Sub/Deep.tevarind2curve").loadFileAsData (a);
    target.loadFileAsData (b);
    EXPECT_EQ (a, b);

    click (browser->deleteButton);
    EXPECT_EQ (browser->confirmDialog.messageLabel.getText(), "Confirm to delete 'Deep'?");
    answer (browser->confirmDialog, true);
    EXPECT_FALSE (curves().getChildFile ("Sub/Deep.tevarind2curve").exists());
    EXPECT_TRUE (browser->curveRows.names.isEmpty());
    // That was the only user curve, so the buttons that need one go away with it.
    EXPECT_EQ (visibleButtons(), "Save Import");
}

//==============================================================================
class TransformCurve : public CurveFixture
{
protected:
    std::unique_ptr<vost::V2Transform> row;

    void make (int source)
    {
        // Can be called again within a test: the new row is built first, and the assignment then
        // destroys the old one. Only the random source passes true as the last argument, and its
        // row is the one expected to have rate knobs.
        row = std::make_unique<vost::V2Transform> (editor.get(), processor.get(), source,
                                                   vost::modSourceShortNames[(size_t) source], "modTransform",
                                                   source == vost::sourceRandom);
        row->referenceHeight = 236;
        row->setBounds (0, 0, 575, 236);
    }

    void TearDown() override
    {
        row.reset();
        CurveFixture::TearDown();
    }

    void paintOnce()
    {
        // No window asks for a repaint here, so the editor is painted by hand into an image that
        // is then thrown away.
        auto& c = *row->transformEditor;
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    std::vector<vost::TransformEnvelopeEditor::Marker> markersAfter (std::vector<juce::MidiMessage> messages)
    {
        // The order matters: the messages go in, one paint follows, and the markers are read after
        // it. Dots from earlier calls stay, so a test can build up several.
        row->midiMessagesReceived (messages);
        paintOnce();
        return row->transformEditor->getMarkers();
    }
};

TEST_F (TransformCurve, VelocityDotsSitOnTheirColumnAndAt127OnTheEndHandle)
{
    make (vost::sourceVelocity);
    auto& c = *row->transformEditor;
    const int w = c.curveWidth();
    ASSERT_GT (w, 0);
    auto markers = markersAfter ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64) });
    ASSERT_EQ (markers.size(), 1u);
    // Whole-number division, then the 10 px margin. With a curve 200 px wide, 64 * 200 / 127 =
    // 100, so the dot would sit at x 110.
    EXPECT_EQ (markers[0].point.x, static_cast<float> (64 * w / 127 + 10));
    // On the default rising line.
    EXPECT_NEAR (markers[0].point.y, c.levelToY (static_cast<float> (64 * w / 127) / static_cast<float> (w)), 1.5f);

    markers = markersAfter ({ juce::MidiMessage::noteOn (2, 61, (juce::uint8) 127) });
    ASSERT_EQ (markers.size(), 2u);
    // 127 * w / 127 is exactly w, so full velocity reaches the last column, where the curve's end
    // point is.
    EXPECT_EQ (markers[1].point, juce::Point<float> (static_cast<float> (w + 10), c.levelToY (1.0f)));

    // Removes only the dot of this channel and key; the one on channel 2 stays.
    markers = markersAfter ({ juce::MidiMessage::noteOff (1, 60) });
    ASSERT_EQ (markers.size(), 1u);
    EXPECT_EQ (markers[0].key, 61);
}

TEST_F (TransformCurve, DotsLiveAsTheirSourceSays)
{
    const struct
    {
        int source;
        juce::MidiMessage set;
        juce::MidiMessage noteOff;
        bool noteOffRemoves;
    } cases[] {
        { vost::sourcePressure, juce::MidiMessage::channelPressureChange (3, 90), juce::MidiMessage::noteOff (3, 40), true },
        { vost::sourceModWheel, juce::MidiMessage::controllerEvent (3, 1, 90), juce::MidiMessage::noteOff (3, 40), false },
        { vost::sourceCc16, juce::MidiMessage::controllerEvent (3, 16, 90), juce::MidiMessage::noteOff (3, 40), false },
    };
    for (const auto& c : cases)
    {
        make (c.source);
        SCOPED_TRACE (row->sourceName);
        ASSERT_EQ (markersAfter ({ c.set }).size(), 1u);
        // The note-off is for key 40, which was never started. Its channel alone decides, and only
        // a pressure dot ends with it.
        EXPECT_EQ (markersAfter ({ c.noteOff }).size(), c.noteOffRemoves ? 0u : 1u);
        // All sound off arrives on channel 5 while the dot was set on channel 3, so it clears
        // across channels. The two controller rows still have their dot at this point.
        EXPECT_TRUE (markersAfter ({ juce::MidiMessage::controllerEvent (5, 120, 0) }).empty());
    }
    // Another controller does not move a CC16 dot.
    make (vost::sourceCc16);
    EXPECT_TRUE (markersAfter ({ juce::MidiMessage::controllerEvent (1, 17, 90) }).empty());

    // The row follows the controller "MM2 cc" names, as the voices do, and
    // says so in its title.
    setPlain ("MM2 cc", 20.0f);
    // Built after the parameter changed, so the row has to read the number when it is constructed.
    // The change to 21 further down reaches a row that already exists.
    make (vost::sourceCc16);
    EXPECT_EQ (row->titleLabel->getText(), "CC20");
    EXPECT_TRUE (markersAfter ({ juce::MidiMessage::controllerEvent (1, 16, 90) }).empty());
    const auto markers = markersAfter ({ juce::MidiMessage::controllerEvent (1, 20, 90) });
    ASSERT_EQ (markers.size(), 1u);
    EXPECT_EQ (markers[0].value, 90.0f);
    setPlain ("MM2 cc", 21.0f);
    EXPECT_EQ (row->titleLabel->getText(), "CC21");
}

TEST_F (TransformCurve, ADrawnCurveChangesTheRoutesTable)
{
    make (vost::sourceVelocity);
    auto& c = *row->transformEditor;
    const auto before = processor->getModulationSources()[vost::sourceVelocity].table;
    EXPECT_GT (before[127], 0.98f);
    // The end point dragged down to the middle line: full velocity feeds 0.5.
    gesture (c, point (c, 1), point (c, 1).translated (0.0f, static_cast<float> (c.curveHeight() / 2)));
    const auto after = processor->getModulationSources()[vost::sourceVelocity].table;
    // Compared with the earlier entry and not with 0.5 itself, because the table need not reach
    // exactly 1.
    EXPECT_NEAR (after[127], 0.5f * before[127], 0.02f);
    // The start of the line has not moved, so zero velocity must read as before.
    EXPECT_NEAR (after[0], before[0], 1e-3f);
    EXPECT_EQ (undoSteps(), 1);
    processor->undoManager.undo();
    EXPECT_NEAR (processor->getModulationSources()[vost::sourceVelocity].table[127], before[127], 1e-3f);
    EXPECT_EQ (c.segments.back().finalValue, 1.0f);
}

TEST_F (TransformCurve, CurvatureDragsMoveSmoothlyInTheLfoAndTransformEditors)
{
    make (vost::sourceVelocity);
    // The first segment rises like the transform's default line, so the same drags give the same
    // signs in both editors.
    processor->setLfoCurve (0, { { 0.0f, 1.0f, 0.0f, 50.0f }, { 1.0f, 0.0f, 0.0f, 50.0f } });
    vost::LfoEnvelopeEditor lfo (editor.get(), processor.get(), 0);
    lfo.setBounds (0, 0, width, height);
    for (vost::FreeCurveEditor* c : { static_cast<vost::FreeCurveEditor*> (&lfo),
                                      static_cast<vost::FreeCurveEditor*> (row->transformEditor.get()) })
    {
        SCOPED_TRACE (c->getName());
        ASSERT_EQ (c->segments[0].curvature, 0.0f);
        // Inside the rising first segment, away from its points.
        const juce::Point<float> inside (static_cast<float> (c->pointX (0) + c->pointX (1)) / 2.0f,
                                         c->levelToY (0.5f));
        // Halfway along a straight segment at level 0.5 is on the line itself and far from both
        // points, so the press takes hold of the curvature.
        press (*c, inside);
        ASSERT_EQ (c->getDragMode(), vost::FreeCurveEditor::curvature);
        // 0.02 x the distance in whole pixels, cubed: 20 px give 0.4^3, 30
        // px 0.6^3, 26 px 0.52^3; down lowers a rising segment.
        const std::pair<float, float> drags[] { { 20.0f, -0.064f }, { 30.0f, -0.216f }, { 26.0f, -0.140608f },
                                                { 25.6f, -0.140608f }, { -30.0f, 0.216f } };
        // Here down is the drag distance from the table and hides the fixture's press position of
        // the same name.
        for (const auto& [down, expected] : drags)
        {
            // Each drag is measured from the press and not from the previous one: 26 px after 30
            // px gives 0.52 cubed, with nothing left over from the 30.
            dragTo (*c, inside.translated (0.0f, down));
            EXPECT_NEAR (c->segments[0].curvature, expected, 1e-5f) << down << " px";
        }
        release (*c, inside.translated (0.0f, -30.0f));
        EXPECT_NEAR (c->segments[0].curvature, 0.216f, 1e-5f);
    }
    EXPECT_NEAR (processor->getLfoCurve (0)[0].curvature, 0.216f, 1e-5f);
    EXPECT_NEAR (processor->getTransformCurve (vost::sourceVelocity)[0].curvature, 0.216f, 1e-5f);
    // One step for each editor's gesture: the many drags inside a gesture do not add more, and
    // neither does setting the LFO curve on the processor.
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (TransformCurve, RandomRowSwapsItsRateKnobsAndHidingClosesTheBrowser)
{
    make (vost::sourceRandom);
    ASSERT_NE (row->rateKnob, nullptr);
    EXPECT_NE (row->rateKnob->isVisible(), row->rateSyncKnob->isVisible());
    // Read and not assumed, so the test switches to the other state whichever one the row starts
    // in.
    const bool wasSynced = row->rateSyncKnob->isVisible();
    parameter ("MM sync")->setValueNotifyingHost (wasSynced ? 0.0f : 1.0f);
    // Checked at once, with no messages run in between: a change made on the message thread swaps
    // the knobs directly.
    EXPECT_EQ (row->rateSyncKnob->isVisible(), ! wasSynced);

    click (*row->curveButton);
    EXPECT_TRUE (row->curvePresets->isVisible());
    row->setVisible (false);
    EXPECT_FALSE (row->curvePresets->isVisible());
    EXPECT_FALSE (row->curveButton->getToggleState());
}

} // namespace
