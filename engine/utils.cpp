/*
 * Independent helpers for the rest of the engine; the only state they share is the pair of folder
 * paths, which sits behind one mutex and is copied out on reading. The printf-style functions all
 * end in format_text_v, which owns the temporary buffer. The UTF conversions replace bad input and
 * carry on, so they have no failure result. content_hash turns a digest into printable text, and
 * aligned_allocate returns an adjusted pointer beside the one that must be freed.
 */
#include "engine/utils.h"

#include "engine/sha256.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Prism
{
namespace
{

struct SourcesFolders
{
    std::mutex mutex;
    std::string factory;
    std::string user;
};

SourcesFolders& sources_folders()
{
    // A function-local static is built on first use, and the language makes that safe between
    // threads, so the setters also work during static initialisation.
    static SourcesFolders folders;
    return folders;
}

std::uint64_t round_up(std::uint64_t value, std::uint64_t multiple)
{
    // Integer division drops the remainder: 70 to a multiple of 64 is 133 / 64 = 2, giving 128,
    // while 64 stays 64. multiple must not be 0.
    return (value + multiple - 1) / multiple * multiple;
}

constexpr char32_t replacement_character = 0xFFFD;

} // namespace

void set_factory_sources_folder(const std::string& path)
{
    auto& folders = sources_folders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    folders.factory = path;
}

void set_user_sources_folder(const std::string& path)
{
    auto& folders = sources_folders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    folders.user = path;
}

std::string sources_folder(int which)
{
    auto& folders = sources_folders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    // The copy is made while the lock is still held, so a setter on another thread cannot change
    // the string halfway.
    return which == 1 ? folders.user : folders.factory;
}

std::string format_text_v(const char* format, va_list args)
{
    char* buffer = nullptr;
    // This consumes args, so a caller must not read from the same list again before va_end.
    const int length = vasprintf(&buffer, format, args);
    if (length < 0 || buffer == nullptr)
        return format;
    std::string result(buffer, std::size_t(length));
    std::free(buffer);
    return result;
}

std::string format_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = format_text_v(format, args);
    va_end(args);
    return result;
}

void print_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = format_text_v(format, args);
    va_end(args);
    // fputs prints the finished text as it is; a percent sign that came in through an argument is
    // not interpreted again.
    std::fputs(text.c_str(), stdout);
}

double parse_number(const std::string& text)
{
    // Text that does not begin with a number gives 0, and anything after the number is ignored:
    // "12abc" gives 12.
    return std::strtod(text.c_str(), nullptr);
}

double parse_number_locale(const std::string& text)
{
    const char point = std::localeconv()->decimal_point[0];
    std::string copy = text;
    std::replace(copy.begin(), copy.end(), point, '.');
    return parse_number(copy);
}

std::string utf32_to_utf8(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
    {
        // Surrogates and values beyond the range are swapped before the length is chosen, so they
        // take the three-byte branch and come out as EF BF BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = replacement_character;
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            // U+00E9 becomes C3 A9: the top five bits go into the lead byte and the low six into
            // the continuation byte.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u32string utf8_to_utf32(const std::string& text)
{
    std::u32string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size)
    {
        const unsigned char lead = bytes[i];
        int extra;
        char32_t c;
        char32_t smallest; // the least code point that needs this many bytes
        if (lead < 0x80) { out += lead; ++i; continue; }
        else if ((lead & 0xE0) == 0xC0) { extra = 1; c = lead & 0x1F; smallest = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { extra = 2; c = lead & 0x0F; smallest = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { extra = 3; c = lead & 0x07; smallest = 0x10000; }
        else { out += replacement_character; ++i; continue; }

        int taken = 0;
        // Only bytes of the form 10xxxxxx are taken, so a cut-off sequence does not swallow the
        // next character: C3 41 gives U+FFFD and then 'A'.
        while (taken < extra && i + 1 + std::size_t(taken) < size && (bytes[i + 1 + taken] & 0xC0) == 0x80)
        {
            c = (c << 6) | (bytes[i + 1 + taken] & 0x3F);
            ++taken;
        }
        i += 1 + std::size_t(taken);
        // The comparison with smallest rejects overlong forms: C0 80 decodes to 0, which is below
        // 0x80, and becomes U+FFFD.
        const bool valid = taken == extra && c >= smallest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        out += valid ? c : replacement_character;
    }
    return out;
}

double wall_clock_seconds()
{
    using namespace std::chrono;
    // The system clock can be set back or forward, so differences between two results are not
    // dependable durations.
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return double(micros) * 1e-6;
}

std::string content_hash(const void* data, std::size_t size)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto digest = sha256(data, size);
    std::string key;
    key.reserve(2 * digest.size());
    for (std::uint8_t byte : digest)
    {
        // High digit first, and leading zeros are kept, so keys have a fixed length: byte 0x0A
        // gives "0a".
        key += hex[byte >> 4];
        key += hex[byte & 15];
    }
    return key;
}

float* aligned_allocate(std::uint64_t size, std::uint64_t alignment, void** raw)
{
    // The extra bytes cover the worst-case rounding of the start address.
    const bool power_of_two = (alignment & (alignment - 1)) == 0;
    // An alignment of 0 passes the power-of-two test as well and becomes 64.
    if (power_of_two)
        alignment = std::max<std::uint64_t>(alignment, 64);
    *raw = std::malloc(power_of_two ? size + alignment + 62 : size + alignment + 125);
    if (*raw == nullptr)
        return nullptr;
    std::uint64_t address = reinterpret_cast<std::uintptr_t>(*raw);
    // The two roundings move the address by at most 63 and alignment - 1 bytes, together alignment
    // + 62, which the alignment + 125 extra bytes cover.
    if (!power_of_two)
        address = round_up(address, 64);
    return reinterpret_cast<float*>(std::uintptr_t(round_up(address, alignment)));
}

void clear_floats(std::uint32_t count, float* values)
{
    // The test keeps a null pointer with count 0 away from memset.
    if (count > 0)
        std::memset(values, 0, sizeof(float) * count);
}

void float_range(std::uint32_t count, const float* values, float* min, float* max)
{
    // An empty range has no element to point at, so the results below could not be dereferenced.
    if (count == 0)
    {
        *min = 0;
        *max = 0;
        return;
    }
    const auto [lowest, highest] = std::minmax_element(values, values + count);
    *min = *lowest;
    *max = *highest;
}

} // namespace Prism
