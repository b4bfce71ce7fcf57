#pragma once

#include "effects/GranularRecordingBuffer.h"

#include <array>
#include <cstdint>

namespace vost::granular
{

// The mist reverb's random generator: a 32-bit linear congruential state
// (x 1664525 + 1013904223), 33 at start. Each engine owns one.
struct Random
{
    // 0 .. 1 (the float conversion can give exactly 1).
    float nextUniform() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) state * (1.0f / 4294967296.0f);
    }

    std::uint32_t state = 33;
};

// What the engine derives from its parameters for one block of grains.
struct GrainControls
{
    float position = 0.0f; // 0 = the newest audio .. 1 = the oldest the buffer allows
    float size = 0.5f;     // grain length 512 .. 16384 samples, exponentially
    float pitch = 0.0f;    // whole semitones, -48 .. 48
    float spread = 0.0f;   // random pan width around the centre, 0 .. 1
    float rate = 0.0f;     // d: the wanted overlap is 32 x d^4 grains
    float envelope = 0.0f; // e: 0 .. 1, the grain envelope's shape and level boost
    bool periodic = false; // starts at regular intervals instead of random moments
    bool trigger = true;   // the block's first frame starts a grain
    bool reverse = false;  // new grains play backwards
};

// One grain: a windowed, transposed, panned read of the recording, with a
// 16.16 fixed-point read phase. Audio thread only.
struct Grain
{
    enum Interpolation
    {
        linear = 1,
        cubic = 2
    };

    // Starts the grain at frame `offset` of the block; writePosition is the
    // recording index of that frame's input, panRandom a uniform 0 .. 1.
    // Returns the grain's length in samples.
    float start (const GrainControls& controls, int offset, int bufferLength, int writePosition,
                 int interpolationToUse, float panRandom) noexcept;

    // Adds the grain's next n frames (after its remaining pre-delay) to the
    // interleaved stereo frames; envelopeScratch holds at least n floats.
    // The grain goes idle at the frame where its envelope ends.
    void render (const RecordingBuffer& recording, float* frames, float* envelopeScratch, int n) noexcept;

    std::int32_t startPosition = 0; // recording index of the first sample
    std::int32_t phase = 0;         // read offset from startPosition, 16.16
    std::int32_t increment = 0;     // per frame, 16.16; negative when reversed
    std::int32_t preDelay = 0;      // frames still to wait
    float envelopeSlope = 1.0f;
    float envelopePeak = 1.0f;  // envelope phase of the peak, 0 .. 2
    float envelopePhase = 2.0f; // 0 at the start, 2 at the end
    float envelopeIncrement = 0.0f;
    float gainLeft = 0.0f, gainRight = 0.0f;
    bool active = false;
    bool reverse = false;
    std::int32_t interpolation = linear;

private:
    template <bool cubicRead>
    void renderFrames (const RecordingBuffer& recording, float* frames, float* envelopeScratch, int n) noexcept;
};

// Schedules, starts and renders up to 32 overlapping grains out of the
// recording, and evens out their summed level. Audio thread only.
class GrainPlayer
{
public:
    static constexpr int grainLimit = 32;
    static constexpr int busyMark = grainLimit * 3 / 4; // more free slots than this: cubic reads
    static constexpr int maximumFrames = 4096;

    // Every slot idle, smoothed grain count 0, level 1, last grain length
    // 1024. The sample counter is left as it is.
    void init() noexcept;

    // Replaces n (at most maximumFrames) interleaved stereo frames with the
    // block's grains. The recording already holds this block's input.
    void play (const RecordingBuffer& recording, const GrainControls& controls, float* frames, int n,
               Random& random) noexcept;

    const Grain& getSlot (int index) const noexcept { return slots[(size_t) index]; }
    float getLastGrainLength() const noexcept { return lastGrainLength; }
    int getActiveGrains() const noexcept;

private:
    float smoothedGrainCount = 0.0f;
    float level = 1.0f;
    float lastGrainLength = 1024.0f;
    float sampleCounter = 0.0f; // frames since the last start, or -1000 for random starts
    std::array<Grain, grainLimit> slots {};
    std::array<int, grainLimit> freeList {};
    std::array<float, maximumFrames> envelopeScratch {};
};

} // namespace vost::granular
