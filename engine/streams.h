#pragma once

// Byte streams under the tagged container reader and writer. A stream is
// used by one thread at a time; none of them is for the audio thread.

#include "engine/file_status.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class FileInputStream;
}

namespace Prism
{

// Files that cannot be opened for reading (a missing source, say) are told
// to the reporter the program installs, each path once per process: the
// plug-in writes them to its log, vessik-render counts them. Without a
// reporter nothing is printed; the caller still learns of the failure.
// Any thread (files are never opened on the audio thread); the reporter is
// called without a lock held and must not open files through these streams.
using MissingFileReporter = std::function<void(const std::string& path)>;
// Message thread, while no file is being opened; an empty function removes it.
void set_missing_file_reporter(MissingFileReporter reporter);

class GenericIn
{
public:
    virtual ~GenericIn() = default;

    // A file opened for reading (a StdioIn); null when it cannot be opened.
    static std::unique_ptr<GenericIn> open_path(const std::string& path);

    // The next byte as 0 .. 255, or -1 at the end of the input.
    virtual int read_byte() = 0;
    // Copies up to n bytes (n at most INT_MAX) and returns how many.
    virtual int read_bytes(void* destination, std::uint64_t n) = 0;
    // Moves n bytes forward; false when the input does not hold n more bytes.
    virtual bool skip_bytes(std::uint64_t n) = 0;
    virtual std::uint64_t position() = 0;
    // The remaining bytes in memory (and their count), or null when the
    // stream has no memory image.
    virtual const unsigned char* mapped_data(std::uint64_t& remaining) = 0;
    // An independent stream over `length` bytes starting `offset` bytes after
    // the start of this stream's data; null when not possible.
    virtual std::unique_ptr<GenericIn> open_window(std::uint64_t offset, std::uint64_t length) = 0;
    // Bytes between the position and the end of the input: the bound every
    // count read from a file is checked against before storage is reserved.
    virtual std::uint64_t bytes_left() = 0;
};

class GenericOut
{
public:
    virtual ~GenericOut() = default;
    virtual int write_byte(int byte) = 0;
    // Returns the number of bytes written.
    virtual int write_bytes(const void* data, std::uint64_t n) = 0;
};

// A file read through JUCE.
class StdioIn : public GenericIn
{
public:
    // Null (the path told to the missing-file reporter, once) when the file
    // cannot be opened.
    static std::unique_ptr<StdioIn> open_path(const std::string& path);
    ~StdioIn() override;

    int read_byte() override;
    int read_bytes(void* destination, std::uint64_t n) override;
    bool skip_bytes(std::uint64_t n) override;
    std::uint64_t position() override;
    const unsigned char* mapped_data(std::uint64_t& remaining) override;
    std::unique_ptr<GenericIn> open_window(std::uint64_t offset, std::uint64_t length) override;
    std::uint64_t bytes_left() override;

private:
    explicit StdioIn(std::unique_ptr<juce::FileInputStream> stream);

    std::unique_ptr<juce::FileInputStream> stream_;
};

// A window of a file (an embedded blob), with its own file handle. Never
// reads or skips past the window's end.
class StdioSubIn : public GenericIn
{
public:
    static std::unique_ptr<StdioSubIn> open_path(const std::string& path, std::uint64_t offset,
                                                 std::uint64_t length);
    ~StdioSubIn() override;

    int read_byte() override;
    int read_bytes(void* destination, std::uint64_t n) override;
    bool skip_bytes(std::uint64_t n) override;
    std::uint64_t position() override { return position_; }
    const unsigned char* mapped_data(std::uint64_t&) override { return nullptr; }
    std::unique_ptr<GenericIn> open_window(std::uint64_t, std::uint64_t) override { return nullptr; }
    std::uint64_t bytes_left() override { return length_ - position_; }

private:
    StdioSubIn(std::FILE* file, std::uint64_t length);

    std::FILE* file_;
    std::uint64_t position_ = 0; // within the window
    std::uint64_t length_;
};

// A file being written. Remembers whether any write failed; `close`
// reports it together with the flush and close.
class StdioOut : public GenericOut
{
public:
    // Creates or truncates the file; null when that fails.
    static std::unique_ptr<StdioOut> create_path(const std::string& path);
    explicit StdioOut(std::FILE* file);
    ~StdioOut() override;

    int write_byte(int byte) override;
    int write_bytes(const void* data, std::uint64_t n) override;

    // Flushes the data to the device and closes the file; false when any
    // write, the flush or the close failed. Later writes fail.
    bool close();

private:
    std::FILE* file_;
    bool failed_ = false;
};

// Appends to a byte vector owned by the caller, which outlives the stream.
class MemOut : public GenericOut
{
public:
    explicit MemOut(std::vector<unsigned char>* output);

    int write_byte(int byte) override;
    int write_bytes(const void* data, std::uint64_t n) override;

private:
    std::vector<unsigned char>* output_;
};

// Bytes already in memory, owned by the caller; not copied.
class MMapIn : public GenericIn
{
public:
    MMapIn(const unsigned char* begin, const unsigned char* end);

    int read_byte() override;
    // Copies nothing and returns 0 when fewer than n bytes remain.
    int read_bytes(void* destination, std::uint64_t n) override;
    bool skip_bytes(std::uint64_t n) override;
    std::uint64_t position() override { return std::uint64_t(current_ - start_); }
    const unsigned char* mapped_data(std::uint64_t& remaining) override;
    std::unique_ptr<GenericIn> open_window(std::uint64_t offset, std::uint64_t length) override;
    std::uint64_t bytes_left() override { return std::uint64_t(end_ - current_); }

private:
    const unsigned char* start_;
    const unsigned char* end_;
    const unsigned char* current_;
};

// Writes a file so that a failed save never leaves a half-written file at
// `path`: `write` fills a temporary file in the same folder, which replaces
// the target only when every write, the flush and the close succeeded.
// Prints "error: can't open output file '<path>'." (or "... write ...") to
// the standard error stream and returns FileStatus::NoSuchFile on failure.
FileStatus write_file_atomically(const std::string& path, const std::function<void(GenericOut&)>& write);

} // namespace Prism
