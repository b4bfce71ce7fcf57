/*
 * Shapes audio in place: pan and level gains, a raised-cosine fade to silence and back, and a
 * limiter for each channel. Ramps and limiter envelopes belong to the caller and carry their
 * position from block to block, so the same objects must be handed in each time. For the fade,
 * prepare comes first, start begins the fall, process returns true once when the hold runs out,
 * and only then does rise bring the sound back.
 */
#include "synth/MasterStage.h"

#include "effects/SampleGuard.h"
#include "engine/vector_clones.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vost
{

void applyPanAndLevel (float* left, float* right, int numSamples, MasterRamp& pan, MasterRamp& level) noexcept
{
    if (! pan.isSmoothing() && ! level.isSmoothing())
    {
        // Both ramps stand at their targets: every frame gets the same two
        // gains, worked out once.
        const auto gains = panGains (pan.getTargetValue());
        const double standing = level.getTargetValue();
        const auto leftGain = static_cast<float> (standing * gains.left);
        const auto rightGain = static_cast<float> (standing * gains.right);
        for (int i = 0; i < numSamples; ++i)
            left[i] *= leftGain;
        for (int i = 0; i < numSamples; ++i)
            right[i] *= rightGain;
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const auto gains = panGains (pan.getNextValue());
        // The level ramp is stepped twice per frame, once for each side, while pan is stepped
        // once: a level ramp of 1000 steps is over after 500 frames.
        const double leftLevel = level.getNextValue();
        left[i] *= static_cast<float> (leftLevel * gains.left);
        const double rightLevel = level.getNextValue();
        right[i] *= static_cast<float> (rightLevel * gains.right);
    }
}

void applyLevel (float* samples, int numSamples, MasterRamp& level) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] *= static_cast<float> (level.getNextValue());
}

void SilencingFade::prepare (double sampleRate) noexcept
{
    // At least one step, because process divides by fadeLength.
    fadeLength = std::max (1, static_cast<int> (std::ceil (sampleRate * fadeSeconds)));
    holdLength = std::max (fadeLength, static_cast<int> (std::ceil (sampleRate * holdSeconds)));
    reset();
}

void SilencingFade::reset() noexcept
{
    position = fadeLength;
    holdRemaining = -1;
    rising = true;
}

// The fall begins at the current position, so a start in the middle of a rise continues from the
// present gain. A start during the hold runs the whole hold again.
void SilencingFade::start() noexcept
{
    rising = false;
    holdRemaining = holdLength;
}

bool SilencingFade::process (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    if (isAtRest() || count <= 0)
        return false;

    const int channels = buffer.getNumChannels();
    float* const* samples = buffer.getArrayOfWritePointers();
    const double radiansPerStep = juce::MathConstants<double>::pi / fadeLength;
    for (int i = start; i < start + count; ++i)
    {
        // Stepped before the gain is taken. With fadeLength 4 and holdLength 6, a first block of 4
        // samples has positions 3, 2, 1, 0 and gains of about 0.85, 0.5, 0.15, 0, and leaves 2 of
        // the hold; the next block of 4 ends it and returns true.
        if (rising ? position < fadeLength : position > 0)
            position += rising ? 1 : -1;
        const auto gain = static_cast<float> (0.5 - 0.5 * std::cos (radiansPerStep * position));
        for (int c = 0; c < channels; ++c)
            samples[c][i] *= gain;
    }

    if (holdRemaining < 0)
        return false;
    holdRemaining -= count;
    if (holdRemaining > 0)
        return false;
    // The hold is never shorter than the fade: the gain is 0 here, and
    // stays 0 until rise.
    holdRemaining = -1;
    return true;
}

// Ignored while the hold is running, so the silence is not cut short before process has reported
// it.
void SilencingFade::rise() noexcept
{
    if (holdRemaining < 0)
        rising = true;
}

namespace
{
    // One sample's step of the limiter's envelope (x finite).
    inline float followEnvelope (float env, float x) noexcept
    {
        constexpr double attack = 0.05;
        constexpr double release = 2e-05;
        const float d = std::abs (x) - env;
        return static_cast<float> (env + static_cast<double> (d) * (d > 0.0f ? attack : release));
    }

    // A sample that is not finite counts as silence: it would otherwise stay
    // in the envelope and silence the output until the next reset.
    inline float usableEnvelope (float envelope) noexcept
    {
        return std::isfinite (envelope) ? envelope : limiterRestingEnvelope;
    }
}

void limitChannel (float* samples, int numSamples, float& envelope) noexcept
{
    float env = usableEnvelope (envelope);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = finiteOrZero (samples[i]);
        env = followEnvelope (env, x);
        // The gain drops only once the envelope passes 1. From env 1, a sample of 3 lifts it to 1
        // + 2 * 0.05 = 1.1, so g is about 0.909 and the sample about 2.73 before the output gain.
        const float g = env > 1.0f ? 1.0f / env : 1.0f;
        samples[i] = static_cast<float> (static_cast<double> (x * g) * limiterOutputGain);
    }
    envelope = env;
}

VOST_VECTOR_CLONES void limitStereo (float* left, float* right, int numSamples, float& leftEnvelope, float& rightEnvelope) noexcept
{
#if defined(__SSE2__)
    // The two channels side by side in the low lanes of one vector, each
    // with the operations of limitChannel in the same order and precision.
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128d attack = _mm_set1_pd (0.05);
    const __m128d release = _mm_set1_pd (2e-05);
    const __m128d outputGain = _mm_set1_pd (limiterOutputGain);
    __m128 env = _mm_set_ps (0.0f, 0.0f, usableEnvelope (rightEnvelope), usableEnvelope (leftEnvelope));
    for (int i = 0; i < numSamples; ++i)
    {
        __m128 x = _mm_set_ps (0.0f, 0.0f, right[i], left[i]);
        // x - x is 0 for a finite x and NaN otherwise; the comparison fails for NaN, and the mask
        // then clears the sample.
        x = _mm_and_ps (x, _mm_cmpeq_ps (_mm_sub_ps (x, x), zero)); // finiteOrZero
        const __m128 d = _mm_sub_ps (_mm_andnot_ps (signBit, x), env);
        const __m128d wideD = _mm_cvtps_pd (d);
        const __m128d rising = _mm_cmpgt_pd (wideD, _mm_setzero_pd());
        const __m128d rate = _mm_or_pd (_mm_and_pd (rising, attack), _mm_andnot_pd (rising, release));
        env = _mm_cvtpd_ps (_mm_add_pd (_mm_cvtps_pd (env), _mm_mul_pd (wideD, rate)));
        const __m128 above = _mm_cmpgt_ps (env, one);
        // Both outcomes are computed and the mask picks one. The unused upper lanes divide by 0,
        // but their mask is clear, so the infinity is dropped.
        const __m128 g = _mm_or_ps (_mm_and_ps (above, _mm_div_ps (one, env)), _mm_andnot_ps (above, one));
        const __m128 y = _mm_cvtpd_ps (_mm_mul_pd (_mm_cvtps_pd (_mm_mul_ps (x, g)), outputGain));
        left[i] = _mm_cvtss_f32 (y);
        right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
    }
    leftEnvelope = _mm_cvtss_f32 (env);
    rightEnvelope = _mm_cvtss_f32 (_mm_shuffle_ps (env, env, 1));
#else
    limitChannel (left, numSamples, leftEnvelope);
    limitChannel (right, numSamples, rightEnvelope);
#endif
}

// Moves the envelope as limitChannel would on zero samples, without a buffer. At the release rate
// it falls to about 0.37 of its value in 50000 samples.
void limitSilence (int numSamples, float& envelope) noexcept
{
    float env = usableEnvelope (envelope);
    // Once the envelope has fallen to 0 (denormals flush), it stays there.
    for (int i = 0; i < numSamples && env != 0.0f; ++i)
        env = followEnvelope (env, 0.0f);
    envelope = env;
}

} // namespace vost
