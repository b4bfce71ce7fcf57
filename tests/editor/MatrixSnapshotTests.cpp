// The modulation-matrix band of the plug-in editor with routes, and with the
// destination picker open, at the reference size and at double size,
// written to build/snapshots/, with pixel probes at the colours the buttons
// and the picker must show.

#include "EditorTestSupport.h"

#include "editor/curves/ModMatrix.h"
#include "editor/framework/BottomPanel.h"
#include "editor/curves/Transform.h"
#include "editor/panels/Envelope.h"
#include "editor/panels/Lfo.h"
#include "editor/shell/Roots.h"
#include "synth/modulation/ModulationSlots.h"

namespace
{

using vost::test::pixelsNear;

// Adds four modulation routes to the editor fixture and opens the plug-in editor on them. The
// matrix pointer is not owned here: it points into the bottom panel of the open editor and is
// valid only while that editor lives.
class MatrixSnapshots : public vost::test::EditorFixture
{
protected:
    vost::V2ModMatrix* matrix = nullptr;

    void SetUp() override
    {
        EditorFixture::SetUp();
        // A local copy of the table: edits to rows reach the processor only through
        // setModulationSources below, which runs before the editor opens.
        auto rows = processor->getModulationSources();
        rows[vost::sourceLfo1].destinations = { { vost::destinationFilterCutoff, 0.6, true, true },
                                                { vost::destinationVcaPan, -0.4, true, true } };
        rows[vost::sourceEg2].destinations = { { vost::destinationMorphVectorX, 0.8, true, true } };
        rows[vost::sourceCc15].destinations = { { vost::destinationChorusMix, 0.5, false, true } };
        processor->setModulationSources (rows);
        openEditorAndWaitForInstaller();
        auto* root = dynamic_cast<vost::V2PluginComponent*> (editor->getMainComponent());
        // The bottom panel holds the matrix, so only the raw pointer is taken. A root with another
        // kind of panel makes the reference cast throw.
        matrix = dynamic_cast<vost::V2BottomPanel&> (*root->bottomPanel).matrix.get();
        // EG1 is the starting selection that the selected-pair probe and the envelope test build
        // on. The LFO and transform tests select their own source.
        matrix->sourceSelected (vost::sourceEg1);
    }

    // Maps a component's whole area into editor coordinates, which are the pixel coordinates of a
    // snapshot at the reference size.
    juce::Rectangle<int> inEditor (juce::Component& c) const { return editor->getLocalArea (&c, c.getLocalBounds()); }
};

TEST_F (MatrixSnapshots, RoutesAndSelectedPair)
{
    const auto small = vost::test::writeSnapshot (*editor, "matrix-1150x740");
    // The dot of a row with routes, in its source's colour, in the lower half.
    const auto lfo1 = inEditor (*matrix->sourceRows[vost::sourceLfo1]);
    const auto lowerHalf = lfo1.withTrimmedTop (lfo1.getHeight() / 2);
    EXPECT_GT (pixelsNear (small, lowerHalf, vost::getColour ("lfo")), 20);
    const auto lfo3 = inEditor (*matrix->sourceRows[vost::sourceLfo3]);
    // LFO3 got no route in SetUp, so its lower half must be almost free of the LFO colour.
    // Trimming three pixels off each edge keeps the border out of the count, and up to two stray
    // pixels are accepted.
    EXPECT_LT (pixelsNear (small, lfo3.withTrimmedTop (lfo3.getHeight() / 2).reduced (3), vost::getColour ("lfo")), 3);
    // The selected pair's top bars, in the envelope colour.
    const auto eg1 = inEditor (*matrix->sourceRows[vost::sourceEg1]);
    // The strip is two pixels high and loses three at each end. For a button 100 wide that is 188
    // pixels, of which more than 50 must match.
    EXPECT_GT (pixelsNear (small, eg1.withHeight (2).reduced (3, 0), vost::getColour ("eg")), eg1.getWidth() / 2);

    editor->setSize (2300, 1480);
    const auto large = vost::test::writeSnapshot (*editor, "matrix-2300x1480");
    // Multiplying the rectangle by 2 scales its position and its size, as the editor doubled in
    // both directions. The area is four times as large, so the limit goes from 20 to 80.
    EXPECT_GT (pixelsNear (large, lowerHalf * 2, vost::getColour ("lfo")), 80);
}

TEST_F (MatrixSnapshots, OpenPicker)
{
    matrix->sourceClicked (vost::sourceLfo1);
    ASSERT_TRUE (matrix->overlay->isVisible());
    const auto small = vost::test::writeSnapshot (*editor, "matrix-picker-1150x740");
    const auto picker = inEditor (*matrix->overlay);
    // The frame in the source's colour, and two entries.
    EXPECT_GT (pixelsNear (small, picker.withHeight (2), vost::getColour ("lfo")), picker.getWidth() / 2);
    // One entry for each of the two LFO1 routes from SetUp, cutoff and pan.
    ASSERT_EQ (matrix->overlay->entries.size(), 2);

    editor->setSize (2300, 1480);
    vost::test::writeSnapshot (*editor, "matrix-picker-2300x1480");
}

TEST_F (MatrixSnapshots, EnvelopePanelsWithNoteMarkers)
{
    setPlain ("EG1 attack", 300.0f);
    setPlain ("EG1 decay", 600.0f);
    setPlain ("EG1 sustain", 0.6f);
    setPlain ("EG1 release", 900.0f);
    auto& eg1 = dynamic_cast<vost::V2Eg&> (*matrix->egPanels[0]);
    auto& eg2 = dynamic_cast<vost::V2Eg&> (*matrix->egPanels[1]);
    ASSERT_TRUE (eg1.isVisible() && eg2.isVisible());
    vost::test::writeSnapshot (*editor, "envelopes-1150x740");   // paint stores the widths the markers use
    eg1.midiMessagesReceived ({ juce::MidiMessage::noteOn (1, 60, 0.8f), juce::MidiMessage::noteOn (1, 64, 0.8f) });
    // The markers are stepped by hand. Notes 60 and 64 get four steps here and one more after note
    // 67 starts, so they are five steps along in the picture and 67 only one.
    for (int tick = 0; tick < 4; ++tick)
        eg1.envelopeEditor->advanceMarkers();
    eg1.midiMessagesReceived ({ juce::MidiMessage::noteOn (1, 67, 0.8f) });
    eg1.envelopeEditor->advanceMarkers();
    const auto small = vost::test::writeSnapshot (*editor, "envelopes-1150x740");
    const auto curve1 = inEditor (*eg1.envelopeEditor);
    EXPECT_GT (pixelsNear (small, curve1, vost::getColour ("eg")), 300);
    EXPECT_GT (pixelsNear (small, curve1, vost::getColour ("highlight")), 60);
    // Only the EG1 panel received notes, so not a single marker pixel may appear in EG2's curve.
    EXPECT_EQ (pixelsNear (small, inEditor (*eg2.envelopeEditor), vost::getColour ("highlight")), 0);

    editor->setSize (2300, 1480);
    const auto large = vost::test::writeSnapshot (*editor, "envelopes-2300x1480");
    EXPECT_GT (pixelsNear (large, curve1 * 2, vost::getColour ("eg")), 1200);
    eg1.midiMessagesReceived ({ juce::MidiMessage::allNotesOff (1) });
}

TEST_F (MatrixSnapshots, LfoPanelsAndTheCurveBrowser)
{
    matrix->sourceSelected (vost::sourceLfo1);
    auto& lfo1 = dynamic_cast<vost::V2Lfo&> (*matrix->lfoPanels[0]);
    auto& lfo2 = dynamic_cast<vost::V2Lfo&> (*matrix->lfoPanels[1]);
    ASSERT_TRUE (lfo1.isVisible());
    ASSERT_TRUE (lfo2.isVisible());
    // triggerClick only posts the click. The queue has to be dispatched before the sync state and
    // the synced rate knob can be checked.
    lfo2.syncButton->triggerClick();
    vost::test::dispatchPending();
    auto small = vost::test::writeSnapshot (*editor, "lfo-panels-1150x740");
    // The waveforms in the LFO colour.
    EXPECT_GT (pixelsNear (small, inEditor (*lfo1.curveEditor), vost::getColour ("lfo")), 200);
    EXPECT_TRUE (lfo2.rateSyncKnob->isVisible());
    editor->setSize (2300, 1480);
    vost::test::writeSnapshot (*editor, "lfo-panels-2300x1480");
    // Back to the reference size, because the browser probes below count pixels at that scale.
    editor->setSize (1150, 740);

    lfo1.curveButton->triggerClick();
    vost::test::dispatchPending();
    auto& browser = *lfo1.curvePresets;
    ASSERT_TRUE (browser.isVisible());
    small = vost::test::writeSnapshot (*editor, "curve-browser-1150x740");
    // "Defaults" selected in the LFO colour, "Save" shown under the lists.
    const auto row = editor->getLocalArea (&browser.categoryList, browser.categoryList.getRowPosition (0, true));
    // At least ten full pixel lines of the row must carry the colour, so a thin outline or the
    // text alone would not pass.
    EXPECT_GT (pixelsNear (small, row, vost::getColour ("lfo")), row.getWidth() * 10);
    EXPECT_TRUE (browser.saveButton.isVisible());
    EXPECT_TRUE (browser.getLocalBounds().contains (browser.saveButton.getBounds()));
    editor->setSize (2300, 1480);
    vost::test::writeSnapshot (*editor, "curve-browser-2300x1480");
}

TEST_F (MatrixSnapshots, TransformRowsWithAnInputDot)
{
    matrix->sourceSelected (vost::sourceVelocity);
    auto& vel = dynamic_cast<vost::V2Transform&> (*matrix->transformRows[vost::sourceVelocity]);
    ASSERT_TRUE (vel.isVisible());
    // The cast picks the overload that takes a velocity from 0 to 127. Here 64 gives about 0.5,
    // while a float argument would be read as a fraction of full velocity.
    vel.midiMessagesReceived ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64) });
    auto small = vost::test::writeSnapshot (*editor, "transform-rows-1150x740");
    const auto curve = inEditor (*vel.transformEditor);
    EXPECT_GT (pixelsNear (small, curve, vost::getColour ("modTransform")), 200);
    EXPECT_GT (pixelsNear (small, curve, vost::getColour ("highlight"), 10), 40);
    editor->setSize (2300, 1480);
    vost::test::writeSnapshot (*editor, "transform-rows-2300x1480");

    editor->setSize (1150, 740);
    matrix->sourceSelected (vost::sourceRandom);
    vost::test::writeSnapshot (*editor, "transform-rand-1150x740");
}

} // namespace
