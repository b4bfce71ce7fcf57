#include "effects/MasterToneFilter.h"

#include "effects/SampleGuard.h"
#include "engine/vector_clones.h"

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vost
{

void MasterToneFilter::setSampleRate (double newSampleRate)
{
    if (! (newSampleRate > 0.0 && std::isfinite (newSampleRate)))
        return;

    sampleRate = newSampleRate;
    reset();
}

void MasterToneFilter::reset()
{
    if (sampleRate <= 0.0)
    {
        shelfLeft = shelfRight = highPassLeft = highPassRight = Biquad();
        return;
    }

    shelfLeft = Biquad (Biquad::highShelf, shelfFrequencyHz / sampleRate, shelfQ, shelfGainDb);
    shelfRight = shelfLeft;
    highPassLeft = Biquad (Biquad::highPass, highPassFrequencyHz / sampleRate, highPassQ, highPassGainDb);
    highPassRight = highPassLeft;
}

namespace
{
// The two channels' chains side by side: each lane runs Biquad::process's
// operations in the same order, so each channel comes out bit for bit as
// its own sections give it.
#if defined(VOST_VECTOR_VERSIONS)
__attribute__ ((target ("default")))
#endif
void processChains (Biquad& shelfLeft, Biquad& shelfRight, Biquad& highPassLeft, Biquad& highPassRight,
                    const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    BiquadPair shelf (shelfLeft, shelfRight), highPass (highPassLeft, highPassRight);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = highPass.process (shelf.process (
            BiquadPair::lanes (finiteOrZero (inLeft[i]), finiteOrZero (inRight[i]))));
        outLeft[i] = (float) BiquadPair::left (y);
        outRight[i] = (float) BiquadPair::right (y);
    }
}

#if defined(VOST_VECTOR_VERSIONS)
#define VOST_AVX2_INLINE __attribute__ ((target ("avx2"), always_inline)) inline

struct FourSections
{
    __m256d b0, b1, b2, a1, a2, z1, z2;
};

// As Biquad::flushed: v where its magnitude lies above the flush threshold
// and is finite, else +0 (not a number compares false).
VOST_AVX2_INLINE __m256d flushedLanes (__m256d v) noexcept
{
    const __m256d magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), v);
    const __m256d keep = _mm256_and_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (Biquad::stateFlushThreshold), _CMP_GT_OQ),
                                        _mm256_cmp_pd (magnitude, _mm256_set1_pd (1.7976931348623157e308), _CMP_LE_OQ));
    return _mm256_and_pd (v, keep);
}

VOST_AVX2_INLINE __m256d processLanes (FourSections& f, __m256d x) noexcept
{
    const __m256d y = _mm256_add_pd (_mm256_mul_pd (f.b0, x), f.z1);
    f.z1 = flushedLanes (_mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (f.b1, x), _mm256_mul_pd (f.a1, y)), f.z2));
    f.z2 = flushedLanes (_mm256_sub_pd (_mm256_mul_pd (f.b2, x), _mm256_mul_pd (f.a2, y)));
    return y;
}

// Sample i's input, left and right, through finiteOrZero.
VOST_AVX2_INLINE __m128d inputPair (const float* inLeft, const float* inRight, int i) noexcept
{
    __m128 x = _mm_unpacklo_ps (_mm_load_ss (inLeft + i), _mm_load_ss (inRight + i));
    x = _mm_and_ps (x, _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps()));
    return _mm_cvtps_pd (x);
}

VOST_AVX2_INLINE void writePair (float* outLeft, float* outRight, int i, __m128d y) noexcept
{
    const __m128 narrow = _mm_cvtpd_ps (y);
    _mm_store_ss (outLeft + i, narrow);
    _mm_store_ss (outRight + i, _mm_shuffle_ps (narrow, narrow, 1));
}

// Where the processor has AVX2 (chosen at load time): the four sections in
// the lanes of one vector, the shelves (lanes 0, 1) on sample i while the
// high-passes (lanes 2, 3) take the shelves' output of sample i - 1. Each
// lane's operations are Biquad::process's in the same order, without FMA.
__attribute__ ((target ("avx2")))
void processChains (Biquad& shelfLeft, Biquad& shelfRight, Biquad& highPassLeft, Biquad& highPassRight,
                    const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    Biquad* const sections[4] = { &shelfLeft, &shelfRight, &highPassLeft, &highPassRight };
    alignas (32) double values[7][4];
    for (int k = 0; k < 4; ++k)
    {
        const Biquad& section = *sections[k];
        values[0][k] = section.b0;
        values[1][k] = section.b1;
        values[2][k] = section.b2;
        values[3][k] = section.a1;
        values[4][k] = section.a2;
        values[5][k] = section.z1;
        values[6][k] = section.z2;
    }
    FourSections f { _mm256_load_pd (values[0]), _mm256_load_pd (values[1]), _mm256_load_pd (values[2]),
                     _mm256_load_pd (values[3]), _mm256_load_pd (values[4]), _mm256_load_pd (values[5]),
                     _mm256_load_pd (values[6]) };

    // The shelves alone on the first sample: the high-passes' states stay.
    __m256d heldZ1 = f.z1, heldZ2 = f.z2;
    __m128d shelved = _mm256_castpd256_pd128 (
        processLanes (f, _mm256_insertf128_pd (_mm256_setzero_pd(), inputPair (inLeft, inRight, 0), 0)));
    f.z1 = _mm256_blend_pd (f.z1, heldZ1, 0xC);
    f.z2 = _mm256_blend_pd (f.z2, heldZ2, 0xC);
    for (int i = 1; i < numSamples; ++i)
    {
        const __m256d y = processLanes (f, _mm256_insertf128_pd (_mm256_castpd128_pd256 (inputPair (inLeft, inRight, i)), shelved, 1));
        shelved = _mm256_castpd256_pd128 (y);
        writePair (outLeft, outRight, i - 1, _mm256_extractf128_pd (y, 1));
    }
    // The high-passes alone on the last: the shelves' states stay.
    heldZ1 = f.z1;
    heldZ2 = f.z2;
    writePair (outLeft, outRight, numSamples - 1,
               _mm256_extractf128_pd (processLanes (f, _mm256_insertf128_pd (_mm256_setzero_pd(), shelved, 1)), 1));
    f.z1 = _mm256_blend_pd (f.z1, heldZ1, 0x3);
    f.z2 = _mm256_blend_pd (f.z2, heldZ2, 0x3);

    _mm256_store_pd (values[5], f.z1);
    _mm256_store_pd (values[6], f.z2);
    for (int k = 0; k < 4; ++k)
    {
        sections[k]->z1 = values[5][k];
        sections[k]->z2 = values[6][k];
    }
}
#endif
} // namespace

void MasterToneFilter::processStereo (const float* inLeft, const float* inRight, float* outLeft,
                                      float* outRight, int numSamples) noexcept
{
    processChains (shelfLeft, shelfRight, highPassLeft, highPassRight, inLeft, inRight, outLeft, outRight, numSamples);
}

void MasterToneFilter::processMono (const float* input, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = (float) highPassLeft.process (shelfLeft.process (finiteOrZero (input[i])));
}

} // namespace vost
