/*
 * Steps feedback comb lines a block at a time: one comb as a plain delay at a fixed position, or
 * eight side by side with a moving tap each. The group step has two routes. When every line is
 * longer than the block, one pass works out the read positions and fractions and a second runs the
 * signal; otherwise the positions are listed lane by lane and looked up for each sample. Both
 * routes count from the write positions at the block's start, so those move only at the end. For
 * finite signals the state left behind is that of the per-sample steps, so either kind of call can
 * follow.
 */
#include "effects/ReverbComb.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace vost
{

ReverbComb::ReverbComb (double delayMilliseconds, double damping)
    : ReverbDelayBlock (delayMilliseconds), dampingScale (damping)
{
}

void ReverbComb::setSampleRate (double sampleRate)
{
    // The count is cut to whole samples first and raised to a prime after: 10 ms at 48 kHz is 480
    // samples, which becomes N = 487.
    setLength (reverbPrimeLength (samplesAt (sampleRate)), sampleRate);
    // setLength runs the base class's clear, which is not virtual and does not reach this member.
    dampingState = 0.0;
}

// The position holds for the whole call, so P is worked out once: N = 487 and position 0.5 give p
// = 243.5 and P = 243, a delay of 244 samples. count may be any size, as the work is cut into runs
// that fit the local arrays; 0 leaves the state as it was.
VOST_VECTOR_CLONES
void ReverbComb::processPlainBlock (const double* input, double position, double* output, int count) noexcept
{
    alignas (64) double delayedWeights[maximumTogether], inputWeights[maximumTogether];
    alignas (64) double x[maximumTogether], delayed[maximumTogether];
    double* const samples = buffer;
    const int n = length;
    const int P = wholeTap (tapPosition (position));
    for (int done = 0; done < count; done += maximumTogether)
    {
        const int run = std::min (count - done, maximumTogether);
        // A settled ramp's weights are the same for every sample.
        const bool settled = ! onOffRamp.isSmoothing();
        // settled is kept from before the weights are taken: the ramp may reach its end within the
        // run, and the output loop below must still use the stored weights then.
        if (! settled)
            nextRampWeights (delayedWeights, inputWeights, run, 1);
        std::copy (input + done, input + done + run, x); // output may be input
        const int write = writeIndex;
        if (run + 1 >= n)
        {
            // A line no longer than the run: sample by sample.
            int read = readIndex;
            for (int i = 0; i < run; ++i)
            {
                const int previousRead = read;
                read = writeIndex - P;
                if (read < 0)
                    read += n;
                // The read has to precede the store. With P = N - 1 the previous read position is
                // the slot about to be written, which still holds the sample from N steps ago.
                delayed[i] = samples[previousRead];
                samples[writeIndex] = storable (x[i]);
                advanceWriteIndex();
            }
            readIndex = read;
        }
        else
        {
            // Sample i reads what was written P + 1 steps before it (the
            // first reads where the last call left its read): within the
            // run when that lies at or after the run's start, else what the
            // line held before the run. The line is longer than the run, so
            // no read meets a write of the run other than those.
            alignas (64) double stored[maximumTogether];
            for (int i = 0; i < run; ++i)
                stored[i] = storable (x[i]);
            delayed[0] = samples[readIndex];
            // With P = 3, samples 0 to 3 come from the line and sample 4 takes stored[0], written
            // four steps before it.
            const int fromLine = std::min (run, P + 1);
            for (int i = 1; i < fromLine; ++i)
            {
                // i is at most P here, so the index lies between write - P and write - 1. P is at
                // most N - 1, so adding n once is enough.
                const int at = write + i - 1 - P;
                delayed[i] = samples[at < 0 ? at + n : at];
            }
            for (int i = fromLine; i < run; ++i)
                delayed[i] = stored[i - 1 - P];
            // The line is written only after all its old samples have been read. With N = 487,
            // write = 470 and a run of 64, 17 samples go to the end and 47 to the start, and
            // writeIndex becomes 47.
            const int beforeEnd = std::min (run, n - write);
            std::copy (stored, stored + beforeEnd, samples + write);
            std::copy (stored + beforeEnd, stored + run, samples);
            writeIndex = write + run >= n ? write + run - n : write + run;
            // The read position is counted from the last write, not the next one, because
            // processPlain sets it before advancing. The next call's first sample reads there,
            // even if its position differs.
            const int lastWrite = writeIndex > 0 ? writeIndex - 1 : n - 1;
            readIndex = lastWrite - P < 0 ? lastWrite - P + n : lastWrite - P;
        }
        // With damping and feedback 0 the loop filter passes y and the line
        // stores the input.
        if (settled)
        {
            const float w = onOffRamp.getTargetValue();
            const double delayedWeight = (double) w, inputWeight = (double) (1.0f - w);
            for (int i = 0; i < run; ++i)
                output[done + i] = delayedWeight * delayed[i] + inputWeight * x[i];
        }
        else
            for (int i = 0; i < run; ++i)
                output[done + i] = delayedWeights[i] * delayed[i] + inputWeights[i] * x[i];
        // processPlain with damping 0 leaves its output in dampingState; only the run's last value
        // would survive, so only that one is stored.
        dampingState = storable (output[done + run - 1]);
    }
}

template <int lanes>
void ReverbComb::processTogether (ReverbComb* const* combs, RandomModulator* const* modulators, const double* input,
                                  const double* feedback, double depth, double* outputs, int count) noexcept
{
    constexpr int most = maximumTogether;
    // Samples beyond maximumTogether are dropped, not split into further blocks: their outputs are
    // not written and no state moves for them.
    count = std::clamp (count, 0, most);
    if (count == 0)
        return;

    // The ramps' weights, when they move.
    alignas (64) double delayedWeights[most * lanes], inputWeights[most * lanes];
    bool open = true, closed = true;
    for (int k = 0; k < lanes; ++k)
    {
        open = open && combs[k]->isOpen();
        closed = closed && combs[k]->isClosed();
    }
    // One lane settled at 1 beside another settled at 0 counts as neither, so every lane then goes
    // through weights; a settled lane gets constant ones. Ramps that are all settled alike have
    // nothing to advance.
    if (! open && ! closed)
        for (int k = 0; k < lanes; ++k)
            combs[k]->nextRampWeights (delayedWeights + k, inputWeights + k, count, lanes);
    // For open and closed the weight arrays stay unfilled, and this value is what keeps the signal
    // loops from reading them.
    const Ramp ramp = open ? Ramp::open : closed ? Ramp::closed : Ramp::moving;

    bool longLines = true;
    // One line no longer than the block sends all the lanes down the slower route. The fast one
    // relies on each write position wrapping at most once.
    for (int k = 0; k < lanes; ++k)
        longLines = longLines && combs[k]->length > count;

    alignas (64) double drift[most * lanes];
    alignas (64) double fractions[most * lanes];
    alignas (64) int readAt[most * lanes];
    if constexpr (lanes == 8)
    {
        if (longLines)
        {
            // Each sample's tap fraction and read position before the
            // signal's loop, which then only loads, computes and stores.
            bool steady = true;
            for (int k = 0; k < lanes; ++k)
                steady = steady && modulators[k]->steadyFor (count);
            // The modulators must advance exactly once per sample: either here, all of them if a
            // single one is not steady, or inside tapsOfLongLines when it is handed a null drift.
            if (! steady)
                RandomModulator::nextTogether<lanes> (modulators, drift, count);
            tapsOfLongLines (combs, modulators, steady ? nullptr : drift, feedback, depth, fractions, readAt, count);
            signalOfLongLines (combs, ramp, readAt, fractions, delayedWeights, inputWeights, input, feedback, outputs,
                               count);
            // The write positions move only now, since the tap pass and the signal pass both start
            // from the old ones. count is below the length, so one subtraction wraps them.
            for (int k = 0; k < lanes; ++k)
            {
                // Where the last sample wrote and read.
                ReverbComb& comb = *combs[k];
                const int read = readAt[(count - 1) * lanes + k];
                comb.writeIndex = comb.writeIndex + count >= comb.length ? comb.writeIndex + count - comb.length
                                                                         : comb.writeIndex + count;
                comb.readIndex = read;
                comb.secondReadIndex = read > 0 ? read - 1 : comb.length - 1;
            }
            return;
        }
    }

    // Lines as short as the block or shorter, whose write positions may wrap
    // several times within it: each sample's tap fraction, write position
    // and two read positions, lane by lane, before the signal's loop.
    RandomModulator::nextTogether<lanes> (modulators, drift, count);
    alignas (64) int writeAt[most * lanes], secondAt[most * lanes];
    for (int k = 0; k < lanes; ++k)
    {
        const double span = (double) (combs[k]->length - 2);
        const double lastTap = (double) std::max (combs[k]->length - 1, 1);
        const int length = combs[k]->length;
        for (int i = 0, write = combs[k]->writeIndex; i < count; ++i)
        {
            // As tapPosition, wholeTap and readBetweenTaps.
            const int at = i * lanes + k;
            const double position = feedback[i] + depth * drift[at];
            // The order of the arguments matters: for a position that is not a number std::max
            // returns its first, 1.0, so the conversion to int below stays in range.
            const double p = std::max (1.0, span * position + 1.0);
            const int P = (int) std::min (p, lastTap);
            // With N = 101 and position 0.25, p = 25.75, P = 25 and the fraction is 0.25.
            fractions[at] = (double) P - p + 1.0;
            int read = write - P;
            read += read < 0 ? length : 0;
            writeAt[at] = write;
            readAt[at] = read;
            secondAt[at] = read > 0 ? read - 1 : read - 1 + length;
            if (++write >= length)
                write = 0;
        }
    }

    // The signal, sample by sample, four lanes at a time.
    static_assert (lanes % 4 == 0, "the combs run in groups of four");
    // Positions, fractions and weights are interleaved by lane, so a group starts `group` values
    // in and steps by lanes. The outputs are one row of maximumTogether per comb, so the second
    // group starts at 256.
    for (int group = 0; group < lanes; group += 4)
    {
        const Positions positions { writeAt + group, readAt + group, secondAt + group };
        if (open)
            stepGroup<4, Ramp::open> (combs + group, positions, fractions + group, nullptr, nullptr, lanes, input,
                                      feedback, outputs + group * maximumTogether, count);
        else if (closed)
            stepGroup<4, Ramp::closed> (combs + group, positions, fractions + group, nullptr, nullptr, lanes,
                                        input, feedback, outputs + group * maximumTogether, count);
        else
            stepGroup<4, Ramp::moving> (combs + group, positions, fractions + group, delayedWeights + group,
                                        inputWeights + group, lanes, input, feedback, outputs + group * maximumTogether, count);
    }

    for (int k = 0; k < lanes; ++k)
    {
        // Where the last sample wrote and read.
        const int last = (count - 1) * lanes + k;
        combs[k]->writeIndex = writeAt[last] + 1 >= combs[k]->length ? 0 : writeAt[last] + 1;
        combs[k]->readIndex = readAt[last];
        combs[k]->secondReadIndex = secondAt[last];
    }
}

VOST_VECTOR_CLONES
void ReverbComb::tapsOfLongLines (ReverbComb* const* combs, RandomModulator* const* modulators, const double* drift,
                                  const double* feedback, double depth, double* fractions, int* readAt,
                                  int count) noexcept
{
    using namespace reverbLanes;
    constexpr int lanes = 8, halves = 2;
    Doubles span[halves], lastTap[halves], phases[halves], increments[halves], outputs[halves];
    EightInts lengths, writes;
    for (int h = 0; h < halves; ++h)
        for (int j = 0; j < 4; ++j)
        {
            const ReverbComb& comb = *combs[4 * h + j];
            const RandomModulator& modulator = *modulators[4 * h + j];
            span[h][j] = (double) (comb.length - 2);
            lastTap[h][j] = (double) std::max (comb.length - 1, 1);
            lengths[4 * h + j] = comb.length;
            writes[4 * h + j] = comb.writeIndex;
            phases[h][j] = modulator.getPhase();
            increments[h][j] = modulator.getIncrement();
            outputs[h][j] = modulator.getOutput();
        }

    // As tapPosition, wholeTap and readBetweenTaps, the comparisons as
    // std::max (1, p) and std::min (p, last) make them. The write position
    // goes past the end at most once within the block: write - P lies in
    // -(N - 1) .. N + count - 2 before it is wrapped.
    const Doubles one = { 1.0, 1.0, 1.0, 1.0 };
    // The argument's type selects the drift source at compile time, which keeps that test out of
    // the loop. Forced inlining compiles the body as part of the surrounding function, with that
    // function's instruction set.
    const auto run = [&] (auto fromDrift) __attribute__ ((always_inline))
    {
        for (int i = 0; i < count; ++i)
        {
            const Doubles f = { feedback[i], feedback[i], feedback[i], feedback[i] };
            Ints taps[halves];
            for (int h = 0; h < halves; ++h)
            {
                Doubles d;
                if constexpr (decltype (fromDrift)::value)
                    load (d, drift + i * lanes + 4 * h);
                else
                {
                    RandomModulator::steadyStep (phases[h], increments[h], outputs[h]);
                    d = outputs[h];
                }
                const Doubles position = f + depth * d;
                const Doubles q = span[h] * position + one;
                const Doubles p = one < q ? q : one;
                const Doubles clamped = lastTap[h] < p ? lastTap[h] : p;
                // The conversion truncates, which equals floor because p is at least 1. The
                // fraction below uses p before its upper clamp, as readBetweenTaps does.
                taps[h] = __builtin_convertvector (clamped, Ints);
                const Doubles fraction = __builtin_convertvector (taps[h], Doubles) - p + one;
                store (fractions + i * lanes + 4 * h, fraction);
            }
            EightInts read = writes - __builtin_shufflevector (taps[0], taps[1], 0, 1, 2, 3, 4, 5, 6, 7);
            // A vector comparison gives all bits or none, so the masks yield N or 0. With N = 101,
            // a first write at 99 and P = 1, sample 5 has 104 - 1 = 103, which becomes 2.
            read -= (read >= lengths) & lengths;
            read += (read < 0) & lengths;
            store (readAt + i * lanes, read);
            writes += 1;
        }
    };
    if (drift != nullptr)
        run (std::true_type {});
    else
        run (std::false_type {});

    // Only the steady route stepped these local copies. With drift given, nextTogether has already
    // advanced the modulators and there is nothing to hand back.
    if (drift == nullptr)
        for (int h = 0; h < halves; ++h)
            for (int j = 0; j < 4; ++j)
                modulators[4 * h + j]->setSteadyState (phases[h][j], outputs[h][j]);
}

// The first group runs the whole block before the second starts, which works because the combs
// share nothing but their inputs. outputs must therefore not overlap input or feedback, which the
// second group reads after the first has written.
VOST_VECTOR_CLONES
void ReverbComb::signalOfLongLines (ReverbComb* const* combs, Ramp ramp, const int* readAt, const double* fractions,
                                    const double* delayedWeights, const double* inputWeights, const double* input,
                                    const double* feedback, double* outputs, int count) noexcept
{
    for (int group = 0; group < 8; group += 4)
    {
        const int* const reads = readAt + group;
        const double* const e = fractions + group;
        if (ramp == Ramp::open)
            groupInPieces<Ramp::open> (combs + group, reads, e, nullptr, nullptr, input, feedback, outputs + group * maximumTogether,
                                       count);
        else if (ramp == Ramp::closed)
            groupInPieces<Ramp::closed> (combs + group, reads, e, nullptr, nullptr, input, feedback, outputs + group * maximumTogether,
                                         count);
        else
            groupInPieces<Ramp::moving> (combs + group, reads, e, delayedWeights + group, inputWeights + group, input,
                                         feedback, outputs + group * maximumTogether, count);
    }
}

template <ReverbComb::Ramp ramp>
inline __attribute__ ((always_inline)) void
    ReverbComb::groupInPieces (ReverbComb* const* combs, const int* readAt, const double* fractions,
                               const double* delayedWeights, const double* inputWeights, const double* input,
                               const double* feedback, double* outputs, int count) noexcept
{
    constexpr int group = 4, stride = 8;
    double* lines[group];
    double states[group];
    int lengths[group], firstWrites[group], wrapAt[group];
    for (int k = 0; k < group; ++k)
    {
        lines[k] = combs[k]->buffer;
        states[k] = combs[k]->interpolationState;
        lengths[k] = combs[k]->length;
        firstWrites[k] = combs[k]->writeIndex;
        wrapAt[k] = lengths[k] - firstWrites[k]; // the sample that writes index 0
        // Needed on every call: the last block may have ended exactly on the line's last sample,
        // and the other steps do not keep this copy up to date.
        lines[k][-1] = lines[k][lengths[k] - 1];
    }

    for (int start = 0; start < count;)
    {
        int end = count;
        std::ptrdiff_t writeShift[group];
        for (int k = 0; k < group; ++k)
        {
            // A line that wrote its last sample just before this piece
            // copies it before its first.
            if (wrapAt[k] == start)
                lines[k][-1] = lines[k][lengths[k] - 1];
            // Only wraps still ahead can shorten the piece, so end stays above start and the loop
            // finishes. Four lines wrapping once each make at most five pieces.
            if (wrapAt[k] > start)
                end = std::min (end, wrapAt[k]);
            // With N = 101 and a first write at 90, wrapAt is 11: samples 0 to 10 write 90 to 100,
            // then the shift becomes -11 and sample 11 writes index 0.
            writeShift[k] = firstWrites[k] - (start >= wrapAt[k] ? lengths[k] : 0);
        }
        for (int i = start; i < end; ++i)
        {
            const double x = input[i];
            const double f = feedback[i];
#pragma GCC unroll 4
            for (int k = 0; k < group; ++k)
            {
                const int at = i * stride + k;
                const double y = interpolate<ramp> (lines[k], readAt[at], readAt[at] - 1, delayedWeights,
                                                    inputWeights, at, x, fractions[at], states[k]);
                // With damping 0 the loop filter passes y as it is.
                lines[k][writeShift[k] + i] = y * f + x;
                outputs[k * maximumTogether + i] = y;
            }
        }
        start = end;
    }

    for (int k = 0; k < group; ++k)
    {
        combs[k]->interpolationState = states[k];
        // With damping 0 the loop filter's state is the last output, which is also the
        // interpolation state. A later step with damping continues from it.
        combs[k]->dampingState = states[k];
    }
}

// Places no demand on the line lengths: every index arrives already wrapped, so a line may go
// round several times and read back what it wrote within the same block.
template <int group, ReverbComb::Ramp ramp>
void ReverbComb::stepGroup (ReverbComb* const* combs, const Positions& positions, const double* fractions,
                            const double* delayedWeights, const double* inputWeights, int stride, const double* input,
                            const double* feedback, double* outputs, int count) noexcept
{
    // Each lane's state in registers; the lanes do not depend on each other.
    double* samples[group];
    double states[group];
    for (int k = 0; k < group; ++k)
    {
        samples[k] = combs[k]->buffer;
        states[k] = combs[k]->interpolationState;
    }

    for (int i = 0; i < count; ++i)
    {
        const double x = input[i];
        const double f = feedback[i];
#pragma GCC unroll 4
        for (int k = 0; k < group; ++k)
        {
            const int at = i * stride + k;
            // Both taps must be read before the store below: with P = N - 1 the second one is the
            // slot this sample overwrites.
            const double y = interpolate<ramp> (samples[k], positions.read[at], positions.second[at], delayedWeights,
                                                inputWeights, at, x, fractions[at], states[k]);
            // With damping 0 the loop filter passes y as it is.
            samples[k][positions.write[at]] = y * f + x;
            outputs[k * maximumTogether + i] = y;
        }
    }

    for (int k = 0; k < group; ++k)
    {
        combs[k]->interpolationState = states[k];
        combs[k]->dampingState = states[k];
    }
}

// The template's body is in this source file, so a caller in another one can link only against the
// lane counts instantiated here.
template void ReverbComb::processTogether<8> (ReverbComb* const*, RandomModulator* const*, const double*,
                                              const double*, double, double*, int) noexcept;

} // namespace vost
