#include "engine/pcm_buffer.h"

#include <cassert>
#include <utility>

namespace Prism
{

PcmBuffer::PcmBuffer(std::vector<float> samples_in, int channels, float rate, int bits)
    : samples(std::move(samples_in)), channel_count(channels), bits_per_sample(bits), mix_freq_(rate)
{
}

void PcmBuffer::prepend(const std::vector<float>& values)
{
    samples.insert(samples.begin(), values.begin(), values.end());
}

void PcmBuffer::clear()
{
    samples.clear();
    mix_freq_ = 0;
    channel_count = 0;
    bits_per_sample = 0;
    error_text_.clear();
}

void PcmBuffer::crop(int first, int last)
{
    assert(first >= 0 && first <= last + 1 && last < static_cast<int>(samples.size()));
    samples = std::vector<float>(samples.begin() + first, samples.begin() + last + 1);
}

} // namespace Prism
