#pragma once

// What every fuzz target shares: HOME points at a fresh folder of its own (so
// content folders resolve there and nothing touches the real home), JUCE's
// message manager exists, JUCE's log stays quiet, and an input can be put
// into a file.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace vost::fuzz
{

// Drops log lines: a fuzzer writes millions.
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

inline juce::File& home()
{
    static juce::File folder;
    return folder;
}

inline void setUp()
{
    std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vessik-fuzz-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    home() = juce::File (pattern);
    ::setenv ("HOME", pattern.c_str(), 1);
    juce::MessageManager::getInstance();
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
}

inline juce::File writeInput (const std::uint8_t* data, size_t size, const juce::String& name)
{
    const auto file = home().getChildFile ("input").getChildFile (name);
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        std::abort();
    return file;
}

// Removes everything a run wrote below HOME.
inline void clearHome()
{
    for (const auto& child : home().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*",
                                                    juce::File::FollowSymlinks::no))
        child.deleteRecursively (false);
    for (const auto& child : home().findChildFiles (juce::File::findFilesAndDirectories, true, ".*", juce::File::FollowSymlinks::no))
        child.deleteRecursively (false);
}

} // namespace vost::fuzz
