// Decoding of frequency and magnitude codes and the conversions between
// decibels, factors and codes.

#include "engine/decode_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DecodeTables, KnownCodes)
{
    Prism::DecodeTables::init();
    EXPECT_EQ(Prism::DecodeTables::decode_mag(32768), 1.0f);
    // The two frequency table entries are rounded separately: one float step
    // below 1.0.
    EXPECT_EQ(Prism::DecodeTables::decode_freq(18000), 0.99999994f);
    EXPECT_EQ(Prism::DecodeTables::decode_freq(18000), std::nextafter(1.0f, 0.0f));
}

TEST(DecodeTables, EveryCodeDecodesToItsExactValue)
{
    for (int c = 0; c < 65536; ++c)
    {
        const double mag = std::pow(10.0, c / 1280.0 - 25.6);
        const double freq = std::exp(c / 6000.0 - 3);
        // Two single-precision roundings and one product: within 2 ulp.
        ASSERT_NEAR(Prism::DecodeTables::decode_mag(std::uint16_t(c)), mag, mag * 2.5e-7) << c;
        ASSERT_NEAR(Prism::DecodeTables::decode_freq(std::uint16_t(c)), freq, freq * 2.5e-7) << c;
        ASSERT_NEAR(Prism::code_to_mag(c), mag, mag * 1e-12) << c;
    }
}

TEST(DecodeTables, FrequencyCodesRoundTrip)
{
    for (int c = 0; c < 65536; ++c)
        ASSERT_EQ(Prism::freq_to_code(std::exp(c / 6000.0 - 3)), c);
}

// The code by the formula itself, over std::log10.
std::uint16_t code_by_logarithm(double value)
{
    if (!(value >= 1e-25))
        value = 1e-25;
    double code = std::log10(value) * 1280 + 32768 + 0.5;
    code = code > 0 ? code : 0;
    code = code < 65535 ? code : 65535;
    return static_cast<std::uint16_t>(int(code));
}

TEST(CodeConversions, MagnitudeCodesMatchTheLogarithmEverywhere)
{
    // Around every step between two codes (where the estimate must give way
    // to the logarithm), then values spread over the whole range and beyond.
    for (int c = 0; c < 65536; ++c)
    {
        const double edge = std::pow(10.0, (c - 32768.5) / 1280);
        for (const double value : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300), edge * (1 + 1e-9),
                                   edge * (1 - 1e-9), edge * 1.0001, edge * 1.0009})
            ASSERT_EQ(Prism::mag_to_code(value), code_by_logarithm(value)) << c << " " << value;
    }
    std::uint64_t state = 99;
    for (int i = 0; i < 200000; ++i)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double value = std::pow(10.0, double(state >> 11) / double(1ull << 53) * 64 - 32); // 1e-32 .. 1e32
        ASSERT_EQ(Prism::mag_to_code(value), code_by_logarithm(value)) << value;
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {0.0, -1.0, -inf, inf, std::numeric_limits<double>::quiet_NaN(), 1e-25, 1.0, 2.0, 0.5,
                               std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(Prism::mag_to_code(value), code_by_logarithm(value)) << value;
    EXPECT_EQ(Prism::mag_to_code(1.0), 32768);
    EXPECT_EQ(Prism::mag_to_code(0), 768); // the 1e-25 floor
    EXPECT_EQ(Prism::mag_to_code(inf), 65535);
}

TEST(CodeConversions, EdgeCases)
{
    EXPECT_EQ(Prism::freq_to_code(0.0497), 0);     // below exp(-3)
    EXPECT_EQ(Prism::freq_to_code(0), 0);
    EXPECT_EQ(Prism::freq_to_code(std::exp(65535 / 6000.0 - 3) * 1.001), 65535);
    EXPECT_EQ(Prism::freq_to_code(std::numeric_limits<double>::infinity()), 65535);
    EXPECT_EQ(Prism::freq_to_code(1.0), 18000);

    EXPECT_EQ(Prism::mag_code_offset(1.0), 0);
    EXPECT_EQ(Prism::mag_code_offset(0.5), -385);  // log10 0.5 x 1280 = -385.3
    EXPECT_EQ(Prism::mag_code_offset(2.0), 385);
    EXPECT_EQ(Prism::mag_code_offset(0), -32000);  // the 1e-25 floor

    EXPECT_EQ(Prism::factor_to_db(0, -100), -100);
    EXPECT_DOUBLE_EQ(Prism::factor_to_db(1e-10, -100), -200); // not clamped to the floor
    EXPECT_DOUBLE_EQ(Prism::factor_to_db(10, -100), 20);
    EXPECT_DOUBLE_EQ(Prism::db_to_factor(-20), 0.1);
}
