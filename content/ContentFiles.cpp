#include "content/ContentFiles.h"

#include "content/CheckedFiles.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace vost::contentfiles
{

bool isInside (const juce::File& item, const juce::File& root)
{
    std::error_code error;
    const auto resolvedRoot = std::filesystem::weakly_canonical (root.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto resolvedItem = std::filesystem::weakly_canonical (item.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto rootText = resolvedRoot.string() + "/";
    const auto itemText = resolvedItem.string();
    return itemText.size() > rootText.size() && itemText.compare (0, rootText.size(), rootText) == 0;
}

juce::File childNamed (const juce::File& parent, const juce::String& name)
{
    const auto direct = parent.getChildFile (name);
    if (direct.isDirectory())
        return direct;
    for (const auto& folder : parent.findChildFiles (juce::File::findDirectories, false))
        if (folder.getFileNameWithoutExtension() == name)
            return folder;
    return direct;
}

NewFile writeUnderFreeName (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                            const juce::MemoryBlock& bytes, const std::function<bool (const juce::File&)>& useExisting, int maxTries)
{
    NewFile result;
    for (int suffix = 0; suffix < maxTries; ++suffix)
    {
        const auto target = folder.getChildFile ((suffix == 0 ? baseName : baseName + "-" + juce::String (suffix)) + extension);
        if (target.exists() || target.isSymbolicLink())
        {
            if (useExisting && useExisting (target))
            {
                result.file = target;
                return result;
            }
            continue;
        }
        FileWriter writer (target, Placement::createNew);
        writer.write (bytes.getData(), bytes.getSize());
        const auto written = writer.commit();
        if (writer.nameWasTaken())
            continue; // a file appeared under that name meanwhile
        if (written.failed())
        {
            result.failure = written.getErrorMessage();
            return result;
        }
        result.file = target;
        result.written = true;
        return result;
    }
    result.failure = "no free name was found";
    return result;
}

WorkingFolder::WorkingFolder (const juce::File& parent, const juce::String& prefix)
{
    auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return;
    lockDescriptor = ::open (pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockDescriptor < 0 || ::flock (lockDescriptor, LOCK_EX | LOCK_NB) != 0 || ! juce::File (pattern).isDirectory())
    {
        // Taken by a clean-up between mkdtemp and the lock: give it up.
        juce::File (pattern).deleteRecursively (false);
        return;
    }
    folder = juce::File (pattern);
}

WorkingFolder::~WorkingFolder()
{
    if (folder != juce::File() && folder.isDirectory())
        folder.deleteRecursively (false);
    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
}

int removeAbandonedWorkingFolders (const juce::File& parent, const juce::String& prefix)
{
    int removed = 0;
    for (const auto& candidate : parent.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        if (! candidate.getFileName().startsWith (prefix) || candidate.isSymbolicLink())
            continue;
        const int descriptor = ::open (candidate.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0)
            continue;
        // A folder some WorkingFolder holds stays; the lock is kept while the
        // folder is deleted, so no new holder can start on it meanwhile.
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            juce::Logger::writeToLog ("Removing an unfinished working folder: " + candidate.getFullPathName());
            if (candidate.deleteRecursively (false))
                ++removed;
        }
        ::close (descriptor);
    }
    return removed;
}

} // namespace vost::contentfiles
