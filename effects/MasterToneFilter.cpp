#include "effects/MasterToneFilter.h"

#include "effects/SampleGuard.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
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
#if defined(__SSE2__)
    // One section's coefficients and state for the two channels side by
    // side, left in the low lane: the same operations in the same order as
    // Biquad::process on each channel, so every sample is what the section
    // alone gives, bit for bit.
    struct SectionPair
    {
        SectionPair (const Biquad& left, const Biquad& right) noexcept
            : b0 (_mm_set_pd (right.b0, left.b0)),
              b1 (_mm_set_pd (right.b1, left.b1)),
              b2 (_mm_set_pd (right.b2, left.b2)),
              a1 (_mm_set_pd (right.a1, left.a1)),
              a2 (_mm_set_pd (right.a2, left.a2)),
              z1 (_mm_set_pd (right.z1, left.z1)),
              z2 (_mm_set_pd (right.z2, left.z2))
        {
        }

        // As Biquad::flushed: v where its magnitude lies above the flush
        // threshold and is finite, else +0 (not a number compares false).
        static __m128d flushed (__m128d v) noexcept
        {
            const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
            const __m128d keep = _mm_and_pd (_mm_cmpgt_pd (magnitude, _mm_set1_pd (Biquad::stateFlushThreshold)),
                                             _mm_cmple_pd (magnitude, _mm_set1_pd (std::numeric_limits<double>::max())));
            return _mm_and_pd (v, keep);
        }

        __m128d process (__m128d x) noexcept
        {
            const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
            z1 = flushed (_mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2));
            z2 = flushed (_mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y)));
            return y;
        }

        void storeState (Biquad& left, Biquad& right) const noexcept
        {
            double lanes[2];
            _mm_storeu_pd (lanes, z1);
            left.z1 = lanes[0];
            right.z1 = lanes[1];
            _mm_storeu_pd (lanes, z2);
            left.z2 = lanes[0];
            right.z2 = lanes[1];
        }

        __m128d b0, b1, b2, a1, a2, z1, z2;
    };
#endif
} // namespace

void MasterToneFilter::processStereo (const float* inLeft, const float* inRight, float* outLeft,
                                      float* outRight, int numSamples) noexcept
{
#if defined(__SSE2__)
    // The two channels' chains run side by side in the lanes of one vector.
    SectionPair shelf (shelfLeft, shelfRight), highPass (highPassLeft, highPassRight);
    for (int i = 0; i < numSamples; ++i)
    {
        const __m128d x = _mm_set_pd ((double) finiteOrZero (inRight[i]), (double) finiteOrZero (inLeft[i]));
        const __m128 y = _mm_cvtpd_ps (highPass.process (shelf.process (x)));
        outLeft[i] = _mm_cvtss_f32 (y);
        outRight[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
    }
    shelf.storeState (shelfLeft, shelfRight);
    highPass.storeState (highPassLeft, highPassRight);
#else
    for (int i = 0; i < numSamples; ++i)
    {
        const double left = finiteOrZero (inLeft[i]);
        const double right = finiteOrZero (inRight[i]);
        outLeft[i] = (float) highPassLeft.process (shelfLeft.process (left));
        outRight[i] = (float) highPassRight.process (shelfRight.process (right));
    }
#endif
}

void MasterToneFilter::processMono (const float* input, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = (float) highPassLeft.process (shelfLeft.process (finiteOrZero (input[i])));
}

} // namespace vost
