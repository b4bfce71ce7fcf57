// The panel base: layout metrics for the worked sizes, the edge lines, the
// parameter helpers and what a parameter button's click writes; when an
// animated view counts as seen.

#include "EditorTestSupport.h"

#include "editor/framework/ComponentHelper.h"
#include "editor/framework/OnScreen.h"
#include "editor/framework/ParameterButton.h"

namespace
{

using vost::test::EditorFixture;

// A case row holds the three inputs first and then the five expected metrics. The cases fill the
// struct by position, so adding or moving a field means editing each row.
struct Metrics
{
    int width, height, referenceHeight;
    // The expected numbers drop their fractions. A width of 1150 gives layoutX 71, where 1150 / 16
    // is 71.875, and a height of 236 gives knobSize 70, where 30 percent of it is 70.8.
    int layoutX, marginX, marginY, knobSize, rowHeight;
};

TEST (PanelBase, LayoutMetricsForTheWorkedSizes)
{
    // The plain tests have no fixture behind them, so each sets up the colour scheme itself before
    // it makes a panel.
    vost::initColourScheme();
    const Metrics cases[] {
        { 600, 200, 0, 37, 6, 8, 60, 17 },
        { 300, 100, 0, 18, 3, 4, 50, 8 },        // the knob keeps its 50 px minimum
        { 300, 100, 400, 18, 3, 16, 120, 34 },   // the reference height sets the vertical scale
        { 1150, 236, 0, 71, 11, 9, 70, 20 },
    };
    for (const auto& c : cases)
    {
        // Layout needs neither an editor nor a processor, so both are null. Each case gets a new
        // panel, which keeps one row's referenceHeight from reaching the next.
        vost::V2ComponentHelper panel (nullptr, nullptr);
        // Set before the metrics are computed. With 400 here and a real height of 100, marginY,
        // knobSize and rowHeight become 16, 120 and 34, while layoutX and marginX still come from
        // the width of 300.
        panel.referenceHeight = c.referenceHeight;
        panel.setSize (c.width, c.height);
        panel.updateLayoutMetrics();
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " ref " + juce::String (c.referenceHeight));
        EXPECT_EQ (panel.layoutWidth, c.width);
        // The layout height stays the panel's real height even when a reference height drives the
        // vertical metrics.
        EXPECT_EQ (panel.layoutHeight, c.height);
        EXPECT_EQ (panel.layoutX, c.layoutX);
        EXPECT_EQ (panel.layoutY, 0);
        EXPECT_EQ (panel.marginX, c.marginX);
        EXPECT_EQ (panel.marginY, c.marginY);
        EXPECT_EQ (panel.knobSize, c.knobSize);
        EXPECT_EQ (panel.rowHeight, c.rowHeight);
    }
}

// One edges value selects both sides at once, so the test has to show that two edges are dark and
// also that the other two are untouched.
TEST (PanelBase, EdgesTwentyDrawTheRightAndBottomEdgesOnly)
{
    vost::initColourScheme();
    vost::V2ComponentHelper panel (nullptr, nullptr);
    panel.setSize (40, 30);
    panel.updateLayoutMetrics();
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        // The inner block ends the Graphics before any pixel is read, so that the drawing has
        // reached the image.
        juce::Graphics g (image);
        // The new image is transparent. Filling it with white lets the undrawn edges be compared
        // exactly and makes a dark line stand out.
        g.fillAll (juce::Colours::white);
        panel.paintEdges (g, 20);
    }
    // The last column of a 40 px width is 39 and the last row of a 30 px height is 29. Each probe
    // sits near the middle of its edge, because a corner pixel belongs to two edges and could not
    // tell them apart.
    EXPECT_LT (image.getPixelAt (39, 15).getBrightness(), 0.05f);   // right
    EXPECT_LT (image.getPixelAt (20, 29).getBrightness(), 0.05f);   // bottom
    EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::white);    // left
    EXPECT_EQ (image.getPixelAt (20, 0), juce::Colours::white);    // top
}

// root (400 x 300) > tab (0, 0, 400, 200) > view (10, 10, 100, 50), and a
// cover added in front of the view, or of the tab, or behind the view.
TEST (OnScreen, AViewIsUncoveredUnlessHiddenOrCoveredWholeByAnOpaqueComponentInFront)
{
    // Where the cover goes in the tree. JUCE puts a child added later in front of its earlier
    // siblings, so the place is made by the order of the add calls below.
    enum Place { noCover, inFrontOfView, inFrontOfTab, behindView };
    struct Case
    {
        const char* what;
        bool tabVisible, viewVisible;
        Place place;
        // These bounds are relative to the cover's own parent, which is the root for inFrontOfTab
        // and the tab for the other two places. For noCover the bounds and both cover flags have
        // no effect.
        juce::Rectangle<int> coverBounds;
        bool coverOpaque, coverVisible;
        bool uncovered;
    };
    // Large enough to hide the view from either parent. The half cover { 0, 0, 60, 300 } ends at x
    // = 60, while the view runs from 10 to 110, so 50 of its 100 px stay free. The overlay beside
    // it starts at y = 100, below the view's bottom at 60.
    const juce::Rectangle<int> whole { 0, 0, 400, 300 };
    const Case cases[] {
        { "shown", true, true, noCover, {}, false, false, true },
        { "its tab hidden", false, true, noCover, {}, false, false, false },
        { "itself hidden", true, false, noCover, {}, false, false, false },
        { "an opaque sibling over it", true, true, inFrontOfView, whole, true, true, false },
        { "the sibling hidden", true, true, inFrontOfView, whole, true, false, true },
        { "the sibling not opaque", true, true, inFrontOfView, whole, false, true, true },
        { "the sibling over half of it", true, true, inFrontOfView, { 0, 0, 60, 300 }, true, true, true },
        { "the sibling behind it", true, true, behindView, whole, true, true, true },
        { "an overlay over its tab", true, true, inFrontOfTab, whole, true, true, false },
        { "an overlay beside it", true, true, inFrontOfTab, { 0, 100, 400, 200 }, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // JUCE parents do not own their children, so all four can live on the stack and be built
        // afresh for each case.
        juce::Component root, tab, view, cover;
        root.setBounds (whole);
        tab.setBounds (0, 0, 400, 200);
        view.setBounds (10, 10, 100, 50);
        root.addAndMakeVisible (tab);
        // Added before the view, the cover lies behind it. The same call two lines further down
        // would put it in front.
        if (c.place == behindView)
            tab.addAndMakeVisible (cover);
        tab.addAndMakeVisible (view);
        if (c.place == inFrontOfView)
            tab.addAndMakeVisible (cover);
        if (c.place == inFrontOfTab)
            root.addAndMakeVisible (cover);
        // A new component starts hidden and nothing adds the root to a parent, so it must be shown
        // by hand.
        root.setVisible (true);
        // The case's flags are applied after the tree is built, because addAndMakeVisible has just
        // switched them on and would overwrite an earlier setting.
        tab.setVisible (c.tabVisible);
        view.setVisible (c.viewVisible);
        cover.setBounds (c.coverBounds);
        cover.setOpaque (c.coverOpaque);
        cover.setVisible (c.coverVisible);

        EXPECT_EQ (vost::OnScreen::isUncovered (view), c.uncovered);
        vost::OnScreen onScreen;
        EXPECT_EQ (onScreen.canBeSeen (view), c.uncovered);   // no window: never minimised
    }

    // A root off the desktop is drawn only into pictures: its own flag does
    // not count.
    juce::Component root, view;
    // Only the view is made visible here. The root keeps the hidden state it was created with,
    // which the next line confirms before the real check.
    root.addAndMakeVisible (view);
    EXPECT_FALSE (root.isVisible());
    EXPECT_TRUE (vost::OnScreen::isUncovered (view));
}

// Opens an editor before each test, because the panels built in the tests take both the editor and
// the processor as arguments.
class PanelParameters : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }
};

TEST_F (PanelParameters, RadioTwoOnAZeroToThreeRangeWritesTwoThirds)
{
    // The parameter is looked up by its range rather than by name, so the test holds for whichever
    // one has the range 0 to 3.
    auto* choice = steppedParameter (0.0f, 3.0f);
    ASSERT_NE (choice, nullptr) << "the tree has no 0..3 parameter";
    vost::V2ComponentHelper panel (editor.get(), processor.get());
    // The third argument is the plain value this radio button stands for. The test owns the button
    // and declares it after the panel, so the button is destroyed first.
    std::unique_ptr<juce::Component> button (panel.createParameterButton ("2", choice->paramID, 2, juce::Colours::red,
                                                                          juce::Colours::grey));
    // Casting to a reference throws if the helper made another type, so a wrong type fails the
    // test here and not on a null pointer later.
    auto& parameterButton = dynamic_cast<vost::V2ParameterButton&> (*button);
    EXPECT_EQ (parameterButton.getButtonText(), "2");

    parameterButton.triggerClick();
    vost::test::dispatchPending();   // triggerClick is delivered as a message
    // Parameters store normalised values. The plain value 2 on a range of 0 to 3 is 2 / 3, about
    // 0.6667.
    EXPECT_NEAR (choice->getValue(), 2.0f / 3.0f, 1e-6f);
    EXPECT_TRUE (parameterButton.getToggleState());
}

TEST_F (PanelParameters, ToggleButtonWritesOneWhenSwitchedOnAndZeroWhenOff)
{
    auto* toggle = parameter ("portamento control");
    ASSERT_NE (toggle, nullptr);
    // Starting from a known 0 makes the first click a switch to on, whatever the parameter's
    // default is.
    toggle->setValueNotifyingHost (0.0f);
    vost::V2ComponentHelper panel (editor.get(), processor.get());
    // A value of -1 asks for an on/off toggle instead of a radio button with a fixed value.
    std::unique_ptr<juce::Component> button (panel.createParameterButton ("Porta", "portamento control", -1,
                                                                          juce::Colours::red, juce::Colours::grey));
    auto& b = dynamic_cast<juce::Button&> (*button);
    EXPECT_FALSE (b.getToggleState());
    b.triggerClick();
    // Each click is dispatched before the next one is sent, so the write of 1 can be checked
    // before the second click replaces it with 0.
    vost::test::dispatchPending();
    EXPECT_FLOAT_EQ (toggle->getValue(), 1.0f);
    b.triggerClick();
    vost::test::dispatchPending();
    EXPECT_FLOAT_EQ (toggle->getValue(), 0.0f);
}

// The helper still returns a button when the id is unknown, only with a null parameter. The click
// afterwards shows that the handler copes with that null, and reading the text shows that the
// button is still usable.
TEST_F (PanelParameters, AButtonForAMissingParameterStartsOffAndWritesNothing)
{
    vost::V2ComponentHelper panel (editor.get(), processor.get());
    std::unique_ptr<juce::Component> button (panel.createParameterButton ("X", "no such parameter", -1,
                                                                          juce::Colours::red, juce::Colours::grey));
    auto& b = dynamic_cast<vost::V2ParameterButton&> (*button);
    EXPECT_FALSE (b.getToggleState());
    EXPECT_EQ (b.getParameter(), nullptr);
    b.triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (b.getButtonText(), "X");
}

// Callers pass plain values and not normalised ones. On this range 3.0 is the top end, and it must
// come back as 3.0 and not as the normalised 1.0.
TEST_F (PanelParameters, ValuesAreReadAndWrittenInTheParametersOwnUnits)
{
    auto* choice = steppedParameter (0.0f, 3.0f);
    ASSERT_NE (choice, nullptr);
    vost::V2ComponentHelper panel (editor.get(), processor.get());
    panel.setParameterValue ("", choice->paramID, 3.0f);
    EXPECT_FLOAT_EQ (panel.getParameterValue ("", choice->paramID), 3.0f);
    panel.setParameterValue ("", choice->paramID, 1.2f);   // written values snap to the steps
    EXPECT_FLOAT_EQ (panel.getParameterValue ("", choice->paramID), 1.0f);
}

} // namespace
