#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Prism {

class GridMorphMemo;

// Bump allocator for the per-frame storage of one engine's decoders.
// All voices of an engine use it one after the other on the audio thread;
// everything handed out lives until the next reset(), which the decoder
// calls after every rendered frame.
//
// The buffer is allocated once on the thread that builds the engine and never
// grows: the audio thread must not allocate. The frame caps of frame_view.h
// bound what one rendered frame can ask for: about 540 KiB when all four grid
// corners are at the caps and no partial finds a partner, so the default
// size holds it with room to spare. A request that still does not fit gets
// nullptr; callers then treat the frame data as missing, and
// overflow_count() says so.
class ScratchArena
{
public:
    static constexpr std::size_t kDefaultBytes = std::size_t{1} << 20;
    // Every block starts on a multiple of this, so SIMD loads never straddle.
    static constexpr std::size_t kAlignment = 64;

    // Producer side (message thread, while the engine is built). The buffer is zeroed.
    explicit ScratchArena(std::size_t bytes = kDefaultBytes);

    ScratchArena(const ScratchArena&) = delete;
    ScratchArena& operator=(const ScratchArena&) = delete;

    // Audio thread. Hands out bytes rounded up to a multiple of kAlignment, or
    // nullptr when the buffer is full (counted, nothing allocated).
    void* alloc(std::uint64_t bytes);

    template <typename T>
    T* alloc_array(std::size_t count)
    {
        return static_cast<T*>(alloc(count * sizeof(T)));
    }

    // Audio thread. Forgets every block handed out since the last reset.
    void reset() { used_ = 0; }

    std::uint64_t used() const { return used_; }
    std::size_t capacity() const { return capacity_; }

    // Largest `used()` seen since construction: how close rendering came to the cap.
    std::uint64_t peak_used() const { return peak_used_.load(std::memory_order_relaxed); }

    // Any thread. Requests refused because the buffer was full.
    std::uint64_t overflow_count() const { return overflow_count_.load(std::memory_order_relaxed); }

    // Any thread. Frames that held more partials or noise bands than the caps
    // and were cut to their loudest partials (frame_view.h).
    std::uint64_t cut_frame_count() const { return cut_frame_count_.load(std::memory_order_relaxed); }
    // Audio thread.
    void count_cut_frame() { cut_frame_count_.fetch_add(1, std::memory_order_relaxed); }

    // Audio thread. The grid's recent morph results, shared by the voices
    // that use this arena (grid_morph_memo.h); not emptied by reset.
    GridMorphMemo& grid_morph_memo() { return *grid_morph_memo_; }

    // Audio thread. kVoiceOutputFloats floats into which the voices that use
    // this arena render their samples, one voice at a time, before adding
    // them where they go; not touched by reset. One buffer for every voice
    // stays in the caches from voice to voice.
    static constexpr std::size_t kVoiceOutputFloats = 4096;
    float* voice_output() { return voice_output_.get(); }

    ~ScratchArena();

private:
    struct AlignedDelete
    {
        void operator()(std::uint8_t* p) const;
    };

    std::unique_ptr<std::uint8_t, AlignedDelete> buffer_;
    std::unique_ptr<GridMorphMemo> grid_morph_memo_;
    std::unique_ptr<float[]> voice_output_;
    std::size_t capacity_ = 0;
    std::uint64_t used_ = 0;
    std::atomic<std::uint64_t> peak_used_{0};
    std::atomic<std::uint64_t> overflow_count_{0};
    std::atomic<std::uint64_t> cut_frame_count_{0};
};

} // namespace Prism
