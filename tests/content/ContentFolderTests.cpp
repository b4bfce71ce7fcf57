// Content folders derive from the temporary HOME; legacy content moves only
// where nothing would be overwritten.

#include "content/ICloudManager.h"
#include "content/PresetManager.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using vost::PresetManager;

// Collects what the content code logs.
class LogCollector : public juce::Logger
{
public:
    // JUCE keeps one current logger for the whole process and does not own it, so the collector
    // registers itself for exactly its own lifetime. Create it before the call whose log lines are
    // checked.
    LogCollector() { juce::Logger::setCurrentLogger (this); }
    // The pointer has to be cleared before the object dies, or later log messages would reach a
    // destroyed logger. It is set to null and not to an earlier logger, so collectors must not be
    // nested.
    ~LogCollector() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

class ContentFolders : public testing::Test
{
protected:
    vost::test::TemporaryHome home;

    // Expected value for the path getters that return a string: these end in one slash, which
    // getFullPathName leaves off. For example, under ("Music/Brisko") gives the home path followed
    // by "/Music/Brisko/".
    juce::String under (const juce::String& relative) const
    {
        return home.folder.getChildFile (relative).getFullPathName() + "/";
    }
};

TEST_F(ContentFolders, FreshHomeGivesMusicAndDocumentsRoots)
{
    EXPECT_EQ (PresetManager::getMusicFolder(), home.folder.getChildFile ("Music"));
    EXPECT_EQ (PresetManager::getLocalRootPath(), under ("Music/Brisko/Tevarind Vessik"));
    EXPECT_EQ (PresetManager::getLocalPresetsPath(), under ("Music/Brisko/Tevarind Vessik/presets"));
    EXPECT_EQ (PresetManager::getLocalSourcesPath(), under ("Music/Brisko/Tevarind Vessik/sources"));
    EXPECT_EQ (PresetManager::getUserRootPath(), under ("Documents/Brisko/Tevarind Vessik"));
    EXPECT_EQ (PresetManager::getUserPresetsPath(), under ("Documents/Brisko/Tevarind Vessik/presets"));
    EXPECT_EQ (PresetManager::getUserCurvesPath(), under ("Documents/Brisko/Tevarind Vessik/curves"));
    EXPECT_EQ (PresetManager::getUserLoopsPath(), under ("Documents/Brisko/Tevarind Vessik/loops"));
    EXPECT_EQ (PresetManager::getUserSourcesPath(), under ("Documents/Brisko/Tevarind Vessik/sources"));

    // Nothing is created by asking.
    EXPECT_FALSE (home.folder.getChildFile ("Music").exists());
    EXPECT_FALSE (home.folder.getChildFile ("Documents").exists());
}

TEST_F(ContentFolders, XdgUserFoldersAreFollowed)
{
    home.folder.getChildFile ("Musik").createDirectory();
    home.folder.getChildFile ("Dokumente").createDirectory();
    // The text keeps $HOME unexpanded, so the lookup must expand it itself: "$HOME/Musik" has to
    // come out as Musik inside the temporary home. Both folders are made before the first question
    // is asked.
    home.createFile (".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

    EXPECT_EQ (PresetManager::getLocalRootPath(), under ("Musik/Brisko/Tevarind Vessik"));
    EXPECT_EQ (PresetManager::getUserRootPath(), under ("Dokumente/Brisko/Tevarind Vessik"));
}

TEST_F(ContentFolders, CloudStandInIsTheDocumentsFolderAndNeverCloudBased)
{
    const auto url = vost::ICloudManager::getICloudURL();
    EXPECT_EQ (url.getLocalFile(), home.folder.getChildFile ("Documents"));

    // The file lies inside the very folder that getICloudURL names, so the answer below cannot be
    // false merely because the file is somewhere else.
    const auto set = home.createFile ("Documents/Brisko/Tevarind Vessik/sources/Pad.tvset");
    EXPECT_FALSE (vost::ICloudManager::fileIsCloudBased (set));
    vost::ICloudManager().sync(); // nothing to do, nothing to break
}

TEST_F(ContentFolders, LegacyFolderMovesWhenNoCurrentFolderExists)
{
    // One legacy tree lies under the music root and one under the documents root, so a single
    // migration call has to handle both.
    home.createFile ("Music/Brisko/Tevarind 2/presets/Brisko/Pads/Warm.tevarind2preset", "<warm/>");
    home.createFile ("Documents/Brisko/Tevarind 2/sources/Mine.tvset", "mine");
    LogCollector log;

    PresetManager::migrateLegacyContent();

    const auto music = home.folder.getChildFile ("Music/Brisko");
    const auto documents = home.folder.getChildFile ("Documents/Brisko");
    EXPECT_FALSE (music.getChildFile ("Tevarind 2").exists());
    EXPECT_EQ (music.getChildFile ("Tevarind Vessik/presets/Brisko/Pads/Warm.tevarind2preset").loadFileAsString(), "<warm/>");
    EXPECT_FALSE (documents.getChildFile ("Tevarind 2").exists());
    EXPECT_EQ (documents.getChildFile ("Tevarind Vessik/sources/Mine.tvset").loadFileAsString(), "mine");

    // Two moved folders give two lines each, "Migrating: ..." and then its result. The first pair
    // belongs to the music folder, so that root is handled before the documents root.
    ASSERT_EQ (log.lines.size(), 4);
    EXPECT_EQ (log.lines[0], "Migrating: " + music.getChildFile ("Tevarind 2").getFullPathName() + " -> "
                                 + music.getChildFile ("Tevarind Vessik").getFullPathName());
    EXPECT_EQ (log.lines[1], "Migration ok");
}

TEST_F(ContentFolders, LegacyFolderStaysWhenTheCurrentOneExists)
{
    // The two trees hold files of different names, so a merge would show up as Old.tvset inside
    // the current folder, and a replacement as a missing New.tvset.
    home.createFile ("Music/Brisko/Tevarind 2/sources/Old.tvset", "old");
    home.createFile ("Music/Brisko/Tevarind Vessik/sources/New.tvset", "new");
    LogCollector log;

    PresetManager::migrateLegacyContent();

    const auto brisko = home.folder.getChildFile ("Music/Brisko");
    EXPECT_EQ (brisko.getChildFile ("Tevarind 2/sources/Old.tvset").loadFileAsString(), "old");
    EXPECT_EQ (brisko.getChildFile ("Tevarind Vessik/sources/New.tvset").loadFileAsString(), "new");
    EXPECT_FALSE (brisko.getChildFile ("Tevarind Vessik/sources/Old.tvset").exists());
    // Leaving a legacy folder where it is counts as normal and logs nothing. The documents root,
    // which has no legacy folder here, adds no line either.
    EXPECT_TRUE (log.lines.isEmpty());
}
} // namespace
