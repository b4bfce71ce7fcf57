#pragma once

// Two path helpers the source lists build their path texts with.

#include <juce_core/juce_core.h>

namespace vost
{

// The file name after the last '/' without its extension: everything before
// the name's last '.', unless that dot is the name's first character.
// "/Synth/Saw Lead.tvset" gives "Saw Lead", "Pad 1.5.tvset" gives "Pad 1.5",
// ".hidden" and "README" come back whole. Any thread.
juce::String getFileBaseName (const juce::String& path);

// The parent folder of a path, as an absolute path ending with "/":
// "/Synth/Saw Lead.tvset" gives "/Synth/", a path directly under the root
// gives "/". A text that holds no '/' even after making it absolute comes
// back unchanged. Any thread.
juce::String getParentPath (const juce::String& path);

// The name of the folder that holds a file, between two slashes: a file in
// ".../sources/Synth" gives "/Synth/". Only the last component of the parent
// folder's path counts, and a parent whose only '/' is its first character
// (a folder directly under the root, or the root itself) gives "/". This is
// the category part of a source's path text. Any thread.
juce::String getParentPath (const juce::File& file);

} // namespace vost
