#pragma once

#include <cstdint>

namespace vost::granular
{

// The small stereo reverb at the end of the mist reverb: four input
// allpasses (the first one's delay swept by a slow oscillator), then two
// cross-coupled branches of a damped loop and two allpasses each, the second
// branch reading the first through a swept delay. Its memory is one circular
// buffer of 16384 16-bit entries in 4.12 fixed point, which halves its size.
// Audio thread only; the engine hands over the buffer and writes the
// settings each block.
class TextureReverb
{
public:
    static constexpr int bufferSize = 16384; // entries

    // Uses buffer (bufferSize entries, not owned), emptied, from index 0,
    // with empty damping states: nothing of an earlier tail remains.
    void setMemory (std::int16_t* buffer) noexcept;

    // Sets up the two sweep oscillators, stepped every 32 samples, for the
    // rate in Hz: they run at about 0.45 and 0.27 Hz.
    void prepare (float sampleRate) noexcept;

    // In place, n interleaved stereo frames. Amount 0 passes the input while
    // the buffer keeps being written.
    void process (float* frames, int n) noexcept;

    // The block's settings.
    float amount = 0.0f;    // wet share, 0 .. 1
    float inputGain = 0.0f; // of the summed sides
    float decay = 0.0f;     // loop gain
    float diffusion = 0.0f; // allpass coefficient
    float damping = 0.0f;   // one-pole coefficient in the loop (1 = no damping)

private:
    // A sine by the two-term recurrence x' = k x - x_old, amplitude 0.5.
    struct Oscillator
    {
        float older = 0.0f, newer = 0.0f, coefficient = 0.0f;

        void setFrequency (float cyclesPerStep) noexcept;
        void step() noexcept
        {
            const float next = coefficient * newer - older;
            older = newer;
            newer = next;
        }
        float value() const noexcept { return older; }
    };

    float read (int offset) const noexcept;
    float readBetween (int offset, float position) const noexcept;
    void write (int offset, float value) noexcept;

    std::int16_t* buffer = nullptr;
    int writeIndex = 0;
    Oscillator sweep1, sweep2;
    float state1 = 0.0f, state2 = 0.0f;
};

} // namespace vost::granular
