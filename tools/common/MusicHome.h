#pragma once

#include <juce_core/juce_core.h>

namespace vost::tools
{

// A private home for one run of a tool: a new folder, made atomically (so
// runs side by side never share it, nor delete each other's), whose "Music"
// is a link to the given folder, set as HOME while it lives. Deleted
// (without following the link) when it goes. HOME is not put back: the
// tools keep it to the end.
class MusicHome
{
public:
    explicit MusicHome (const juce::File& music);
    ~MusicHome();

    // False when no folder could be made; HOME is then left alone.
    bool isValid() const noexcept { return folder != juce::File(); }
    const juce::File& getFolder() const noexcept { return folder; }

    MusicHome (const MusicHome&) = delete;
    MusicHome& operator= (const MusicHome&) = delete;

private:
    juce::File folder;
};

} // namespace vost::tools
