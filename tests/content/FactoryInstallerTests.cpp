// The factory content installer on a fresh home: what a first run, a second
// run and a forced restore unpack, what a missing, corrupt or hostile archive
// leaves behind (nothing, and it says so), and one installation at a time.

#include "content/FactoryInstaller.h"
#include "content/PresetManager.h"
#include "tests/content/ArchiveFixtures.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
using vost::FactoryInstaller;
using vost::PresetManager;
using Outcome = FactoryInstaller::Report::Outcome;

// The archive made by the build, shared by all tests here and treated as read-only. Tests that
// need a damaged archive load its bytes and write a changed copy into the temporary home.
const juce::File builtArchive { VESSIK_FACTORY_ARCHIVE };

// A zip archive made in the test: entries of given names and contents.
struct ArchiveEntry
{
    juce::String name;
    // Empty for a folder entry, whose name ends in a slash.
    juce::String content;
};

class FactoryInstallerTest : public testing::Test
{
protected:
    vost::test::TemporaryHome home;

    juce::File factoryRoot() const { return juce::File (PresetManager::getLocalRootPath()); }
    juce::File userRoot() const { return juce::File (PresetManager::getUserRootPath()); }

    // Zip dates start in 1980: an earlier time (JUCE's default one is 1970)
    // cannot be stored and trips the zip writer's date arithmetic.
    static juce::Time entryTime() { return juce::Time (2020, 0, 1, 12, 0); }

    // The builder takes ownership of each stream passed to addEntry and deletes it. The stream is
    // told to copy the text, so it does not depend on the entry staying alive. Compression level 0
    // stores the bytes as they are, which suits these tiny contents.
    juce::File makeArchive (const std::vector<ArchiveEntry>& entries, const juce::String& fileName = "test.zip") const
    {
        juce::ZipFile::Builder builder;
        for (const auto& entry : entries)
            builder.addEntry (new juce::MemoryInputStream (entry.content.toRawUTF8(), entry.content.getNumBytesAsUTF8(), true), 0,
                              entry.name, entryTime());
        return write (builder, fileName);
    }

    juce::File write (juce::ZipFile::Builder& builder, const juce::String& fileName) const
    {
        // Everything goes into the "archives" folder, which filesInHome leaves out. An archive
        // written elsewhere in the home would be listed there as if an installation had made it.
        return vost::test::writeZip (builder, home.folder.getChildFile ("archives").getChildFile (fileName));
    }

    // Every file below the home folder, except the test's own archives.
    juce::StringArray filesInHome() const
    {
        return vost::test::pathsBelow (home.folder, home.folder.getChildFile ("archives"), juce::File::findFiles);
    }

    // Nothing of the factory tree, no unpacking folder left behind.
    void expectNoFactoryContent() const
    {
        // The root folder itself may exist; what must be absent are the three content folders
        // inside it.
        EXPECT_FALSE (factoryRoot().getChildFile ("sources").exists());
        EXPECT_FALSE (factoryRoot().getChildFile ("presets").exists());
        EXPECT_FALSE (factoryRoot().getChildFile ("loops").exists());
        // Unpacking happens in a folder with a leading dot beside the factory root, so a leftover
        // would be found here. The installers' lock file has a leading dot as well, but the search
        // asks for directories and passes it by.
        EXPECT_TRUE (factoryRoot().getParentDirectory().findChildFiles (juce::File::findDirectories, false, ".*").isEmpty());
    }
};

TEST_F(FactoryInstallerTest, AFirstRunUnpacksPresetsSourcesAndTheLoopAndMakesEveryUserFolder)
{
    ASSERT_FALSE (FactoryInstaller::isInstalled());
    const auto report = FactoryInstaller::install (false, builtArchive);

    EXPECT_EQ (report.outcome, Outcome::installed) << report.message;
    // Folder entries are not counted as unpacked files, so this equality also needs the built
    // archive to hold file entries alone. If the build began to add folder entries, this line
    // would fail although the installation was right.
    EXPECT_EQ (report.filesUnpacked, juce::ZipFile (builtArchive).getNumEntries());
    EXPECT_TRUE (report.message.startsWith ("Installed the factory content")) << report.message;
    EXPECT_TRUE (FactoryInstaller::isInstalled());

    const juce::File built (VESSIK_FACTORY_ROOT_DIR);
    for (const auto* path : { "sources/Synth/Sine.tvset", "sources/Voices/Choir.tvset", "loops/tabla.mp3" })
    {
        // One file from two source categories and the loop are compared byte for byte with the
        // tree the archive was built from, so a truncated or altered file is noticed and not just
        // a missing one.
        juce::MemoryBlock installed, original;
        EXPECT_TRUE (factoryRoot().getChildFile (path).loadFileAsData (installed)) << path;
        EXPECT_TRUE (built.getChildFile (path).loadFileAsData (original)) << path;
        EXPECT_TRUE (installed == original) << path;
    }
    EXPECT_TRUE (factoryRoot().getChildFile ("presets").isDirectory());

    const auto userBank = juce::File (PresetManager::getUserPresetsPath()).getChildFile ("User");
    juce::StringArray categories;
    for (const auto& folder : userBank.findChildFiles (juce::File::findDirectories, false))
        categories.add (folder.getFileName());
    // A directory search gives no fixed order, so the names are sorted before the comparison.
    categories.sort (true);
    EXPECT_EQ (categories, juce::StringArray ({ "Bass", "Brass", "FX", "Keyboards", "Leads", "Other", "Pads", "Strings", "Synth" }));
    EXPECT_TRUE (juce::File (PresetManager::getUserSourcesPath()).isDirectory());
    EXPECT_TRUE (juce::File (PresetManager::getUserCurvesPath()).isDirectory());
    EXPECT_TRUE (report.loopInstalled);
    // The loop ends up in two places: in the factory root with the other content, and as a copy in
    // the user's own loops folder.
    EXPECT_EQ (juce::File (PresetManager::getUserLoopsPath()).getChildFile ("tabla.mp3").getSize(),
               built.getChildFile ("loops/tabla.mp3").getSize());
}

TEST_F(FactoryInstallerTest, ASecondRunUnpacksNothingAndAForcedRestoreUnpacksAgain)
{
    ASSERT_EQ (FactoryInstaller::install (false, builtArchive).outcome, Outcome::installed);
    const auto sine = factoryRoot().getChildFile ("sources/Synth/Sine.tvset");
    const auto expectedSize = sine.getSize();
    // Two kinds of change are set up: a factory file is overwritten here, and a file the archive
    // does not have is added next. A forced restore has to treat them differently, putting the
    // first back and leaving the second alone.
    ASSERT_TRUE (sine.replaceWithText ("changed by the user"));
    const auto added = factoryRoot().getChildFile ("sources/Synth/Mine.tvset");
    ASSERT_TRUE (added.replaceWithText ("the user's own"));

    const auto second = FactoryInstaller::install (false, builtArchive);
    EXPECT_EQ (second.outcome, Outcome::alreadyInstalled);
    EXPECT_EQ (second.filesUnpacked, 0);
    EXPECT_EQ (sine.loadFileAsString(), "changed by the user");

    const auto forced = FactoryInstaller::install (true, builtArchive);
    EXPECT_EQ (forced.outcome, Outcome::installed) << forced.message;
    EXPECT_EQ (sine.getSize(), expectedSize);           // restored
    EXPECT_EQ (added.loadFileAsString(), "the user's own"); // added files stay
    EXPECT_TRUE (factoryRoot().getParentDirectory().findChildFiles (juce::File::findDirectories, false, ".*").isEmpty());
}

TEST_F(FactoryInstallerTest, WithOnlyTheSourcesFolderDeletedNothingUnpacksWithoutForce)
{
    ASSERT_EQ (FactoryInstaller::install (false, builtArchive).outcome, Outcome::installed);
    // The presets folder is still there, and that is enough for a run without force to report
    // alreadyInstalled and leave the sources missing. isInstalled says false for the same state,
    // so it does not predict whether install would unpack; bringing the sources back takes force.
    ASSERT_TRUE (factoryRoot().getChildFile ("sources").deleteRecursively());
    EXPECT_EQ (FactoryInstaller::install (false, builtArchive).outcome, Outcome::alreadyInstalled);
    EXPECT_FALSE (FactoryInstaller::isInstalled());
}

TEST_F(FactoryInstallerTest, ACorruptArchiveInstallsNothingSaysSoAndTheNextRunInstalls)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (builtArchive.loadFileAsData (bytes));
    const auto truncated = home.folder.getChildFile ("archives/truncated.zip");
    truncated.getParentDirectory().createDirectory();
    // A zip file has its central directory at the end, so the first half of the bytes has none and
    // the archive cannot even be listed.
    ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    const auto garbage = home.folder.getChildFile ("archives/garbage.zip");
    ASSERT_TRUE (garbage.replaceWithText ("this is not a zip archive"));

    // A damaged member: the central directory is intact, the data is not.
    juce::MemoryBlock damaged (bytes);
    // XOR with a value other than zero changes each byte it touches, so none in this range stays
    // as it was. The archive has to be well over 20000 bytes long, both to keep the loop inside
    // the block and to leave the directory at the end intact.
    for (size_t i = 100; i < 20000; ++i)
        static_cast<char*> (damaged.getData())[i] ^= 0x5a;
    const auto scrambled = home.folder.getChildFile ("archives/scrambled.zip");
    ASSERT_TRUE (scrambled.replaceWithData (damaged.getData(), damaged.getSize()));

    for (const auto& archive : { truncated, garbage, scrambled })
    {
        SCOPED_TRACE (archive.getFileName());
        // All three archives run against the same home, so each failure must leave it fit for the
        // next run. If one left content behind, the next would report alreadyInstalled and not
        // failed.
        const auto report = FactoryInstaller::install (false, archive);
        EXPECT_EQ (report.outcome, Outcome::failed);
        EXPECT_TRUE (report.message.contains ("was not installed")) << report.message;
        EXPECT_FALSE (report.loopInstalled);
        EXPECT_FALSE (FactoryInstaller::isInstalled());
        expectNoFactoryContent();
        // The demo loop goes only into a new loops folder: make the next
        // archive meet a new one too.
        juce::File (PresetManager::getUserLoopsPath()).deleteRecursively();
    }

    // Three failures in a row leave nothing that blocks a proper installation: no half-made tree
    // that passes for installed, and no lock still held.
    EXPECT_EQ (FactoryInstaller::install (false, builtArchive).outcome, Outcome::installed);
    EXPECT_TRUE (FactoryInstaller::isInstalled());
}

TEST_F(FactoryInstallerTest, WithoutAnArchiveNothingIsUnpackedAndALaterRunWithOneInstalls)
{
    // A missing archive has an outcome of its own, apart from failed, so a caller can tell
    // "nothing to install from" from "the archive is bad".
    const auto report = FactoryInstaller::install (false, home.folder.getChildFile ("missing.zip"));
    EXPECT_EQ (report.outcome, Outcome::noArchive);
    EXPECT_TRUE (report.message.contains ("No factory archive")) << report.message;
    expectNoFactoryContent();
    EXPECT_TRUE (juce::File (PresetManager::getUserSourcesPath()).isDirectory()); // the user folders are made
    EXPECT_EQ (FactoryInstaller::install (false, builtArchive).outcome, Outcome::installed);
}

TEST_F(FactoryInstallerTest, AnArchiveUnderOneTopFolderUnpacksAsTheFactoryRootWithItsOwnFolderNames)
{
    // The first entry is a folder outside the content layout, and it sets the top folder that is
    // then taken off the other entries. Its name and "Sources" differ in case from the installed
    // names: "tevarind vessik/Sources/Pads/Soft.tvset" has to arrive as "sources/Pads/Soft.tvset"
    // in the factory root.
    const auto archive = makeArchive ({ { "tevarind vessik/", "" },
                                        { "tevarind vessik/Sources/Pads/Soft.tvset", "soft" },
                                        { "tevarind vessik/presets/Brisko/Pads/Calm.tevarind2preset", "<calm/>" },
                                        { "tevarind vessik/loops/tabla.mp3", "loop" } });
    const auto report = FactoryInstaller::install (false, archive);
    ASSERT_EQ (report.outcome, Outcome::installed) << report.message;
    // Four entries, of which one is the top folder, make three files.
    EXPECT_EQ (report.filesUnpacked, 3);
    EXPECT_EQ (factoryRoot().getChildFile ("sources/Pads/Soft.tvset").loadFileAsString(), "soft");
    EXPECT_EQ (factoryRoot().getChildFile ("presets/Brisko/Pads/Calm.tevarind2preset").loadFileAsString(), "<calm/>");
    EXPECT_TRUE (FactoryInstaller::isInstalled());
    EXPECT_EQ (juce::File (PresetManager::getUserLoopsPath()).getChildFile ("tabla.mp3").loadFileAsString(), "loop");
    EXPECT_FALSE (factoryRoot().getChildFile ("tevarind vessik").exists());
    EXPECT_FALSE (factoryRoot().getChildFile ("Sources").exists());
}

TEST(FactoryArchiveEntries, OnlyTheContentLayoutUnpacksAndEveryPathStaysInside)
{
    struct Case
    {
        const char* entry;
        // True when the archive's first entry set a top folder. Each path must then start with
        // one, and it is removed before the rest is checked against the layout.
        bool underTopFolder;
        const char* expected; // "" refused
    };
    // The accepted depths are sources/category/file, presets/bank/category/file and loops/file,
    // and a path ending in a slash is a folder. The first part is put into lower case, while an
    // extension matches in either case and is kept as written: "Sources/Synth/Sine.TVSET" becomes
    // "sources/Synth/Sine.TVSET". Unsuitable paths are refused whole and not repaired, so
    // "sources/./Sine.tvset" gives "" even though the dot changes nothing.
    const Case cases[] = {
        { "sources/Synth/Sine.tvset", false, "sources/Synth/Sine.tvset" },
        { "Sources/Synth/Sine.TVSET", false, "sources/Synth/Sine.TVSET" },
        { "presets/Brisko/Pads/Calm.tevarind2preset", false, "presets/Brisko/Pads/Calm.tevarind2preset" },
        { "loops/tabla.mp3", false, "loops/tabla.mp3" },
        { "sources/", false, "sources/" },
        { "presets/Brisko/", false, "presets/Brisko/" },
        { "Tevarind Vessik/sources/Synth/Sine.tvset", true, "sources/Synth/Sine.tvset" },
        { "sources/Synth/Sine.tvset", true, "" },            // not under the top folder the first entry set
        { "Other/sources/Synth/Sine.tvset", true, "" },
        { "../x.tvset", false, "" },
        { "sources/../../x.tvset", false, "" },
        { "sources/Synth/../../../x.tvset", false, "" },
        { "sources/./Sine.tvset", false, "" },
        { "/abs/sources/Synth/Sine.tvset", false, "" },
        { "sources//Sine.tvset", false, "" },
        { "C:/sources/Synth/Sine.tvset", false, "" },
        { "sources\\Synth\\Sine.tvset", false, "" },
        { "", false, "" },
        { "..", false, "" },
        { "sources/Synth/Sub/Deep.tvset", false, "" },       // deeper than the layout
        { "sources/Sine.tvset", false, "" },                 // no category
        { "sources/Synth/Sine.exe", false, "" },
        { "sources/Synth/.tvset", false, "" },
        { "presets/Brisko/Calm.tevarind2preset", false, "" },
        { "presets/Brisko/Pads/Calm.tevarind2preset/", false, "" },
        { "loops/a/tabla.mp3", false, "" },
        { "readme.txt", false, "" },
        { "curves/Wobble.tevarind2curve", false, "" },
        { "sources/Syn\"th/Sine.tvset", false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FactoryInstaller::unpackedPathOf (c.entry, c.underTopFolder), juce::String (c.expected)) << c.entry;
}

TEST_F(FactoryInstallerTest, HostileArchivesWriteNothingAnywhere)
{
    // A link entry pointing out of the home.
    const auto linkFolder = home.folder.getChildFile ("archives/link");
    linkFolder.createDirectory();
    const auto link = linkFolder.getChildFile ("Sine.tvset");
    ASSERT_TRUE (juce::File ("/etc/passwd").createSymbolicLink (link, true));
    juce::ZipFile::Builder withLink;
    // The stored path fits the content layout, so the path check has no reason to refuse it; the
    // refusal has to come from the entry being a link.
    withLink.addFile (link, 0, "sources/Synth/Sine.tvset");
    const auto linkArchive = write (withLink, "link.zip");

    // A zip bomb: 40 MB of zeros as one small compressed source.
    juce::MemoryBlock zeros (40u << 20, true);
    juce::ZipFile::Builder bomb;
    // This stream does not copy its data, so zeros must stay alive until the builder has written
    // the archive on the next line. At the highest compression level, 40 MiB of zeros shrink to a
    // very small entry.
    bomb.addEntry (new juce::MemoryInputStream (zeros, false), 9, "sources/Synth/Bomb.tvset", entryTime());
    const auto bombArchive = write (bomb, "bomb.zip");

    // An entry whose stated size is smaller than what it unpacks to.
    juce::MemoryBlock lying;
    {
        juce::MemoryBlock data (200000, true);
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (data, true), 9, "sources/Synth/Lying.tvset", entryTime());
        // The stream writes into lying and trims the block to its final size when it is destroyed.
        // The inner scope ends it before the bytes are searched and patched below.
        juce::MemoryOutputStream out (lying, false);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    auto* bytes = static_cast<unsigned char*> (lying.getData());
    // Looks for the signature of a central directory header, the bytes 50 4b 01 02. The unpacked
    // size sits at offset 24 of that header as four bytes, lowest first, so 10 00 00 00 states 16
    // while the data unpacks to 200000. A header has 46 fixed bytes, and the loop bound keeps all
    // these accesses inside the block.
    for (size_t i = 0; i + 46 < lying.getSize(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
            bytes[i + 24] = 0x10, bytes[i + 25] = 0, bytes[i + 26] = 0, bytes[i + 27] = 0; // stated: 16 bytes
    const auto lyingArchive = home.folder.getChildFile ("archives/lying.zip");
    ASSERT_TRUE (lyingArchive.replaceWithData (lying.getData(), lying.getSize()));

    std::vector<ArchiveEntry> many;
    // The "<=" makes one entry more than the limit. Each entry is fine by itself, so the number of
    // entries is the one thing to refuse.
    for (int i = 0; i <= FactoryInstaller::maxEntries; ++i)
        many.push_back ({ "sources/Synth/S" + juce::String (i) + ".tvset", "x" });

    // In the first four archives a good entry comes before the bad one. One bad entry must condemn
    // the whole archive, so Good.tvset must not appear either, even if it was unpacked before the
    // bad entry was reached.
    const juce::File archives[] = {
        makeArchive ({ { "sources/Synth/Good.tvset", "good" }, { "../escape.tvset", "out" } }, "dotdot.zip"),
        makeArchive ({ { "sources/Synth/Good.tvset", "good" }, { "/tmp/vessik-absolute-entry.tvset", "out" } }, "absolute.zip"),
        makeArchive ({ { "sources/Synth/Good.tvset", "good" }, { "sources/Synth/../../../escape.tvset", "out" } }, "nested.zip"),
        makeArchive ({ { "sources/Synth/Good.tvset", "good" }, { "bin/run.sh", "rm -rf" } }, "layout.zip"),
        makeArchive (many, "many.zip"),
        linkArchive,
        bombArchive,
        lyingArchive,
    };
    // Taken after all archives are built and before the first installation, so whatever is new in
    // the later listings was written by the installer.
    const auto before = filesInHome();
    for (const auto& archive : archives)
    {
        SCOPED_TRACE (archive.getFileName());
        const auto report = FactoryInstaller::install (false, archive);
        EXPECT_EQ (report.outcome, Outcome::failed) << report.message;
        EXPECT_EQ (report.filesUnpacked, 0);
        expectNoFactoryContent();
        EXPECT_FALSE (juce::File ("/tmp/vessik-absolute-entry.tvset").exists());
        // This looks above the home. Resolved from the factory root, both ".." entries would land
        // in its parent, Music/Brisko, which is inside the home and is covered by the listing
        // below.
        EXPECT_FALSE (home.folder.getParentDirectory().getChildFile ("escape.tvset").exists());
        // Only the (empty) user folders were made, and the installers' lock file.
        for (const auto& file : filesInHome())
            EXPECT_TRUE (before.contains (file) || file.contains ("tevarind2Log") || file.endsWith ("/.Tevarind Vessik install.lock")) << file;
    }
}

TEST_F(FactoryInstallerTest, TwoInstallationsAtOnceUnpackOnce)
{
    // Each thread writes a report of its own, and both are read after the joins, so the test needs
    // no locking itself.
    FactoryInstaller::Report first, second;
    std::thread a ([&] { first = FactoryInstaller::install (false, builtArchive); });
    std::thread b ([&] { second = FactoryInstaller::install (false, builtArchive); });
    a.join();
    b.join();
    // Which thread wins is open, so the test checks the sum: one run unpacks, and the other has to
    // wait and then report alreadyInstalled, not failed.
    EXPECT_EQ (int (first.unpacked()) + int (second.unpacked()), 1);
    EXPECT_TRUE (first.outcome == Outcome::alreadyInstalled || second.outcome == Outcome::alreadyInstalled);
    EXPECT_TRUE (FactoryInstaller::isInstalled());
}

// An installer in another process holds the lock beside the factory root
// and puts the tree in place meanwhile, or a tree turns up while this one
// unpacks: either way that tree is the installed content. Nothing is
// unpacked over it, and no working folder stays behind.
TEST_F(FactoryInstallerTest, ATreeThatTurnsUpMeanwhileIsTheInstalledContentAndStaysAsItIs)
{
    for (const bool lockHeldElsewhere : { true, false })
    {
        SCOPED_TRACE (lockHeldElsewhere ? "another installer holds the lock" : "the tree turns up while unpacking");
        // Removes the tree placed by the previous pass; otherwise the second pass would find the
        // content installed from the start.
        factoryRoot().deleteRecursively();
        const auto brand = factoryRoot().getParentDirectory();
        // The lock file lies beside the factory root, so this folder has to exist before the file
        // can be opened in it.
        ASSERT_TRUE (brand.createDirectory());

        // The other installer: an open file description of its own on the
        // lock file, as another process has.
        int otherInstaller = -1;
        if (lockHeldElsewhere)
        {
            // The name must match the installer's own lock file, here ".Tevarind Vessik
            // install.lock"; with another name the two would not exclude each other. A flock lock
            // belongs to the open file description, so this separate open conflicts with the
            // installer's even within one process.
            otherInstaller = ::open (brand.getChildFile ("." + factoryRoot().getFileName() + " install.lock").getFullPathName().toRawUTF8(),
                                     O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE (otherInstaller, 0);
            ASSERT_EQ (::flock (otherInstaller, LOCK_EX), 0);
        }
        const auto sine = factoryRoot().getChildFile ("sources/Synth/Sine.tvset");
        int asked = 0;
        // Asked while waiting for the lock, or between the entries being unpacked.
        const auto report = FactoryInstaller::install (false, builtArchive, [&] {
            // The tree is placed on the first call alone; later calls change nothing. In the first
            // pass that call comes while the installer waits for the lock, in the second after it
            // has begun to unpack.
            if (asked++ == 0)
            {
                EXPECT_TRUE (sine.getParentDirectory().createDirectory());
                EXPECT_TRUE (factoryRoot().getChildFile ("presets").createDirectory());
                EXPECT_TRUE (sine.replaceWithText ("placed by the other installer"));
                // Closing the descriptor releases the lock, so it has to come after the tree is in
                // place. Released earlier, the waiting installer could take the lock, find no
                // content and unpack its own.
                if (otherInstaller >= 0)
                    ::close (otherInstaller); // its installation ends
            }
            return false;
        });
        EXPECT_EQ (report.outcome, Outcome::alreadyInstalled) << report.message;
        EXPECT_EQ (sine.loadFileAsString(), "placed by the other installer");
        // The archive contains this file and the placed tree does not, so its absence shows that
        // the installer did not merge its own content into the tree it found.
        EXPECT_FALSE (factoryRoot().getChildFile ("sources/Voices/Choir.tvset").exists());
        EXPECT_TRUE (brand.findChildFiles (juce::File::findDirectories, false, ".*").isEmpty());
    }
}

TEST(FactoryArchiveSearch, LooksOnlyInTheFolderOfTheRunningBinary)
{
    const auto folders = FactoryInstaller::getArchiveSearchFolders();
    ASSERT_EQ (folders.size(), 1); // a test program is not the standalone application
    EXPECT_EQ (folders[0], juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory());
    // An empty result is a File that does not exist, which a caller can test with exists(). A
    // factory archive placed next to the test program would make this line fail.
    EXPECT_FALSE (FactoryInstaller::findArchive().exists()); // none beside the test program
}

} // namespace
