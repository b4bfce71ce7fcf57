// The plate reverb's building blocks: delay lengths, ramps, the comb's taps,
// the allpass and tone filter at their extremes, the random modulator; the
// engine's block steps against its sample steps.

#include "effects/PlateReverbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

using namespace vost;

// As the plate reverb sets its blocks up: the switch applied before the
// rate (so the ramp jumps to 1), then the rate.
template <typename Block>
Block& prepared (Block& block, double rate)
{
    block.refreshTarget();
    block.setSampleRate (rate);
    return block;
}

// Values that are already prime stay as they are, and 1 counts as a valid length although it is no
// prime. 8 skips 9 and 10 to reach 11; 24 must pass over 25, which only a trial division by 5
// rules out.
TEST (ReverbLength, IsTheFirstPrimeAtOrAboveAndAtLeastOne)
{
    const struct
    {
        int samples, expected;
    } cases[] = { { 0, 1 },   { 1, 1 },   { 2, 2 },   { 3, 3 },   { 4, 5 },       { 8, 11 },
                  { 9, 11 },  { 24, 29 }, { 25, 29 }, { 90, 97 }, { 1952, 1973 }, { 44100, 44101 } };
    for (const auto& c : cases)
        EXPECT_EQ (reverbPrimeLength (c.samples), c.expected) << c.samples;
}

TEST (ReverbLength, EveryPlateBlockHasItsLengthAtTheCommonRates)
{
    // Expected lengths in samples, for both sides at one rate. The comb and predelay lengths are
    // primes, while the allpass lengths are left unraised, so 258 or 279 in the table is right as
    // it stands.
    struct Lengths
    {
        double rate;
        int combsLeft[4], combsRight[4], allpassesLeft[5], allpassesRight[5], predelay;
    };
    const Lengths cases[] = {
        { 44100.0, { 1973, 2111, 2297, 2467 }, { 1973, 2129, 2281, 2503 }, { 258, 279, 301, 325, 351 },
          { 246, 265, 287, 309, 334 }, 44101 },
        { 48000.0, { 2143, 2297, 2503, 2683 }, { 2129, 2333, 2503, 2699 }, { 281, 303, 328, 354, 382 },
          { 267, 289, 312, 337, 364 }, 48017 },
    };
    // One engine goes through both rates in turn, so the second row also shows that a change of
    // rate replaces the lengths of the first.
    PlateReverbEngine engine;
    for (const auto& c : cases)
    {
        engine.setSampleRate (c.rate);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (engine.getComb (true, k).getLength(), c.combsLeft[k]) << c.rate << " left comb " << k;
            EXPECT_EQ (engine.getComb (false, k).getLength(), c.combsRight[k]) << c.rate << " right comb " << k;
        }
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (engine.getAllpass (true, i).getLength(), c.allpassesLeft[i]) << c.rate << " left " << i;
            EXPECT_EQ (engine.getAllpass (false, i).getLength(), c.allpassesRight[i]) << c.rate << " right " << i;
        }
        EXPECT_EQ (engine.getPredelayLine().getLength(), c.predelay) << c.rate;
    }
}

TEST (ReverbLength, BuffersHold192kHzAndGrowOnlyAboveIt)
{
    // The delay is in milliseconds: 5.579 ms at 44.1 kHz is 246.04 samples, cut to 246. The
    // capacity is read before any rate is set, so the comparison at 192 kHz shows that the
    // constructor's buffer was already large enough.
    ReverbAllpass allpass (5.579239000714946, 0.68);
    const int capacity = allpass.getCapacity();
    allpass.setSampleRate (44100.0);
    EXPECT_EQ (allpass.getLength(), 246); // not raised to a prime up to 192 kHz
    allpass.setSampleRate (192000.0);
    EXPECT_EQ (allpass.getCapacity(), capacity);
    allpass.setSampleRate (200000.0); // 1115 samples, raised to the prime 1117
    EXPECT_EQ (allpass.getLength(), 1117);
    EXPECT_GE (allpass.getCapacity(), 1117);

    // 60 ms at 384 kHz is 23040 samples, far beyond what 192 kHz needs, so a comb has to take its
    // raised length at such a rate too.
    ReverbComb comb (60.0, 0.5);
    comb.setSampleRate (384000.0);
    EXPECT_EQ (comb.getLength(), reverbPrimeLength (23040));
}

TEST (ReverbRamp, LastsTwentyFiveMilliseconds)
{
    // 25 ms at 44.1 kHz is 1102.5 samples, cut to 1102; the other two rates come out whole.
    const struct
    {
        double rate;
        int samples;
    } cases[] = { { 44100.0, 1102 }, { 48000.0, 1200 }, { 192000.0, 4800 } };
    for (const auto& c : cases)
    {
        ReverbComb comb (50.0, 0.0);
        prepared (comb, c.rate);
        EXPECT_EQ (comb.getRampLength(), c.samples) << c.rate;
        // The ramp stands at 1 after prepared(), so switching off starts a full ramp down. One
        // step before its end the value must still be above 0, and the last step must land on
        // exactly 0, with no rounding residue left over.
        comb.setEnabled (false);
        for (int i = 0; i < c.samples - 1; ++i)
            comb.process (0.0, 0.0, 0.0, 0.5);
        EXPECT_GT (comb.getRampValue(), 0.0f) << c.rate;
        comb.process (0.0, 0.0, 0.0, 0.5);
        EXPECT_EQ (comb.getRampValue(), 0.0f) << c.rate;
    }
}

// Index of the first output sample whose magnitude passes 0.5.
template <typename Step>
int firstEcho (Step step, int length)
{
    // Feeds a single 1.0 followed by zeros, so the index returned is the delay in samples. The 0.5
    // limit ignores small values beside the echo itself.
    for (int i = 0; i < length; ++i)
        if (std::abs (step (i == 0 ? 1.0 : 0.0)) > 0.5)
            return i;
    // No echo within the given length; -1 can't match an expected delay, so the caller's check
    // fails.
    return -1;
}

TEST (ReverbComb, PositionPlacesTheTapBetweenOneAndNMinusOneSamples)
{
    // 50 ms at 44.1 kHz is 2205 samples, raised to the prime 2207. The tap then moves from 1
    // sample at position 0 to 2206 at position 1. Each search runs n + 2 steps, enough to catch an
    // echo that comes slightly too late.
    ReverbComb comb (50.0, 0.0);
    prepared (comb, 44100.0);
    const int n = comb.getLength();
    EXPECT_EQ (firstEcho ([&] (double x) { return comb.process (x, 0.0, 0.0, 0.0); }, n + 2), 1);
    // Without clearing, the impulse of the previous search would still be in the buffer and could
    // be taken for the echo of the next one.
    comb.clear();
    EXPECT_EQ (firstEcho ([&] (double x) { return comb.process (x, 0.0, 0.0, 1.0); }, n + 2), n - 1);
    comb.clear();
    // Past the end the read stays inside the buffer.
    EXPECT_EQ (firstEcho ([&] (double x) { return comb.process (x, 0.0, 0.0, 5.0); }, n + 2), n - 1);
}

TEST (ReverbComb, PlainStepIsADelayThatTakesThePositionOneCallLate)
{
    // 1000 ms at 44.1 kHz is 44100 samples, raised to the prime 44101. At position 1 the plain
    // step delays by this whole length, whereas process() reaches one sample less than the length.
    ReverbComb line (1000.0, 0.0);
    prepared (line, 44100.0);
    EXPECT_EQ (line.processPlain (1.0, 0.0, 0.0, 1.0), 0.0); // reads the cleared sample 0
    int delay = 1;
    // The count starts at 1 for the first call after the impulse and grows with each silent one,
    // so it ends as the delay in calls. The limit of 50000 keeps a line that never answers from
    // looping forever.
    while (line.processPlain (0.0, 0.0, 0.0, 1.0) == 0.0 && delay < 50000)
        ++delay;
    EXPECT_EQ (delay, 44101);

    line.clear();
    // The first call after the clear writes the impulse and hands over position 0, which takes
    // effect from the next call. That one must still be silent, and the one after it returns the
    // impulse unchanged.
    line.processPlain (1.0, 0.0, 0.0, 0.0);
    EXPECT_EQ (line.processPlain (0.0, 0.0, 0.0, 0.0), 0.0);
    EXPECT_EQ (line.processPlain (0.0, 0.0, 0.0, 0.0), 1.0); // floor (0) + 2 = 2 samples
}

TEST (ReverbComb, FeedbackDecaysAndABadSampleNeverStays)
{
    ReverbComb comb (10.0, 0.0);
    prepared (comb, 44100.0);
    // Both bad samples go in while feedback is 0.9. Had either been stored, it would come round
    // again on every pass and the last output could not be finite.
    comb.process (std::numeric_limits<double>::quiet_NaN(), 0.0, 0.9, 0.5);
    comb.process (std::numeric_limits<double>::infinity(), 0.0, 0.9, 0.5);
    double last = 0.0;
    // 4410 steps are 100 ms, about ten times the length of this 10 ms comb, so the impulse at step
    // 100 has gone round several times and faded by the last sample, the only one checked.
    for (int i = 0; i < 4410; ++i)
        last = comb.process (i == 100 ? 1.0 : 0.0, 0.0, 0.9, 0.5);
    EXPECT_TRUE (std::isfinite (last));
    EXPECT_LT (std::abs (last), 0.1);
}

TEST (ReverbAllpass, PassesAllFrequenciesAtFullGainAndItsInputWhenOff)
{
    ReverbAllpass allpass (5.0, 0.68);
    prepared (allpass, 44100.0);
    // An allpass keeps the energy of an impulse.
    double energy = 0.0;
    // One second is about 200 passes through the 5 ms delay. With a gain of 0.68 the energy still
    // inside by then is far below the tolerance, so stopping the sum here loses nothing that
    // matters.
    for (int i = 0; i < 44100; ++i)
    {
        const double y = allpass.process (i == 0 ? 1.0 : 0.0);
        energy += y * y;
    }
    EXPECT_NEAR (energy, 1.0, 1e-6);

    // Once the ramp has run out the output must equal the input exactly, even though the delay
    // line is still full of the 0.25 fed during the fade. A remainder of the ramp would let some
    // of that through.
    allpass.setEnabled (false);
    for (int i = 0; i < allpass.getRampLength(); ++i)
        allpass.process (0.25);
    for (double x : { 0.5, -0.3, 0.9, 0.0 })
        EXPECT_EQ (allpass.process (x), x);
}

TEST (ReverbToneFilter, ExtremesPassHoldAndSplit)
{
    const std::vector<double> input { 0.5, -0.2, 0.8, 0.1, -0.7, 0.3 };

    // At 44.1 kHz and cutoff 1 the input coefficient comes to 1, so the filter follows its input
    // without lag.
    ReverbToneFilter open;
    open.setSampleRate (44100.0);
    for (double x : input)
    {
        double y = x;
        open.process (y, false, 1.0);
        EXPECT_DOUBLE_EQ (y, x);
    }

    ReverbToneFilter held;
    held.setSampleRate (44100.0);
    // process() works in place, so after this step the variable holds the filter's output. With
    // cutoff 0 the state no longer moves, and that same value must come back whatever the input
    // is.
    double first = 0.3;
    held.process (first, false, 0.5);
    for (double x : input)
    {
        double y = x;
        held.process (y, false, 0.0);
        EXPECT_EQ (y, first);
    }

    // Two filters with equal settings see the same input, one as low pass and one as high pass.
    // The high pass is what the low pass leaves over, so the two outputs add up to the input.
    ReverbToneFilter low, high;
    low.setSampleRate (44100.0);
    high.setSampleRate (44100.0);
    for (double x : input)
    {
        double l = x, h = x;
        low.process (l, false, 0.4);
        high.process (h, true, 0.4);
        EXPECT_DOUBLE_EQ (h, x - l);
    }

    // The cutoff is scaled by the square of 44100 / 48000 = 0.91875, which gives k = 0.8441 and a
    // coefficient of about 0.949. At 44.1 kHz k is 1 and the same formula gives 0.5 * (3.6 - 1.6)
    // = 1. The step comes first because the cutoff reaches the filter only through process().
    ReverbToneFilter at48k;
    at48k.setSampleRate (48000.0);
    double y = 0.0;
    at48k.process (y, false, 1.0);
    const double k = 0.91875 * 0.91875;
    EXPECT_DOUBLE_EQ (at48k.getInputCoefficient(), 0.5 * (3.6 * k - 1.6 * k * k));
}

TEST (ReverbToneFilter, BlockStepIsTheSampleStepEvenWithValuesThatAreNotFinite)
{
    // Runs longer than the block step's own, a value that is not finite at
    // the first sample, inside a run and at a run's last sample (the state
    // restarts from silence after it), and one too large for the stages.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int at;
        double value;
    };
    // An index of -1 leaves the signal untouched, as the plain case.
    for (const Case c : { Case { -1, 0.0 }, Case { 0, inf }, Case { 1, nan }, Case { 37, -inf }, Case { 64, nan },
                          Case { 100, 1.0e308 } })
    {
        SCOPED_TRACE (::testing::Message() << "value " << c.value << " at " << c.at);
        ReverbToneFilter bySample, byBlock;
        bySample.setSampleRate (48000.0);
        byBlock.setSampleRate (48000.0);
        std::mt19937 random (5);
        std::uniform_real_distribution<double> signal (-1.0, 1.0);
        // The bad value sits in the middle block only: the first block builds up a state for it to
        // hit, and the last shows that both filters carry on from the same state.
        for (int block = 0; block < 3; ++block)
        {
            std::vector<double> x (150);
            for (auto& v : x)
                v = signal (random);
            if (block == 1 && c.at >= 0)
                x[(size_t) c.at] = c.value;
            std::vector<double> expected = x;
            for (auto& v : expected)
                bySample.process (v, false, 0.3);
            byBlock.processLowPassBlock (x.data(), (int) x.size(), 0.3);
            int mismatches = 0;
            // Compares bytes, because two equal NaNs would differ under != and a zero of the wrong
            // sign would go unnoticed.
            for (size_t i = 0; i < x.size(); ++i)
                mismatches += std::memcmp (&x[i], &expected[i], sizeof (double)) != 0;
            EXPECT_EQ (mismatches, 0) << "block " << block;
        }
    }
}

TEST (RandomModulator, ZeroStateGivesTheShortestSegmentsAndUniformsAreNeverNegative)
{
    // With state 0 every draw is as low as it can be. The loop counts the steps until the
    // increment is no longer positive, which is the length of the rising segment; its limit only
    // guards against one that never ends.
    RandomModulator still (0);
    int rising = 0;
    still.next();
    while (still.getIncrement() > 0.0 && rising < 100000)
    {
        still.next();
        ++rising;
    }
    EXPECT_NEAR (rising, 22188, 1);

    RandomModulator drawn (12345);
    // Each extreme starts at the opposite end of the range, so the first draws replace it.
    double lowest = 1.0, highest = 0.0, lowestOutput = 1.0, highestOutput = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const double u = drawn.nextUniform();
        lowest = std::min (lowest, u);
        highest = std::max (highest, u);
        const double m = drawn.next();
        lowestOutput = std::min (lowestOutput, m);
        highestOutput = std::max (highestOutput, m);
    }
    EXPECT_GE (lowest, 0.0);
    EXPECT_LT (highest, 1.00000001);
    EXPECT_GT (highestOutput, 0.5);
    EXPECT_GT (lowestOutput, -0.001);
    EXPECT_LT (highestOutput, 1.001);
}

TEST (RandomModulator, BlockOfUniformsIsTheSameSequenceAsOneAtATime)
{
    // Odd and even counts, longer than the block step's runs; a seed whose
    // state overflows 32 bits at once; the sequences go on in step after.
    for (std::int64_t seed : { std::int64_t { 1 }, std::int64_t { 2147483646 }, std::int64_t { -987654321987 } })
    {
        RandomModulator byBlock (seed), oneByOne (seed);
        int mismatches = 0;
        for (int count : { 1, 2, 3, 64, 65, 130, 7 })
        {
            std::vector<double> values ((size_t) count);
            // The third argument scales each value. The check below does the same multiplication
            // on single draws, so the comparison can be exact.
            byBlock.nextUniforms (values.data(), count, 1.0e-9);
            for (double v : values)
                mismatches += v != 1.0e-9 * oneByOne.nextUniform();
        }
        // Ten more single draws from both show that the block calls left the state where 272
        // single draws leave it.
        for (int i = 0; i < 10; ++i)
            mismatches += byBlock.nextUniform() != oneByOne.nextUniform();
        EXPECT_EQ (mismatches, 0) << "seed " << seed;
    }
}

// Two engines whose modulators draw the same seeds.
struct EnginePair
{
    explicit EnginePair (double sampleRate = 44100.0)
    {
        // The seeds come from std::rand, so the generator is reset before each construction. With
        // one reset for both, the second engine would get later numbers and the pair would drift
        // apart.
        std::srand (7);
        bySample = std::make_unique<PlateReverbEngine>();
        std::srand (7);
        byBlock = std::make_unique<PlateReverbEngine>();
        for (auto* engine : { bySample.get(), byBlock.get() })
        {
            // Switched on before the rate is set, so the engines start at full level and not in a
            // fade.
            engine->setEnabled (true);
            engine->setSampleRate (sampleRate);
        }
    }
    // Settings go through here so that neither engine gets a change the other misses.
    template <typename Change>
    void both (Change change)
    {
        change (*bySample);
        change (*byBlock);
    }
    std::unique_ptr<PlateReverbEngine> bySample, byBlock;
};

TEST (PlateReverbEngine, BlockStepsGiveExactlyWhatTheSampleStepsGive)
{
    // Over more than the longest modulator segment, so every lane turns at
    // least once inside a block; the switch ramps both ways; short decays
    // read samples written in the same block. Blocks of every length, fed
    // whole and sample by sample.
    constexpr int length = 50000;
    std::mt19937 random (3);
    std::uniform_real_distribution<double> signal (-0.5, 0.5);
    std::vector<double> left (length), right (length);
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = signal (random);
        right[(size_t) i] = signal (random);
    }

    // Predelays of 0 (the line reads what the same block wrote two samples
    // before), a little, and the whole line (reads just ahead of the writes).
    // At 1 kHz the combs are shorter than the longer blocks, whose write
    // positions wrap more than once.
    struct Case
    {
        double decay, predelay, sampleRate = 44100.0;
    };
    for (const Case c : { Case { 0.0, 0.0 }, Case { 0.7, 0.01 }, Case { 1.0, 0.0 }, Case { 0.7, 1.0 },
                          Case { 0.7, 0.0, 1000.0 } })
    {
        SCOPED_TRACE (::testing::Message() << "decay " << c.decay << ", predelay " << c.predelay << ", "
                                           << c.sampleRate << " Hz");
        EnginePair engines (c.sampleRate);
        engines.both ([c] (PlateReverbEngine& e) {
            e.setDecay (c.decay);
            e.setPredelay (c.predelay);
            e.setLowCut (0.3);
        });
        std::uniform_int_distribution<int> blockLength (1, PlateReverbEngine::blockLength);
        double wetLeft[PlateReverbEngine::blockLength], wetRight[PlateReverbEngine::blockLength];
        int mismatches = 0;
        for (int start = 0; start < length;)
        {
            // Blocks are at most blockLength long, so at least one start falls inside this window,
            // and a second only repeats the same switch. Both engines have run exactly start
            // samples here, so they fade from the same sample. The 4000 samples until the switch
            // back exceed the 25 ms ramp (1102 samples at 44.1 kHz).
            if (start >= 20000 && start < 20000 + PlateReverbEngine::blockLength)
                engines.both ([] (PlateReverbEngine& e) { e.setEnabled (false); });
            if (start >= 24000 && start < 24000 + PlateReverbEngine::blockLength)
                engines.both ([] (PlateReverbEngine& e) { e.setEnabled (true); });
            const int count = std::min (blockLength (random), length - start);
            // Feeds whole blocks while start is in 0 to 96, single samples in 97 to 193, and so on
            // in turn.
            const bool whole = (start / 97) % 2 == 0;
            if (whole)
                engines.byBlock->pushStereoBlock (&left[(size_t) start], &right[(size_t) start], count);
            else
                for (int i = 0; i < count; ++i)
                    engines.byBlock->pushStereo (left[(size_t) (start + i)], right[(size_t) (start + i)]);
            // Gives the wet signal for the samples pushed since the last call, so a block pushed
            // must be finished before the next one starts.
            engines.byBlock->finishStereo (wetLeft, wetRight);
            for (int i = 0; i < count; ++i)
            {
                double l = left[(size_t) (start + i)], r = right[(size_t) (start + i)];
                engines.bySample->process (l, r);
                // process() has replaced l and r by its wet output. The comparison has no
                // tolerance, and a NaN on either side counts as a mismatch.
                mismatches += (l != wetLeft[i]) + (r != wetRight[i]);
            }
            start += count;
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (PlateReverbEngine, ASampleThatIsNotFiniteSilencesOneBlockAndNeverStays)
{
    EnginePair engines;
    auto& engine = *engines.byBlock;
    engine.setDecay (0.9);
    engine.setPredelay (0.0);
    engine.setLowCut (0.0);
    constexpr int block = PlateReverbEngine::blockLength;
    double wetLeft[block], wetRight[block];
    bool allFinite = true;
    double lateEnergy = 0.0;
    for (int n = 0; n < 400; ++n)
    {
        for (int i = 0; i < block; ++i)
        {
            // Half of infinity is still infinity, so both sides get the bad sample in block 100.
            const double x = n == 100 && i == 10 ? std::numeric_limits<double>::infinity() : std::sin (0.05 * (n * block + i));
            engine.pushStereo (x, 0.5 * x);
        }
        engine.finishStereo (wetLeft, wetRight);
        for (int i = 0; i < block; ++i)
        {
            allFinite = allFinite && std::isfinite (wetLeft[i]) && std::isfinite (wetRight[i]);
            // Summed from 200 blocks after the bad sample. Finite output alone would not do, since
            // an engine that stayed silent for good would pass that check.
            if (n >= 300)
                lateEnergy += wetLeft[i] * wetLeft[i] + wetRight[i] * wetRight[i];
        }
    }
    EXPECT_TRUE (allFinite);
    EXPECT_GT (lateEnergy, 1.0); // the reverb sounds again
}

} // namespace
