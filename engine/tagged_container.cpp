/*
 * Writes and reads a stream of named, typed items in one binary layout. The writer keeps no tree:
 * its constructor emits the header, each put call goes straight to the stream, and the destructor
 * adds the end tag, so call order is file order. The reader pulls one item at a time: advance
 * decodes it into member fields and records an event, and current reports that event without
 * reading again. Blob bytes are skipped on the way and opened later as a separate window. Both
 * sides work through a raw stream pointer, whether or not they own the stream.
 */
#include "engine/tagged_container.h"

#include "engine/utils.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Arrays are copied between files and vectors as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the container format is little-endian");

namespace Prism
{
namespace
{

// The reader's switch and the writer's put calls share these bytes, so changing one alters both
// sides at once and makes existing containers unreadable.
constexpr int tag_section_start = 'B';
constexpr int tag_section_end = 'E';
constexpr int tag_int = 'i';
constexpr int tag_float = 'f';
constexpr int tag_bool = 'b';
constexpr int tag_text = 's';
constexpr int tag_float_array = 'F';
constexpr int tag_int16_array = '6';
constexpr int tag_blob = 'O';
constexpr int tag_end = 'Z';
// Sits in the field that otherwise holds a byte count, so the reader tests for it before it
// accepts counts of 0 and up.
constexpr std::int32_t blob_reference_count = -1;

} // namespace

// --- reader -----------------------------------------------------------------

TaggedReader::TaggedReader(const std::string& path)
    : owned_stream_(GenericIn::open_path(path)), stream_(owned_stream_.get())
{
    // stream_ is initialised from owned_stream_, so owned_stream_ must stay declared first in the
    // class.
    if (stream_ != nullptr)
        read_header();
}

TaggedReader::TaggedReader(GenericIn* stream) : stream_(stream)
{
    if (stream_ != nullptr)
        read_header();
}

TaggedReader::~TaggedReader() = default;

FileStatus TaggedReader::expect(const std::string& type, int version) const
{
    if (!has_stream())
        return FileStatus::NoSuchFile;
    // Versions must be equal; an older one is refused too. A failed header leaves "unknown" and 0,
    // which fail this same test for a real container type.
    if (type_text_ != type || version_ != version)
        return FileStatus::InvalidFormat;
    return FileStatus::Ok;
}

void TaggedReader::read_header()
{
    std::string type;
    std::int32_t version = 0;
    // The chain stops at the first part that does not fit. Both fields are set only after all four
    // parts were read, so a half-read header leaves the defaults in place.
    if (stream_->read_byte() == 'T' && read_text(type) && stream_->read_byte() == 'V' && read_int32(version))
    {
        type_text_ = type;
        version_ = version;
    }
}

bool TaggedReader::read_text(std::string& text)
{
    std::uint64_t remaining = 0;
    // When the stream exposes its bytes in memory, the terminator is found in one search. Without
    // a mapping, or with no NUL in it, the byte loop below takes over.
    if (const unsigned char* mapped = stream_->mapped_data(remaining); mapped != nullptr && remaining > 0)
    {
        if (const void* nul = std::memchr(mapped, 0, remaining); nul != nullptr)
        {
            // For "wave" and its NUL, length is 4 and 5 bytes are skipped, which leaves the stream
            // on the byte after the terminator.
            const auto length = std::uint64_t(static_cast<const unsigned char*>(nul) - mapped);
            text.assign(reinterpret_cast<const char*>(mapped), length);
            return stream_->skip_bytes(length + 1);
        }
    }
    text.clear();
    for (;;)
    {
        const int byte = stream_->read_byte();
        if (byte == 0)
            return true;
        // The input ended before the NUL. The text read so far stays in the string, so callers
        // must go by the result.
        if (byte < 0)
            return false;
        text += char(byte);
    }
}

bool TaggedReader::read_int32(std::int32_t& value)
{
    unsigned char bytes[4];
    if (stream_->read_bytes(bytes, 4) != 4)
        return false;
    // Each byte is widened to unsigned before its shift, because a byte of 128 or more shifted by
    // 24 would overflow int. Bytes 2C 01 00 00 give 300.
    value = std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
                         | std::uint32_t(bytes[3]) << 24);
    return true;
}

template <typename T>
bool TaggedReader::read_array(std::vector<T>& values)
{
    std::int32_t count = 0;
    if (!read_int32(count) || count < 0)
        return false;
    // The product is formed in 64 bits: the largest count times a 4-byte element would not fit in
    // 32.
    const std::uint64_t bytes = std::uint64_t(count) * sizeof(T);
    // A count the input cannot satisfy is refused before any storage for it.
    if (bytes > stream_->bytes_left())
        return false;
    values.resize(std::size_t(count));
    auto* out = reinterpret_cast<unsigned char*>(values.data());
    std::uint64_t done = 0;
    while (done < bytes)
    {
        // read_bytes reports its result as an int, so one request is kept to 2^30 bytes. An array
        // of 3,000,000,000 bytes is read as two chunks of 1,073,741,824 and one of 852,516,352.
        const std::uint64_t chunk = std::min<std::uint64_t>(bytes - done, std::uint64_t(1) << 30);
        if (stream_->read_bytes(out + done, chunk) != int(chunk))
            return false;
        done += chunk;
    }
    return true;
}

TaggedEvent TaggedReader::current()
{
    // advance never leaves None behind, so this triggers one read at most; later calls just repeat
    // the event.
    if (event_ == TaggedEvent::None)
        advance();
    return event_;
}

void TaggedReader::advance()
{
    // Set first so that every early exit below reports Error; only a completely decoded item
    // replaces it. The error is not remembered, so callers stop there: another call would read on
    // from wherever the stream came to rest.
    event_ = TaggedEvent::Error;
    if (stream_ == nullptr)
        return;

    const int tag = stream_->read_byte();
    switch (tag)
    {
        case tag_section_start:
            if (read_text(name_))
                event_ = TaggedEvent::SectionStart;
            break;
        case tag_section_end:
            // The end tag carries no name, so name_ still holds the previous item's.
            event_ = TaggedEvent::SectionEnd;
            break;
        case tag_int:
            if (read_text(name_) && read_int32(int_value_))
                event_ = TaggedEvent::Int;
            break;
        case tag_float:
        {
            std::int32_t bits = 0;
            if (read_text(name_) && read_int32(bits))
            {
                // Copies the bit pattern and converts nothing: bits 0x3F800000 become 1.0.
                std::memcpy(&float_value_, &bits, sizeof float_value_);
                event_ = TaggedEvent::Float;
            }
            break;
        }
        case tag_bool:
        {
            if (!read_text(name_))
                break;
            const int byte = stream_->read_byte();
            // Other byte values are taken as damage, not as true.
            if (byte == 0 || byte == 1)
            {
                bool_value_ = byte == 1;
                event_ = TaggedEvent::Bool;
            }
            break;
        }
        case tag_text:
            if (read_text(name_) && read_text(text_value_))
                event_ = TaggedEvent::Text;
            break;
        case tag_float_array:
            if (read_text(name_) && read_array(float_values_))
                event_ = TaggedEvent::FloatArray;
            break;
        case tag_int16_array:
            if (read_text(name_) && read_array(int16_values_))
                event_ = TaggedEvent::Int16Array;
            break;
        case tag_blob:
        {
            std::int32_t count = 0;
            if (!read_text(name_) || !read_int32(count) || !read_text(blob_key_))
                break;
            // No bytes follow a reference, so the reader already stands at the next tag. The
            // position and size fields keep their old values, and blob_stream goes by the event to
            // avoid using them.
            if (count == blob_reference_count)
                event_ = TaggedEvent::BlobReference;
            else if (count >= 0)
            {
                // The position must be taken before the skip, since the skip moves the stream on
                // to the next tag.
                blob_position_ = stream_->position();
                blob_size_ = count;
                if (stream_->skip_bytes(std::uint64_t(count)))
                    event_ = TaggedEvent::Blob;
            }
            break;
        }
        case tag_end:
            if (stream_->read_byte() == -1)
                event_ = TaggedEvent::EndOfData;
            break;
        default: // an unknown tag, or the input ended where a tag was due
            break;
    }
}

std::unique_ptr<GenericIn> TaggedReader::blob_stream()
{
    if (stream_ == nullptr || event_ != TaggedEvent::Blob)
        return nullptr;
    // Position and size describe the current blob only, so the window must be opened before the
    // next advance.
    return stream_->open_window(blob_position_, std::uint64_t(blob_size_));
}

// --- writer -----------------------------------------------------------------

TaggedWriter::TaggedWriter(const std::string& path, const std::string& type_text, int version)
    : owned_stream_(StdioOut::create_path(path)), stream_(owned_stream_.get())
{
    // If the file could not be created, stream_ stays null. The put calls use it unchecked, so
    // callers test has_stream before the first one.
    if (stream_ != nullptr)
        write_header(type_text, version);
}

TaggedWriter::TaggedWriter(GenericOut* stream, const std::string& type_text, int version) : stream_(stream)
{
    write_header(type_text, version);
}

TaggedWriter::~TaggedWriter()
{
    // This runs before the members are destroyed, so an owned stream is still open here. A stream
    // owned by the caller must outlive the writer.
    if (stream_ != nullptr)
        stream_->write_byte(tag_end);
}

void TaggedWriter::write_header(const std::string& type_text, int version)
{
    stream_->write_byte('T');
    put_raw_text(type_text);
    stream_->write_byte('V');
    put_raw_int32(version);
}

void TaggedWriter::put_raw_int32(std::int32_t value)
{
    // The conversion to unsigned wraps modulo 2^32, so -2 is written as FE FF FF FF.
    const auto bits = std::uint32_t(value);
    const unsigned char bytes[4] = { std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                                     std::uint8_t(bits >> 24) };
    stream_->write_bytes(bytes, 4);
}

void TaggedWriter::put_raw_text(const std::string& text)
{
    // The extra byte is the terminating NUL that read_text looks for, so the text itself must not
    // contain one.
    stream_->write_bytes(text.c_str(), text.size() + 1);
}

void TaggedWriter::put_tag_and_name(char tag, const std::string& name)
{
    stream_->write_byte(tag);
    put_raw_text(name);
}

void TaggedWriter::open_section(const std::string& name)
{
    put_tag_and_name(tag_section_start, name);
}

void TaggedWriter::close_section()
{
    // Nothing checks that sections are balanced; pairing the calls is up to the caller.
    stream_->write_byte(tag_section_end);
}

void TaggedWriter::put_int(const std::string& name, std::int32_t value)
{
    put_tag_and_name(tag_int, name);
    put_raw_int32(value);
}

void TaggedWriter::put_float(const std::string& name, double value)
{
    // Narrowing comes before the bits are taken, so the stored pattern is that of a float: 0.1 is
    // written as 0x3DCCCCCD.
    const float narrowed = float(value);
    std::int32_t bits;
    std::memcpy(&bits, &narrowed, sizeof bits);
    put_tag_and_name(tag_float, name);
    put_raw_int32(bits);
}

void TaggedWriter::put_bool(const std::string& name, bool value)
{
    put_tag_and_name(tag_bool, name);
    stream_->write_byte(value ? 1 : 0);
}

void TaggedWriter::put_text(const std::string& name, const std::string& value)
{
    put_tag_and_name(tag_text, name);
    put_raw_text(value);
}

void TaggedWriter::put_float_values(const std::string& name, const std::vector<float>& values)
{
    put_tag_and_name(tag_float_array, name);
    // The count is in elements, not bytes: three floats are written as count 3 and 12 bytes.
    put_raw_int32(std::int32_t(values.size()));
    stream_->write_bytes(values.data(), values.size() * sizeof(float));
}

void TaggedWriter::put_int16_values(const std::string& name, const std::vector<std::uint16_t>& values)
{
    put_tag_and_name(tag_int16_array, name);
    put_raw_int32(std::int32_t(values.size()));
    stream_->write_bytes(values.data(), values.size() * sizeof(std::uint16_t));
}

void TaggedWriter::put_blob(const std::string& name, const void* data, std::uint64_t size)
{
    put_tag_and_name(tag_blob, name);
    const std::string key = content_hash(data, size);
    // insert reports true only for a new key, so the full copy comes before its references and a
    // reader going forward has met the bytes first. Keys are kept per writer, so a reference never
    // points into another container.
    if (stored_blob_keys_.insert(key).second)
    {
        put_raw_int32(std::int32_t(size));
        put_raw_text(key);
        stream_->write_bytes(data, size);
    }
    else
    {
        put_raw_int32(blob_reference_count);
        put_raw_text(key);
    }
}

} // namespace Prism
