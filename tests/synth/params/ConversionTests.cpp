// Value-to-text and text-to-value families, findChoiceIndex and
// decibelsFromText. These texts are what presets store.

#include "synth/params/ParameterConvention.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Fixed inputs are run through each conversion family in both directions, and the results are
// compared with exact texts or close values. Tables pair a value with its text, and one row type
// serves both directions: value to text reads the number as input, text to value reads it as the
// expected result. Choice lookups also report a miss on stderr, so those checks capture that
// stream around the call. The range checks at the end tie the computed skew to the position it
// must give in a JUCE range.
struct TextCase
{
    float value;
    const char* text;
};

TEST(DecibelFamily, ValueToText)
{
    // The sign is part of the text: zero and negative zero both carry a plus. The lower limit is
    // inclusive, so -99.99 is still written as a number while -100 and everything below it become
    // the infinity text.
    const TextCase cases[] = {
        { 0.0f, "+0.00 dB" },   { -0.0f, "+0.00 dB" },  { -6.0f, "-6.00 dB" },
        { 12.0f, "+12.00 dB" }, { -99.99f, "-99.99 dB" }, { -100.0f, "-INF dB" },
        { -250.0f, "-INF dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vost::decibelText (c.value), juce::String (c.text)) << c.value;

    // NaN fails every ordered comparison, so it needs its own check: it must end at the infinity
    // text and not be printed as a number.
    EXPECT_EQ (vost::decibelText (std::numeric_limits<float>::quiet_NaN()), "-INF dB");
}

TEST(DecibelFamily, TextToValue)
{
    // The number of pieces between spaces picks the reading. Two pieces are taken as decibels; any
    // other count shown here is a linear gain, so "2" gives 20 * log10(2) = 6.0206. A gain of zero
    // or less has no logarithm and gives the floor of -100.
    const TextCase cases[] = {
        { -100.0f, "-INF dB" },
        { 3.5f, "+3.50 dB" },
        { -6.02f, "-6.02 dB" },
        { 3.0f, "+3.00 dB" },
        { 6.0206f, "2" },              // one piece: a linear gain
        { -6.0206f, "0.5" },
        { 0.0f, "1" },
        { -100.0f, "0" },
        { -100.0f, "-3" },
        { -100.0f, "loud" },
        { -100.0f, "0.000001" },       // -120 dB is floored at -100
        { -100.0f, "-6.00 dB extra" }, // three pieces: read as the gain -6
        { 0.0f, "1 2 3" },
        { 0.0f, "abc dB" },            // two pieces without a number give 0 dB
        { 3.5f, "  +3.50   dB " },     // empty pieces are dropped
    };
    for (const auto& c : cases)
        EXPECT_NEAR (vost::decibelValue (c.text), c.value, 1.0e-4f) << c.text;

    // The second argument replaces the usual -100 as the result for the infinity text.
    EXPECT_EQ (vost::decibelsFromText ("-INF dB", -96.0f), -96.0f);
}

TEST(NumberFamilies, ValueToText)
{
    EXPECT_EQ (vost::twoDecimalsText (0.5f), "0.50");
    EXPECT_EQ (vost::twoDecimalsText (12.0f), "12.00");
    EXPECT_EQ (vost::twoDecimalsText (-1.0f), "-1.00");
    EXPECT_EQ (vost::twoDecimalsText (-0.0f), "0.00");
    EXPECT_EQ (vost::twoDecimalsText (32.0f / 127.0f), "0.25");

    EXPECT_EQ (vost::plainNumberText (48.0f), "48");
    // Plain numbers keep six significant digits, not a fixed count of decimals: 32 / 127 =
    // 0.2519685 becomes 0.251969, and very large or small values switch to exponent form.
    EXPECT_EQ (vost::plainNumberText (32.0f / 127.0f), "0.251969");
    EXPECT_EQ (vost::plainNumberText (-12.0f), "-12");
    EXPECT_EQ (vost::plainNumberText (-0.0f), "0");
    EXPECT_EQ (vost::plainNumberText (12345678.0f), "1.23457e+07");
    EXPECT_EQ (vost::plainNumberText (0.00001f), "1e-05");

    EXPECT_EQ (vost::wholeNumberTruncatedText (120.0f), "120");
    EXPECT_EQ (vost::wholeNumberTruncatedText (13.9f), "13");
    // Truncation goes toward zero; rounding down would give -14 here.
    EXPECT_EQ (vost::wholeNumberTruncatedText (-13.9f), "-13");

    EXPECT_EQ (vost::wholeNumberRoundedText (499.6f), "500");
    EXPECT_EQ (vost::wholeNumberRoundedText (2.5f), "3");
    // Halves move away from zero on both sides. Rounding halves to even would give 2 and -2 for
    // this pair.
    EXPECT_EQ (vost::wholeNumberRoundedText (-2.5f), "-3");
    EXPECT_EQ (vost::wholeNumberRoundedText (2.49f), "2");
}

TEST(NumberFamilies, TextToValueReadsTheLeadingNumber)
{
    EXPECT_FLOAT_EQ (vost::numberValue ("0.50"), 0.5f);
    EXPECT_FLOAT_EQ (vost::numberValue ("  -12"), -12.0f);
    EXPECT_FLOAT_EQ (vost::numberValue ("120 bpm"), 120.0f);
    EXPECT_FLOAT_EQ (vost::numberValue ("fast"), 0.0f);
}

TEST(ExponentialRateFamily, WorkedValuesAndInverse)
{
    // The middle input tells the curve from a straight line, which would give about 50 at 0.5.
    EXPECT_EQ (vost::exponentialRateText (0.5f), "1.03");
    EXPECT_EQ (vost::exponentialRateText (0.0f), "0.20");
    EXPECT_EQ (vost::exponentialRateText (1.0f), "100.00");

    // The parse inverts the text to within the text's rounding.
    for (float value : { 0.25f, 0.5f, 0.75f, 1.0f })
        EXPECT_NEAR (vost::exponentialRateValue (vost::exponentialRateText (value)), value, 0.01f) << value;

    // No inverse at or below the curve's offset: the lowest float, which the
    // tree clamps to the range's start.
    EXPECT_EQ (vost::exponentialRateValue ("0.19"), std::numeric_limits<float>::lowest());
    EXPECT_EQ (vost::exponentialRateValue ("slow"), std::numeric_limits<float>::lowest());
}

TEST(ChoiceFamily, ValueToTextRoundsHalfAwayAndLimitsToTheList)
{
    // The value is rounded first and limited afterwards: 1.5 rounds to 2, which is past the last
    // index 1, so it still shows the last name.
    const TextCase cases[] = {
        { 0.0f, "Off" }, { 0.49f, "Off" }, { 0.5f, "On" }, { 1.49f, "On" },
        { 1.5f, "On" },  { 7.0f, "On" },   { -3.0f, "Off" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vost::choiceText (vost::offOnNames, c.value), juce::String (c.text)) << c.value;

    EXPECT_EQ (vost::choiceText (std::vector<std::string>(), 0.0f), "empty");
    EXPECT_EQ (vost::choiceText (vost::noteNames, 1.0f), "C#/Db");
}

TEST(ChoiceFamily, TextToValueIsExactAndReportsMisses)
{
    EXPECT_EQ (vost::choiceValue (vost::offOnNames, "On"), 1.0f);
    // The comma belongs to the name: the whole text is compared, and the result is its zero-based
    // index as a float.
    EXPECT_EQ (vost::choiceValue (vost::modDestinationNames, "Delay Left, Time"), 52.0f);

    testing::internal::CaptureStderr();
    const float missing = vost::choiceValue (vost::offOnNames, "on");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "value not found 'on'\n");
    EXPECT_EQ (missing, -1.0f);
}

TEST(FindChoiceIndex, FirstExactMatchOrMinusOneWithMessage)
{
    const std::vector<std::string> doubled { "A", "B", "A" };
    EXPECT_EQ (vost::findChoiceIndex (doubled, "A"), 0);
    EXPECT_EQ (vost::findChoiceIndex (doubled, "B"), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ (vost::findChoiceIndex ({}, "A"), -1);
    // The trailing space makes this a miss, as names are compared without trimming.
    EXPECT_EQ (vost::findChoiceIndex (doubled, "A "), -1);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "value not found 'A'\nvalue not found 'A '\n");
}

TEST(Ranges, SkewForCentrePutsTheCentreMidway)
{
    // The skew is log(0.5) / log(proportion of the centre). Here 500 / 5000 = 0.1, so the result
    // is 0.6931 / 2.3026 = 0.30103.
    EXPECT_NEAR (vost::skewForCentre (0.0f, 5000.0f, 500.0f), 0.30103f, 1.0e-5f);
    EXPECT_NEAR (vost::skewForCentre (-96.0f, 6.0f, 0.0f), 11.433428f, 1.0e-4f);
    EXPECT_NEAR (vost::skewForCentre (-96.0f, 12.0f, 0.0f), 5.8849497f, 1.0e-5f);

    // An interval of 0 turns snapping off, so the midpoint shows the skew alone: 0.5 to the power
    // 1 / 0.30103 is 0.1, and 0.1 * 5000 = 500.
    juce::NormalisableRange<float> range (0.0f, 5000.0f, 0.0f, vost::skewForCentre (0.0f, 5000.0f, 500.0f));
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 500.0f, 0.01f);
}
} // namespace
