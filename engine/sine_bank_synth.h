#pragma once

// Renders one block of a sum of sinusoids: each partial is written as a
// small windowed kernel (nine bins) into a spectrum, and one inverse FFT per
// block turns the spectrum into samples. The block carries a Hann window
// centred on its middle, ready for overlap-add with a hop of half a block.

#include "engine/real_fft.h"
#include "engine/vector_clones.h"

#include <algorithm>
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

    // Zeroes the spectrum (nothing to do when neither a partial nor a
    // transform wrote to it since the last clear).
    void clear();
    // Adds one partial: frequency in Hz (rounded to 1/256 of a bin), linear
    // magnitude (the sine's amplitude, reached under the window's peak at the
    // block's centre), phase in radians (the sine's phase at out[0]; a player
    // continuing a partial adds its advance over half a block, pi q / 256 for
    // q = freq in 1/256 bins). Partials whose kernel would reach beyond the
    // mix frequency or far below 0 Hz are left out.
    void render_partial(double freq, double mag, double phase)
    {
        add_partial(freq, mag, phase, constants());
        dirty_ = true;
    }

    // One partial for render_partials: frequency (Hz), magnitude, phase.
    struct PartialValues
    {
        double freq;
        double mag;
        double phase;
    };

    // Adds count partials, exactly as render_partial would one after the
    // other: partial_at(k), k = 0 .. count - 1, gives the k-th partial's
    // PartialValues. The synth's constants stay in locals for the whole run.
    template <typename PartialAt>
    void render_partials(std::size_t count, const PartialAt& partial_at)
    {
        const Constants c = constants();
        for (std::size_t k = 0; k < count; ++k)
        {
            const PartialValues p = partial_at(k);
            add_partial(p.freq, p.mag, p.phase, c);
        }
        dirty_ = dirty_ || count > 0;
    }
    // Inverse-transforms the spectrum into block_size samples written to (or
    // added to) out, rotated by half a block so that the block's centre is
    // out[block_size / 2]. The spectrum is used up: clear before the next
    // partials.
    void get_samples(float* out, Mode mode);

    std::uint64_t block_size() const { return block_size_; }
    // The ordered spectrum being built (RealFft layout, block_size values).
    const float* spectrum() const { return spectrum_; }

    static constexpr int zero_padding = 256; // kernel rows per bin: 1/256-bin resolution
    static constexpr int kernel_width = 9;   // bins -4 .. 4 around a partial
    // Floats per kernel row: each of the nine values twice, and two zeros
    // after them (rows starting on a four-float boundary) or before them
    // (rows starting two floats after one).
    static constexpr int kernel_row = 20;
    static_assert(kernel_row % 4 == 0 && kernel_row >= 2 * kernel_width + 2, "whole groups with room for the shift");

    struct Tables;

private:
    static constexpr double phase_to_sine_index = 651.8986469044033; // 4096 / (2 pi)
    // Keeps the sine table index positive for phases above -4 pi.
    static constexpr double sine_index_offset = 8192.5;

    // What adding a partial reads of the synth, copied into locals: the
    // compiler cannot tell that the spectrum's stores leave the members as
    // they were, and would load them again for every partial.
    struct Constants
    {
        const float* sine_pairs;
        const float* kernel_rows;
        float* spectrum;
        std::int64_t block_size;
        double freq_scale;
        double mag_scale;
        double lowest_bins256;  // partials at or below this (1/256 bins) are left out...
        double highest_bins256; // ...and those at or above this
        // [ordinary_lowest, ordinary_highest) (1/256 bins): the partials
        // whose nine bins all lie between DC and the Nyquist bin.
        double ordinary_lowest_bins256;
        double ordinary_highest_bins256;
    };

    Constants constants() const
    {
        return Constants{sine_pairs_,      kernel_rows_, spectrum_,       std::int64_t(block_size_),
                         freq_scale_, mag_scale_,   lowest_bins256_, highest_bins256_,
                         ordinary_lowest_bins256_, ordinary_highest_bins256_};
    }

    static void add_partial(double freq, double mag, double phase, const Constants& c)
    {
        // Frequency in 1/256 bins; partials whose kernel would fold beyond
        // the spectrum's ends (above the mix frequency, far below 0 Hz, not
        // finite) have no defined place and are left out.
        const double bins256 = freq * c.freq_scale + 0.5;
        // theta = phase + pi q / 256 (the partial's phase moved from the
        // block's start to its centre): re = a sin(theta), im = -a cos(theta).
        const auto sine_pair = [&](int q, float& re, float& im) {
            const int p = int(phase * phase_to_sine_index + sine_index_offset);
            const float a = float(mag * c.mag_scale);
            const float* pair = c.sine_pairs + 2 * std::size_t((p + 8 * q) & 4095);
            re = a * pair[0];
            im = a * pair[1];
        };
        // All nine bins are ordinary (bin >= 5 and 2 bin + 8 < block_size,
        // for bin = q / 256 and q = bins256 truncated), the common case.
        if (bins256 >= c.ordinary_lowest_bins256 && bins256 < c.ordinary_highest_bins256)
        {
            const int q = int(bins256);
            const int bin = q >> 8;
            float re, im;
            sine_pair(q, re, im);
            // The bins' first float is 2 (bin - 4); the four-float boundary
            // at or below it is that float for an even bin and two floats
            // lower for an odd one. The kernel rows come in two versions,
            // starting on the boundary (rows 0 .. 255, for even bins) or two
            // floats after it (rows 256 .. 511, for odd bins), so a
            // partial's row is the low nine bits of q (bin = q / 256).
            const float* kernel = c.kernel_rows + std::size_t(q & 511) * kernel_row;
            const std::int64_t start = 2 * std::int64_t(bin & ~1) - 8;
            // The row holds each kernel value twice, for the real and the
            // imaginary part, and zeros around them, so the bins are one run
            // of whole four-float groups: neighbouring partials' runs then
            // meet on the same groups (which the processor forwards from
            // store to load), and adding a zero product leaves a bin as it
            // was (the spectrum holds no negative zeros). The products go to
            // a local array first: the spectrum could alias the kernel for
            // all the compiler knows, and with the products in hand both
            // loops run four floats at a time.
            const float factors[4] = {re, im, re, im};
            float products[kernel_row];
            for (int k = 0; k < kernel_row; k += 4)
                for (int l = 0; l < 4; ++l)
                    products[k + l] = kernel[k + l] * factors[l];
            float* target = c.spectrum + start;
            for (int k = 0; k < kernel_row; ++k)
                target[k] += products[k];
            return;
        }
        if (!(bins256 > c.lowest_bins256 && bins256 < c.highest_bins256))
            return;
        const int q = int(bins256);
        float re, im;
        sine_pair(q, re, im);
        render_folded(c.spectrum, c.block_size, c.kernel_rows + std::size_t((q & 255) * kernel_row), q >> 8, re, im);
    }

    // A partial whose kernel reaches DC, the Nyquist bin or beyond: bins
    // folded back as conjugates. kernel: a row with the values first. The
    // constants come one by one: with a reference to them the compiler would
    // keep all of them in memory and load them for every partial.
    static void render_folded(float* spectrum, std::int64_t block_size, const float* kernel, int bin, float re,
                              float im);

    const Tables* tables_;
    // 4096 pairs over one period: sin(2 pi i / 4096) and the table's value
    // a quarter period earlier, -cos (the sine table's entries i and
    // (i + 3072) mod 4096), so one load gives both.
    const float* sine_pairs_;
    const float* kernel_rows_;  // 2 zero_padding rows of kernel_row floats: values first, then values after two zeros
    std::uint64_t block_size_;
    double mix_freq_;
    double freq_scale_; // Hz to 1/256-bin units
    double mag_scale_;
    double lowest_bins256_;
    double highest_bins256_;
    double ordinary_lowest_bins256_;
    double ordinary_highest_bins256_;
    float* spectrum_;   // ordered real spectrum (RealFft layout), block_size + 2 floats
    // Whether a partial or a transform wrote to spectrum_ since the last
    // clear. The transform, which runs on the array, writes all of it
    // (block_size + 2 floats), so every clear after one zeroes it whole.
    bool dirty_ = false;
    float* output_;     // inverse transform, block_size + 2 floats
    const float* window_scale_; // null: window correction off
    RealFft fft_;
};

} // namespace Prism
