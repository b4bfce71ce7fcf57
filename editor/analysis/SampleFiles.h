#pragma once

// Audio files and the sample editor's record: reading a file into a mono
// SampleRecord with its sampler metadata, the default loop, the zero-crossing
// snap, the crop and the names a sample gives its source.
//
// Reading is the editor's reader of outside input: a file passes the audio
// gate (content/AudioInput.h) before any decoder sees it, and every count,
// rate and marker it states is checked or clamped before it sizes memory or
// reaches the preview player, which reads the markers on the audio thread;
// samples that are not finite are refused.
//
// Threads: any thread; nothing here keeps state. Needs no GUI module.

#include "content/AudioInput.h"
#include "plugin/SampleRecord.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vost::sampleFiles
{

// The sample rates read, frames per second.
constexpr double minSampleRate = audioInput::minSampleRate;
constexpr double maxSampleRate = audioInput::maxSampleRate;
// Most frames a sample may hold (256 MB of mono floats; 25 minutes at
// 44.1 kHz): a header that states more is refused before anything is sized.
constexpr juce::int64 maxSampleFrames = juce::int64 (1) << 26;
// Largest audio file the editor opens: what a RIFF header can state.
constexpr juce::int64 maxFileBytes = juce::int64 (4) << 30;

// The formats read (WAV, AIFF, FLAC, Ogg Vorbis, MP3), and the chooser's
// pattern for them ("*.wav;*.aif;...").
void registerFormats (juce::AudioFormatManager& formats);
juce::String chooserPatterns (const juce::AudioFormatManager& formats);
// Whether a dropped file's name ends in an extension of these formats, in
// any case ("LOOP.WAV").
bool isAudioFileName (const juce::AudioFormatManager& formats, const juce::String& fileName);

struct ReadResult
{
    std::unique_ptr<SampleRecord> record; // null when refused
    juce::String error;                   // a sentence for the user when refused
};

// Builds a record from an open reader, named name: the file's sampler
// metadata ("MidiUnityNote", "LowNote", "HighNote", "Start", "End", "Gain";
// loop points from the first complete pair of "LoopStart"/"LoopEnd",
// "Loop0Start"/"Loop0End", "Loop1Start"/"Loop1End", "Cue0Offset"/"Cue1Offset",
// "Cue1Offset"/"Cue2Offset", which sets loop mode 2); mono samples (one
// channel as is, two mixed as their mean, more: the first). Markers are
// clamped into the sample; a whole-sample end replaces an end of 0; the loop
// defaults to 20 % .. 80 % when both points are 0. A read that fails, or a
// sample that is not finite, refuses the file.
ReadResult readSample (juce::AudioFormatReader& reader, const juce::String& name);
// The same from an outside file's stream (name: its path), through the
// audio gate, which refuses a header it cannot trust before a reader sees it.
// A file that is no audio file at all, or cannot be read, gives "Failed to
// load"; an audio file refused gives the gate's sentence.
ReadResult readSample (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

// Loop points at 20 % and 80 % of the sample when both are 0.
void setDefaultLoop (SampleRecord& record);

// The sample nearest to zero at the closer of the two zero crossings around
// position (ties go forward) in q[0 .. count-1]. A position outside the
// buffer goes to the nearer end.
int zeroCrossingSnap (const float* q, int count, int position);

// Loop points after cropping to start: both shifted by start, not below 0.
struct LoopPoints
{
    int start = 0;
    int end = 0;
};
LoopPoints croppedLoop (int loopStart, int loopEnd, int sampleStart);

// Writes frames start .. end-1 of the record as a mono 16-bit WAV at the
// record's rate, as a new file (contentfiles::FileWriter: a name that is
// taken meanwhile is never replaced). Fails, leaving no file, when anything
// could not be written; the message says why ("the disk is full").
juce::Result writeCrop (const SampleRecord& record, const juce::File& file);

// The name a sample gives its source: its path's file name without the
// extension ("Bell.2.wav" gives "Bell.2", "drums.loop.wav" "drums.loop"),
// without leading dots (an edit copy ".Bell.wav" gives "Bell"), as one legal
// file name. Empty when nothing legal is left ("..", "").
juce::String sourceName (const juce::String& path);

} // namespace vost::sampleFiles

namespace vost
{
// A MIDI note's name: "C3" for 60, "C-2" for 0, "G8" for 127; empty above
// 127 or below 0.
juce::String getNoteName (int note);
} // namespace vost
