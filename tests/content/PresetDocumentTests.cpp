// The file side of preset documents: numbers and layout as written, the
// applicability guard, legal names, and embedded user sources, including a
// corpus of hostile names and archives.

#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "tests/content/ArchiveFixtures.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace
{
namespace doc = vost::presetdoc;

// Checks preset documents from single numbers up to whole files: how values are written and read,
// how the XML is laid out, which documents apply, and how sources embedded as base 64 zip archives
// are unpacked into a sources folder. Most cases are tables run through one loop, with the input
// or label printed on failure. The embedded source tests build their archives in memory, pass them
// to extraction or to the check of the whole document, and then look at the disk as well as the
// result. The last tests hold writing and reading to the same size cap.
TEST(PresetNumbers, ShortestRoundTripWithAPointAndNoExponent)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0.0" }, { 1.0, "1.0" }, { -2.0, "-2.0" }, { 127.0, "127.0" }, { 44100.0, "44100.0" },
        { double (4409.9995f), "4409.99951171875" }, { 0.5, "0.5" }, { double (0.1f), "0.10000000149011612" },
        { -0.0, "0.0" }, { 1.0e20, "100000000000000000000.0" }, { std::nan (""), "0.0" },
    };
    for (const auto& c : cases)
    {
        // A float widened to double is written with the digits of the double, so 4409.9995f gives
        // 4409.99951171875 and 0.1f gives 0.10000000149011612.
        const auto text = doc::formatNumber (c.value);
        EXPECT_EQ (text, c.text) << c.value;
        // NaN is written as 0.0 and cannot come back as itself, so only finite values are read
        // back.
        if (std::isfinite (c.value))
        {
            EXPECT_EQ (text.getDoubleValue(), c.value == 0.0 ? 0.0 : c.value);
        }
    }
}

// Numbers from outside read as JUCE reads them, and exponents written with
// more digits than any double needs read as infinite or zero instead of
// overflowing the parser's int (the undefined behaviour a sanitizer build
// stops on, as the fuzzer found with a document version).
TEST(PresetNumbers, OutsideTextReadsAsJuceReadsItAndHugeExponentsWithoutOverflow)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        { "0.5", 0.5 },
        { "-2.0", -2.0 },
        { "1e3", 1000.0 },
        { "  44100.0", 44100.0 },
        { "12 dB", 12.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "1e00000000000000000003", 1000.0 },
        { "2.5E-00000000000000001", 0.25 },
        { "0.999e9999999999999999999999999ad", HUGE_VAL },
        { "-7e+99999999999999999999", -HUGE_VAL },
        { "3e-99999999999999999999", 0.0 },
        { "1e5 then 2e99999999999999999999", 100000.0 },
    };
    // Exact comparison is intended, and it also holds for the infinite cases. Leading zeros in an
    // exponent do not count as size: 1e00000000000000000003 is still 1000. Text after the number
    // is ignored, so the huge exponent in "1e5 then 2e99999999999999999999" leaves 100000.
    for (const auto& c : cases)
        EXPECT_EQ (doc::readNumber (c.text), c.value) << c.text;

    juce::XmlElement element ("e");
    element.setAttribute ("version", "0.999e9999999999999999999999999ad");
    // An attribute that is present goes through the same overflow handling as plain text; the
    // default of 1.0 is used only when the attribute is missing.
    EXPECT_EQ (doc::numberAttribute (element, "version", 1.0), HUGE_VAL);
    EXPECT_EQ (doc::numberAttribute (element, "missing", 1.0), 1.0);
}

TEST(PresetLayout, DeclarationBlankLineTwoSpacesWrappedAttributesAndCrLf)
{
    juce::XmlElement root (doc::rootTag);
    root.setAttribute ("version", "1.0");
    root.setAttribute ("name", "A rather long preset name that goes on and on");
    root.setAttribute ("category", "Synth");
    root.createNewChildElement ("models");
    const auto text = doc::toText (root);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<tevarind2_preset version=\"1.0\""));
    // The wrapped attribute lines up under the first one: the bracket, the 16 letters of the tag
    // and one space make 18 columns.
    EXPECT_TRUE (text.contains ("on\"\r\n                  category=\"Synth\">")) << text;
    EXPECT_TRUE (text.contains ("\r\n  <models/>\r\n</tevarind2_preset>")) << text;
    // With every CR LF pair taken out, any line feed still there would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST(PresetGuard, RootVersionAndChildrenDecideWhetherADocumentApplies)
{
    const struct
    {
        const char* text;
        bool applies;
    } cases[] = {
        { "<tevarind2_preset><param id='a' value='1'/></tevarind2_preset>", true },
        { "<tevarind2_preset version='1'><param/></tevarind2_preset>", true },
        { "<tevarind2_preset version='1.0'><param/></tevarind2_preset>", true },
        { "<tevarind2_preset version='1.1'><param/></tevarind2_preset>", false },
        { "<tevarind2_preset version='2.0'><param/></tevarind2_preset>", false },
        { "<tevarind2_preset version='0.999e9999999999999999999999999ad'><param/></tevarind2_preset>", false },
        { "<tevarind2_preset version='1.0'/>", false },
        { "<other_preset version='1.0'><param/></other_preset>", false },
    };
    // A missing version is accepted and 1 equals 1.0, but 1.1 is already too new. The huge
    // exponent reads as infinity and so falls on the refused side. A root without children is
    // refused even when its tag and version are right.
    for (const auto& c : cases)
    {
        const auto document = juce::parseXML (c.text);
        ASSERT_NE (document, nullptr) << c.text;
        EXPECT_EQ (doc::isApplicable (*document), c.applies) << c.text;
    }
}

TEST(PresetGuard, TheInitPresetIsAnApplicableDocumentOf264Parameters)
{
    const auto document = juce::parseXML (vost::PresetManager::getInitPresetText());
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (doc::isApplicable (*document));
    EXPECT_EQ (document->getStringAttribute ("name"), "INIT");
    EXPECT_EQ (document->getStringAttribute ("category"), "Synth");
    int params = 0;
    for (auto* p : document->getChildWithTagNameIterator ("param"))
        params += p != nullptr ? 1 : 0;
    // A fixed count, so adding or removing a parameter in the INIT preset has to be matched here.
    EXPECT_EQ (params, 264);
}

TEST(LegalNames, UserAndFileNamesBecomeOneNameInsideTheirFolder)
{
    const struct
    {
        const char* name;
        const char* legal;
    } cases[] = {
        { "Pad 1", "Pad 1" }, { "../x", "..x" }, { "/abs", "abs" }, { "a/b", "ab" }, { "", "" }, { "..", "" }, { ".", "" },
        { "a\\b", "ab" }, { " spaced ", "spaced" }, { "tab\there", "tabhere" }, { "c:d", "cd" }, { "Ümlaut", "Ümlaut" },
    };
    // Separators are dropped rather than replaced, so "../x" becomes "..x", while a name of dots
    // alone becomes empty. CharPointer_UTF8 is needed because a juce::String made from a plain
    // char pointer does not decode UTF-8, which the umlaut case depends on.
    for (const auto& c : cases)
        EXPECT_EQ (vost::PresetManager::toLegalName (juce::CharPointer_UTF8 (c.name)), juce::CharPointer_UTF8 (c.legal)) << c.name;
    // Long names are cut to 128 characters, not refused.
    EXPECT_EQ (vost::PresetManager::toLegalName (juce::String::repeatedString ("x", 500)).length(), 128);
}

// ---- Embedded user sources -------------------------------------------------------

class UserModels : public testing::Test
{
protected:
    // Declared before sources, whose initialiser reads home.folder.
    vost::test::TemporaryHome home;
    // Only a path at this point; getChildFile does not create the folder.
    juce::File sources { home.folder.getChildFile ("sources") };

    // Packs the entries into a zip in memory and returns it in JUCE's own base 64 form, which
    // starts with the byte count and a dot. Entry names go in as given, so that tests can pass
    // paths with parent folders. The builder takes ownership of each stream, and each stream keeps
    // its own copy of the bytes.
    static juce::String encodeArchive (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, bytes] : entries)
            builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, name, juce::Time::getCurrentTime());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock().toBase64Encoding();
    }

    // The length leaves out the terminating null, so the block compares equal to the text in a
    // file.
    static juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

    // Lists files and folders at any depth as sorted relative paths, so that a whole tree can be
    // compared with a fixed list whatever order the disk returns.
    juce::StringArray filesBelowHome() const
    {
        juce::StringArray names;
        for (const auto& f : home.folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (home.folder));
        names.sort (false);
        return names;
    }
};

TEST_F(UserModels, AnEmbeddedSourceRoundTripsAndTheSameBytesAreUsedAsTheyAre)
{
    const auto original = home.createFile ("elsewhere/Pad.tvset", "spectral bytes");
    const auto text = doc::encodeUserModel (original);
    ASSERT_TRUE (text.isNotEmpty());

    auto result = doc::extractUserModel ("Pad", text, sources);
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.written);
    EXPECT_EQ (result.sourceName, "Pad");
    EXPECT_EQ (sources.getChildFile ("Pad.tvset").loadFileAsString(), "spectral bytes");

    // The second run finds Pad.tvset with identical bytes, so it succeeds under the same name with
    // written false and makes no Pad-1 copy.
    result = doc::extractUserModel ("Pad", text, sources);
    EXPECT_TRUE (result.ok);
    EXPECT_FALSE (result.written);
    EXPECT_EQ (result.sourceName, "Pad");
}

TEST_F(UserModels, OtherBytesUnderAnExistingNameGoUnderAFreeNameAndNothingIsOverwritten)
{
    home.createFile ("sources/Pad.tvset", "the user's own pad");
    home.createFile ("sources/Pad-1.tvset", "another one");
    const auto result = doc::extractUserModel ("Pad", encodeArchive ({ { "Pad.tvset", bytesOf ("the preset's pad") } }), sources);
    EXPECT_TRUE (result.ok);
    // Pad and Pad-1 are both taken by other bytes, so the first free number is 2. Callers must use
    // the returned sourceName, not the name they asked for.
    EXPECT_EQ (result.sourceName, "Pad-2");
    EXPECT_EQ (sources.getChildFile ("Pad.tvset").loadFileAsString(), "the user's own pad");
    EXPECT_EQ (sources.getChildFile ("Pad-1.tvset").loadFileAsString(), "another one");
    EXPECT_EQ (sources.getChildFile ("Pad-2.tvset").loadFileAsString(), "the preset's pad");
}

TEST_F(UserModels, HostileNamesAndArchivesWriteNothingOutsideTheSourcesFolder)
{
    const auto good = bytesOf ("set");
    struct Case
    {
        const char* label;
        juce::String name;
        juce::String text;
    };
    // Zeros deflate to very little, so the archive itself is small and only its unpacked size,
    // 1024 bytes over the limit for one source, can give it away.
    juce::MemoryBlock big (size_t (doc::maxUnpackedSourceBytes) + 1024, true);
    const Case cases[] = {
        { "parent name", "../x", encodeArchive ({ { "../x.tvset", good } }) },
        { "absolute name", "/abs", encodeArchive ({ { "/abs.tvset", good } }) },
        { "folder name", "a/b", encodeArchive ({ { "a/b.tvset", good } }) },
        { "empty name", "", encodeArchive ({ { ".tvset", good } }) },
        { "dot dot", "..", encodeArchive ({ { "...tvset", good } }) },
        { "entry in a folder", "Pad", encodeArchive ({ { "sub/Pad.tvset", good } }) },
        { "entry with parent path", "Pad", encodeArchive ({ { "../Pad.tvset", good } }) },
        { "absolute entry", "Pad", encodeArchive ({ { "/tmp/Pad.tvset", good } }) },
        { "other entry name", "Pad", encodeArchive ({ { "Other.tvset", good } }) },
        { "zip bomb", "Pad", encodeArchive ({ { "Pad.tvset", big } }) },
        { "not base 64", "Pad", "this is not the block form" },
        { "huge byte count", "Pad", "2000000000.abc" },
        { "negative byte count", "Pad", "-5.abcdefgh" },
        { "not an archive", "Pad", juce::MemoryBlock ("just bytes", 10).toBase64Encoding() },
    };
    for (const auto& c : cases)
    {
        const auto result = doc::extractUserModel (c.name, c.text, sources);
        EXPECT_FALSE (result.ok) << c.label;
        // An empty sources folder may remain, but nothing else. The list starts at the home, one
        // level above sources, so a file written through "../x" would show up here. The home is
        // shared by all cases, so leftovers add up.
        EXPECT_TRUE (filesBelowHome().isEmpty() || filesBelowHome() == juce::StringArray ("sources")) << c.label << ": "
                                                                                                   << filesBelowHome().joinIntoString (", ");
    }
}

TEST_F(UserModels, TooManyEntriesAreRefusedAndALinkEntryIsSkipped)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> many;
    // The loop includes the limit itself, so it adds one entry more than allowed. The valid
    // Pad.tvset comes last, which shows that the count refuses the archive even though a matching
    // entry is in it.
    for (int i = 0; i <= doc::maxZipEntries; ++i)
        many.emplace_back ("x" + juce::String (i), bytesOf ("x"));
    many.emplace_back ("Pad.tvset", bytesOf ("set"));
    EXPECT_FALSE (doc::extractUserModel ("Pad", encodeArchive (many), sources).ok);

    // A zip whose only matching entry is a symbolic link (made by zip -y).
    const auto work = home.folder.getChildFile ("work");
    work.createDirectory();
    // The target is never opened here: zip -y stores the link itself instead of the file it points
    // to.
    ASSERT_EQ (::symlink ("/etc/passwd", work.getChildFile ("Pad.tvset").getFullPathName().toRawUTF8()), 0);
    juce::ChildProcess zip;
    if (! zip.start (juce::StringArray { "sh", "-c", "cd '" + work.getFullPathName() + "' && zip -q -y link.zip Pad.tvset" }))
        GTEST_SKIP() << "zip is not installed";
    zip.waitForProcessToFinish (10000);
    juce::MemoryBlock archive;
    // The shell can start even where zip is missing, so the absent link.zip is what tells. The
    // entry count check above has already run by then.
    if (! work.getChildFile ("link.zip").loadFileAsData (archive))
        GTEST_SKIP() << "zip is not installed";
    EXPECT_FALSE (doc::extractUserModel ("Pad", archive.toBase64Encoding(), sources).ok);
    EXPECT_FALSE (sources.getChildFile ("Pad.tvset").exists());
}

// A preset document embedding the given user models (name, encoded text).
std::unique_ptr<juce::XmlElement> documentWithModels (const std::vector<std::pair<juce::String, juce::String>>& models)
{
    auto document = std::make_unique<juce::XmlElement> (doc::rootTag);
    document->setAttribute ("version", "1.0");
    // Gives the document a parameter beside its list of models.
    document->createNewChildElement ("param")->setAttribute ("id", "bpm");
    auto* list = document->createNewChildElement ("models");
    for (const auto& [name, text] : models)
    {
        auto* model = list->createNewChildElement ("user_model");
        model->setAttribute ("name", name);
        model->addTextElement (text);
    }
    return document;
}

// A stored archive of one entry whose central directory states another
// unpacked size than it holds.
juce::String archiveStating (const std::string& name, const std::string& data, juce::uint32 statedSize)
{
    auto bytes = vost::test::rawZip ({ { name, data } });
    auto* raw = static_cast<char*> (bytes.getData());
    // The bound keeps raw[i + 27], the last byte patched, inside the block. An archive shorter
    // than 28 bytes is left alone.
    for (size_t i = 0; i + 28 <= bytes.getSize(); ++i)
    {
        // This signature marks a central directory record. The local header has another one, so it
        // keeps the size it was made with.
        if (juce::ByteOrder::littleEndianInt (raw + i) != 0x02014b50)
            continue;
        // The unpacked size sits at offset 24 of the record, lowest byte first. 60 MiB is
        // 0x03C00000 and is stored as 00 00 C0 03.
        raw[i + 24] = char (statedSize & 0xff);
        raw[i + 25] = char ((statedSize >> 8) & 0xff);
        raw[i + 26] = char ((statedSize >> 16) & 0xff);
        raw[i + 27] = char ((statedSize >> 24) & 0xff);
    }
    return bytes.toBase64Encoding();
}

TEST_F(UserModels, EmbeddedSourcesAreCappedInNumberAndTotalSizeBeforeAnythingIsWritten)
{
    std::vector<std::pair<juce::String, juce::String>> sixteen;
    for (int i = 0; i < doc::maxEmbeddedSources; ++i)
        sixteen.emplace_back ("S" + juce::String (i), encodeArchive ({ { "S" + juce::String (i) + ".tvset", bytesOf ("set") } }));
    EXPECT_EQ (doc::checkEmbeddedSources (*documentWithModels (sixteen)), "");

    auto seventeen = sixteen;
    // The names so far run from S0 to S15, so S16 is new and is the one source too many. This name
    // and the 16 in the message are fixed text and must follow maxEmbeddedSources if it changes.
    seventeen.emplace_back ("S16", encodeArchive ({ { "S16.tvset", bytesOf ("set") } }));
    EXPECT_TRUE (doc::checkEmbeddedSources (*documentWithModels (seventeen)).contains ("more than 16 sources"));

    // Five archives that each state 60 MiB (within the 64 MiB of one source)
    // make 300 MiB in all.
    std::vector<std::pair<juce::String, juce::String>> large;
    // Each archive really holds three bytes, so the refusal can only come from the stated sizes;
    // nothing has to be unpacked to reach it.
    for (int i = 0; i < 5; ++i)
        large.emplace_back ("L" + juce::String (i), archiveStating ("L" + std::to_string (i) + ".tvset", "set", 60u << 20));
    EXPECT_TRUE (doc::checkEmbeddedSources (*documentWithModels (large)).contains ("256 MiB"));
    // Four archives state 240 MiB, which is under the total of 256 MiB, so the same document
    // passes.
    large.pop_back();
    EXPECT_EQ (doc::checkEmbeddedSources (*documentWithModels (large)), "");
}

TEST_F(UserModels, AnEntryThatUnpacksToAnotherSizeThanItStatesIsNotWritten)
{
    // "spectral" is 8 bytes long, so 2 states too little and 10 too much. The true size at the end
    // shows that the patched archive is otherwise valid.
    for (const juce::uint32 stated : { 2u, 10u })
    {
        EXPECT_FALSE (doc::extractUserModel ("Pad", archiveStating ("Pad.tvset", "spectral", stated), sources).ok) << stated;
        EXPECT_FALSE (sources.getChildFile ("Pad.tvset").exists());
    }
    EXPECT_TRUE (doc::extractUserModel ("Pad", archiveStating ("Pad.tvset", "spectral", 8), sources).ok);
}

TEST(PresetFiles, AWrittenDocumentNeverExceedsTheReadersCap)
{
    vost::test::TemporaryHome home;
    // This text fills the cap by itself, so any markup around it takes the document over.
    const juce::String large (std::string (size_t (doc::maxDocumentBytes), 'A').c_str());
    auto document = documentWithModels ({ { "Small", "12.abcdefghijklmnop" }, { "Large", large } });
    const auto file = home.folder.getChildFile ("Big.tevarind2preset");
    // A refused write must leave no file behind, not even a partial one.
    EXPECT_FALSE (doc::writeToFile (*document, file));
    EXPECT_FALSE (file.exists());

    // The large source is left out, the small one kept, and the document
    // now reads back.
    EXPECT_TRUE (doc::fitWithinCap (*document));
    const auto* models = document->getChildByName ("models");
    ASSERT_EQ (models->getNumChildElements(), 1);
    EXPECT_EQ (models->getChildElement (0)->getStringAttribute ("name"), "Small");
    ASSERT_TRUE (doc::writeToFile (*document, file));
    EXPECT_NE (doc::parseFile (file), nullptr);

    // Without embedded sources to leave out, it cannot be made to fit.
    juce::XmlElement tooLarge (doc::rootTag);
    // The excess sits in an attribute of the root, which fitWithinCap has no source to remove for.
    tooLarge.setAttribute ("name", large);
    EXPECT_FALSE (doc::fitWithinCap (tooLarge));
}

TEST(PresetFiles, ADocumentOverTheSizeLimitIsNotParsed)
{
    vost::test::TemporaryHome home;
    const auto file = home.folder.getChildFile ("huge.tevarind2preset");
    {
        // The inner scope closes the stream, so the whole file is on disk before it is parsed.
        juce::FileOutputStream out (file);
        out << "<tevarind2_preset version=\"1.0\">";
        const juce::String line ("<param id=\"x\" value=\"0\"/>\n");
        // Counting characters equals counting bytes because the line is plain ASCII. The loop ends
        // only once the param lines alone exceed the cap.
        for (juce::int64 written = 0; written <= doc::maxDocumentBytes; written += line.length())
            out << line;
        out << "</tevarind2_preset>";
    }
    EXPECT_EQ (doc::parseFile (file), nullptr);
    // A small document of the same kind does parse, which points to size as the reason for the
    // refusal above.
    EXPECT_NE (doc::parseText ("<tevarind2_preset><param/></tevarind2_preset>"), nullptr);
}

} // namespace
