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
    const int i = int(pos);
    const double f = (pos - std::trunc(pos)) * kPhases;
    const int n = int(f);
    const double g = f - std::trunc(f);
    const float* a = &table_[static_cast<std::size_t>((kPhases - n) * kTaps)];
    const float* b = &table_[static_cast<std::size_t>(((kPhases - 1 - n) & (kPhases - 1)) * kTaps)];
    const float* s = x + i - 6;
    float sum_a = 0.0f;
    float sum_b = 0.0f;
    for (int k = 0; k < kTaps; ++k)
    {
        sum_a += a[k] * s[k];
        sum_b += b[k] * s[k];
    }
    return double(sum_a) + (double(sum_b) - double(sum_a)) * g;
}

} // namespace Prism
