// Reading Scala scales and building the tuning table: the twelve-tone table
// the voice bank uses, the reader's error messages, line ends and mappings.

#include "synth/params/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace Tunings;

const std::string twelveTone = "! 12 tone equal temperament\n"
                               "!\n"
                               "12 tone equal temperament\n"
                               " 12\n"
                               "!\n"
                               "100.00000\n200.00000\n300.00000\n400.00000\n500.00000\n600.00000\n"
                               "700.00000\n800.00000\n900.00000\n1000.00000\n1100.00000\n"
                               "2/1\n";

// The frequency in Hz of note 0 when note 69 is 440 Hz: 440 / 2^(69 / 12). The ratio table is
// relative to it, so ratio times this value gives Hz.
constexpr double referenceFrequency = 8.17579891564371;

// Notes may be negative, down to -256 in these tests, so the offset shifts them to a valid table
// index. Callers must keep the note inside the table.
double ratioOf (const Tuning& tuning, int note)
{
    return tuning.ratioTable[static_cast<std::size_t> (note + Tuning::noteOffset)];
}

// Uses the same shift as ratioOf. The result is the note's position within the scale, counted from
// 0, or -1 for a key the mapping leaves out.
int degreeOf (const Tuning& tuning, int note)
{
    return tuning.degreeTable[static_cast<std::size_t> (note + Tuning::noteOffset)];
}

// Turns the outcome into a string so that a test can compare it in one line. Only TuningError is
// caught; another exception type would leave this function and fail the test.
std::string errorOf (const std::string& text)
{
    try
    {
        readScaleText (text);
    }
    catch (const TuningError& error)
    {
        return error.what();
    }
    return "no error";
}

TEST(TwelveToneTuning, TableGivesEqualTemperament)
{
    // The default mapping puts the scale's start on note 60 with ratio 32 and gives each following
    // key the next tone.
    const Tuning tuning (readScaleText (twelveTone), KeyboardMapping(), false);

    EXPECT_NEAR (ratioOf (tuning, 69) * referenceFrequency, 440.0, 1.0e-9);
    // Note 60 is five octaves above note 0, so its ratio is 2^(60 / 12) = 32.
    EXPECT_NEAR (ratioOf (tuning, 60), 32.0, 1.0e-12);
    EXPECT_EQ (degreeOf (tuning, 60), 0);
    EXPECT_NEAR (ratioOf (tuning, 61), std::pow (2.0, 5.0 + 1.0 / 12.0), 1.0e-12);
    EXPECT_EQ (degreeOf (tuning, 61), 1);
    EXPECT_NEAR (ratioOf (tuning, 59), std::pow (2.0, 5.0 - 1.0 / 12.0), 1.0e-12);
    // Below the root the degree wraps into the period underneath: note 59 is degree 11 of the
    // octave below, not -1, which stands for an unmapped key.
    EXPECT_EQ (degreeOf (tuning, 59), 11);
    EXPECT_NEAR (ratioOf (tuning, 0), 1.0, 1.0e-12);
    EXPECT_NEAR (ratioOf (tuning, 127), std::pow (2.0, 10.0 + 7.0 / 12.0), 1.0e-9);
    // -256 / 12 = -21.333 octaves, a ratio of about 3.8e-7. The tolerance is far smaller than in
    // the checks above because 1e-12 would be a loose test of so small a number.
    EXPECT_NEAR (ratioOf (tuning, -256), std::pow (2.0, -21.0 - 1.0 / 3.0), 1.0e-18);

    // Every note a semitone above the last, across the whole table.
    for (int note = -255; note <= 255; ++note)
    {
        // The loop starts at -255 so that i - 1 is the entry of note -256, already checked above.
        const auto i = static_cast<std::size_t> (note + Tuning::noteOffset);
        ASSERT_NEAR (tuning.log2Table[i] - tuning.log2Table[i - 1], 1.0 / 12.0, 1.0e-12) << note;
        // The two tables hold the same pitch in two forms and must agree at every note.
        ASSERT_NEAR (std::log2 (tuning.ratioTable[i]), tuning.log2Table[i], 1.0e-12) << note;
    }
}

TEST(ScaleReader, ReadsDescriptionCountTonesAndSourceText)
{
    const Scale scale = readScaleText (twelveTone);
    // readScaleText() sets this name, while reading straight from a stream leaves "empty scale",
    // as the end of this test shows.
    EXPECT_EQ (scale.name, "Scale from patch");
    EXPECT_EQ (scale.description, "12 tone equal temperament");
    EXPECT_EQ (scale.noteCount, 12);
    ASSERT_EQ (scale.tones.size(), 12u);
    EXPECT_EQ (scale.tones[0].kind, ScaleTone::Cents);
    // Lines are counted from 1 and include comments: two comments, the description, the count and
    // another comment come before this tone.
    EXPECT_EQ (scale.tones[0].line, 6);
    EXPECT_EQ (scale.tones[11].kind, ScaleTone::Ratio);
    EXPECT_EQ (scale.tones[11].text, "2/1");
    EXPECT_DOUBLE_EQ (scale.tones[11].cents, 1200.0);
    // The octave position is cents / 1200 + 1, so the starting note would be 1.0 and a full octave
    // is 2.0.
    EXPECT_DOUBLE_EQ (scale.tones[11].octavePosition, 2.0);
    EXPECT_EQ (scale.sourceText, twelveTone);

    std::istringstream stream ("d\n1\n3/2\n");
    EXPECT_EQ (readScaleFromStream (stream).name, "empty scale");
}

TEST(ScaleReader, ToneLines)
{
    // A line without a dot is read as a ratio. Its cents are 1200 * log2 (3 / 2) = 701.955.
    const ScaleTone fifth = parseScaleTone ("3/2", 7);
    EXPECT_EQ (fifth.kind, ScaleTone::Ratio);
    EXPECT_EQ (fifth.numerator, 3);
    EXPECT_EQ (fifth.denominator, 2);
    EXPECT_NEAR (fifth.cents, 701.955, 1.0e-3);

    // A whole number without a slash is a ratio over 1.
    const ScaleTone five = parseScaleTone ("5", 1);
    EXPECT_EQ (five.numerator, 5);
    EXPECT_EQ (five.denominator, 1);

    // The dot makes this a cents value. Words after the number are ignored for the value, but the
    // stored text keeps the entire line with its leading blanks.
    const ScaleTone words = parseScaleTone ("  350.5 cents, a bit flat", 2);
    EXPECT_EQ (words.kind, ScaleTone::Cents);
    EXPECT_DOUBLE_EQ (words.cents, 350.5);
    EXPECT_EQ (words.text, "  350.5 cents, a bit flat");
    // The factor is 1 / 1200, so this is 350.5 / 1200 + 1, about 1.292.
    EXPECT_DOUBLE_EQ (words.octavePosition, 350.5 * 0.0008333333333333334 + 1.0);

    EXPECT_DOUBLE_EQ (parseScaleTone (". no number", 3).cents, 0.0); // "." but no number: 0 cents

    const struct
    {
        const char* line;
        // The number is used only in the message; -1 leaves the "Line n." part out, as the "x" row
        // shows.
        int number;
        // Compared character for character, including the missing space between "file." and
        // "Line". The twenty-digit rows exceed 9223372036854775807, the largest signed 64-bit
        // value, and "1e400." has a dot, so it is read as cents and overflows to infinity.
        const char* message;
    } errors[] = {
        { "0/1", 4, "Invalid tone in SCL file.Line 4. Line is '0/1'." },
        { "3/0", 5, "Invalid tone in SCL file.Line 5. Line is '3/0'." },
        { "fifth", 6, "Invalid tone in SCL file.Line 6. Line is 'fifth'." },
        { "x", -1, "Invalid tone in SCL file. Line is 'x'." },
        // Ratios are positive and fit in 64 bits; cents are finite.
        { "-3/2", 7, "Invalid tone in SCL file.Line 7. Line is '-3/2'." },
        { "3/-2", 8, "Invalid tone in SCL file.Line 8. Line is '3/-2'." },
        { "-5", 9, "Invalid tone in SCL file.Line 9. Line is '-5'." },
        { "99999999999999999999/1", 10, "Invalid tone in SCL file.Line 10. Line is '99999999999999999999/1'." },
        { "3/99999999999999999999", 11, "Invalid tone in SCL file.Line 11. Line is '3/99999999999999999999'." },
        { "1e400.", 12, "Invalid tone in SCL file.Line 12. Line is '1e400.'." },
        { "-1.0e400 cents", 13, "Invalid tone in SCL file.Line 13. Line is '-1.0e400 cents'." },
    };
    for (const auto& e : errors)
    {
        try
        {
            parseScaleTone (e.line, e.number);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining rows
            // are still tried.
            ADD_FAILURE() << "no error for " << e.line;
        }
        catch (const TuningError& error)
        {
            EXPECT_STREQ (error.what(), e.message);
        }
    }
}

TEST(ScaleReader, MalformedTextsGiveTheirMessages)
{
    const struct
    {
        const char* text;
        // An incomplete text reports how many lines were read and which part was still being
        // looked for. A zero, a negative number and a word all give the same count error.
        const char* message;
    } cases[] = {
        { "! only\n! comments\n", "Incomplete SCL content. Only able to read 2 lines of data. Found content up to reading header." },
        { "", "Incomplete SCL content. Only able to read 0 lines of data. Found content up to reading header." },
        { "! c\ndescription\n", "Incomplete SCL content. Only able to read 2 lines of data. Found content up to reading scale count." },
        { "d\n0\n", "Invalid SCL note count." },
        { "d\ntwelve\n", "Invalid SCL note count." },
        { "d\n-3\n", "Invalid SCL note count." },
        { "d\n3\n100.0\n2/1\n", "Read fewer notes than count in file. Count = 3 notes. Array size = 2" },
        { "d\n2\n100.0\n\n! gap\n0\n", "Invalid tone in SCL file.Line 6. Line is '0'." },
    };
    // The input is added to the failure message, as several rows expect the same error text.
    for (const auto& c : cases)
        EXPECT_EQ (errorOf (c.text), c.message) << c.text;
}

TEST(ScaleReader, HeaderAndCountEdgeCases)
{
    // An empty line is the description; the count may carry words.
    const Scale scale = readScaleText ("! c\n\n 2 notes\n100.0\n2/1\nextra\n");
    // A blank line is skipped among the tones but not here: the first line that is not a comment
    // is the description, even when it is empty.
    EXPECT_EQ (scale.description, "");
    EXPECT_EQ (scale.noteCount, 2);
    // Reading stops after the declared two tones. If "extra" were parsed as a tone it would throw.
    EXPECT_EQ (scale.tones.size(), 2u);
    EXPECT_EQ (scale.sourceText, "! c\n\n 2 notes\n100.0\n2/1\nextra\n"); // lines past the tones are kept

    // A blank before "!" makes a tone line, not a comment.
    EXPECT_EQ (errorOf ("d\n1\n !2/1\n"), "Invalid tone in SCL file.Line 3. Line is ' !2/1'.");
}

TEST(ScaleReader, LineEndsReadAlike)
{
    // The same five lines are read with each of the three line ends and must give the same scale.
    for (const std::string end : { "\n", "\r", "\r\n" })
    {
        const std::string text = "! c" + end + "d" + end + "2" + end + "100.0" + end + "2/1";
        const Scale scale = readScaleText (text); // last line without an end
        EXPECT_EQ (scale.noteCount, 2);
        ASSERT_EQ (scale.tones.size(), 2u);
        EXPECT_EQ (scale.tones[1].text, "2/1");
        // "\r\n" has to count as one line end; counted as two, the last tone would get a higher
        // line number than 5.
        EXPECT_EQ (scale.tones[1].line, 5);
        // The stored text is rebuilt with "\n" whatever the input used, and the last line gains an
        // end it did not have.
        EXPECT_EQ (scale.sourceText, "! c\nd\n2\n100.0\n2/1\n");
    }

    // The "\r\n" pair is one end and the following "\r" is a second, which leaves exactly one
    // empty line between "a" and "b".
    std::istringstream stream ("a\r\n\rb");
    std::string line;
    ASSERT_TRUE (readLine (stream, line));
    EXPECT_EQ (line, "a");
    ASSERT_TRUE (readLine (stream, line));
    EXPECT_EQ (line, ""); // an empty line between two line ends
    ASSERT_TRUE (readLine (stream, line));
    EXPECT_EQ (line, "b");
    // After an unterminated last line has been delivered, the next call reports the end of the
    // input.
    EXPECT_FALSE (readLine (stream, line));
}

TEST(ScaleReader, DecimalsIgnoreTheLocale)
{
    EXPECT_DOUBLE_EQ (parseDecimal ("  701.955"), 701.955);
    EXPECT_DOUBLE_EQ (parseDecimal ("-3.5 cents"), -3.5);
    // A leading plus sign and a missing digit before the dot are both accepted.
    EXPECT_DOUBLE_EQ (parseDecimal ("+.5"), 0.5);
    // Text without a number gives 0 and no error; refusing such a tone is left to parseScaleTone.
    EXPECT_DOUBLE_EQ (parseDecimal ("cents"), 0.0);
    EXPECT_DOUBLE_EQ (parseDecimal (""), 0.0);
}

TEST(ScaleReader, DecimalsOutOfRangeUnderflowToZeroAndOverflowToInfinity)
{
    // The value is below the smallest positive double, about 4.9e-324, so it becomes 0.
    EXPECT_EQ (parseDecimal ("1.0e-400"), 0.0);
    EXPECT_EQ (parseDecimal ("-1.0e-400 cents"), 0.0);
    // Overflow is returned as infinity, not thrown. parseScaleTone then refuses it, as its
    // "1e400." row shows.
    EXPECT_EQ (parseDecimal ("1.0e400"), HUGE_VAL);
    EXPECT_EQ (parseDecimal ("-1.0e400"), -HUGE_VAL);
}

TEST(TuningErrors, TablesBeyondTheRangeOfADoubleAreRefused)
{
    // Each scale reads, but its periods carry the outer notes to a ratio of
    // 0 or infinity.
    for (const char* text : { "huge\n1\n9223372036854775807/1\n", "tiny\n1\n1/9223372036854775807\n",
                              "wide\n2\n100.0\n1.0e300\n" })
    {
        // Outside the try block on purpose: reading must succeed, so that the error below can only
        // come from building the table.
        const Scale scale = readScaleText (text);
        try
        {
            // The first scale rises by about 2^63 per key. From ratio 2^5 at note 60, note 77
            // would need 2^(5 + 17 * 63) = 2^1076, beyond the 2^1024 limit of a double.
            const Tuning tuning (scale, KeyboardMapping(), false);
            ADD_FAILURE() << "tuned " << text;
        }
        catch (const TuningError& error)
        {
            // Only the start of the message is checked, because the note named after it depends on
            // the scale.
            EXPECT_NE (std::string (error.what()).find ("Unable to tune to this scale: note "), std::string::npos) << error.what();
        }
    }
    // A wide but representable scale still tunes, every entry finite and positive.
    const Tuning wide (readScaleText ("wide\n1\n3/1\n"), KeyboardMapping(), false);
    // Each key is a factor of 3, or 1.585 octaves. Note -256 lies 316 keys below the root, at
    // about 2^-496, still well inside the range of a double.
    for (double ratio : wide.ratioTable)
        EXPECT_TRUE (std::isfinite (ratio) && ratio > 0.0);
}

TEST(KeyboardMappingDefaults, ValuesAndSourceText)
{
    const KeyboardMapping mapping;
    // With no key entries, successive keys take successive scale tones.
    EXPECT_EQ (mapping.keyCount, 0);
    EXPECT_EQ (mapping.scaleRootNote, 60);
    EXPECT_EQ (mapping.tuningConstantNote, 60);
    // Relative to note 0: 261.626 Hz / 8.1758 Hz = 32, which matches the frequency given in the
    // source text below.
    EXPECT_DOUBLE_EQ (mapping.tuningRatio, 32.0);
    EXPECT_EQ (mapping.sourceText, "! Default KBM file\n0\n0\n127\n60\n60\n261.626\n0\n");
}

TEST(TuningErrors, ScaleAndMappingMismatches)
{
    const Scale twelve = readScaleText (twelveTone);

    // Works like errorOf, but for the constructor of Tuning, so reading errors cannot be mistaken
    // for mapping errors.
    auto tuningError = [] (const Scale& scale, const KeyboardMapping& mapping) -> std::string {
        try
        {
            // The object is a temporary that is dropped at once; only whether its constructor
            // throws matters.
            Tuning (scale, mapping, false);
        }
        catch (const TuningError& error)
        {
            return error.what();
        }
        return "no error";
    };

    EXPECT_EQ (tuningError (Scale(), KeyboardMapping()),
               "Unable to tune to a scale with no notes. Your scale provided 0 notes.");

    KeyboardMapping wide;
    // The period would end on the 13th tone, and this scale has 12.
    wide.periodDegree = 13;
    EXPECT_EQ (tuningError (twelve, wide), "Unable to apply mapping of size 13 to smaller scale of size 12");

    KeyboardMapping unmapped; // the tuning key 60 falls on key-map entry 0, which is unmapped
    unmapped.keyCount = 2;
    unmapped.keys = { -1, 3 };
    EXPECT_EQ (tuningError (twelve, unmapped),
               "Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key 60 as the tuning "
               "constant note, but that is scale note 0 given your scale root of 60 which your mapping does not "
               "assign. Please set your tuning constant note to a mapped key.");

    // Put together by hand with fewer entries than declared: refused, not read past.
    Scale shortScale = twelve;
    // noteCount still says 12 while five tones are left, so a loop trusting the count would run
    // off the vector.
    shortScale.tones.resize (5);
    // Only the refusal is required here; the wording is left open, unlike in the checks above.
    EXPECT_NE (tuningError (shortScale, KeyboardMapping()), "no error");
    KeyboardMapping shortMap;
    shortMap.keyCount = 4;
    shortMap.keys = { 0, 1 };
    EXPECT_NE (tuningError (twelve, shortMap), "no error");
}

TEST(KeyedMapping, WhiteKeysAndUnmappedKeys)
{
    // Seven tones of a major scale on the white keys; black keys unmapped.
    const Scale major = readScaleText ("major\n7\n200.0\n400.0\n500.0\n700.0\n900.0\n1100.0\n2/1\n");
    KeyboardMapping mapping;
    mapping.keyCount = 12;
    // Twelve keys make up one period, and the period is the seventh tone, 2/1. Key 72 is therefore
    // an octave above key 60.
    mapping.periodDegree = 7;
    // Entry i belongs to key 60 + i and holds a scale degree, or -1 for no tone. Degree 0 is the
    // starting note and degree n is the nth listed tone, so key 62 with degree 1 gets 200 cents.
    mapping.keys = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };

    const Tuning tuning (major, mapping, false);
    EXPECT_NEAR (ratioOf (tuning, 60), 32.0, 1.0e-12);
    EXPECT_NEAR (std::log2 (ratioOf (tuning, 62)), 5.0 + 200.0 / 1200.0, 1.0e-12);
    EXPECT_NEAR (std::log2 (ratioOf (tuning, 64)), 5.0 + 400.0 / 1200.0, 1.0e-12);
    EXPECT_NEAR (std::log2 (ratioOf (tuning, 72)), 6.0, 1.0e-12);
    // Key 59 is entry 11 of the period below: degree 6, 1100 cents, minus one octave, which leaves
    // 100 cents under the root.
    EXPECT_NEAR (std::log2 (ratioOf (tuning, 59)), 5.0 - 100.0 / 1200.0, 1.0e-12);
    EXPECT_EQ (degreeOf (tuning, 62), 1);
    EXPECT_EQ (degreeOf (tuning, 61), -1);
}

TEST(KeyedMapping, EntriesBeyondTheScaleExtendItByWholePeriods)
{
    // Two keys per period, the second reaching a tone one octave up.
    const Scale fifths = readScaleText ("fifths\n2\n3/2\n2/1\n");
    KeyboardMapping mapping;
    mapping.keyCount = 2;
    // Degree 3 is one whole period of 2 tones plus degree 1, so it stands for the 3/2 tone raised
    // by an octave.
    mapping.keys = { 0, 3 }; // 3 lies in the second period of a 2-tone scale

    const Tuning tuning (fifths, mapping, false);
    EXPECT_EQ (tuning.scale.tones.size(), 2u); // the stored copy is untouched
    // Covers many periods on both sides of the root, so the extended degree is also used with
    // negative period numbers.
    for (int note = -200; note <= 200; ++note)
        ASSERT_TRUE (std::isfinite (ratioOf (tuning, note))) << note;
    EXPECT_NEAR (ratioOf (tuning, 60), 32.0, 1.0e-12);
}
} // namespace
