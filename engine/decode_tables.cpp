#include "engine/decode_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Prism
{
namespace
{

constexpr double mag_step = 0.00078125;              // 1 / 1280: decades per magnitude step
constexpr double mag_code_bias = 25.6;               // decades below 1.0 at code 0
constexpr double freq_step = 0.00016666666666666666; // 1 / 6000: e-folds per frequency step
constexpr double freq_code_bias = 3;                 // e-folds below the fundamental at code 0
constexpr double smallest_factor = 1e-25;

} // namespace

float DecodeTables::mag_hi[256];
float DecodeTables::mag_lo[256];
float DecodeTables::freq_hi[256];
float DecodeTables::freq_lo[256];
double DecodeTables::log10_centre[256];
double DecodeTables::inverse_centre[256];

namespace
{
// The tables are filled before main; a later init() finds them filled.
[[maybe_unused]] const bool tables_filled_at_start = (DecodeTables::init(), true);
} // namespace

void DecodeTables::init()
{
    // Once only: an instrument built while another renders must not write
    // the tables the other one reads.
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (int j = 0; j < 256; ++j)
        {
            mag_hi[j] = float(std::pow(10.0, (256 * j) * mag_step - mag_code_bias));
            mag_lo[j] = float(std::pow(10.0, (32768 + j) * mag_step - mag_code_bias));
            freq_hi[j] = float(std::exp((256 * j) * freq_step - freq_code_bias));
            freq_lo[j] = float(std::exp((j + 18000) * freq_step - freq_code_bias));
            const double centre = 1 + (j + 0.5) / 256;
            log10_centre[j] = std::log10(centre);
            inverse_centre[j] = 1 / centre;
        }
    });
}

double db_to_factor(double db)
{
    return std::pow(10.0, db * 0.05);
}

double factor_to_db(double factor, double floor_db)
{
    return factor > 0 ? 20 * std::log10(factor) : floor_db;
}

int mag_code_offset(double factor)
{
    const int code = int(std::log10(std::max(factor, smallest_factor)) * 1280 + 32768.5);
    return int(std::uint16_t(code)) - 32768;
}

std::uint16_t mag_to_code(double value)
{
    if (!(value >= smallest_factor))
        value = smallest_factor;
    // value = 2^e m with 1 <= m < 2, and m = c (1 + r) with c the centre of
    // m's slice, |r| <= 2^-9: log10 value = e log10 2 + log10 c + log10(1 + r),
    // the last from three terms of its series. The series leaves out less
    // than 2e-12 decades and the arithmetic errs by less than 1e-14: the
    // estimate lies within 1e-8 codes of the exact one. Where it lies clear
    // of a whole number and of the clamps, it truncates to the same code;
    // elsewhere (one value in several hundred thousand) the logarithm decides.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = int(bits >> 52) - 1023; // value is positive
    const std::size_t slice = (bits >> 44) & 255;
    const std::uint64_t mantissa_bits = (bits & 0x000fffffffffffffu) | 0x3ff0000000000000u;
    double mantissa = 0;
    std::memcpy(&mantissa, &mantissa_bits, sizeof mantissa);
    const double r = mantissa * DecodeTables::inverse_centre[slice] - 1;
    const double series = r * (1 - r * (0.5 - r * (1.0 / 3)));
    constexpr double kLog10Of2 = 0.30102999566398120;
    constexpr double kLog10OfE = 0.43429448190325183;
    const double estimate =
        (exponent * kLog10Of2 + DecodeTables::log10_centre[slice] + series * kLog10OfE) * 1280 + 32768.5;
    if (estimate > 770 && estimate < 65534)
    {
        constexpr double kMargin = 1e-6;
        const int whole = int(estimate);
        const double fraction = estimate - double(whole);
        if (fraction > kMargin && fraction < 1 - kMargin)
            return static_cast<std::uint16_t>(whole);
    }
    double code = std::log10(value) * 1280 + 32768 + 0.5;
    code = code > 0 ? code : 0;
    code = code < 65535 ? code : 65535;
    return static_cast<std::uint16_t>(int(code));
}

double code_to_mag(int code)
{
    return std::pow(10.0, code * mag_step - mag_code_bias);
}

int freq_to_code(double ratio)
{
    // Compared as double first: ln of a huge or zero ratio must not reach
    // the int conversion.
    const double code = std::log(ratio) * 6000 + 18000.5;
    if (!(code >= 0))
        return 0;
    if (code >= 65535)
        return 65535;
    return int(code);
}

} // namespace Prism
