#pragma once

// The engine's tagged binary container: 'T', a NUL-terminated type text,
// 'V', a 32-bit version, then tagged named items, then 'Z' as the last
// byte. All numbers little-endian, no padding, no checksum.
//
// Items: 'B' section start, 'E' section end (no name), 'i' int32, 'f' float,
// 'b' bool byte, 's' text, 'F' float array, '6' 16-bit array (int32 element
// count, then the elements), 'O' blob (int32 byte count >= 0, key text, the
// bytes) or blob reference (count -1, key text), 'Z' end.
//
// Containers outlive the program that wrote them: the layout is binding.
// Readers and writers are used by one thread at a time, never the audio
// thread.

#include "engine/file_status.h"
#include "engine/streams.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Prism
{

enum class TaggedEvent
{
    None,         // nothing read yet
    EndOfData,
    Error,
    SectionStart,
    SectionEnd,
    Bool,
    Int,
    Text,
    Float,
    FloatArray,
    Int16Array,
    Blob,
    BlobReference,
};

class TaggedReader
{
public:
    // Opens the file and owns the stream; reads the header.
    explicit TaggedReader(const std::string& path);
    // Reads from a stream the caller owns (may be null).
    explicit TaggedReader(GenericIn* stream);
    ~TaggedReader();
    TaggedReader(const TaggedReader&) = delete;
    TaggedReader& operator=(const TaggedReader&) = delete;

    // Callers test this first and report FileStatus::NoSuchFile when false.
    bool has_stream() const { return stream_ != nullptr; }
    // The loaders' first check: FileStatus::NoSuchFile without a stream,
    // FileStatus::InvalidFormat unless the header names exactly this type
    // and version, else FileStatus::Ok.
    FileStatus expect(const std::string& type, int version) const;
    // "unknown" and 0 when the header could not be read.
    const std::string& type_text() const { return type_text_; }
    int version() const { return version_; }

    // The current event; reads the first one when nothing was read yet.
    TaggedEvent current();
    // Reads the next item. Any malformed, truncated or oversized item, or
    // bytes after 'Z', give TaggedEvent::Error; a count is checked against
    // the bytes left before any storage is reserved for it.
    void advance();

    // Values of the current item; references stay valid until advance.
    const std::string& item_name() const { return name_; }
    bool bool_value() const { return bool_value_; }
    int int_value() const { return int_value_; }
    float float_value() const { return float_value_; }
    const std::string& text_value() const { return text_value_; }
    const std::vector<float>& float_values() const { return float_values_; }
    const std::vector<std::uint16_t>& int16_values() const { return int16_values_; }
    const std::string& blob_key() const { return blob_key_; }

    // For TaggedEvent::Blob: a separate stream over the blob's bytes that
    // does not move this reader; null when the stream offers no windows.
    std::unique_ptr<GenericIn> blob_stream();

    // Bytes between the reader's position and the end of its input.
    std::uint64_t bytes_left() const { return stream_ ? stream_->bytes_left() : 0; }

private:
    void read_header();
    bool read_text(std::string& text);
    bool read_int32(std::int32_t& value);
    template <typename T>
    bool read_array(std::vector<T>& values);

    std::unique_ptr<GenericIn> owned_stream_;
    GenericIn* stream_ = nullptr;
    TaggedEvent event_ = TaggedEvent::None;
    std::string name_;
    bool bool_value_ = false;
    std::int32_t int_value_ = 0;
    std::string text_value_;
    float float_value_ = 0;
    std::vector<float> float_values_;          // capacity reused from item to item
    std::vector<std::uint16_t> int16_values_;
    std::uint64_t blob_position_ = 0;
    std::int64_t blob_size_ = 0;
    std::string blob_key_;
    std::string type_text_ = "unknown";
    int version_ = 0;
};

class TaggedWriter
{
public:
    // Creates the file and owns the stream; writes the header when the file
    // could be created (see has_stream).
    TaggedWriter(const std::string& path, const std::string& type_text, int version);
    // Writes to a stream the caller owns (not null).
    TaggedWriter(GenericOut* stream, const std::string& type_text, int version);
    // Writes 'Z': the container is complete only after the writer is gone.
    ~TaggedWriter();
    TaggedWriter(const TaggedWriter&) = delete;
    TaggedWriter& operator=(const TaggedWriter&) = delete;

    bool has_stream() const { return stream_ != nullptr; }

    void open_section(const std::string& name);
    void close_section();
    void put_int(const std::string& name, std::int32_t value);
    void put_float(const std::string& name, double value); // narrowed to binary32
    void put_bool(const std::string& name, bool value);
    void put_text(const std::string& name, const std::string& value);
    void put_float_values(const std::string& name, const std::vector<float>& values);
    void put_int16_values(const std::string& name, const std::vector<std::uint16_t>& values);
    // Stores the bytes in full the first time their content key is seen in
    // this container, as a reference (count -1 and the key) afterwards.
    void put_blob(const std::string& name, const void* data, std::uint64_t size);

private:
    void write_header(const std::string& type_text, int version);
    void put_tag_and_name(char tag, const std::string& name);
    void put_raw_int32(std::int32_t value);
    void put_raw_text(const std::string& text);

    std::unique_ptr<GenericOut> owned_stream_;
    GenericOut* stream_ = nullptr;
    std::set<std::string> stored_blob_keys_;
};

} // namespace Prism
