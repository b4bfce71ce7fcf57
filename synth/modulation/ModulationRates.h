#pragma once

#include <array>

namespace vost
{

// Rates shared by the LFOs and the matrix's random source.

// Cycles per beat of each tempo division, in the order of vost::lfoSyncNames;
// a division lasting q quarter notes gives 1 / (60 q), so that multiplying by
// the tempo in beats per minute gives Hz. A dotted division lasts 1.5 times
// its plain length, a triplet two thirds of it.
inline constexpr std::array<double, 18> lfoSyncRates = {
    1.0 / (60.0 * 16.0 / 3.0), // "2/1T"
    1.0 / (60.0 * 8.0),        // "2/1"
    1.0 / (60.0 * 8.0 / 3.0),  // "1/1T"
    1.0 / (60.0 * 12.0),       // "2/1."
    1.0 / (60.0 * 4.0),        // "1/1"
    1.0 / (60.0 * 4.0 / 3.0),  // "1/2T"
    1.0 / (60.0 * 6.0),        // "1/1."
    1.0 / (60.0 * 2.0),        // "1/2"
    1.0 / (60.0 * 2.0 / 3.0),  // "1/4T"
    1.0 / (60.0 * 3.0),        // "1/2."
    1.0 / (60.0 * 1.0),        // "1/4"
    1.0 / (60.0 * 1.0 / 3.0),  // "1/8T"
    1.0 / (60.0 * 1.5),        // "1/4."
    1.0 / (60.0 * 0.5),        // "1/8"
    1.0 / (60.0 * 1.0 / 6.0),  // "1/16T"
    1.0 / (60.0 * 0.75),       // "1/8."
    1.0 / (60.0 * 0.25),       // "1/16"
    1.0 / (60.0 * 0.375),      // "1/16."
};

// Hz of a free-running rate value 0 .. 1 (0.2014 Hz at 0, 1.028 Hz at 0.5,
// 100 Hz at 1), in single precision.
float freeRunningRate(float value) noexcept;

// Hz of a tempo division (index into lfoSyncRates, truncated and limited to
// the table) at a tempo in beats per minute.
double syncedRate(double syncIndex, double beatsPerMinute) noexcept;

// How much faster than its rate an LFO runs, in Hz, for a rate modulation
// amount -1 .. 1: 0 at 0, about 99.8 at 1, about -0.007 at -1.
float rateModulationBoost(float amount) noexcept;

} // namespace vost
