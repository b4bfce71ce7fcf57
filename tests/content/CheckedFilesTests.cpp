// The one reader of files from outside and the one writer of every file:
// what is not a regular file is refused at once with a reason, what is read
// stops at the cap whatever the file claims, and a write that fails
// anywhere (a full disk, a failed sync, a name taken meanwhile) leaves the
// old target whole and no temporary file behind.

#include "content/CheckedFiles.h"
#include "tests/support/CaseNames.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using namespace vost;
namespace files = vost::contentfiles;

// Takes the length from the string and not from a terminator, so the block matches the text byte
// for byte.
juce::MemoryBlock bytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

// A file that cannot be read gives an empty string, so a missing target shows up as a failed
// comparison with the expected text.
std::string textOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString().toStdString();
}

// Gives a test its own temporary home with one folder inside. The folder starts empty, which lets
// tests compare the complete list of names and so notice any leftover.
class CheckedFiles : public testing::Test
{
protected:
    vost::test::TemporaryHome home;
    // Initialised from home, so it must stay declared after it.
    const juce::File folder = home.folder.getChildFile ("files");

    void SetUp() override { folder.createDirectory(); }

    // Prepares files through JUCE directly, not through the writer under test, so a fault in that
    // writer cannot spoil the starting state.
    juce::File write (const juce::String& name, const std::string& text)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (text.data(), text.size());
        return file;
    }

    // The names in the folder, hidden ones too.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        // Hidden entries must be listed because the writer's temporary names start with a dot; a
        // listing without them would miss the very leftovers looked for. Links are reported by
        // name and not followed.
        for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (item.getFileName());
        // Directories list in no fixed order, so without sorting two equal folders could compare
        // as different.
        names.sort (false);
        return names;
    }
};

// ---- Reading ----------------------------------------------------------------------

class NotAFileInput : public CheckedFiles, public testing::WithParamInterface<vost::test::NotAFile>
{
};

TEST_P (NotAFileInput, IsRefusedAtOnceWithoutReadingByBothReaders)
{
    const auto kind = GetParam();
    const auto input = folder.getChildFile ("input.tevarind2preset");
    // Some kinds need rights or a platform that the test machine may lack; these are skipped, not
    // counted as passed.
    if (! vost::test::makeNotAFile (kind, input))
        GTEST_SKIP() << "cannot make " << vost::test::labelOf (kind) << " here";
    // Taken before the reads, so the limit at the end applies to the growth they cause and not to
    // what the test program already used.
    const auto memoryBefore = vost::test::peakMemoryMiB();

    juce::MemoryBlock bytes;
    juce::String refusal;
    files::OpenedFile opened;
    {
        // Opening a pipe that nobody writes to can block for good. The guard covers just the two
        // calls, and stop tells whether either of them hung.
        vost::test::PipeHangGuard guard (vost::test::pipesOf (kind, input));
        refusal = files::readFile (input, juce::int64 (1) << 30, bytes);
        opened = files::openForReading (input, juce::int64 (1) << 30);
        EXPECT_FALSE (guard.stop()) << "blocked on " << vost::test::labelOf (kind);
    }
    EXPECT_TRUE (refusal.contains (vost::test::refusalWordOf (kind))) << refusal;
    EXPECT_EQ (bytes.getSize(), 0u);
    EXPECT_FALSE (opened);
    EXPECT_TRUE (opened.refusal.contains (vost::test::refusalWordOf (kind))) << opened.refusal;
    // The cap passed in is 1 GiB, so a reader that reserved its buffer by the cap, or went on
    // reading an endless source, would exceed 64 MiB.
    EXPECT_LT (vost::test::peakMemoryMiB() - memoryBefore, 64.0);
    vost::test::removeNotAFile (kind, input);
}

INSTANTIATE_TEST_SUITE_P (Kinds, NotAFileInput, testing::ValuesIn (vost::test::allNotFiles()),
                          [] (const testing::TestParamInfo<vost::test::NotAFile>& c) {
                              return vost::test::caseName (vost::test::labelOf (c.param));
                          });

TEST_F (CheckedFiles, ARegularFileIsReadWholeUpToItsCapAndRefusedPastIt)
{
    const auto file = write ("preset.tevarind2preset", std::string (1000, 'p'));
    const auto link = folder.getChildFile ("link.tevarind2preset");
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    juce::MemoryBlock bytes;
    EXPECT_EQ (files::readFile (link, 1000, bytes), juce::String()); // links to files are followed
    EXPECT_EQ (bytes, bytesOf (std::string (1000, 'p')));
    // The cap is inclusive: 1000 bytes pass at 1000 and fail at 999.
    EXPECT_EQ (files::readFile (file, 999, bytes), "it is larger than 999 bytes");
    // The block still held the 1000 bytes of the earlier read, so this shows that a refusal
    // empties it and leaves no stale content.
    EXPECT_EQ (bytes.getSize(), 0u);
    EXPECT_TRUE (files::readFile (folder.getChildFile ("missing"), 10, bytes).contains ("does not exist"));
    EXPECT_TRUE (files::openForReading (file, 999).refusal.contains ("larger"));
}

TEST_F (CheckedFiles, AFileWhoseSizeSaysNothingIsReadNoFurtherThanTheCap)
{
    // A file system file of size 0 that holds kilobytes: the size it claims
    // is no bound on what a read returns.
    const juce::File maps ("/proc/self/maps");
    // The case depends on this: if the system reported a real size, the test would no longer show
    // that reading goes by the bytes received.
    ASSERT_EQ (maps.getSize(), 0);
    juce::MemoryBlock bytes;
    EXPECT_EQ (files::readFile (maps, 1 << 24, bytes), juce::String());
    // More than 256 bytes must come back here, or the smaller cap below would not really be
    // exceeded.
    EXPECT_GT (bytes.getSize(), 256u);
    EXPECT_TRUE (files::readFile (maps, 256, bytes).contains ("larger"));
    // The bytes read before the cap was passed are dropped as well.
    EXPECT_EQ (bytes.getSize(), 0u);
}

TEST_F (CheckedFiles, AStreamEndsWhereTheFileEndedWhenItWasOpened)
{
    const auto file = write ("growing.mp3", std::string (1000, 'a'));
    auto opened = files::openForReading (file, 1 << 20);
    ASSERT_TRUE (opened);
    // The file now has 1,049,576 bytes, above the cap of 1,048,576 it was opened with. The stream
    // must neither show the new bytes nor fail.
    file.appendData (std::string (1 << 20, 'b').data(), 1 << 20); // grows past the cap meanwhile

    juce::MemoryBlock read;
    opened.stream->readIntoMemoryBlock (read);
    EXPECT_EQ (read, bytesOf (std::string (1000, 'a')));
    EXPECT_EQ (opened.stream->getTotalLength(), 1000);
    // Seeking past the end succeeds but stops at 1000, the length at opening, although the file on
    // disk now does reach position 5000.
    EXPECT_TRUE (opened.stream->setPosition (5000));
    EXPECT_EQ (opened.stream->getPosition(), 1000);
    // Seeking back after the end was reached must make the stream readable again, as decoders jump
    // about in a file.
    EXPECT_TRUE (opened.stream->setPosition (10));
    char two[2];
    EXPECT_EQ (opened.stream->read (two, 2), 2);
    EXPECT_EQ (std::string (two, 2), "aa");
}

// ---- Writing ----------------------------------------------------------------------

struct WriteFailure
{
    const char* label;
    juce::int64 bytesLeft; // the disk's free bytes (negative: unlimited)
    bool syncFails;
    // Compared in full, as this is the text the caller receives.
    const char* reason;
};

class FailedWrite : public CheckedFiles, public testing::WithParamInterface<WriteFailure>
{
};

// Runs the same write twice, first with a fault and then without, so it shows both that the
// failure does no damage and that it leaves nothing to block the next attempt.
TEST_P (FailedWrite, LeavesTheOldFileWholeAndNothingElse)
{
    const auto& failure = GetParam();
    const auto target = write ("Pad.tevarind2preset", "the old preset");
    const auto namesBefore = namesInFolder();
    const auto text = std::string (100000, 'n');

    juce::Result written = juce::Result::ok();
    {
        // The faults last only for this scope. The result is declared outside it so that the
        // checks, and the second write, run on a normal disk.
        const files::ScopedWriteFaults disk (failure.bytesLeft, failure.syncFails);
        written = files::writeFile (target, text.data(), text.size());
    }
    EXPECT_TRUE (written.failed());
    EXPECT_EQ (written.getErrorMessage(), failure.reason);
    EXPECT_EQ (textOf (target), "the old preset");
    // The list includes hidden names, so a temporary file left behind would show here.
    EXPECT_EQ (namesInFolder(), namesBefore);

    // The same write on a disk with room replaces the file whole.
    ASSERT_TRUE (files::writeFile (target, text.data(), text.size()));
    EXPECT_EQ (textOf (target), text);
    EXPECT_EQ (namesInFolder(), namesBefore);
}

// The byte counts belong to the 100,000 bytes the test writes: 0 fails at once, 4096 part of the
// way through, and 99999 on the last byte. Changing the text's length means changing the last of
// these. With -1 space is unlimited, so only the sync can fail.
INSTANTIATE_TEST_SUITE_P (Failures, FailedWrite,
                          testing::Values (WriteFailure { "NoRoomAtAll", 0, false, "the disk is full" },
                                           WriteFailure { "RoomForAPage", 4096, false, "the disk is full" },
                                           WriteFailure { "RoomForAllButTheLastByte", 99999, false, "the disk is full" },
                                           WriteFailure { "TheSyncFails", -1, true, "the disk reported an error" }),
                          [] (const testing::TestParamInfo<WriteFailure>& c) { return std::string (c.param.label); });

TEST_F (CheckedFiles, ARealFullDiskIsReportedAndTheOldFileStays)
{
    vost::test::SmallDisk disk (home.folder.getChildFile ("small"), 64 * 1024);
    // Mounting needs rights an ordinary process may not have; the simulated faults above still
    // cover the error path then.
    if (! disk.isMounted())
        GTEST_SKIP() << "this process cannot mount a tmpfs";
    const auto target = disk.folder.getChildFile ("Curve.tevarind2curve");
    ASSERT_TRUE (files::writeFile (target, bytesOf ("old curve")));
    // Leaves 4096 bytes for a text of 20,000, so the system itself reports the full disk during
    // the write.
    ASSERT_TRUE (disk.leaveFree (4096));

    const auto text = std::string (20000, 'c');
    const auto written = files::writeFile (target, text.data(), text.size());
    EXPECT_EQ (written.getErrorMessage(), "the disk is full");
    EXPECT_EQ (textOf (target), "old curve");
    // Searches by the prefix of the writer's temporary names, so other entries on the small disk
    // do not matter.
    EXPECT_EQ (disk.folder.findChildFiles (juce::File::findFiles, false, ".tevarind-write-*").size(), 0);
}

TEST_F (CheckedFiles, ANewFileNeverReplacesOneThatHasItsName)
{
    const auto taken = write ("Loop.mp3", "someone else's loop");
    // createNew turns an existing name into a failure, where the default placement replaces the
    // file.
    files::FileWriter writer (taken, files::Placement::createNew);
    writer.write ("mine", 4);
    EXPECT_TRUE (writer.commit().failed());
    // Sets a taken name apart from other failures, so a caller can try the next name, as the write
    // to "Loop-1.mp3" below does.
    EXPECT_TRUE (writer.nameWasTaken());
    EXPECT_EQ (textOf (taken), "someone else's loop");
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Loop.mp3"));

    ASSERT_TRUE (files::writeFile (folder.getChildFile ("Loop-1.mp3"), bytesOf ("mine"), files::Placement::createNew));
    EXPECT_EQ (textOf (folder.getChildFile ("Loop-1.mp3")), "mine");
}

TEST_F (CheckedFiles, AReplacedFileKeepsItsPermissions)
{
    const auto target = write ("Private.tevarind2preset", "old");
    // An owner-only mode, which a newly created file would not normally get. The replacement is a
    // new file, so the mode has to be carried over from the old one.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (files::writeFile (target, bytesOf ("new")));
    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    EXPECT_EQ (textOf (target), "new");
}

TEST_F (CheckedFiles, NothingIsPutInPlaceWhenTheFolderIsMissingOrTheNameIsAFolder)
{
    // The missing folder is reported and not created on the way.
    EXPECT_EQ (files::writeFile (folder.getChildFile ("gone/x.tevarind2curve"), bytesOf ("x")).getErrorMessage(),
               "the folder does not exist");
    folder.getChildFile ("Bank.tevarind2bank").createDirectory();
    EXPECT_EQ (files::writeFile (folder.getChildFile ("Bank.tevarind2bank"), bytesOf ("x")).getErrorMessage(), "a folder has that name");
    // Shows that the folder is still there under its name and that no temporary file was left
    // beside it.
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Bank.tevarind2bank"));
}

TEST_F (CheckedFiles, ACopyOfAPipeIsRefusedAndTheDestinationStays)
{
    const auto pipe = folder.getChildFile ("Source.tvset");
    ASSERT_TRUE (vost::test::makeNotAFile (vost::test::NotAFile::pipe, pipe));
    const auto destination = write ("Exported.tvset", "exported before");
    // A copy reads its source first and could hang on the pipe exactly as a plain read could.
    vost::test::PipeHangGuard guard ({ pipe });
    const auto copied = files::copyFile (pipe, destination, 1 << 20);
    EXPECT_FALSE (guard.stop());
    EXPECT_TRUE (copied.getErrorMessage().contains ("pipe")) << copied.getErrorMessage();
    EXPECT_EQ (textOf (destination), "exported before");
}

// A writer killed mid-write leaves its temporary file; the next start's
// clean-up removes it, but never one a running writer still holds, nor any
// other hidden file.
TEST_F (CheckedFiles, TheWritesOfAKilledProcessAreRemovedAndRunningOnesKept)
{
    const auto sub = folder.getChildFile ("User/Pads");
    sub.createDirectory();
    // Matches the writer's temporary naming but belongs to no running writer, just as a killed
    // process would leave it.
    const auto abandoned = sub.getChildFile (".tevarind-write-0123456789abcdef");
    abandoned.replaceWithText ("half a preset");
    const auto otherHidden = sub.getChildFile (".hidden-by-the-user");
    otherHidden.replaceWithText ("keep");

    files::FileWriter running (sub.getChildFile ("Pad.tevarind2preset"));
    running.write ("being written", 13);
    // Makes sure the unfinished file really has content on disk, as it would in the middle of a
    // long write.
    running.stream().flush();

    EXPECT_EQ (files::removeAbandonedWrites (folder, false), 0); // not recursive: the sub-folder is left
    // Two unfinished writes lie in the sub-folder, but the count is 1: the one still held by the
    // running writer is passed over.
    EXPECT_EQ (files::removeAbandonedWrites (folder, true), 1);
    EXPECT_FALSE (abandoned.exists());
    EXPECT_TRUE (otherHidden.existsAsFile());
    // The commit is the real proof that the running file was spared, because it needs that
    // temporary file to put in place.
    ASSERT_TRUE (running.commit());
    EXPECT_EQ (textOf (sub.getChildFile ("Pad.tevarind2preset")), "being written");
}

TEST_F (CheckedFiles, AWriteMetByACleanUpBeforeItsLockStillLandsWhole)
{
    // Another instance starting (its installer removes unfinished writes)
    // just after a writer created its temporary file, before it locked it.
    const auto target = folder.getChildFile ("Take.wav");
    {
        // Simulates the clean-up striking between creation and lock for as long as it is in scope;
        // the writer has to be created inside that scope to meet it.
        const files::ScopedCreationRace race;
        files::FileWriter writer (target);
        ASSERT_TRUE (writer.isOk());
        writer.write ("recorded", 8);
        ASSERT_TRUE (writer.commit());
    }
    EXPECT_EQ (textOf (target), "recorded");
    // Any second temporary file made while recovering from the race must be gone as well.
    EXPECT_EQ (namesInFolder(), juce::StringArray { "Take.wav" });
}

} // namespace
