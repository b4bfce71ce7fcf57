#include "synth/MasterStage.h"

#include "effects/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace vost
{

void applyPanAndLevel (float* left, float* right, int numSamples, MasterRamp& pan, MasterRamp& level) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto gains = panGains (pan.getNextValue());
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
        const float g = env > 1.0f ? 1.0f / env : 1.0f;
        samples[i] = static_cast<float> (static_cast<double> (x * g) * limiterOutputGain);
    }
    envelope = env;
}

void limitSilence (int numSamples, float& envelope) noexcept
{
    float env = usableEnvelope (envelope);
    // Once the envelope has fallen to 0 (denormals flush), it stays there.
    for (int i = 0; i < numSamples && env != 0.0f; ++i)
        env = followEnvelope (env, 0.0f);
    envelope = env;
}

} // namespace vost
