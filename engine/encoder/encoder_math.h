#pragma once

// Small numeric helpers shared by the encoder's stages and the pitch
// detection. Internal to engine/encoder/.

#include "engine/encoder/encoder_fft.h"
#include "engine/vector_clones.h"

#include <cmath>
#include <cstdint>


namespace Prism::EncoderMath
{

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;

// x - floor(x): the fractional part, in [0, 1) for finite x.
inline double frac(double x)
{
    return x - std::floor(x);
}

// Phase (radians, in [0, 2 pi)) of a sine at the first of `length` samples,
// given the phase phase0 of a cosine centred on the middle sample
// ((length - 1) / 2): what a zero-phase FFT analysis measures.
inline double sine_phase_at_start(double phase0, double freq, double mix_freq, std::uint64_t length)
{
    return frac((-pi * double(length - 1) * freq / mix_freq + pi / 2 + phase0) / two_pi) * two_pi;
}

// Parabolic interpolation through three levels (dB) around a peak bin:
// sets the offset d of the vertex from the centre bin (in bins) and returns
// the vertex level.
inline double interpolate_peak(double left, double centre, double right, double& d)
{
    const double a = (right - left) / 2;
    const double b = left - 2 * centre + right;
    d = -a / b;
    return (b * d / 2 + a) * d + centre;
}

// The same parabola through three values at offset d (phase interpolation of
// real and imaginary parts).
inline double interpolate_value(double minus, double centre, double plus, double d)
{
    return ((plus + minus - 2 * centre) * d + (plus - minus)) * d / 2 + centre;
}

} // namespace Prism::EncoderMath
