#pragma once

#include "engine/vector_clones.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>


namespace vost
{

// The plate reverb's delay lengths: the first prime at or above `samples`
// (0, 1, 2 and 3 come back unchanged), but at least 1 so that every buffer
// holds a sample. 4 gives 5, 8 gives 11, 1952 gives 1973. Trial division:
// call it when sizing, never per sample.
int reverbPrimeLength (int samples) noexcept;

// Four doubles or ints side by side (GCC's vector extension): the baseline
// steps them as two SSE2 halves, an AVX2 variant as one vector.
namespace reverbLanes
{
    using Doubles = double __attribute__ ((vector_size (32)));
    using Ints = std::int32_t __attribute__ ((vector_size (16)));
    using EightInts = std::int32_t __attribute__ ((vector_size (32)));

    // Loads and stores through references: a vector passed or returned by
    // value would take a different calling convention in the AVX2 variants.
    inline void load (Doubles& v, const double* p) noexcept { std::memcpy (&v, p, sizeof v); }
    inline void load (Ints& v, const int* p) noexcept { std::memcpy (&v, p, sizeof v); }
    inline void store (double* p, const Doubles& v) noexcept { std::memcpy (p, &v, sizeof v); }
    inline void store (int* p, const EightInts& v) noexcept { std::memcpy (p, &v, sizeof v); }
} // namespace reverbLanes

// What the plate reverb's allpass and comb share: a circular buffer of
// doubles sized at construction for 192 kHz, its length in use for the
// current rate, the read and write positions of the steps, and a 25 ms
// linear on/off ramp that crossfades the delayed signal with the input.
//
// Threads: construction with the synth; setLength and clear under the
// synth's lock; the steps, setEnabled, refreshTarget and fadeOut on the
// audio thread.
class ReverbDelayBlock
{
public:
    static constexpr double constructionSampleRate = 192000.0; // the buffer holds this rate's length
    // The ramp lasts floor (rate x this) samples: 25 ms as a single-precision
    // number (1102 samples at 44.1 kHz, 1200 at 48 kHz, 4800 at 192 kHz).
    static constexpr double rampSeconds = 0.02500000037252903;

    // Zeroes the samples in use, the positions and the interpolation state;
    // the ramp stays.
    void clear() noexcept;
    // The ramp heads for 1 when enabled, else 0.
    void refreshTarget() noexcept { onOffRamp.setTargetValue (enabled ? 1.0f : 0.0f); }
    // The ramp heads for 0; the switch stays.
    void fadeOut() noexcept { onOffRamp.setTargetValue (0.0f); }
    void setEnabled (bool on) noexcept
    {
        enabled = on;
        refreshTarget();
    }

    bool isEnabled() const noexcept { return enabled; }
    // The ramp settled at 1: the steps pass the delayed signal alone.
    bool isOpen() const noexcept { return ! onOffRamp.isSmoothing() && onOffRamp.getTargetValue() == 1.0f; }
    // The ramp settled at 0: the steps pass their input alone.
    bool isClosed() const noexcept { return ! onOffRamp.isSmoothing() && onOffRamp.getTargetValue() == 0.0f; }
    int getLength() const noexcept { return length; }     // samples in use, N
    int getCapacity() const noexcept { return capacity; } // samples allocated
    int getRampLength() const noexcept { return rampLength; }
    float getRampValue() const noexcept { return onOffRamp.getCurrentValue(); }

protected:
    // delay in milliseconds; the buffer holds reverbPrimeLength of its length
    // at 192 kHz. Throws std::bad_alloc.
    explicit ReverbDelayBlock (double delayMilliseconds);

    // The delay's whole number of samples at a rate (at least 0).
    int samplesAt (double sampleRate) const noexcept;

    // Uses newLength samples (grows the buffer only when it holds fewer, the
    // one allocation after construction), empties the block, sets the ramp
    // length for the rate, snaps the ramp and re-applies the switch.
    void setLength (int newLength, double sampleRate);

    // The ramp's next value: 0 passes the input, 1 the delayed signal.
    float nextRampValue() noexcept { return onOffRamp.getNextValue(); }

    // The ramp's next `count` values w as the steps use them: delayed[i x
    // stride] = w and input[i x stride] = 1 - w (taken in single precision).
    void nextRampWeights (double* delayed, double* input, int count, int stride) noexcept
    {
        if (! onOffRamp.isSmoothing())
        {
            const float w = onOffRamp.getTargetValue();
            for (int i = 0; i < count; ++i)
            {
                delayed[i * stride] = (double) w;
                input[i * stride] = (double) (1.0f - w);
            }
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            const float w = onOffRamp.getNextValue();
            delayed[i * stride] = (double) w;
            input[i * stride] = (double) (1.0f - w);
        }
    }

    // The tap of a position 0 .. 1: p = (N - 2) x position + 1, at least 1.
    double tapPosition (double position) const noexcept
    {
        return std::max (1.0, (double) (length - 2) * position + 1.0);
    }
    // floor (p), never above N - 1: the read stays inside the buffer
    // whatever the position.
    int wholeTap (double p) const noexcept { return (int) std::min (p, (double) std::max (length - 1, 1)); }
    // The buffer index of the sample written P steps before the next write.
    int indexBehind (int P) const noexcept
    {
        const int i = writeIndex - P;
        return i < 0 ? i + length : i;
    }

    // The delayed sample of the interpolated steps: the sample written
    // floor (p) steps ago blended with the one written before it through the
    // interpolation state (1 minus the fraction of p). Both taps are
    // crossfaded with the input by the ramp value w. Sets the two read
    // positions; the caller writes and advances.
    double readBetweenTaps (double input, double position, float w) noexcept
    {
        const double p = tapPosition (position);
        const int P = wholeTap (p);
        const double e = (double) P - p + 1.0;
        readIndex = indexBehind (P);
        secondReadIndex = readIndex > 0 ? readIndex - 1 : readIndex - 1 + length;

        const double dry = (double) (1.0f - w) * input;
        const double a = (double) w * buffer[readIndex] + dry;
        const double b = (double) w * buffer[secondReadIndex] + dry;
        interpolationState = storable (a + (b - interpolationState) * e);
        return interpolationState;
    }

    void advanceWriteIndex() noexcept
    {
        if (++writeIndex >= length)
            writeIndex = 0;
    }

    // What the steps write into the buffer: a value that is infinite or not a
    // number would stay in the loop for good, so it is stored as silence.
    static double storable (double v) noexcept { return std::isfinite (v) ? v : 0.0; }

    bool enabled = true;
    double delayMs;
    // The samples, buffer[0 .. length - 1], and one before them: buffer[-1]
    // is where ReverbComb::processTogether keeps a copy of buffer[length - 1]
    // during a block, so that the sample before index 0 is read like any
    // other. The other steps never read it.
    std::unique_ptr<double[]> storage;
    double* buffer = nullptr;
    int capacity = 0;
    int length = 0;
    int writeIndex = 0;
    int readIndex = 0;
    int secondReadIndex = 0;
    double interpolationState = 0.0;
    int rampLength = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> onOffRamp; // 0 .. 1, starts at 0
};

} // namespace vost
