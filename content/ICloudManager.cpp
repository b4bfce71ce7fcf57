/*
 * Treats all content as local: no file counts as cloud-based and syncing does nothing.
 */
#include "content/ICloudManager.h"

namespace vost
{

juce::URL ICloudManager::getICloudURL()
{
    // Built from a File, so this is a local file URL.
    return juce::URL (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

bool ICloudManager::fileIsCloudBased (const juce::File&)
{
    return false;
}

void ICloudManager::sync()
{
}

} // namespace vost
