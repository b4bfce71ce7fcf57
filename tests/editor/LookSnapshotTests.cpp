// Pictures of every look, written to build/snapshots/ at 1x and 2x, with
// pixel probes at the colours the looks must show: buttons in every state
// and every icon, labels, knobs at 0, 0.5 and 1 with a modulation ring, the
// range control, a popup menu shown in a real window, and the dialog.

#include "EditorTestSupport.h"

#include "editor/framework/AlertDialog.h"
#include "editor/framework/ArrowButton.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/KnobLook.h"
#include "editor/framework/LabelLooks.h"
#include "editor/framework/PopupMenuLook.h"
#include "editor/framework/RangeControl.h"

namespace
{

using namespace vost::LookAndFeel;

// A dark board the looks are laid out on.
class Board : public juce::Component
{
public:
    Board (int w, int h)
    {
        setSize (w, h);
        setOpaque (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (vost::getColour ("componentBackground")); }
};

// How many pixels of the area are close to the colour.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance
                && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

class LookSnapshots : public testing::Test
{
protected:
    void SetUp() override { vost::initColourScheme(); }

    static void writeBoth (juce::Component& c, const juce::String& name)
    {
        vost::test::writeSnapshot (c, name + "@2x", 2.0f);
        vost::test::writeSnapshot (c, name, 1.0f);
    }
};

TEST_F (LookSnapshots, ButtonsInEveryStateAndEveryIcon)
{
    V2Button look (vost::getColour ("buttonOn"), vost::getColour ("buttonOff"));
    V2TextButton textLook (vost::getColour ("buttonOn"));
    Board board (560, 200);
    juce::OwnedArray<juce::TextButton> buttons;
    const auto add = [&] (const juce::String& text, juce::LookAndFeel& l, juce::Rectangle<int> bounds) -> juce::TextButton& {
        auto* b = buttons.add (new juce::TextButton (text));
        b->setLookAndFeel (&l);
        b->setBounds (bounds);
        board.addAndMakeVisible (b);
        return *b;
    };

    // Row 1: text buttons off, on, held down, disabled; the dialog's text look;
    // a long text squeezed and broken into two lines.
    add ("Off", look, { 10, 10, 80, 30 });
    add ("On", look, { 100, 10, 80, 30 }).setToggleState (true, juce::dontSendNotification);
    add ("Down", look, { 190, 10, 80, 30 }).setState (juce::Button::buttonDown);
    add ("Disabled", look, { 280, 10, 80, 30 }).setEnabled (false);
    add ("Ok", textLook, { 370, 10, 70, 20 });
    add ("A very long preset name", look, { 450, 10, 100, 40 });

    // Row 2: every icon enabled; row 3: the same disabled.
    const juce::String markers[] { vost::icons::powerMarker, vost::icons::settingsMarker, vost::icons::cancelRedMarker,
                                   vost::icons::backRedMarker, vost::icons::cancelGreyMarker, vost::icons::foldDownMarker,
                                   vost::icons::lockedMarker, vost::icons::unlockedMarker, vost::icons::diceMarker };
    for (int i = 0; i < 9; ++i)
    {
        add (markers[i], look, { 10 + 60 * i, 70, 40, 40 });
        add (markers[i], look, { 10 + 60 * i, 130, 40, 40 }).setEnabled (false);
    }
    // A 3 x 3 px power button draws into an empty area without failing.
    add (vost::icons::powerMarker, look, { 550, 190, 3, 3 });

    const auto image = vost::test::writeSnapshot (board, "looks-buttons");
    vost::test::writeSnapshot (board, "looks-buttons@2x", 2.0f);

    EXPECT_EQ (image.getPixelAt (12, 12), vost::getColour ("buttonOff"));
    EXPECT_EQ (image.getPixelAt (102, 12), vost::getColour ("buttonOn"));
    EXPECT_EQ (image.getPixelAt (192, 12), vost::getColour ("buttonOn"));   // held down
    // The red cancel icon is red when enabled and white, half transparent, when not.
    EXPECT_GT (countNear (image, { 130, 70, 40, 40 }, vost::getColour ("red")), 200);
    EXPECT_EQ (countNear (image, { 130, 130, 40, 40 }, vost::getColour ("red")), 0);
    // A disabled power icon is drawn at half alpha: lighter than the button, not white.
    const auto halfWhite = vost::getColour ("buttonOff").interpolatedWith (juce::Colours::white, 0.5f);
    EXPECT_GT (countNear (image, { 10, 130, 40, 40 }, halfWhite, 12), 20);
    EXPECT_EQ (countNear (image, { 10, 130, 40, 40 }, juce::Colours::white, 12), 0);
    EXPECT_GT (countNear (image, { 10, 70, 40, 40 }, juce::Colours::white, 12), 20);
    // The grey cancel icon is drawn in "textGrey".
    EXPECT_GT (countNear (image, { 250, 70, 40, 40 }, vost::getColour ("textGrey"), 6), 200);

    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
}

TEST_F (LookSnapshots, ButtonsDifferingFromAMarkerOnlyInCaseShowText)
{
    V2Button look (vost::getColour ("buttonOn"), vost::getColour ("buttonOff"));
    Board board (120, 50);
    juce::TextButton capital ("Locked"), trailing ("locked ");
    for (auto* b : { &capital, &trailing })
    {
        b->setLookAndFeel (&look);
        board.addAndMakeVisible (b);
    }
    capital.setBounds (5, 5, 50, 40);
    trailing.setBounds (65, 5, 50, 40);
    juce::TextButton icon ("locked");
    icon.setLookAndFeel (&look);
    icon.setSize (50, 40);

    const auto text = board.createComponentSnapshot (board.getLocalBounds());
    const auto picture = icon.createComponentSnapshot (icon.getLocalBounds());
    // Text is thin: far fewer white pixels than the padlock.
    const auto whiteInText = countNear (text, { 5, 5, 50, 40 }, juce::Colours::white, 40);
    const auto whiteInIcon = countNear (picture, { 0, 0, 50, 40 }, juce::Colours::white, 40);
    EXPECT_GT (whiteInText, 10);
    EXPECT_GT (whiteInIcon, 2 * whiteInText);
    for (auto* b : { &capital, &trailing, &icon })
        b->setLookAndFeel (nullptr);
}

TEST_F (LookSnapshots, LabelsInTheThreeTextColours)
{
    V2Label text (vost::getColour ("text"), true), grey (vost::getColour ("textGrey"), true),
        dark (vost::getColour ("textDark"), true);
    Board board (420, 130);
    board.setOpaque (true);
    juce::Label a ({}, "Cutoff"), b ({}, "Resonance (grey)"), c ({}, "Dark label"), d ({}, "Disabled"),
        e ({}, "A long label that wraps onto a second line when it is tall enough");
    a.setLookAndFeel (&text);
    b.setLookAndFeel (&grey);
    c.setLookAndFeel (&dark);
    d.setLookAndFeel (&text);
    e.setLookAndFeel (&text);
    d.setEnabled (false);
    a.setBounds (10, 10, 120, 40);
    b.setBounds (140, 10, 160, 24);
    c.setBounds (310, 10, 100, 12);
    d.setBounds (10, 60, 120, 24);
    e.setBounds (140, 60, 180, 60);
    for (auto* l : { &a, &b, &c, &d, &e })
        board.addAndMakeVisible (l);

    const auto image = vost::test::writeSnapshot (board, "looks-labels");
    vost::test::writeSnapshot (board, "looks-labels@2x", 2.0f);
    EXPECT_GT (countNear (image, a.getBounds(), juce::Colours::white, 10), 20);
    EXPECT_EQ (countNear (image, d.getBounds(), juce::Colours::white, 10), 0);   // half alpha
    EXPECT_GT (countNear (image, e.getBounds().withTrimmedTop (30), juce::Colours::white, 10), 10);   // wrapped
    for (auto* l : { &a, &b, &c, &d, &e })
        l->setLookAndFeel (nullptr);
}

TEST_F (LookSnapshots, KnobsAtZeroHalfAndOneWithAModulationRing)
{
    Board board (420, 200);
    V2LFSlider unipolar (0x15 | V2LFSlider::modulationRing), bipolarLook (0x25), plain (0x14);
    unipolar.modulationAmount = 0.8f;
    unipolar.setColour (V2LFSlider::dialModFillColourId, vost::getColour ("source1"));
    juce::OwnedArray<juce::Slider> sliders;
    const float values[] { 0.0f, 0.5f, 1.0f };
    V2LFSlider* looks[] { &unipolar, &bipolarLook, &plain };
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            auto* s = sliders.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            s->setLookAndFeel (looks[row]);
            s->setRange (0.0, 1.0);
            s->setValue (values[col], juce::dontSendNotification);
            s->setBounds (10 + col * 140, 5 + row * 65, 60, 60);
            board.addAndMakeVisible (s);
        }
    const auto image = vost::test::writeSnapshot (board, "looks-knobs");
    vost::test::writeSnapshot (board, "looks-knobs@2x", 2.0f);

    // The modulation band of the first row is the brightened source colour.
    EXPECT_GT (countNear (image, { 150, 5, 60, 60 }, vost::getColour ("source1").brighter (0.4f), 10), 30);
    // A knob at 1 shows its whole value ring; at 0 none of it.
    EXPECT_GT (countNear (image, { 290, 135, 60, 60 }, vost::getColour ("dialModFill"), 10), 100);
    EXPECT_EQ (countNear (image, { 10, 135, 60, 60 }, vost::getColour ("dialModFill"), 10), 0);
    for (auto* s : sliders)
        s->setLookAndFeel (nullptr);
}

TEST_F (LookSnapshots, RangeControlAndArrows)
{
    Board board (330, 40);
    vost::V2RangeControl range (nullptr, { "Plate Reverb", "Mist Reverb" }, {}, vost::getColour ("buttonOn"));
    range.setBounds (10, 8, 200, 24);
    vost::V2CustomArrowButton left ("down", vost::getColour ("text"), vost::getColour ("buttonOn"), 0.0f),
        right ("up", vost::getColour ("text"), vost::getColour ("buttonOn"), 0.5f);
    left.setBounds (230, 8, 24, 24);
    right.setBounds (260, 8, 24, 24);
    for (auto* c : std::initializer_list<juce::Component*> { &range, &left, &right })
        board.addAndMakeVisible (c);
    const auto image = vost::test::writeSnapshot (board, "looks-range");
    vost::test::writeSnapshot (board, "looks-range@2x", 2.0f);
    EXPECT_EQ (image.getPixelAt (231, 9), vost::getColour ("buttonOff"));
}

TEST_F (LookSnapshots, APopupMenuShownInAWindow)
{
    Board owner (300, 60);
    V2PopupMenu look (18.0f);
    owner.addToDesktop (0);
    owner.setVisible (true);
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addItem (1, "Plate Reverb", true, true);
    menu.addItem (2, "Mist Reverb");
    menu.addSeparator();
    menu.addItem (3, "Disabled item", false);

    // A menu closes itself when no window of the process has the keyboard
    // focus, which a display without a window manager may not give while the
    // menu settles: then the window is gone, and the menu is shown again.
    juce::Component::SafePointer<juce::Component> window;
    for (int attempt = 0; attempt < 10 && window == nullptr; ++attempt)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&owner).withInitiallySelectedItem (2));
        ASSERT_TRUE (vost::test::pumpUntil ([&] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &owner && c->isShowing())
                    window = c;
            return window != nullptr && window->getHeight() > 0;
        }));
        vost::test::pumpFor (50);
    }
    ASSERT_NE (window, nullptr) << "the menu stayed open";
    const auto image = vost::test::writeSnapshot (*window, "looks-popup-menu");
    vost::test::writeSnapshot (*window, "looks-popup-menu@2x", 2.0f);

    EXPECT_GT (countNear (image, image.getBounds(), vost::getColour ("popupMenuBackground"), 3), image.getWidth() * 20);
    EXPECT_GT (countNear (image, image.getBounds(), vost::getColour ("buttonOn"), 3), image.getWidth() * 10);   // highlighted item
    juce::PopupMenu::dismissAllActiveMenus();
    vost::test::pumpFor (50);
    menu.setLookAndFeel (nullptr);
    owner.removeFromDesktop();
}

class DialogSnapshot : public vost::test::EditorFixture
{
};

TEST_F (DialogSnapshot, TheDialogOverTheEditor)
{
    openEditorAndWaitForInstaller();
    vost::V2AlertDialog question, prompt;
    for (auto* d : { &question, &prompt })
        editor->addChildComponent (d);

    question.setMessage ("Delete the preset \"Warm Pad\"?\nThis cannot be undone.", false);
    question.setMessageColour (juce::Colour (0xffdb7093));
    question.show ("Delete Preset", editor.get());
    const auto image = vost::test::writeSnapshot (*editor, "dialog-question");
    vost::test::writeSnapshot (*editor, "dialog-question@2x", 2.0f);
    // The box in "componentBackground" over a veil that darkens the editor.
    EXPECT_EQ (image.getPixelAt (575, 345), vost::getColour ("componentBackground"));
    question.setVisible (false);

    prompt.setShowCancel (true);
    prompt.setMessage ("Warm Pad", true);
    prompt.show ("Save Preset As", editor.get());
    vost::test::writeSnapshot (*editor, "dialog-name-prompt");
    prompt.setVisible (false);
}

} // namespace
