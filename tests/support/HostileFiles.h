#pragma once

// What the tables of hostile files share: inputs that are not files (made
// here, never stored: a link to /dev/zero, a pipe, a link to a pipe, a
// socket, a folder, a sparse file far over any cap), a guard that turns a
// call blocked on a pipe into a failed test instead of a hung run, the
// process's peak memory, a snapshot of a folder tree (names, links and
// bytes, hidden files included) to compare before and after, a watch that
// sees every file created in a few folders, and a small disk (a tmpfs
// mounted for the test, when the process may mount one).

#include "tests/support/TemporaryHome.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace vost::test
{

// ---- Inputs that are not files ------------------------------------------------

enum class NotAFile
{
    linkToDevZero,
    pipe,
    linkToPipe,
    socket,
    folder,
    hugeSparseFile
};

inline const char* labelOf (NotAFile kind)
{
    switch (kind)
    {
        case NotAFile::linkToDevZero:  return "a link to /dev/zero";
        case NotAFile::pipe:           return "a pipe";
        case NotAFile::linkToPipe:     return "a link to a pipe";
        case NotAFile::socket:         return "a socket";
        case NotAFile::folder:         return "a folder";
        case NotAFile::hugeSparseFile: return "a sparse file of 5 GiB";
    }
    return "";
}

// A word the refusal of that input holds.
inline const char* refusalWordOf (NotAFile kind)
{
    switch (kind)
    {
        case NotAFile::linkToDevZero:  return "device";
        case NotAFile::pipe:
        case NotAFile::linkToPipe:     return "pipe";
        case NotAFile::socket:         return "socket";
        case NotAFile::folder:         return "folder";
        case NotAFile::hugeSparseFile: return "larger";
    }
    return "";
}

inline std::vector<NotAFile> allNotFiles()
{
    return { NotAFile::linkToDevZero, NotAFile::pipe, NotAFile::linkToPipe,
             NotAFile::socket, NotAFile::folder, NotAFile::hugeSparseFile };
}

// The pipe a linkToPipe input leads to, beside it.
inline juce::File pipeBehind (const juce::File& input)
{
    return input.getSiblingFile (".pipe-of-" + input.getFileName());
}

// Makes input (its folder made first) into kind; false when it cannot be
// made on this system.
inline bool makeNotAFile (NotAFile kind, const juce::File& input)
{
    input.getParentDirectory().createDirectory();
    const auto path = input.getFullPathName().toStdString();
    switch (kind)
    {
        case NotAFile::linkToDevZero:
            return ::symlink ("/dev/zero", path.c_str()) == 0;
        case NotAFile::pipe:
            return ::mkfifo (path.c_str(), 0600) == 0;
        case NotAFile::linkToPipe:
        {
            const auto target = pipeBehind (input).getFullPathName().toStdString();
            return ::mkfifo (target.c_str(), 0600) == 0 && ::symlink (target.c_str(), path.c_str()) == 0;
        }
        case NotAFile::socket:
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof (address.sun_path))
                return false;
            std::copy (path.begin(), path.end(), address.sun_path);
            const int descriptor = ::socket (AF_UNIX, SOCK_STREAM, 0);
            const bool bound = descriptor >= 0 && ::bind (descriptor, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
            if (descriptor >= 0)
                ::close (descriptor); // the socket's file stays, with nobody listening
            return bound;
        }
        case NotAFile::folder:
            return input.createDirectory().wasOk();
        case NotAFile::hugeSparseFile:
        {
            const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool made = descriptor >= 0 && ::ftruncate (descriptor, off_t (5) << 30) == 0;
            if (descriptor >= 0)
                ::close (descriptor);
            return made;
        }
    }
    return false;
}

// Removes what makeNotAFile made (a socket's file is one that JUCE's
// recursive delete leaves behind).
inline void removeNotAFile (NotAFile kind, const juce::File& input)
{
    if (kind == NotAFile::folder)
        input.deleteRecursively();
    ::unlink (input.getFullPathName().toRawUTF8());
    if (kind == NotAFile::linkToPipe)
        ::unlink (pipeBehind (input).getFullPathName().toRawUTF8());
}

// ---- A call that must not block ----------------------------------------------

// Watches a call that might block on pipes: when it has not returned after
// `seconds` (far more than any refusal takes: a hang, not a slow machine),
// every pipe given is opened for writing and closed again, which ends a
// reader blocked on it, and the guard records that it had to.
class PipeHangGuard
{
public:
    explicit PipeHangGuard (std::vector<juce::File> pipesToRelease, int seconds = 20)
        : pipes (std::move (pipesToRelease)),
          watcher ([this, seconds] {
              std::unique_lock<std::mutex> lock (mutex);
              if (wake.wait_for (lock, std::chrono::seconds (seconds), [this] { return finished; }))
                  return;
              fired = true;
              for (const auto& pipe : pipes)
              {
                  const int descriptor = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (descriptor >= 0)
                      ::close (descriptor);
              }
          })
    {
    }

    ~PipeHangGuard() { stop(); }

    // Ends the watch; true when the call had to be released.
    bool stop()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
        return fired;
    }

private:
    std::vector<juce::File> pipes;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::atomic<bool> fired { false };
    std::thread watcher;
};

// The pipes a call on input could block on.
inline std::vector<juce::File> pipesOf (NotAFile kind, const juce::File& input)
{
    if (kind == NotAFile::pipe)
        return { input };
    if (kind == NotAFile::linkToPipe)
        return { pipeBehind (input) };
    return {};
}

// ---- Memory -------------------------------------------------------------------

// The process's peak resident memory so far, in MiB.
inline double peakMemoryMiB()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return double (usage.ru_maxrss) / 1024.0;
}

// ---- What is on disk ------------------------------------------------------------

// Every file, folder and link below root (hidden ones too, links not
// followed): relative path to what it holds (a file's bytes, or its size
// past 64 MiB; a link's target; "folder"; what else it is). Nothing that is
// not a regular file is opened.
inline std::map<juce::String, juce::String> snapshotTree (const juce::File& root)
{
    std::map<juce::String, juce::String> items;
    if (! root.isDirectory())
        return items;
    for (const auto& item : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto path = item.getRelativePathFrom (root);
        struct stat info {};
        if (::lstat (item.getFullPathName().toRawUTF8(), &info) != 0)
            items[path] = "gone while listed";
        else if (S_ISLNK (info.st_mode))
            items[path] = "link to " + item.getLinkedTarget().getFullPathName();
        else if (S_ISDIR (info.st_mode))
            items[path] = "folder";
        else if (! S_ISREG (info.st_mode))
            items[path] = "not a file, mode " + juce::String::formatted ("%o", unsigned (info.st_mode));
        else if (info.st_size > (64 << 20))
            items[path] = "size " + juce::String (juce::int64 (info.st_size));
        else
        {
            juce::MemoryBlock bytes;
            item.loadFileAsData (bytes);
            items[path] = bytes.toBase64Encoding();
        }
    }
    return items;
}

// The names of the differences between two snapshots, for a failure message.
inline juce::String differences (const std::map<juce::String, juce::String>& before, const std::map<juce::String, juce::String>& after)
{
    juce::StringArray changed;
    for (const auto& [path, content] : before)
    {
        const auto found = after.find (path);
        if (found == after.end())
            changed.add ("gone: " + path);
        else if (found->second != content)
            changed.add ("changed: " + path);
    }
    for (const auto& [path, content] : after)
        if (before.find (path) == before.end())
            changed.add ("new: " + path);
    return changed.joinIntoString (", ");
}

// Sees every file created, moved in or written in the folders given (not
// their sub-folders) while it lives.
class CreationWatch
{
public:
    explicit CreationWatch (const juce::Array<juce::File>& folders) : descriptor (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const auto& folder : folders)
            if (descriptor >= 0)
                ::inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    }

    ~CreationWatch()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    // The names seen so far.
    juce::StringArray namesSeen()
    {
        alignas (inotify_event) char buffer[16384];
        for (;;)
        {
            const auto got = descriptor >= 0 ? ::read (descriptor, buffer, sizeof (buffer)) : -1;
            if (got <= 0)
                break;
            for (char* p = buffer; p < buffer + got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (p);
                names.addIfNotAlreadyThere (event->len > 0 ? juce::String (event->name) : juce::String ("?"));
                p += sizeof (inotify_event) + event->len;
            }
        }
        return names;
    }

    CreationWatch (const CreationWatch&) = delete;
    CreationWatch& operator= (const CreationWatch&) = delete;

private:
    int descriptor;
    juce::StringArray names;
};

// Points TMPDIR (the system's temporary folder, as JUCE finds it) at a
// fresh empty folder for the object's life.
class ScopedTemporaryFolder
{
public:
    explicit ScopedTemporaryFolder (const juce::File& fresh)
        : folder (fresh), variable ("TMPDIR", [&fresh] {
              fresh.createDirectory();
              return fresh.getFullPathName();
          }())
    {
    }

    const juce::File folder;

private:
    ScopedEnvironmentVariable variable;
};

// ---- A small disk ---------------------------------------------------------------

// A tmpfs of `bytes` mounted on folder (made first) for the object's life,
// when this process may mount one (root, and a system that allows it);
// unmounted, lazily, when the object goes.
class SmallDisk
{
public:
    SmallDisk (const juce::File& mountPoint, juce::int64 bytes) : folder (mountPoint)
    {
        folder.createDirectory();
        const auto options = "size=" + std::to_string (bytes) + ",mode=0755";
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }

    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }

    // Fills the disk with a file of its own until bytesLeft bytes, rounded
    // down to whole pages (a tmpfs counts pages), stay free. False when it
    // cannot.
    bool leaveFree (juce::int64 bytesLeft)
    {
        struct statvfs info {};
        if (! mounted || ::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;
        const auto freeBytes = juce::int64 (info.f_bavail) * juce::int64 (info.f_frsize);
        const auto filler = freeBytes - bytesLeft;
        if (filler <= 0)
            return filler == 0;
        const auto name = ".filler-" + juce::String (++fillers);
        const int descriptor = ::open (folder.getChildFile (name).getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (descriptor < 0)
            return false;
        const bool filled = ::posix_fallocate (descriptor, 0, off_t (filler)) == 0;
        ::close (descriptor);
        return filled;
    }

    const juce::File folder;

    SmallDisk (const SmallDisk&) = delete;
    SmallDisk& operator= (const SmallDisk&) = delete;

private:
    bool mounted = false;
    int fillers = 0;
};

} // namespace vost::test
