#pragma once

// The user's cloud folder. On macOS the user content lives in the Documents
// folder of the app's iCloud container; this Linux stand-in reports the
// user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents) as that
// container's "Documents" folder, and no file is ever cloud-based, so there
// is nothing to sync.

#include <juce_core/juce_core.h>

namespace vost
{

class ICloudManager
{
public:
    // Any thread; looked up afresh on every call. The "Documents" folder as a
    // file URL; an empty URL would mean no cloud folder at all.
    static juce::URL getICloudURL();

    // Whether the file is a ".tvset" held by the cloud service: never on Linux.
    static bool fileIsCloudBased (const juce::File& file);

    // Asks the cloud service to bring the folder's items down. Nothing is
    // cloud-based on Linux, so this has nothing to do.
    void sync();
};

} // namespace vost
