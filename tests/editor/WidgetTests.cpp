// The parameter button following its parameter (on the message thread at
// once, from other threads without allocating, after a preset load one
// message later), the range control's items and menu, and the arrow button.

#include "EditorTestSupport.h"

#include "editor/framework/ArrowButton.h"
#include "editor/framework/ComponentHelper.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/RangeControl.h"
#include "plugin/AllocationChecker.h"

#include <thread>

namespace
{

using vost::test::EditorFixture;

// Each test gets a freshly opened editor and one extra button bound to a stepped parameter whose
// real range is 0 to 3. The button stands for the real value 2, so the tests drive the parameter,
// or the button's own callbacks, and read the toggle state back. They differ mainly in the route a
// change takes: handed straight to the message handler, set on the message thread, sent from a
// second thread, or left behind by a preset load.
class ParameterButtonFollows : public EditorFixture
{
protected:
    juce::RangedAudioParameter* choice = nullptr;
    std::unique_ptr<vost::V2ParameterButton> radioTwo;

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        choice = steppedParameter (0.0f, 3.0f);
        // A fatal failure here makes GoogleTest skip the test body, so no test dereferences a null
        // parameter or button. TearDown still runs, and resetting the empty pointer there does
        // nothing.
        ASSERT_NE (choice, nullptr);
        radioTwo = std::make_unique<vost::V2ParameterButton> (editor.get(), choice->paramID,
                                                              processor->getValueTreeState(), 2,
                                                              juce::Colours::red, juce::Colours::grey);
    }

    void TearDown() override
    {
        // The button was built from the editor pointer and the processor's value tree state, so it
        // has to go before the base fixture tears its own objects down.
        radioTwo.reset();
        EditorFixture::TearDown();
    }

    void handle (float realValue)
    {
        // The message carries the normalised value, hence the division by the top of the range:
        // 1.5 travels as 0.5. Calling the handler directly bypasses the message queue, so the
        // toggle state can be checked on the next line.
        radioTwo->handleMessage (vost::V2ParameterButton::AsyncCreateMessage (choice->getParameterIndex(),
                                                                              realValue / 3.0f));
    }
};

TEST_F (ParameterButtonFollows, RadioTwoIsOnFromOneAndAHalfUpToTwoAndAHalf)
{
    // The pairs sit on both sides of each threshold: the lower bound 1.5 belongs to the button and
    // the upper bound 2.5 does not. Neighbouring steps therefore cannot both claim a value that
    // lies half way between them.
    const std::pair<float, bool> cases[] { { 1.49f, false }, { 1.5f, true }, { 2.0f, true }, { 2.49f, true },
                                           { 2.5f, false }, { 3.0f, false }, { 0.0f, false } };
    for (const auto& [real, on] : cases)
    {
        handle (real);
        EXPECT_EQ (radioTwo->getToggleState(), on) << real;
    }
}

TEST_F (ParameterButtonFollows, StateChangesFromTheParameterDoNotReachClickListeners)
{
    struct Counter : juce::Button::Listener
    {
        int clicks = 0;
        void buttonClicked (juce::Button*) override { ++clicks; }
    } counter;
    // The counter is a local while the button belongs to the fixture and outlives it, so the
    // listener has to be removed again before the test returns.
    radioTwo->addListener (&counter);
    choice->setValueNotifyingHost (2.0f / 3.0f);   // the message thread: handled at once
    EXPECT_TRUE (radioTwo->getToggleState());
    choice->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (radioTwo->getToggleState());
    // Running the queue before counting also catches a click that would only be delivered by a
    // later message.
    vost::test::dispatchPending();
    EXPECT_EQ (counter.clicks, 0);
    radioTwo->removeListener (&counter);
}

TEST_F (ParameterButtonFollows, AChangeOnAnotherThreadAllocatesNothingThereAndArrivesLater)
{
    const auto index = choice->getParameterIndex();
    // Starting at -1 keeps a result that was never stored from passing as zero violations.
    std::atomic<int> violations { -1 };
    std::thread automation ([&] {
        // The check is created inside the thread and read before it goes out of scope, so it
        // brackets just the one callback.
        vost::ScopedAllocationCheck noAllocation (0);
        // Calling the button's callback directly leaves the parameter itself unchanged and keeps
        // the work of the parameter and its other listeners out of the measurement.
        radioTwo->parameterValueChanged (index, 2.0f / 3.0f);
        violations = noAllocation.getViolations();
    });
    automation.join();
    EXPECT_EQ (violations.load(), 0);
    EXPECT_FALSE (radioTwo->getToggleState());   // not before the message thread takes it

    choice->setValue (2.0f / 3.0f);   // the value the hand-over reads when it delivers
    EXPECT_TRUE (vost::test::pumpUntil ([this] { return radioTwo->getToggleState(); }, 1000));
}

TEST_F (ParameterButtonFollows, AHostChangeOnAnotherThreadReachesTheButton)
{
    // Unlike the allocation test, this goes through the parameter, so it also covers the button
    // being registered as a listener.
    std::thread host ([this] { choice->setValueNotifyingHost (2.0f / 3.0f); });
    host.join();
    EXPECT_TRUE (vost::test::pumpUntil ([this] { return radioTwo->getToggleState(); }, 1000));
}

TEST_F (ParameterButtonFollows, AfterAPresetLoadTheStateFollowsOneMessageLater)
{
    choice->setValue (2.0f / 3.0f);   // as a document applied without telling the listeners
    radioTwo->presetLoaded();
    EXPECT_FALSE (radioTwo->getToggleState());   // not inside the load
    vost::test::dispatchPending();
    EXPECT_TRUE (radioTwo->getToggleState());
}

TEST_F (ParameterButtonFollows, ButtonsFollowALoadedPreset)
{
    // Switching the button on first makes a missed update visible if the init preset holds another
    // step.
    choice->setValueNotifyingHost (2.0f / 3.0f);
    ASSERT_TRUE (radioTwo->getToggleState());
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    vost::test::dispatchPending();
    // The expected state is worked out from whatever value the preset left in the parameter, so
    // the test does not depend on a particular init value.
    const auto real = choice->convertFrom0to1 (choice->getValue());
    EXPECT_EQ (radioTwo->getToggleState(), juce::roundToInt (real) == 2) << real;
}

TEST_F (ParameterButtonFollows, MessagesOfAnotherTypeAreIgnored)
{
    handle (2.0f);
    // The message names the same parameter but carries 0, which would switch the button off if the
    // handler acted on it without checking its type.
    vost::V2ComponentHelper::AsyncCreateMessage other (choice->getParameterIndex(), 0.0f);
    radioTwo->handleMessage (other);
    EXPECT_TRUE (radioTwo->getToggleState());
}

//==============================================================================
class RangeControl : public testing::Test
{
protected:
    // No editor is opened here, so the colour scheme that the controls and getColour look up is
    // set up by hand.
    void SetUp() override { vost::initColourScheme(); }
};

TEST_F (RangeControl, MenuListsEveryItemAndTicksTheSelectedOne)
{
    vost::V2RangeControl control (nullptr, { "Plate Reverb", "Mist Reverb", "Third" }, {}, juce::Colours::red);
    EXPECT_EQ (control.getValueButton().getButtonText(), "Plate Reverb");
    // Selection indices count from zero while menu item IDs count from one, so index 1 is the item
    // with ID 2, the one expected to be ticked below.
    control.setSelectedIndex (1);
    control.populateMenu();
    juce::PopupMenu::MenuItemIterator items (control.getItemMenu());
    int count = 0;
    while (items.next())
    {
        const auto& item = items.getItem();
        ++count;
        EXPECT_EQ (item.itemID, count);
        EXPECT_EQ (item.isTicked, count == 2) << count;
    }
    EXPECT_EQ (count, 3);
    EXPECT_EQ (control.getValueButton().getButtonText(), "Mist Reverb");
}

TEST_F (RangeControl, AChoiceSelectsAndReportsItsIndexEvenWhenAlreadySelected)
{
    vost::V2RangeControl control (nullptr, { "a", "b", "c" }, {}, juce::Colours::red);
    std::vector<float> reported;
    control.onChange = [&reported] (float index) { reported.push_back (index); };
    // ID 3 becomes index 2. Choosing it again must report again, so a caller can act on a repeated
    // choice; ID 0 is what a JUCE menu returns when closed without a choice, and it changes and
    // reports nothing.
    control.menuItemChosen (3);
    control.menuItemChosen (3);
    control.menuItemChosen (0);   // dismissed
    EXPECT_EQ (reported, (std::vector<float> { 2.0f, 2.0f }));
    EXPECT_EQ (control.getSelectedIndex(), 2);
    EXPECT_EQ (control.getValueButton().getButtonText(), "c");
}

TEST_F (RangeControl, AFixedCaptionStaysAndNothingIsTicked)
{
    vost::V2RangeControl control (nullptr, { "Pitch", "Level" }, "Add Dest", juce::Colours::red);
    int reported = -1;
    control.onChange = [&reported] (float index) { reported = static_cast<int> (index); };
    EXPECT_EQ (control.getValueButton().getButtonText(), "Add Dest");
    // The choice is still reported as index 1, but with a caption given neither the button text
    // nor the menu ticks reflect it.
    control.menuItemChosen (2);
    EXPECT_EQ (reported, 1);
    EXPECT_EQ (control.getValueButton().getButtonText(), "Add Dest");
    control.populateMenu();
    juce::PopupMenu::MenuItemIterator items (control.getItemMenu());
    while (items.next())
        EXPECT_FALSE (items.getItem().isTicked);
}

TEST_F (RangeControl, ButtonAndArrowSitSideBySideWithATwoPixelGap)
{
    vost::V2RangeControl control (nullptr, { "a" }, {}, juce::Colours::red);
    control.setSize (200, 24);
    // The arrow is a square as wide as the control is high, and the button takes the rest less two
    // pixels: 200 - 24 - 2 = 174. The two touch at x = 174, and the spare pixels lie to the right
    // of the arrow, which ends at 198.
    EXPECT_EQ (control.getValueButton().getBounds(), juce::Rectangle<int> (0, 0, 174, 24));
    EXPECT_EQ (control.getMenuArrow().getBounds(), juce::Rectangle<int> (174, 0, 24, 24));
}

TEST_F (RangeControl, ArrowBoxSpansAQuarterToSixTenthsOfEachSideAndFollowsResizes)
{
    for (const float rotation : { 0.0f, 0.25f, 0.5f, 0.75f })
    {
        vost::V2CustomArrowButton arrow ("down", juce::Colours::white, juce::Colours::red, rotation);
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        arrow.setSize (100, 40);
        {
            juce::Graphics g (image);
            arrow.paintButton (g, false, false);
        }
        // The box starts at 0.25 of each side and covers 0.4 of it, so 100 by 40 gives x 25, y 10,
        // width 40 and height 16. It is the same for all four rotations, so a quarter turn must
        // not swap width and height.
        const auto box = arrow.getArrowPath().getBounds();
        EXPECT_NEAR (box.getX(), 25.0f, 0.01f) << rotation;
        EXPECT_NEAR (box.getY(), 10.0f, 0.01f) << rotation;
        EXPECT_NEAR (box.getWidth(), 40.0f, 0.01f) << rotation;
        EXPECT_NEAR (box.getHeight(), 16.0f, 0.01f) << rotation;
        // Pixel (2, 2) lies outside the arrow's box at both sizes, so it shows the background.
        EXPECT_EQ (image.getPixelAt (2, 2), vost::getColour ("buttonOff"));

        arrow.setSize (50, 50);
        juce::Graphics g (image);
        arrow.paintButton (g, false, true);
        // After the resize the right edge is 50 * (0.25 + 0.4) = 32.5, which a path kept from the
        // old size would miss.
        EXPECT_NEAR (arrow.getArrowPath().getBounds().getRight(), 32.5f, 0.01f);
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::red);   // drawn pressed
    }
}

TEST_F (RangeControl, ArrowTipPointsWhereTheRotationSays)
{
    // Rotation 0 puts the tip (the left-most point) at the left edge, half way
    // down; rotation 0.5 at the right edge.
    vost::V2CustomArrowButton left ("down", juce::Colours::white, juce::Colours::red, 0.0f);
    vost::V2CustomArrowButton right ("up", juce::Colours::white, juce::Colours::red, 0.5f);
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    for (auto* arrow : { &left, &right })
    {
        arrow->setSize (40, 40);
        arrow->paintButton (g, false, false);
    }
    // The first path element is the start point, and the test relies on that being the tip. In a
    // 40 pixel square the box runs from 10 to 26, so the tip is at x 10 or 26 and at y 10 + 16 / 2
    // = 18.
    juce::Path::Iterator leftPoints (left.getArrowPath());
    ASSERT_TRUE (leftPoints.next());
    EXPECT_NEAR (leftPoints.x1, 10.0f, 0.01f);
    EXPECT_NEAR (leftPoints.y1, 18.0f, 0.01f);
    juce::Path::Iterator rightPoints (right.getArrowPath());
    ASSERT_TRUE (rightPoints.next());
    EXPECT_NEAR (rightPoints.x1, 26.0f, 0.01f);
    EXPECT_NEAR (rightPoints.y1, 18.0f, 0.01f);
}

} // namespace
