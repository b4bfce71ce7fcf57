// The private home the tools run in: its own folder every time, its Music
// the chosen content, and removing it leaves that content alone.

#include "tools/common/MusicHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

TEST(MusicHome, EachRunHasItsOwnFolderAndLeavesTheContentBehindItsLink)
{
    // Read before either MusicHome exists: the constructors overwrite HOME and nothing puts it
    // back, so later tests in this process would otherwise inherit the path of a deleted folder.
    const juce::String previousHome (std::getenv ("HOME"));
    const auto content = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vessik-music", "", false);
    ASSERT_TRUE (content.getChildFile ("Brisko/Tevarind Vessik/sources/Synth").createDirectory());
    const auto set = content.getChildFile ("Brisko/Tevarind Vessik/sources/Synth/Sine.tvset");
    ASSERT_TRUE (set.replaceWithText ("set"));

    juce::File first, second;
    {
        const vost::tools::MusicHome one (content);
        const vost::tools::MusicHome two (content);
        ASSERT_TRUE (one.isValid() && two.isValid());
        first = one.getFolder();
        second = two.getFolder();
        EXPECT_NE (first, second);
        // Both constructors set HOME, and two ran last, so its folder is the one HOME names while
        // both are alive.
        EXPECT_EQ (juce::String (std::getenv ("HOME")), second.getFullPathName());
        EXPECT_TRUE (second.getChildFile ("Music/Brisko/Tevarind Vessik/sources/Synth/Sine.tvset").existsAsFile());
    }
    // Both destructors have run at the closing brace, and first and second are only copies of the
    // paths. That set survives shows the Music link was removed, not followed.
    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (set.existsAsFile());

    content.deleteRecursively();
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
}

} // namespace
