#pragma once

// The encoder's real FFTs: FFTW runs directly on the encoder's own aligned
// arrays, so a transform copies and clears nothing. Internal to
// engine/encoder/. Every function runs on the calling thread; nothing here
// is ever used on the audio thread.
//
// Spectrum layout (FFTW's): n + 2 floats, the real and imaginary part of
// every bin 0 .. n / 2; the imaginary parts of bins 0 and n / 2 are 0.
// Forward: X[k] = sum x[t] e^(-2 pi i k t / n). Backward is unnormalised:
// inverse(forward(x)) = n x. The arithmetic is that of RealFft for the same
// n, bit for bit: the plans are made in the same way, on arrays of the same
// alignment.

#include "engine/real_fft.h"

#include <cstdint>

namespace Prism::EncoderMath
{

// An array for the transforms: n + 2 floats from FFTW's aligned allocation
// (RealFft::alloc_array, so a fresh array's content is deterministic),
// released on destruction. Transforms run only on these arrays: FFTW may
// execute a plan only on arrays aligned as those it was made for.
struct FftArray
{
    explicit FftArray(std::uint64_t n) : data(RealFft::alloc_array(n)) {}
    ~FftArray() { RealFft::free_array(data); }
    FftArray(const FftArray&) = delete;
    FftArray& operator=(const FftArray&) = delete;
    float* data;
};

// Forward transform of the first n values of `in` (n a power of two, at
// least 32, both arrays of at least n points) into `out` in the spectrum
// layout. `in` is not changed, so parts of it that stay zero from one
// transform to the next need clearing only once.
void forward_transform(std::uint64_t n, const FftArray& in, FftArray& out);

// The same, leaving `out` in RealFft's ordered layout in its first n values
// (element 1 holds the real part of bin n / 2); values n and n + 1 are the
// real part of bin n / 2 and 0.
void forward_transform_ordered(std::uint64_t n, const FftArray& in, FftArray& out);

// Backward transform of the spectrum in `in` (spectrum layout) into the
// first n values of `out`. `in` is overwritten (FFTW's complex-to-real
// transforms work in their input).
void inverse_transform(std::uint64_t n, FftArray& in, FftArray& out);

} // namespace Prism::EncoderMath
