// The encoder's own transforms against RealFft: the same values bit for bit
// (existing models depend on it), in either layout, with the input left as
// it was.

#include "engine/encoder/encoder_fft.h"
#include "engine/real_fft.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

using Prism::EncoderMath::FftArray;

// Every size the encoder and the pitch detection use, and beyond.
const std::uint64_t sizes[] = { 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536 };

void fill(FftArray& array, const std::vector<float>& values)
{
    std::copy(values.begin(), values.end(), array.data);
}

// Bit patterns compared, so that -0 and 0 or two NaNs are not taken as equal
// by accident.
bool same_bits(const float* a, const float* b, std::uint64_t count)
{
    return std::memcmp(a, b, sizeof(float) * count) == 0;
}

TEST(EncoderFft, ForwardGivesRealFftsValuesBitForBitAndKeepsTheInput)
{
    Prism::RealFft reference;
    for (std::uint64_t n : sizes)
    {
        SCOPED_TRACE(n);
        const std::vector<float> x = test_models::random_signal(n, unsigned(n));
        std::vector<float> ordered(n);
        std::uint64_t work_length = 0;
        Prism::RealFft::free_array(reference.forward(n, x.data(), ordered.data(), nullptr, work_length));

        FftArray in(n), out(n), out_ordered(n);
        fill(in, x);
        Prism::EncoderMath::forward_transform(n, in, out);
        EXPECT_TRUE(same_bits(in.data, x.data(), n));

        // Spectrum layout: bin k at 2k, 2k + 1 for k = 0 .. n / 2.
        EXPECT_EQ(out.data[0], ordered[0]);
        EXPECT_EQ(out.data[1], 0.0f);
        EXPECT_TRUE(same_bits(out.data + 2, ordered.data() + 2, n - 2));
        EXPECT_EQ(out.data[n], ordered[1]);
        EXPECT_EQ(out.data[n + 1], 0.0f);

        Prism::EncoderMath::forward_transform_ordered(n, in, out_ordered);
        EXPECT_TRUE(same_bits(out_ordered.data, ordered.data(), n));
        EXPECT_EQ(out_ordered.data[n], ordered[1]);
        EXPECT_EQ(out_ordered.data[n + 1], 0.0f);
    }
}

TEST(EncoderFft, InverseGivesRealFftsValuesBitForBit)
{
    Prism::RealFft reference;
    for (std::uint64_t n : sizes)
    {
        SCOPED_TRACE(n);
        const std::vector<float> ordered = test_models::random_signal(n, unsigned(n) + 1);
        std::vector<float> expected(n);
        reference.inverse(n, ordered.data(), expected.data());

        FftArray spectrum(n), out(n);
        spectrum.data[0] = ordered[0];
        spectrum.data[1] = 0;
        std::copy(ordered.begin() + 2, ordered.end(), spectrum.data + 2);
        spectrum.data[n] = ordered[1];
        spectrum.data[n + 1] = 0;
        Prism::EncoderMath::inverse_transform(n, spectrum, out);
        EXPECT_TRUE(same_bits(out.data, expected.data(), n));
    }
}

} // namespace
