#pragma once

namespace vost::granular
{

// Smears the mist reverb's grain stream: per side four allpasses in series
// (coefficient 0.625; delays of 125, 179, 268 and 443 samples on the left,
// 150, 204, 244 and 404 on the right) on one shared buffer of 2048 floats,
// crossfaded with the input by `amount`. Audio thread only; the engine hands
// over the buffer and sets the amount each block.
class Diffuser
{
public:
    static constexpr int bufferSize = 2048; // floats

    // Uses buffer (bufferSize floats, not owned), emptied, from index 0.
    void setMemory (float* buffer) noexcept;

    // In place, n interleaved stereo frames. Amount 0 passes the input while
    // the buffer keeps being written.
    void process (float* frames, int n) noexcept;

    float amount = 0.0f; // 0 .. 1

private:
    float* buffer = nullptr;
    int writeIndex = 0;
};

} // namespace vost::granular
