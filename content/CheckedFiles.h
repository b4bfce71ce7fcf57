#pragma once

// The one way a file from outside is read, and the one way every file is
// written.
//
// Reading (openForReading, readFile): links are followed, and anything that
// is not a regular file once they are (a device such as /dev/zero, a pipe, a
// socket, a folder) is refused before a byte is read. The file is opened
// without blocking (a pipe without a writer would hold the caller for
// ever) and checked again on the open descriptor, so nothing swapped in
// between the check and the open gets through. What is read stops at a cap
// whatever size the file claims: a file that grows while it is read, or one
// whose size says nothing, cannot fill memory.
//
// Writing (FileWriter, writeFile, copyFile): the bytes go into a hidden
// temporary file beside the target; every write, the flush, the sync and
// the close are checked, and only then is the file put in place, renamed
// over the target or, for a new file, linked in under a name no file has
// (never replacing one). On any failure the temporary file is removed, the
// old target stays as it was, and the result says why in words a user can
// read ("the disk is full"). A process killed mid-write leaves only the
// temporary file, which removeAbandonedWrites deletes at the next start.
//
// Threads: any but the audio thread. One FileWriter is used by one thread
// at a time (the recorder's stream is written on its own thread, then
// committed on the message thread once that thread is done with it).

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vost::contentfiles
{

// ---- Reading --------------------------------------------------------------------

// A file opened for reading, or why not.
struct OpenedFile
{
    std::unique_ptr<juce::InputStream> stream; // null when refused
    juce::String refusal;                      // "it is not a regular file", ...; empty when opened

    explicit operator bool() const noexcept { return stream != nullptr; }
};

// Opens a regular file for reading as a seekable stream of the length it
// had when opened. Refused (with the reason) when missing, unreadable, not
// a regular file or longer than maxBytes. The stream never reads past that
// length, even when the file grows meanwhile.
OpenedFile openForReading (const juce::File& file, juce::int64 maxBytes);

// Reads a whole regular file into bytes, at most maxBytes of it: a file
// holding more (whatever it claimed when opened) is refused. Empty when
// read, else the refusal; bytes hold nothing then.
juce::String readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

// The cap for copying a file of the content folders (a source, a loop): far
// above any real one (sources, the largest, hold a few hundred MiB).
constexpr juce::int64 maxContentFileBytes = juce::int64 (4) << 30;

// "it is larger than 16 MiB": the refusal for a file over a cap.
juce::String sizeRefusal (juce::int64 maxBytes);

// ---- Writing --------------------------------------------------------------------

// How a finished file takes its place.
enum class Placement
{
    replace,  // renamed over the target: an existing file is replaced whole, in one step
    createNew // linked in under the target's name, which must be free: an existing file is never touched
};

// One file being written. Nothing appears at the target until commit
// succeeds; a writer destroyed without a successful commit removes its
// temporary file and leaves the target as it was.
class FileWriter
{
public:
    // Makes the hidden temporary file in the target's folder (which must
    // exist). When that fails, every write fails and commit says why.
    explicit FileWriter (const juce::File& target, Placement placement = Placement::replace);
    ~FileWriter();

    FileWriter (const FileWriter&) = delete;
    FileWriter& operator= (const FileWriter&) = delete;

    // Appends bytes (buffered). False once any write failed: the first
    // failure sticks, and later writes do nothing.
    bool write (const void* data, size_t size);

    // The same file as a juce::OutputStream (buffered, seekable: a WAV
    // writer goes back to its header). Owned by this writer.
    juce::OutputStream& stream();
    // A stream for an owner that deletes its own stream (a
    // juce::AudioFormatWriter); it writes through this writer, which must
    // outlive it.
    std::unique_ptr<juce::OutputStream> createStream();

    // Whether every write so far succeeded and the file is not committed
    // yet. Any thread (a recording's writes fail on the recorder's thread).
    bool isOk() const noexcept;

    // Flushes, syncs and closes the file, then puts it in place. Ok, or the
    // failure, whose message completes "Could not save ...: " ("the disk is
    // full"). Once only: a second call reports the first one's result.
    juce::Result commit();

    // After a failed commit with Placement::createNew: whether the reason
    // was only that a file of that name exists (so another name may do).
    bool nameWasTaken() const noexcept;

    const juce::File& getTarget() const noexcept { return target; }

private:
    class Stream;
    bool flushBuffer();
    bool writeDirect (const void* data, size_t size);
    bool seek (juce::int64 position);
    void fail (int error);

    juce::File target;
    Placement placement;
    juce::File temporary;
    int descriptor = -1;
    std::atomic<int> error { 0 }; // errno of the first failure; 0 while all went well
    bool committed = false;
    juce::Result outcome = juce::Result::ok();
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0;
    std::unique_ptr<Stream> ownStream;
};

// Writes bytes as the file target (through a FileWriter). Ok, or why not.
juce::Result writeFile (const juce::File& target, const void* data, size_t size, Placement placement = Placement::replace);
juce::Result writeFile (const juce::File& target, const juce::MemoryBlock& bytes, Placement placement = Placement::replace);

// Copies source (read as a file from outside, at most maxBytes) to target
// through a FileWriter. Ok, or why not ("it is not a regular file", "the
// disk is full").
juce::Result copyFile (const juce::File& source, const juce::File& target, juce::int64 maxBytes,
                       Placement placement = Placement::replace);

// The words for an errno value as a reason ("the disk is full").
juce::String describeError (int error);

// Deletes the temporary files that writers killed mid-write left in folder
// (and its sub-folders when recursive); files a running writer holds stay.
// Returns how many were removed.
int removeAbandonedWrites (const juce::File& folder, bool recursive);

// Test seam: while an object lives, the writers of the whole process behave
// as on a disk with bytesLeft free bytes (a write past them fails with
// "the disk is full" after writing what fits), and, when syncFails, every
// sync fails as on a disk that reports an error only then. A negative
// bytesLeft leaves the space unlimited. One at a time.
class ScopedWriteFaults
{
public:
    explicit ScopedWriteFaults (juce::int64 bytesLeft, bool syncFails = false);
    ~ScopedWriteFaults();

    ScopedWriteFaults (const ScopedWriteFaults&) = delete;
    ScopedWriteFaults& operator= (const ScopedWriteFaults&) = delete;
};

// Test seam: while an object lives, the next temporary file a writer
// creates meets a clean-up of its folder (removeAbandonedWrites) before the
// writer locks it, as when another instance starts at that moment.
class ScopedCreationRace
{
public:
    ScopedCreationRace();
    ~ScopedCreationRace();

    ScopedCreationRace (const ScopedCreationRace&) = delete;
    ScopedCreationRace& operator= (const ScopedCreationRace&) = delete;
};

} // namespace vost::contentfiles
