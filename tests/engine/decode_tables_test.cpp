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
