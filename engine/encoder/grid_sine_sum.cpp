#include "engine/encoder/grid_sine_sum.h"

#include <algorithm>
#include <cmath>

namespace Prism
{

using namespace EncoderMath;

namespace
{

constexpr int spread = GridSineSum::spread;
constexpr double u = GridSineSum::u;

// exp(-pi^2 l^2 / u) for l = -(spread - 1) .. spread.
void fill_taps(double* taps)
{
    for (int l = 0; l < 2 * spread; ++l)
    {
        const double distance = double(l - (spread - 1));
        taps[l] = std::exp(-pi * pi * distance * distance / u);
    }
}

// The inverse of the Gaussian's transform at time k = i - len / 2, which is
// grid sqrt(4 pi tau) exp(-k^2 tau) / (2 pi), tau = u / grid^2.
void fill_scale(std::uint64_t len, std::uint64_t grid, std::vector<double>& scale)
{
    scale.resize(len);
    const double tau = u / (double(grid) * double(grid));
    const double centre = double(len / 2);
    for (std::uint64_t i = 0; i < len; ++i)
    {
        const double k = double(i) - centre;
        scale[i] = two_pi * std::exp(k * k * tau) / (double(grid) * std::sqrt(4 * pi * tau));
    }
}

} // namespace

GridSineSum::GridSineSum(std::uint64_t len, std::uint64_t grid, double mix_freq)
    : len_(len), grid_size_(grid), mix_freq_(mix_freq), grid_(grid), times_(grid)
{
    fill_taps(taps_);
    fill_scale(len, grid, scale_);
}

void GridSineSum::render(const std::vector<BlockPartial>& partials, double* out)
{
    float* h = grid_.data;
    std::fill(h, h + grid_size_ + 2, 0.0f);
    const double centre = double(len_ / 2);
    const std::int64_t size = std::int64_t(grid_size_);
    const std::int64_t half = size / 2;

    // The grid holds the Hermitian half (bins 0 .. size / 2, the transforms'
    // spectrum layout) of a spectrum whose inverse transform is Re(sum over
    // m of a_m e^(2 pi j m n / size)): a value v at 0 < m < size / 2 adds
    // v / 2 there, a value at the mirrored point size - m adds its
    // conjugate / 2 at m, and at 0 and size / 2 only the real part counts,
    // whole. The inverse transform overwrites the grid, so it is cleared for
    // every block.
    auto add = [h, size, half](std::int64_t m, double re, double im) {
        m %= size;
        if (m < 0)
            m += size;
        if (m > half)
        {
            m = size - m;
            im = -im;
        }
        if (m == 0)
            h[0] += float(re);
        else if (m == half)
            h[size] += float(re);
        else
        {
            h[2 * m] += float(0.5 * re);
            h[2 * m + 1] += float(0.5 * im);
        }
    };

    for (const BlockPartial& p : partials)
    {
        // amp sin(w i + phase) = Re(c e^(j w k)) with k = i - centre and
        // c = -j amp e^(j (w centre + phase)).
        const double w = two_pi * p.freq / mix_freq_;
        const double psi = w * centre + p.phase;
        const double c_re = p.amp * std::sin(psi);
        const double c_im = -p.amp * std::cos(psi);

        // The partial lies at grid position mu = w size / (2 pi); its taps
        // are m0 - spread + 1 .. m0 + spread, with the Gaussian's value
        // exp(-pi^2 (l - delta)^2 / u) = exp(-pi^2 delta^2 / u) e2^l
        // exp(-pi^2 l^2 / u) at m0 + l, e2 = exp(2 pi^2 delta / u).
        const double mu = p.freq / mix_freq_ * double(size);
        const double m0 = std::floor(mu);
        const double delta = mu - m0;
        const double e2 = std::exp(2 * pi * pi * delta / u);
        double factor = std::exp(-pi * pi * delta * (delta + 2 * (spread - 1)) / u);
        const std::int64_t first = std::int64_t(m0) - (spread - 1);
        if (first >= 1 && first + 2 * spread - 1 < half)
        {
            float* at = h + 2 * first;
            for (int l = 0; l < 2 * spread; ++l, factor *= e2)
            {
                const double g = 0.5 * factor * taps_[l];
                at[2 * l] += float(g * c_re);
                at[2 * l + 1] += float(g * c_im);
            }
        }
        else
            for (int l = 0; l < 2 * spread; ++l, factor *= e2)
            {
                const double g = factor * taps_[l];
                add(first + l, g * c_re, g * c_im);
            }
    }

    inverse_transform(grid_size_, grid_, times_);
    const float* y = times_.data;
    const std::uint64_t c = len_ / 2;
    for (std::uint64_t i = 0; i < c; ++i)
        out[i] = double(y[grid_size_ - c + i]) * scale_[i];
    for (std::uint64_t i = c; i < len_; ++i)
        out[i] = double(y[i - c]) * scale_[i];
}


GridSpectrum::GridSpectrum(std::uint64_t len, std::uint64_t grid)
    : len_(len), grid_size_(grid), input_(grid), spectrum_(grid)
{
    fill_taps(taps_);
    fill_scale(len, grid, scale_);
    // Every block writes the same indices and the transform leaves its
    // input alone: the zeros between them are written once.
    std::fill(input_.data, input_.data + grid_size_, 0.0f);
}

void GridSpectrum::set_block(const float* x)
{
    // x[k] scaled by the inverse of the Gaussian's transform, placed with
    // sample len / 2 on index 0.
    float* in = input_.data;
    const std::uint64_t c = len_ / 2;
    for (std::uint64_t i = 0; i < c; ++i)
        in[grid_size_ - c + i] = float(double(x[i]) * scale_[i]);
    for (std::uint64_t i = c; i < len_; ++i)
        in[i - c] = float(double(x[i]) * scale_[i]);
    forward_transform(grid_size_, input_, spectrum_);
}

void GridSpectrum::at(double w, double& re, double& im) const
{
    // sum over grid points m near mu = w grid / (2 pi) of the Gaussian at
    // m - mu times Y_m = sum over n of y[n] e^(2 pi j m n / grid), the
    // conjugate of the forward transform.
    const std::int64_t size = std::int64_t(grid_size_);
    const std::int64_t half = size / 2;
    const float* f = spectrum_.data;
    const double mu = w / two_pi * double(size);
    const double m0 = std::floor(mu);
    const double delta = mu - m0;
    const double e2 = std::exp(2 * pi * pi * delta / u);
    double factor = std::exp(-pi * pi * delta * (delta + 2 * (spread - 1)) / u);
    std::int64_t m = (std::int64_t(m0) - (spread - 1)) % size;
    if (m < 0)
        m += size;
    double sum_re = 0, sum_im = 0;
    for (int l = 0; l < 2 * spread; ++l, factor *= e2)
    {
        const double g = factor * taps_[l];
        double y_re, y_im;
        if (m == 0)
            y_re = f[0], y_im = 0;
        else if (m == half)
            y_re = f[size], y_im = 0;
        else if (m < half)
            y_re = f[2 * m], y_im = -f[2 * m + 1];
        else
            y_re = f[2 * (size - m)], y_im = f[2 * (size - m) + 1];
        sum_re += g * y_re;
        sum_im += g * y_im;
        if (++m == size)
            m = 0;
    }
    re = sum_re;
    im = sum_im;
}

} // namespace Prism
