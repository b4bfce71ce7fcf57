// The modulation-matrix editor on a real processor, without a window: routes
// added, removed, undone and redone through the picker equal the processor's
// matrices (also after the editor was closed and opened again, which the
// sanitizer run checks for touched components); row selection and its slot
// parameters; the one mark rule for the knobs; nothing written when the
// editor opens or a preset loads.

#include "EditorTestSupport.h"

#include "editor/curves/ModMatrix.h"
#include "editor/framework/BottomPanel.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/panels/Envelope.h"
#include "editor/panels/Filter.h"
#include "editor/shell/Roots.h"
#include "plugin/AllocationChecker.h"
#include "synth/SynthInstrument.h"
#include "synth/SynthVoiceBank.h"
#include "synth/modulation/ModulationSlots.h"

#include <thread>

#include <tuple>

namespace
{

using Route = std::tuple<int, double, bool, bool>;   // destination, intensity, enabled, editable
using Routing = std::vector<std::vector<Route>>;

// Turns the matrix rows into nested vectors of tuples, so that two states can be compared with one
// EXPECT_EQ. Both the order of the rows and the order of the routes in a row count, and
// intensities are compared exactly.
Routing routing (const vost::MatrixState& rows)
{
    Routing result;
    for (const auto& row : rows)
    {
        // Added for empty rows too, so that an index in the result stays the source's number.
        result.emplace_back();
        for (const auto& d : row.destinations)
            result.back().emplace_back (d.destination, d.intensity, d.enabled, d.editable);
    }
    return result;
}

// Holds an open editor and compares what its matrix shows with what the processor stores. Tests
// change routes through the picker (sourceClicked, then chooseMenuItem or a click on an entry's
// button) or put them in place directly with setRoutes. The undo history belongs to the processor,
// so close() and open() can run between a change and its undo. The two component pointers point
// into the editor and are valid from open() to close().
class MatrixEditor : public vost::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        open();
    }

    // Finds the matrix and the cutoff knob by walking down from the main component. It is called
    // again after close(), and then fetches fresh pointers, as the old components are gone.
    void open()
    {
        openEditor();
        auto* root = dynamic_cast<vost::V2PluginComponent*> (editor->getMainComponent());
        ASSERT_NE (root, nullptr);
        auto* bottom = dynamic_cast<vost::V2BottomPanel*> (root->bottomPanel.get());
        ASSERT_NE (bottom, nullptr);
        matrix = bottom->matrix.get();
        cutoff = dynamic_cast<vost::V2Filter*> (root->topPanel->filterPanel.get())->cutoffKnob;
        editor->setSize (1150, 740);
    }

    // Clears the pointers into the editor before deleting it, then dispatches what is still
    // queued, so that messages posted by the old components are handled now and not in the middle
    // of the next step.
    void close()
    {
        matrix = nullptr;
        cutoff = nullptr;
        editor.reset();
        vost::test::dispatchPending();
    }

    Routing current() const { return routing (processor->getModulationSources()); }

    // The picker's menu choice of item n (0 is "LFO1 Rate").
    void chooseMenuItem (int n) { matrix->overlay->destinationSelector->menuItemChosen (n + 1); }

    // Routes of the rows as the matrix holds them (a fresh matrix has the
    // fixed default routes).
    void setRoutes (int row, std::vector<vost::ModulationMatrix::Destination> routes)
    {
        // Works on a copy of all rows and writes it back whole, so the other rows keep their
        // routes. This goes straight to the processor and not through the picker, which is why the
        // matrix is told to refresh.
        auto rows = processor->getModulationSources();
        rows[static_cast<std::size_t> (row)].destinations = std::move (routes);
        processor->setModulationSources (rows);
        matrix->refreshFromProcessor();
    }

    // A button's click, delivered (triggerClick posts it).
    static void click (juce::Button& button)
    {
        button.triggerClick();
        vost::test::dispatchPending();
    }

    // The number of steps that can be undone, used to show that a refused change leaves no empty
    // step behind.
    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }

    vost::V2ModMatrix* matrix = nullptr;
    vost::V2ParameterKnob* cutoff = nullptr;
};

// A route that is switched on and that the user may edit, in contrast to the fixed default routes.
constexpr vost::ModulationMatrix::Destination on (int destination, double intensity = 1.0)
{
    return { destination, intensity, true, true };
}

//==============================================================================
TEST_F (MatrixEditor, AddUndoAndRedoEqualTheProcessorsMatrices)
{
    const auto before = current();
    matrix->sourceClicked (vost::sourceLfo3);
    ASSERT_TRUE (matrix->overlay->isVisible());
    EXPECT_EQ (matrix->overlay->label->getText(), juce::String ("LFO 3"));
    chooseMenuItem (0);
    // A route added from the menu starts at full intensity, switched on and editable, and goes to
    // the end of its row.
    auto after = before;
    after[vost::sourceLfo3].emplace_back (vost::destinationLfo1Rate, 1.0, true, true);
    EXPECT_EQ (current(), after);
    ASSERT_EQ (matrix->overlay->entries.size(), 1);
    EXPECT_EQ (matrix->overlay->entries[0]->destination, vost::destinationLfo1Rate);

    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (current(), before);
    // The picker is still open on this row, so undo must update its entries as well as the
    // processor.
    EXPECT_EQ (matrix->overlay->entries.size(), 0);
    ASSERT_TRUE (processor->undoManager.redo());
    EXPECT_EQ (current(), after);
    EXPECT_EQ (matrix->overlay->entries.size(), 1);
}

TEST_F (MatrixEditor, TheMenuHidesAtFiveRoutesAndASixthIsRefusedWithoutAStep)
{
    matrix->sourceClicked (vost::sourceLfo2);
    for (int n = 0; n < 4; ++n)
        chooseMenuItem (n);
    // Four routes leave room for one more; the fifth, added next, hides the menu.
    EXPECT_TRUE (matrix->overlay->destinationSelector->isVisible());
    chooseMenuItem (4);
    EXPECT_FALSE (matrix->overlay->destinationSelector->isVisible());
    const auto five = current();
    const int steps = undoSteps();
    // Calls the matrix directly, because the hidden menu no longer offers this. The limit has to
    // hold here too, and a refusal must not open an undo step.
    matrix->destinationAdded (vost::sourceLfo2, vost::destinationFilterCutoff);
    EXPECT_EQ (current(), five);
    EXPECT_EQ (undoSteps(), steps);

    // Removing one shows the menu again.
    click (*matrix->overlay->entries[2]->removeButton);
    EXPECT_EQ (current()[vost::sourceLfo2].size(), 4u);
    EXPECT_EQ (matrix->overlay->entries.size(), 4);
    EXPECT_TRUE (matrix->overlay->destinationSelector->isVisible());
}

TEST_F (MatrixEditor, UndoStillWorksAfter31MatrixChanges)
{
    // The state before any change, followed by one entry per change: 32 entries after 31 changes,
    // with states[n] being the state after n changes.
    std::vector<Routing> states { current() };
    matrix->sourceClicked (vost::sourceRandom);
    for (int change = 0; change < 31; ++change)
    {
        // Even changes add a route and odd ones remove it again, so the row never reaches the
        // five-route limit and each change really alters the matrix. The menu item varies from 0
        // to 30, so the additions differ as well.
        if (change % 2 == 0)
            chooseMenuItem (change % 60);
        else
            click (*matrix->overlay->entries[0]->removeButton);
        states.push_back (current());
        EXPECT_NE (states.back(), states[states.size() - 2]) << change;
    }
    // One action is larger than the 30000 units that JUCE's UndoManager keeps by default. The
    // number of steps left therefore rests on the minimum transaction count and not on the size
    // limit.
    EXPECT_EQ (vost::V2MatrixUndoableAction::sizeInUnits, 31216);
    // The history keeps its minimum of 30 transactions.
    for (int step = 0; step < 30; ++step)
    {
        ASSERT_TRUE (processor->undoManager.undo()) << step;
        // Step 0 must bring back states[30] and step 29 states[1]. The very first change lies
        // beyond the 30 kept steps, so states[0] is not expected.
        EXPECT_EQ (current(), states[states.size() - 2 - static_cast<std::size_t> (step)]) << step;
    }
}

TEST_F (MatrixEditor, UndoingAnAdditionOfAHeldDestinationKeepsTheEarlierRoute)
{
    // The earlier route has an intensity of 0.25, so it can be told from the added one, which
    // starts at 1.
    setRoutes (vost::sourceVelocity, { on (vost::destinationFilterCutoff, 0.25) });
    const auto before = current();
    matrix->sourceClicked (vost::sourceVelocity);
    matrix->destinationAdded (vost::sourceVelocity, vost::destinationFilterCutoff);
    EXPECT_EQ (current()[vost::sourceVelocity].size(), 2u);
    processor->undoManager.undo();
    // Undo must take out the added route and not the first one with the same destination;
    // otherwise the route at 0.25 would be lost and the one at 1 would stay.
    EXPECT_EQ (current(), before);
}

TEST_F (MatrixEditor, RemovingOneOfTwoEntriesRemovesBothAndUndoBringsBoth)
{
    // Two routes to the cutoff with another between them, so the test also shows that undo
    // restores each to its own place.
    setRoutes (vost::sourceNote, { on (vost::destinationFilterCutoff, 0.5), on (vost::destinationVcaPan),
                                   on (vost::destinationFilterCutoff, -0.5) });
    const auto before = current();
    matrix->sourceClicked (vost::sourceNote);
    ASSERT_EQ (matrix->overlay->entries.size(), 3);
    // Removal goes by destination: clicking the entry at -0.5 also removes the one at 0.5, and the
    // pan route stays.
    click (*matrix->overlay->entries[2]->removeButton);
    EXPECT_EQ (current()[vost::sourceNote], (std::vector<Route> { { vost::destinationVcaPan, 1.0, true, true } }));
    EXPECT_EQ (matrix->overlay->entries.size(), 1);
    processor->undoManager.undo();
    EXPECT_EQ (current(), before);
    EXPECT_EQ (matrix->overlay->entries.size(), 3);
}

TEST_F (MatrixEditor, UndoAndRedoWorkAfterTheEditorWasClosedAndOpenedAgain)
{
    const auto before = current();
    matrix->sourceClicked (vost::sourceCc15);
    // The menu starts at destination 1, so item n stands for destination n + 1, hence the
    // subtraction.
    chooseMenuItem (vost::destinationFilterCutoff - 1);
    const auto after = current();
    close();
    open();
    // The new editor has to read its marks from the processor, since this row was changed while
    // the old editor was open.
    EXPECT_TRUE (matrix->sourceRows[vost::sourceCc15]->hasDestinations);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (current(), before);
    EXPECT_FALSE (matrix->sourceRows[vost::sourceCc15]->hasDestinations);
    close();
    // The action must reach the processor without any component. One that held on to the matrix
    // would touch deleted memory here.
    ASSERT_TRUE (processor->undoManager.redo());   // no editor at all
    EXPECT_EQ (current(), after);
}

//==============================================================================
TEST_F (MatrixEditor, SelectingARowShowsItsPairAndWritesAllFiveSlots)
{
    // Stale slots that name destinations the row does not route to.
    for (int i = 0; i < 5; ++i)
    {
        // The slots start out enabled and aimed at the cutoff, so one that was not overwritten
        // would show up in the checks below.
        setPlain (("MM" + juce::String (i) + " destination").toRawUTF8(), static_cast<float> (vost::destinationFilterCutoff));
        setPlain (("MM" + juce::String (i) + " enable").toRawUTF8(), 1.0f);
    }
    // The second route is switched off and negative, so enable and intensity have to be copied and
    // not assumed.
    setRoutes (vost::sourceEg2, { on (vost::destinationVcaPan, 0.5), { vost::destinationChorusMix, -0.25, false, true } });
    matrix->sourceSelected (vost::sourceEg2);

    EXPECT_EQ (plain ("MM row"), 5.0f);
    // Rows are shown in pairs named by the even row: 5 / 2 * 2 gives 4. Rows 4 and 5 are therefore
    // both marked as selected, and both EG panels show.
    EXPECT_EQ (matrix->getShownPair(), 4);
    EXPECT_TRUE (matrix->egPanels[0]->isVisible());
    EXPECT_TRUE (matrix->egPanels[1]->isVisible());
    EXPECT_FALSE (matrix->lfoPanels[0]->isVisible());
    for (int row = 0; row < vost::V2ModMatrix::numPanelRows; ++row)
        EXPECT_EQ (matrix->sourceRows[static_cast<std::size_t> (row)]->selected, row == 4 || row == 5) << row;

    // Slot, enable, destination, intensity. The row has two routes, so slots 2 to 4 must be
    // written as zeros and not left as they were.
    const std::vector<std::tuple<int, float, float, float>> slots {
        { 0, 1.0f, float (vost::destinationVcaPan), 0.5f },
        { 1, 0.0f, float (vost::destinationChorusMix), -0.25f },
        { 2, 0.0f, 0.0f, 0.0f }, { 3, 0.0f, 0.0f, 0.0f }, { 4, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& [slot, enable, destination, intensity] : slots)
    {
        const auto prefix = "MM" + juce::String (slot);
        EXPECT_EQ (plain ((prefix + " enable").toRawUTF8()), enable) << slot;
        EXPECT_EQ (plain ((prefix + " destination").toRawUTF8()), destination) << slot;
        // Compared with a tolerance, because the intensity passes through a float parameter while
        // the route stores a double.
        EXPECT_NEAR (plain ((prefix + " intensity").toRawUTF8()), intensity, 1e-4) << slot;
    }
    // If the stale slots had been read as routes of the new row, the cutoff would be marked now.
    EXPECT_FALSE (cutoff->showsModulationRing());
}

TEST_F (MatrixEditor, UndoAndRedoNeverApplyOneRowsSlotsToAnother)
{
    // Intensities of opposite sign, so a slot value that ends up in the wrong row shows at once.
    setRoutes (vost::sourceLfo3, { on (vost::destinationFilterCutoff, 0.5) });
    setRoutes (vost::sourceRandom, { on (vost::destinationVcaPan, -0.5) });
    matrix->sourceSelected (vost::sourceLfo3);

    // An intensity edit of the LFO 3 route, then a click on RAND before the
    // tree has recorded the edit.
    processor->undoManager.beginNewTransaction();
    setPlain ("MM0 intensity", 0.75f);
    // The slots are shared by all rows. The edit has to be stored in the LFO 3 route before the
    // slots are filled with the values of RAND, or it would be lost or land in the wrong row.
    matrix->sourceSelected (vost::sourceRandom);
    EXPECT_NEAR (std::get<1> (current()[vost::sourceLfo3][0]), 0.75, 1e-4);
    const auto edited = current();

    ASSERT_TRUE (processor->undoManager.undo());
    // One undo takes back the row selection together with the slot value. Slot 0 at 0.5 belongs to
    // LFO 3, and with RAND still selected it would overwrite that row's -0.5.
    EXPECT_EQ (plain ("MM row"), float (vost::sourceLfo3));
    EXPECT_NEAR (std::get<1> (current()[vost::sourceLfo3][0]), 0.5, 1e-4);
    EXPECT_NEAR (std::get<1> (current()[vost::sourceRandom][0]), -0.5, 1e-4);
    ASSERT_TRUE (processor->undoManager.redo());
    EXPECT_EQ (plain ("MM row"), float (vost::sourceRandom));
    const auto redone = current();
    EXPECT_NEAR (std::get<1> (redone[vost::sourceLfo3][0]), 0.75, 1e-4);
    EXPECT_NEAR (std::get<1> (redone[vost::sourceRandom][0]), -0.5, 1e-4);
    // The visible pair follows the row that redo selected.
    EXPECT_EQ (matrix->getShownPair(), 8);
}

TEST_F (MatrixEditor, OpeningTheEditorOrLoadingAPresetWritesNothing)
{
    close();
    // An odd row, so that a fresh editor has something other than a default to show, and a change
    // to the even row of the pair would count as a write.
    setPlain ("MM row", 5.0f);
    // Pushes changes that still wait to be recorded into the history before it is cleared.
    // Otherwise the one above could be recorded later and look like a step made by opening the
    // editor.
    vost::matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.clearUndoHistory();
    // Counts value changes of all parameters. Gestures are ignored, as they write no value.
    struct Probe : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        int changes = 0;
    } probe;
    for (auto* p : processor->getParameters())
        p->addListener (&probe);
    open();
    // Lets timers and posted messages run, so a write that happens some time after opening is
    // caught too.
    vost::test::pumpFor (600);
    EXPECT_EQ (probe.changes, 0);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_EQ (matrix->getShownPair(), 4);

    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    vost::test::pumpFor (600);
    EXPECT_FALSE (processor->undoManager.canUndo());
    // The row comes from the loaded preset, so the expected pair is worked out from the parameter:
    // rows 6 and 7 would both give 6.
    EXPECT_EQ (matrix->getShownPair(), (static_cast<int> (plain ("MM row")) / 2) * 2);
    // The probe is a local and the processor outlives it, so it has to be taken off each parameter
    // before the test ends.
    for (auto* p : processor->getParameters())
        p->removeListener (&probe);
}

TEST_F (MatrixEditor, ACcRowIsFedByTheControllerItsLabelNames)
{
    // What a controller played through the processor feeds, in the voice
    // holding the note: before the note (copied in at its start) and after.
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    // Plays the messages through the processor and returns the source values of the first active
    // voice. The test holds one note at a time, so that voice is the one it started.
    const auto rowValuesAfter = [this] (std::vector<juce::MidiMessage> messages) {
        processBlocks (messages, 2);
        auto& bank = processor->synth->getInstrument().getVoiceBank();
        for (int i = 0; i < vost::SynthVoiceBank::numVoices; ++i)
            if (bank.getVoice (i).isActive())
                return bank.getVoice (i).getMatrix().sourceValues;
        ADD_FAILURE() << "no voice sounds";
        // Zeros let the caller go on to its own checks after the failure has been recorded.
        return std::array<double, vost::numSources> {};
    };
    const auto cc = [] (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); };
    const auto note = juce::MidiMessage::noteOn (1, 57, 0.8f);

    // By default "MM2 cc" holds 16, and the row reads CC16.
    EXPECT_EQ (matrix->sourceRows[vost::sourceCc16]->label->getText(), "CC16");
    // The controller comes before the note, so the value has to be copied into the voice when it
    // starts. 127 / 127 gives 1.
    EXPECT_NEAR (rowValuesAfter ({ cc (16, 127), note })[vost::sourceCc16], 1.0, 1e-9);
    // Ends the first note and sets the controller back to 0. A voice that still sounded could be
    // picked up in place of the next one, and a leftover 1.0 would hide a missing update.
    processBlocks ({ juce::MidiMessage::allNotesOff (1), cc (16, 0) }, 8);

    setPlain ("MM2 cc", 20.0f);
    EXPECT_EQ (matrix->sourceRows[vost::sourceCc16]->label->getText(), "CC20");
    matrix->sourceClicked (vost::sourceCc16);
    EXPECT_EQ (matrix->overlay->label->getText(), "CC20");
    // Closes the picker, so the rest of the test runs with the row in its normal state.
    matrix->destinationOverlayClosed (vost::sourceCc16);

    auto values = rowValuesAfter ({ cc (20, 127), note });
    EXPECT_NEAR (values[vost::sourceCc16], 1.0, 1e-9) << "controller 20 reaches the row at the note's start";
    // No new note: the voice that already sounds must take the change.
    values = rowValuesAfter ({ cc (20, 32) });
    EXPECT_NEAR (values[vost::sourceCc16], 32.0 / 127.0, 1e-9) << "and while the note sounds";
    values = rowValuesAfter ({ cc (16, 100) });
    // The row keeps the 32 / 127 left by controller 20, while controller 16, now without a row of
    // its own, goes to the row for other controllers.
    EXPECT_NEAR (values[vost::sourceCc16], 32.0 / 127.0, 1e-9) << "controller 16 feeds the row no more";
    EXPECT_NEAR (values[vost::sourceOtherController], 100.0 / 127.0, 1e-9);
    // The other rows keep their own controllers.
    values = rowValuesAfter ({ cc (15, 64) });
    EXPECT_NEAR (values[vost::sourceCc15], 64.0 / 127.0, 1e-9);
    EXPECT_EQ (matrix->sourceRows[vost::sourceCc15]->label->getText(), "CC15");
}

TEST_F (MatrixEditor, FixedRoutesShowNoSwitchAndNoRemoveButton)
{
    matrix->sourceClicked (vost::sourceEg1);   // EG 1 to VCA Lev, fixed
    ASSERT_EQ (matrix->overlay->entries.size(), 1);
    // A null button means the entry was built without one; it is not merely hidden.
    EXPECT_EQ (matrix->overlay->entries[0]->enableButton, nullptr);
    EXPECT_EQ (matrix->overlay->entries[0]->removeButton, nullptr);
    chooseMenuItem (vost::destinationVcaPan - 1);
    ASSERT_EQ (matrix->overlay->entries.size(), 2);
    // A route the user adds to the same row gets both buttons, so the difference lies in the route
    // and not in the source.
    EXPECT_NE (matrix->overlay->entries[1]->enableButton, nullptr);
    EXPECT_NE (matrix->overlay->entries[1]->removeButton, nullptr);
}

TEST_F (MatrixEditor, EntriesShareTheRoomRightOfTheTitle)
{
    // The room right of the title is split for five entries: (1150 - 150) / 5 gives 200.
    EXPECT_EQ (vost::V2ModDestinationOverlay::entryWidth (1150, 150), 200);
    matrix->sourceClicked (vost::sourceLfo1);
    for (int n = 0; n < 5; ++n)
        chooseMenuItem (n);
    const auto& overlay = *matrix->overlay;
    const int labelRight = overlay.label->getRight();
    // Integer division drops the remainder, so up to 4 pixels stay free at the right edge and all
    // entries are equally wide.
    const int width = (overlay.getWidth() - labelRight) / 5;
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ (overlay.entries[n]->getBounds(), juce::Rectangle<int> (labelRight + n * width, 0, width, overlay.getHeight()));
}

//==============================================================================
// The mark rule: a knob is marked while an enabled route of any row targets
// its destination.
TEST_F (MatrixEditor, AKnobIsMarkedWhileAnEnabledRouteOfAnyRowTargetsIt)
{
    EXPECT_FALSE (cutoff->showsModulationRing());
    matrix->sourceClicked (vost::sourceLfo1);
    // Shows the mark on an otherwise default matrix, so this route alone causes it.
    chooseMenuItem (vost::destinationFilterCutoff - 1);
    EXPECT_TRUE (cutoff->showsModulationRing());
    EXPECT_TRUE (matrix->sourceRows[vost::sourceLfo1]->hasDestinations);

    // A second route from another row, then removed: the first keeps the mark.
    matrix->sourceClicked (vost::sourceLfo2);
    chooseMenuItem (vost::destinationFilterCutoff - 1);
    // The picker now shows LFO 2, so entry 0 is that row's route and LFO 1's stays.
    click (*matrix->overlay->entries[0]->removeButton);
    EXPECT_TRUE (cutoff->showsModulationRing());

    // Switching LFO 1's route off clears it; on again marks it.
    matrix->sourceClicked (vost::sourceLfo1);
    click (*matrix->overlay->entries[0]->enableButton);
    // An empty row yields true and so fails the check, which also keeps index 0 from being read
    // when there is no route.
    EXPECT_FALSE (current()[vost::sourceLfo1].empty() ? true : std::get<2> (current()[vost::sourceLfo1][0]));
    // The click changes a parameter and the mark follows once messages have run, so the test waits
    // for it here and after the later switches.
    EXPECT_TRUE (vost::test::pumpUntil ([this] { return ! cutoff->showsModulationRing(); }, 1000));
    click (*matrix->overlay->entries[0]->enableButton);
    EXPECT_TRUE (vost::test::pumpUntil ([this] { return cutoff->showsModulationRing(); }, 1000));

    // The switch was one undo step (the key at once after the click).
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (vost::test::pumpUntil ([this] { return ! cutoff->showsModulationRing(); }, 1000));
}

TEST_F (MatrixEditor, MarksFollowARestoredHostStateAndInitMod)
{
    setRoutes (vost::sourceAftertouch, { on (vost::destinationFilterCutoff) });
    EXPECT_TRUE (cutoff->showsModulationRing());
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // Clears the row after the state was saved, so the mark can return only through the restored
    // state.
    setRoutes (vost::sourceAftertouch, {});
    EXPECT_FALSE (cutoff->showsModulationRing());
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // Checked without pumping messages: the mark must be right as soon as the state is set.
    EXPECT_TRUE (cutoff->showsModulationRing());
    EXPECT_TRUE (matrix->sourceRows[vost::sourceAftertouch]->hasDestinations);

    // Goes back to the default routes, none of which leads from aftertouch or to the cutoff.
    processor->initModulationMatrix();
    EXPECT_FALSE (cutoff->showsModulationRing());
    EXPECT_FALSE (matrix->sourceRows[vost::sourceAftertouch]->hasDestinations);
}

TEST_F (MatrixEditor, HoveringASourceLightsItsKnobsOnlyWhileThePickerIsHidden)
{
    setRoutes (vost::sourceLfo4, { on (vost::destinationFilterCutoff) });
    // Reads the colour from the slider at each call, so the same lambda serves before and after
    // the highlight.
    const auto fill = [this] { return cutoff->getSlider().findColour (juce::Slider::rotarySliderFillColourId); };
    matrix->sourceHighlighted (vost::sourceLfo4, true);
    EXPECT_EQ (fill(), vost::getColour ("lfo"));
    matrix->sourceHighlighted (vost::sourceLfo4, false);
    EXPECT_EQ (fill(), vost::getColour ("dialCap"));
    // The highlight and the mark are separate: ending the hover restores the fill colour but
    // leaves the ring, since the route still exists.
    EXPECT_TRUE (cutoff->showsModulationRing());
}

TEST_F (MatrixEditor, ChangesOnAnotherThreadAllocateNothingThereAndArriveLater)
{
    setRoutes (vost::sourceLfo1, { on (vost::destinationFilterCutoff) });
    matrix->sourceSelected (vost::sourceLfo1);
    // A cast to a reference throws if the panel is of another type, so the test stops here and
    // does not call through a null pointer.
    auto& eg1 = dynamic_cast<vost::V2Eg&> (*matrix->egPanels[0]);
    auto* enable = parameter ("MM0 enable");
    auto* attack = parameter ("EG1 attack");
    // Starts at -1, so a thread that never stored its count cannot pass for one without
    // allocations.
    std::atomic<int> violations { -1 };
    std::thread automation ([&] {
        // Made inside the thread, so that it covers the two callbacks and not the cost of starting
        // the thread.
        vost::ScopedAllocationCheck noAllocation (0);
        // Calls the listener directly, as a host's automation thread would reach it. The parameter
        // itself keeps its value, so the mark cannot change yet.
        matrix->parameterValueChanged (enable->getParameterIndex(), 0.0f);
        eg1.parameterValueChanged (attack->getParameterIndex(), 0.9f);
        violations = noAllocation.getViolations();
    });
    // Waits for the thread before the count is read and before the panels are used again.
    automation.join();
    EXPECT_EQ (violations.load(), 0);
    EXPECT_TRUE (cutoff->showsModulationRing());   // not before the message thread takes it
    setPlain ("MM0 enable", 0.0f);   // what the hand-over reads when it delivers
    // Pumping messages delivers the hand-over, which reads the switched-off slot and clears the
    // mark.
    EXPECT_TRUE (vost::test::pumpUntil ([this] { return ! cutoff->showsModulationRing(); }, 1000));
}

} // namespace
