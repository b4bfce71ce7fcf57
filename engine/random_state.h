#pragma once

// The process-wide 16-bit random generator shared by the engine (the start
// values of new FFT arrays) and the arpeggiator (random note walk, chance).
// Header-only so that a library outside the engine can draw from it without
// linking the engine; the inline variable is one object per process.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Prism
{

// 0x0021 at program start. Any thread may draw; every draw is one
// compare-and-swap, so draws from different threads never lose an update.
inline std::atomic<std::uint16_t> randomState { 0x0021 };

// One step of the Galois LFSR: shift right, and fold in the feedback mask
// 0xB400 when the bit shifted out was 1.
constexpr std::uint16_t random_step(std::uint16_t state)
{
    return static_cast<std::uint16_t>((state >> 1) ^ ((state & 1u) ? 0xB400u : 0u));
}

// The state `count` steps after `state`.
constexpr std::uint16_t random_steps(std::uint16_t state, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        state = random_step(state);
    return state;
}

// Advances randomState by one step and returns the new value. Lock-free;
// safe on the audio thread.
inline std::uint16_t random_draw()
{
    std::uint16_t current = randomState.load(std::memory_order_relaxed);
    std::uint16_t next;
    do
        next = random_step(current);
    while (!randomState.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

// Advances randomState by `count` steps in one atomic update and calls
// out(i, value) with each intermediate value in order (i = 0 .. count - 1).
// The run of values a caller sees is contiguous even while other threads
// draw. Not for the audio thread when count is large.
template <typename Consumer>
void random_draw_run(std::size_t count, Consumer&& out)
{
    std::uint16_t start = randomState.load(std::memory_order_relaxed);
    while (!randomState.compare_exchange_weak(start, random_steps(start, count), std::memory_order_relaxed))
    {
    }
    std::uint16_t state = start;
    for (std::size_t i = 0; i < count; ++i)
    {
        state = random_step(state);
        out(i, state);
    }
}

} // namespace Prism
