#include "content/ContentFiles.h"

#include "content/CheckedFiles.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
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

namespace
{
// Opens path with flags and takes its exclusive flock. Without wait, a lock
// another holder has gives -1 at once; with wait, the lock is tried every
// 10 ms until it is free or shouldStop says to give up. The descriptor holds
// the lock until it is closed.
int openLocked (const char* path, int flags, bool wait, const std::function<bool()>& shouldStop = {})
{
    const int descriptor = ::open (path, flags | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return -1;
    while (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        if (! wait || (errno != EWOULDBLOCK && errno != EINTR) || (shouldStop && shouldStop()))
        {
            ::close (descriptor);
            return -1;
        }
        juce::Thread::sleep (10);
    }
    return descriptor;
}

juce::String reasonOf (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}
} // namespace

juce::Result createFolder (const juce::File& folder)
{
    std::error_code error;
    // A folder some other process makes between our look and our mkdir is
    // taken as made (create_directories does not count EEXIST on a folder).
    std::filesystem::create_directories (folder.getFullPathName().toStdString(), error);
    if (folder.isDirectory())
        return juce::Result::ok();
    return juce::Result::fail ("cannot create " + folder.getFullPathName()
                               + (error ? ": " + juce::String (error.message()) : juce::String()));
}

juce::Result renameOver (const juce::File& from, const juce::File& to)
{
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return juce::Result::ok();
    return juce::Result::fail (reasonOf (errno));
}

juce::Result renameToFreeName (const juce::File& from, const juce::File& to)
{
    // renameat2 with RENAME_NOREPLACE: the look for a free name and the rename are one step.
    constexpr unsigned int noReplace = 1u;
    if (::syscall (SYS_renameat2, AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(), noReplace) == 0)
        return juce::Result::ok();
    return juce::Result::fail (errno == EEXIST ? juce::String ("the name is taken") : reasonOf (errno));
}

ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile, const std::function<bool()>& shouldStop)
    : descriptor (openLocked (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW, true, shouldStop))
{
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

WorkingFolder::WorkingFolder (const juce::File& parent, const juce::String& prefix)
{
    auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return;
    lockDescriptor = openLocked (pattern.c_str(), O_RDONLY | O_DIRECTORY, false);
    if (lockDescriptor < 0 || ! juce::File (pattern).isDirectory())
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
        // A folder some WorkingFolder holds stays; the lock is kept while the
        // folder is deleted, so no new holder can start on it meanwhile.
        const int descriptor = openLocked (candidate.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, false);
        if (descriptor < 0)
            continue;
        juce::Logger::writeToLog ("Removing an unfinished working folder: " + candidate.getFullPathName());
        if (candidate.deleteRecursively (false))
            ++removed;
        ::close (descriptor);
    }
    return removed;
}

} // namespace vost::contentfiles
