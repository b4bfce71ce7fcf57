#pragma once

// The one way in for audio from outside (a file the user opens, drops,
// imports as a loop or names on the command line): a stream becomes a
// reader here, or a refusal with a sentence for the user. No decoder sees
// the bytes before their header has passed these checks.
//
// The kind of file is told by its first bytes (the name's extension only
// tells an MP3 without a tag, which has no signature):
//   WAV   "RIFF....WAVE"; JUCE's reader
//   AIFF  "FORM....AIFF" or "AIFC"; JUCE's reader
//   FLAC  "fLaC" (after an ID3 tag too); libFLAC (AudioDecoders.h)
//   Ogg   "OggS", one Vorbis stream; JUCE's reader over libvorbis
//   MP3   an ID3 tag or an MPEG frame, or the name ".mp3"; libmpg123
//
// Every file passes when it has 1 to maxChannels channels, a sample rate of
// minSampleRate to maxSampleRate, a sample size its reader decodes, at least
// one frame and at most the caller's maxFrames, and no more frames than its
// bytes can hold. RIFF and AIFF files are walked chunk by chunk as their
// readers will walk them: at most maxChunks chunks, at most one of each kind
// that is read (format, data, sampler, instrument, cue, markers) and at most
// maxChunksOfOneKind of any other; every chunk that is read lies inside the
// file and is no larger than maxMetadataBytes, and the markers of a marker
// chunk fit in it. The chunks whose contents no caller uses (text, XML,
// broadcast and loop-library chunks) are hidden from the reader, which then
// never parses them. An Ogg file is walked page by page: one logical
// stream, pages that fit the file, a Vorbis header within the limits.
//
// Decoded samples that are not finite (NaN, infinity) are refused by
// decodeAll, which every caller reads through.
//
// Threads: any but the audio thread (allocates, reads the stream).

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vost::audioInput
{

constexpr int maxChannels = 8;
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;
constexpr int maxChunks = 256;
constexpr int maxChunksOfOneKind = 64;
constexpr juce::int64 maxMetadataBytes = 1 << 20;

// The formats read from outside, for choosers, drops and names: WAV, AIFF,
// FLAC, Ogg Vorbis and MP3. Their readers are reached only through
// openReader.
void registerFormats (juce::AudioFormatManager& formats);

struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when refused
    juce::String refusal;                            // "The file has 57089 channels; ...": empty when opened
    bool ofAKindRead = false;                        // the bytes are WAV, AIFF, FLAC, Ogg or MP3 (when refused too)

    explicit operator bool() const noexcept { return reader != nullptr; }
};

// Checks the stream's header and opens its reader; the reader owns the
// stream. fileName (a path or a name) is only looked at for its extension.
// The reader's lengthInSamples is the count of frames the file holds (never
// more than its header or its bytes say), at most maxFrames.
Opened openReader (std::unique_ptr<juce::InputStream> stream, const juce::String& fileName, juce::int64 maxFrames);

struct Decoded
{
    juce::AudioBuffer<float> audio; // channels x every frame when kept, else empty
    juce::String refusal;           // empty when every sample decoded and is finite

    bool ok() const noexcept { return refusal.isEmpty(); }
};

// Decodes every frame of the reader's first `channels` channels, in blocks,
// refusing a read that fails and any sample that is not finite. With keep
// the whole audio is returned; without, only the verdict (memory stays at
// one block).
Decoded decodeAll (juce::AudioFormatReader& reader, int channels, bool keep);

// Whether every sample of the first numSamples of each channel is finite
// (neither NaN nor infinite).
bool isFinite (const float* samples, int numSamples) noexcept;
bool isFinite (const juce::AudioBuffer<float>& buffer) noexcept;

} // namespace vost::audioInput
