/*
 * Runs a stereo reverb out of one circular buffer that fixed offsets divide into delay lines. The
 * write index steps back once per sample, so a value written at offset 0 is found at offset 112
 * after 112 samples, and larger offsets are older. process sends the summed sides through the
 * input allpasses into two branches, each also fed by the other's tail. setMemory must come before
 * process, as the buffer pointer starts null.
 */
#include "effects/GranularTextureReverb.h"

#include "effects/GranularRecordingBuffer.h"

#include <algorithm>
#include <cmath>

namespace vost::granular
{

namespace
{
    // Wraps an index only while bufferSize is a power of two; it also takes -1 to 16383.
    constexpr int mask = TextureReverb::bufferSize - 1;
    constexpr float fixedPointScale = 4096.0f; // 4.12: entries hold -8 .. 8
    constexpr int sweepStepSamples = 32;       // the oscillators advance once per 32 samples

    // Close to 2 cos (2 pi f) by parabolas, f in cycles per step.
    float parabolicCosine (float f) noexcept
    {
        // The true cosine falls by about 39.5 f * f here, not 32, so slow sweeps run at about 0.9
        // of the requested rate: 0.5 Hz becomes 0.45.
        if (f < 0.25f)
            return 2.0f - 32.0f * f * f;
        if (f <= 0.75f)
        {
            const float e = f - 0.25f;
            return (1.0f - 2.0f * e) * (-16.0f * e);
        }
        const float e = f - 0.75f;
        return (1.0f - 2.0f * e) * 16.0f * e;
    }
} // namespace

void TextureReverb::Oscillator::setFrequency (float cyclesPerStep) noexcept
{
    coefficient = parabolicCosine (cyclesPerStep);
    older = coefficient / 4.0f; // with newer 0.5: a cosine of amplitude 0.5
    newer = 0.5f;
}

void TextureReverb::setMemory (std::int16_t* memory) noexcept
{
    buffer = memory;
    std::fill (buffer, buffer + bufferSize, (std::int16_t) 0);
    writeIndex = 0;
    state1 = state2 = 0.0f;
}

void TextureReverb::prepare (float sampleRate) noexcept
{
    // 0.5 and 0.3 Hz as cycles per oscillator step.
    sweep1.setFrequency (16.0f / sampleRate);
    sweep2.setFrequency (9.6f / sampleRate);
}

float TextureReverb::read (int offset) const noexcept
{
    return (float) buffer[(writeIndex + offset) & mask] * (1.0f / fixedPointScale);
}

float TextureReverb::readBetween (int offset, float position) const noexcept
{
    const auto whole = (int) std::floor (position);
    const float fraction = position - (float) whole;
    const float a = read (offset + whole);
    return a + (read (offset + whole + 1) - a) * fraction;
}

void TextureReverb::write (int offset, float value) noexcept
{
    buffer[(writeIndex + offset) & mask] = toInt16 (value * fixedPointScale);
}

void TextureReverb::process (float* frames, int n) noexcept
{
    const float kap = diffusion;
    for (int j = 0; j < n; ++j)
    {
        writeIndex = (writeIndex - 1) & mask;
        // 16384 is a multiple of 32, so the steps stay evenly spaced across the wrap.
        if (writeIndex % sweepStepSamples == 0)
        {
            sweep1.step();
            sweep2.step();
        }

        // Sweeps the first input allpass: a copy of its input, 10 .. 70
        // samples old, is what it reads 12 samples later.
        write (100, readBetween (0, 40.0f + 60.0f * sweep1.value()));

        float& left = frames[2 * j];
        float& right = frames[2 * j + 1];

        // Input allpasses: delays 112 (swept), 161, 240 and 398.
        constexpr int inputStages[4][2] = { { 0, 112 }, { 114, 275 }, { 277, 517 }, { 519, 917 } };
        float a = (left + right) * inputGain;
        for (const auto& stage : inputStages)
        {
            const float r = read (stage[1]);
            // With kap 0.5, an input of 1 leaves as -0.5 at once and as 0.75 after the delay.
            const float v = a + kap * r;
            write (stage[0], v);
            a = r - kap * v;
        }

        // Branch 1 takes branch 2's swept tail (4730 +- 50 samples).
        const float tail2 = readBetween (11602, 4730.0f + 100.0f * sweep2.value());
        // A full round crosses both branches, so decay applies twice: 0.9 leaves 0.81, before
        // damping.
        state1 += (a + decay * tail2 - state1) * damping;
        const float r1 = read (2571);
        const float w1 = state1 - kap * r1;
        write (919, w1);
        const float out1 = r1 + kap * w1;
        const float r2 = read (4610);
        const float v1 = out1 + kap * r2;
        write (2573, v1);
        const float y1 = r2 - kap * v1;
        write (4612, y1);

        // Branch 2 takes branch 1's tail (3410 samples).
        const float tail1 = read (8022);
        state2 += (a + decay * tail1 - state2) * damping;
        const float r3 = read (9936);
        const float v2 = state2 + kap * r3;
        write (8024, v2);
        const float out2 = r3 - kap * v2;
        const float r4 = read (11600);
        const float w2 = out2 - kap * r4;
        write (9938, w2);
        const float y2 = r4 + kap * w2;
        write (11602, y2);

        // Both sides were summed above, so the frame can now be overwritten.
        left += (2.0f * y1 - left) * amount;
        right += (2.0f * y2 - right) * amount;
    }
}

} // namespace vost::granular
