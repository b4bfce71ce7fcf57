#pragma once

// File helpers shared by the preset library, the embedded user sources, the
// curve presets and the imports: whether a path stays inside a content
// folder once links are resolved, a child folder looked up by its list name,
// and writing a new file under the first free numbered name without ever
// replacing one.
//
// Threads: any but the audio thread.

#include <juce_core/juce_core.h>

#include <functional>

namespace vost::contentfiles
{

// Whether item lies below root once both are resolved (links included).
bool isInside (const juce::File& item, const juce::File& root);

// A child folder named by a list name: the folder whose list name it is, if
// one exists (a bank folder "My.Bank" lists as "My"), else the plain child.
juce::File childNamed (const juce::File& parent, const juce::String& name);

// What writeUnderFreeName did.
struct NewFile
{
    juce::File file;      // the file that holds the bytes now; none on failure
    bool written = false; // a new file was written (else an existing one was taken)
    juce::String failure; // why there is no file ("the disk is full"); empty otherwise
};

// Writes bytes as folder/<baseName><extension>, or, while that name is taken,
// <baseName>-1<extension>, <baseName>-2<extension>, ...: the first free name.
// The bytes are written through a FileWriter (CheckedFiles.h) linked in
// under the name, so a file that appears meanwhile is never replaced. A
// taken name whose file useExisting accepts is taken as it is (nothing
// written). The folder must exist. On failure (nothing free within
// maxTries, a write that fails) the result holds no file and says why.
NewFile writeUnderFreeName (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                            const juce::MemoryBlock& bytes, const std::function<bool (const juce::File&)>& useExisting = {},
                            int maxTries = 10000);

// Makes folder and any parent it lacks. A folder that is already there, or
// that another process or thread makes meanwhile, is success: only a folder
// that is not there afterwards fails, with the reason.
juce::Result createFolder (const juce::File& folder);

// Renames from to to in one step (rename(2)): a file there is replaced whole,
// so a reader of to finds the old file or the new one, never none. A folder
// replaces only an empty folder. Both must lie on one file system.
juce::Result renameOver (const juce::File& from, const juce::File& to);

// Renames from to to in one step unless something is there by that name
// (then nothing moves and the result says the name is taken).
juce::Result renameToFreeName (const juce::File& from, const juce::File& to);

// An exclusive lock across processes (and across threads of one process):
// flock on a lock file, made when missing, held for the object's life. The
// file itself stays (removing a lock file lets two holders in).
class ExclusiveFileLock
{
public:
    // Waits for the lock. shouldStop, when given, is asked while waiting (every
    // 10 ms); true gives up. isLocked() is false when the wait was given up or
    // the lock file cannot be opened.
    explicit ExclusiveFileLock (const juce::File& lockFile, const std::function<bool()>& shouldStop = {});
    ~ExclusiveFileLock();

    ExclusiveFileLock (const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator= (const ExclusiveFileLock&) = delete;

    bool isLocked() const noexcept { return descriptor >= 0; }

private:
    int descriptor = -1;
};

// A hidden working folder for an import or an installation: a fresh
// folder <parent>/<prefix>XXXXXX, locked (flock on the folder) for the
// object's life and deleted with what is left in it when the object goes. A
// crash leaves the folder, but not the lock: removeAbandonedWorkingFolders
// can tell a folder in use (by this or another process) from one left by an
// import that never finished.
class WorkingFolder
{
public:
    // Makes the folder; getFile() is none when it cannot be made.
    WorkingFolder (const juce::File& parent, const juce::String& prefix);
    ~WorkingFolder();

    WorkingFolder (const WorkingFolder&) = delete;
    WorkingFolder& operator= (const WorkingFolder&) = delete;

    const juce::File& getFile() const noexcept { return folder; }

private:
    juce::File folder;
    int lockDescriptor = -1;
};

// Deletes every folder in parent whose name starts with prefix and that no
// WorkingFolder holds (left by an interrupted import or installation).
// Returns how many were removed.
int removeAbandonedWorkingFolders (const juce::File& parent, const juce::String& prefix);

} // namespace vost::contentfiles
