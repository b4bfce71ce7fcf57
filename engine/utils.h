#pragma once

// Small services of the spectral engine: the two sources folders, text
// formatting and parsing, content keys of embedded blobs and float-block
// helpers. Every function here may be called from any thread; none of them
// is meant for the audio thread except clear_floats and float_range.

#include <cstdarg>
#include <cstdint>
#include <cstddef>
#include <string>

namespace Prism
{

// --- sources folders --------------------------------------------------------
// Each is the folder's full path followed by a slash; both are empty until
// the engine facade sets them. Guarded by one mutex: written by whichever
// instrument is being constructed, read by set loads on any thread.
void set_factory_sources_folder(const std::string& path);
void set_user_sources_folder(const std::string& path);
// which = 1: the user folder; any other value: the factory folder.
std::string sources_folder(int which);

// --- text and numbers -------------------------------------------------------
// printf-style formatting; the format itself when formatting fails.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text_v(const char* format, va_list args);
// Formats like format_text and writes the text to standard output.
void print_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The C library's text-to-number conversion in the current locale.
double parse_number(const std::string& text);
// The same after every occurrence of the C locale's decimal-point character
// was replaced by '.'.
double parse_number_locale(const std::string& text);

// Standard UTF-8 conversions for code points up to 0x10FFFF. Malformed input
// and code points that cannot be encoded become U+FFFD.
std::string utf32_to_utf8(const std::u32string& text);
std::u32string utf8_to_utf32(const std::string& text);

// Seconds since the epoch, microseconds as the fraction.
double wall_clock_seconds();

// --- blob keys --------------------------------------------------------------
// A key that identifies the bytes: equal byte strings give equal keys,
// different ones different keys (SHA-256, 64 lower-case hex digits).
std::string content_hash(const void* data, std::size_t size);

// --- memory and float blocks ------------------------------------------------
// Allocates size bytes with malloc and returns a pointer aligned to
// `alignment` (raised to at least 64 when it is a power of two; any other
// alignment is honoured too). The caller releases the block with free(raw).
// Null (and raw null) when malloc fails.
float* aligned_allocate(std::uint64_t size, std::uint64_t alignment, void** raw);
// Sets count floats to 0. Real-time safe.
void clear_floats(std::uint32_t count, float* values);
// Smallest and largest of count floats; both 0 for count 0. Real-time safe.
void float_range(std::uint32_t count, const float* values, float* min, float* max);

} // namespace Prism
