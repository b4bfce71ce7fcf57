#include "effects/RandomModulator.h"

#include <array>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vost
{

// Every modulator draws its own seed as it is built, so two plate reverbs
// (two plug-in instances) never share a sequence.
RandomModulator::RandomModulator() noexcept : state (std::rand())
{
}

namespace
{
    constexpr std::uint64_t multiplier = 16807u;

    // multiplier^n modulo 2^64, n = 0 .. 64: a block's steps of the state in one.
    constexpr std::array<std::uint64_t, 65> makePowers()
    {
        std::array<std::uint64_t, 65> powers {};
        std::uint64_t p = 1;
        for (std::size_t n = 0; n < powers.size(); ++n)
        {
            powers[n] = p;
            p *= multiplier;
        }
        return powers;
    }
    constexpr std::array<std::uint64_t, 65> powers = makePowers();
} // namespace

void RandomModulator::nextUniforms (double* values, int count, double scale) noexcept
{
    while (count > 0)
    {
        const int run = std::min (count, 64);
        int i = 0;
#if defined(__SSE2__)
        // Two steps side by side: each lane holds a state's low 32 bits in
        // its low half and moves on by multiplier^2 (32 x 32 -> 64 bits,
        // whose low 32 bits are the product's modulo 2^32).
        const std::uint32_t first = (std::uint32_t) state * (std::uint32_t) multiplier;
        const std::uint32_t second = first * (std::uint32_t) multiplier;
        __m128i lanes = _mm_set_epi32 (0, (int) second, 0, (int) first);
        const __m128i step = _mm_set1_epi32 ((int) (std::uint32_t) (multiplier * multiplier));
        const __m128i low31 = _mm_set1_epi32 (0x7fffffff);
        const __m128d uniform = _mm_set1_pd (uniformScale), scaled = _mm_set1_pd (scale);
        for (; i + 2 <= run; i += 2)
        {
            const __m128i bits = _mm_and_si128 (_mm_shuffle_epi32 (lanes, _MM_SHUFFLE (3, 1, 2, 0)), low31);
            const __m128d u = _mm_mul_pd (_mm_cvtepi32_pd (bits), uniform);
            _mm_storeu_pd (values + i, _mm_mul_pd (scaled, u));
            lanes = _mm_mul_epu32 (lanes, step);
        }
        state = (std::int64_t) ((std::uint64_t) state * powers[(size_t) i]);
#endif
        for (; i < run; ++i)
            values[i] = scale * nextUniform();
        values += run;
        count -= run;
    }
}

} // namespace vost
