#pragma once

// Audio files made in memory for tests of the readers of outside audio: a
// small writer of RIFF (WAV) and AIFF chunks, so a test states every field a
// hostile header may lie in, and honest files of every format read, encoded
// with JUCE's writers (WAV, AIFF, FLAC through libFLAC, Ogg Vorbis through
// libvorbis).

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vost::test::audioBytes
{

// Bytes written field by field.
class Writer
{
public:
    Writer& id (const char* fourCharacters) { return raw (fourCharacters, 4); }
    Writer& raw (const void* data, size_t size)
    {
        out.write (data, size);
        return *this;
    }
    Writer& raw (const juce::MemoryBlock& block) { return raw (block.getData(), block.getSize()); }
    Writer& byte (int value) { return raw (&value, 1); }
    Writer& zeros (size_t count)
    {
        out.writeRepeatedByte (0, count);
        return *this;
    }
    Writer& le16 (int value)
    {
        out.writeShort (static_cast<short> (value));
        return *this;
    }
    Writer& le32 (juce::int64 value)
    {
        out.writeInt (static_cast<int> (static_cast<juce::uint32> (value)));
        return *this;
    }
    Writer& be16 (int value)
    {
        out.writeShortBigEndian (static_cast<short> (value));
        return *this;
    }
    Writer& be32 (juce::int64 value)
    {
        out.writeIntBigEndian (static_cast<int> (static_cast<juce::uint32> (value)));
        return *this;
    }
    Writer& f32 (float value)
    {
        out.writeFloat (value);
        return *this;
    }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
    size_t size() const { return out.getDataSize(); }

private:
    juce::MemoryOutputStream out;
};

// A chunk: its id, its length (the body's unless stated), the body and a pad
// byte after an odd body.
inline juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, bool bigEndian = false,
                                juce::int64 statedLength = -1)
{
    Writer w;
    w.id (id);
    const auto length = statedLength >= 0 ? statedLength : static_cast<juce::int64> (body.getSize());
    bigEndian ? w.be32 (length) : w.le32 (length);
    w.raw (body);
    if (body.getSize() % 2 == 1)
        w.zeros (1);
    return w.block();
}

// "RIFF" <length> "WAVE" and the chunks; the length is the true one unless stated.
inline juce::MemoryBlock riff (std::initializer_list<juce::MemoryBlock> chunks, juce::int64 statedLength = -1)
{
    Writer body;
    body.id ("WAVE");
    for (const auto& c : chunks)
        body.raw (c);
    Writer w;
    w.id ("RIFF").le32 (statedLength >= 0 ? statedLength : static_cast<juce::int64> (body.size())).raw (body.block());
    return w.block();
}

// A "fmt " body: tag 1 (PCM), 3 (float) or 0xfffe (extensible, with the
// PCM or float sub-format of the tag given as extensibleOf).
inline juce::MemoryBlock fmtBody (int tag, int channels, juce::int64 rate, int bits, int extensibleOf = 1)
{
    Writer w;
    const int blockAlign = channels * bits / 8;
    w.le16 (tag).le16 (channels).le32 (rate).le32 (rate * blockAlign).le16 (blockAlign).le16 (bits);
    if (tag == 0xfffe)
    {
        static const juce::uint8 tail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        w.le16 (22).le16 (bits).le32 (0).le16 (extensibleOf).raw (tail, 14);
    }
    return w.block();
}

inline std::vector<float> sine (int count, double frequency, double rate, float level = 0.5f)
{
    std::vector<float> v (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t> (i)] = level * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    return v;
}

// Interleaved 16-bit little-endian samples of the channels.
inline juce::MemoryBlock pcm16 (const std::vector<std::vector<float>>& channels, bool bigEndian = false)
{
    Writer w;
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& c : channels)
        {
            const int v = juce::roundToInt (juce::jlimit (-1.0f, 1.0f, c[i]) * 32767.0f);
            bigEndian ? w.be16 (v) : w.le16 (v);
        }
    return w.block();
}

// Interleaved 32-bit float little-endian samples.
inline juce::MemoryBlock float32 (const std::vector<std::vector<float>>& channels)
{
    Writer w;
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& c : channels)
            w.f32 (c[i]);
    return w.block();
}

// A 16-bit PCM WAV file of the channels, with extra chunks after the data.
inline juce::MemoryBlock wav16 (const std::vector<std::vector<float>>& channels, int rate,
                                std::initializer_list<juce::MemoryBlock> extra = {})
{
    Writer chunks;
    chunks.raw (chunk ("fmt ", fmtBody (1, static_cast<int> (channels.size()), rate, 16)));
    chunks.raw (chunk ("data", pcm16 (channels)));
    for (const auto& c : extra)
        chunks.raw (c);
    Writer body;
    body.id ("WAVE").raw (chunks.block());
    Writer w;
    w.id ("RIFF").le32 (static_cast<juce::int64> (body.size())).raw (body.block());
    return w.block();
}

// "FORM" <length> type and the chunks (big-endian lengths).
inline juce::MemoryBlock form (const char* type, std::initializer_list<juce::MemoryBlock> chunks)
{
    Writer body;
    body.id (type);
    for (const auto& c : chunks)
        body.raw (c);
    Writer w;
    w.id ("FORM").be32 (static_cast<juce::int64> (body.size())).raw (body.block());
    return w.block();
}

// A "COMM" body: channels, frames, bits, the rate as an 80-bit extended
// number, and a compression type when one is given.
inline juce::MemoryBlock commBody (int channels, juce::int64 frames, int bits, double rate, const char* compression = nullptr)
{
    Writer w;
    w.be16 (channels).be32 (frames).be16 (bits);
    int exponent = 0;
    const double mantissa = std::frexp (rate, &exponent); // rate = mantissa * 2^exponent, 0.5 <= mantissa < 1
    const auto bitsOfMantissa = static_cast<juce::uint64> (std::ldexp (mantissa, 64));
    w.be16 (16382 + exponent).be32 (static_cast<juce::int64> (bitsOfMantissa >> 32)).be32 (static_cast<juce::int64> (bitsOfMantissa & 0xffffffffu));
    if (compression != nullptr)
        w.id (compression).byte (0).byte (0);
    return w.block();
}

// An "SSND" body: offset, block size 0, then the sample bytes.
inline juce::MemoryBlock ssndBody (const juce::MemoryBlock& samples, juce::int64 offset = 0)
{
    Writer w;
    w.be32 (offset).be32 (0).zeros (static_cast<size_t> (std::max<juce::int64> (offset, 0))).raw (samples);
    return w.block();
}

// A file encoded by one of JUCE's writers (bits per sample as the format
// takes them; Ogg Vorbis ignores them).
inline juce::MemoryBlock encoded (juce::AudioFormat& format, const std::vector<std::vector<float>>& channels, double rate,
                                  int bits, int quality = 0)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels.size()), bits, {}, quality));
        if (writer == nullptr)
            return {};
        stream.release();
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());
        writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()), static_cast<int> (channels[0].size()));
    }
    return block;
}

} // namespace vost::test::audioBytes
