/*
 * Steps an LFO and checks the one value per step that it leaves in a modulation matrix. The
 * fixture ties the LFO to a matrix slot and to parameters with the prefix LFO1. A test then calls
 * prepare with a sample rate, sets parameters or a curve, and collects outputs through run. The
 * rate comes from a free map or from a note division at the host tempo, plus modulation from the
 * matrix. Curves are stretched to one second of samples.
 */
#include "synth/modulation/Lfo.h"

#include "synth/modulation/ModulationMatrix.h"
#include "synth/params/MidiControllerMap.h"
#include "tests/synth/modulation/AllocationFree.h"
#include "tests/support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using vost::Lfo;

class LfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The matrix and slots are set before the parameters are registered, and the tree is
        // finished last, once those parameters exist.
        lfo.matrix = &matrix;
        lfo.rateDestination = vost::destinationLfo1Rate;
        lfo.sourceSlot = vost::sourceLfo1;
        lfo.init_parameters(&host.tree, controllers, controllers, "LFO1", 1);
        host.finishCreation();
    }

    void set(const char* name, float value) { host.setPlainValue(juce::String("LFO1 ") + name, value); }

    // Index 0 is the value written by the first step after the last reset or run, because each
    // step's output is stored at once.
    std::vector<double> run(int count)
    {
        std::vector<double> out;
        out.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            lfo.process();
            out.push_back(matrix.sourceValues[vost::sourceLfo1]);
        }
        return out;
    }

    // Cycles per second from upward crossings of 0 over one second of output.
    double measuredFrequency(double sampleRate)
    {
        // One second of steps makes the count equal to Hz. A cycle cut off at either end can cost
        // one crossing, so callers allow an error of at least 1.
        const auto out = run(static_cast<int>(sampleRate));
        int crossings = 0;
        for (std::size_t i = 1; i < out.size(); ++i)
            if (out[i - 1] < 0.0 && out[i] >= 0.0)
                ++crossings;
        return crossings;
    }

    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    vost::ModulationMatrix matrix;
    Lfo lfo { 0 };
};

TEST_F(LfoTest, FreeRateFollowsItsExponentialMapAndText)
{
    auto& freq = host.parameter("LFO1 freq");
    EXPECT_EQ(freq.getText(freq.convertTo0to1(0.5f), 16), "1.03");
    EXPECT_NEAR(freq.convertFrom0to1(freq.getValueForText("1.03")), 0.5f, 0.01f);

    lfo.prepare(44100.0);
    struct Case
    {
        float freq;
        double hertz;
    };
    // The rate is read after one step in each case. The last case leaves freq at 1.0, which the
    // count of crossings below relies on.
    for (const Case c : { Case { 0.0f, 0.2013807 }, Case { 0.5f, 1.028084 }, Case { 1.0f, 100.0 } })
    {
        set("freq", c.freq);
        lfo.process();
        EXPECT_NEAR(lfo.getRate(), c.hertz, c.hertz * 1e-5) << c.freq;
    }
    lfo.resetPhase();
    EXPECT_NEAR(measuredFrequency(44100.0), 100.0, 1.0) << "a listener hears 100 Hz";
}

TEST_F(LfoTest, SyncedRateIsTheDivisionAtTheHostTempo)
{
    lfo.prepare(44100.0);
    lfo.setBpm(120.0);
    set("sync", 1.0f);
    struct Case
    {
        const char* division;
        double beats;
    };
    // 120 bpm is 2 beats per second, so the rate is 2 / beats: a dotted quarter of 1.5 beats gives
    // 1.333 Hz, an eighth triplet gives 6 Hz.
    for (const Case c : { Case { "1/4", 1.0 }, Case { "1/4.", 1.5 }, Case { "1/8T", 1.0 / 3.0 }, Case { "2/1", 8.0 },
                          Case { "1/16.", 0.375 } })
    {
        auto& sync = host.parameter("LFO1 freq sync");
        sync.setValueNotifyingHost(sync.getValueForText(c.division));
        lfo.process();
        EXPECT_NEAR(lfo.getRate(), 2.0 / c.beats, 1e-9) << c.division;
    }

    // "1/4" at 120 bpm: one cycle is exactly half a second, and it stays on the beat.
    auto& sync = host.parameter("LFO1 freq sync");
    sync.setValueNotifyingHost(sync.getValueForText("1/4"));
    lfo.setBpm(127.0); // a cycle of 20834.6 samples
    lfo.resetPhase();
    // Ten seconds hold 21.17 cycles at 127 bpm, so index 437527, the end of cycle 21, lies inside
    // the 441000 outputs.
    const auto out = run(44100 * 10);
    const std::size_t cycle = 20835;
    const std::size_t lastCycle = static_cast<std::size_t>(21 * 44100 * 60 / 127.0);
    EXPECT_NEAR(out[lastCycle], out[0], 2e-3) << "after 21 cycles the phase has not drifted";
    // A quarter cycle in, the output must be far from its start; otherwise an LFO that stands
    // still would pass the check above.
    EXPECT_GT(std::abs(out[cycle / 4] - out[0]), 0.5);
}

TEST_F(LfoTest, DefaultCycleIsStretchedToTheSampleRate)
{
    lfo.prepare(44100.0);
    const auto curve = lfo.getCurve();
    ASSERT_EQ(curve.size(), 4u);
    // These add up to exactly 44100, so rounding to whole samples loses none of the second.
    const float expected[] = { 10433.0f, 11831.0f, 11401.0f, 10435.0f };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(curve[i].lengthSamples, expected[i]) << i;

    lfo.prepare(48000.0);
    float total = 0.0f;
    for (const auto& segment : lfo.getCurve())
        total += segment.lengthSamples;
    EXPECT_EQ(total, 48000.0f);
}

TEST_F(LfoTest, CycleWrapsWithoutAGlitch)
{
    lfo.prepare(1000.0);
    set("freq", 1.0f); // 100 Hz: ten samples per cycle of 1000 entries
    set("freq", 0.0f); // 0.2 Hz: 5000 samples per cycle
    lfo.resetPhase();
    // At 0.2013807 Hz a cycle takes about 4966 steps here, so 12000 steps pass its end twice.
    const auto out = run(12000);
    double largestStep = 0.0;
    for (std::size_t i = 1; i < out.size(); ++i)
        largestStep = std::max(largestStep, std::abs(out[i] - out[i - 1]));
    EXPECT_LT(largestStep, 0.01) << "no step across the end of the cycle";
}

TEST_F(LfoTest, ResetRestartsThePhaseAtEveryNote)
{
    lfo.prepare(44100.0);
    set("reset", 1.0f);
    run(1234);
    lfo.noteOn();
    EXPECT_EQ(run(1).front(), 0.0) << "the default curve starts at 0.5, which reads 0";
    run(777);
    lfo.noteOn();
    EXPECT_EQ(run(1).front(), 0.0);

    set("reset", 0.0f);
    run(100);
    lfo.noteOn();
    EXPECT_NE(run(1).front(), 0.0) << "without reset the phase runs on";
}

TEST_F(LfoTest, CurveValuesMapToBipolarOutputLimitedAboveOnly)
{
    lfo.prepare(1000.0);
    struct Case
    {
        float curveValue;
        double output;
    };
    // The output is 2 * value - 1, cut at 1: 1.2 would give 1.4 and gives 1, while -0.2 passes
    // through as -1.4.
    for (const Case c : { Case { 1.0f, 1.0 }, Case { 0.0f, -1.0 }, Case { 1.2f, 1.0 }, Case { -0.2f, -1.4 },
                          Case { 0.75f, 0.5 } })
    {
        // Equal start and end values make the curve flat, so the phase does not matter.
        ASSERT_TRUE(lfo.setCurve({ { c.curveValue, c.curveValue, 0.0f, 10.0f } }));
        const auto out = run(2);
        EXPECT_NEAR(out[1], c.output, 1e-6) << c.curveValue;
    }
}

TEST_F(LfoTest, CurveSetBeforePrepareIsRenderedByPrepare)
{
    ASSERT_TRUE(lfo.setCurve({ { 0.0f, 1.0f, 0.0f, 3.0f } }));
    EXPECT_EQ(lfo.getCurve().front().lengthSamples, 3.0f) << "stored as given";
    lfo.prepare(2000.0);
    EXPECT_EQ(lfo.getCurve().front().lengthSamples, 2000.0f);
    const auto out = run(1);
    EXPECT_NEAR(out[0], -1.0, 1e-6);
}

TEST_F(LfoTest, UnusableCurvesAreRefused)
{
    lfo.prepare(1000.0);
    const auto before = lfo.getCurve();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A refused curve leaves the current one in place. The cases are no segments, a value that is
    // not a number, lengths adding up to 0 and lengths adding up to -3.
    EXPECT_FALSE(lfo.setCurve({}));
    EXPECT_FALSE(lfo.setCurve({ { 0.0f, nan, 0.0f, 10.0f } }));
    EXPECT_FALSE(lfo.setCurve({ { 0.0f, 1.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f, 0.0f } }));
    EXPECT_FALSE(lfo.setCurve({ { 0.0f, 1.0f, 0.0f, -5.0f }, { 1.0f, 0.0f, 0.0f, 2.0f } }));
    const auto after = lfo.getCurve();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].lengthSamples, before[i].lengthSamples);
}

TEST_F(LfoTest, RateModulationSpeedsTheCycleUp)
{
    lfo.prepare(48000.0);
    set("freq", 0.0f); // 0.2 Hz
    lfo.resetPhase();
    matrix.destinationValues[vost::destinationLfo1Rate] = 1.0; // + about 99.8 Hz
    EXPECT_NEAR(measuredFrequency(48000.0), 100.0, 1.5);
    // Taking the same span away from 0.2 Hz would end far below 0, so no frequency is expected
    // here, just finite output within -1 to 1.
    matrix.destinationValues[vost::destinationLfo1Rate] = -1.0;
    lfo.resetPhase();
    const auto out = run(48000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v) && std::abs(v) <= 1.0; }));
}

TEST_F(LfoTest, StepsNeverAllocateAndANewCurveArrivesWithoutWaiting)
{
    lfo.prepare(48000.0);
    ASSERT_TRUE(lfo.setCurve({ { 1.0f, 1.0f, 0.0f, 10.0f } }));
    double first = 0.0;
    const bool allocated = vost::test::allocatesDuring([&] {
        for (int i = 0; i < 1000; ++i)
        {
            // The modulation runs through 0 to 0.004, so it differs from one step to the next
            // while allocations are watched.
            matrix.destinationValues[vost::destinationLfo1Rate] = 0.001 * (i % 5);
            lfo.process();
            if (i == 0)
                first = matrix.sourceValues[vost::sourceLfo1];
        }
    });
    EXPECT_FALSE(allocated);
    EXPECT_EQ(first, 1.0) << "the pending table was taken at the first step";
}

} // namespace
