#include "tools/common/WavFiles.h"

#include <memory>

namespace vost
{

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, unsigned (audio.getNumChannels()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool writeWavFile (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, int bitsPerSample)
{
    const int length = channels.empty() ? 0 : int (channels.front().size());
    juce::AudioBuffer<float> audio (int (channels.size()), length);
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        if (int (channels[c].size()) != length)
            return false;
        audio.copyFrom (int (c), 0, channels[c].data(), length);
    }
    return writeWavFile (file, audio, sampleRate, bitsPerSample);
}

} // namespace vost
