#pragma once

#include "effects/RandomModulator.h"
#include "effects/ReverbDelayBlock.h"

namespace vost
{

// The plate reverb's feedback comb: a circular buffer of N samples (the
// delay's whole number of samples at the rate, raised to a prime), a read
// position that moves between whole samples, a one-pole filter in the loop
// and a 25 ms on/off ramp. The plate reverb also runs one as its predelay
// line (processPlain). Threads as ReverbDelayBlock.
class ReverbComb : public ReverbDelayBlock
{
public:
    // delay in milliseconds; dampingScale multiplies the damping of process.
    ReverbComb (double delayMilliseconds, double dampingScale);

    // Under the synth's lock: N for the rate, empties the block, ramp of
    // 25 ms. Allocates only above 192 kHz.
    void setSampleRate (double sampleRate);

    void clear() noexcept
    {
        ReverbDelayBlock::clear();
        dampingState = 0.0;
    }

    // The interpolated step: returns the sample written about
    // (N - 2) x position + 1 steps ago (position 0 .. 1) and writes
    // input + feedback x (that sample through the loop filter). damping 0
    // leaves the loop filter transparent.
    double process (double input, double damping, double feedback, double position) noexcept
    {
        const float w = nextRampValue();
        const double y = readBetweenTaps (input, position, w);
        return writeLoop (y, input, damping * dampingScale, feedback);
    }

    // The most samples processTogether takes in one call.
    static constexpr int maximumTogether = 64;

    // Several combs stepped side by side for up to maximumTogether samples,
    // all fed the same input with the same loop gain and damping 0:
    // outputs[k x maximumTogether + i] = combs[k]->process (input[i], 0, feedback[i],
    // feedback[i] + depth x modulators[k]->next()), the same arithmetic in
    // the same order, except that nothing is checked for being finite: a
    // value that is not finite stays in a comb's output from the sample it
    // appears on, so the caller checks the last output of the block (and
    // clears the comb if it is not finite).
    template <int lanes>
    static void processTogether (ReverbComb* const* combs, RandomModulator* const* modulators, const double* input,
                                 const double* feedback, double depth, double* outputs, int count) noexcept;

    // The plain step: with feedback 0 and the ramp at 1 a delay of
    // floor ((N - 2) x position) + 2 samples, the position taking effect one
    // call late. damping is used as it comes.
    double processPlain (double input, double damping, double feedback, double position) noexcept
    {
        const float w = nextRampValue();
        const int previousReadIndex = readIndex;
        readIndex = indexBehind (wholeTap (tapPosition (position)));
        const double y = (double) w * buffer[previousReadIndex] + (double) (1.0f - w) * input;
        return writeLoop (y, input, damping, feedback);
    }

    // processPlain (input[i], 0, 0, position) for `count` samples, output
    // and input may be the same array.
    void processPlainBlock (const double* input, double position, double* output, int count) noexcept;

private:
    // The ramps of a group: every one settled at 1, where
    // w x s + (1 - w) x input is s itself; every one settled at 0, where it
    // is the input itself; or any other.
    enum class Ramp
    {
        open,
        closed,
        moving
    };
    // Each sample's write and read positions, lane by lane.
    struct Positions
    {
        const int* write;
        const int* read;
        const int* second;
    };
    // One lane's sample of processTogether: the taps at read and second
    // (the sample before it) through the ramp, interpolated against the
    // lane's state, which becomes the result. The weights are read only
    // while the ramps move.
    template <Ramp ramp>
    static double interpolate (const double* line, int read, int second, const double* delayedWeights,
                               const double* inputWeights, int at, double x, double fraction, double& state) noexcept
    {
        double a = x, b = x;
        if constexpr (ramp == Ramp::open)
        {
            a = line[read];
            b = line[second];
        }
        else if constexpr (ramp == Ramp::moving)
        {
            const double dry = inputWeights[at] * x;
            a = delayedWeights[at] * line[read] + dry;
            b = delayedWeights[at] * line[second] + dry;
        }
        state = a + (b - state) * fraction;
        return state;
    }
    // processTogether's signal path for a group of lanes.
    template <int group, Ramp ramp>
    static void stepGroup (ReverbComb* const* combs, const Positions& positions, const double* fractions,
                           const double* delayedWeights, const double* inputWeights, int stride, const double* input,
                           const double* feedback, double* outputs, int count) noexcept;

    // processTogether for eight lines longer than the block. Each sample's
    // tap fraction and read position, lane by lane (readAt[i x 8 + k]), four
    // lanes to a vector; the modulators step in the same loop when drift is
    // null (none turns within the block), else their values are read from
    // drift.
    static void tapsOfLongLines (ReverbComb* const* combs, RandomModulator* const* modulators, const double* drift,
                                 const double* feedback, double depth, double* fractions, int* readAt,
                                 int count) noexcept;
    // Their signal path, each group of four lanes in pieces between the
    // samples where one of its lines' write position wraps: within a piece
    // every line writes consecutive samples, and reads the sample before
    // its read position (buffer[-1] standing for the last one).
    static void signalOfLongLines (ReverbComb* const* combs, Ramp ramp, const int* readAt, const double* fractions,
                                   const double* delayedWeights, const double* inputWeights, const double* input,
                                   const double* feedback, double* outputs, int count) noexcept;
    template <Ramp ramp>
    static void groupInPieces (ReverbComb* const* combs, const int* readAt, const double* fractions,
                               const double* delayedWeights, const double* inputWeights, const double* input,
                               const double* feedback, double* outputs, int count) noexcept;

    double writeLoop (double y, double input, double damping, double feedback) noexcept
    {
        dampingState = storable ((dampingState - y) * damping + y);
        buffer[writeIndex] = storable (dampingState * feedback + input);
        advanceWriteIndex();
        return y;
    }

    double dampingScale;
    double dampingState = 0.0;
};

} // namespace vost
