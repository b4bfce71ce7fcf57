#pragma once

// Sums of many sinusoids over one block of samples, and the block's spectrum
// at many frequencies, made on a frequency grid instead of sample by sample:
// the resynthesis of the pitch detection's analysis blocks and of the
// encoder's frames, and the encoder's refitting. Runs on the caller's
// thread; one object per block length, reused for every block.

#include "engine/encoder/encoder_math.h"
#include "engine/encoder/pitch_detection.h"

#include <cstdint>
#include <vector>

namespace Prism
{

class GridSineSum
{
public:
    // Blocks of len samples (len >= 1) on a grid of `grid` points (a power
    // of two, at least 32 and more than 2 len), at the sample rate mix_freq.
    GridSineSum(std::uint64_t len, std::uint64_t grid, double mix_freq);

    // out[i] = sum over the partials of amp x sin(2 pi freq i / mix_freq +
    // phase), i = 0 .. len - 1, for partials with 0 < freq < mix_freq / 2.
    //
    // Every partial is spread onto its 20 nearest grid points with a
    // Gaussian, one inverse transform takes the grid to the time domain and
    // dividing by the Gaussian's transform leaves the sum. Before the
    // single-precision transform the error is below 1e-8 of the partials'
    // amplitudes, so the result is as exact as drawing every partial sample
    // by sample in single precision, for a cost per partial that does not
    // grow with the block.
    void render(const std::vector<BlockPartial>& partials, double* out);

    static constexpr int spread = 10; // grid points on either side of a partial
    // The Gaussian exp(-pi^2 (m - mu)^2 / u) over grid points m around a
    // partial at mu: u balances the truncation of the spreading against the
    // aliasing of a block reaching up to a quarter of the grid either side
    // of its centre sample.
    static constexpr double u = 41.9;

private:
    std::uint64_t len_;
    std::uint64_t grid_size_;
    double mix_freq_;
    EncoderMath::FftArray grid_;
    EncoderMath::FftArray times_;
    std::vector<double> scale_;
    double taps_[2 * spread];
};

// The spectrum of one block of len values, sum over k of x[k] e^(j w (k -
// len / 2)), at any frequencies w: the block is transformed once onto a grid
// of `grid` points (a power of two, at least 32 and more than 2 len) and
// each frequency is read from its 20 nearest grid points with the same
// Gaussian as GridSineSum. Before the single-precision transform the error
// is below 1e-8 of the sum of |x|.
class GridSpectrum
{
public:
    GridSpectrum(std::uint64_t len, std::uint64_t grid);

    // Takes the block (len values).
    void set_block(const float* x);
    // The spectrum at w (radians per sample, any value): real and imaginary
    // part.
    void at(double w, double& re, double& im) const;

private:
    static constexpr int spread = GridSineSum::spread;
    static constexpr double u = GridSineSum::u;

    std::uint64_t len_;
    std::uint64_t grid_size_;
    EncoderMath::FftArray input_;
    EncoderMath::FftArray spectrum_;
    std::vector<double> scale_;
    double taps_[2 * spread];
};

} // namespace Prism
