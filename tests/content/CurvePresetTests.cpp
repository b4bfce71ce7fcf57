// Curve presets: the six built-in shapes, the user's curve files (listed,
// loaded, saved, imported without overwriting), and what is refused: files
// that are not curves, curves that cannot be stored, names and places that
// are not the user's curves folder.

#include "content/CurvePresets.h"
#include "content/PresetManager.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using vost::CurvePresets;
using Curve = CurvePresets::Curve;

// Floats are compared exactly, without a tolerance, because saving and loading must give back the
// same bits of value. A NaN differs even from itself, so a curve holding one would not equal its
// own copy. The sizes are compared first because the loop indexes b by the length of a.
bool sameCurve (const Curve& a, const Curve& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].initialValue != b[i].initialValue || a[i].finalValue != b[i].finalValue || a[i].curvature != b[i].curvature
            || a[i].lengthSamples != b[i].lengthSamples)
            return false;
    return true;
}

float totalLength (const Curve& curve)
{
    float sum = 0.0f;
    for (const auto& s : curve)
        sum += s.lengthSamples;
    return sum;
}

class CurvePresetTest : public testing::Test
{
protected:
    vost::test::TemporaryHome home;

    // Asked anew on each call, so the path follows the temporary HOME of the running test. The
    // folder need not exist yet.
    juce::File curves() const { return juce::File (vost::PresetManager::getUserCurvesPath()); }

    // A file outside the curves folder, as a user's download would be.
    juce::File outside (const juce::String& name, const juce::String& text) const { return home.createFile ("Downloads/" + name, text); }

    // Builds the text of a curve file without going through saveCurve, so tests can also write
    // curves that saving would refuse, or alter the text before it is read. Version and name are
    // set here on the root element.
    static juce::String curveText (const Curve& curve, const juce::String& name = "x")
    {
        auto document = CurvePresets::createCurvePresetXml (curve);
        document->setAttribute ("version", "1.0");
        document->setAttribute ("name", name);
        return document->toString();
    }
};

TEST_F(CurvePresetTest, TheSixBuiltInShapesInTheirOrder)
{
    // StringArray equality checks order and case as well as content, so these lines fix the order
    // in which the names are offered, not just the set. An unknown category gives an empty list.
    EXPECT_EQ (CurvePresets::getCurveCategories(), juce::StringArray ({ "Defaults", "User" }));
    EXPECT_EQ (CurvePresets::getCurveNames ("Defaults"), juce::StringArray ({ "Sine", "Saw", "Triangle", "Square", "Linear", "Stepped" }));
    EXPECT_TRUE (CurvePresets::getCurveNames ("Other").isEmpty());

    const auto square = CurvePresets::loadCurve ("Defaults", "Square");
    ASSERT_EQ (square.size(), 8u);
    EXPECT_EQ (square[1].lengthSamples, 95.0f);
    for (const auto* periodic : { "Sine", "Saw", "Triangle", "Square" })
        EXPECT_EQ (totalLength (CurvePresets::loadCurve ("Defaults", periodic)), 410.0f) << periodic;
    EXPECT_EQ (totalLength (CurvePresets::loadCurve ("Defaults", "Linear")), 128.0f);
    EXPECT_EQ (totalLength (CurvePresets::loadCurve ("Defaults", "Stepped")), 128.0f);
    EXPECT_EQ (CurvePresets::loadCurve ("Defaults", "Saw")[1].curvature, -0.000008f);

    // Three different misses lead to the same fallback: a name in the wrong case, an unknown
    // category and a user curve that does not exist. Each loads Sine, so a caller cannot tell from
    // the result that the name was not found.
    const auto sine = CurvePresets::loadCurve ("Defaults", "Sine");
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("Defaults", "square"), sine)); // names match exactly
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("Other", "Square"), sine));
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("User", "Missing"), sine));
}

TEST_F(CurvePresetTest, ASavedCurveReadsBackExactlyAndIsListedInNaturalOrder)
{
    // 4409.99951171875 is the float directly below 4410, where neighbouring floats lie 1/2048
    // apart. Text with too few digits would read back as a different float and fail the exact
    // comparison. The last segment shows that a single negative length can be stored.
    const Curve wobble { { 0.0f, 1.0f, 0.3f, 100.5f }, { 1.0f, 0.25f, -2.0f, 4409.99951171875f }, { 0.25f, 0.25f, 0.0f, -1.0f } };
    ASSERT_TRUE (CurvePresets::saveCurve ("Wobble 10", wobble));
    ASSERT_TRUE (CurvePresets::saveCurve ("wobble 9", wobble));
    home.createFile ("Documents/Brisko/Tevarind Vessik/curves/Mine/Deep.tevarind2curve", curveText (wobble)); // sub-folders count
    // The content is a valid curve, so it can be missing from the list below only because of its
    // name with a leading dot.
    home.createFile ("Documents/Brisko/Tevarind Vessik/curves/.Hidden.tevarind2curve", curveText (wobble));

    // Runs of digits compare as numbers and case is ignored, so 9 comes before 10. Plain character
    // order would put "Wobble 10" first, both for its capital and for '1' before '9'. Deep is
    // listed by its file name alone, without its sub-folder.
    EXPECT_EQ (CurvePresets::getCurveNames ("User"), juce::StringArray ({ "Deep", "wobble 9", "Wobble 10" }));
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("User", "Wobble 10"), wobble));
    EXPECT_TRUE (CurvePresets::curveExists ("Wobble 10"));
    EXPECT_FALSE (CurvePresets::curveExists ("wobble 10"));

    const auto text = curves().getChildFile ("Wobble 10.tevarind2curve").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<tevarind2_curve_preset version=\"1.0\" name=\"Wobble 10\">"));
    EXPECT_TRUE (text.contains ("lengthSamples=\"4409.99951171875\""));
    EXPECT_TRUE (text.contains ("<curve size=\"3\">"));
}

TEST_F(CurvePresetTest, SavingRefusesCurvesThatCannotBeStoredAndNamesWithNothingLegal)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry breaks one rule: no segments, a total length of zero, a NaN value, an infinite
    // curvature, an infinite length. They are saved under a name that is legal, so the refusal has
    // to come from the curve.
    const Curve refused[] = {
        {},
        { { 0.0f, 1.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f, 0.0f } }, // no length at all
        { { 0.0f, nan, 0.0f, 10.0f } },
        { { 0.0f, 1.0f, inf, 10.0f } },
        { { 0.0f, 1.0f, 0.0f, -inf } },
    };
    for (const auto& curve : refused)
        EXPECT_FALSE (CurvePresets::saveCurve ("Bad", curve));
    // Here the curve is fine and the name is at fault: once the dots are dropped, nothing is left
    // to name a file with.
    EXPECT_FALSE (CurvePresets::saveCurve ("..", { { 0.0f, 1.0f, 0.0f, 10.0f } }));
    EXPECT_FALSE (curves().getChildFile ("Bad.tevarind2curve").exists());

    // A name with folder parts becomes one file directly in the curves folder.
    ASSERT_TRUE (CurvePresets::saveCurve ("../../escape", { { 0.0f, 1.0f, 0.0f, 10.0f } }));
    // The search goes into sub-folders, so the count of one also rules out a folder made from the
    // ".." parts of the name.
    EXPECT_EQ (curves().findChildFiles (juce::File::findFiles, true).size(), 1);
    // This is where the name would lead if it were used as a path: from curves, ".." is Tevarind
    // Vessik and "../.." is Brisko.
    EXPECT_FALSE (home.folder.getChildFile ("Documents/Brisko/escape.tevarind2curve").exists());
}

TEST_F(CurvePresetTest, ImportingTwiceKeepsBothAndForeignFilesAreRefused)
{
    const Curve wobble { { 0.0f, 1.0f, 0.0f, 64.0f }, { 1.0f, 0.0f, 0.0f, 64.0f } };
    const auto file = outside ("Wobble.tevarind2curve", curveText (wobble, "Wobble"));
    EXPECT_TRUE (CurvePresets::importCurve (juce::URL (file)).wasOk());
    EXPECT_TRUE (CurvePresets::importCurve (juce::URL (file)).wasOk());
    // The first import keeps the file's name and the second gets "-1" added, so an import leaves
    // an existing curve alone even when the content is the same.
    EXPECT_EQ (CurvePresets::getCurveNames ("User"), juce::StringArray ({ "Wobble", "Wobble-1" }));
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("User", "Wobble-1"), wobble));

    struct Case
    {
        const char* name;
        juce::String text;
        const char* reason;
    };
    // The cases fail at successive stages: text that is no XML, then a wrong root or version, then
    // a proper curve document whose segments cannot be used. Each stage has its own message, and
    // the test looks for a fragment of it. In the last case the replacement hits the first
    // segment, the one that starts at 0.0.
    const Case foreign[] = {
        { "Text.tevarind2curve", "not xml at all", "cannot be read" },
        { "Preset.tevarind2curve", "<tevarind2_preset version=\"1.0\"><param id=\"bpm\" value=\"90\"/></tevarind2_preset>", "is not a curve" },
        { "Version.tevarind2curve", curveText (wobble).replace ("version=\"1.0\"", "version=\"2.0\""), "is not a curve" },
        { "Empty.tevarind2curve", curveText ({}), "no usable curve" },
        { "Nan.tevarind2curve", curveText (wobble).replace ("initialValue=\"0.0\"", "initialValue=\"nan\""), "no usable curve" },
    };
    for (const auto& c : foreign)
    {
        const auto result = CurvePresets::importCurve (juce::URL (outside (c.name, c.text)));
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.name << ": " << result.getErrorMessage();
    }
    // The two curves are those imported at the top of the test; five refused files have added
    // nothing.
    EXPECT_EQ (CurvePresets::getCurveNames ("User").size(), 2);

    const auto remote = CurvePresets::importCurve (juce::URL ("https://example.com/Wobble.tevarind2curve"));
    EXPECT_TRUE (remote.failed());
    EXPECT_TRUE (remote.getErrorMessage().contains ("local"));
}

TEST_F(CurvePresetTest, TheReaderTellsNotACurveApartFromAShape)
{
    const auto notXml = outside ("a.tevarind2curve", "garbage");
    const auto otherRoot = outside ("b.tevarind2curve", "<something/>");
    EXPECT_FALSE (CurvePresets::readCurveFile (notXml).has_value());
    EXPECT_FALSE (CurvePresets::readCurveFile (otherRoot).has_value());
    EXPECT_FALSE (CurvePresets::readCurveFile (home.folder.getChildFile ("missing")).has_value());

    // Through loadCurve, as the list names them: a file of another root
    // gives an empty curve, never a shape that was not stored.
    home.createFile ("Documents/Brisko/Tevarind Vessik/curves/Other.tevarind2curve", "<something/>");
    // Compare with the other results of loadCurve: a name that is not found gives Sine, and a
    // curve document with refused numbers gives Sine too. A listed file that is no curve document
    // gives an empty curve, so callers must be ready for one.
    EXPECT_TRUE (CurvePresets::loadCurve ("User", "Other").empty());
}

TEST_F(CurvePresetTest, NumbersOutsideTheRunnersRangeAreRefusedWithTheirReason)
{
    const Curve fine { { 0.0f, 1.0f, 2.0f, 64.0f }, { 1.0f, 0.0f, -2.0f, -1.0f } };
    struct Case
    {
        const char* label;
        Curve curve;
        const char* reason; // "" accepted
    };
    // The value limit of one million is included, for both signs, and 1.1 million is refused. For
    // curvature and length the cases use numbers far outside, such as 3.0e9, which is more than a
    // signed 32-bit integer holds, so they do not fix the exact limit. Messages count segments
    // from 1: in "value just past the limit" the second segment is the bad one.
    const Case cases[] = {
        { "ordinary", fine, "" },
        { "values at the limit", { { -1.0e6f, 1.0e6f, 0.0f, 64.0f } }, "" },
        { "huge values", { { -3.0e38f, 3.0e38f, 0.0f, 64.0f } }, "a value in segment 1" },
        { "value just past the limit", { { 0.0f, 1.0f, 0.0f, 64.0f }, { 0.0f, 1.1e6f, 0.0f, 64.0f } }, "a value in segment 2" },
        { "huge curvature", { { 0.0f, 1.0f, 3.0e38f, 64.0f } }, "curvature in segment 1" },
        { "length past the step counter", { { 0.0f, 1.0f, 0.0f, 3.0e9f } }, "length in segment 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = outside (juce::String (c.label).replaceCharacter (' ', '_') + ".tevarind2curve", curveText (c.curve));
        const auto result = CurvePresets::importCurve (juce::URL (file));
        // An accepted curve really is imported and stays in the user folder. The two accepted
        // cases are the two names counted after the loop, so adding another accepted case changes
        // that number.
        if (juce::String (c.reason).isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_TRUE (CurvePresets::readCurveFile (file).has_value());
            continue;
        }
        // Import, reader and save must agree on what is refused. If save were more lenient, it
        // would write a file that the reader then turns down.
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_FALSE (CurvePresets::readCurveFile (file).has_value());
        EXPECT_FALSE (CurvePresets::saveCurve ("Refused", c.curve));
    }
    // A number past float's range reads as infinity.
    const auto pastFloat = outside ("PastFloat.tevarind2curve", curveText (fine).replace ("finalValue=\"1.0\"", "finalValue=\"1e39\""));
    // The largest float is about 3.4e38, so 1e39 cannot be held. In fine, the text
    // finalValue="1.0" occurs in the first segment alone, which is why the message names segment
    // 1.
    EXPECT_TRUE (CurvePresets::importCurve (juce::URL (pastFloat)).getErrorMessage().contains ("a value in segment 1"));
    EXPECT_FALSE (curves().getChildFile ("Refused.tevarind2curve").exists());
    EXPECT_EQ (CurvePresets::getCurveNames ("User").size(), 2);

    // In the user list, a refused file plays as the default shape.
    home.createFile ("Documents/Brisko/Tevarind Vessik/curves/Huge.tevarind2curve", curveText ({ { -3.0e38f, 3.0e38f, 0.0f, 64.0f } }));
    // The file was written straight into the curves folder, past the checks of import, so this
    // load is the first to meet its numbers.
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("User", "Huge"), CurvePresets::loadCurve ("Defaults", "Sine")));
}

TEST_F(CurvePresetTest, ImportTellsTheNameItFiledTheCurveUnder)
{
    const Curve ramp { { 0.0f, 1.0f, 0.0f, 64.0f } };
    ASSERT_TRUE (CurvePresets::saveCurve ("Wobble", ramp));
    ASSERT_TRUE (CurvePresets::saveCurve ("Wobble-1", ramp));
    juce::String placed;
    ASSERT_TRUE (CurvePresets::importCurve (juce::URL (outside ("Wobble.tevarind2curve", curveText (ramp))), &placed).wasOk());
    // "Wobble" and "Wobble-1" are both taken, so the search for a free name goes on to "-2".
    // Callers need the reported name to select the new curve, since the source file's name would
    // load the older one.
    EXPECT_EQ (placed, "Wobble-2");
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("User", placed), ramp));
}

TEST_F(CurvePresetTest, RenameActsOnTheListedFileAndReplacesOnlyByName)
{
    const Curve a { { 0.0f, 1.0f, 0.0f, 64.0f } };
    const Curve b { { 1.0f, 0.0f, 0.0f, 32.0f }, { 0.0f, 0.5f, 0.0f, 32.0f } };
    home.createFile ("Documents/Brisko/Tevarind Vessik/curves/Sub/A.tevarind2curve", curveText (a, "A"));
    ASSERT_TRUE (CurvePresets::saveCurve ("B", b));

    // Within its own folder.
    ASSERT_TRUE (CurvePresets::renameCurve ("A", "Slow.Rise").wasOk());
    // The name has a dot in it, and ".Rise" must not be taken for a file extension, or the result
    // would be "Slow.tevarind2curve". The file stays in Sub, although the caller gave just the
    // listed name.
    EXPECT_TRUE (curves().getChildFile ("Sub/Slow.Rise.tevarind2curve").existsAsFile());
    EXPECT_EQ (CurvePresets::getCurveNames ("User"), juce::StringArray ({ "B", "Slow.Rise" }));

    // Its own name: nothing changes.
    const auto before = curves().getChildFile ("B.tevarind2curve").getLastModificationTime();
    // If this took the replacing path tested below, the file to write and the old file to remove
    // would be one and the same, and the curve would be lost.
    EXPECT_TRUE (CurvePresets::renameCurve ("B", "B").wasOk());
    EXPECT_EQ (curves().getChildFile ("B.tevarind2curve").getLastModificationTime(), before);

    // Over an existing name: B's file holds the renamed curve, the old one goes.
    ASSERT_TRUE (CurvePresets::renameCurve ("Slow.Rise", "B").wasOk());
    EXPECT_EQ (CurvePresets::getCurveNames ("User"), juce::StringArray ({ "B" }));
    // Curves a and b have the same total length of 64, so it takes the comparison segment by
    // segment to tell which one B's file now holds.
    EXPECT_TRUE (sameCurve (CurvePresets::loadCurve ("User", "B"), a));

    // Names that are no single file name, and curves that do not exist.
    for (const auto* bad : { "", "../B", "a/b", ".." })
        EXPECT_FALSE (CurvePresets::renameCurve ("B", bad).wasOk()) << bad;
    EXPECT_FALSE (CurvePresets::renameCurve ("Missing", "C").wasOk());
    EXPECT_EQ (CurvePresets::getCurveNames ("User"), juce::StringArray ({ "B" }));
}

TEST_F(CurvePresetTest, DeleteGoesToTheTrashAndExportCopiesTheBytes)
{
    const Curve a { { 0.0f, 1.0f, 0.0f, 64.0f } };
    ASSERT_TRUE (CurvePresets::saveCurve ("A", a));
    juce::MemoryBlock original;
    curves().getChildFile ("A.tevarind2curve").loadFileAsData (original);

    const auto target = home.folder.getChildFile ("Out/A copy.tevarind2curve");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (CurvePresets::exportCurve ("A", juce::URL (target)).wasOk());
    juce::MemoryBlock exported;
    target.loadFileAsData (exported);
    // Comparing bytes rules out an export that parses the curve and writes it out again: even a
    // difference in layout would show here.
    EXPECT_EQ (exported, original);
    EXPECT_FALSE (CurvePresets::exportCurve ("A", juce::URL (home.folder.getChildFile ("Out"))).wasOk());   // a folder
    EXPECT_FALSE (CurvePresets::exportCurve ("Missing", juce::URL (target)).wasOk());

    ASSERT_TRUE (CurvePresets::deleteCurve ("A").wasOk());
    EXPECT_TRUE (CurvePresets::getCurveNames ("User").isEmpty());
    const auto trash = home.folder.getChildFile (".local/share/Trash/files");
    // The trash lies under the temporary HOME, so the test does not touch the trash of the person
    // running it. The second delete fails because the name is no longer in the curves folder.
    EXPECT_TRUE (trash.getChildFile ("A.tevarind2curve").existsAsFile());
    EXPECT_FALSE (CurvePresets::deleteCurve ("A").wasOk());
}

} // namespace
