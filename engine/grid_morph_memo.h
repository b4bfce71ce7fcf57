#pragma once

// The grid's morph results of recent frames, shared by the voices of one
// engine. A block chord's voices fetch the same corner frames at the same
// times and positions, and a held position over a steady or looped source
// fetches the same frames again and again: the morph is a pure function of
// the four corner frames (at their levels) and the two morph values, so one
// result serves every such request. Entries are matched on the complete
// corner codes, never on pointers or indexes, so a hit gives exactly what
// the morph would.
//
// Threads: built with the engine's scratch arena (allocates everything up
// front); used by the voices one after the other on the audio thread, like
// the arena. Nothing here allocates after construction.

#include "engine/frame_view.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Prism
{

class GridMorphMemo
{
public:
    static constexpr int kCorners = 4;
    static constexpr std::size_t kEntries = 8;
    // A corner holds at most one sample-set frame; a 2 x 2 morph pairs at
    // most all partials of the four.
    static constexpr std::size_t kCornerPartials = kMaxFramePartials;
    static constexpr std::size_t kResultPartials = kCorners * kMaxFramePartials;
    static constexpr std::size_t kNoiseBands = kMaxFrameNoiseBands;

    // What a 2 x 2 morph reads.
    struct Request
    {
        const std::array<FrameView, kCorners>& corners;
        const std::array<bool, kCorners>& have;
        double mx;
        double my;
    };

    // What it produced.
    struct Result
    {
        bool found = false;
        std::array<double, kCorners> loudness{};
    };

    GridMorphMemo();
    ~GridMorphMemo();
    GridMorphMemo(const GridMorphMemo&) = delete;
    GridMorphMemo& operator=(const GridMorphMemo&) = delete;

    // On a match, appends the stored frame to out (a new, empty view), fills
    // result and returns true; out is untouched for a stored "not found".
    bool recall(const Request& request, FrameView& out, Result& result) const;
    // Keeps a result, replacing the oldest entry. Frames beyond the caps are
    // not kept.
    void keep(const Request& request, const FrameView& out, const Result& result);
    // Forgets everything (the sources changed).
    void clear();

private:
    struct Codes
    {
        explicit Codes(std::size_t capacity);
        bool equals(const FrameCodes& codes) const;
        bool set(const FrameCodes& codes);
        std::unique_ptr<std::uint16_t[]> data;
        std::size_t count = 0;
        std::size_t capacity;
    };

    struct Frame
    {
        Frame(std::size_t partials, std::size_t bands) : freqs(partials), mags(partials), noise(bands) {}
        bool equals(const FrameView& view) const;
        bool set(const FrameView& view);
        Codes freqs;
        Codes mags;
        Codes noise;
    };

    struct Entry
    {
        Entry();
        bool valid = false;
        std::array<bool, kCorners> have{};
        double mx = 0;
        double my = 0;
        std::array<Frame, kCorners> corners;
        Frame out;
        Result result;
    };

    bool matches(const Entry& entry, const Request& request) const;

    std::unique_ptr<Entry[]> entries_;
    std::size_t next_ = 0; // the entry replaced next
};

} // namespace Prism
