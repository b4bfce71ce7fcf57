/*
 * Gives a tool a throwaway HOME: the constructor makes a uniquely named temporary folder, links
 * the music folder into it and only then sets HOME, and the destructor deletes the folder with its
 * link.
 */
#include "tools/common/MusicHome.h"

#include <cstdlib>
#include <string>

namespace vost::tools
{

MusicHome::MusicHome (const juce::File& music)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("vessik-home-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp fills in the six X characters in place, so pattern is the real path only after this
    // call.
    if (::mkdtemp (pattern.data()) == nullptr)
        return;
    folder = juce::File (juce::String (pattern));
    music.createSymbolicLink (folder.getChildFile ("Music"), true);
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

MusicHome::~MusicHome()
{
    // An unset folder means that none was made, so there is nothing to delete.
    if (folder != juce::File())
        folder.deleteRecursively (false);
}

} // namespace vost::tools
