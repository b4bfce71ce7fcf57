// The FFT layer against a plain DFT in the ordered layout, its array
// allocation and its thread safety.

#include "engine/random_state.h"
#include "engine/real_fft.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

// Bin k of the forward DFT of x, in double precision.
std::complex<double> dft_bin(const std::vector<float>& x, std::uint64_t k)
{
    const std::uint64_t n = x.size();
    std::complex<double> sum;
    for (std::uint64_t t = 0; t < n; ++t)
    {
        const double angle = -2 * M_PI * double((k * t) % n) / double(n);
        sum += double(x[t]) * std::complex<double>(std::cos(angle), std::sin(angle));
    }
    return sum;
}

// Bin k of the spectrum in the ordered layout.
std::complex<double> ordered_bin(const float* spectrum, std::uint64_t n, std::uint64_t k)
{
    if (k == 0)
        return spectrum[0];
    if (k == n / 2)
        return spectrum[1];
    return { spectrum[2 * k], spectrum[2 * k + 1] };
}

// Sample t of the unnormalised backward DFT of an ordered spectrum.
double inverse_dft_sample(const float* spectrum, std::uint64_t n, std::uint64_t t)
{
    double sum = spectrum[0] + spectrum[1] * ((t & 1) ? -1.0 : 1.0);
    for (std::uint64_t k = 1; k < n / 2; ++k)
    {
        const double angle = 2 * M_PI * double((k * t) % n) / double(n);
        sum += 2 * (spectrum[2 * k] * std::cos(angle) - spectrum[2 * k + 1] * std::sin(angle));
    }
    return sum;
}


// Bins to compare: all of them for small sizes, a spread of them for large
// ones (a direct DFT of every bin would take minutes).
std::vector<std::uint64_t> bins_to_check(std::uint64_t n)
{
    std::vector<std::uint64_t> bins;
    if (n <= 2048)
    {
        for (std::uint64_t k = 0; k <= n / 2; ++k)
            bins.push_back(k);
        return bins;
    }
    bins = { 0, 1, 2, n / 4, n / 2 - 1, n / 2 };
    std::mt19937 rng { unsigned(n) };
    for (int i = 0; i < 24; ++i)
        bins.push_back(rng() % (n / 2));
    return bins;
}

// Float rounding grows with log2(n) and with the signal's norm.
double tolerance(std::uint64_t n, double norm)
{
    return 8 * 6e-8 * std::log2(double(n)) * norm;
}

} // namespace

TEST(RealFft, ForwardEqualsPlainDftInOrderedLayout)
{
    Prism::RealFft fft;
    for (std::uint64_t n = 32; n <= 65536; n *= 2)
    {
        const std::vector<float> x = test_models::random_signal(n, unsigned(n));
        double norm = 0;
        for (float v : x)
            norm += double(v) * v;
        norm = std::sqrt(norm * double(n));

        std::vector<float> out(n);
        std::uint64_t work_length = 0;
        float* work = fft.forward(n, x.data(), out.data(), nullptr, work_length);
        Prism::RealFft::free_array(work);

        for (std::uint64_t k : bins_to_check(n))
        {
            const auto expected = dft_bin(x, k);
            const auto got = ordered_bin(out.data(), n, k);
            ASSERT_LE(std::abs(got - expected), tolerance(n, norm)) << "n " << n << " bin " << k;
        }
        // DC and Nyquist of a real signal are real: only their real parts
        // travel, in elements 0 and 1.
        EXPECT_NEAR(out[1], dft_bin(x, n / 2).real(), tolerance(n, norm)) << n;
    }
}

TEST(RealFft, InverseEqualsPlainUnnormalisedBackwardDft)
{
    Prism::RealFft fft;
    for (std::uint64_t n = 32; n <= 65536; n *= 2)
    {
        const std::vector<float> spectrum = test_models::random_signal(n, unsigned(n) + 1);
        const std::vector<float> kept = spectrum;
        std::vector<float> out(n);
        fft.inverse(n, spectrum.data(), out.data());
        EXPECT_EQ(spectrum, kept) << "inverse must leave its input alone, n " << n;

        const double norm = std::sqrt(2.0 * n * n);
        const std::uint64_t step = n <= 2048 ? 1 : n / 29;
        for (std::uint64_t t = 0; t < n; t += step)
            ASSERT_NEAR(out[t], inverse_dft_sample(spectrum.data(), n, t), tolerance(n, norm))
                << "n " << n << " sample " << t;
    }
}

TEST(RealFft, TheConsumingInverseGivesTheSamplesOfTheCopyingOne)
{
    // On the arrays the synth uses (alloc_array: the transform runs on them
    // directly) and on arrays one float off FFTW's alignment (copied, as
    // inverse does): the same samples bit for bit, whatever the two spare
    // floats after the spectrum hold.
    Prism::RealFft fft;
    for (std::uint64_t n : { 32u, 1024u, 2048u, 4096u })
    {
        const std::vector<float> spectrum = test_models::random_signal(n, unsigned(n) + 5);
        std::vector<float> expected(n);
        fft.inverse(n, spectrum.data(), expected.data());

        float* aligned_in = Prism::RealFft::alloc_array(n);
        float* aligned_out = Prism::RealFft::alloc_array(n);
        std::copy(spectrum.begin(), spectrum.end(), aligned_in);
        aligned_in[n] = 1e30f;
        aligned_in[n + 1] = -7.0f;
        fft.inverse_consuming(n, aligned_in, aligned_out);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), aligned_out)) << "aligned, n " << n;

        std::vector<float> unaligned_in(n + 3), unaligned_out(n + 1);
        std::copy(spectrum.begin(), spectrum.end(), unaligned_in.begin() + 1);
        fft.inverse_consuming(n, unaligned_in.data() + 1, unaligned_out.data() + 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), unaligned_out.begin() + 1)) << "unaligned, n " << n;

        Prism::RealFft::free_array(aligned_in);
        Prism::RealFft::free_array(aligned_out);
    }
}

TEST(RealFft, RoundTripScalesByN)
{
    Prism::RealFft fft;
    for (std::uint64_t n : { 32u, 1024u, 8192u })
    {
        const std::vector<float> x = test_models::random_signal(n, 7);
        std::vector<float> spectrum(n), back(n);
        std::uint64_t work_length = 0;
        Prism::RealFft::free_array(fft.forward(n, x.data(), spectrum.data(), nullptr, work_length));
        fft.inverse(n, spectrum.data(), back.data());
        for (std::uint64_t t = 0; t < n; ++t)
            ASSERT_NEAR(back[t], double(n) * x[t], 1e-5 * double(n)) << n;
    }
}

TEST(RealFft, ConstantInputHasOnlyDc)
{
    Prism::RealFft fft;
    const std::uint64_t n = 256;
    std::vector<float> ones(n, 1.0f), out(n, 123.0f);
    std::uint64_t work_length = 0;
    Prism::RealFft::free_array(fft.forward(n, ones.data(), out.data(), nullptr, work_length));
    EXPECT_FLOAT_EQ(out[0], float(n));
    for (std::uint64_t i = 1; i < n; ++i)
        ASSERT_NEAR(out[i], 0, 1e-4) << i;
}

TEST(RealFft, WorkArrayGrowsOnlyWhenTooShort)
{
    Prism::RealFft fft;
    std::vector<float> x(64, 0.5f), out(64);
    std::uint64_t work_length = 0;
    float* work = fft.forward(64, x.data(), out.data(), nullptr, work_length);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work_length, 64u);
    EXPECT_EQ(fft.forward(32, x.data(), out.data(), work, work_length), work);
    EXPECT_EQ(work_length, 64u);
    work = fft.forward(128, std::vector<float>(128).data(), std::vector<float>(128).data(), work, work_length);
    EXPECT_EQ(work_length, 128u);
    Prism::RealFft::free_array(work);
}

TEST(RealFft, FreshArraysAreFilledFromTheRandomGenerator)
{
    const std::uint16_t before = Prism::randomState.load();
    float* array = Prism::RealFft::alloc_array(32);
    std::uint16_t state = before;
    for (int i = 0; i < 34; ++i) // n + 2 values
    {
        state = Prism::random_step(state);
        ASSERT_EQ(array[i], float(state) * (1.0f / 2147483648.0f) - 1.0f) << i;
        ASSERT_GE(array[i], -1.0f);
        ASSERT_LT(array[i], -0.99996f);
    }
    EXPECT_EQ(Prism::randomState.load(), state);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % 16, 0u);
    Prism::RealFft::free_array(array);
}
