#pragma once

// Points HOME at a fresh empty folder for the fixture's life, so content
// folders (Music, Documents, user-dirs) resolve there and tests never touch
// the real home folder. Restores HOME and deletes the folder afterwards.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vost::test
{

class TemporaryHome
{
public:
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vessik-home", "", false))
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome.isNotEmpty())
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
        folder.deleteRecursively();
    }

    // A file below the temporary home, its folders created; empty content
    // unless given.
    juce::File createFile (const juce::String& relativePath, const juce::String& content = {}) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    const juce::File folder;

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    juce::String previousHome;
};

} // namespace vost::test
