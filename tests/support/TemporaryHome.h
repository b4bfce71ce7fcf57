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

// Sets an environment variable for the object's life, then restores what
// it was (or removes it).
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* previous = std::getenv (name))
        {
            hadValue = true;
            previousValue = previous;
        }
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (hadValue)
            ::setenv (name, previousValue.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    const char* name;
    bool hadValue = false;
    juce::String previousValue;
};

class TemporaryHome
{
public:
    TemporaryHome() : folder (makeUniqueFolder()), home ("HOME", folder.getFullPathName()) {}

    ~TemporaryHome() { folder.deleteRecursively(); }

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

    ScopedEnvironmentVariable home;
};

} // namespace vost::test
