// The stereo delay as the synth runs it: times, sync, feedback, mix, on/off,
// modulation and the mono form.

#include "effects/DelayProcessor.h"
#include "plugin/AllocationChecker.h"
#include "synth/modulation/ModulationMatrix.h"

#include "AudioMeasure.h"
#include "EffectTestHost.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace vost;
using namespace vost::test;

// In samples, about 5.3 ms at 48 kHz.
constexpr int rampLength = 256;
constexpr double sampleRate = 48000.0;

struct Delay : EffectTestHost<DelayProcessor>
{
    Delay() : EffectTestHost ("MFX_DLY") { effect.prepare (rampLength, sampleRate); }
    void settle() { effect.prepare (rampLength, sampleRate); }
    // At mix 1 the dry signal is absent, so an impulse shows up only as its echoes. The call to
    // settle has to come last, so that all four values hold from the first sample instead of being
    // ramped in.
    void echoOnly (float leftMs, float rightMs, float feedback = 0.0f)
    {
        set (" mix", 1.0f);
        set (" feedback", feedback);
        set (" delay left", leftMs);
        set (" delay right", rightMs);
        settle();
    }
};

// The sample positions whose magnitude exceeds a threshold.
std::vector<size_t> peaks (const std::vector<float>& signal, float threshold = 1e-3f)
{
    // Returns positions in rising order. Comparing the whole list with one expected entry proves
    // both that the echo is there and that nothing else exceeds the threshold.
    std::vector<size_t> at;
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > threshold)
            at.push_back (i);
    return at;
}

TEST (Delay, DefaultsPassTheInputExactly)
{
    Delay delay;
    // Mix is left at its default, so this fixes that a fresh delay changes nothing, bit for bit,
    // in stereo and then in mono.
    const StereoSignal input { sine (440.0, sampleRate, 48000, 0.5), sine (550.0, sampleRate, 48000, 0.5) };
    const auto out = delay.processStereo (input, 512);
    EXPECT_EQ (out.left, input.left);
    EXPECT_EQ (out.right, input.right);
    EXPECT_EQ (delay.processMono (input.left, 512), input.left);
}

TEST (Delay, EachSideEchoesOnceAtItsTime)
{
    for (int blockSize : { 32, 512 })
    {
        Delay delay;
        delay.echoOnly (250.0f, 500.0f);
        // At 48 samples per millisecond, 250 ms is 12000 samples and 500 ms is 24000. The 30000
        // samples would also catch a second left echo at 24000, which a feedback of 0 must not
        // produce.
        const auto out = delay.processStereo ({ impulse (30000), impulse (30000) }, blockSize);
        EXPECT_EQ (peaks (out.left), std::vector<size_t> { 12000 }) << blockSize;
        EXPECT_EQ (peaks (out.right), std::vector<size_t> { 24000 }) << blockSize;
        EXPECT_NEAR (out.left[12000], 1.0f, 1e-5f);
        EXPECT_NEAR (out.right[24000], 1.0f, 1e-5f);
    }
}

TEST (Delay, FullFeedbackRepeatsAt95Percent)
{
    Delay delay;
    // A setting of 100 % acts as a gain of 0.95 per round, so that repeats die away even at the
    // maximum. With 480 samples per round, the echoes are 1, 0.95 and 0.9025.
    delay.echoOnly (10.0f, 10.0f, 100.0f);
    const auto out = delay.processMono (impulse (2000), 256);
    EXPECT_NEAR (out[480], 1.0f, 1e-4f);
    EXPECT_NEAR (out[960], 0.95f, 1e-4f);
    EXPECT_NEAR (out[1440], 0.95f * 0.95f, 1e-4f);
}

TEST (Delay, SyncedTimeIsTheNamedDivisionAtTheTempo)
{
    struct Case
    {
        const char* division;
        double bpm;
        size_t expectedSamples;
    };
    // A quarter lasts 60 / bpm seconds. For 1/8T at 100 bpm that is 0.6 s, halved to 0.3 and times
    // 2/3 is 0.2 s, or 9600 samples. For 1/16. at 120 bpm it is 0.125 s times 1.5, or 9000
    // samples.
    for (const Case& c : { Case { "1/4", 120.0, 24000 }, Case { "1/8", 120.0, 12000 }, Case { "1/4", 60.0, 48000 },
                           Case { "1/8T", 100.0, 9600 }, Case { "1/16.", 120.0, 9000 } })
    {
        Delay delay;
        delay.set (" mix", 1.0f);
        delay.set (" feedback", 0.0f);
        delay.set (" sync left", 1.0f);
        auto& division = delay.parameter (" delay left sync");
        // Both calls work in the parameter's normalised 0 to 1 range, so the value found for the
        // text can be passed on without conversion.
        division.setValueNotifyingHost (division.getValueForText (c.division));
        // The tempo is given before settle, so the synced time is already in force when the
        // impulse arrives.
        delay.effect.setTempo (c.bpm);
        delay.settle();
        const auto out = delay.processMono (impulse (60000), 512);
        EXPECT_EQ (peaks (out), std::vector<size_t> { c.expectedSamples }) << c.division << " at " << c.bpm;
    }
}

TEST (Delay, ATempoChangeMovesASyncedEchoAtOnce)
{
    Delay delay;
    delay.set (" mix", 1.0f);
    delay.set (" feedback", 0.0f);
    delay.set (" sync left", 1.0f);
    auto& division = delay.parameter (" delay left sync");
    division.setValueNotifyingHost (division.getValueForText ("1/4"));
    delay.settle();
    // Deliberately after settle and without another one: the new time has to apply to the very
    // next block. A glide from the old time would move or smear the single echo.
    delay.effect.setTempo (240.0); // a quarter lasts 250 ms
    const auto out = delay.processMono (impulse (20000), 64);
    EXPECT_EQ (peaks (out), std::vector<size_t> { 12000 });
}

TEST (Delay, SwitchedOffTheOutputIsTheInputAfter25Milliseconds)
{
    Delay delay;
    delay.echoOnly (100.0f, 100.0f, 50.0f);
    delay.set (" mix", 0.7f);
    delay.settle();
    delay.processStereo ({ sine (300.0, sampleRate, 9600), sine (300.0, sampleRate, 9600) }, 512);
    delay.set (" enable", 0.0f);
    const auto input = sine (300.0, sampleRate, 4800, 0.5);
    const auto out = delay.processStereo ({ input, input }, 512);
    // 1200 samples are 25 ms at 48 kHz. The lines still hold 200 ms of sound with feedback, so
    // exact equality means that no echo leaks into the output.
    for (size_t i = 1200; i < input.size(); ++i)
        ASSERT_EQ (out.left[i], input[i]) << i;
}

// Switched off and at rest, the delay passes its input as it is whatever its
// mix, in blocks of any size, while its lines keep recording: switched on
// again it fades in echoes of what was played while it was off.
TEST (Delay, SwitchedOffItPassesTheInputExactlyAndSwitchedOnEchoesWhatItHeard)
{
    std::vector<std::vector<float>> echoes;
    // The sizes cover single samples, a length that leaves odd remainders, and one longer than the
    // 256-sample ramp. The lines recorded in each run are compared through their echoes at the
    // end.
    for (const int block : { 1, 97, 512 })
    {
        Delay delay;
        delay.echoOnly (300.0f, 200.0f, 40.0f);
        delay.set (" mix", 0.35f);
        delay.set (" enable", 0.0f);
        // Prepared while already switched off, the delay starts at rest with no fade running, so
        // even the first output sample must equal the input.
        delay.settle();
        // As the synth renders: samples below the smallest normal float
        // count as 0, so the delay must take the long way round for such a
        // sample, which comes out as 0.
        auto played = sine (300.0, sampleRate, 24000, 0.5);
        played[5000] = 0.0f;
        played[7000] = 1.0e-40f;
        StereoSignal out;
        {
            // The inner block limits flushing to the processing. Were it still active in the
            // comparisons below, 1e-40 would count as equal to 0 and the check of sample 7000
            // would prove nothing.
            const juce::ScopedNoDenormals noDenormals; // (comparisons too flush)
            out = delay.processStereo ({ played, played }, block);
        }
        auto expected = played;
        expected[7000] = 0.0f;
        EXPECT_EQ (out.left, expected) << block;
        EXPECT_EQ (out.right, expected) << block;

        delay.set (" enable", 1.0f);
        // The input is silent now, so all that is heard was recorded while the delay was off.
        const auto after = delay.processStereo ({ std::vector<float> (24000, 0.0f), std::vector<float> (24000, 0.0f) }, block);
        EXPECT_GT (rmsOf (after.left, 0, 4800), 0.05) << block; // 300 ms of what was played, at 35 %
        echoes.push_back (after.left);
    }
    // Exact equality across the three runs shows that what the lines recorded, and the fade back
    // in, do not depend on the block size.
    EXPECT_EQ (echoes[0], echoes[1]);
    EXPECT_EQ (echoes[0], echoes[2]);
}

// Switched off and at rest, into outputs apart from the inputs: the outputs
// receive the inputs (in place there is nothing to copy); a sample that is
// not finite enters, and so leaves, as 0.
TEST (Delay, SwitchedOffItPassesTheInputIntoSeparateOutputs)
{
    Delay delay;
    delay.echoOnly (300.0f, 200.0f, 40.0f);
    delay.set (" enable", 0.0f);
    delay.settle();
    auto left = sine (300.0, sampleRate, 38 * 128, 0.5), right = sine (410.0, sampleRate, 38 * 128, 0.5);
    left[1000] = std::numeric_limits<float>::infinity();
    right[3000] = std::numeric_limits<float>::quiet_NaN();
    // Filled with 7, a value the signals never reach, so an output sample that was not written
    // stands out.
    std::vector<float> outLeft (left.size(), 7.0f), outRight (right.size(), 7.0f), outMono (left.size(), 7.0f);
    // Calls the effect directly, as this test needs outputs apart from the inputs. The length is
    // 38 blocks of 128, so no shorter last block is needed.
    for (size_t start = 0; start < left.size(); start += 128)
        delay.effect.processStereo (left.data() + start, right.data() + start, outLeft.data() + start,
                                    outRight.data() + start, 128);
    for (size_t start = 0; start < left.size(); start += 128)
        delay.effect.processMono (left.data() + start, outMono.data() + start, 128);
    left[1000] = 0.0f;
    right[3000] = 0.0f;
    EXPECT_EQ (outLeft, left);
    EXPECT_EQ (outRight, right);
    EXPECT_EQ (outMono, left);
}

TEST (Delay, ModulationOffsetsTimeFeedbackAndMix)
{
    Delay delay;
    delay.echoOnly (20.0f, 20.0f, 50.0f);
    ModulationMatrix matrix;
    matrix.destinationValues[destinationDelayLeftTime] = -1.0;  // 1 ms shorter
    matrix.destinationValues[destinationDelayFeedback] = 1.0;   // one percentage point more
    matrix.destinationValues[destinationDelayMix] = 1.0;        // mix 2: 2 w - x
    delay.effect.setModulation (&matrix);
    // With a ramp length of 0 the three offsets apply in full from the first sample.
    delay.effect.prepare (0, sampleRate);
    const auto out = delay.processMono (impulse (3000), 128);
    // The output is x + mix * (w - x), which at mix 2 is 2 w - x. At sample 0 nothing has come
    // back yet, so only -x is left. At 912 x is 0 and w is 1, and one round later w is 0.50 + 0.01
    // = 0.51.
    EXPECT_NEAR (out[0], -1.0f, 1e-5f);                // 2 * 0 - 1
    EXPECT_NEAR (out[912], 2.0f, 1e-3f);               // 19 ms at 48 kHz
    EXPECT_NEAR (out[1824], 2.0f * 0.51f, 1e-3f);
}

TEST (Delay, MonoUsesTheLeftSideOnly)
{
    Delay delay;
    // The right side's 700 ms would give an echo at 33600, inside the 40000 samples, so it would
    // show up in the list. Switching on the right side's sync must not matter either.
    delay.echoOnly (100.0f, 700.0f);
    delay.set (" sync right", 1.0f);
    delay.settle();
    const auto out = delay.processMono (impulse (40000), 512);
    EXPECT_EQ (peaks (out), std::vector<size_t> { 4800 });
}

TEST (Delay, FullResetEmptiesTheLinesAndKeepsThemOn)
{
    Delay delay;
    delay.echoOnly (50.0f, 50.0f, 80.0f);
    delay.processMono (sine (200.0, sampleRate, 9600), 512);
    // The pair is called in this order, fade first and then restart. Without emptied lines the 200
    // Hz tone would fill the list with positions.
    delay.effect.fadeOut();
    delay.effect.restart();
    // 50 ms is 2400 samples. The second repeat would fall at 4800, after the end, so one position
    // is expected despite the 80 % feedback.
    const auto out = delay.processMono (impulse (4000), 512);
    EXPECT_EQ (peaks (out), (std::vector<size_t> { 2400 }));
}

TEST (Delay, LinesThatGotNoMemoryPassTheInputAndWorkAfterALaterPrepare)
{
    Delay delay;
    delay.echoOnly (10.0f, 10.0f);
    {
        // The scope ends before the checks, so only prepare runs without memory. It has to deal
        // with the failure itself, as an exception leaving it would fail the test.
        ScopedAllocationCheck failingAllocations; // every allocation throws
        delay.effect.prepare (rampLength, 44100.0);
    }
    EXPECT_FALSE (delay.effect.getEngine().getLeft().hasBuffer());
    const auto input = sine (300.0, sampleRate, 1024, 0.5);
    // Mix is 1 here, so passing the input is a fallback for missing lines and not an effect of the
    // setting.
    EXPECT_EQ (delay.processMono (input, 512), input);

    delay.settle();
    const auto out = delay.processMono (impulse (1000), 512);
    EXPECT_EQ (peaks (out), std::vector<size_t> { 480 }); // still on
}

} // namespace
