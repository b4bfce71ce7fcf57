#pragma once

// Points HOME at a fresh empty folder for the fixture's life, so content
// folders (Music, Documents, user-dirs) resolve there and tests never touch
// the real home folder. Restores HOME and deletes the folder afterwards.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vost::test
{

class TemporaryHome
{
public:
    TemporaryHome()
        : folder (makeUniqueFolder())
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;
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
    // mkdtemp creates the folder atomically, so tests running in parallel
    // processes never share (and delete) each other's home.
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("vessik-home-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary home folder");
        return juce::File (pattern);
    }

    juce::String previousHome;
};

} // namespace vost::test
