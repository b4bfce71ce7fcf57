/*
 * Hands out blocks of one preallocated buffer by moving an offset forward; a refused request
 * leaves the offset alone, so a smaller one may still fit.
 */
#include "engine/scratch_arena.h"

#include "engine/grid_morph_memo.h"

#include <cstring>
#include <new>

namespace Prism {

// Memory from the aligned operator new must be released with the same alignment.
void ScratchArena::AlignedDelete::operator()(std::uint8_t* p) const
{
    ::operator delete(p, std::align_val_t{kAlignment});
}

ScratchArena::ScratchArena(std::size_t bytes)
    : buffer_(static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t{kAlignment}))),
      grid_morph_memo_(std::make_unique<GridMorphMemo>()), voice_output_(new float[kVoiceOutputFloats]()),
      capacity_(bytes & ~(kAlignment - 1))
{
    std::memset(buffer_.get(), 0, capacity_);
}

ScratchArena::~ScratchArena() = default;

void* ScratchArena::alloc(std::uint64_t bytes)
{
    // capacity_ - used_ is a multiple of kAlignment, so comparing before
    // rounding up is exact and cannot overflow.
    if (bytes > capacity_ - used_)
    {
        overflow_count_.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    void* block = buffer_.get() + used_;
    // A request of 100 bytes advances used_ by 128; one of 0 bytes advances nothing, so the next
    // block shares its address.
    used_ += (bytes + (kAlignment - 1)) & ~std::uint64_t{kAlignment - 1};
    if (used_ > peak_used_.load(std::memory_order_relaxed))
        peak_used_.store(used_, std::memory_order_relaxed);
    return block;
}

} // namespace Prism
