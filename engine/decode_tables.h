#pragma once

// Decoding of the spectral model's 16-bit codes, and conversions between
// decibels, linear factors and codes.
//
// Magnitude code c: 10^(c / 1280 - 25.6), 1/64 dB per step, 32768 = 1.0.
// Frequency code c: exp(c / 6000 - 3) times the model's fundamental,
// about 0.29 cent per step, 18000 = the fundamental.

#include <cstdint>

namespace Prism
{

// Four 256-entry tables; a code decodes with two lookups and one single-
// precision multiplication. Filled once, at start-up; read-only
// afterwards, so any thread (audio thread included) may decode.
class DecodeTables
{
public:
    // Fills the tables unless they are filled already (they are, from
    // start-up); any thread may call it, and no call rewrites them.
    static void init();

    static float decode_mag(std::uint16_t code) { return mag_hi[code >> 8] * mag_lo[code & 255]; }
    static float decode_freq(std::uint16_t code) { return freq_hi[code >> 8] * freq_lo[code & 255]; }

    // Defined in decode_tables.cpp, whose start-up code fills them: any user
    // of the tables links that file in.
    static float mag_hi[256];
    static float mag_lo[256];
    static float freq_hi[256];
    static float freq_lo[256];
    // Mantissas 1 .. 2 in 256 equal slices: log10 of each slice's centre and
    // the centre's inverse (mag_to_code's logarithm).
    static double log10_centre[256];
    static double inverse_centre[256];
};

// 10^(db / 20).
double db_to_factor(double db);
// 20 log10(factor) when factor > 0, else floor_db (a positive factor is not
// clamped to floor_db).
double factor_to_db(double factor, double floor_db);
// The magnitude code of factor minus 32768; adding it to magnitude codes
// multiplies the magnitudes by factor. A factor at or below 1e-25 gives -32000.
int mag_code_offset(double factor);
// The magnitude code of a linear value: 1280 log10(value) + 32768.5,
// truncated and clamped to 0 .. 65535, with values below 1e-25 (and not a
// number) taken as 1e-25. The same code as that formula over std::log10,
// mostly without calling it.
std::uint16_t mag_to_code(double value);
// Exact decoding of a magnitude code, without tables.
double code_to_mag(int code);
// Frequency code of a multiple of the fundamental, clamped to 0 .. 65535.
int freq_to_code(double ratio);

} // namespace Prism
