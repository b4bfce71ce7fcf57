// The one rule for zip entry names, at all three archive readers (the
// factory installer, bank import, embedded sources): names that are not
// UTF-8, hold a NUL, or repeat another name up to case are refused before
// any string is made of them, and nothing is written.

#include "content/ArchiveEntries.h"
#include "content/ContentFiles.h"
#include "content/FactoryInstaller.h"
#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "tests/content/ArchiveFixtures.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using vost::FactoryInstaller;
using vost::PresetManager;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Data for the bank entries. The tests on banks look for the reason text as well as the failure,
// which tells a refused name from refused content.
const std::string preset = "<tevarind2_preset version=\"1.0\"><param id=\"bpm\" value=\"120\"/></tevarind2_preset>";

// Each case for the three layouts: a bank, the factory archive, a user model
// "Pad".
struct HostileArchive
{
    // Goes into SCOPED_TRACE, so a failure inside a loop names its case.
    const char* label;
    // Kept in archive order; a vector of pairs, unlike a map, can hold the same name twice.
    Entries bank, factory, model;
    // A fragment looked for in the error message, not the whole message.
    const char* reason;
};

// The table is built on the first call, from inside a test, when the global preset text it copies
// already exists. Later calls return the same table.
const std::vector<HostileArchive>& hostileArchives()
{
    // The bytes are chosen by the rules of UTF-8: AF is a continuation byte with no lead byte, FF
    // never occurs, and E2 82 or C3 at the end lack their last byte. The NUL names pass their
    // length explicitly, since a string made from a bare literal stops at the NUL:
    // "Lead.tevarind2preset" is 20 characters, plus the NUL and "x" makes 22. In the last case the
    // names differ by a trailing slash as well, and still have to count as the same.
    static const std::vector<HostileArchive> table {
        { "folder then byte AF",
          { { "a/\xaf", preset } },
          { { "sources/Synth/\xaf", "x" } },
          { { "Pad.tvset/\xaf", "x" } },
          "UTF-8" },
        { "byte FF alone", { { "\xff", preset } }, { { "\xff", "x" } }, { { "\xff", "x" } }, "UTF-8" },
        { "cut sequence at the end",
          { { "Pads/Lead.tevarind2preset\xe2\x82", preset } },
          { { "sources/Synth/Sine.tvset\xe2", "x" } },
          { { "Pad.tvset\xc3", "x" } },
          "UTF-8" },
        { "NUL inside",
          { { std::string ("Lead.tevarind2preset\0x", 22), preset } },
          { { std::string ("sources/Synth/Sine.tvset\0", 25), "x" } },
          { { std::string ("Pad.tvset\0", 10), "x" } },
          "NUL" },
        { "the same name twice",
          { { "Lead.tevarind2preset", preset }, { "Lead.tevarind2preset", preset } },
          { { "sources/Synth/Sine.tvset", "a" }, { "sources/Synth/Sine.tvset", "b" } },
          { { "Pad.tvset", "a" }, { "Pad.tvset", "b" } },
          "twice" },
        { "names equal up to case",
          { { "Pads/Lead.tevarind2preset", preset }, { "PADS/lead.tevarind2preset", preset } },
          { { "sources/Synth/Sine.tvset", "a" }, { "Sources/synth/SINE.tvset", "b" } },
          { { "Pad.tvset", "a" }, { "PAD.TVSET", "b" } },
          "twice" },
        { "a folder and a file of one name",
          { { "Pads/", "" }, { "pads", preset } },
          { { "sources/Synth/", "" }, { "sources/synth", "x" } },
          { { "Pad.tvset/", "" }, { "Pad.tvset", "x" } },
          "twice" },
    };
    return table;
}

// Test archives go into "archives" below the temporary home, and filesInHome leaves that folder
// out, so comparing two listings shows just what the code under test wrote.
class ArchiveNames : public testing::Test
{
protected:
    // Declared before the JUCE initialiser, so it is constructed first and destroyed after JUCE
    // has shut down.
    vost::test::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    // An existing file is replaced, so the loops can reuse one archive name and each case
    // overwrites the one before.
    juce::File writeArchive (const Entries& entries, const juce::String& name) const
    {
        const auto bytes = vost::test::rawZip (entries);
        const auto file = home.folder.getChildFile ("archives").getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // Lists files alone: an empty folder left behind does not show up here.
    juce::StringArray filesInHome() const
    {
        return vost::test::pathsBelow (home.folder, home.folder.getChildFile ("archives"), juce::File::findFiles);
    }
};

TEST_F (ArchiveNames, TheRuleRefusesEachClassWithItsReason)
{
    for (const auto& hostile : hostileArchives())
    {
        // Loops over pointers so that the entry lists are not copied; seven cases in three layouts
        // make 21 archives.
        for (const auto* entries : { &hostile.bank, &hostile.factory, &hostile.model })
        {
            SCOPED_TRACE (hostile.label);
            const auto bytes = vost::test::rawZip (*entries);
            // The stream reads from bytes without copying, so bytes has to stay alive as long as
            // it does.
            juce::MemoryInputStream in (bytes, false);
            // The call after << is evaluated only when the expectation fails, and then reads the
            // same stream a second time.
            EXPECT_TRUE (vost::archive::checkEntryNames (in).contains (hostile.reason)) << vost::archive::checkEntryNames (in);
        }
    }
    // Valid names pass, non-ASCII ones included.
    const auto fine = vost::test::rawZip ({ { "Pads/", "" }, { "Pads/Caf\xc3\xa9.tevarind2preset", preset }, { "Pads/Lead.tevarind2preset", preset } });
    juce::MemoryInputStream in (fine, false);
    // Empty text is the passing result, any other text the reason for refusal.
    EXPECT_EQ (vost::archive::checkEntryNames (in), "");
    const auto opened = vost::archive::openChecked (std::make_unique<juce::MemoryInputStream> (fine, false));
    // An assertion, because the lines below dereference the zip.
    ASSERT_NE (opened.zip, nullptr);
    // The folder entry "Pads/" counts too, which puts the accented name at index 1.
    EXPECT_EQ (opened.zip->getNumEntries(), 3);
    // C3 A9 is one accented letter in UTF-8; fromUTF8 is needed because the plain juce::String
    // constructor expects ASCII.
    EXPECT_EQ (opened.zip->getEntry (1)->filename, juce::String::fromUTF8 ("Pads/Caf\xc3\xa9.tevarind2preset"));
}

TEST_F (ArchiveNames, BankImportRefusesEachClassAndWritesNothing)
{
    PresetManager library;
    // Taken after the library is constructed, so files its constructor may write belong to the
    // baseline. It is compared again after each case, which ties a leftover file to the label of
    // its case.
    const auto before = filesInHome();
    for (const auto& hostile : hostileArchives())
    {
        SCOPED_TRACE (hostile.label);
        const auto result = library.importBank (juce::URL (writeArchive (hostile.bank, "Hostile.tevarind2bank")));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (hostile.reason)) << result.getErrorMessage();
        EXPECT_EQ (filesInHome(), before);
    }
}

TEST_F (ArchiveNames, TheFactoryInstallerRefusesEachClassAndUnpacksNothing)
{
    for (const auto& hostile : hostileArchives())
    {
        SCOPED_TRACE (hostile.label);
        const auto report = FactoryInstaller::install (true, writeArchive (hostile.factory, "Tevarind Vessik.zip"));
        EXPECT_EQ (report.outcome, FactoryInstaller::Report::Outcome::failed);
        EXPECT_TRUE (report.message.contains (hostile.reason)) << report.message;
        EXPECT_EQ (report.filesUnpacked, 0);
        // Stricter than a file listing: not even an empty sources folder may appear. The home is
        // shared by all cases, so a folder made by one would fail the later ones too.
        EXPECT_FALSE (juce::File (PresetManager::getLocalSourcesPath()).exists());
    }
}

TEST_F (ArchiveNames, AnEmbeddedSourceWithAHostileArchiveIsNotWritten)
{
    const juce::File sources (PresetManager::getUserSourcesPath());
    for (const auto& hostile : hostileArchives())
    {
        SCOPED_TRACE (hostile.label);
        // This is JUCE's own text form, the byte count and a dot before the encoded data, not
        // standard Base64.
        const auto encoded = vost::test::rawZip (hostile.model).toBase64Encoding();
        const auto result = vost::presetdoc::extractUserModel ("Pad", encoded, sources);
        EXPECT_FALSE (result.ok);
        // exists is true for a file and for a folder, so neither may be left under the model's
        // name.
        EXPECT_FALSE (sources.getChildFile ("Pad.tvset").exists());
    }
}

TEST_F (ArchiveNames, TheInstallerCountsOnlyFilesItWrote)
{
    const auto report = FactoryInstaller::install (
        true, writeArchive ({ { "sources/Synth/Sine.tvset", "a" }, { "sources/Synth/Saw.tvset", "b" }, { "loops/tabla.mp3", "l" } },
                            "Tevarind Vessik.zip"));
    ASSERT_EQ (report.outcome, FactoryInstaller::Report::Outcome::installed) << report.message;
    const auto written = juce::File (PresetManager::getLocalRootPath()).findChildFiles (juce::File::findFiles, true);
    // Compares with the files found on disk rather than with the three entries, so an entry
    // counted but not written fails, and so does a file written but not counted.
    EXPECT_EQ (report.filesUnpacked, written.size());
}

} // namespace

namespace
{
// ---- Working folders left by interrupted imports ------------------------------

TEST_F (ArchiveNames, WorkingFoldersLeftByAnInterruptedImportAreRemovedAtTheNextStartAndOnesInUseStay)
{
    const juce::File userRoot (PresetManager::getUserRootPath());
    // The working folder itself is the one with the dot; the file lies two levels below it here
    // and three levels below it in the next line, hence the differing chains of getParentDirectory
    // further down.
    const auto abandonedBank = home.createFile ("Documents/Brisko/Tevarind Vessik/.bank-import-Ab12Cd/Leads/Half.tevarind2preset", "<half");
    const auto abandonedInstall = home.createFile ("Music/Brisko/.Tevarind Vessik unpacking-Zz99Yy/sources/Synth/Half.tvset", "half");
    // A dot folder without a working folder's prefix, which the clean-up must leave alone.
    const auto unrelated = home.createFile ("Documents/Brisko/Tevarind Vessik/.other/keep.txt", "keep");

    // One import still at work (its folder held open and locked).
    const vost::contentfiles::WorkingFolder inUse (userRoot, PresetManager::bankImportPrefix);
    ASSERT_TRUE (inUse.getFile().isDirectory());
    ASSERT_TRUE (inUse.getFile().getChildFile ("a.tevarind2preset").replaceWithText ("<a/>"));

    // The archive does not exist, so nothing is installed, yet the abandoned folders must be gone
    // afterwards: the clean-up does not depend on finding an archive.
    const auto report = FactoryInstaller::install (false, home.folder.getChildFile ("missing.zip"));
    EXPECT_EQ (report.outcome, FactoryInstaller::Report::Outcome::noArchive);
    EXPECT_FALSE (abandonedBank.getParentDirectory().getParentDirectory().exists());
    EXPECT_FALSE (abandonedInstall.getParentDirectory().getParentDirectory().getParentDirectory().exists());
    EXPECT_TRUE (unrelated.existsAsFile());
    EXPECT_TRUE (inUse.getFile().getChildFile ("a.tevarind2preset").existsAsFile());
    // A second pass finds nothing more to remove. inUse lives until the end of the test, so its
    // folder is still held and is not counted.
    EXPECT_EQ (FactoryInstaller::removeUnfinishedWork(), 0);
}

TEST_F (ArchiveNames, AWorkingFolderGoesWithItsOwner)
{
    // Keeps the path beyond the inner block, where the owner is already destroyed.
    juce::File made;
    {
        const vost::contentfiles::WorkingFolder working (home.folder, ".work-");
        made = working.getFile();
        ASSERT_TRUE (made.isDirectory());
        EXPECT_TRUE (made.getFileName().startsWith (".work-"));
        // Makes the folder non-empty, with a nested one, so removing it has to be recursive.
        made.getChildFile ("x/y").createDirectory();
    }
    EXPECT_FALSE (made.exists());
}

// ---- Folders and renames shared with other processes -------------------------

// Several processes making the same content folders at once: every one
// succeeds, whoever's mkdir came first. A file in the way fails with the path.
TEST_F (ArchiveNames, AFolderMadeMeanwhileByAnotherMakerCountsAsMade)
{
    for (int round = 0; round < 40; ++round)
    {
        // A new path each round, so all four levels, from "race0" down to "curves", are missing
        // when the threads start.
        const auto folder = home.folder.getChildFile ("race" + juce::String (round) + "/Brisko/Tevarind Vessik/curves");
        // Holds the threads back until all eight exist; otherwise the first could finish before
        // the last is started and the calls would hardly overlap.
        std::atomic<bool> go { false };
        // The threads only count failures, and the check is made once, after they are joined.
        std::atomic<int> failures { 0 };
        std::vector<std::thread> makers;
        for (int i = 0; i < 8; ++i)
            makers.emplace_back ([&] {
                while (! go.load())
                    std::this_thread::yield();
                if (vost::contentfiles::createFolder (folder).failed())
                    ++failures;
            });
        go.store (true);
        // Joining inside the round is required: the threads use go, failures and folder by
        // reference, and these end with the round.
        for (auto& maker : makers)
            maker.join();
        EXPECT_EQ (failures.load(), 0) << "round " << round;
        EXPECT_TRUE (folder.isDirectory());
    }
    // A folder that is already there counts as success.
    EXPECT_TRUE (vost::contentfiles::createFolder (home.folder).wasOk());
    // An ordinary file stands where a parent folder would be needed, so the folder below it cannot
    // be made.
    const auto inTheWay = home.createFile ("blocked/Brisko", "a file");
    const auto blocked = vost::contentfiles::createFolder (inTheWay.getChildFile ("Tevarind Vessik"));
    EXPECT_TRUE (blocked.failed());
    EXPECT_TRUE (blocked.getErrorMessage().contains (inTheWay.getFullPathName())) << blocked.getErrorMessage();
}

TEST_F (ArchiveNames, ARenameToAFreeNameNeverReplacesAndARenameOverReplacesWhole)
{
    const auto from = home.createFile ("a/Mine.tevarind2curve", "mine");
    const auto taken = home.createFile ("a/Theirs.tevarind2curve", "theirs");
    // The target is taken, so the rename must fail and leave both files with their own text.
    const auto refused = vost::contentfiles::renameToFreeName (from, taken);
    EXPECT_TRUE (refused.failed());
    EXPECT_EQ (from.loadFileAsString(), "mine");
    EXPECT_EQ (taken.loadFileAsString(), "theirs");

    // The steps build on each other: this file receives "mine" and is then the source of the
    // rename over the taken name.
    const auto free = from.getSiblingFile ("New.tevarind2curve");
    EXPECT_TRUE (vost::contentfiles::renameToFreeName (from, free).wasOk());
    EXPECT_EQ (free.loadFileAsString(), "mine");
    EXPECT_FALSE (from.exists());

    EXPECT_TRUE (vost::contentfiles::renameOver (free, taken).wasOk());
    // The old text "theirs" is gone completely, and the source name no longer exists, so this is a
    // move and not a copy.
    EXPECT_EQ (taken.loadFileAsString(), "mine");
    EXPECT_FALSE (free.exists());
}
} // namespace
