#include "engine/decode_tables.h"

#include <algorithm>
#include <cmath>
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
