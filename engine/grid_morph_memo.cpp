/*
 * Keeps finished morphs in a ring of preallocated entries and hands them back when the same inputs
 * return. keep copies the corner codes and the result out of the arena, so they outlive its reset;
 * recall scans the entries and copies a match into fresh arena space. An entry's valid flag is set
 * last and tested first, so a half-written entry is never matched.
 */
#include "engine/grid_morph_memo.h"

#include <algorithm>
#include <cstring>

namespace Prism
{

GridMorphMemo::Codes::Codes(std::size_t capacity_to_use)
    : data(new std::uint16_t[capacity_to_use]()), capacity(capacity_to_use)
{
}

bool GridMorphMemo::Codes::equals(const FrameCodes& codes) const
{
    // The counts are compared first, so memcmp stays within both arrays; an empty array may have
    // null data and skips it.
    return codes.count == count && (count == 0 || std::memcmp(codes.data, data.get(), count * sizeof(std::uint16_t)) == 0);
}

bool GridMorphMemo::Codes::set(const FrameCodes& codes)
{
    if (codes.count > capacity)
        return false;
    count = codes.count;
    if (count > 0)
        std::memcpy(data.get(), codes.data, count * sizeof(std::uint16_t));
    return true;
}

bool GridMorphMemo::Frame::equals(const FrameView& view) const
{
    return mags.equals(view.mags) && freqs.equals(view.freqs) && noise.equals(view.noise);
}

bool GridMorphMemo::Frame::set(const FrameView& view)
{
    // Stops at the first array that does not fit, which can leave the frame part new, part old.
    return freqs.set(view.freqs) && mags.set(view.mags) && noise.set(view.noise);
}

GridMorphMemo::Entry::Entry()
    : corners{Frame(kCornerPartials, kNoiseBands), Frame(kCornerPartials, kNoiseBands),
              Frame(kCornerPartials, kNoiseBands), Frame(kCornerPartials, kNoiseBands)},
      out(kResultPartials, kNoiseBands)
{
}

GridMorphMemo::GridMorphMemo() : entries_(new Entry[kEntries])
{
}

GridMorphMemo::~GridMorphMemo() = default;

// A NaN morph value equals nothing, itself included, so such a request always misses.
bool GridMorphMemo::matches(const Entry& entry, const Request& request) const
{
    // Exact comparison of the morph values: the same position gives the same
    // doubles, and anything else must morph anew.
    if (!entry.valid || entry.have != request.have || !(entry.mx == request.mx) || !(entry.my == request.my))
        return false;
    for (int c = 0; c < kCorners; ++c)
        if (!entry.corners[std::size_t(c)].equals(request.corners[std::size_t(c)]))
            return false;
    return true;
}

bool GridMorphMemo::recall(const Request& request, FrameView& out, Result& result) const
{
    for (std::size_t e = 0; e < kEntries; ++e)
    {
        const Entry& entry = entries_[e];
        if (!matches(entry, request))
            continue;
        result = entry.result;
        if (!result.found)
            return true;
        const auto copy = [&out](FrameCodes& into, const Codes& from) {
            // reserve leaves the count alone, so it is set only once the codes are in place.
            if (out.reserve(into, from.count) && from.count > 0)
            {
                std::memcpy(into.data, from.data.get(), from.count * sizeof(std::uint16_t));
                into.count = from.count;
            }
        };
        copy(out.freqs, entry.out.freqs);
        copy(out.mags, entry.out.mags);
        copy(out.noise, entry.out.noise);
        out.freqs.count = out.mags.count = std::min(out.freqs.count, out.mags.count);
        return true;
    }
    return false;
}

void GridMorphMemo::keep(const Request& request, const FrameView& out, const Result& result)
{
    Entry& entry = entries_[next_];
    // Slot 7 is followed by slot 0; the step is taken even if storing fails below.
    next_ = (next_ + 1) % kEntries;
    // The early returns below leave old and new codes mixed, so the entry must already be invalid.
    entry.valid = false;
    for (int c = 0; c < kCorners; ++c)
        if (!entry.corners[std::size_t(c)].set(request.corners[std::size_t(c)]))
            return;
    if (result.found && !entry.out.set(out))
        return;
    entry.have = request.have;
    entry.mx = request.mx;
    entry.my = request.my;
    entry.result = result;
    entry.valid = true;
}

void GridMorphMemo::clear()
{
    // Dropping the flags is enough, since matches tests them before any codes.
    for (std::size_t e = 0; e < kEntries; ++e)
        entries_[e].valid = false;
    next_ = 0;
}

} // namespace Prism
