#include "engine/polyphase_resampler.h"

#include <cmath>
#include <vector>

namespace Prism {

namespace {

constexpr int kHalfLength = 447;                  // prototype taps on each side of the centre
constexpr int kPrototypeTaps = 2 * kHalfLength + 1;
constexpr double kKaiserBeta = 7.3;
// Makes the prototype's taps sum to the phase count, so each phase has unity DC gain.
constexpr double kPrototypeScale = 0.9999703589577434;

// Modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double quarter_x2 = x * x * 0.25;
    for (int k = 1; k < 200; ++k)
    {
        term *= quarter_x2 / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    return std::sin(M_PI * x) / (M_PI * x);
}

} // namespace

PolyphaseResampler::PolyphaseResampler()
{
    std::vector<double> prototype(kPrototypeTaps);
    const double i0_beta = bessel_i0(kKaiserBeta);
    for (int m = -kHalfLength; m <= kHalfLength; ++m)
    {
        const double r = double(m) / kHalfLength;
        const double window = bessel_i0(kKaiserBeta * std::sqrt(1.0 - r * r)) / i0_beta;
        prototype[static_cast<std::size_t>(kHalfLength + m)] =
            kPrototypeScale * sinc(double(m) / kPhases) * window;
    }
    for (int p = 0; p <= kPhases; ++p)
        for (int k = 0; k < kTaps; ++k)
        {
            const int index = p - 1 + kPhases * k;
            const bool inside = index >= 0 && index < kPrototypeTaps;
            table_[static_cast<std::size_t>(p * kTaps + k)] =
                inside ? float(prototype[static_cast<std::size_t>(index)]) : 0.0f;
        }
}

const PolyphaseResampler& PolyphaseResampler::instance()
{
    static const PolyphaseResampler resampler;
    return resampler;
}

double PolyphaseResampler::interpolate(const float* x, double pos) const
{
    // pos lies within int's range (x is read around it), where int()
    // truncates exactly as std::trunc does.
    const int i = int(pos);
    const double f = (pos - double(i)) * kPhases;
    const int n = int(f);
    const double g = f - double(n);
    const float* a = &table_[static_cast<std::size_t>((kPhases - n) * kTaps)];
    const float* b = &table_[static_cast<std::size_t>(((kPhases - 1 - n) & (kPhases - 1)) * kTaps)];
    const float* s = x + i - 6;
    // The products first, then four partial sums (taps l, l + 4, l + 8),
    // so that both run four at a time; then the last two taps. The order
    // of the additions is fixed: every build gives the same result.
    static_assert(kTaps == 14, "three groups of four taps and two more");
    constexpr int lanes = 4;
    float product_a[kTaps];
    float product_b[kTaps];
    for (int k = 0; k < kTaps; ++k)
    {
        product_a[k] = a[k] * s[k];
        product_b[k] = b[k] * s[k];
    }
    float lane_a[lanes];
    float lane_b[lanes];
    for (int l = 0; l < lanes; ++l)
    {
        lane_a[l] = (product_a[l] + product_a[l + lanes]) + product_a[l + 2 * lanes];
        lane_b[l] = (product_b[l] + product_b[l + lanes]) + product_b[l + 2 * lanes];
    }
    const float sum_a = ((lane_a[0] + lane_a[1]) + (lane_a[2] + lane_a[3])) + (product_a[12] + product_a[13]);
    const float sum_b = ((lane_b[0] + lane_b[1]) + (lane_b[2] + lane_b[3])) + (product_b[12] + product_b[13]);
    return double(sum_a) + (double(sum_b) - double(sum_a)) * g;
}

} // namespace Prism
