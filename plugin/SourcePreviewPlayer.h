#pragma once

// Auditions the sample that is about to become a source: while a sample
// record is installed, block processing plays nothing but this preview. The
// record's markers are read live, so moving a marker in the sample editor
// changes what is heard at once.
//
// Interpolation modes (the read position is in the mode's units):
//   1  linear between two samples
//   2  6-point, 3rd-order Hermite
//   3  (default) the sample upsampled by 2 with a 22-tap half-band filter,
//      read with the optimal 4-point, 4th-order polynomial for 2x-oversampled
//      data; positions are in half-sample units
//
// Threads:
//   render      audio thread, inside the processor's callback lock
//   setSample   message thread, with the callback lock held (so a record is
//               never installed or removed in the middle of a block)
//   prepare     the host's preparation, never during a block
//   getPlayPosition, getMode, hasSample   any thread

#include "plugin/SampleRecord.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vost
{

class SourcePreviewPlayer
{
public:
    static constexpr int defaultMode = 3;

    explicit SourcePreviewPlayer (int interpolationMode = defaultMode);

    // Sets the output rate and sizes the work array for blocks of
    // maximumBlockSize samples (longer blocks are played in chunks).
    void prepare (int maximumBlockSize, double sampleRate);

    // Installs a record (nullptr stops the preview). Playback starts at the
    // record's start; the loop markers taken now drive the wrapping of reads.
    // The record is not owned: the caller keeps it alive and in place, apart
    // from its markers and loop mode, until it installs another one or null.
    void setSample (const SampleRecord* record);
    bool hasSample() const noexcept { return sample.load (std::memory_order_acquire) != nullptr; }

    // Adds one block of preview into channel 0 and, for exactly two channels,
    // copies channel 0 into channel 1 (block processing clears the buffer
    // first, so the output is the preview alone). Allocates nothing.
    void render (juce::AudioBuffer<float>& output);

    // Play position in the mode's units, published after every block (divide
    // by 2 in mode 3 for samples).
    double getPlayPosition() const noexcept { return publishedPosition.load (std::memory_order_relaxed); }
    int getMode() const noexcept { return mode; }

private:
    float nextSample (const SampleRecord& record);
    bool readsLoop (const SampleRecord& record) const noexcept;
    float sampleAt (const SampleRecord& record, std::int64_t index, bool looping) const noexcept;
    float unitAt (const SampleRecord& record, std::int64_t unit, bool looping);
    float halfBandAt (const SampleRecord& record, std::int64_t pair, bool looping);
    float computeHalfBand (const SampleRecord& record, std::int64_t pair, bool looping) const noexcept;
    float interpolate (const SampleRecord& record, float z);

    static constexpr int cacheCapacity = 16; // upsampled pairs kept in mode 3

    std::atomic<const SampleRecord*> sample { nullptr };
    double hostSampleRate = 0.0;
    const int mode;
    const int unitsPerSample; // 2 in mode 3, else 1
    double position = 0.0;
    std::int64_t lastWhole = 0;
    std::int64_t readIndex = 0;
    std::int64_t loopStartCopy = -1; // in the mode's units
    std::int64_t loopEndCopy = -1;

    // Mode 3: the odd (in-between) points of the upsampled stream for the
    // record's samples cacheBase .. cacheBase + cacheCount - 1.
    std::array<float, cacheCapacity> halfBand {};
    std::int64_t cacheBase = -1000;
    int cacheCount = 0;
    bool cacheLooping = false;

    std::vector<float> work;
    std::atomic<double> publishedPosition { 0.0 };
};

} // namespace vost
