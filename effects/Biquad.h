#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vost
{

// A second-order IIR section (transposed direct form II) whose coefficients
// come from the bilinear transform. A plain value type: the owner serialises
// its use (the chorus and the tone stage run it on the audio thread only).
//
// The settings are public so that owners and tests can read them; change
// them only through the setters, which recompute the coefficients.
class Biquad
{
public:
    enum Type
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        notch = 3,
        peak = 4,
        lowShelf = 5,
        highShelf = 6
    };

    // New state values whose magnitude is at most this are set to 0, which
    // keeps denormals out of the state (the single-precision value of 1e-8).
    static constexpr double stateFlushThreshold = 9.99999993922529e-09;

    // Passes the signal unchanged; computes no coefficients.
    Biquad() = default;
    Biquad (int type, double frequency, double q, double gainDb);

    // Any thread that owns the section. frequency is a fraction of the sample
    // rate (0 .. 0.5); gainDb is used by the peak and shelf types. A type
    // outside 0 .. 6 leaves the coefficients as they were. The state stays.
    void setBiquad (int type, double frequency, double q, double gainDb);
    void setType (int newType);
    void setFrequency (double newFrequency);
    void setQ (double newQ);
    void setPeakGain (double newGainDb);

    void clear() noexcept { z1 = z2 = 0.0; }

    // One sample in, one out. A state value that is tiny, infinite or not a
    // number becomes 0, so one bad sample never stays in the section.
    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = flushed (b1 * x - a1 * y + z2);
        z2 = flushed (b2 * x - a2 * y);
        return y;
    }

    static double flushed (double v) noexcept
    {
        const double magnitude = v < 0.0 ? -v : v;
        return (magnitude > stateFlushThreshold && magnitude <= maximumFinite) ? v : 0.0;
    }

    int type = lowPass;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
    double frequency = 0.5; // cycles per sample
    double q = 0.707;
    double gainDb = 0.0;
    double z1 = 0.0, z2 = 0.0;

private:
    static constexpr double maximumFinite = 1.7976931348623157e308;

    void computeCoefficients() noexcept;
};

// Two sections, a left and a right one, stepped side by side in the lanes
// of one vector: each lane runs Biquad::process's operations in the same
// order, so each channel comes out bit for bit as its own section gives it.
// Takes both sections' coefficients and states when made and hands the
// states back when destroyed; the sections are not used meanwhile.
class BiquadPair
{
public:
#if defined(__SSE2__)
    using Lanes = __m128d; // left in the low lane
    static Lanes lanes (double left, double right) noexcept { return _mm_set_pd (right, left); }
    static double left (Lanes v) noexcept { return _mm_cvtsd_f64 (v); }
    static double right (Lanes v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
#else
    struct Lanes
    {
        double left, right;
    };
    static Lanes lanes (double left, double right) noexcept { return { left, right }; }
    static double left (Lanes v) noexcept { return v.left; }
    static double right (Lanes v) noexcept { return v.right; }
#endif

    BiquadPair (Biquad& leftSection, Biquad& rightSection) noexcept
        : sections { &leftSection, &rightSection },
          b0 (lanes (leftSection.b0, rightSection.b0)),
          b1 (lanes (leftSection.b1, rightSection.b1)),
          b2 (lanes (leftSection.b2, rightSection.b2)),
          a1 (lanes (leftSection.a1, rightSection.a1)),
          a2 (lanes (leftSection.a2, rightSection.a2)),
          z1 (lanes (leftSection.z1, rightSection.z1)),
          z2 (lanes (leftSection.z2, rightSection.z2))
    {
    }
    ~BiquadPair()
    {
        sections[0]->z1 = left (z1);
        sections[1]->z1 = right (z1);
        sections[0]->z2 = left (z2);
        sections[1]->z2 = right (z2);
    }
    BiquadPair (const BiquadPair&) = delete;
    BiquadPair& operator= (const BiquadPair&) = delete;

    Lanes process (Lanes x) noexcept
    {
#if defined(__SSE2__)
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = flushed (_mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2));
        z2 = flushed (_mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y)));
        return y;
#else
        const auto one = [] (double x, double b0, double b1, double b2, double a1, double a2, double& z1, double& z2) {
            const double y = b0 * x + z1;
            z1 = Biquad::flushed (b1 * x - a1 * y + z2);
            z2 = Biquad::flushed (b2 * x - a2 * y);
            return y;
        };
        return { one (x.left, b0.left, b1.left, b2.left, a1.left, a2.left, z1.left, z2.left),
                 one (x.right, b0.right, b1.right, b2.right, a1.right, a2.right, z1.right, z2.right) };
#endif
    }

private:
#if defined(__SSE2__)
    // As Biquad::flushed: v where its magnitude lies above the flush
    // threshold and is finite, else +0 (not a number compares false).
    static __m128d flushed (__m128d v) noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        const __m128d keep = _mm_and_pd (_mm_cmpgt_pd (magnitude, _mm_set1_pd (Biquad::stateFlushThreshold)),
                                         _mm_cmple_pd (magnitude, _mm_set1_pd (1.7976931348623157e308)));
        return _mm_and_pd (v, keep);
    }
#endif

    Biquad* sections[2];
    Lanes b0, b1, b2, a1, a2, z1, z2;
};

} // namespace vost
