#pragma once

// Arena-backed copies of spectral frames, the frame-source interface the live
// decoder reads, and the loop-frame mapping shared by the decoder and the
// grid's node fetch. Everything here runs on the audio thread unless noted.

#include "engine/audio.h"
#include "engine/scratch_arena.h"

#include <cstddef>
#include <cstdint>

namespace Prism
{

// Caps that keep one rendered frame inside the scratch arena and the
// decoder's partial lists (the audio thread never allocates):
// a frame read from a sample set keeps at most kMaxFramePartials partials
// (its loudest) and kMaxFrameNoiseBands noise bands; a decoder renders at
// most kMaxFramePartials partials per frame (again its loudest). Every cut
// frame is counted by ScratchArena::count_cut_frame.
constexpr std::size_t kMaxFramePartials = 2048;
constexpr std::size_t kMaxFrameNoiseBands = 2048;

// One array of 16-bit codes on the arena.
struct FrameCodes
{
    std::uint16_t* data = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;

    // Drops the code when the array is full (only when the arena ran out).
    void append(std::uint16_t code)
    {
        if (count < capacity)
            data[count++] = code;
    }
};

// A copy of one frame's codes (no phases), living until the arena's next
// reset. freqs and mags always hold the same number of codes; freqs ascend
// whenever the frame came from a sample set or a morph.
class FrameView
{
public:
    explicit FrameView(ScratchArena* arena) : arena(arena) {}

    // Copies the frame's codes. A frame whose freqs and mags differ in length
    // keeps the shorter count of partials; beyond the caps it keeps its
    // loudest partials in frequency order (counted as a cut frame).
    void assign(const SpectralFrame& frame);
    void assign(const FrameView& view);

    // Gives codes room for n codes (count unchanged). False when the arena is
    // full: the array then stays without room and appends are dropped.
    bool reserve(FrameCodes& codes, std::size_t n);

    // Reorders the (frequency, magnitude) pairs so that the frequency codes
    // ascend; noise is untouched.
    void sort_by_frequency();

    std::size_t partial_count() const { return freqs.count; }

    ScratchArena* arena;
    FrameCodes freqs;
    FrameCodes mags;
    FrameCodes noise;
};

// Which partials of an over-long frame are kept: every magnitude code above
// `threshold`, and the first `ties` codes equal to it, in their order.
class LoudestPartials
{
public:
    // keep < count. histogram: 256 scratch counters.
    LoudestPartials(const std::uint16_t* mags, std::size_t count, std::size_t keep, std::uint32_t* histogram);

    // Call once per partial, in order.
    bool keeps(std::uint16_t code)
    {
        if (code > threshold_)
            return true;
        if (code == threshold_ && ties_ > 0)
        {
            --ties_;
            return true;
        }
        return false;
    }

private:
    std::uint16_t threshold_ = 0;
    std::size_t ties_ = 0;
};

// Scratch counters that sort_by_upper_half needs.
constexpr std::size_t kSortHistogramSize = 512;

// Stable sort of keys by their upper 16 bits (a two-byte radix sort).
// temp: count scratch keys; histogram: kSortHistogramSize scratch counters.
void sort_by_upper_half(std::uint32_t* keys, std::uint32_t* temp, std::size_t count, std::uint32_t* histogram,
                        bool descending);

// A stream of spectral frames for the live decoder. Implemented by the
// sample-set source and the grid module's morphing source. All operations run
// on the audio thread, except set_mix_freq (where plan updates are installed).
class LiveDecoderSource
{
public:
    virtual void set_mix_freq(float mix_freq) = 0;
    // A new note starts; freq in Hz.
    virtual void retrigger(int channel, int velocity, std::uint8_t restart, float freq) = 0;
    // The model header that governs timing (frame_step_ms, mix_freq,
    // zero_values_at_start, loop fields); its frames are not read. Not owned;
    // null when the source has nothing to play.
    virtual const Audio* header() = 0;
    // Fills out with frame `index` of the source's timeline; false when there
    // is no such frame.
    virtual bool fetch_frame(std::uint64_t index, FrameView& out) = 0;
    virtual ~LiveDecoderSource() = default;
};

// Maps a frame index into the header's loop (forward or ping-pong); indexes
// up to loop_start, models without a loop and inverted loops map to themselves.
std::uint64_t loop_frame(std::uint64_t index, const Audio& header);

} // namespace Prism
