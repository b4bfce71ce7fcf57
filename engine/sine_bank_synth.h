#pragma once

// Renders one block of a sum of sinusoids: each partial is written as a
// small windowed kernel (nine bins) into a spectrum, and one inverse FFT per
// block turns the spectrum into samples. The block carries a Hann window
// centred on its middle, ready for overlap-add with a hop of half a block.

#include "engine/real_fft.h"

#include <cstdint>

namespace Prism
{

class SineBankSynth
{
public:
    enum class Mode
    {
        Replace,
        Add,
    };

    // Off the audio thread: looks up or builds the process-wide tables for
    // block_size (a power of two, at least 32) under a mutex, allocates the
    // arrays and makes the inverse transform. With window false the output
    // keeps the kernel's Blackman-Harris shape instead of the Hann window.
    SineBankSynth(std::uint64_t block_size, bool window, double mix_freq);
    ~SineBankSynth();
    SineBankSynth(const SineBankSynth&) = delete;
    SineBankSynth& operator=(const SineBankSynth&) = delete;

    // The methods below run on one thread at a time (the audio thread for
    // the live decoder) and never allocate, lock or touch files.

    // Zeroes the spectrum.
    void clear();
    // Adds one partial: frequency in Hz (rounded to 1/256 of a bin), linear
    // magnitude (the sine's amplitude, reached under the window's peak at the
    // block's centre), phase in radians (the sine's phase at out[0]; a player
    // continuing a partial adds its advance over half a block, pi q / 256 for
    // q = freq in 1/256 bins). Partials whose kernel would reach beyond the
    // mix frequency or far below 0 Hz are left out.
    void render_partial(double freq, double mag, double phase);
    // Inverse-transforms the spectrum into block_size samples written to (or
    // added to) out, rotated by half a block so that the block's centre is
    // out[block_size / 2].
    void get_samples(float* out, Mode mode);

    std::uint64_t block_size() const { return block_size_; }
    // The ordered spectrum being built (RealFft layout, block_size values).
    const float* spectrum() const { return spectrum_; }

    static constexpr int zero_padding = 256; // kernel rows per bin: 1/256-bin resolution

    struct Tables;

private:
    const Tables* tables_;
    std::uint64_t block_size_;
    double mix_freq_;
    double freq_scale_; // Hz to 1/256-bin units
    double mag_scale_;
    float* spectrum_;   // ordered real spectrum (RealFft layout), block_size + 2 floats
    float* output_;     // inverse transform, block_size + 2 floats
    const float* window_scale_; // null: window correction off
    RealFft fft_;
};

} // namespace Prism
