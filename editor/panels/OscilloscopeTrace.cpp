#include "editor/panels/OscilloscopeTrace.h"

#include "synth/SynthVoice.h"

#include <algorithm>

namespace vost::oscilloscope
{

void Ring::clear() noexcept
{
    samples.fill (0.0f);
}

void Ring::write (float sample) noexcept
{
    if (writePosition >= ringSize)
        writePosition = 0;
    samples[static_cast<std::size_t> (writePosition++)] = sample;
}

std::array<float, 4> gainsForNodeLevels (const std::array<float, 4>& nodeLevelSums) noexcept
{
    std::array<float, 4> gains {};
    for (std::size_t letter = 0; letter < gains.size(); ++letter)
        gains[letter] = displayGain * nodeLevelSums[static_cast<std::size_t> (engineNodeOfLetter[letter])];
    return gains;
}

void refill (const std::vector<SynthVoice*>& voices, const std::array<Ring*, 4>& rings) noexcept
{
    std::array<float, 4> sums {};
    for (const auto* voice : voices)
        for (std::size_t node = 0; node < sums.size(); ++node)
            sums[node] += voice->nodeLevels[node].load (std::memory_order_relaxed);

    if (voices.empty())
    {
        for (auto* ring : rings)
            ring->clear();
        return;
    }

    const auto& voice = *voices.front();
    const int length = std::clamp (voice.scopeLength.load (std::memory_order_relaxed), 0, SynthVoice::scopeCapacity);
    const auto gains = gainsForNodeLevels (sums);
    for (std::size_t letter = 0; letter < rings.size(); ++letter)
        for (int i = 0; i < length; ++i)
            rings[letter]->write (gains[letter] * voice.scope[static_cast<std::size_t> (i)].load (std::memory_order_relaxed));
}

int findTrigger (const std::array<float, ringSize>& samples) noexcept
{
    for (int k = 1; k <= ringSize - 2; ++k)
    {
        const float here = samples[static_cast<std::size_t> (k)];
        const float next = samples[static_cast<std::size_t> (k + 1)];
        if (here < 0.0f && next > 0.0f)
            return k;
    }
    return -1;
}

juce::Path tracePath (const std::array<float, ringSize>& samples, int width, int height)
{
    juce::Path path;
    const float h = static_cast<float> (height);
    path.startNewSubPath (0.0f, h * 0.5f);
    const int trigger = findTrigger (samples);
    if (trigger < 0)
        return path;

    int m = 0;
    for (int j = trigger + 1; j < ringSize; ++j, ++m)
    {
        const float x = static_cast<float> ((m * width) / samplesAcrossWidth);
        const float y = (samples[static_cast<std::size_t> (j)] * 0.5f + 1.0f) * h * 0.5f;
        path.lineTo (x, y);
    }
    return path;
}

} // namespace vost::oscilloscope
