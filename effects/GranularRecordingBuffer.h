#pragma once

#include <algorithm>
#include <cstdint>

namespace vost::granular
{

// Full scale of the mist reverb's 16-bit memories.
constexpr float sampleScale = 32767.0f;

// A float already multiplied by its scale as a 16-bit value: saturated to
// -32768 .. 32767, then truncated towards zero.
inline std::int16_t toInt16 (float scaled) noexcept
{
    return (std::int16_t) std::clamp (scaled, -32768.0f, 32767.0f);
}

// The mist reverb's recording of its (mono) input: a circular buffer of
// 16-bit samples in memory its engine hands over, followed by guard copies of
// its first entries, so that a read of up to four consecutive samples that
// starts anywhere in 0 .. length - 1 never wraps. Audio thread only.
struct RecordingBuffer
{
    static constexpr int guardSamples = 8;

    // Records n samples taken every `stride` floats, at sampleScale.
    void write (const float* samples, int n, int stride) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const std::int16_t s = toInt16 (samples[(long) i * stride] * sampleScale);
            data[writeHead] = s;
            if (writeHead < guardSamples)
                data[length + writeHead] = s;
            if (++writeHead == length)
                writeHead = 0;
        }
    }

    std::int16_t* data = nullptr; // length + guardSamples entries, not owned
    int length = 0;               // circular entries
    int writeHead = 0;            // the next entry to write, 0 .. length - 1
};

} // namespace vost::granular
