#pragma once

#include "effects/ReverbDelayBlock.h"

namespace vost
{

// The plate reverb's allpass: (z^-N - g) / (1 - g z^-N) on a circular buffer
// of N samples, N = the delay's whole number of samples at the rate (raised
// to a prime above 192 kHz). Its on/off ramp crossfades the delayed sample
// with the input and the allpass's output with the input, so that switched
// off it passes its input unchanged (while it keeps writing its buffer).
// Threads as ReverbDelayBlock.
class ReverbAllpass : public ReverbDelayBlock
{
public:
    // delay in milliseconds, g the allpass coefficient.
    ReverbAllpass (double delayMilliseconds, double allpassGain);

    // Under the synth's lock: N for the rate, empties the block, ramp of
    // 25 ms. Allocates only above 192 kHz.
    void setSampleRate (double sampleRate);

    // The plain step, the one the plate reverb runs.
    double process (double input) noexcept { return process (input, 1.0); }

    // The plain step with the coefficient g x gainScale.
    double process (double input, double gainScale) noexcept
    {
        const double g = gain * gainScale;
        const float w = nextRampValue();
        const double d = (double) w * buffer[readIndex] + (double) (1.0f - w) * input;
        const double v = storable (g * d + input);
        buffer[readIndex] = v;
        if (++readIndex >= length)
            readIndex = 0;
        return (double) w * (d - g * v) + (double) (1.0f - w) * input;
    }

    // The most samples processBlock takes in one call.
    static constexpr int maximumBlock = 64;

    // process (x) for up to maximumBlock samples in place, the same
    // arithmetic in the same order, except that nothing is checked for
    // being finite: a value that is not finite shows in the output of the
    // sample it is stored on, so the caller checks the outputs (and clears
    // the allpass if one is not finite). Runs of samples between two wraps
    // of the buffer are independent of each other and are vectorised.
    void processBlock (double* samples, int count) noexcept;

    // processBlock of allpasses[0], then of allpasses[1], ... up to
    // `number` of them, on the same samples: a chain in series. A chain of
    // five whose ramps are all settled at 1 (the plate's, playing) takes
    // each vector of samples through all five at once, in pieces between
    // the samples where one of the lines wraps; the results are the same.
    static void processChain (ReverbAllpass* allpasses, int number, double* samples, int count) noexcept;

    // The step with a fractional delay of about (N - 2) x position + 1
    // samples (position 0 .. 1), read between two taps, the sign of the
    // feedback chosen by invert. Not used by the plate reverb.
    double processModulated (bool invert, double input, double position, double gainScale) noexcept;

private:
    template <int number>
    static void chainInPieces (ReverbAllpass* allpasses, double* samples, int count) noexcept;

    double gain;
};

} // namespace vost
