#include "engine/frame_view.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace Prism
{
namespace
{

constexpr std::size_t kHistogramSize = 256;

// Turns two byte histograms of `total` keys each into the first position of
// every bucket: ascending, the sum of the buckets below it; descending, of
// those above it (total minus the sum up to and including it). Prefix sums
// four buckets at a time, in 32-bit lanes (the same sums, modulo 2^32, as
// one bucket at a time).
void bucket_starts(std::uint32_t* low, std::uint32_t* high, std::uint32_t total, bool descending)
{
    const __m128i all = _mm_set1_epi32(static_cast<int>(total));
    __m128i low_carry = _mm_setzero_si128();
    __m128i high_carry = _mm_setzero_si128();
    auto inclusive = [](__m128i x, __m128i carry) {
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        return _mm_add_epi32(x, carry);
    };
    for (std::size_t b = 0; b < kHistogramSize; b += 4)
    {
        auto* low_lanes = reinterpret_cast<__m128i*>(low + b);
        auto* high_lanes = reinterpret_cast<__m128i*>(high + b);
        const __m128i low_sizes = _mm_loadu_si128(low_lanes);
        const __m128i high_sizes = _mm_loadu_si128(high_lanes);
        const __m128i low_sums = inclusive(low_sizes, low_carry);
        const __m128i high_sums = inclusive(high_sizes, high_carry);
        low_carry = _mm_shuffle_epi32(low_sums, 0xff);
        high_carry = _mm_shuffle_epi32(high_sums, 0xff);
        if (descending)
        {
            _mm_storeu_si128(low_lanes, _mm_sub_epi32(all, low_sums));
            _mm_storeu_si128(high_lanes, _mm_sub_epi32(all, high_sums));
        }
        else
        {
            _mm_storeu_si128(low_lanes, _mm_sub_epi32(low_sums, low_sizes));
            _mm_storeu_si128(high_lanes, _mm_sub_epi32(high_sums, high_sizes));
        }
    }
}

void copy_codes(ScratchArena* arena, FrameCodes& to, const std::uint16_t* from, std::size_t count)
{
    to = FrameCodes{};
    if (count == 0)
        return;
    to.data = arena->alloc_array<std::uint16_t>(count);
    if (to.data == nullptr)
        return;
    to.capacity = count;
    to.count = count;
    std::memcpy(to.data, from, count * sizeof(std::uint16_t));
}

} // namespace

LoudestPartials::LoudestPartials(const std::uint16_t* mags, std::size_t count, std::size_t keep,
                                 std::uint32_t* histogram)
{
    // Radix selection: the high byte of the threshold from one counting pass,
    // then its low byte from a pass over the codes sharing that high byte.
    std::fill(histogram, histogram + kHistogramSize, 0u);
    for (std::size_t i = 0; i < count; ++i)
        ++histogram[mags[i] >> 8];
    std::size_t above = 0;
    int high = 255;
    for (; high > 0; --high)
    {
        if (above + histogram[high] >= keep)
            break;
        above += histogram[high];
    }
    std::fill(histogram, histogram + kHistogramSize, 0u);
    for (std::size_t i = 0; i < count; ++i)
        if ((mags[i] >> 8) == high)
            ++histogram[mags[i] & 255];
    int low = 255;
    for (; low > 0; --low)
    {
        if (above + histogram[low] >= keep)
            break;
        above += histogram[low];
    }
    threshold_ = static_cast<std::uint16_t>((high << 8) | low);
    ties_ = keep - above;
}

void sort_by_upper_half(std::uint32_t* keys, std::uint32_t* temp, std::size_t count, std::uint32_t* histogram,
                        bool descending)
{
    // Nothing to order in fewer than two keys (and a caller whose scratch
    // ran out may then hand no counters).
    if (count < 2)
        return;
    // One counting pass fills both byte histograms; then one stable scatter
    // per byte, low byte first.
    std::uint32_t* low = histogram;
    std::uint32_t* high = histogram + kHistogramSize;
    std::fill(histogram, histogram + kSortHistogramSize, 0u);
    // (The passes unrolled: the loop's own count and jump are a third of
    // each step.)
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i)
    {
        ++low[(keys[i] >> 16) & 255];
        ++high[keys[i] >> 24];
    }
    // Each bucket's first position, both bytes in one pass.
    bucket_starts(low, high, static_cast<std::uint32_t>(count), descending);
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i)
        temp[low[(keys[i] >> 16) & 255]++] = keys[i];
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i)
        keys[high[temp[i] >> 24]++] = temp[i];
}

void FrameView::assign(const SpectralFrame& frame)
{
    const std::size_t partials = std::min(frame.freqs.size(), frame.mags.size());
    const std::size_t bands = std::min(frame.noise.size(), kMaxFrameNoiseBands);
    if (partials <= kMaxFramePartials)
    {
        copy_codes(arena, freqs, frame.freqs.data(), partials);
        copy_codes(arena, mags, frame.mags.data(), partials);
    }
    else
    {
        freqs = FrameCodes{};
        mags = FrameCodes{};
        auto* histogram = arena->alloc_array<std::uint32_t>(kHistogramSize);
        if (histogram != nullptr && reserve(freqs, kMaxFramePartials) && reserve(mags, kMaxFramePartials))
        {
            LoudestPartials loudest(frame.mags.data(), partials, kMaxFramePartials, histogram);
            for (std::size_t i = 0; i < partials; ++i)
                if (loudest.keeps(frame.mags[i]))
                {
                    freqs.append(frame.freqs[i]);
                    mags.append(frame.mags[i]);
                }
        }
    }
    copy_codes(arena, noise, frame.noise.data(), bands);
    if (partials > kMaxFramePartials || frame.noise.size() > kMaxFrameNoiseBands)
        arena->count_cut_frame();
    // Keep the two arrays paired even if the arena ran out half-way.
    freqs.count = mags.count = std::min(freqs.count, mags.count);
}

void FrameView::assign(const FrameView& view)
{
    copy_codes(arena, freqs, view.freqs.data, view.freqs.count);
    copy_codes(arena, mags, view.mags.data, view.mags.count);
    copy_codes(arena, noise, view.noise.data, view.noise.count);
    freqs.count = mags.count = std::min(freqs.count, mags.count);
}

bool FrameView::reserve(FrameCodes& codes, std::size_t n)
{
    codes.data = n == 0 ? nullptr : arena->alloc_array<std::uint16_t>(n);
    codes.capacity = codes.data != nullptr ? n : 0;
    return codes.data != nullptr || n == 0;
}

void FrameView::sort_by_frequency()
{
    const std::size_t count = partial_count();
    if (count < 2)
        return;
    auto* keys = arena->alloc_array<std::uint32_t>(count);
    auto* temp = arena->alloc_array<std::uint32_t>(count);
    auto* histogram = arena->alloc_array<std::uint32_t>(kSortHistogramSize);
    if (keys == nullptr || temp == nullptr || histogram == nullptr)
        return; // only when the arena ran out: the frame plays unsorted
    for (std::size_t i = 0; i < count; ++i)
        keys[i] = (std::uint32_t{freqs.data[i]} << 16) | mags.data[i];
    sort_by_upper_half(keys, temp, count, histogram, false);
    for (std::size_t i = 0; i < count; ++i)
    {
        freqs.data[i] = static_cast<std::uint16_t>(keys[i] >> 16);
        mags.data[i] = static_cast<std::uint16_t>(keys[i] & 0xffff);
    }
}

std::uint64_t loop_frame(std::uint64_t index, const Audio& header)
{
    const std::int64_t loop_start = header.loop_start;
    const std::int64_t loop_end = header.loop_end;
    if (header.loop_start >= static_cast<std::int32_t>(index) || loop_end < loop_start)
        return index;
    // Signed frame numbers wrap to unsigned 64-bit like the index does.
    const auto start = static_cast<std::uint64_t>(loop_start);
    switch (header.loop_type)
    {
    case Audio::LoopFrameForward:
        return start + (index - start) % static_cast<std::uint64_t>(loop_end - loop_start + 1);
    case Audio::LoopFramePingPong:
    {
        if (loop_end == loop_start)
            return start;
        const auto span = static_cast<std::uint64_t>(loop_end - loop_start);
        const std::uint64_t q = (index - start) % (2 * span);
        return q < span ? start + q : static_cast<std::uint64_t>(loop_end) - (q - span);
    }
    default:
        return index;
    }
}

} // namespace Prism
