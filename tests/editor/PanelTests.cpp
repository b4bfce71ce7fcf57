// The main and morph tabs' panels on a real processor: the sources panel's
// letters, octave arrows and oscilloscope feed, the scope's colour and timer,
// the morph panel's knobs per mode, the voices panel's legato and bend
// captions, and the master panel's three layouts.

#include "EditorTestSupport.h"
#include "TestProcessor.h"

#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/framework/XYPad.h"
#include "editor/panels/Filter.h"
#include "editor/panels/MasterVoices.h"
#include "editor/panels/Morph.h"
#include "editor/panels/Scope.h"
#include "editor/panels/Sources.h"
#include "synth/SynthInstrument.h"
#include "synth/SynthVoiceBank.h"

#include <thread>

namespace
{

// Opens the editor for each test. Most tests then build their own copy of one panel on the same
// processor, which lets them set its size and visibility and call its timer or click handlers
// directly.
class Panels : public vost::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    // Renders blocks while a note is held.
    void holdNote (int note = 57, int blocks = 24) { vost::test::playHeldNote (*processor, note, blocks); }
};

// JUCE keeps separate colours for the off and on states of a text button. This reads the off
// colour, so the result does not depend on whether the button is toggled.
juce::Colour offColourOf (juce::Button& button)
{
    return button.findColour (juce::TextButton::buttonColourId);
}

TEST_F (Panels, TheProcessorGivesTheInstrumentsEditorWithItsPanels)
{
    // The fixture's editor is closed first, so that the processor has only one editor at a time.
    editor.reset();
    // createEditor hands ownership to the caller, and the unique_ptr makes sure the editor is
    // deleted even if an assertion returns early.
    std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());
    auto* own = dynamic_cast<CalveronAudioProcessorEditor*> (made.get());
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->getWidth(), 1150);
    made.reset();
    // Delivers whatever closing the editor left in the message queue while the processor still
    // exists.
    vost::test::dispatchPending();
}

// Three rounds of opening and closing with sound running. Apart from the type check there is
// nothing to compare: the test passes if no timer or late message touches a deleted panel.
TEST_F (Panels, ClosingAndReopeningTheEditorWhileANoteSounds)
{
    editor.reset();
    holdNote();
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());
        ASSERT_NE (dynamic_cast<CalveronAudioProcessorEditor*> (made.get()), nullptr);
        vost::test::pumpFor (80);   // the panels' timers run on the held note
        // A parameter change from another thread is pending when the editor goes.
        std::thread host ([this] { parameter ("vector x")->setValueNotifyingHost (0.3f); });
        // The join makes sure the write has happened before the editor is deleted, while this
        // thread has not yet run the messages it may have caused. The pump after the reset then
        // delivers them with the editor gone.
        host.join();
        made.reset();
        vost::test::pumpFor (40);
    }
}

// The table is indexed by mode and then by slot. Mode 2 keeps the first two slots coloured and
// greys the rest, and mode 3 keeps slot 1 alone. Because the slots run A, D, B, C, slot 1 takes
// the colour source4 and not source2.
TEST_F (Panels, MorphModesGreyTheLettersTheyLeaveOut)
{
    vost::V2Sources sources (editor.get(), processor.get());
    sources.setBounds (0, 0, 473, 236);
    // Slots: A, D, B, C.
    const char* expected[4][4] { { "source1", "source4", "source2", "source3" },
                                 { "source1", "source4", "source2", "source3" },
                                 { "source1", "source4", "buttonOff", "buttonOff" },
                                 { "buttonOff", "source4", "buttonOff", "buttonOff" } };
    // The greying modes come first, so that modes 0 and 1 have to bring the colours back and
    // cannot pass on the state the panel was built with.
    for (int mode : { 2, 3, 0, 1 })
    {
        // No messages are pumped between the write and the check, so the panel has to recolour its
        // letters within the parameter change itself.
        setPlain ("morph linear", static_cast<float> (mode));
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ (offColourOf (*sources.toggles[(size_t) slot]), vost::getColour (expected[mode][slot]))
                << "mode " << mode << " slot " << slot;
    }
}

// A JUCE component starts hidden, so the timer must not run straight after construction. The
// second showing proves that the timer can be restarted after it was stopped.
TEST_F (Panels, SourcesPanelTimerRunsOnlyWhileShown)
{
    vost::V2Sources sources (editor.get(), processor.get());
    EXPECT_FALSE (sources.isTimerRunning());
    sources.setVisible (true);
    EXPECT_TRUE (sources.isTimerRunning());
    sources.setVisible (false);
    EXPECT_FALSE (sources.isTimerRunning());
    sources.setVisible (true);
    EXPECT_TRUE (sources.isTimerRunning());
}

TEST_F (Panels, OscilloscopesShowTheHeldNoteAndNothingWithoutOne)
{
    vost::V2Sources sources (editor.get(), processor.get());
    sources.setBounds (0, 0, 473, 236);
    sources.setVisible (true);
    // The callback is called directly instead of waiting for the timer, which makes the moment of
    // each update certain. With no voice sounding, findTrigger returns -1 for every trace.
    sources.timerCallback();
    for (auto& trace : sources.oscilloscopes)
        EXPECT_EQ (vost::oscilloscope::findTrigger (trace->ring.samples), -1);

    holdNote();
    sources.timerCallback();
    // Nothing is rendered after the timer callback, so the voice's scope buffer still holds the
    // samples that the traces were filled from.
    const auto voices = processor->synth->getInstrument().getVoiceBank().getActiveVoices();
    ASSERT_FALSE (voices.empty());
    // Each trace is its own corner's share.
    const auto& voice = *voices.front();
    const int nodeOf[4] { 0, 1, 2, 3 };
    int drawn = 0;
    for (int letter = 0; letter < 4; ++letter)
    {
        // Each trace is the voice's one scope signal scaled by 20 times the level of its node. A
        // level of 0.25, for example, gives a gain of 5.
        const float gain = 20.0f * voice.nodeLevels[(size_t) nodeOf[letter]].load();
        const auto& ring = sources.oscilloscopes[(size_t) letter]->ring.samples;
        // A spot check at every 97th sample. The ring and the voice's scope are compared at the
        // same index, so a shifted or rotated copy would fail too.
        for (size_t i = 0; i < ring.size(); i += 97)
            ASSERT_FLOAT_EQ (ring[i], gain * voice.scope[i].load()) << letter << " " << i;
        if (vost::oscilloscope::findTrigger (ring) >= 0)
            ++drawn;
    }
    // How many traces trigger depends on the morph position and its node levels, and this test
    // does not set the position. It therefore asks for one trace at least.
    EXPECT_GE (drawn, 1);
}

// At a corner the whole level belongs to one source, so exactly one oscilloscope may trigger. The
// inner loop checks the other three as well, which catches swapped letters and not just missing
// ones.
TEST_F (Panels, AtEachCornerOnlyThatSourcesOscilloscopeDraws)
{
    // Corners: A (0, 1), B (1, 1), C (1, 0), D (0, 0).
    const std::array<std::pair<float, float>, 4> corners { { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 1.0f, 0.0f }, { 0.0f, 0.0f } } };
    setPlain ("morph linear", 0.0f);
    setPlain ("models", 4.0f);
    vost::V2Sources sources (editor.get(), processor.get());
    sources.setVisible (true);
    for (int letter = 0; letter < 4; ++letter)
    {
        // The position is set before the note is played, because the node levels that scale the
        // traces come from the rendered blocks.
        setPlain ("vector x", corners[(size_t) letter].first);
        setPlain ("vector y", corners[(size_t) letter].second);
        holdNote (57 + letter);
        sources.timerCallback();
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ (vost::oscilloscope::findTrigger (sources.oscilloscopes[(size_t) other]->ring.samples) >= 0,
                       other == letter)
                << "corner " << letter << ", oscilloscope " << other;
        // Resets the processor between corners, so that the note of one corner does not carry over
        // into the next.
        processor->reset();
    }
}

TEST_F (Panels, ScopesTakeNoDataWhileTheyCannotBeSeen)
{
    // A page of a hidden tab keeps its own visibility: its parent decides.
    juce::Component root, tab;
    // Only the tab is made visible, and the root stays hidden. The later half of the test relies
    // on a hidden root without a window not counting as hidden.
    root.addAndMakeVisible (tab);
    vost::V2Sources sources (editor.get(), processor.get());
    vost::V2Scope scope (editor.get(), processor.get());
    sources.setBounds (0, 0, 473, 236);
    scope.setBounds (0, 0, 287, 118);
    // The casts give both panels one common pointer type, which the braced list needs.
    for (juce::Component* panel : { static_cast<juce::Component*> (&sources), static_cast<juce::Component*> (&scope) })
        tab.addAndMakeVisible (panel);
    scope.setVisible (true);
    holdNote();
    auto& spectrum = *processor->spectrum;
    // A snapshot must be waiting before the tab is hidden, otherwise the later checks that it was
    // left alone or taken would prove nothing.
    ASSERT_TRUE (spectrum.isNextBlockReady());

    // Counts the traces that hold a triggerable signal, from 0 to 4, without changing them.
    const auto traced = [&sources] {
        int drawn = 0;
        for (auto& trace : sources.oscilloscopes)
            drawn += vost::oscilloscope::findTrigger (trace->ring.samples) >= 0 ? 1 : 0;
        return drawn;
    };
    // Hiding the tab leaves the panels' own visible flags on. The callbacks have to look at the
    // parents as well, or they would fetch data for a page nobody can see.
    tab.setVisible (false);
    sources.timerCallback();
    scope.timerCallback();
    EXPECT_EQ (traced(), 0);
    EXPECT_TRUE (spectrum.isNextBlockReady());   // the snapshot still waits

    tab.setVisible (true);
    sources.timerCallback();
    scope.timerCallback();
    EXPECT_GE (traced(), 1);
    // The flag drops once the scope has taken the snapshot, which shows that the same callback
    // works again as soon as the tab is back.
    EXPECT_FALSE (spectrum.isNextBlockReady());
    // Hiding the scope stops its timer before the panels are taken down.
    scope.setVisible (false);
}

// The scope repaints only where its curve changed; a repaint of a part must
// not take a new snapshot, or the rest would keep the old curve.
TEST_F (Panels, OnlyAWholeRepaintOfTheScopeTakesAWaitingSnapshot)
{
    vost::V2Scope scope (editor.get(), processor.get());
    scope.setBounds (0, 0, 287, 118);
    scope.setVisible (true);
    holdNote();
    auto& spectrum = *processor->spectrum;
    ASSERT_TRUE (spectrum.isNextBlockReady());

    // The image has exactly the scope's size, so a Graphics without a reduced clip covers the
    // whole panel.
    juce::Image frame (juce::Image::ARGB, 287, 118, true);
    {
        juce::Graphics g (frame);
        // Clipping to 30 x 40 px imitates a partial repaint. The paint call must draw with the
        // curve it already has and leave the waiting snapshot in place.
        g.reduceClipRegion (10, 20, 30, 40);
        scope.paint (g);
    }
    EXPECT_TRUE (spectrum.isNextBlockReady());
    {
        juce::Graphics g (frame);
        scope.paint (g);
    }
    EXPECT_FALSE (spectrum.isNextBlockReady());
    scope.setVisible (false);
}

TEST_F (Panels, OctaveArrowsStopAtTheirEndsAndTheLabelFollows)
{
    vost::V2Sources plugin (editor.get(), processor.get());
    // Without the third constructor argument the panel has no octave arrows, so code that uses
    // these pointers must allow for null.
    EXPECT_EQ (plugin.octaveDown, nullptr);

    vost::V2Sources standalone (editor.get(), processor.get(), true);
    standalone.setBounds (0, 0, 473, 236);
    ASSERT_NE (standalone.octaveDown, nullptr);
    // The label shows the parameter's value from the start, before any arrow is pressed.
    EXPECT_EQ (standalone.octaveLabel->getText(), juce::String ("4"));
    setPlain ("ribbon octave", 0.0f);
    // Calling onClick directly skips the message that a triggered click would need, so the result
    // can be read on the next line.
    standalone.octaveDown->onClick();
    EXPECT_FLOAT_EQ (plain ("ribbon octave"), 0.0f);
    EXPECT_EQ (standalone.octaveLabel->getText(), juce::String ("0"));
    setPlain ("ribbon octave", 8.0f);
    standalone.octaveUp->onClick();
    EXPECT_FLOAT_EQ (plain ("ribbon octave"), 8.0f);
    // 9 is one above the highest value the arrow offers. Pressing up from there brings the value
    // back to 8 instead of leaving it or going further.
    setPlain ("ribbon octave", 9.0f);
    standalone.octaveUp->onClick();
    EXPECT_FLOAT_EQ (plain ("ribbon octave"), 8.0f);
    EXPECT_EQ (standalone.octaveLabel->getText(), juce::String ("8"));
}

// The four corner checks pin down the colour function itself. The later check at (0.5, 0.5)
// compares against that same function, so it tests which position the panel passes to it.
TEST_F (Panels, ScopeColourIsTheBilinearMixAtTheLastVoicesPosition)
{
    using vost::V2Scope;
    EXPECT_EQ (V2Scope::traceColourAt (0.0f, 1.0f), vost::getColour ("source1"));
    EXPECT_EQ (V2Scope::traceColourAt (1.0f, 1.0f), vost::getColour ("source2"));
    EXPECT_EQ (V2Scope::traceColourAt (1.0f, 0.0f), vost::getColour ("source3"));
    EXPECT_EQ (V2Scope::traceColourAt (0.0f, 0.0f), vost::getColour ("source4"));

    V2Scope scope (editor.get(), processor.get());
    scope.setBounds (0, 0, 287, 118);
    scope.setVisible (true);
    EXPECT_TRUE (scope.isTimerRunning());
    holdNote();
    auto voices = processor->synth->getInstrument().getVoiceBank().getActiveVoices();
    ASSERT_FALSE (voices.empty());
    // The position is written straight into the voice. No block is rendered before the callback,
    // so nothing moves it away from the centre.
    voices.front()->displayX = 0.5f;
    voices.front()->displayY = 0.5f;
    scope.timerCallback();
    EXPECT_EQ (scope.traceColour, V2Scope::traceColourAt (0.5f, 0.5f));
    scope.setVisible (false);
    EXPECT_FALSE (scope.isTimerRunning());
    // Hiding the panel also drops the trace colour back to the background, so a scope shown again
    // does not start with an old voice's colour.
    EXPECT_EQ (scope.traceColour, vost::getColour ("componentBackground"));
}

TEST_F (Panels, MorphKnobsFollowTheMode)
{
    // The mode is set before the panel is built, so the first checks cover the layout made at
    // construction and the later ones cover changes.
    setPlain ("morph linear", 0.0f);
    vost::V2Morph morph (editor.get(), processor.get());
    morph.setBounds (0, 0, 575, 236);
    EXPECT_TRUE (morph.xKnob->isVisible());
    EXPECT_TRUE (morph.yKnob->isVisible());
    EXPECT_EQ (morph.yKnob->getX(), morph.xKnob->getRight());
    EXPECT_TRUE (morph.modeButtons[0]->getToggleState());

    setPlain ("morph linear", 1.0f);
    EXPECT_FALSE (morph.xKnob->isVisible());
    EXPECT_TRUE (morph.yKnob->isVisible());
    // With the x knob gone the y knob moves to the middle of the panel's left half. Integer
    // division makes that 575 / 4 = 143.
    EXPECT_EQ (morph.yKnob->getBounds().getCentreX(), 575 / 4);
    // The knobs change within the parameter write, but the mode button follows through the message
    // queue. The test therefore pumps messages until the button is on or the time limit is
    // reached.
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return morph.modeButtons[1]->getToggleState(); }, 500));

    setPlain ("morph linear", 3.0f);
    EXPECT_FALSE (morph.yKnob->isVisible());
    // Going from the mode without knobs straight back to mode 0 checks that both return, and not
    // only the one that was hidden last.
    setPlain ("morph linear", 0.0f);
    EXPECT_TRUE (morph.xKnob->isVisible());
    EXPECT_TRUE (morph.yKnob->isVisible());
}

TEST_F (Panels, AModeButtonClickWritesTheMode)
{
    setPlain ("morph linear", 0.0f);
    vost::V2Morph morph (editor.get(), processor.get());
    // The handler is called by hand, so the button must already be in its clicked state. Setting
    // that without a notification keeps the handler from running twice. The button's index is the
    // value written, here 2.
    morph.modeButtons[2]->setToggleState (true, juce::dontSendNotification);
    morph.buttonClicked (morph.modeButtons[2]);
    EXPECT_FLOAT_EQ (plain ("morph linear"), 2.0f);
}

TEST_F (Panels, LegatoWritesAllFourEnvelopesAndShowsInMonoOnly)
{
    // 0 is mono and 1 is poly. The legato button must show here and go away at the end of the
    // test.
    setPlain ("polyphony", 0.0f);
    vost::V2Voices voices (editor.get(), processor.get());
    voices.setBounds (0, 0, 287, 118);
    EXPECT_TRUE (voices.legatoButton->isVisible());
    // On comes before off, so each pass has to change all four parameters and a handler that only
    // ever switches on would fail.
    for (bool on : { true, false })
    {
        voices.legatoButton->setToggleState (on, juce::dontSendNotification);
        voices.buttonClicked (voices.legatoButton);
        for (const char* id : { "EG1 legato", "EG2 legato", "EG3 legato", "EG4 legato" })
            EXPECT_FLOAT_EQ (plain (id), on ? 1.0f : 0.0f) << id;
    }
    setPlain ("polyphony", 1.0f);
    EXPECT_FALSE (voices.legatoButton->isVisible());
}

// In MPE mode one bend range serves both directions. The down control stays and is captioned anew,
// while the up control and its caption are hidden. Going back to mode 0 must undo both changes.
TEST_F (Panels, MpeLeavesOneBendRangeCaptionedBend)
{
    vost::V2Voices voices (editor.get(), processor.get());
    voices.setBounds (0, 0, 287, 118);
    setPlain ("midi mode", 1.0f);
    EXPECT_EQ (voices.downCaption->getText(), juce::String ("Bend"));
    EXPECT_FALSE (voices.upCaption->isVisible());
    EXPECT_FALSE (voices.bendUp->isVisible());
    EXPECT_TRUE (voices.bendDown->isVisible());
    setPlain ("midi mode", 0.0f);
    EXPECT_EQ (voices.downCaption->getText(), juce::String ("Down"));
    EXPECT_TRUE (voices.bendUp->isVisible());
}

TEST_F (Panels, MasterKnobsInARowABlockOrAColumn)
{
    vost::V2Master master (editor.get(), processor.get());
    // Changing the size makes JUCE call resized at once, so the bounds can be collected straight
    // away. They come in the order of the knobs array.
    const auto layoutFor = [&master] (int width, int height) {
        master.setSize (width, height);
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* k : master.knobs)
            bounds.push_back (k->getBounds());
        return bounds;
    };
    // Height 200: knob size 60; width 240 is exactly four knobs.
    auto row = layoutFor (240, 200);
    EXPECT_EQ (row[3].getY(), row[0].getY());
    // The fourth knob starts three knob widths after the first, 3 * 60 = 180 px.
    EXPECT_EQ (row[3].getX(), row[0].getX() + 180);
    // One pixel less than four knobs need turns the row into two by two: knob 2 lies under knob 0,
    // and knob 3 under knob 1.
    auto block = layoutFor (239, 200);
    EXPECT_EQ (block[2].getY(), block[0].getBottom());
    EXPECT_EQ (block[3].getX(), block[1].getX());
    // A width of 120 could still hold two 60 px knobs, but the panel already changes to one
    // column. The knobs shrink to 45 px, so four take 180 of the 200 px height.
    auto column = layoutFor (120, 200);
    EXPECT_EQ (column[0].getWidth(), 45);
    EXPECT_EQ (column[3].getY(), column[0].getY() + 3 * 45);
}

TEST_F (Panels, FilterTogglesStartFromTheirParameters)
{
    // The two parameters get opposite values before the panel is built, so toggles that ignored
    // them and both started in the same state would fail.
    setPlain ("FLT1 bp", 1.0f);
    setPlain ("FLT1 4pole", 0.0f);
    vost::V2Filter filter (editor.get(), processor.get());
    EXPECT_TRUE (filter.bandPassButton->getToggleState());
    EXPECT_FALSE (filter.fourPoleButton->getToggleState());
}

} // namespace
