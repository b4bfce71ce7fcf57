#include "tools/common/WavFiles.h"

#include <cmath>
#include <memory>

namespace vost
{

namespace
{
constexpr int ieeeFloatFormat = 3;      // WAVE_FORMAT_IEEE_FLOAT
constexpr int floatFormatChunkSize = 18; // the 16 common bytes and cbSize, which a format other than PCM carries
constexpr int factChunkSize = 4;

int chunkName (const char* name)
{
    return static_cast<int> (juce::ByteOrder::littleEndianInt (name));
}

// 32-bit floating point, written here rather than by JUCE's writer, which
// leaves out the extended part of the format chunk (cbSize) and the "fact"
// chunk that a format other than PCM needs for mono and stereo files.
bool writeFloatWavFile (juce::FileOutputStream& out, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int channels = audio.getNumChannels();
    const int frames = audio.getNumSamples();
    const auto dataBytes = static_cast<juce::int64> (frames) * channels * 4;
    if (channels < 1 || dataBytes > 0xffffffffLL - 64)
        return false;
    const auto rate = static_cast<int> (std::lround (sampleRate));
    const auto riffSize = 4 + (8 + floatFormatChunkSize) + (8 + factChunkSize) + 8 + dataBytes;

    bool ok = out.writeInt (chunkName ("RIFF")) && out.writeInt (static_cast<int> (riffSize)) && out.writeInt (chunkName ("WAVE"));
    ok = ok && out.writeInt (chunkName ("fmt ")) && out.writeInt (floatFormatChunkSize);
    ok = ok && out.writeShort (static_cast<short> (ieeeFloatFormat)) && out.writeShort (static_cast<short> (channels));
    ok = ok && out.writeInt (rate) && out.writeInt (rate * channels * 4);                        // bytes per second
    ok = ok && out.writeShort (static_cast<short> (channels * 4)) && out.writeShort (32);         // block align, bits
    ok = ok && out.writeShort (0);                                                                // cbSize: no more
    ok = ok && out.writeInt (chunkName ("fact")) && out.writeInt (factChunkSize) && out.writeInt (frames);
    ok = ok && out.writeInt (chunkName ("data")) && out.writeInt (static_cast<int> (dataBytes));
    for (int i = 0; ok && i < frames; ++i)
        for (int c = 0; ok && c < channels; ++c)
            ok = out.writeFloat (audio.getSample (c, i));
    out.flush();
    return ok && out.getStatus().wasOk();
}
} // namespace

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    file.deleteFile();
    if (bitsPerSample == 32)
    {
        juce::FileOutputStream out (file);
        return out.openedOk() && writeFloatWavFile (out, audio, sampleRate);
    }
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
