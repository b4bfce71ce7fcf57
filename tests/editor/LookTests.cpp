// The looks without a window: the embedded typeface, the icon marker texts,
// the font sizes each look picks, and what the knob and button looks paint
// (probed in images drawn in memory).

#include "editor/framework/ButtonLooks.h"
#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/KnobLook.h"
#include "editor/framework/LabelLooks.h"
#include "editor/framework/PopupMenuLook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace vost::LookAndFeel;

// Calls vost::initColourScheme() before each test, because the looks and the tests fetch colours
// by name through vost::getColour. The plain tests build a look on the stack and ask it for
// typefaces, icons, fonts or colours. The derived Knob fixture goes further: it paints a slider
// into an image in memory and compares single pixels, so no window is needed.
class Looks : public testing::Test
{
protected:
    void SetUp() override { vost::initColourScheme(); }
};

TEST_F (Looks, TheEmbeddedTypefaceIsMadeOnceAndIsLato)
{
    const auto first = getEmbeddedTypeface();
    V2LookAndFeel look;
    V2Button buttons (juce::Colours::red, juce::Colours::blue);
    ASSERT_NE (first, nullptr);
    // Comparing raw pointers proves that one shared typeface object is handed out, not an equal
    // copy made per call.
    EXPECT_EQ (getEmbeddedTypeface().get(), first.get());
    // Asks for another family and a bold style on purpose: the look answers with the embedded
    // typeface whatever font is requested.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Serif", 12.0f, juce::Font::bold)).get(), first.get());
    EXPECT_TRUE (first->getName().containsIgnoreCase ("Lato")) << first->getName();
    EXPECT_EQ (embeddedFont (13.0f).getTypefacePtr().get(), first.get());
    EXPECT_FLOAT_EQ (embeddedFont (13.0f).getHeight(), 13.0f);
}

TEST_F (Looks, MarkerConstantsAreWhatJuceReadsFromTheMarkerBytes)
{
    // Each pair holds the raw bytes of a marker and the constant that must equal JUCE's reading of
    // them. The first two are well-formed UTF-8 and the other four are not, so those constants
    // depend on how JUCE treats bad sequences.
    const std::pair<const char*, const juce::String*> cases[] {
        { "\xee\xa2\xac", &vost::icons::powerMarker },
        { "\xee\xa2\xb8", &vost::icons::settingsMarker },
        { "\xee\xe5\xc9", &vost::icons::cancelRedMarker },
        { "\xee\xe5\xcb", &vost::icons::backRedMarker },
        { "\xee\xe5\xca", &vost::icons::cancelGreyMarker },
        { "\xee\xe9\x4f", &vost::icons::foldDownMarker },
    };
    for (const auto& [bytes, marker] : cases)
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (bytes)), *marker);

    EXPECT_EQ (vost::icons::powerMarker.length(), 1);
    // The well-formed case: ee a2 ac carries the bits e, 22 and 2c, which join to the single
    // character 0xe8ac.
    EXPECT_EQ (static_cast<juce::uint32> (vost::icons::powerMarker[0]), 0xe8acu);
    EXPECT_EQ (vost::icons::cancelRedMarker.length(), 3);
    // The malformed case: after ee JUCE expects bytes of the form 10xxxxxx, but e5 and c9 are not.
    // Each byte therefore becomes a character of its own with its leading length bits removed: ee
    // gives 0e, e5 gives 05, c9 gives 09. That is why the marker has length 3.
    EXPECT_EQ (static_cast<int> (vost::icons::cancelRedMarker[0]), 0x0e);
    EXPECT_EQ (static_cast<int> (vost::icons::cancelRedMarker[1]), 0x05);
    EXPECT_EQ (static_cast<int> (vost::icons::cancelRedMarker[2]), 0x09);
    // 4f is plain ASCII, so it has no length bits to lose and keeps its value.
    EXPECT_EQ (static_cast<int> (vost::icons::foldDownMarker[2]), 0x4f);
}

TEST_F (Looks, EveryIconResourceBecomesADrawable)
{
    V2Button look (juce::Colours::red, juce::Colours::blue);
    // Runs up to numIcons, so an icon added to the enum before that entry is covered without
    // changing the test; the streamed index names the one that failed.
    for (int i = 0; i < V2Button::numIcons; ++i)
        EXPECT_NE (look.getIcon (static_cast<V2Button::Icon> (i)), nullptr) << i;
}

TEST_F (Looks, ButtonFontsFollowTheButtonHeight)
{
    V2TextButton text (vost::getColour ("text"));
    V2Button icon (juce::Colours::red, juce::Colours::blue);
    juce::TextButton button;
    // Both looks agree from height 20 up: 40 gives 20, half the height, while 20 gives 14 and not
    // 10. They differ below that, where V2TextButton shrinks with the button (10 gives 10) and
    // V2Button stays at 14.
    const std::tuple<int, float, float> cases[] {
        // height, V2TextButton, V2Button
        { 10, 10.0f, 14.0f }, { 12, 12.0f, 14.0f }, { 20, 14.0f, 14.0f }, { 40, 20.0f, 20.0f },
    };
    for (const auto& [height, textFont, iconFont] : cases)
    {
        EXPECT_FLOAT_EQ (text.getTextButtonFont (button, height).getHeight(), textFont) << height;
        EXPECT_FLOAT_EQ (icon.getTextButtonFont (button, height).getHeight(), iconFont) << height;
    }
}

TEST_F (Looks, LabelFontsFollowTheLabelHeight)
{
    V2Label scaled (juce::Colours::white, true);
    V2Label fixed (juce::Colours::white, false);
    juce::Label label;
    // The constructor's flag decides whether the height matters. With true, 12 gives 12, 24 gives
    // 16 and 40 gives 20; with false the font stays at 16 for all three.
    for (const auto& [height, expected] : { std::pair { 12, 12.0f }, { 24, 16.0f }, { 40, 20.0f } })
    {
        label.setSize (100, height);
        EXPECT_FLOAT_EQ (scaled.getLabelFont (label).getHeight(), expected) << height;
        EXPECT_FLOAT_EQ (fixed.getLabelFont (label).getHeight(), 16.0f) << height;
    }
}

TEST_F (Looks, PopupMenusUseTheirOwnHeightAndTheSchemeColours)
{
    // Two menus with different heights exist side by side, so a height kept in shared state would
    // fail one of the two checks.
    V2PopupMenu ranges (18.0f), menuBar (20.0f);
    EXPECT_FLOAT_EQ (ranges.getPopupMenuFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (menuBar.getPopupMenuFont().getHeight(), 20.0f);
    EXPECT_EQ (ranges.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfff3f2edu);
    EXPECT_EQ (ranges.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff8b5cf6u);
    EXPECT_EQ (ranges.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);
}

// A 60 x 80 px knob: R = 30, centre (30, 40), outer ring 27..30 px, inner
// ring 21.6..24 px, disc 27 px across, cap 25 px across.
class Knob : public Looks
{
protected:
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    // The sweep is 1.6 pi, or 288 degrees, from 216 degrees at the lower left. Its middle is 2 pi,
    // which is 12 o'clock, so the bipolar tests can probe either side of the top.
    static constexpr float start = juce::MathConstants<float>::pi * 1.2f;
    static constexpr float end = juce::MathConstants<float>::pi * 2.8f;

    void TearDown() override { slider.setLookAndFeel (nullptr); }

    juce::Image draw (V2LFSlider& look, float position)
    {
        slider.setLookAndFeel (&look);
        // The last argument clears the image to transparent, which lets a test tell an unpainted
        // ring from a painted one.
        juce::Image image (juce::Image::ARGB, 60, 80, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 60, 80, position, start, end, slider);
        return image;
    }

    // The pixel at radius r and an angle in JUCE's convention (clockwise
    // from 12 o'clock).
    static juce::Colour at (const juce::Image& image, float angle, float r)
    {
        // Cosine is subtracted because y grows downwards in an image. An angle of pi / 2 with r =
        // 22.8 gives pixel (53, 40), to the right of the centre.
        return image.getPixelAt (juce::roundToInt (30.0f + r * std::sin (angle)),
                                 juce::roundToInt (40.0f - r * std::cos (angle)));
    }
};

TEST_F (Knob, InnerRingShowsTheValueFromTheStart)
{
    V2LFSlider look (0x14);
    look.setColour (V2LFSlider::dialModFillColourId, juce::Colours::red);
    look.setColour (V2LFSlider::dialArcFillColourId, juce::Colours::blue);
    const auto image = draw (look, 0.5f);
    const auto mid = start + 0.5f * (end - start);
    // Radius 22.8 is the middle of the inner ring and 28.5 the middle of the outer one. Probing
    // there keeps clear of the blended edge pixels, so colours can be compared exactly.
    EXPECT_EQ (at (image, start + 0.1f, 22.8f), juce::Colours::red);          // on the arc
    EXPECT_EQ (at (image, mid + 0.4f, 22.8f), juce::Colours::blue);           // past the value
    EXPECT_TRUE (at (image, start + 0.1f, 28.5f).isTransparent());            // no outer ring
    EXPECT_EQ (at (image, 0.0f, 0.0f), vost::getColour ("dialCap"));          // the cap
}

TEST_F (Knob, BipolarArcRunsFromTheMiddle)
{
    V2LFSlider look (0x25);
    look.setColour (V2LFSlider::dialModFillColourId, juce::Colours::red);
    look.setColour (V2LFSlider::dialArcFillColourId, juce::Colours::blue);
    const auto mid = start + 0.5f * (end - start);
    const auto atZero = draw (look, 0.0f);
    // Position 0 fills from the middle back to the start, so the left side takes the value colour
    // and the right side keeps the background. Position 1 below is the mirror image.
    EXPECT_EQ (at (atZero, mid - 0.3f, 22.8f), juce::Colours::red);
    EXPECT_EQ (at (atZero, mid + 0.3f, 22.8f), juce::Colours::blue);
    const auto atOne = draw (look, 1.0f);
    EXPECT_EQ (at (atOne, mid - 0.3f, 22.8f), juce::Colours::blue);
    EXPECT_EQ (at (atOne, mid + 0.3f, 22.8f), juce::Colours::red);
    EXPECT_EQ (at (atOne, start + 0.3f, 28.5f), juce::Colours::blue);        // the outer ring
}

TEST_F (Knob, ModulationBandReachesHalfTheScaleEachSideCutAtTheEnds)
{
    V2LFSlider look (0x15 | V2LFSlider::modulationRing);
    look.setColour (V2LFSlider::dialModFillColourId, juce::Colours::red);
    look.setColour (V2LFSlider::dialArcFillColourId, juce::Colours::blue);
    const auto value = start + 0.25f * (end - start);
    const auto band = juce::Colours::red.brighter (0.4f);

    // 0.5 is the neutral amount: the band has no width, so a point just past the value still shows
    // the plain ring.
    look.modulationAmount = 0.5f;
    EXPECT_EQ (at (draw (look, 0.25f), value + 0.2f, 28.5f), juce::Colours::blue);

    look.modulationAmount = 1.0f;
    // The value sits at 0.25 of the scale and the band reaches 0.5 to each side, from -0.25 to
    // 0.75. The lower end is cut to 0, so the ring is filled right from the start, and the point
    // at 0.8 lies just outside.
    const auto full = draw (look, 0.25f);
    EXPECT_EQ (at (full, value + 0.2f, 28.5f), band);
    EXPECT_EQ (at (full, start + 0.05f, 28.5f), band);                       // cut at the start
    EXPECT_EQ (at (full, start + 0.8f * (end - start), 28.5f), juce::Colours::blue);

    // The other extreme reaches as far as 1.0 does, but in a darker shade, so the two directions
    // can be told apart.
    look.modulationAmount = 0.0f;
    EXPECT_EQ (at (draw (look, 0.25f), value + 0.2f, 28.5f), band.darker (0.4f));
}

} // namespace
