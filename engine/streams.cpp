/*
 * Moves bytes between the engine and files or memory behind two small interfaces, one for reading
 * and one for writing. Whole files are read through JUCE and windows of a file through stdio with
 * a handle of their own, while memory streams walk over bytes the caller owns. Failed opens of
 * whole files go through one mutex-guarded reporter. Write errors gather in a flag that close()
 * returns, and the atomic save relies on it to decide whether the finished temporary file may
 * replace the target.
 */
#include "engine/streams.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <set>
#include <unistd.h>

namespace Prism
{
namespace
{

// read_bytes reports its count as an int.
std::uint64_t clamp_to_int(std::uint64_t n)
{
    // A request for 3 GiB becomes 2147483647 bytes, so the caller sees a short count instead of a
    // negative one.
    return std::min<std::uint64_t>(n, INT_MAX);
}

std::mutex missing_files_mutex;
MissingFileReporter missing_file_reporter; // guarded by missing_files_mutex
std::set<std::string> reported_missing_files; // guarded by missing_files_mutex

void report_missing_file(const std::string& path)
{
    // The reporter is copied under the lock and called after it is released, so a slow reporter
    // holds up no other thread, and one that installs a replacement does not deadlock.
    MissingFileReporter reporter;
    {
        const std::lock_guard<std::mutex> hold(missing_files_mutex);
        // The reporter is tested first, so a path that fails while none is installed is not
        // recorded and can still be told to a later one.
        if (!missing_file_reporter || !reported_missing_files.insert(path).second)
            return;
        reporter = missing_file_reporter;
    }
    reporter(path);
}

} // namespace

void set_missing_file_reporter(MissingFileReporter reporter)
{
    const std::lock_guard<std::mutex> hold(missing_files_mutex);
    // The set of reported paths stays as it is: a new reporter does not hear again of paths told
    // to an earlier one.
    missing_file_reporter = std::move(reporter);
}

std::string FileStatus::message() const
{
    switch (code)
    {
        case Ok: return "OK";
        case NoSuchFile: return "No such file, device or directory";
        case InvalidFormat: return "Invalid format";
        case ParsingError: return "Parsing error";
    }
    return "Unknown error";
}

std::unique_ptr<GenericIn> GenericIn::open_path(const std::string& path)
{
    return StdioIn::open_path(path);
}

// --- StdioIn ----------------------------------------------------------------

StdioIn::StdioIn(std::unique_ptr<juce::FileInputStream> stream) : stream_(std::move(stream))
{
}

// Defined here because the header only forward-declares juce::FileInputStream, and deleting it
// through the unique_ptr needs the complete type.
StdioIn::~StdioIn() = default;

std::unique_ptr<StdioIn> StdioIn::open_path(const std::string& path)
{
    // getChildFile keeps an absolute path and resolves a relative one
    // against the working folder.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    // Only a regular file (links followed) is opened: opening a pipe named
    // like a source would wait for a writer for ever, and a device such as
    // /dev/zero never ends.
    struct stat info {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        report_missing_file(path);
        return nullptr;
    }
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
    {
        report_missing_file(path);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<StdioIn>(new StdioIn(std::move(stream)));
}

int StdioIn::read_byte()
{
    // Unsigned, so that a 0xFF byte comes back as 255 and not as the end marker -1.
    unsigned char byte;
    return stream_->read(&byte, 1) == 1 ? byte : -1;
}

int StdioIn::read_bytes(void* destination, std::uint64_t n)
{
    n = clamp_to_int(n);
    auto* out = static_cast<char*>(destination);
    std::uint64_t done = 0;
    // One read may deliver less than asked, so the loop goes on until n bytes have arrived or a
    // read gives nothing. An error after some data therefore shows up as a short count.
    while (done < n)
    {
        const int got = stream_->read(out + done, int(n - done));
        if (got <= 0)
            break;
        done += std::uint64_t(got);
    }
    return int(done);
}

bool StdioIn::skip_bytes(std::uint64_t n)
{
    // Checked before seeking, since a file position can be set past the end without an error.
    if (n > bytes_left())
        return false;
    return stream_->setPosition(stream_->getPosition() + juce::int64(n));
}

std::uint64_t StdioIn::position()
{
    return std::uint64_t(stream_->getPosition());
}

const unsigned char* StdioIn::mapped_data(std::uint64_t&)
{
    return nullptr;
}

std::unique_ptr<GenericIn> StdioIn::open_window(std::uint64_t offset, std::uint64_t length)
{
    // The offset counts from the start of the file, not from the current position. The window
    // opens the file again, so reading it does not move this stream.
    return StdioSubIn::open_path(stream_->getFile().getFullPathName().toStdString(), offset, length);
}

std::uint64_t StdioIn::bytes_left()
{
    const juce::int64 left = stream_->getTotalLength() - stream_->getPosition();
    // A file cut short while open can leave the position beyond its end; the unsigned result would
    // then wrap to a huge count.
    return left > 0 ? std::uint64_t(left) : 0;
}

// --- StdioSubIn -------------------------------------------------------------

StdioSubIn::StdioSubIn(std::FILE* file, std::uint64_t length) : file_(file), length_(length)
{
}

StdioSubIn::~StdioSubIn()
{
    std::fclose(file_);
}

std::unique_ptr<StdioSubIn> StdioSubIn::open_path(const std::string& path, std::uint64_t offset,
                                                  std::uint64_t length)
{
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
        return nullptr;
    // fseek takes a long, so a larger offset would change its value in the cast.
    if (offset > std::uint64_t(LONG_MAX) || std::fseek(file, long(offset), SEEK_SET) != 0)
    {
        std::fclose(file);
        return nullptr;
    }
    return std::unique_ptr<StdioSubIn>(new StdioSubIn(file, length));
}

int StdioSubIn::read_byte()
{
    if (position_ >= length_)
        return -1;
    const int byte = std::fgetc(file_);
    // The file can end before the window does; the position then stays put.
    if (byte >= 0)
        ++position_;
    return byte;
}

int StdioSubIn::read_bytes(void* destination, std::uint64_t n)
{
    if (position_ >= length_)
        return -1;
    // With length_ 100 and position_ 90, a request for 64 bytes is cut to 10.
    n = clamp_to_int(std::min(n, length_ - position_));
    const std::size_t got = std::fread(destination, 1, n, file_);
    position_ += got;
    return int(got);
}

bool StdioSubIn::skip_bytes(std::uint64_t n)
{
    // position_ never exceeds length_, so the subtraction cannot wrap, whereas position_ + n
    // could.
    if (n > length_ - position_ || n > std::uint64_t(LONG_MAX))
        return false;
    if (std::fseek(file_, long(n), SEEK_CUR) != 0)
        return false;
    position_ += n;
    return true;
}

// --- StdioOut ---------------------------------------------------------------

StdioOut::StdioOut(std::FILE* file) : file_(file)
{
}

StdioOut::~StdioOut()
{
    // The result is lost here, so a caller who needs to know about failures calls close() first;
    // the second call then finds no file and does nothing more.
    close();
}

std::unique_ptr<StdioOut> StdioOut::create_path(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr)
        return nullptr;
    return std::make_unique<StdioOut>(file);
}

int StdioOut::write_byte(int byte)
{
    if (file_ == nullptr || std::fputc(byte, file_) == EOF)
    {
        failed_ = true;
        return EOF;
    }
    return byte;
}

int StdioOut::write_bytes(const void* data, std::uint64_t n)
{
    if (n == 0)
        return 0;
    const std::size_t written = file_ != nullptr ? std::fwrite(data, 1, n, file_) : 0;
    if (written != n)
        failed_ = true;
    return int(clamp_to_int(written));
}

bool StdioOut::close()
{
    if (file_ == nullptr)
        return !failed_;
    // The order matters: fflush hands stdio's buffer to the system, and only then can fsync bring
    // those bytes to the device.
    if (std::fflush(file_) != 0 || ::fsync(fileno(file_)) != 0)
        failed_ = true;
    if (std::fclose(file_) != 0)
        failed_ = true;
    // Cleared even after a failed fclose, because the FILE must not be used again in either case.
    file_ = nullptr;
    return !failed_;
}

// --- MemOut -----------------------------------------------------------------

MemOut::MemOut(std::vector<unsigned char>* output) : output_(output)
{
}

int MemOut::write_byte(int byte)
{
    output_->push_back(static_cast<unsigned char>(byte));
    return byte;
}

int MemOut::write_bytes(const void* data, std::uint64_t n)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // data must not point into the output vector itself, which insert does not allow.
    output_->insert(output_->end(), bytes, bytes + n);
    return int(clamp_to_int(n));
}

// --- MMapIn -----------------------------------------------------------------

MMapIn::MMapIn(const unsigned char* begin, const unsigned char* end) : start_(begin), end_(end), current_(begin)
{
}

int MMapIn::read_byte()
{
    return current_ < end_ ? *current_++ : -1;
}

int MMapIn::read_bytes(void* destination, std::uint64_t n)
{
    n = clamp_to_int(n);
    if (n > bytes_left())
        return 0;
    // memcpy requires valid pointers even for zero bytes, and an empty stream may hold null ones.
    if (n > 0)
        std::memcpy(destination, current_, n);
    current_ += n;
    return int(n);
}

bool MMapIn::skip_bytes(std::uint64_t n)
{
    if (n > bytes_left())
        return false;
    current_ += n;
    return true;
}

const unsigned char* MMapIn::mapped_data(std::uint64_t& remaining)
{
    remaining = bytes_left();
    return current_;
}

std::unique_ptr<GenericIn> MMapIn::open_window(std::uint64_t offset, std::uint64_t length)
{
    const auto size = std::uint64_t(end_ - start_);
    // Testing offset first keeps size - offset from wrapping. With size 100 and offset 90, a
    // length of 20 exceeds the 10 bytes left and gives null.
    if (offset > size || length > size - offset)
        return nullptr;
    return std::make_unique<MMapIn>(start_ + offset, start_ + offset + length);
}

// --- atomic save ------------------------------------------------------------

FileStatus write_file_atomically(const std::string& path, const std::function<void(GenericOut&)>& write)
{
    // A name no other writer in this process or another one uses; created
    // exclusively, with the usual permissions (the umask applies).
    static std::atomic<unsigned> counter { 0 };
    std::string temp_path;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        // Appending to path keeps the temporary file in the target's folder, so the rename stays
        // within one file system and replaces the target in one step.
        temp_path = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // EEXIST means the name is taken, perhaps by a leftover file, and the next counter value
        // is tried; other errors would only repeat.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr)
    {
        // When fdopen fails the descriptor is still open and the empty file exists, so both are
        // removed.
        if (fd >= 0)
        {
            ::close(fd);
            ::unlink(temp_path.c_str());
        }
        std::fprintf(stderr, "error: can't open output file '%s'.\n", path.c_str());
        return FileStatus::NoSuchFile;
    }

    StdioOut out(file);
    write(out);
    // The rename is tried only after close() succeeds, so the target's name never points to data
    // that failed to reach the device.
    if (!out.close() || ::rename(temp_path.c_str(), path.c_str()) != 0)
    {
        ::unlink(temp_path.c_str());
        std::fprintf(stderr, "error: can't write output file '%s'.\n", path.c_str());
        return FileStatus::NoSuchFile;
    }
    return FileStatus::Ok;
}

} // namespace Prism
