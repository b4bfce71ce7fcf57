// The folder move: one rename when possible, item by item otherwise, never
// overwriting and never losing an item.

#include "content/PresetManager.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Moves small folders inside a temporary home, then checks both the returned flag and what is left
// on disk. The cases differ in what stands at the destination: nothing, a folder with other items,
// a folder with a clashing item, or a path on another file system. In these tests true comes with
// a source folder that is gone, while false comes with a clash or a source that was never there.
class FolderMove : public testing::Test
{
protected:
    // Must stay declared before the two paths, because members are initialised in declaration
    // order and both initialisers read home.folder.
    vost::test::TemporaryHome home;
    juce::File source = home.folder.getChildFile ("from");
    juce::File destination = home.folder.getChildFile ("to");

    bool move (const juce::File& from, const juce::File& to)
    {
        return vost_moveDirectory (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
    }
};

TEST_F(FolderMove, WholeFolderMovesInOneStep)
{
    home.createFile ("from/a.tvset", "a");
    home.createFile ("from/sub/b.tvset", "b");

    EXPECT_TRUE (move (source, destination));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (destination.getChildFile ("a.tvset").loadFileAsString(), "a");
    EXPECT_EQ (destination.getChildFile ("sub/b.tvset").loadFileAsString(), "b");
}

TEST_F(FolderMove, ExistingDestinationTakesTheItemsOneByOne)
{
    home.createFile ("from/a.tvset", "a");
    home.createFile ("from/sub/b.tvset", "b");
    home.createFile ("to/kept.tvset", "kept");

    EXPECT_TRUE (move (source, destination));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (destination.getChildFile ("a.tvset").loadFileAsString(), "a");
    EXPECT_EQ (destination.getChildFile ("sub/b.tvset").loadFileAsString(), "b");
    EXPECT_EQ (destination.getChildFile ("kept.tvset").loadFileAsString(), "kept");
}

TEST_F(FolderMove, ClashingItemIsNeitherOverwrittenNorLost)
{
    home.createFile ("from/a.tvset", "new a");
    home.createFile ("from/b.tvset", "b");
    home.createFile ("to/a.tvset", "old a");

    // False means that not everything moved, not that nothing changed: b.tvset has already gone
    // across, while the clashing a.tvset keeps the source folder alive.
    EXPECT_FALSE (move (source, destination));
    EXPECT_EQ (destination.getChildFile ("a.tvset").loadFileAsString(), "old a");
    EXPECT_EQ (source.getChildFile ("a.tvset").loadFileAsString(), "new a");
    EXPECT_EQ (destination.getChildFile ("b.tvset").loadFileAsString(), "b"); // moved items stay moved
    EXPECT_FALSE (source.getChildFile ("b.tvset").exists());
}

TEST_F(FolderMove, MissingSourceFails)
{
    EXPECT_FALSE (move (source, destination));
    EXPECT_FALSE (source.exists());
}

TEST_F(FolderMove, AcrossFileSystemsItemsAreCopiedAndRemoved)
{
    // /dev/shm is a separate (memory) file system on Linux; without it, or
    // when it shares a device with the temporary folder, there is no second
    // file system to move to.
    const juce::File shm ("/dev/shm");
    struct stat shmInfo {}, homeInfo {};
    // The order matters: the device numbers are compared only once both stat calls have succeeded
    // and filled their structures.
    if (! shm.isDirectory() || ::stat ("/dev/shm", &shmInfo) != 0
        || ::stat (home.folder.getFullPathName().toRawUTF8(), &homeInfo) != 0 || shmInfo.st_dev == homeInfo.st_dev)
        GTEST_SKIP() << "no second file system";

    // This only picks an unused name and creates nothing, so the move meets an absent destination.
    const auto farAway = shm.getNonexistentChildFile ("vessik-move", "", false);
    home.createFile ("from/a.tvset", "a");
    home.createFile ("from/sub/b.tvset", "b");

    // The results are read into locals first because farAway lies outside the temporary home and
    // has to be deleted here.
    const bool moved = move (source, farAway);
    const auto a = farAway.getChildFile ("a.tvset").loadFileAsString();
    const auto b = farAway.getChildFile ("sub/b.tvset").loadFileAsString();
    farAway.deleteRecursively();

    EXPECT_TRUE (moved);
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (a, "a");
    EXPECT_EQ (b, "b");
}
} // namespace
