// The arpeggiator panel on a real processor: the playing-step display driven
// by the step markers, the step editor's overlay (a fast stroke sets every
// bar it crosses), the lanes' values and call-outs, "ARP length", preset
// loads, and a step value changed on another thread.

#include "EditorTestSupport.h"

#include "editor/framework/ParameterButton.h"
#include "editor/framework/RangeControl.h"
#include "editor/panels/Arpeggiator.h"
#include "plugin/AllocationChecker.h"
#include "synth/params/Vocabulary.h"

#include <thread>

namespace arpPanelTests
{

using vost::test::EditorFixture;

struct HostProbe : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

class ArpPanel : public EditorFixture
{
protected:
    std::unique_ptr<vost::V2Arp> arp;

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    void TearDown() override
    {
        arp.reset();
        EditorFixture::TearDown();
    }

    // The panel at its place in the plug-in's lower tab area.
    void makePanel()
    {
        arp = std::make_unique<vost::V2Arp> (editor.get(), processor.get());
        arp->referenceHeight = 236;
        arp->setBounds (0, 0, 1048, 213);
        arp->setVisible (true);
    }

    // Blocks of 256 samples at 48 kHz, with the given MIDI in the first.
    void play (std::initializer_list<juce::MidiMessage> first, int blocks = 4)
    {
        playBlocks (first, blocks);
        // What the processor played does not reach the panel here: the
        // tests hand it the messages themselves.
        processor->editorMidiQueue.drain ([] (const juce::MidiMessage&) {});
    }

    void startArpeggiator()
    {
        setPlain ("ARP enabled", 1.0f);
        play ({ juce::MidiMessage::noteOn (1, 60, 0.8f) });
        ASSERT_TRUE (processor->synth->getArpeggiator().isRunning());
    }

    static juce::MidiMessage marker() { return juce::MidiMessage (vost::Arpeggiator::stepMarker[0]); }

    void markers (int count)
    {
        for (int i = 0; i < count; ++i)
            arp->midiMessagesReceived ({ marker() });
    }

    bool barIsHighlighted (int step) const
    {
        return arp->stepBars[static_cast<size_t> (step)]->findColour (juce::Slider::trackColourId) == vost::getColour ("highlight");
    }

    int highlightedBars() const
    {
        int count = 0;
        for (int n = 0; n < vost::V2Arp::numSteps; ++n)
            count += barIsHighlighted (n) ? 1 : 0;
        return count;
    }

    juce::MouseEvent at (juce::Component& c, juce::Point<int> p) const
    {
        const auto now = juce::Time::getCurrentTime();
        const auto position = p.toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1, false };
    }

    float real (const juce::String& id) const
    {
        auto* p = parameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
};

//==============================================================================
TEST_F (ArpPanel, StepMarkersCycleThroughTheLength)
{
    setPlain ("ARP length", 4.0f);
    makePanel();
    startArpeggiator();
    for (const int expected : { 0, 1, 2, 3, 0, 1 })
    {
        markers (1);
        EXPECT_EQ (arp->getHighlightedStep(), expected);
        EXPECT_TRUE (barIsHighlighted (expected));
        EXPECT_EQ (arp->stepButtons[static_cast<size_t> (expected)]->findColour (juce::TextButton::buttonOnColourId),
                   vost::getColour ("highlight"));
        EXPECT_EQ (highlightedBars(), 1);
    }
}

TEST_F (ArpPanel, AMarkerAfterTheLengthWasLoweredHighlightsOnceThenStepZero)
{
    setPlain ("ARP length", 8.0f);
    makePanel();
    startArpeggiator();
    markers (6);   // step 5 playing, step 6 next
    setPlain ("ARP length", 4.0f);
    markers (1);
    EXPECT_EQ (arp->getHighlightedStep(), 6);   // hidden now, but it was counted
    EXPECT_FALSE (arp->stepBars[6]->isVisible());
    markers (1);
    EXPECT_EQ (arp->getHighlightedStep(), 0);
    EXPECT_EQ (highlightedBars(), 1);
}

TEST_F (ArpPanel, TheCounterNeverColoursPastTheSixteenSteps)
{
    setPlain ("ARP length", 17.0f);   // the parameter's range ends one past 16
    makePanel();
    startArpeggiator();
    markers (16);
    EXPECT_EQ (arp->getHighlightedStep(), 15);
    markers (1);   // counter 16: nothing to colour
    EXPECT_EQ (arp->getHighlightedStep(), -1);
    EXPECT_EQ (highlightedBars(), 0);
    markers (1);
    EXPECT_EQ (arp->getHighlightedStep(), 0);
}

TEST_F (ArpPanel, AllNotesOffAndAllSoundOffClearWithoutResettingTheCount)
{
    setPlain ("ARP length", 8.0f);
    makePanel();
    startArpeggiator();
    for (const int controller : { 123, 120 })
    {
        markers (2);
        const int playing = arp->getHighlightedStep();
        arp->midiMessagesReceived ({ juce::MidiMessage::controllerEvent (1, controller, 0) });
        EXPECT_EQ (arp->getHighlightedStep(), -1) << controller;
        EXPECT_EQ (highlightedBars(), 0) << controller;
        markers (1);
        EXPECT_EQ (arp->getHighlightedStep(), playing + 1) << controller;
    }
}

TEST_F (ArpPanel, SwitchingTheArpeggiatorClearsAndAStoppedOneStartsAgainAtZero)
{
    setPlain ("ARP length", 8.0f);
    makePanel();
    startArpeggiator();
    markers (3);
    setPlain ("ARP enabled", 0.0f);
    EXPECT_EQ (highlightedBars(), 0);
    setPlain ("ARP enabled", 1.0f);

    // The held note is released: the run ends; the next tick clears and
    // starts the count again.
    markers (2);
    play ({ juce::MidiMessage::noteOff (1, 60) });
    ASSERT_FALSE (processor->synth->getArpeggiator().isRunning());
    arp->midiMessagesReceived ({ marker() });
    EXPECT_EQ (highlightedBars(), 0);
    EXPECT_EQ (arp->getNextStep(), 0);

    play ({ juce::MidiMessage::noteOn (1, 64, 0.8f) });
    markers (1);
    EXPECT_EQ (arp->getHighlightedStep(), 0);
}

//==============================================================================
TEST_F (ArpPanel, AFastStrokeSetsEveryBarItCrosses)
{
    setPlain ("ARP length", 16.0f);
    makePanel();
    std::array<HostProbe, 16> probes;
    for (int n = 0; n < 16; ++n)
    {
        parameter ("ARP Velocity " + juce::String (n))->setValueNotifyingHost (0.0f);
        parameter ("ARP Velocity " + juce::String (n))->addListener (&probes[static_cast<size_t> (n)]);
    }
    auto& overlay = *arp->interceptor;
    const auto& first = *arp->stepBars[0];
    const auto& last = *arp->stepBars[15];
    const int y = first.getHeight() / 4;   // three quarters up the bars
    const juce::Point<int> start (first.getX() + 2, y);
    const juce::Point<int> end (last.getRight() - 2, y);

    overlay.mouseMove (at (overlay, start));
    overlay.mouseDown (at (overlay, start));
    overlay.mouseDrag (at (overlay, end));   // one event across the whole strip
    overlay.mouseUp (at (overlay, end));

    // Every bar pressed at the same height: all hold the first one's value.
    const float set = real ("ARP Velocity 0");
    EXPECT_GT (set, 0.6f);
    for (int n = 0; n < 16; ++n)
    {
        const auto id = "ARP Velocity " + juce::String (n);
        auto& probe = probes[static_cast<size_t> (n)];
        parameter (id)->removeListener (&probe);
        EXPECT_EQ (real (id), set) << n;
        EXPECT_EQ (probe.begins, 1) << n;   // each bar is its own gesture
        EXPECT_EQ (probe.ends, 1) << n;
        EXPECT_FALSE (arp->valueCallouts[static_cast<size_t> (n)]->isVisible()) << n;
    }

    // One undo step per bar: undoing the last one leaves the others set.
    processor->getValueTreeState()->copyState();   // what the tree's timer would record
    processor->undoManager.undo();
    EXPECT_EQ (real ("ARP Velocity 15"), 0.0f);
    EXPECT_EQ (real ("ARP Velocity 14"), set);
    processor->undoManager.undo();
    EXPECT_EQ (real ("ARP Velocity 14"), 0.0f);
    EXPECT_EQ (real ("ARP Velocity 13"), set);
}

TEST_F (ArpPanel, LeavingABarIntoTheGapEndsItsDrag)
{
    makePanel();
    auto& overlay = *arp->interceptor;
    const auto& bar = *arp->stepBars[3];
    HostProbe probe;
    parameter ("ARP Velocity 3")->addListener (&probe);
    const juce::Point<int> inside (bar.getX() + 3, bar.getHeight() / 2);
    overlay.mouseMove (at (overlay, inside));
    overlay.mouseDown (at (overlay, inside));
    EXPECT_TRUE (arp->valueCallouts[3]->isVisible());
    EXPECT_EQ (arp->valueLabels[3]->getText(), vost::arpLanes::calloutText (0, bar.getValue()));
    overlay.mouseDrag (at (overlay, inside.translated (0, -10)));   // a plain slider drag
    overlay.mouseDrag (at (overlay, { bar.getRight() + 3, inside.y - 10 }));   // into the gap
    EXPECT_EQ (probe.begins, 1);
    EXPECT_EQ (probe.ends, 1);
    EXPECT_FALSE (arp->valueCallouts[3]->isVisible());
    overlay.mouseUp (at (overlay, { bar.getRight() + 3, inside.y - 10 }));
    parameter ("ARP Velocity 3")->removeListener (&probe);
    EXPECT_GT (real ("ARP Velocity 3"), 0.5f);
}

TEST_F (ArpPanel, TheCalloutsStartHidden)
{
    makePanel();
    for (const auto& callout : arp->valueCallouts)
        EXPECT_FALSE (callout->isVisible());
}

// The lanes' call-out texts for bar values, and what a bar writes back.
TEST_F (ArpPanel, LaneTextsAndTheDurationLanesWholeIndexes)
{
    struct Case
    {
        int lane;
        double bar;
        const char* text;
    };
    for (const auto& c : { Case { 0, 0.5, "50%" }, Case { 0, 0.0, "0%" }, Case { 0, 1.0, "100%" }, Case { 1, 0.0, "0st" },
                           Case { 1, -12.4, "-12st" }, Case { 1, 47.6, "48st" }, Case { 3, 0.25, "25%" },
                           Case { 5, 0.125, "12%" }, Case { 2, 0.0, "1/32" }, Case { 2, 1.0, "2/1" } })
        EXPECT_EQ (vost::arpLanes::calloutText (c.lane, c.bar), c.text) << c.lane << " " << c.bar;
    EXPECT_EQ (vost::arpLanes::calloutText (2, 0.5), juce::String (vost::arpDivisionNames[7]));

    makePanel();
    arp->laneSelector->menuItemChosen (3);   // "Duration"
    ASSERT_EQ (arp->getLane(), vost::arpLanes::duration);
    // Clicks from the top of the bar to its bottom store whole indexes.
    auto& bar = *arp->stepBars[5];
    for (int y = 0; y <= bar.getHeight(); ++y)
    {
        bar.mouseDown (at (bar, { 5, y }));
        bar.mouseUp (at (bar, { 5, y }));
        const float stored = real ("ARP Duration 5");
        ASSERT_EQ (stored, std::nearbyint (stored)) << y;
        ASSERT_GE (stored, 0.0f);
        ASSERT_LE (stored, 14.0f);
        if (y == 0)
        {
            EXPECT_EQ (stored, 14.0f);
        }
        ASSERT_EQ (arp->valueLabels[5]->getText(), juce::String (vost::arpDivisionNames[static_cast<size_t> (stored)])) << y;
    }
    EXPECT_EQ (real ("ARP Duration 5"), 0.0f);
}

TEST_F (ArpPanel, TheTuneLaneIsAContinuousBarFromTheMiddle)
{
    setPlain ("ARP Pitch 2", -12.0f);
    makePanel();
    arp->laneSelector->menuItemChosen (2);   // "Tune"
    auto& bar = *arp->stepBars[2];
    EXPECT_EQ (bar.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (bar.getMinimum(), -48.0);
    EXPECT_EQ (bar.getInterval(), 0.0);
    EXPECT_EQ (bar.getValue(), -12.0);
}

TEST_F (ArpPanel, AHostChangeOfAnotherLaneWaitsUntilThatLaneIsShown)
{
    makePanel();
    vost::test::dispatchPending();   // the bars' own value updates
    const double before = arp->stepBars[4]->getValue();
    setPlain ("ARP Pitch 4", 7.0f);
    EXPECT_EQ (arp->stepBars[4]->getValue(), before);
    setPlain ("ARP Velocity 4", 0.25f);
    EXPECT_EQ (arp->stepBars[4]->getValue(), 0.25);
    arp->laneSelector->menuItemChosen (2);
    EXPECT_EQ (arp->stepBars[4]->getValue(), 7.0);
}

TEST_F (ArpPanel, LengthThreeHidesTheLaterStepsAndMovesTheWedge)
{
    makePanel();
    setPlain ("ARP length", 3.0f);
    for (int n = 0; n < 16; ++n)
    {
        EXPECT_EQ (arp->stepBars[static_cast<size_t> (n)]->isVisible(), n < 3) << n;
        EXPECT_EQ (arp->stepButtons[static_cast<size_t> (n)]->isVisible(), n < 3) << n;
    }
    EXPECT_EQ (arp->strip->endX, arp->stepBars[2]->getRight());
    EXPECT_EQ (arp->strip->endTop, arp->stepBars[2]->getY() + arp->marginY);
    setPlain ("ARP length", 16.0f);
    EXPECT_EQ (arp->strip->endX, arp->stepBars[15]->getRight());
    EXPECT_TRUE (arp->stepBars[15]->isVisible());
}

TEST_F (ArpPanel, APresetLoadReturnsToTheVelocityLane)
{
    makePanel();
    arp->laneSelector->menuItemChosen (5);   // "Slide CC74"
    ASSERT_EQ (arp->getLane(), 4);
    arp->presetLoaded();
    EXPECT_EQ (arp->getLane(), 0);
    EXPECT_EQ (arp->laneSelector->getSelectedIndex(), 0);
}

TEST_F (ArpPanel, AnExpressionChangeOnAnotherThreadAllocatesNothingThereAndReachesItsBar)
{
    makePanel();
    arp->laneSelector->menuItemChosen (6);   // "Expr": the bars' own updates are still on their way
    auto* expr = parameter ("ARP Expr 15");
    const int index = expr->getParameterIndex();
    std::atomic<int> violations { -1 };
    std::thread host ([&] {
        vost::ScopedAllocationCheck noAllocation (0);
        arp->parameterValueChanged (index, 0.75f);
        violations = noAllocation.getViolations();
    });
    host.join();
    EXPECT_EQ (violations.load(), 0);
    EXPECT_NE (arp->stepBars[15]->getValue(), 0.75);   // not before the message thread takes it
    expr->setValue (0.75f);   // the value the hand-over reads when it delivers
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return arp->stepBars[15]->getValue() == 0.75; }, 1000));
    vost::test::pumpFor (50);
    EXPECT_EQ (expr->getValue(), 0.75f);   // the lane switch's late bar updates wrote nothing back
}

} // namespace arpPanelTests
