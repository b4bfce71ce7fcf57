// The parameter-bound widgets on a real processor: the knob's texts, typed
// values, modulation ring and drag gesture; the stepped selector's arrows,
// typed numbers and menu; the source selector's click; each following its
// parameter from other threads without allocating there.

#include "EditorTestSupport.h"

#include "editor/framework/ParameterKnob.h"
#include "editor/framework/ParameterRange.h"
#include "editor/framework/SourcesRange.h"
#include "plugin/AllocationChecker.h"
#include "synth/modulation/ModulationSlots.h"

#include <thread>

namespace
{

using vost::test::EditorFixture;

// Builds each widget directly on the fixture's processor and open editor, then drives it from one
// side and checks the other. A parameter change must show up in the widget's text, slider or ring,
// and a typed value, drag or arrow click must land in the parameter. Three routes carry the
// changes: host listeners that fire at once, the value tree that a timer brings up to date later,
// and a hand-over to the message thread for changes made elsewhere. Tests that depend on the later
// two have to turn the message loop before they check.
class Widgets : public EditorFixture
{
protected:
    // The base fixture comes first because the widgets' constructors take both the processor and
    // the editor, so both must exist before a test makes a widget.
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    // Turns the message loop until the tree has stored the parameter's value
    // (its own timer writes it, with the undo manager).
    void waitForTree (const char* id) const
    {
        // The tree holds plain values while the parameter reports 0 to 1, so the parameter's value
        // is converted before the two are compared.
        auto* p = parameter (id);
        const auto node = processor->getValueTreeState()->state.getChildWithProperty ("id", juce::String (id));
        // The current value is read again on each turn, and the wait gives up after 2000 ms. A
        // failed assertion here leaves this helper but not the calling test, which runs on with
        // the failure recorded.
        ASSERT_TRUE (vost::test::pumpUntil ([&] {
            return std::abs ((float) node.getProperty ("value") - p->convertFrom0to1 (p->getValue())) < 1.0e-4f;
        }, 2000)) << id;
    }

    // The caller owns the knob, and as a local of the test body it is gone before the fixture
    // tears down the editor it refers to. An empty caption makes the knob fall back to its
    // parameter's name.
    std::unique_ptr<vost::V2ParameterKnob> knob (const char* id, int destination = 0, const char* caption = "")
    {
        auto made = std::make_unique<vost::V2ParameterKnob> (editor.get(), processor.get(), id, destination, 21,
                                                             caption, juce::Colours::orange);
        made->setBounds (0, 0, 70, 70);
        return made;
    }

    // Types text into the knob's label and commits it.
    static void type (vost::V2ParameterKnob& k, const juce::String& text)
    {
        // The label has a text editor only while it is being edited, so it must be opened before
        // the field is fetched. The text is set without a notification, and hiding with false
        // keeps the contents instead of discarding them, which makes the commit the single event
        // the knob sees.
        k.getValueLabel().showEditor();
        auto* field = k.getValueLabel().getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText (text, false);
        k.getValueLabel().hideEditor (false);
    }
};

// Counts gestures and changes a host would see.
struct HostProbe : juce::AudioProcessorParameter::Listener
{
    // Plain ints are enough because the tests that add a probe make their changes on the message
    // thread. Each test removes its probe before it goes out of scope, since the parameter keeps a
    // bare pointer to it.
    int begins = 0, ends = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    // The conditional yields a reference to one of the two counters, and that counter is
    // incremented.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

// The callback of timer 1 is called by hand, so the test need not wait out the second. The change
// itself is shown before setValueNotifyingHost returns, as it is made on the message thread. The
// percentage is rounded: 0.125 is 12.5 and reads "13%".
TEST_F (Widgets, KnobShowsTheValueForASecondThenItsCaption)
{
    auto speed = knob ("ribbon speed", 0, "Speed");
    EXPECT_EQ (speed->getValueLabel().getText(), juce::String ("Speed"));
    parameter ("ribbon speed")->setValueNotifyingHost (0.125f);
    EXPECT_EQ (speed->getValueLabel().getText(), juce::String ("13%"));
    speed->timerCallback (1);
    EXPECT_EQ (speed->getValueLabel().getText(), juce::String ("Speed"));

    // Unavailable outranks both the value and the caption: neither a later change nor the timer
    // may replace the text.
    speed->setValueAvailable (false);
    EXPECT_EQ (speed->getValueLabel().getText(), juce::String ("n / a"));
    parameter ("ribbon speed")->setValueNotifyingHost (0.5f);
    speed->timerCallback (1);
    EXPECT_EQ (speed->getValueLabel().getText(), juce::String ("n / a"));
}

TEST_F (Widgets, KnobCaptionDefaultsToTheParameterName)
{
    auto glide = knob ("portamento");
    EXPECT_EQ (glide->getCaption(), parameter ("portamento")->getName (255));
}

// Typed text is read in the unit the knob shows, not as a 0 to 1 value. A level of "-150" is held
// at the bottom of the range, -96.
TEST_F (Widgets, TypedLevelsAndPercents)
{
    auto level = knob ("MASTER level", vost::destinationVcaLevel, "Level");
    const std::pair<const char*, float> cases[] { { "-6", -6.0f }, { "3", 3.0f }, { "-150", -96.0f } };
    for (const auto& [typed, expected] : cases)
    {
        type (*level, typed);
        EXPECT_FLOAT_EQ (plain ("MASTER level"), expected) << typed;
    }
    // The last case left the level at -96, which must be the same position the parameter gives for
    // its own "-INF dB" text.
    EXPECT_FLOAT_EQ (parameter ("MASTER level")->getValue(), parameter ("MASTER level")->getValueForText ("-INF dB"));

    auto speed = knob ("ribbon speed", 0, "Speed");
    // A percentage is divided by 100, so "25" stores 0.25.
    type (*speed, "25");
    EXPECT_FLOAT_EQ (plain ("ribbon speed"), 0.25f);
}

// A host records automation between the begin and end of a gesture, so a typed value needs exactly
// one pair around it. The timer callback then shows that the caption comes back after typing as it
// does after any other change.
TEST_F (Widgets, TypingBracketsTheChangeInOneGestureAndLeavesTheCaption)
{
    auto level = knob ("MASTER level", vost::destinationVcaLevel, "Level");
    HostProbe probe;
    parameter ("MASTER level")->addListener (&probe);
    type (*level, "-12");
    parameter ("MASTER level")->removeListener (&probe);
    EXPECT_EQ (probe.begins, 1);
    EXPECT_EQ (probe.ends, 1);
    level->timerCallback (1);
    EXPECT_EQ (level->getValueLabel().getText(), juce::String ("Level"));
}

// The tree's timer writes with the undo manager, so a slow drag reaches the undo history in
// several pieces. They must still undo together.
TEST_F (Widgets, ADragIsOneGestureAndOneUndoStepWhateverTheTreeFlushesMeanwhile)
{
    auto cutoff = knob ("FLT1 cutoff", vost::destinationFilterCutoff, "Cutoff");
    auto* p = parameter ("FLT1 cutoff");
    p->setValueNotifyingHost (0.1f);
    // The starting value has to reach the tree before the new transaction begins; written later,
    // it would become part of the drag's undo step.
    waitForTree ("FLT1 cutoff");
    // Read back instead of assumed to be 0.1, because the parameter may snap the value it is
    // given.
    const float before = p->getValue();
    processor->undoManager.beginNewTransaction();

    HostProbe probe;
    p->addListener (&probe);
    auto& slider = cutoff->getSlider();
    cutoff->sliderDragStarted (&slider);
    for (float v : { 0.2f, 0.4f, 0.6f, 0.8f })
    {
        // The slider works in plain units, and the synchronous notification runs the knob's
        // handler before setValue returns, so there is one parameter change per pass.
        slider.setValue (p->convertFrom0to1 (v), juce::sendNotificationSync);
        waitForTree ("FLT1 cutoff");   // the tree's timer writes the value in between
    }
    cutoff->sliderDragEnded (&slider);
    p->removeListener (&probe);

    EXPECT_EQ (probe.begins, 1);
    EXPECT_EQ (probe.ends, 1);
    // Four slider moves give four changes. The tree's writes in between must not echo back as
    // further ones.
    EXPECT_EQ (probe.changes, 4);
    EXPECT_NEAR (p->getValue(), 0.8f, 0.01f);

    // A later, unrelated change is its own step.
    processor->undoManager.beginNewTransaction();
    setPlain ("MASTER coarse", 5.0f);
    // Waiting puts this write into the transaction just begun, so that the first undo has
    // something of its own to take back.
    waitForTree ("MASTER coarse");

    // The first undo returns the coarse setting from 5 to 0 and leaves the cutoff at about 0.8.
    // The second takes back all four drag moves at once, to the value from before the drag.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (plain ("MASTER coarse"), 0.0f);
    EXPECT_NEAR (p->getValue(), 0.8f, 0.01f);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_NEAR (p->getValue(), before, 1.0e-4f);
}

// The slider's handler runs without the slider having moved. The parameter must stay silent, and
// the label must keep its caption instead of flashing the value.
TEST_F (Widgets, TurningToTheCurrentValueSendsNothing)
{
    auto cutoff = knob ("FLT1 cutoff", vost::destinationFilterCutoff, "Cutoff");
    HostProbe probe;
    parameter ("FLT1 cutoff")->addListener (&probe);
    cutoff->sliderValueChanged (&cutoff->getSlider());
    parameter ("FLT1 cutoff")->removeListener (&probe);
    EXPECT_EQ (probe.changes, 0);
    EXPECT_EQ (cutoff->getValueLabel().getText(), juce::String ("Cutoff"));
}

TEST_F (Widgets, TheSlotsSetOnlyTheRingsAmount)
{
    auto cutoff = knob ("FLT1 cutoff", vost::destinationFilterCutoff, "Cutoff");
    // Clears the destinations of slots 0 to 4 so that the slot set below is the one of these aimed
    // at the cutoff. The mark is noted after this, as the state to compare with at the end.
    for (int i = 0; i < 5; ++i)
        setPlain (("MM" + juce::String (i) + " destination").toRawUTF8(), 0.0f);
    const bool marked = cutoff->showsModulationRing();

    setPlain ("MM2 intensity", 0.5f);
    setPlain ("MM2 destination", static_cast<float> (vost::destinationFilterCutoff));
    // The amount is the intensity parameter's 0 to 1 value, not the plain 0.5. The intensity was
    // set before the destination, so the knob has to pick it up when the slot is pointed at it;
    // the negative value then checks that it follows a later intensity change too.
    EXPECT_FLOAT_EQ (cutoff->getModulationAmount(), parameter ("MM2 intensity")->getValue());
    setPlain ("MM2 intensity", -0.5f);
    EXPECT_FLOAT_EQ (cutoff->getModulationAmount(), parameter ("MM2 intensity")->getValue());
    // Switching a slot changes no mark: the matrix editor marks from the matrix.
    setPlain ("MM2 enable", 0.0f);
    setPlain ("MM2 enable", 1.0f);
    EXPECT_EQ (cutoff->showsModulationRing(), marked);
}

// The rows are a copy and take effect once handed back to the synth. That happens before the knobs
// are made, because the mark under test is the one read at construction. The third value in each
// route switches it on or off.
TEST_F (Widgets, AKnobIsBuiltWithTheMatrixsMark)
{
    auto rows = processor->synth->getModulationSources();
    rows[vost::sourceLfo3].destinations = { { vost::destinationFilterCutoff, 0.5, true, true },
                                            { vost::destinationFilterResonance, 0.5, false, true } };
    processor->synth->setModulationSources (rows);
    auto cutoff = knob ("FLT1 cutoff", vost::destinationFilterCutoff, "Cutoff");
    auto resonance = knob ("FLT1 res", vost::destinationFilterResonance, "Res");
    EXPECT_TRUE (cutoff->showsModulationRing());
    EXPECT_FALSE (resonance->showsModulationRing());   // its only route is off
}

TEST_F (Widgets, TheRouteDisplayMarksAndRestores)
{
    auto cutoff = knob ("FLT1 cutoff", vost::destinationFilterCutoff, "Cutoff");
    auto resonance = knob ("FLT1 res", vost::destinationFilterResonance, "Res");
    // The call goes through the editor's listener list, so both knobs receive it and each must
    // decide by its own destination whether to take the colour.
    editor->listeners.call ([] (CalveronAudioProcessorEditor::Listener& l) {
        l.modulationDisplayChanged (true, vost::destinationFilterCutoff, "lfo", true);
    });
    EXPECT_TRUE (cutoff->showsModulationRing());
    EXPECT_EQ (cutoff->getSlider().findColour (juce::Slider::rotarySliderFillColourId), vost::getColour ("lfo"));
    EXPECT_NE (resonance->getSlider().findColour (juce::Slider::rotarySliderFillColourId), vost::getColour ("lfo"));

    // Highlight off restores the colours on every knob, whichever destination it names.
    cutoff->modulationDisplayChanged (false, vost::destinationFilterResonance, {}, false);
    EXPECT_EQ (cutoff->getSlider().findColour (juce::Slider::rotarySliderFillColourId), vost::getColour ("dialCap"));
    EXPECT_TRUE (cutoff->showsModulationRing());
    cutoff->modulationDisplayChanged (false, vost::destinationFilterCutoff, {}, false);
    EXPECT_FALSE (cutoff->showsModulationRing());
}

TEST_F (Widgets, AChangeOnAnotherThreadAllocatesNothingThere)
{
    auto cutoff = knob ("FLT1 cutoff", vost::destinationFilterCutoff, "Cutoff");
    auto bend = std::make_unique<vost::V2ParameterRange> (editor.get(), processor.get(), "bendup", 1,
                                                          juce::Colours::orange, false, nullptr,
                                                          std::vector<std::string> {});
    auto* p = parameter ("FLT1 cutoff");
    auto* b = parameter ("bendup");
    // Starts at -1 so that a thread which never stored its count cannot pass for one with no
    // allocations.
    std::atomic<int> violations { -1 };
    auto* intensity = parameter ("MM3 intensity");
    // The widgets' callbacks are called directly, so what is counted is their own work and not
    // that of the parameter or its other listeners. The knob is given a slot intensity as well as
    // its own parameter, since it listens to both.
    std::thread automation ([&] {
        vost::ScopedAllocationCheck noAllocation (0);
        cutoff->parameterValueChanged (p->getParameterIndex(), 0.75f);
        cutoff->parameterValueChanged (intensity->getParameterIndex(), 0.3f);
        bend->parameterValueChanged (b->getParameterIndex(), b->convertTo0to1 (24.0f));
        violations = noAllocation.getViolations();
    });
    automation.join();
    EXPECT_EQ (violations.load(), 0);
    EXPECT_NE (bend->getValueButton().getButtonText(), juce::String ("24"));   // not before the message thread takes it
    // setValue informs no listeners, so the texts below can change only through the hand-over
    // already queued by the thread.
    p->setValue (0.75f);   // the values the hand-over reads when it delivers
    b->setValue (b->convertTo0to1 (24.0f));
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return bend->getValueButton().getButtonText() == "24"; }, 1000));
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return std::abs (cutoff->getSlider().getValue() - p->convertFrom0to1 (0.75f)) < 1e-3; }, 1000));
}

class SteppedWidgets : public Widgets
{
protected:
    // The menu flag chooses between a typed whole number and a list of choices. As with the knobs,
    // the caller owns the widget and must drop it before the editor goes.
    std::unique_ptr<vost::V2ParameterRange> range (const char* id, bool menu)
    {
        auto made = std::make_unique<vost::V2ParameterRange> (editor.get(), processor.get(), id, 1,
                                                              juce::Colours::orange, menu, nullptr,
                                                              std::vector<std::string> {});
        made->setBounds (0, 0, 120, 20);
        return made;
    }
};

// Typing can reach 97, but the up arrow stops at 96: from 95 the first click gives 96 and the
// second changes nothing. The down arrow stops at 0.
TEST_F (SteppedWidgets, ArrowsStopOneBelowTheEndOfAWholeNumberSetting)
{
    auto bend = range ("bendup", false);
    setPlain ("bendup", 95.0f);
    bend->getIncrementArrow().onClick();
    EXPECT_FLOAT_EQ (plain ("bendup"), 96.0f);
    bend->getIncrementArrow().onClick();
    EXPECT_FLOAT_EQ (plain ("bendup"), 96.0f);
    EXPECT_EQ (bend->getValueButton().getButtonText(), juce::String ("96"));
    setPlain ("bendup", 0.0f);
    bend->getDecrementArrow().onClick();
    EXPECT_FLOAT_EQ (plain ("bendup"), 0.0f);
}

TEST_F (SteppedWidgets, TypedNumbersAreClamped)
{
    auto bend = range ("bendup", false);
    // The order matters: "abc" follows a value of 97, so a result of 0 shows that text without a
    // number counts as zero and is not ignored. "12.7" loses its fraction and is not rounded up.
    const std::pair<const char*, float> cases[] { { "150", 97.0f }, { "abc", 0.0f }, { "12.7", 12.0f } };
    for (const auto& [typed, expected] : cases)
    {
        bend->getEditLabel().setText (typed, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plain ("bendup"), expected) << typed;
    }
}

// Item ids are the choice's value plus one, because a popup menu reports 0 when it is dismissed.
// Value 3 is therefore id 4, and choosing id 2 stores 1.
TEST_F (SteppedWidgets, ChoiceMenuOffersTheLastChoiceAndTicksTheCurrent)
{
    auto mode = range ("morph linear", true);
    setPlain ("morph linear", 3.0f);
    mode->populateMenu();
    std::vector<std::pair<int, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (mode->getValueMenu()); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().isTicked);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items.back(), std::make_pair (4, true));
    mode->menuItemChosen (2);
    EXPECT_FLOAT_EQ (plain ("morph linear"), 1.0f);
    EXPECT_EQ (mode->getValueButton().getButtonText(), juce::String ("On"));
    // A dismissed menu must leave the value alone.
    mode->menuItemChosen (0);
    EXPECT_FLOAT_EQ (plain ("morph linear"), 1.0f);
    // From 1 the clicks give 2, 3 and 3. Unlike a whole-number setting, a choice can be stepped
    // all the way to its last entry.
    mode->getIncrementArrow().onClick();
    mode->getIncrementArrow().onClick();
    mode->getIncrementArrow().onClick();
    EXPECT_FLOAT_EQ (plain ("morph linear"), 3.0f);
}

// Keeps each request in order with its arguments, so a listener that was called twice shows up as
// two entries.
struct ManagerRequests : vost::V2SourcesRange::Listener
{
    std::vector<std::pair<bool, juce::RangedAudioParameter*>> calls;
    void showSourceManager (bool show, juce::RangedAudioParameter* model) override { calls.emplace_back (show, model); }
};

TEST_F (SteppedWidgets, ASourceNameClickAsksOnceForTheSourceManager)
{
    vost::V2SourcesRange selector (editor.get(), processor.get(), "model3", juce::Colours::green);
    selector.setBounds (0, 0, 200, 20);
    selector.getValueButton().onClick();   // nobody listens: nothing happens
    ManagerRequests requests;
    // Adding the same listener twice must not double the request, and a null one must be ignored.
    // One click therefore gives one entry, carrying the selector's own parameter.
    selector.addListener (&requests);
    selector.addListener (&requests);
    selector.addListener (nullptr);
    selector.getValueButton().onClick();
    ASSERT_EQ (requests.calls.size(), 1u);
    EXPECT_TRUE (requests.calls[0].first);
    EXPECT_EQ (requests.calls[0].second, parameter ("model3"));
    EXPECT_FALSE (selector.getValueButton().getButtonText().containsChar ('/'));
    // One removal is enough although the listener was added twice.
    selector.removeListener (&requests);
    selector.getValueButton().onClick();
    EXPECT_EQ (requests.calls.size(), 1u);
}

} // namespace
