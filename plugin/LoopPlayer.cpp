#include "plugin/LoopPlayer.h"

#include <cmath>

namespace vost
{

namespace
{
constexpr float silenceDecibels = -100.0f; // at or below: gain 0
}

void LoopPlayer::prepare (double sampleRate)
{
    hostSampleRate = sampleRate;
    rampLength = static_cast<int> (std::floor (sampleRate * levelRampSeconds));
    level.setCurrentAndTargetValue (levelTarget.load (std::memory_order_relaxed));
    level.reset (rampLength);
}

LoopPlayer::Loop LoopPlayer::setBuffer (Loop newLoop, double newFileSampleRate)
{
    // A rate render cannot step by (zero, negative, NaN, infinite) leaves no
    // loop to play: the position would never wrap.
    if (! (std::isfinite (newFileSampleRate) && newFileSampleRate > 0.0))
        newLoop = nullptr;
    buffer.swap (newLoop);
    fileSampleRate = newFileSampleRate;
    position = 0.0;
    rewindRequested.store (false, std::memory_order_relaxed);
    return newLoop;
}

void LoopPlayer::start()
{
    rewindRequested.store (true, std::memory_order_relaxed);
    playing.store (true, std::memory_order_release);
}

void LoopPlayer::stop()
{
    playing.store (false, std::memory_order_relaxed);
    rewindRequested.store (true, std::memory_order_release);
}

void LoopPlayer::setLevelDecibels (float decibels)
{
    const float gain = decibels > silenceDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    levelTarget.store (gain, std::memory_order_relaxed);
}

void LoopPlayer::applyRequests()
{
    if (rewindRequested.exchange (false, std::memory_order_acquire))
        position = 0.0;

    const float target = levelTarget.load (std::memory_order_relaxed);
    if (! juce::approximatelyEqual (target, level.getTargetValue()))
    {
        if (rampLength > 0)
            level.setTargetValue (target);
        else
            level.setCurrentAndTargetValue (target);
    }
}

void LoopPlayer::render (juce::AudioBuffer<float>& output)
{
    applyRequests();

    const auto* loop = buffer.get();
    const int numSamples = output.getNumSamples();
    if (! playing.load (std::memory_order_acquire) || loop == nullptr || loop->getNumSamples() < 1
        || loop->getNumChannels() < 1 || numSamples < 1 || hostSampleRate <= 0.0)
        return;

    const double ratio = fileSampleRate / hostSampleRate;
    const int length = loop->getNumSamples();
    const auto loopLength = static_cast<double> (length);
    const int outputChannels = output.getNumChannels();
    const int lastLoopChannel = loop->getNumChannels() - 1;

    // Loops are checked for finite samples when they are decoded. The last
    // guard costs one add per sample: NaN and infinity survive a sum, so a
    // block whose loop samples do not sum to a finite number has its output
    // samples that are not finite silenced.
    float sum = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        while (position >= loopLength)
            position -= loopLength;

        const int k = static_cast<int> (position);
        const int k1 = k + 1 < length ? k + 1 : 0; // the sample after the last is the first
        const auto fraction = static_cast<float> (position - k);

        for (int c = 0; c < outputChannels; ++c)
        {
            const float* x = loop->getReadPointer (juce::jmin (c, lastLoopChannel));
            const float s = x[k] + (x[k1] - x[k]) * fraction;
            sum += s;
            output.addSample (c, i, s * level.getNextValue());
        }
        position += ratio;
    }
    if (! std::isfinite (sum))
        for (int c = 0; c < outputChannels; ++c)
        {
            auto* out = output.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                out[i] = std::isfinite (out[i]) ? out[i] : 0.0f;
        }
    output.setNotClear();
}

} // namespace vost
