// Preset and bank files in and out of the library: where imports land and
// how clashing names are numbered, a bank that travels out and back with its
// embedded source, and what is refused (non-local, unreadable, hostile
// archives) with nothing written and the failure reported.

#include "content/CurvePresets.h"
#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "tests/content/ArchiveFixtures.h"
#include "tests/content/HostileDocuments.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using vost::PresetManager;
namespace doc = vost::presetdoc;

// Leaving category as nullopt omits the attribute altogether, which is how the "Imported" case is
// made. Name and category are pasted in without XML escaping, so callers must keep quotes,
// ampersands and angle brackets out of them. modelsXml replaces the whole models element, so it
// has to bring its own outer tags.
juce::String presetText (const juce::String& name, std::optional<juce::String> category, const juce::String& modelsXml = "<models/>")
{
    juce::String text ("<tevarind2_preset version=\"1.0\" name=\"" + name + "\"");
    if (category.has_value())
        text << " category=\"" << *category << "\"";
    return text + "><param id=\"bpm\" value=\"120\"/>" + modelsXml + "</tevarind2_preset>";
}

// The instrument's side: its document embeds the user source "Pad" when one
// is set, as the processor's writer does.
class ExchangeHost : public PresetManager::Host
{
public:
    // The category written here is "Pads" whatever category the library has selected. The user
    // source is read and encoded during this call, so the file must still exist whenever a save or
    // export asks for the document.
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name) override
    {
        // Null stands for "no document of the sound" and is what sends exportPreset to copying the
        // current preset's file instead.
        if (! canBuild)
            return nullptr;
        auto root = juce::parseXML (presetText (name, "Pads"));
        // A default-constructed File means that no source is set, so the models element stays
        // empty.
        if (userSource != juce::File())
        {
            // The lookup finds an element because presetText is called here with its default
            // "<models/>". The name drops the extension, so Pad.tvset is embedded as "Pad".
            auto* model = root->getChildByName ("models")->createNewChildElement ("user_model");
            model->setAttribute ("name", userSource.getFileNameWithoutExtension());
            model->addTextElement (doc::encodeUserModel (userSource));
        }
        return root;
    }
    bool applyPreset (const juce::XmlElement&) override { return true; }
    void setSuspended (bool) override {}
    void resetSound() override {}
    // Counted so that tests can tell an import that brought in a source from one that was refused
    // and must leave the sources alone.
    void reloadSources() override { ++reloads; }

    bool canBuild = true;
    juce::File userSource;
    int reloads = 0;
};

// One archive member for zipFile: its path inside the archive and its unpacked content.
struct Entry
{
    // Used as the entry name exactly as given, with no cleaning, so that tests can build paths
    // such as "../../../../escape.tevarind2preset".
    juce::String name;
    juce::MemoryBlock bytes;
};

// The byte count leaves out the terminating zero, so an entry made from this holds exactly the
// document's text.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Members are built in the order written and destroyed in reverse. The home therefore exists
// before the library and outlives it, and host is complete before its address is handed to the
// library. Keep that order when adding members.
class PresetExchange : public testing::Test
{
protected:
    vost::test::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    ExchangeHost host;
    PresetManager library { &host };

    // The tests also spell these folders out below home: user presets are
    // "Documents/Brisko/Tevarind Vessik/presets", factory presets are the same path under "Music",
    // and user sources sit in "sources" beside the user presets. A change of layout has to be
    // followed in both forms.
    juce::File userPresets() const { return juce::File (PresetManager::getUserPresetsPath()); }
    juce::File factoryPresets() const { return juce::File (PresetManager::getLocalPresetsPath()); }
    juce::File userSources() const { return juce::File (PresetManager::getUserSourcesPath()); }

    // A file as a user's download would be: outside every content folder.
    juce::File download (const juce::String& name, const juce::String& text) const { return home.createFile ("Downloads/" + name, text); }

    // Level 0 stores the bytes as they are. The large blocks of zeros are packed at level 9 to
    // keep the files on disk small.
    juce::File zipFile (const std::vector<Entry>& entries, const juce::String& name, int level = 0) const
    {
        juce::ZipFile::Builder builder;
        // The streams refer to the entries' memory without copying it, so the entries must stay
        // alive until writeZip has run, which they do for the length of this call. The fixed time
        // (months count from 0, so this is 1 January) keeps the archive independent of the clock.
        for (const auto& entry : entries)
            builder.addEntry (new juce::MemoryInputStream (entry.bytes, false), level, entry.name, juce::Time (2020, 0, 1, 12, 0));
        return writeZip (builder, name);
    }

    juce::File writeZip (juce::ZipFile::Builder& builder, const juce::String& name) const
    {
        return vost::test::writeZip (builder, home.folder.getChildFile ("Downloads").getChildFile (name));
    }

    // Every file and folder below home, the downloads excepted.
    juce::StringArray contentBelowHome() const
    {
        // Folders are listed too, so an import that leaves only an empty folder behind is still
        // noticed. Downloads is left out because the tests put their own input there.
        return vost::test::pathsBelow (home.folder, home.folder.getChildFile ("Downloads"), juce::File::findFilesAndDirectories);
    }

    // Relative path -> content of every file below a folder.
    static juce::StringPairArray filesBelow (const juce::File& folder)
    {
        // Keys in a StringPairArray ignore case by default, so two files whose paths differ only
        // in case would count as one here.
        juce::StringPairArray files;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            files.set (f.getRelativePathFrom (folder), f.loadFileAsString());
        return files;
    }
};

// ---- Where imports land -------------------------------------------------------

TEST_F(PresetExchange, ImportedPresetsLandInTheUserBankByCategoryAndClashesAreNumbered)
{
    struct Case
    {
        const char* file;
        std::optional<juce::String> category;
        const char* expected; // below the user presets folder
    };
    // The rows run in order against the same library, and each one sees the files of those before
    // it. The first three fill Lead, Lead-1 and Lead-2 in Leads, while the same file name is still
    // free in Pads. The category "../../.." loses its slashes and becomes the plain folder name
    // "......", and an .xml file gets the preset extension.
    const Case cases[] = {
        { "Lead.tevarind2preset", juce::String ("Leads"), "User/Leads/Lead.tevarind2preset" },
        { "Lead.tevarind2preset", juce::String ("Leads"), "User/Leads/Lead-1.tevarind2preset" },
        { "Lead.tevarind2preset", juce::String ("Leads"), "User/Leads/Lead-2.tevarind2preset" },
        { "Lead.tevarind2preset", juce::String ("Pads"), "User/Pads/Lead.tevarind2preset" },
        { "Bare.tevarind2preset", std::nullopt, "User/Imported/Bare.tevarind2preset" },
        { "Everything.tevarind2preset", juce::String ("All"), "User/Other/Everything.tevarind2preset" },
        { "Escape.tevarind2preset", juce::String ("../../.."), "User/....../Escape.tevarind2preset" },
        { "Other.xml", juce::String ("Synth"), "User/Synth/Other.tevarind2preset" },
    };
    for (const auto& c : cases)
    {
        // Each document calls itself "Inner", so a target named Lead or Bare shows that the file
        // name decides where the preset lands, not the name inside.
        const auto source = download (c.file, presetText ("Inner", c.category));
        const auto result = library.importPreset (juce::URL (source));
        EXPECT_TRUE (result.wasOk()) << c.file << ": " << result.getErrorMessage();
        const auto target = userPresets().getChildFile (c.expected);
        EXPECT_TRUE (target.existsAsFile()) << c.expected;
        // Written in the document layout, its own name kept.
        const auto written = doc::parseFile (target);
        ASSERT_NE (written, nullptr) << c.expected;
        EXPECT_EQ (written->getStringAttribute ("name"), "Inner");
        EXPECT_TRUE (target.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n")) << c.expected;
    }
    EXPECT_EQ (PresetManager::getPresetNames ("User", "Leads"), juce::StringArray ({ "Lead", "Lead-1", "Lead-2" }));
    // The category made of parent paths is among the imports, so this also shows that it did not
    // climb out of the user's tree, and that nothing went into the factory tree under Music.
    for (const auto& path : contentBelowHome())
        EXPECT_TRUE (path.startsWith ("Documents")) << path;
}

TEST_F(PresetExchange, ImportedBanksGetTheFileNameOrTheFirstFreeNumberedOne)
{
    // One bank in each tree, so that the two kinds of clash can be told apart below.
    factoryPresets().getChildFile ("Brisko/Synth").createDirectory();
    userPresets().getChildFile ("Mine/Synth").createDirectory();
    struct Case
    {
        const char* file;
        const char* expectedBank;
    };
    // The order matters here as well. The first Brisko import becomes Brisko-1 although the user
    // tree has no Brisko folder, and the second finds that number taken and moves on to Brisko-2.
    // Fresh is free the first time and is numbered only when it comes again.
    const Case cases[] = {
        { "Brisko.tevarind2bank", "Brisko-1" }, // a factory bank's name is always numbered
        { "Brisko.tevarind2bank", "Brisko-2" },
        { "Mine.tevarind2bank", "Mine-1" },     // a user bank's name is taken
        { "Fresh.tevarind2bank", "Fresh" },
        { "Fresh.tevarind2bank", "Fresh-1" },
    };
    for (const auto& c : cases)
    {
        const auto bank = zipFile ({ { "Leads/Lead.tevarind2preset", bytesOf (presetText ("Lead", juce::String ("Leads"))) } }, c.file);
        const auto result = library.importBank (juce::URL (bank));
        EXPECT_TRUE (result.wasOk()) << c.file << ": " << result.getErrorMessage();
        EXPECT_TRUE (userPresets().getChildFile (c.expectedBank).getChildFile ("Leads/Lead.tevarind2preset").existsAsFile()) << c.expectedBank;
    }
    // A user folder with a factory bank's name would take that bank's place on export, as the test
    // with both trees further down shows, so an import must not create one.
    EXPECT_FALSE (userPresets().getChildFile ("Brisko").exists());
    // The names of both trees come back as one sorted list: Brisko is from the factory tree and
    // the other six are from the user tree.
    EXPECT_EQ (PresetManager::getBankNames(), juce::StringArray ({ "Brisko", "Brisko-1", "Brisko-2", "Fresh", "Fresh-1", "Mine", "Mine-1" }));
    // Nothing left of the unpacking.
    EXPECT_TRUE (userPresets().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, ".*").isEmpty());
}

// ---- Round trips ----------------------------------------------------------------

TEST_F(PresetExchange, AnExportedBankReimportsToTheSamePresetsAndItsEmbeddedSource)
{
    // The user's bank "Mine": two categories, one preset carrying the user source "Pad".
    const auto pad = home.createFile ("Documents/Brisko/Tevarind Vessik/sources/Pad.tvset", "the pad's spectral bytes");
    // The source is set for this one save only and cleared again before the two Leads presets are
    // saved, so a single preset of the bank carries it.
    host.userSource = pad;
    // The current bank and category choose the folder that savePreset writes to, so both must be
    // set before each save that is meant for another place.
    library.setCurrentBank ("Mine");
    library.setCurrentCategory ("Pads");
    ASSERT_TRUE (library.savePreset ("Warm Pad"));
    host.userSource = juce::File();
    library.setCurrentCategory ("Leads");
    ASSERT_TRUE (library.savePreset ("Lead 2"));
    ASSERT_TRUE (library.savePreset ("Lead 10"));
    // Taken before the export, as the reference that the reimported bank is compared with.
    const auto original = filesBelow (userPresets().getChildFile ("Mine"));
    ASSERT_EQ (original.size(), 3);

    const auto exported = home.folder.getChildFile ("Downloads/Mine.tevarind2bank");
    // The export does not create a missing destination folder, so it has to be there first.
    exported.getParentDirectory().createDirectory();
    const auto result = library.exportBank (juce::URL (exported));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // Stored uncompressed under "<category>/<name>", no folder entries.
    juce::ZipFile zip (exported);
    juce::StringArray entries;
    juce::int64 unpackedBytes = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        entries.add (zip.getEntry (i)->filename);
        unpackedBytes += zip.getEntry (i)->uncompressedSize;
    }
    // Each stored entry costs its full size plus its headers, so the archive must be larger than
    // the sum. Compressing this repetitive text could bring it below.
    EXPECT_GT (exported.getSize(), unpackedBytes); // stored: no entry is smaller packed
    // The entries are in plain text order, not the natural order of numbers: "Lead 10" comes
    // before "Lead 2" because "1" sorts before "2".
    EXPECT_EQ (entries, juce::StringArray ({ "Leads/Lead 10.tevarind2preset", "Leads/Lead 2.tevarind2preset", "Pads/Warm Pad.tevarind2preset" }));

    // Elsewhere: the source is gone and the file has another name.
    ASSERT_TRUE (pad.deleteFile());
    // A bank is named after its file, so the copy imports as "Shared" and does not meet the "Mine"
    // that is still in the user's tree.
    const auto copy = exported.getSiblingFile ("Shared.tevarind2bank");
    ASSERT_TRUE (exported.copyFileTo (copy));
    // Only the change across the import counts, so reloads from the saves before it do not matter.
    const int reloadsBefore = host.reloads;
    const auto imported = library.importBank (juce::URL (copy));
    ASSERT_TRUE (imported.wasOk()) << imported.getErrorMessage();

    // Paths are relative to the bank folder, so the two banks compare equal despite their
    // different names, down to the text of each preset.
    EXPECT_EQ (filesBelow (userPresets().getChildFile ("Shared")), original);
    // pad is only a path, so this reads the file that the import has put back where the deleted
    // one was.
    EXPECT_EQ (pad.loadFileAsString(), "the pad's spectral bytes");
    EXPECT_GT (host.reloads, reloadsBefore);

    // Re-importing finds the source already there: the same bytes, nothing renamed.
    EXPECT_TRUE (library.importBank (juce::URL (copy)).wasOk());
    // A second file here would be a numbered copy such as Pad-1.tvset, made because identical
    // bytes were taken for a clash.
    EXPECT_EQ (userSources().findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F(PresetExchange, AnEmbeddedSourceNeverOverwritesTheUsersOwnAndTheImportStillSucceeds)
{
    const auto elsewhere = home.createFile ("Downloads/Pad.tvset", "the preset's pad");
    const auto model = "<models><user_model name=\"Pad\">" + doc::encodeUserModel (elsewhere) + "</user_model></models>";
    // The same name as the embedded source but other bytes, which is the case where the incoming
    // one has to be numbered.
    const auto mine = home.createFile ("Documents/Brisko/Tevarind Vessik/sources/Pad.tvset", "the user's own pad");

    const auto result = library.importPreset (juce::URL (download ("Warm.tevarind2preset", presetText ("Warm", juce::String ("Pads"), model))));
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (mine.loadFileAsString(), "the user's own pad");
    EXPECT_EQ (userSources().getChildFile ("Pad-1.tvset").loadFileAsString(), "the preset's pad");
    EXPECT_EQ (host.reloads, 1);

    // A source that cannot be unpacked: the preset is there, and the result says what failed.
    const auto broken = "<models><user_model name=\"Lost\">12.notanarchive</user_model></models>";
    // A failed result does not mean that nothing was imported. When only an embedded source fails,
    // the preset itself stays, unlike the refusals further down, which write nothing.
    const auto partly = library.importPreset (juce::URL (download ("Cold.tevarind2preset", presetText ("Cold", juce::String ("Pads"), broken))));
    EXPECT_TRUE (partly.failed());
    EXPECT_TRUE (partly.getErrorMessage().contains ("Lost")) << partly.getErrorMessage();
    EXPECT_TRUE (userPresets().getChildFile ("User/Pads/Cold.tevarind2preset").existsAsFile());
}

TEST_F(PresetExchange, ExportingAPresetWritesTheCurrentSoundOrElseTheCurrentFile)
{
    const auto destination = home.folder.getChildFile ("Downloads/Out.tevarind2preset");
    destination.getParentDirectory().createDirectory();
    library.setCurrentBank ("Mine");
    library.setCurrentCategory ("Pads");
    ASSERT_TRUE (library.savePreset ("Warm"));

    ASSERT_TRUE (library.exportPreset (juce::URL (destination)).wasOk());
    // The expected text is built afresh from the host under the name "Warm", so savePreset must
    // have left that as the current preset's name.
    EXPECT_EQ (destination.loadFileAsString(), doc::toText (*host.createPresetXml ("Warm")));

    // Without a document of the sound, the current preset's file is copied.
    host.canBuild = false;
    // This text is not even XML, so finding it unchanged in the destination shows that the file is
    // copied as it is and not parsed and written again.
    ASSERT_TRUE (library.getCurrentPresetFile().replaceWithText ("the file's own bytes"));
    ASSERT_TRUE (library.exportPreset (juce::URL (destination)).wasOk());
    EXPECT_EQ (destination.loadFileAsString(), "the file's own bytes");

    // The exported preset imports as a preset of its category.
    host.canBuild = true;
    // Replaces the plain text from the step before with a real document, without which the import
    // below would be refused.
    ASSERT_TRUE (library.exportPreset (juce::URL (destination)).wasOk());
    EXPECT_TRUE (library.importPreset (juce::URL (destination)).wasOk());
    // The folder comes from the category in the document and the file name from the exported file,
    // so "Warm" comes back as "Out".
    EXPECT_TRUE (userPresets().getChildFile ("User/Pads/Out.tevarind2preset").existsAsFile());
}

TEST_F(PresetExchange, ExportingABankTakesTheUserTreesFolderWhenBothTreesHaveIt)
{
    // Both trees have the same bank and category but differently named presets, so the entry's
    // name tells which tree was exported.
    home.createFile ("Music/Brisko/Tevarind Vessik/presets/Brisko/Synth/Factory.tevarind2preset", presetText ("Factory", juce::String ("Synth")));
    home.createFile ("Documents/Brisko/Tevarind Vessik/presets/Brisko/Synth/Mine.tevarind2preset", presetText ("Mine", juce::String ("Synth")));
    const auto destination = home.folder.getChildFile ("Downloads/Brisko.tevarind2bank");
    destination.getParentDirectory().createDirectory();
    library.setCurrentBank ("Brisko");
    ASSERT_TRUE (library.exportBank (juce::URL (destination)).wasOk());
    juce::ZipFile zip (destination);
    // A single entry shows that the trees are not merged. The test must stop here if the count is
    // wrong, because getEntry returns null for an index that does not exist.
    ASSERT_EQ (zip.getNumEntries(), 1);
    EXPECT_EQ (zip.getEntry (0)->filename, "Synth/Mine.tevarind2preset");
}

// ---- Failures -----------------------------------------------------------------

TEST_F(PresetExchange, ExportsThatCannotHappenSaySoAndWriteNothing)
{
    const auto missingFolder = home.folder.getChildFile ("Nowhere/Out.tevarind2bank");
    // Ghost has no folder in either tree. Empty, further down, has a category folder but no preset
    // in it, and is refused as well.
    library.setCurrentBank ("Ghost");
    EXPECT_TRUE (library.exportBank (juce::URL (home.folder.getChildFile ("Downloads/Ghost.tevarind2bank"))).failed());
    userPresets().getChildFile ("Empty/Synth").createDirectory();
    library.setCurrentBank ("Empty");
    EXPECT_TRUE (library.exportBank (juce::URL (home.folder.getChildFile ("Empty.tevarind2bank"))).failed());
    // This bank has a preset to export, so the failures that follow come from the destination and
    // not from the bank.
    home.createFile ("Documents/Brisko/Tevarind Vessik/presets/Full/Synth/A.tevarind2preset", presetText ("A", juce::String ("Synth")));
    library.setCurrentBank ("Full");
    EXPECT_TRUE (library.exportBank (juce::URL (missingFolder)).failed());
    EXPECT_TRUE (library.exportBank (juce::URL ("https://example.com/Full.tevarind2bank")).failed());
    EXPECT_TRUE (library.exportPreset (juce::URL (missingFolder)).failed());
    EXPECT_TRUE (library.exportPreset (juce::URL ("https://example.com/A.tevarind2preset")).failed());
    // The folder must still be missing, which shows that a failed export does not make the path it
    // was given.
    EXPECT_FALSE (missingFolder.getParentDirectory().exists());
    EXPECT_FALSE (home.folder.getChildFile ("Empty.tevarind2bank").exists());
}

// A pipe named like a preset in the bank's folder: the export neither waits
// on it nor carries it as an empty preset, and the older export stays.
TEST_F(PresetExchange, ABankHoldingAPresetThatIsNotAFileIsNotExportedAndTheOlderExportStays)
{
    // A readable preset beside the pipe, so the bank is not empty and the refusal comes from the
    // pipe alone.
    home.createFile ("Documents/Brisko/Tevarind Vessik/presets/Odd/Synth/A.tevarind2preset", presetText ("A", juce::String ("Synth")));
    const auto pipe = userPresets().getChildFile ("Odd/Synth/B.tevarind2preset");
    ASSERT_TRUE (vost::test::makeNotAFile (vost::test::NotAFile::pipe, pipe));
    const auto destination = home.createFile ("Downloads/Odd.tevarind2bank", "an older export");
    library.setCurrentBank ("Odd");
    // Opening a pipe that nobody writes to blocks the reader, so the guard has to be running
    // before the export starts. stop() then reports whether the export had to be released.
    vost::test::PipeHangGuard guard ({ pipe });
    const auto result = library.exportBank (juce::URL (destination));
    EXPECT_FALSE (guard.stop()) << "the export waited on the pipe";
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("cannot be read")) << result.getErrorMessage();
    EXPECT_EQ (destination.loadFileAsString(), "an older export");
    // Only the older export may be in the folder, so a half-written file left beside it would fail
    // the test.
    EXPECT_EQ (destination.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    vost::test::removeNotAFile (vost::test::NotAFile::pipe, pipe);
}

TEST_F(PresetExchange, PresetFilesThatAreNotPresetsOrNotLocalAreRefusedWithNothingWritten)
{
    struct Case
    {
        const char* label;
        juce::URL url;
        // A part of the expected message, so the test also catches a file that is refused for the
        // wrong reason.
        const char* reason;
    };
    // Building the table writes the files into Downloads, which contentBelowHome leaves out.
    // "Other root" is well-formed XML of another document type. For "other version" the
    // replacement touches only the version attribute, since nothing else in that text contains
    // "1.0".
    const Case cases[] = {
        { "remote", juce::URL ("https://example.com/Lead.tevarind2preset"), "local" },
        { "missing", juce::URL (home.folder.getChildFile ("Downloads/Missing.tevarind2preset")), "cannot be read" },
        { "not xml", juce::URL (download ("Text.tevarind2preset", "just text")), "cannot be read" },
        { "other root", juce::URL (download ("Curve.tevarind2preset", "<tevarind2_curve_preset version=\"1.0\"><curve/></tevarind2_curve_preset>")),
          "not a preset" },
        { "other version", juce::URL (download ("New.tevarind2preset", presetText ("New", juce::String ("Leads")).replace ("1.0", "2.0"))),
          "not a preset" },
    };
    for (const auto& c : cases)
    {
        const auto result = library.importPreset (c.url);
        EXPECT_TRUE (result.failed()) << c.label;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.label << ": " << result.getErrorMessage();
        // Stricter than for banks: a refused preset may not even leave the empty user presets
        // folder.
        EXPECT_TRUE (contentBelowHome().isEmpty()) << c.label << ": " << contentBelowHome().joinIntoString (", ");
    }
    EXPECT_EQ (host.reloads, 0);
}

TEST_F(PresetExchange, HostileOrDamagedBankFilesAreRefusedWithNoBankFolderAndNothingWritten)
{
    const auto lead = bytesOf (presetText ("Lead", juce::String ("Leads")));
    // Most archives below put this valid entry before the bad one. The import must refuse the
    // whole bank for one bad entry and not keep the presets it met first.
    const std::vector<Entry> good { { "Leads/Lead.tevarind2preset", lead } };

    // A link entry pointing out of the home.
    const auto linkFolder = home.folder.getChildFile ("Downloads/link");
    linkFolder.createDirectory();
    const auto link = linkFolder.getChildFile ("Lead.tevarind2preset");
    ASSERT_TRUE (juce::File ("/etc/passwd").createSymbolicLink (link, true));
    juce::ZipFile::Builder withLink;
    // The builder records a symbolic link as a link and does not pack the file it points to, which
    // gives the entry its link mark.
    withLink.addFile (link, 0, "Leads/Lead.tevarind2preset");
    const auto linkBank = writeZip (withLink, "Link.tevarind2bank");

    // One entry a byte over the limit (zeros, so the file itself is small).
    juce::MemoryBlock oversized (size_t (PresetManager::maxBankPresetBytes) + 1, true);

    // An entry whose stated size is smaller than what it unpacks to.
    const auto lyingBank = zipFile ({ { "Leads/Lying.tevarind2preset", juce::MemoryBlock (200000, true) } }, "Lying.tevarind2bank", 9);
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (lyingBank.loadFileAsData (bytes));
        auto* b = static_cast<unsigned char*> (bytes.getData());
        // Finds the entry's record in the zip's central directory by its signature and overwrites
        // the four little-endian bytes of its uncompressed size: 0x10, 0, 0, 0 states 16, while
        // the data unpacks to 200000. The record's fixed part is 46 bytes long, so the loop bound
        // keeps every index inside the block.
        for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
            if (b[i] == 0x50 && b[i + 1] == 0x4b && b[i + 2] == 0x01 && b[i + 3] == 0x02)
                b[i + 24] = 0x10, b[i + 25] = 0, b[i + 26] = 0, b[i + 27] = 0; // stated: 16 bytes
        ASSERT_TRUE (lyingBank.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // A good bank cut short.
    const auto truncated = zipFile (good, "Truncated.tevarind2bank");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (truncated.loadFileAsData (bytes));
        // A zip's directory is at its end, so dropping the second half removes it, and the file is
        // refused as no archive at all and not as a damaged one.
        ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    }

    // The loop includes the limit itself and so makes one entry too many: the expected "4097
    // entries" goes with a limit of 4096. The names all differ, so it is the count that is refused
    // and not a repeated name.
    std::vector<Entry> many;
    for (int i = 0; i <= PresetManager::maxBankEntries; ++i)
        many.push_back ({ "Leads/L" + juce::String (i) + ".tevarind2preset", lead });

    struct Case
    {
        const char* label;
        juce::File bank;
        const char* reason;
    };
    // All files are made before the first import runs, so each needs a name of its own. An archive
    // without entries gets the same reason as a file that is no zip, and the same preset given
    // twice is refused even though its bytes are equal.
    const Case cases[] = {
        { "parent path", zipFile ({ good[0], { "../../../../escape.tevarind2preset", lead } }, "DotDot.tevarind2bank"), "not a relative path" },
        { "parent inside", zipFile ({ good[0], { "Leads/../../escape.tevarind2preset", lead } }, "Nested.tevarind2bank"), "not a relative path" },
        { "absolute", zipFile ({ good[0], { "/tmp/vessik-bank-absolute.tevarind2preset", lead } }, "Absolute.tevarind2bank"), "not a relative path" },
        { "backslash", zipFile ({ good[0], { "..\\escape.tevarind2preset", lead } }, "Backslash.tevarind2bank"), "not a relative path" },
        { "link", linkBank, "is a link" },
        { "too many entries", zipFile (many, "Many.tevarind2bank"), "4097 entries" },
        { "oversized entry", zipFile ({ good[0], { "Leads/Huge.tevarind2preset", oversized } }, "Huge.tevarind2bank", 9), "too large" },
        { "lying size", lyingBank, "damaged" },
        { "not a zip", download ("Text.tevarind2bank", "this is not an archive"), "not a zip archive" },
        { "truncated", truncated, "not a zip archive" },
        { "empty archive", zipFile ({}, "Empty.tevarind2bank"), "not a zip archive" },
        { "other file", zipFile ({ good[0], { "Leads/run.sh", bytesOf ("rm -rf") } }, "Other.tevarind2bank"), "not a preset file" },
        { "too deep", zipFile ({ { "a/b/c/d/Deep.tevarind2preset", lead } }, "Deep.tevarind2bank"), "not a preset file" },
        { "not a preset", zipFile ({ good[0], { "Leads/Text.tevarind2preset", bytesOf ("not a document") } }, "Garbage.tevarind2bank"), "cannot be read as a document" },
        { "twice", zipFile ({ good[0], good[0] }, "Twice.tevarind2bank"), "appears twice" },
        { "missing", home.folder.getChildFile ("Downloads/Missing.tevarind2bank"), "cannot be read" },
    };
    for (const auto& c : cases)
    {
        const auto result = library.importBank (juce::URL (c.bank));
        EXPECT_TRUE (result.failed()) << c.label;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.label << ": " << result.getErrorMessage();
        // At most the empty user presets folder, made before the unpacking.
        for (const auto& path : contentBelowHome())
            EXPECT_TRUE (juce::String ("Documents/Brisko/Tevarind Vessik/presets").startsWith (path)) << c.label << ": " << path;
        // These two targets lie outside home, where contentBelowHome cannot see them, so they are
        // checked by name.
        EXPECT_FALSE (juce::File ("/tmp/vessik-bank-absolute.tevarind2preset").exists()) << c.label;
        EXPECT_FALSE (home.folder.getParentDirectory().getChildFile ("escape.tevarind2preset").exists()) << c.label;
    }
    EXPECT_TRUE (library.importBank (juce::URL ("https://example.com/Brisko.tevarind2bank")).failed());
    EXPECT_EQ (host.reloads, 0);
}

// ---- Hostile documents at every import ----------------------------------------

TEST_F(PresetExchange, EveryHostileDocumentIsRefusedByEveryImportWithItsReasonAndNothingWritten)
{
    // The gate's table, plus what only a preset can hold: more embedded
    // sources than the cap, and a text that grows past the cap when laid
    // out (single-quoted quotes become "&quot;").
    auto cases = vost::test::hostileDocuments();
    std::string models = "<tevarind2_preset version=\"1.0\"><param id=\"bpm\"/><models>";
    // The loop again runs one past the cap: with 16 allowed it writes S0 to S16, which makes 17.
    // Every source is tiny and has its own name, so neither size nor a clash of names gets in the
    // way.
    for (int i = 0; i <= doc::maxEmbeddedSources; ++i)
        models += "<user_model name=\"S" + std::to_string (i) + "\">" + doc::encodeUserModel (home.createFile ("Downloads/S.tvset", "s")).toStdString()
                  + "</user_model>";
    models += "</models></tevarind2_preset>";
    cases.push_back ({ "more embedded sources than the cap", models, "more than 16 sources" });
    // Files only, unlike contentBelowHome, because a refused bank may leave the empty user presets
    // folder behind, and that would differ from the list taken before the loop.
    const auto filesBelowHome = [this] { return vost::test::pathsBelow (home.folder, home.folder.getChildFile ("Downloads"), juce::File::findFiles); };
    const auto before = filesBelowHome();
    for (const auto& hostile : cases)
    {
        SCOPED_TRACE (hostile.label);
        const auto file = home.folder.getChildFile ("Downloads/Hostile.tevarind2preset");
        // appendData adds to whatever is there, so a file left from an earlier round would mix
        // with this one. The bytes are written raw because a hostile document need not be valid
        // text.
        file.deleteFile();
        ASSERT_TRUE (file.create() && file.appendData (hostile.bytes.data(), hostile.bytes.size()));

        const auto preset = library.importPreset (juce::URL (file));
        EXPECT_TRUE (preset.getErrorMessage().contains (hostile.reason)) << preset.getErrorMessage();

        // The same bytes again as a bank's only member. The bank's message is not compared, only
        // that the import fails.
        const auto bank = library.importBank (juce::URL (zipFile ({ { "Leads/Hostile.tevarind2preset", juce::MemoryBlock (hostile.bytes.data(), hostile.bytes.size()) } },
                                                                  "Hostile.tevarind2bank")));
        EXPECT_TRUE (bank.failed());

        const auto curveFile = home.folder.getChildFile ("Downloads/Hostile.tevarind2curve");
        curveFile.deleteFile();
        // The file is moved and not copied, so the preset path is free again for the next round.
        ASSERT_TRUE (file.moveFileTo (curveFile));
        EXPECT_TRUE (vost::CurvePresets::importCurve (juce::URL (curveFile)).failed());

        EXPECT_EQ (filesBelowHome(), before);
    }
    EXPECT_EQ (host.reloads, 0);

    // A preset is stored in the document layout, so it is checked as laid
    // out: this one passes as read and grows past the cap once laid out.
    // (A bank keeps its members' bytes as they are, so for a bank it passes.)
    const std::string grows = "<tevarind2_preset version=\"1.0\" name='" + std::string (size_t (doc::maxDocumentBytes) / 2, '"')
                              + "'><param id=\"bpm\"/></tevarind2_preset>";
    // With the cap at 16 MiB the name holds 8388608 quotes, so the file is about 8 MiB and passes
    // as read. Laid out, each quote becomes the six characters of "&quot;", about 48 MiB in all.
    const auto file = home.folder.getChildFile ("Downloads/Grows.tevarind2preset");
    ASSERT_TRUE (file.replaceWithData (grows.data(), grows.size()));
    EXPECT_TRUE (library.importPreset (juce::URL (file)).getErrorMessage().contains ("larger than 16 MiB"));
    // The check on the laid-out text must come before anything is written, so even this late
    // refusal leaves no file behind.
    EXPECT_EQ (filesBelowHome(), before);
}

} // namespace
