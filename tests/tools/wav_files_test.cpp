// The tools' WAV writer: floating-point files carry the format chunk float
// readers expect (cbSize present, a "fact" chunk) and read back exactly.

#include "../engine/test_models.h"
#include "tools/common/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

// Reads four bytes at any offset, lowest byte first as WAV stores them, whatever the machine's own
// order. There is no range check: the caller makes sure that at + 4 bytes exist.
std::uint32_t word(const juce::MemoryBlock& bytes, std::size_t at)
{
    return juce::ByteOrder::littleEndianInt(static_cast<const char*>(bytes.getData()) + at);
}

// The same for the two-byte fields of the format chunk.
std::uint16_t half(const juce::MemoryBlock& bytes, std::size_t at)
{
    return juce::ByteOrder::littleEndianShort(static_cast<const char*>(bytes.getData()) + at);
}

TEST(WavFiles, FloatFilesHaveTheExtendedFormatChunkAndAFactChunk)
{
    test_models::TempFolder folder;
    for (int channels : { 1, 2 })
    {
        // The second channel runs at twice the frequency of the first, so swapped or doubled
        // channels would show when the samples are compared.
        juce::AudioBuffer<float> audio(channels, 1000);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1000; ++i)
                audio.setSample(c, i, 1.5f * std::sin(0.01f * float(i * (c + 1)))); // beyond full scale on purpose
        // Both rounds use the same name, so the stereo round also relies on the writer replacing
        // the mono file.
        const juce::File file(folder.file("float.wav"));
        ASSERT_TRUE(vost::writeWavFile(file, audio, 48000, 32));

        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        // The headers take 12 bytes for RIFF and WAVE, 8 + 18 for the format, 8 + 4 for fact and 8
        // for data, 58 in all. The fixed offsets below stay within that, the last word being bytes
        // 54 to 57.
        ASSERT_GE(bytes.getSize(), 58u);
        EXPECT_EQ(std::memcmp(bytes.getData(), "RIFF", 4), 0);
        // The RIFF size leaves out its own name and size field: a mono file of 58 + 4000 bytes
        // states 4050.
        EXPECT_EQ(word(bytes, 4), bytes.getSize() - 8);
        EXPECT_EQ(std::memcmp(static_cast<const char*>(bytes.getData()) + 12, "fmt ", 4), 0);
        EXPECT_EQ(word(bytes, 16), 18u);                 // 16 bytes and cbSize
        EXPECT_EQ(half(bytes, 20), 3u);                  // IEEE float
        EXPECT_EQ(half(bytes, 22), unsigned(channels));
        EXPECT_EQ(word(bytes, 24), 48000u);
        EXPECT_EQ(half(bytes, 34), 32u);
        EXPECT_EQ(half(bytes, 36), 0u);                  // cbSize
        EXPECT_EQ(std::memcmp(static_cast<const char*>(bytes.getData()) + 38, "fact", 4), 0);
        EXPECT_EQ(word(bytes, 46), 1000u);               // sample frames
        EXPECT_EQ(std::memcmp(static_cast<const char*>(bytes.getData()) + 50, "data", 4), 0);
        // Four bytes per sample and channel: 4000 for mono, 8000 for stereo.
        EXPECT_EQ(word(bytes, 54), 1000u * 4u * unsigned(channels));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->usesFloatingPointData);
        ASSERT_EQ(reader->lengthInSamples, 1000);
        juce::AudioBuffer<float> back(channels, 1000);
        ASSERT_TRUE(reader->read(&back, 0, 1000, 0, true, true));
        // Exact equality is right here because the same 32-bit floats are stored and read back.
        // Values up to 1.5 also show that nothing is clipped or scaled on the way.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(back.getSample(c, i), audio.getSample(c, i)) << c << " " << i;
    }
}

} // namespace
