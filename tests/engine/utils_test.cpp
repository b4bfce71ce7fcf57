// Engine utilities: sources folders, text formatting, conversions, content
// keys, aligned allocation and PCM buffers.

#include "engine/pcm_buffer.h"
#include "engine/sha256.h"
#include "engine/utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Checks the small helpers the engine is built on, mostly with fixed inputs whose exact results
// are known, including empty, malformed and oversized ones. The tests are independent of each
// other, except that the sources folders are process-wide settings which a later test sees until
// it sets its own. Digests are compared as lowercase hex text, so the helper here turns the 32 raw
// bytes into 64 characters first.
std::string hex(const std::array<std::uint8_t, 32>& digest)
{
    std::string out;
    // Two hex digits and the terminating zero that snprintf writes.
    char two[3];
    for (auto b : digest)
    {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

} // namespace

TEST(SourcesFolders, OneSelectsUserAnyOtherValueFactory)
{
    Prism::set_factory_sources_folder("/factory/sources/");
    Prism::set_user_sources_folder("/user/sources/");
    EXPECT_EQ(Prism::sources_folder(1), "/user/sources/");
    EXPECT_EQ(Prism::sources_folder(0), "/factory/sources/");
    EXPECT_EQ(Prism::sources_folder(2), "/factory/sources/");
    EXPECT_EQ(Prism::sources_folder(-1), "/factory/sources/");
}

TEST(FormatText, FormatsLikePrintf)
{
    EXPECT_EQ(Prism::format_text("%s #%d", "Grid", 1), "Grid #1");
    const std::string long_text(5000, 'x');
    // The result is 5002 characters long, so a formatter that cut its output at a modest fixed
    // buffer would fail here.
    EXPECT_EQ(Prism::format_text("<%s>", long_text.c_str()), "<" + long_text + ">");
}

TEST(Sha256, MatchesPublishedVectors)
{
    struct Case { std::string message; const char* digest; };
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        // 56 bytes: the length no longer fits the first padding block.
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(Prism::sha256(c.message.data(), c.message.size())), c.digest)
            << "message of " << c.message.size() << " bytes";
}

TEST(ContentHash, EqualBytesEqualKeysDifferentBytesDifferentKeys)
{
    // The zero byte inside the data shows that the key covers the given length and does not stop
    // at a terminator: a and b differ only after it. Hashing 4 bytes of a must also give another
    // key than hashing 5.
    const char a[] = "\x01\x02\x03\x00\x05";
    const char b[] = "\x01\x02\x03\x00\x06";
    const std::string key_a = Prism::content_hash(a, 5);
    EXPECT_EQ(key_a, Prism::content_hash(a, 5));
    EXPECT_NE(key_a, Prism::content_hash(b, 5));
    EXPECT_NE(key_a, Prism::content_hash(a, 4));
    EXPECT_EQ(key_a.size(), 64u);
    EXPECT_EQ(key_a.find('\0'), std::string::npos);
}

TEST(AlignedAllocate, AlignsAndLeavesRoomForTheWholeBlock)
{
    // max_offset is the most padding allowed between the raw block and the aligned pointer. For
    // alignment 48, rounding up to 64 skips at most 63 bytes and rounding that up to 48 at most 47
    // more, hence 110.
    struct Case { std::uint64_t size, alignment, multiple, max_offset; };
    const Case cases[] = {
        { 100, 16, 64, 63 },   // raised to 64
        { 100, 128, 128, 127 },
        { 100, 48, 48, 110 },  // not a power of two: 64-rounding first
        { 0, 64, 64, 63 },
    };
    for (const auto& c : cases)
    {
        void* raw = nullptr;
        float* p = Prism::aligned_allocate(c.size, c.alignment, &raw);
        ASSERT_NE(p, nullptr);
        const auto offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(raw);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.multiple, 0u) << c.alignment;
        EXPECT_LE(offset, c.max_offset) << c.alignment;
        std::memset(p, 0xAB, c.size); // the sanitizer build checks the room
        // The block is freed through raw, the address the allocation returned; p may point inside
        // it.
        std::free(raw);
    }
}

TEST(FloatBlocks, ClearAndRange)
{
    float values[] = { 3, -2, 7, 0.5f };
    float lo = 1, hi = 1;
    Prism::float_range(4, values, &lo, &hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 7);
    // An empty block must overwrite both results with 0, not leave the -2 and 7 of the previous
    // call.
    Prism::float_range(0, values, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    // Clearing three of the four values must leave the last one as it was.
    Prism::clear_floats(3, values);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 0.5f);
}

TEST(TextConversion, Utf8RoundTripAndMalformedInput)
{
    // One character for each UTF-8 length, from one byte to four.
    const std::u32string text = U"A\u00e9\u20ac\U0001F3B9";
    const std::string utf8 = Prism::utf32_to_utf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9");
    EXPECT_EQ(Prism::utf8_to_utf32(utf8), text);
    // A cut sequence, an overlong form and a lone continuation byte.
    EXPECT_EQ(Prism::utf8_to_utf32("\xE2\x82"), U"\uFFFD");
    EXPECT_EQ(Prism::utf8_to_utf32("\xC0\xAF"), U"\uFFFD");
    // Decoding goes on after the bad byte, so the z survives behind the replacement character.
    EXPECT_EQ(Prism::utf8_to_utf32("\x80z"), U"\uFFFDz");
}

TEST(ParseNumber, ReadsDecimalText)
{
    EXPECT_DOUBLE_EQ(Prism::parse_number("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(Prism::parse_number_locale("-0.125"), -0.125);
}

TEST(PcmBuffer, PrependAndCrop)
{
    Prism::PcmBuffer buffer({ 1, 2 }, 1, 48000, 16);
    buffer.prepend({ 0, 0, 0 });
    EXPECT_EQ(buffer.samples, (std::vector<float> { 0, 0, 0, 1, 2 }));
    EXPECT_EQ(buffer.mix_freq(), 48000);

    Prism::PcmBuffer ten({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 1, 44100, 24);
    // Both ends of the range are kept: 2 to 4 gives three samples. An end before the start, as in
    // the next crop, leaves the buffer empty.
    ten.crop(2, 4);
    EXPECT_EQ(ten.samples, (std::vector<float> { 2, 3, 4 }));
    ten.crop(1, 0);
    EXPECT_TRUE(ten.samples.empty());
}
