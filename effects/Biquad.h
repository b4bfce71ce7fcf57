#pragma once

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

} // namespace vost
