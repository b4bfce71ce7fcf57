#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Prism
{

// Interleaved float samples of a recording on their way into the encoder.
// A plain value type; used by one thread at a time (the encoding thread).
class PcmBuffer
{
public:
    PcmBuffer() = default;
    PcmBuffer(std::vector<float> samples, int channel_count, float mix_freq, int bits_per_sample);

    // Inserts values in front of the existing samples, order kept.
    void prepend(const std::vector<float>& values);
    // samples[index], unchecked.
    float sample(std::uint64_t index) const { return samples[index]; }
    // Hz.
    float mix_freq() const { return mix_freq_; }
    void clear();
    // Keeps samples[first] .. samples[last], both inclusive; first = last + 1
    // leaves the buffer empty. Both must lie within the samples.
    void crop(int first, int last);
    const std::string& error_text() const { return error_text_; }

    std::vector<float> samples;   // all channels, interleaved
    int channel_count = 0;
    int bits_per_sample = 0;      // bit depth of the source material

private:
    float mix_freq_ = 0;
    std::string error_text_;      // never filled by the engine
};

} // namespace Prism
