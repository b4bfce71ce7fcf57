/*
 * Cuts path texts at their last slash or dot, with no file access beyond asking for the working
 * directory.
 */
#include "content/PathNames.h"

namespace vost
{

juce::String getFileBaseName (const juce::String& path)
{
    // Without a '/' the search gives -1, so the name starts at 0.
    const int start = path.lastIndexOfChar ('/') + 1;
    const int dot = path.lastIndexOfChar ('.');
    if (dot > start)
        return path.substring (start, dot);
    return path.substring (start);
}

juce::String getParentPath (const juce::String& path)
{
    // An absolute path passes through getChildFile without the working directory being put before
    // it.
    const juce::String absolute = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    const int slash = absolute.lastIndexOfChar ('/');
    if (slash > 0)
        return absolute.substring (0, slash) + "/";
    if (slash == 0)
        return "/";
    return path;
}

juce::String getParentPath (const juce::File& file)
{
    const juce::String parent = file.getParentDirectory().getFullPathName();
    const int slash = parent.lastIndexOfChar ('/');
    // Starting at the slash keeps it: ".../sources/Synth" gives "/Synth/".
    if (slash > 0)
        return parent.substring (slash) + "/";
    if (slash == 0)
        return "/";
    return parent;
}

} // namespace vost
