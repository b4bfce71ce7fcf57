// Loops as the loop player imports and plays them: an input is a loop file
// (any format read; the name ends in ".mp3", as every loop's does). The
// import's check and the player's decode agree; a decoded loop has one or
// two channels, at most the longest loop's frames, a rate inside the limits
// and finite samples, and plays (through the player, at a host rate of its
// own) into finite output of bounded level.

#include "content/AudioInput.h"
#include "editor/browsers/ContentImport.h"
#include "plugin/LoopPlayer.h"
#include "tests/fuzz/FuzzHome.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vost::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    using namespace vost;
    const auto checked = contentImport::checkLoop (std::make_unique<juce::MemoryInputStream> (data, size, false), "Fuzz.mp3");
    const auto loop = contentImport::decodeLoop (std::make_unique<juce::MemoryInputStream> (data, size, false), "Fuzz.mp3");
    if (checked.wasOk() != (loop.buffer != nullptr))
        std::abort();
    if (loop.buffer == nullptr)
        return checked.getErrorMessage().isEmpty() || loop.refusal.isEmpty() ? (std::abort(), 0) : 0;

    const auto& audio = *loop.buffer;
    if (audio.getNumChannels() < 1 || audio.getNumChannels() > 2 || audio.getNumSamples() < 1
        || audio.getNumSamples() > contentImport::maxLoopSamples || ! audioInput::isFinite (audio)
        || loop.sampleRate < audioInput::minSampleRate || loop.sampleRate > audioInput::maxSampleRate)
        std::abort();

    // A few blocks of play: the loop's peak times the level bounds the output.
    LoopPlayer player;
    player.prepare (size % 2 == 0 ? 44100.0 : 8000.0);
    const auto old = player.setBuffer (loop.buffer, loop.sampleRate);
    player.start();
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = std::max (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
    juce::AudioBuffer<float> output (2, 256);
    for (int block = 0; block < 4; ++block)
    {
        output.clear();
        player.render (output);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const float v = output.getSample (c, i);
                if (! std::isfinite (v) || std::abs (v) > peak * LoopPlayer::initialLevel * 1.001f + 1.0e-6f)
                    std::abort();
            }
    }
    return 0;
}
