#pragma once

#include <algorithm>
#include <cstdint>

namespace vost
{

// A slow random triangle between about 0 and 1 that moves a plate comb's
// read position: each rise and each fall lasts a fresh random 22188 .. 44956
// samples (whatever the sample rate), and the triangle passes a one-pole
// smoother (coefficient 5000 / 5001). Its generator, r' = 16807 r modulo
// 2^31 seeded from the C library's rand at construction, also gives uniform
// numbers. Each instance owns its state; it is never reset.
//
// Threads: construction with the synth, the steps on the audio thread.
class RandomModulator
{
public:
    RandomModulator() noexcept;
    // A chosen generator state in place of the drawn one.
    explicit RandomModulator (std::int64_t seed) noexcept : state (seed) {}

    // The next smoothed triangle value.
    double next() noexcept
    {
        if (! (phase < 1.0))
            increment = -1.0 / segmentLength();
        if (! (phase > 0.0))
            increment = 1.0 / segmentLength();
        steadyStep (phase, increment, output);
        return output;
    }

    // The next `count` values of several modulators side by side:
    // values[i x lanes + k] is what modulators[k]->next() would give at step
    // i. The lanes step together so that the compiler can vectorise them.
    template <int lanes>
    static void nextTogether (RandomModulator* const* modulators, double* values, int count) noexcept
    {
        double phases[lanes], increments[lanes], outputs[lanes];
        for (int k = 0; k < lanes; ++k)
        {
            phases[k] = modulators[k]->phase;
            increments[k] = modulators[k]->increment;
            outputs[k] = modulators[k]->output;
        }
        // Most blocks see no lane turn: every phase stays well inside 0 .. 1
        // for the whole block, and the lanes step without looking.
        bool steady = true;
        for (int k = 0; k < lanes; ++k)
            steady = steady && modulators[k]->steadyFor (count);
        if (steady)
        {
            for (int i = 0; i < count; ++i)
            {
#pragma GCC unroll 8
                for (int k = 0; k < lanes; ++k)
                {
                    steadyStep (phases[k], increments[k], outputs[k]);
                    values[i * lanes + k] = outputs[k];
                }
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                for (int k = 0; k < lanes; ++k)
                {
                    // A lane turns at either end of its triangle, drawing a
                    // new segment length.
                    if (! (phases[k] < 1.0))
                        increments[k] = -1.0 / modulators[k]->segmentLength();
                    if (! (phases[k] > 0.0))
                        increments[k] = 1.0 / modulators[k]->segmentLength();
                    steadyStep (phases[k], increments[k], outputs[k]);
                    values[i * lanes + k] = outputs[k];
                }
            }
        }
        for (int k = 0; k < lanes; ++k)
        {
            modulators[k]->phase = phases[k];
            modulators[k]->increment = increments[k];
            modulators[k]->output = outputs[k];
        }
    }

    // Whether the next `count` steps pass without a turn: the phase stays
    // well inside 0 .. 1 for all of them (the margin covers the rounding of
    // the steps). Those steps are then steadyStep's.
    bool steadyFor (int count) const noexcept
    {
        const double last = phase + (double) count * increment;
        return std::min (phase, last) > turnMargin && std::max (phase, last) < 1.0 - turnMargin;
    }

    // One step of next() that does not turn, on a double or on several
    // lanes' states side by side (a vector of them).
    template <typename T>
    static void steadyStep (T& phase, const T& increment, T& output) noexcept
    {
        phase += increment;
        output = (smoothing * output + phase) * outputScale;
    }

    // The state steadyStep moves, to step several modulators side by side.
    double getPhase() const noexcept { return phase; }
    double getOutput() const noexcept { return output; }
    void setSteadyState (double newPhase, double newOutput) noexcept
    {
        phase = newPhase;
        output = newOutput;
    }

    // 0 .. about 1.0000000053 (never negative).
    double nextUniform() noexcept { return (double) nextBits() * uniformScale; }
    // values[i] = scale x nextUniform() for `count` values, several side by
    // side (the low 32 bits of the state follow the multiplications on
    // their own).
    void nextUniforms (double* values, int count, double scale) noexcept;

    // Draws a segment length L and sets the per-sample step to span / L.
    void pickIncrement (double span) noexcept { increment = span / segmentLength(); }

    double getIncrement() const noexcept { return increment; }

private:
    static constexpr double uniformScale = 4.6566129e-10;      // about 2^-31
    static constexpr double segmentScale = 1.060217625072e-05; // about 22768 / 2^31
    static constexpr int shortestSegment = 22188;              // samples

    // One generator step: the low 31 bits of state x 16807, the state
    // wrapping in 64 bits.
    std::uint32_t nextBits() noexcept
    {
        state = (std::int64_t) ((std::uint64_t) state * 16807u);
        return (std::uint32_t) state & 0x7fffffffu;
    }

    // 22188 .. 44956 samples.
    double segmentLength() noexcept { return (double) ((int) (nextBits() * segmentScale) + shortestSegment); }

    static constexpr double smoothing = 5000.0;
    static constexpr double turnMargin = 1.0e-9; // far above the rounding of a block's steps
    static constexpr double outputScale = 0.0001999600079984003; // 1 / 5001

    std::int64_t state;
    double phase = 0.0;
    double increment = 0.0;
    double output = 0.0;
};

} // namespace vost
