#pragma once

// The sample editor's record of a loaded sample: the decoded mono samples
// with their markers. The editor owns one record at a time; while one is
// installed in the source preview player, the editor keeps it alive and in
// place and changes only its markers and loop mode.
//
// Threads: built and changed on the message thread. The five marker fields
// are read by the preview player at every output sample on the audio thread,
// so they are atomics (relaxed loads and stores); everything else stays
// unchanged while the record is installed.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vost
{

struct SampleRecord
{
    enum LoopMode
    {
        oneShot = 0,
        loopForward = 1,
        loopReverse = 2 // the encoder's ping-pong loop; the preview plays it forward
    };

    SampleRecord() = default;
    SampleRecord (const SampleRecord& other) { *this = other; }
    SampleRecord& operator= (const SampleRecord& other);

    juce::String text;
    juce::String name;
    juce::String category;
    float sampleRate = 0.0f;   // frames per second
    int bitsPerSample = 0;
    int channels = 1;          // the samples are always mono
    int rootNote = 69;         // MIDI note
    std::atomic<int> start { 0 };    // first frame played and encoded
    std::atomic<int> end { 0 };      // frame where playing and encoding stop
    int noteRangeLow = 0;
    int noteRangeHigh = 127;
    float gain = 0.0f;
    std::atomic<int> loopStart { 0 }; // frame, included in the loop
    std::atomic<int> loopEnd { 0 };   // frame, included in the loop
    std::atomic<int> loopMode { loopReverse };
    int sampleCount = 0;              // frames
    int lowNote = 0;
    int highNote = 127;
    juce::AudioBuffer<float> samples; // one channel, sampleCount frames
};

inline SampleRecord& SampleRecord::operator= (const SampleRecord& other)
{
    if (this == &other)
        return *this;
    constexpr auto relaxed = std::memory_order_relaxed;
    text = other.text;
    name = other.name;
    category = other.category;
    sampleRate = other.sampleRate;
    bitsPerSample = other.bitsPerSample;
    channels = other.channels;
    rootNote = other.rootNote;
    start.store (other.start.load (relaxed), relaxed);
    end.store (other.end.load (relaxed), relaxed);
    noteRangeLow = other.noteRangeLow;
    noteRangeHigh = other.noteRangeHigh;
    gain = other.gain;
    loopStart.store (other.loopStart.load (relaxed), relaxed);
    loopEnd.store (other.loopEnd.load (relaxed), relaxed);
    loopMode.store (other.loopMode.load (relaxed), relaxed);
    sampleCount = other.sampleCount;
    lowNote = other.lowNote;
    highNote = other.highNote;
    samples = other.samples;
    return *this;
}

} // namespace vost
