// The knob's texts: the value under the dial, the text field's start, and
// what a typed entry sets.

#include "editor/framework/ParameterKnobText.h"
#include "tests/editor/TestProcessor.h"
#include "tests/support/JucePrinters.h"

#include <gtest/gtest.h>

namespace
{
namespace text = vost::knobText;

// One processor serves the whole suite. That works because the tests only convert and format
// values and never set a parameter, so their order does not matter.
class KnobTexts : public testing::Test
{
protected:
    static inline std::unique_ptr<vost::test::TestProcessor> instrument;

    static void SetUpTestSuite() { instrument = std::make_unique<vost::test::TestProcessor>(); }
    // Released here rather than during static destruction, when other globals it relies on may
    // already be gone.
    static void TearDownTestSuite() { instrument.reset(); }

    juce::RangedAudioParameter& parameter (const char* id) { return instrument->parameter (id); }
};

// 0.125 is 12.5 percent, and the half rounds up to 13. The editing text is the same number without
// the percent sign, ready to be typed over.
TEST_F (KnobTexts, PercentParametersShowWholePercentsRoundedHalfAway)
{
    auto& speed = parameter ("ribbon speed");
    ASSERT_EQ (speed.getLabel(), juce::String ("%"));
    EXPECT_EQ (text::valueText (speed, 0.125f), juce::String ("13%"));
    EXPECT_EQ (text::valueText (speed, 0.5f), juce::String ("50%"));
    EXPECT_EQ (text::valueText (speed, 0.0f), juce::String ("0%"));
    EXPECT_EQ (text::valueTextForEditing (speed, 0.125f), juce::String ("13"));
}

TEST_F (KnobTexts, OtherParametersShowTheirOwnTextAndUnit)
{
    auto& level = parameter ("MASTER level");
    // The text functions take normalised values, so the plain -6 dB is converted first. The unit's
    // spacing differs by parameter: \"-6.00 dB\" has a space and \"500ms\" has none.
    EXPECT_EQ (text::valueText (level, level.convertTo0to1 (-6.0f)), juce::String ("-6.00 dB"));
    auto& glide = parameter ("portamento");
    EXPECT_EQ (text::valueText (glide, glide.convertTo0to1 (500.0f)), juce::String ("500ms"));
    EXPECT_EQ (text::valueTextForEditing (glide, glide.convertTo0to1 (500.0f)), juce::String ("500"));
}

// The last argument says whether the value is available. When it is false, the value of 0.5 is
// ignored, in the editing text as well.
TEST_F (KnobTexts, AnUnavailableValueReadsNotAvailable)
{
    auto& speed = parameter ("ribbon speed");
    EXPECT_EQ (text::valueText (speed, 0.5f, false), juce::String ("n / a"));
    EXPECT_EQ (text::valueTextForEditing (speed, 0.5f, false), juce::String ("n / a"));
}

TEST_F (KnobTexts, TypedLevelsAreReadInDecibels)
{
    struct Case
    {
        const char* typed;
        const char* parsed;
    };
    // A typed number is rewritten in the parameter's own style, with a sign, two decimals and the
    // unit, so 3 becomes \"+3.00 dB\". From -100 down it becomes \"-INF dB\", and a unit that was
    // typed is not added twice.
    auto& level = parameter ("MASTER level");
    for (const auto& c : { Case { "-6", "-6.00 dB" }, Case { "3", "+3.00 dB" }, Case { "-150", "-INF dB" },
                           Case { "-100", "-INF dB" }, Case { "0", "+0.00 dB" }, Case { "-6 dB", "-6.00 dB" } })
    {
        SCOPED_TRACE (c.typed);
        EXPECT_EQ (text::textToParse ("MASTER level", level, c.typed), juce::String (c.parsed));
        EXPECT_FLOAT_EQ (text::typedNormalisedValue ("MASTER level", level, c.typed), level.getValueForText (c.parsed));
    }
    EXPECT_FLOAT_EQ (level.convertFrom0to1 (text::typedNormalisedValue ("MASTER level", level, "-6")), -6.0f);
    // \"-INF dB\" is not a value of its own on this parameter: it lands on -96 dB, the plain value
    // at which the entry ends up.
    EXPECT_FLOAT_EQ (level.convertFrom0to1 (text::typedNormalisedValue ("MASTER level", level, "-150")), -96.0f);
    EXPECT_EQ (text::textToParse ("loop level", parameter ("loop level"), "-12"), juce::String ("-12.00 dB"));
}

TEST_F (KnobTexts, TypedPercentsAreHundredths)
{
    auto& speed = parameter ("ribbon speed");
    // The typed 25 is divided by 100 before parsing. An exact comparison works because 0.25 has an
    // exact binary form.
    EXPECT_EQ (text::textToParse ("ribbon speed", speed, "25").getDoubleValue(), 0.25);
    EXPECT_FLOAT_EQ (speed.convertFrom0to1 (text::typedNormalisedValue ("ribbon speed", speed, "25")), 0.25f);
}

TEST_F (KnobTexts, OtherTypedTextsGetTheUnitAppended)
{
    auto& glide = parameter ("portamento");
    EXPECT_EQ (text::textToParse ("portamento", glide, "250"), juce::String ("250ms"));
    // The value goes through the normalised range and back, so a difference of up to 1 ms is
    // accepted.
    EXPECT_NEAR (glide.convertFrom0to1 (text::typedNormalisedValue ("portamento", glide, "250")), 250.0f, 1.0f);
    auto& coarse = parameter ("MASTER coarse");
    EXPECT_FLOAT_EQ (coarse.convertFrom0to1 (text::typedNormalisedValue ("MASTER coarse", coarse, "-7")), -7.0f);
}
} // namespace
