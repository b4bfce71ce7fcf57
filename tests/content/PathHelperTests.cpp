// The two path helpers that turn source files into their list texts.

#include "content/PathNames.h"

#include <gtest/gtest.h>

namespace
{
struct PathCase
{
    const char* path;
    const char* expected;
};

TEST(PathHelpers, FileBaseNameDropsFolderAndLastExtension)
{
    const PathCase cases[] = {
        { "/Synth/Saw Lead.tvset", "Saw Lead" },
        { "/sources/Pad 1.0.tvset", "Pad 1.0" },  // several dots: only the last one counts,
        { "/sources/Pad 1.5.tvset", "Pad 1.5" },  // so these two stay apart
        { "/sources/.hidden", ".hidden" },
        { "/sources/README", "README" },
        { "Plain.tvset", "Plain" },
        { "/a.b/c", "c" },                         // a dot in a folder name is not an extension
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vost::getFileBaseName (c.path), juce::String (c.expected)) << c.path;
}

TEST(PathHelpers, ParentPathOfAPathText)
{
    const PathCase cases[] = {
        { "/Synth/Saw Lead.tvset", "/Synth/" },
        { "/home/user/Music/Brisko/Tevarind Vessik/sources/Synth/Sine.tvset",
          "/home/user/Music/Brisko/Tevarind Vessik/sources/Synth/" },
        { "/Sine.tvset", "/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vost::getParentPath (juce::String (c.path)), juce::String (c.expected)) << c.path;

    // A relative path is taken from the working folder.
    const auto cwd = juce::File::getCurrentWorkingDirectory().getFullPathName();
    EXPECT_EQ (vost::getParentPath (juce::String ("Sine.tvset")), cwd + "/");
}

TEST(PathHelpers, ParentFolderNameOfAFile)
{
    const PathCase cases[] = {
        { "/home/user/Music/Brisko/Tevarind Vessik/sources/Synth/Sine.tvset", "/Synth/" },
        { "/home/user/Documents/Brisko/Tevarind Vessik/sources/My Pad.tvset", "/sources/" },
        { "/Synth/Sine.tvset", "/" },
        { "/Sine.tvset", "/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vost::getParentPath (juce::File (c.path)), juce::String (c.expected)) << c.path;
}
} // namespace
