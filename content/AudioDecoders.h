#pragma once

// Readers of our own for FLAC and MP3 files, each a thin AudioFormatReader
// over the system's decoder library (libFLAC, libmpg123), which parses and
// decodes the bytes. Both give 32-bit float samples in -1 .. 1 and fail a
// read (rather than making up samples) when the stream breaks off, holds a
// frame that does not match its header, or cannot be decoded.
//
// Outside files reach them only through audioInput::openReader
// (content/AudioInput.h), which checks the header first.
//
// Threads: a reader belongs to one thread at a time; the formats keep no
// state and may be shared.

#include <juce_audio_formats/juce_audio_formats.h>

namespace vost::audioDecoders
{

// A format that only reads, through a reader of ours; its readers give
// 32-bit floats.
class ReadingFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;
    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    // Writing is not offered.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

// "FLAC file" (".flac"): libFLAC's stream decoder. A stream whose header
// does not state its length is counted by decoding it once, stopping past
// maxCountedFrames. createReaderFor takes the stream when it returns a
// reader; otherwise deletes it when asked.
class FlacFormat : public ReadingFormat
{
public:
    FlacFormat();
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;

    static constexpr juce::int64 maxCountedFrames = juce::int64 (1) << 28;
};

// "MP3 file" (".mp3"): libmpg123 (MPEG 1, 2 and 2.5, layers I to III). The
// length is the count of the frames found by a scan of the whole file, so
// it never exceeds what the file holds; a stream whose channel count or
// rate changes midway fails its read. A lone frame, which no next frame
// confirms, is no audio.
class Mp3Format : public ReadingFormat
{
public:
    Mp3Format();
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
};

} // namespace vost::audioDecoders
