#include "effects/ReverbComb.h"

namespace vost
{

ReverbComb::ReverbComb (double delayMilliseconds, double damping)
    : ReverbDelayBlock (delayMilliseconds), dampingScale (damping)
{
}

void ReverbComb::setSampleRate (double sampleRate)
{
    setLength (reverbPrimeLength (samplesAt (sampleRate)), sampleRate);
    dampingState = 0.0;
}

void ReverbComb::processBlock (const double* input, const double* feedback, double depth,
                               RandomModulator& modulator, double* output, int count) noexcept
{
    auto ramp = onOffRamp;
    RandomModulator drift = modulator;
    double* const samples = buffer.get();
    const int n = length;
    int write = writeIndex;
    int read = readIndex;
    int second = secondReadIndex;
    double interpolation = interpolationState;
    double damped = dampingState;
    const double damping = 0.0 * dampingScale;
    for (int i = 0; i < count; ++i)
    {
        const double f = feedback[i];
        const double position = f + depth * drift.next();
        const float w = ramp.getNextValue();
        const double x = input[i];

        // readBetweenTaps
        const double p = std::max (1.0, (double) (n - 2) * position + 1.0);
        const int P = (int) std::min (p, (double) std::max (n - 1, 1));
        const double e = (double) P - p + 1.0;
        read = write - P;
        if (read < 0)
            read += n;
        second = read > 0 ? read - 1 : read - 1 + n;
        const double dry = (double) (1.0f - w) * x;
        const double a = (double) w * samples[read] + dry;
        const double b = (double) w * samples[second] + dry;
        interpolation = storable (a + (b - interpolation) * e);
        const double y = interpolation;

        // writeLoop
        damped = storable ((damped - y) * damping + y);
        samples[write] = storable (damped * f + x);
        if (++write >= n)
            write = 0;
        output[i] = y;
    }
    onOffRamp = ramp;
    modulator = drift;
    writeIndex = write;
    readIndex = read;
    secondReadIndex = second;
    interpolationState = interpolation;
    dampingState = damped;
}

} // namespace vost
