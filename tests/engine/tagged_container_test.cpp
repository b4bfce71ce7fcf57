// The tagged container: its byte layout, the reader's events on valid and
// malformed input, blob storage, and the streams beneath.

#include "engine/streams.h"
#include "engine/tagged_container.h"
#include "engine/utils.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using Prism::TaggedEvent;
using Bytes = std::vector<unsigned char>;

namespace
{

// Builds container bytes by hand, for input the writer never makes.
struct ByteBuilder
{
    // Each method returns the builder itself, so a chain can end in .bytes to hand over what it
    // has gathered.
    Bytes bytes;
    ByteBuilder& byte(int b) { bytes.push_back(static_cast<unsigned char>(b)); return *this; }
    // Appends the characters and a closing NUL, the form shared by type texts, item names, text
    // values and blob keys.
    ByteBuilder& text(const std::string& t)
    {
        bytes.insert(bytes.end(), t.begin(), t.end());
        return byte(0);
    }
    // Writes the lowest byte first, whatever the byte order of the machine. The cast to unsigned
    // keeps the shifts well defined for negative values: -2 becomes FE FF FF FF.
    ByteBuilder& int32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(int((std::uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // The defaults give the same header as written() does, so hand-built bytes can be compared
    // directly with the writer's output. Version 140 comes out as 8C 00 00 00.
    ByteBuilder& header(const std::string& type = "X", int version = 140)
    {
        byte('T').text(type).byte('V');
        return int32(version);
    }
};

// The events a reader gives for the bytes, up to and including the first
// EndOfData or Error.
std::vector<TaggedEvent> events_of(const Bytes& bytes)
{
    // The stream works on a begin and end pointer into the caller's bytes, and is declared before
    // the reader so that it outlives it.
    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    Prism::TaggedReader reader(&in);
    std::vector<TaggedEvent> events;
    // Takes the current event before the first advance, because a new reader already stands on its
    // first item. Only EndOfData or Error ends the loop, so a reader that never reached either
    // would hang the test.
    for (;; reader.advance())
    {
        events.push_back(reader.current());
        if (events.back() == TaggedEvent::EndOfData || events.back() == TaggedEvent::Error)
            return events;
    }
}

// Runs fill on a writer over memory and returns the finished container, header and end mark
// included.
Bytes written(const std::function<void(Prism::TaggedWriter&)>& fill, const std::string& type = "X")
{
    Bytes bytes;
    Prism::MemOut out(&bytes);
    {
        // The inner scope destroys the writer before the bytes are returned. No call in fill
        // writes the closing 'Z'; it is there only once the writer is gone.
        Prism::TaggedWriter writer(&out, type, 140);
        fill(writer);
    }
    return bytes;
}

} // namespace

TEST(TaggedWriter, WritesTheBindingByteLayout)
{
    const Bytes bytes = written([](Prism::TaggedWriter& w) {
        w.open_section("h");
        w.put_int("i", -2);
        w.put_float("f", 1.0);
        w.put_bool("b", true);
        w.put_text("s", "ab");
        w.put_float_values("F", { 2.0f });
        w.put_int16_values("6", { 0x1234, 0xFFFF });
        w.close_section();
    });
    // An item is a tag byte, its name with a NUL, then the value, with numbers lowest byte first:
    // 1.0f is 0x3F800000, so 00 00 80 3F. Arrays put a count of elements, not bytes, before their
    // values: two 16-bit values give 2, then four bytes. The section end is a bare 'E' without a
    // name.
    const Bytes expected = {
        'T', 'X', 0, 'V', 0x8C, 0, 0, 0,
        'B', 'h', 0,
        'i', 'i', 0, 0xFE, 0xFF, 0xFF, 0xFF,
        'f', 'f', 0, 0x00, 0x00, 0x80, 0x3F,
        'b', 'b', 0, 1,
        's', 's', 0, 'a', 'b', 0,
        'F', 'F', 0, 1, 0, 0, 0, 0x00, 0x00, 0x00, 0x40,
        '6', '6', 0, 2, 0, 0, 0, 0x34, 0x12, 0xFF, 0xFF,
        'E',
        'Z',
    };
    EXPECT_EQ(bytes, expected);
}

TEST(TaggedReader, ReadsBackEveryItemKind)
{
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"; // bytes above 0x7F
    const Bytes bytes = written([&](Prism::TaggedWriter& w) {
        // The same non-ASCII string serves as type, section name, item name and text value, so a
        // path that mishandled such bytes in one of these places would show up here.
        w.open_section(utf8);
        w.put_int("i", INT_MIN);
        w.put_float("f", -0.25);
        w.put_bool("b", false);
        w.put_text(utf8, utf8);
        // An empty array is still an item: it is written with count 0 and must come back as a
        // FloatArray event with no values.
        w.put_float_values("F", {});
        w.put_int16_values("6", { 1, 65535 });
        w.close_section();
    }, utf8);

    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    Prism::TaggedReader r(&in);
    EXPECT_EQ(r.type_text(), utf8);
    EXPECT_EQ(r.version(), 140);
    ASSERT_EQ(r.current(), TaggedEvent::SectionStart);
    EXPECT_EQ(r.item_name(), utf8);
    r.advance();
    // ASSERT rather than EXPECT: the test stops at an event of the wrong kind instead of reading a
    // value that belongs to another kind.
    ASSERT_EQ(r.current(), TaggedEvent::Int);
    EXPECT_EQ(r.int_value(), INT_MIN);
    r.advance();
    ASSERT_EQ(r.current(), TaggedEvent::Float);
    // -0.25 has an exact float form, so plain equality holds after the round trip.
    EXPECT_EQ(r.float_value(), -0.25f);
    r.advance();
    ASSERT_EQ(r.current(), TaggedEvent::Bool);
    EXPECT_FALSE(r.bool_value());
    r.advance();
    ASSERT_EQ(r.current(), TaggedEvent::Text);
    EXPECT_EQ(r.item_name(), utf8);
    EXPECT_EQ(r.text_value(), utf8);
    r.advance();
    ASSERT_EQ(r.current(), TaggedEvent::FloatArray);
    EXPECT_TRUE(r.float_values().empty());
    r.advance();
    ASSERT_EQ(r.current(), TaggedEvent::Int16Array);
    EXPECT_EQ(r.int16_values(), (std::vector<std::uint16_t> { 1, 65535 }));
    r.advance();
    EXPECT_EQ(r.current(), TaggedEvent::SectionEnd);
    r.advance();
    EXPECT_EQ(r.current(), TaggedEvent::EndOfData);
}

TEST(TaggedReader, MalformedInputEndsInError)
{
    struct Case { const char* what; Bytes bytes; std::vector<TaggedEvent> events; };
    // The chain returns a reference into a temporary; auto without & copies the builder, so it
    // stays valid after this statement. It has no 'Z' yet, and being const it must be copied again
    // before a case can add bytes.
    const auto ok_int = ByteBuilder().header().byte('i').text("n").int32(5);
    // Items before the fault are still reported, so the cases built on ok_int begin with Int.
    // EndOfData needs 'Z' as the very last byte. Counts are checked against what is left: three
    // 16-bit values need 6 bytes, but only 5 follow, the 'Z' among them. For blobs -1 means a
    // reference, so -2 is the first bad count. An unknown key is no error at this level; the
    // reader just reports the reference.
    const Case cases[] = {
        { "no Z after the last item", Bytes(ok_int.bytes), { TaggedEvent::Int, TaggedEvent::Error } },
        { "a byte after Z", ByteBuilder(ok_int).byte('Z').byte(0).bytes, { TaggedEvent::Int, TaggedEvent::Error } },
        { "Z at the very end", ByteBuilder(ok_int).byte('Z').bytes, { TaggedEvent::Int, TaggedEvent::EndOfData } },
        { "bool byte 2", ByteBuilder().header().byte('b').text("b").byte(2).byte('Z').bytes, { TaggedEvent::Error } },
        { "unknown tag", ByteBuilder().header().byte('q').byte('Z').bytes, { TaggedEvent::Error } },
        { "int cut short", ByteBuilder().header().byte('i').text("n").byte(1).byte(2).bytes, { TaggedEvent::Error } },
        { "name without NUL", ByteBuilder().header().byte('i').byte('n').bytes, { TaggedEvent::Error } },
        { "negative array count", ByteBuilder().header().byte('F').text("a").int32(-1).byte('Z').bytes,
          { TaggedEvent::Error } },
        { "array count beyond the input", ByteBuilder().header().byte('6').text("a").int32(3).int32(0).byte('Z').bytes,
          { TaggedEvent::Error } },
        { "huge array count", ByteBuilder().header().byte('F').text("a").int32(INT_MAX).byte('Z').bytes,
          { TaggedEvent::Error } },
        { "blob count below -1", ByteBuilder().header().byte('O').text("a").int32(-2).text("k").byte('Z').bytes,
          { TaggedEvent::Error } },
        { "blob longer than the input", ByteBuilder().header().byte('O').text("a").int32(100).text("k").byte('Z').bytes,
          { TaggedEvent::Error } },
        { "count 0 array", ByteBuilder().header().byte('F').text("a").int32(0).byte('Z').bytes,
          { TaggedEvent::FloatArray, TaggedEvent::EndOfData } },
        { "reference to an unknown key", ByteBuilder().header().byte('O').text("a").int32(-1).text("k").byte('Z').bytes,
          { TaggedEvent::BlobReference, TaggedEvent::EndOfData } },
    };
    // Whole sequences are compared, so an additional event before the error fails the case too.
    for (const auto& c : cases)
        EXPECT_EQ(events_of(c.bytes), c.events) << c.what;
}

TEST(TaggedReader, BadHeaderReadsAsUnknown)
{
    // Type and version fall back together: in the second case the type text is intact and only the
    // version is cut short, yet the type must still read as "unknown".
    const Bytes cases[] = {
        ByteBuilder().byte('X').text("Prism::Audio").byte('V').int32(140).byte('Z').bytes,
        ByteBuilder().byte('T').text("Prism::Audio").byte('V').byte(0x8C).bytes,
        ByteBuilder().byte('T').byte('P').bytes,
        ByteBuilder().byte('T').text("Prism::Audio").byte('W').int32(140).bytes,
        Bytes {},
    };
    for (const auto& bytes : cases)
    {
        Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
        Prism::TaggedReader reader(&in);
        EXPECT_EQ(reader.type_text(), "unknown");
        EXPECT_EQ(reader.version(), 0);
    }
}

TEST(TaggedReader, HugeCountsReserveNoStorage)
{
    // The input ends right after the count. Storage reserved on the strength of that count would
    // take about 4 GB for 16-bit values.
    const Bytes bytes = ByteBuilder().header().byte('6').text("a").int32(INT_MAX).bytes;
    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    Prism::TaggedReader reader(&in);
    EXPECT_EQ(reader.current(), TaggedEvent::Error);
    // Checks capacity, not size, since a vector can hold a large reservation while it is still
    // empty.
    EXPECT_LT(reader.int16_values().capacity(), 1024u);
}

TEST(TaggedWriter, StoresEqualBlobsOnceAndReferencesThemAfterwards)
{
    // The two blobs have equal length and differ only in the last byte, so they must get separate
    // entries.
    const Bytes a = { 1, 2, 3 }, b = { 1, 2, 4 };
    const Bytes bytes = written([&](Prism::TaggedWriter& w) {
        w.put_blob("x", a.data(), a.size());
        w.put_blob("x", b.data(), b.size());
        w.put_blob("x", a.data(), a.size());
        w.put_blob("x", nullptr, 0);
    });
    // Blobs are keyed by a hash of their content. The item name plays no part: all the puts above
    // use "x", yet only the repeated content turns into a reference.
    const std::string key_a = Prism::content_hash(a.data(), a.size());
    const std::string key_empty = Prism::content_hash(nullptr, 0);
    // A stored blob is count, key, then its bytes; a reference is count -1 and the key alone. The
    // empty blob is stored with count 0, which keeps it distinct from a reference.
    const Bytes expected = ByteBuilder()
                               .header()
                               .byte('O').text("x").int32(3).text(key_a).byte(1).byte(2).byte(3)
                               .byte('O').text("x").int32(3).text(Prism::content_hash(b.data(), 3)).byte(1).byte(2).byte(4)
                               .byte('O').text("x").int32(-1).text(key_a)
                               .byte('O').text("x").int32(0).text(key_empty)
                               .byte('Z')
                               .bytes;
    EXPECT_EQ(bytes, expected);

    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    Prism::TaggedReader r(&in);
    ASSERT_EQ(r.current(), TaggedEvent::Blob);
    auto blob = r.blob_stream();
    ASSERT_NE(blob, nullptr);
    unsigned char got[3] = {};
    EXPECT_EQ(blob->read_bytes(got, 3), 3);
    EXPECT_EQ(Bytes(got, got + 3), a);
    // The blob's own end counts as the end of its stream, although more items follow in the
    // container.
    EXPECT_EQ(blob->read_byte(), -1);
    r.advance(); // the window did not move the reader
    EXPECT_EQ(r.current(), TaggedEvent::Blob);
    // The second blob's stream is never opened; advancing must step over its bytes all the same.
    r.advance();
    EXPECT_EQ(r.current(), TaggedEvent::BlobReference);
    EXPECT_EQ(r.blob_key(), key_a);
    r.advance();
    ASSERT_EQ(r.current(), TaggedEvent::Blob);
    // An empty blob still gives a stream, one that is at its end from the start.
    EXPECT_EQ(r.blob_stream()->read_byte(), -1);
    r.advance();
    EXPECT_EQ(r.current(), TaggedEvent::EndOfData);
}

TEST(TaggedReader, BlobWindowsOfFilesReadTheBlobOnly)
{
    test_models::TempFolder folder;
    const std::string path = folder.file("blobs.bin");
    const Bytes blob = { 'a', 'b', 'c', 'd' };
    {
        // The writer's scope closes before the reader opens the same path, so the file is complete
        // by then.
        Prism::TaggedWriter w(path, "X", 140);
        ASSERT_TRUE(w.has_stream());
        w.put_blob("x", blob.data(), blob.size());
        w.put_int("after", 7);
    }
    Prism::TaggedReader r(path);
    ASSERT_TRUE(r.has_stream());
    ASSERT_EQ(r.current(), TaggedEvent::Blob);
    auto window = r.blob_stream();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->bytes_left(), 4u);
    // A skip past the end fails and moves nothing: after it, skipping 1 of the 4 bytes leaves
    // exactly b, c and d to read.
    EXPECT_FALSE(window->skip_bytes(5));
    EXPECT_TRUE(window->skip_bytes(1));
    unsigned char got[8] = {};
    // Asked for more than the window holds: only the window's bytes arrive,
    // although the file goes on.
    EXPECT_EQ(window->read_bytes(got, 8), 3);
    EXPECT_EQ(Bytes(got, got + 3), (Bytes { 'b', 'c', 'd' }));
    EXPECT_EQ(window->read_byte(), -1);
    // A window that has been read to its end gives out no window of its own.
    EXPECT_EQ(window->open_window(0, 1), nullptr);
    r.advance();
    // Reading the window to its end leaves the reader's place alone: it goes on with the item
    // behind the blob.
    ASSERT_EQ(r.current(), TaggedEvent::Int);
    EXPECT_EQ(r.int_value(), 7);
}

TEST(Streams, MemoryInputCopiesNothingWhenShort)
{
    const Bytes bytes = { 1, 2, 3 };
    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    unsigned char got[4] = { 9, 9, 9, 9 };
    // Memory input delivers all or nothing: 4 bytes asked of 3 give 0, with the buffer and the
    // position untouched. The file window above returns a short count instead.
    EXPECT_EQ(in.read_bytes(got, 4), 0);
    EXPECT_EQ(got[0], 9);
    EXPECT_EQ(in.position(), 0u);
    EXPECT_FALSE(in.skip_bytes(4));
    // Offset 2 plus length 2 ends at 4, beyond the 3 bytes, so it is refused; 1 plus 2 ends
    // exactly at 3 and is accepted.
    EXPECT_EQ(in.open_window(2, 2), nullptr);
    auto window = in.open_window(1, 2);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->read_byte(), 2);
}

TEST(Streams, MissingFileGivesNoStream)
{
    test_models::TempFolder folder;
    EXPECT_EQ(Prism::GenericIn::open_path(folder.file("missing")), nullptr);
    // Worth its own check, because on some platforms a plain fopen for reading succeeds on a
    // folder.
    EXPECT_EQ(Prism::GenericIn::open_path(folder.path().string()), nullptr); // a folder
    // The constructors that take a path report failure through has_stream, so callers must ask
    // before they use the object. The writer does not create missing parent folders.
    Prism::TaggedReader reader(folder.file("missing"));
    EXPECT_FALSE(reader.has_stream());
    Prism::TaggedWriter writer(folder.file("no/such/folder/x"), "X", 140);
    EXPECT_FALSE(writer.has_stream());
}
