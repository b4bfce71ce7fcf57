#pragma once

// The readers behind the source and loop imports, and the loops folder's
// list. An import reads a local file the user chose (or handed to the
// program), checks that the instrument can use it and only then writes a
// copy into the user folder, under its own name or the first free
// "<name>-<n>": a set file the engine cannot read, or a loop that does not
// decode, is refused and nothing is written. File types are told by their
// extension, ignoring case.
//
// Threads: any but the audio thread (the editor calls them on the message
// thread; the loop player decodes on a worker).

#include "plugin/LoopPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vost::contentImport
{

inline constexpr const char* sourceExtension = ".tvset";
inline constexpr const char* loopExtension = ".mp3";

// Largest file an import reads.
inline constexpr juce::int64 maxImportBytes = 256ll * 1024 * 1024;
// Longest loop decoded into memory, in samples per channel (ten minutes at
// 48 kHz; about 230 MB for a stereo loop).
inline constexpr juce::int64 maxLoopSamples = 48000ll * 600;

// Whether the file's extension is ext, ignoring case ("kick.WAV" is ".wav").
bool hasExtension (const juce::File& file, const juce::String& ext);
// Whether the audio formats read (WAV, AIFF, FLAC, Ogg Vorbis, MP3) list the
// file's extension.
bool isAudioFile (const juce::File& file);

// ---- Sources ----------------------------------------------------------------------
// Ok when the engine reads the file as a set of at least one wave, every
// wave with its model; otherwise why not.
juce::Result checkSource (const juce::File& file);
// Copies a checked set file into folder (the user sources folder, made when
// missing) as <name>.tvset or <name>-<n>.tvset; written is the new file.
juce::Result importSource (const juce::URL& url, const juce::File& folder, juce::File& written);

// ---- Loops ------------------------------------------------------------------------
// The names (file names without ".mp3", as they are) of the loops directly
// in folder, sorted ignoring case; empty when the folder is missing.
juce::StringArray listLoops (const juce::File& folder);

struct DecodedLoop
{
    LoopPlayer::Loop buffer;   // null when the file is missing or refused
    double sampleRate = 0.0;
    juce::String refusal;      // why, when refused
};
// The whole file decoded: two channels (its first two) when it has two or
// more, else one. Refused (null, with a sentence) for a missing file, one
// the audio gate refuses (content/AudioInput.h: the formats, channels,
// rates and chunks it reads), more than maxLoopSamples, a failed decode or
// a sample that is not finite.
DecodedLoop decodeLoop (const juce::File& file);
// The same from a stream (name: the file's name, for its extension).
DecodedLoop decodeLoop (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
// What an import checks, holding one block at a time: decodeLoop would
// take it.
juce::Result checkLoop (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
// Copies a loop that decodes into folder (the user loops folder, made when
// missing) as <name>.mp3 or <name>-<n>.mp3; written is the new file.
juce::Result importLoop (const juce::URL& url, const juce::File& folder, juce::File& written);

} // namespace vost::contentImport
