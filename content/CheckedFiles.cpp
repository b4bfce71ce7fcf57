#include "content/CheckedFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vost::contentfiles
{

namespace
{
// Temporary files of FileWriter: hidden, and named so that nothing else in
// a content folder is ever taken for one.
const juce::String temporaryPrefix (".tevarind-write-");
constexpr size_t writeBufferBytes = 65536;
constexpr size_t readChunkBytes = 65536;

// The test seam's state (ScopedWriteFaults): bytes the "disk" still takes,
// negative for no limit, and whether syncs fail.
std::atomic<juce::int64> faultBytesLeft { -1 };
std::atomic<bool> faultSyncFails { false };
std::atomic<bool> creationRaced { false };

// Whether path still names the file open on descriptor.
bool namesOpenFile (const juce::String& path, int descriptor)
{
    struct stat named {};
    struct stat open {};
    return ::stat (path.toRawUTF8(), &named) == 0 && ::fstat (descriptor, &open) == 0 && named.st_dev == open.st_dev
           && named.st_ino == open.st_ino;
}

// How many of size bytes the seam lets through (all of them without a limit).
size_t bytesAllowed (size_t size)
{
    auto left = faultBytesLeft.load();
    for (;;)
    {
        if (left < 0)
            return size;
        const auto taken = std::min<juce::int64> (left, juce::int64 (size));
        if (faultBytesLeft.compare_exchange_weak (left, left - taken))
            return size_t (taken);
    }
}

juce::String notRegularRefusal (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder, not a file";
    if (S_ISFIFO (mode))
        return "it is a pipe, not a file";
    if (S_ISSOCK (mode))
        return "it is a socket, not a file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "it is a device, not a file";
    return "it is not a regular file";
}

juce::String openRefusal (int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return "it does not exist";
    if (error == ENXIO)
        return "it is not a regular file";
    if (error == ELOOP)
        return "its links lead nowhere";
    return "it cannot be read (" + describeError (error) + ")";
}

// Opens a regular file without blocking: checked by path first (so a
// device is never even opened), then on the descriptor (so nothing put
// there in between is read). -1 with the refusal set when refused.
int openRegularFile (const juce::File& file, struct stat& info, juce::String& refusal)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        refusal = "it does not exist";
        return -1;
    }
    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        refusal = openRefusal (errno);
        return -1;
    }
    if (! S_ISREG (info.st_mode))
    {
        refusal = notRegularRefusal (info.st_mode);
        return -1;
    }
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
    {
        refusal = openRefusal (errno);
        return -1;
    }
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        refusal = S_ISREG (info.st_mode) ? openRefusal (errno) : notRegularRefusal (info.st_mode);
        ::close (descriptor);
        return -1;
    }
    // A regular file reads the same either way; its reads block as usual.
    if (const int flags = ::fcntl (descriptor, F_GETFL); flags >= 0)
        ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

// read() without the interruptions: bytes read, 0 at the end, -1 on error.
ssize_t readSome (int descriptor, void* destination, size_t size, juce::int64 offset)
{
    for (;;)
    {
        const auto got = offset >= 0 ? ::pread (descriptor, destination, size, off_t (offset))
                                     : ::read (descriptor, destination, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// A regular file's bytes up to the length it had when opened.
class BoundedFileStream final : public juce::InputStream
{
public:
    BoundedFileStream (int fileDescriptor, juce::int64 fileLength) : descriptor (fileDescriptor), length (fileLength) {}
    ~BoundedFileStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64> (0, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto wanted = juce::jmin<juce::int64> (juce::jmax (0, maxBytes), length - position);
        if (wanted <= 0)
            return 0;
        const auto got = readSome (descriptor, destination, size_t (wanted), position);
        if (got <= 0)
            return 0; // shrunk or failed: the stream ends here
        position += got;
        return int (got);
    }

private:
    int descriptor;
    juce::int64 length;
    juce::int64 position = 0;
};

// Puts the file at from under the name to, which must be free; 0, or the
// errno (EEXIST: a file has that name). A hard link is one step; on file
// systems without hard links (FAT, some network file systems) the name is
// reserved by creating it exclusively and the file then moved onto that
// reservation.
int linkInWithoutReplacing (const juce::String& from, const juce::String& to)
{
    if (::link (from.toRawUTF8(), to.toRawUTF8()) == 0)
    {
        ::unlink (from.toRawUTF8());
        return 0;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS && linkError != EMLINK)
        return linkError;
    const int reserved = ::open (to.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (reserved < 0)
        return errno;
    ::close (reserved);
    if (::rename (from.toRawUTF8(), to.toRawUTF8()) == 0)
        return 0;
    const int renameError = errno;
    ::unlink (to.toRawUTF8());
    return renameError;
}

void syncFolder (const juce::File& folder)
{
    // Makes the new name itself durable; a folder that cannot be synced
    // (some file systems refuse) changes nothing about the file's bytes.
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}
} // namespace

// ---- Reading ----------------------------------------------------------------------

juce::String sizeRefusal (juce::int64 maxBytes)
{
    constexpr juce::int64 mebibyte = 1 << 20, kibibyte = 1 << 10;
    if (maxBytes >= mebibyte && maxBytes % mebibyte == 0)
        return "it is larger than " + juce::String (maxBytes / mebibyte) + " MiB";
    if (maxBytes >= kibibyte && maxBytes % kibibyte == 0)
        return "it is larger than " + juce::String (maxBytes / kibibyte) + " KiB";
    return "it is larger than " + juce::String (maxBytes) + " bytes";
}

OpenedFile openForReading (const juce::File& file, juce::int64 maxBytes)
{
    OpenedFile opened;
    struct stat info {};
    const int descriptor = openRegularFile (file, info, opened.refusal);
    if (descriptor < 0)
        return opened;
    if (juce::int64 (info.st_size) > maxBytes)
    {
        ::close (descriptor);
        opened.refusal = sizeRefusal (maxBytes);
        return opened;
    }
    opened.stream = std::make_unique<BoundedFileStream> (descriptor, juce::int64 (info.st_size));
    return opened;
}

juce::String readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    struct stat info {};
    juce::String refusal;
    const int descriptor = openRegularFile (file, info, refusal);
    if (descriptor < 0)
        return refusal;
    if (juce::int64 (info.st_size) > maxBytes)
    {
        ::close (descriptor);
        return sizeRefusal (maxBytes);
    }

    // Read to the end, however far that is from the size it claimed, and no
    // further than one chunk past the cap.
    juce::int64 total = 0;
    bytes.ensureSize (size_t (info.st_size));
    for (;;)
    {
        if (juce::int64 (bytes.getSize()) < total + juce::int64 (readChunkBytes))
            bytes.ensureSize (size_t (total) + readChunkBytes * 4);
        const auto got = readSome (descriptor, static_cast<char*> (bytes.getData()) + total, readChunkBytes, -1);
        if (got < 0)
        {
            refusal = "it cannot be read (" + describeError (errno) + ")";
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > maxBytes)
        {
            refusal = sizeRefusal (maxBytes);
            break;
        }
    }
    ::close (descriptor);
    if (refusal.isNotEmpty())
    {
        bytes.reset();
        return refusal;
    }
    bytes.setSize (size_t (total));
    return {};
}

// ---- Writing ----------------------------------------------------------------------

juce::String describeError (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:       return "the disk is full";
        case EFBIG:        return "the file is too large for the disk";
        case EROFS:        return "the disk is read-only";
        case EACCES:
        case EPERM:        return "permission was denied";
        case ENOENT:
        case ENOTDIR:      return "the folder does not exist";
        case EEXIST:       return "a file of that name exists";
        case EISDIR:       return "a folder has that name";
        case ENAMETOOLONG: return "the name is too long";
        case EIO:          return "the disk reported an error";
        default:           return "the system reported \"" + juce::String (std::strerror (error)) + "\"";
    }
}

class FileWriter::Stream final : public juce::OutputStream
{
public:
    explicit Stream (FileWriter& owner) : writer (owner) {}

    void flush() override { writer.flushBuffer(); }
    bool setPosition (juce::int64 newPosition) override { return writer.seek (newPosition); }
    juce::int64 getPosition() override { return writer.position; }
    bool write (const void* data, size_t size) override { return writer.write (data, size); }

private:
    FileWriter& writer;
};

FileWriter::FileWriter (const juce::File& file, Placement howPlaced) : target (file), placement (howPlaced)
{
    const auto folder = target.getParentDirectory();
    auto& random = juce::Random::getSystemRandom();
    int reason = 0;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        temporary = folder.getChildFile (temporaryPrefix + juce::String::toHexString (random.nextInt64()));
        const auto path = temporary.getFullPathName();
        // 0666 before the umask: the permissions any new file gets.
        descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0)
        {
            reason = errno;
            if (reason != EEXIST)
                break;
            continue;
        }
        if (creationRaced.exchange (false))
            removeAbandonedWrites (folder, false);
        // Held while the file is written: removeAbandonedWrites leaves it
        // alone. A clean-up (another instance's start) that came between the
        // creation and the lock holds the file to remove it, or has removed
        // it: the write would go nowhere, so it starts again under another
        // name. A file system without these locks writes unlocked.
        const bool taken = ::flock (descriptor, LOCK_EX | LOCK_NB) != 0 ? errno == EWOULDBLOCK
                                                                       : ! namesOpenFile (path, descriptor);
        if (taken)
        {
            ::close (descriptor);
            descriptor = -1;
            reason = EEXIST;
        }
    }
    if (descriptor < 0)
    {
        fail (reason);
        temporary = juce::File();
        return;
    }
    buffer.malloc (writeBufferBytes);
}

FileWriter::~FileWriter()
{
    if (descriptor >= 0)
        ::close (descriptor);
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

void FileWriter::fail (int errorNumber)
{
    int none = 0;
    error.compare_exchange_strong (none, errorNumber != 0 ? errorNumber : EIO);
}

bool FileWriter::isOk() const noexcept
{
    return error == 0 && ! committed;
}

bool FileWriter::writeDirect (const void* data, size_t size)
{
    const auto allowed = bytesAllowed (size);
    auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < allowed;)
    {
        const auto written = ::write (descriptor, bytes + done, allowed - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            fail (written < 0 ? errno : EIO);
            return false;
        }
        done += size_t (written);
    }
    if (allowed < size)
    {
        fail (ENOSPC);
        return false;
    }
    return true;
}

bool FileWriter::flushBuffer()
{
    if (error != 0 || descriptor < 0)
        return false;
    const auto pending = buffered;
    buffered = 0;
    return pending == 0 || writeDirect (buffer.get(), pending);
}

bool FileWriter::write (const void* data, size_t size)
{
    if (error != 0 || descriptor < 0 || committed)
        return false;
    if (buffered + size > writeBufferBytes && ! flushBuffer())
        return false;
    if (size >= writeBufferBytes)
    {
        if (! writeDirect (data, size))
            return false;
    }
    else
    {
        std::memcpy (buffer.get() + buffered, data, size);
        buffered += size;
    }
    position += juce::int64 (size);
    return true;
}

bool FileWriter::seek (juce::int64 newPosition)
{
    if (! flushBuffer())
        return false;
    if (newPosition < 0 || ::lseek (descriptor, off_t (newPosition), SEEK_SET) < 0)
    {
        fail (newPosition < 0 ? EINVAL : errno);
        return false;
    }
    position = newPosition;
    return true;
}

juce::OutputStream& FileWriter::stream()
{
    if (ownStream == nullptr)
        ownStream = std::make_unique<Stream> (*this);
    return *ownStream;
}

std::unique_ptr<juce::OutputStream> FileWriter::createStream()
{
    return std::make_unique<Stream> (*this);
}

juce::Result FileWriter::commit()
{
    if (committed)
        return outcome;
    committed = true;

    if (error == 0)
        flushBuffer();
    if (error == 0 && placement == Placement::replace)
    {
        // A replaced file keeps its permissions.
        struct stat existing {};
        if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
            ::fchmod (descriptor, existing.st_mode & 07777);
    }
    if (error == 0)
    {
        if (faultSyncFails.load())
            fail (EIO);
        else if (::fsync (descriptor) != 0)
            fail (errno);
    }
    if (descriptor >= 0)
    {
        if (::close (descriptor) != 0)
            fail (errno);
        descriptor = -1;
    }
    if (error == 0)
    {
        const auto from = temporary.getFullPathName();
        const auto to = target.getFullPathName();
        if (placement == Placement::replace)
        {
            if (::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
                fail (errno);
        }
        else if (const int linkError = linkInWithoutReplacing (from, to); linkError != 0)
        {
            fail (linkError);
        }
    }
    if (temporary != juce::File() && error != 0)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    temporary = juce::File(); // renamed, linked in or removed
    if (error != 0)
    {
        outcome = juce::Result::fail (describeError (error.load()));
        return outcome;
    }
    syncFolder (target.getParentDirectory());
    return outcome;
}

bool FileWriter::nameWasTaken() const noexcept
{
    return committed && placement == Placement::createNew && error == EEXIST;
}

juce::Result writeFile (const juce::File& target, const void* data, size_t size, Placement placement)
{
    FileWriter writer (target, placement);
    writer.write (data, size);
    return writer.commit();
}

juce::Result writeFile (const juce::File& target, const juce::MemoryBlock& bytes, Placement placement)
{
    return writeFile (target, bytes.getData(), bytes.getSize(), placement);
}

juce::Result copyFile (const juce::File& source, const juce::File& target, juce::int64 maxBytes, Placement placement)
{
    auto opened = openForReading (source, maxBytes);
    if (! opened)
        return juce::Result::fail (opened.refusal);
    FileWriter writer (target, placement);
    juce::HeapBlock<char> chunk (readChunkBytes);
    for (;;)
    {
        const int got = opened.stream->read (chunk.get(), int (readChunkBytes));
        if (got <= 0 || ! writer.write (chunk.get(), size_t (got)))
            break;
    }
    return writer.commit();
}

int removeAbandonedWrites (const juce::File& folder, bool recursive)
{
    if (! folder.isDirectory())
        return 0;
    int removed = 0;
    for (const auto& candidate : folder.findChildFiles (juce::File::findFiles, recursive, temporaryPrefix + "*",
                                                        juce::File::FollowSymlinks::no))
    {
        if (candidate.isSymbolicLink())
            continue;
        const auto path = candidate.getFullPathName();
        const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat info {};
        // A writer holds its lock until its file is in place or gone.
        if (::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode) && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            juce::Logger::writeToLog ("Removing an unfinished write: " + path);
            if (::unlink (path.toRawUTF8()) == 0)
                ++removed;
        }
        ::close (descriptor);
    }
    return removed;
}

ScopedCreationRace::ScopedCreationRace()
{
    creationRaced.store (true);
}

ScopedCreationRace::~ScopedCreationRace()
{
    creationRaced.store (false);
}

ScopedWriteFaults::ScopedWriteFaults (juce::int64 bytesLeft, bool syncFails)
{
    faultBytesLeft.store (bytesLeft < 0 ? -1 : bytesLeft);
    faultSyncFails.store (syncFails);
}

ScopedWriteFaults::~ScopedWriteFaults()
{
    faultBytesLeft.store (-1);
    faultSyncFails.store (false);
}

} // namespace vost::contentfiles
