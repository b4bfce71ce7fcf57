/*
 * Drives one envelope sample by sample and checks its level against exact sample counts for
 * attack, decay, sustain, release and the closing fade. The fixture connects the envelope to a
 * matrix: tests write modulation amounts into destinationValues, and process() both returns the
 * level and leaves it in sourceValues. Settings arrive either through the parameter tree or
 * straight at the handler, where the exact length matters. A test prepares the envelope first,
 * then sets times, starts a note and collects samples, so index i in a collected run is the i-th
 * sample since the last event.
 */
#include "synth/modulation/EnvelopeGenerator.h"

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

using vost::Envelope_generator;

class EnvelopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        envelope.matrix = &matrix;
        envelope.attackDestination = vost::destinationEg1Attack;
        envelope.decayDestination = vost::destinationEg1Decay;
        envelope.sustainDestination = vost::destinationEg1Sustain;
        envelope.releaseDestination = vost::destinationEg1Release;
        envelope.sourceSlot = vost::sourceEg1;
        envelope.init_parameters(&host.tree, controllers, "EG1", 1);
        host.finishCreation();
    }

    // Through the parameter tree, as a host or the editor changes them.
    void set(const char* name, float value) { host.setPlainValue(juce::String("EG1 ") + name, value); }

    // The exact values, as the handler receives them (the tree's normalised
    // round trip moves 200 ms to 200.00008 ms, one sample more).
    void setAdsr(float attack, float decay, float sustain, float release)
    {
        // Times are in milliseconds, sustain is a level from 0 to 1. Lengths round up to whole
        // samples: 200 ms at 44.1 kHz is exactly 8820, while 200.00008 ms is 8820.004 and would
        // last 8821, which would shift the indices the tests rely on.
        envelope.parameterChanged("EG1 attack", attack);
        envelope.parameterChanged("EG1 decay", decay);
        envelope.parameterChanged("EG1 sustain", sustain);
        envelope.parameterChanged("EG1 release", release);
    }

    // Starts an untied note; the restart flag matters only to the legato test, which calls the
    // envelope directly.
    void noteOn()
    {
        bool restarted = false;
        envelope.noteOn(false, restarted);
    }

    std::vector<float> run(int count)
    {
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            out.push_back(envelope.process());
        return out;
    }

    // Steps until the envelope is idle; the number of steps, at most limit.
    int stepsUntilIdle(int limit)
    {
        // A result equal to limit means the envelope may still be running, so callers pass a limit
        // above the count they expect.
        int steps = 0;
        while (envelope.isRunning() && steps < limit)
        {
            envelope.process();
            ++steps;
        }
        return steps;
    }

    // Declared before the envelope, so that they are destroyed after it: the envelope holds a
    // pointer to the matrix and was initialised with the tree and the controllers.
    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    vost::ModulationMatrix matrix;
    Envelope_generator envelope { 0 };
};

TEST_F(EnvelopeTest, PlaysAttackDecaySustainAndReleaseOverTheirTimes)
{
    envelope.prepare(512, 44100.0);
    setAdsr(10.0f, 100.0f, 0.5f, 200.0f);
    noteOn();

    // 10 ms is 441 samples and 100 ms is 4410. The attack covers indices 0 to 440, so index 441 is
    // the first decay sample, at the peak; the last decay sample, 441 + 4409 = 4850, already
    // stands at the sustain level.
    const auto held = run(441 + 4410 + 1000);
    EXPECT_EQ(held[0], 0.0f);
    EXPECT_NEAR(held[440], 440.0f / 441.0f, 1e-4f);
    EXPECT_FLOAT_EQ(held[441], 1.0f) << "the attack lasts 441 samples";
    EXPECT_GT(held[441 + 4408], 0.5f);
    EXPECT_FLOAT_EQ(held[441 + 4409], 0.5f) << "the decay lasts 4410 samples";
    for (std::size_t i = 441 + 4409; i < held.size(); ++i)
        ASSERT_FLOAT_EQ(held[i], 0.5f) << i;
    EXPECT_EQ(matrix.sourceValues[vost::sourceEg1], 0.5);

    envelope.noteOff();
    // The first release sample repeats the sustain level, and the fall is linear over 8820
    // samples: at k = 4365 it is 0.5 x (1 - 4365 / 8820) = 0.2526.
    const auto release = run(8820);
    EXPECT_FLOAT_EQ(release[0], 0.5f);
    for (int k = 0; k < 8819; k += 97)
        ASSERT_NEAR(release[static_cast<std::size_t>(k)], 0.5f * (1.0f - k / 8820.0f), 1e-5f) << k;
    EXPECT_TRUE(envelope.isRunning()) << "the rest fades out after the release";
    // The envelope counts as running for 25 ms beyond its release: 1102.5 samples at 44.1 kHz, cut
    // to 1102, the same length as the fade after kill(). Only then do both the returned level and
    // the matrix source rest at 0.
    EXPECT_EQ(stepsUntilIdle(5000), 1102);
    EXPECT_EQ(envelope.process(), 0.0f);
    EXPECT_EQ(matrix.sourceValues[vost::sourceEg1], 0.0);
}

TEST_F(EnvelopeTest, AttackLastsAtLeastOneMillisecond)
{
    envelope.prepare(512, 44100.0);
    setAdsr(0.0f, 0.0f, 1.0f, 100.0f);
    noteOn();
    const auto out = run(46);
    EXPECT_LT(out[44], 1.0f);
    EXPECT_FLOAT_EQ(out[45], 1.0f) << "1 ms is 44.1 samples, which last 45";
}

TEST_F(EnvelopeTest, ReleaseFromTheParameterDefaultAfterSetUp)
{
    // The release parameter shows 100 ms from the start; the envelope plays it.
    envelope.prepare(512, 44100.0);
    // No setAdsr here, on purpose: the times must come from the parameter defaults. 100 ms is 4410
    // samples, so a linear fall from full level passes 0.5 at sample 2205.
    noteOn();
    run(100);
    envelope.noteOff();
    const auto release = run(4410);
    EXPECT_NEAR(release[2205], 0.5f, 1e-3f);
    EXPECT_EQ(stepsUntilIdle(5000), 1102);
}

TEST_F(EnvelopeTest, ReleaseDuringAttackOrDecayFallsFromTheLevelReachedWithoutJumpOrUndershoot)
{
    struct Case
    {
        const char* name;
        int stepsBeforeRelease;
    };
    for (const Case c : { Case { "attack", 300 }, Case { "decay", 441 + 2000 } })
    {
        // The envelope is reused for both cases; preparing, setting and starting it again keeps
        // the first case's release out of the second.
        envelope.prepare(512, 44100.0);
        setAdsr(10.0f, 100.0f, 0.5f, 200.0f);
        noteOn();
        const auto before = run(c.stepsBeforeRelease);
        envelope.noteOff();
        const auto release = run(8820);
        // The size of the last step before the release, 1 / 441 in the attack case. The first
        // release sample may continue by one such step, but a larger difference would be an
        // audible jump.
        const float typicalStep = std::abs(before.back() - before[before.size() - 2]);
        EXPECT_LE(std::abs(release[0] - before.back()), typicalStep * 1.01f + 1e-6f) << c.name;
        for (std::size_t i = 1; i < release.size(); ++i)
        {
            ASSERT_LE(release[i], release[i - 1]) << c.name << " " << i;
            ASSERT_GE(release[i], 0.0f) << c.name << " " << i;
        }
        // Sample 8818 is two steps short of 8820, so 2 / 8820 of the starting level is left. A
        // release that kept the slope of a fall from sustain would end at another time.
        EXPECT_NEAR(release[8818], release[0] * 2.0f / 8820.0f, 1e-7f) << c.name << ": the whole release from there";
    }
}

TEST_F(EnvelopeTest, ReleaseFromSustainStartsAtTheLevelHeard)
{
    envelope.prepare(64, 44100.0);
    setAdsr(1.0f, 1.0f, 0.5f, 100.0f);
    noteOn();
    run(500);
    set("sustain", 0.75f); // glides over 64 samples
    run(32);
    // The 33rd of 64 glide samples, about 0.5 + 0.25 x 33 / 64 = 0.629. The release has to start
    // from this gliding level, not from the old or the new sustain setting.
    const float heard = envelope.process();
    EXPECT_GT(heard, 0.5f);
    EXPECT_LT(heard, 0.75f);
    envelope.noteOff();
    EXPECT_FLOAT_EQ(envelope.process(), heard);
}

TEST_F(EnvelopeTest, SustainChangesGlideOverOneBlock)
{
    envelope.prepare(256, 48000.0);
    setAdsr(1.0f, 1.0f, 0.25f, 100.0f);
    noteOn();
    run(1000);
    set("sustain", 0.75f);
    // Index 127 is the 128th glide sample, so half of the way from 0.25 to 0.75 is done, and index
    // 255 lands on the target.
    const auto glide = run(257);
    EXPECT_NEAR(glide[127], 0.25f + 0.5f * 128.0f / 256.0f, 1e-5f);
    EXPECT_FLOAT_EQ(glide[255], 0.75f);

    // Modulation is added to the parameter and glides just as it does: the target becomes 0.75 -
    // 0.5 = 0.25.
    matrix.destinationValues[vost::destinationEg1Sustain] = -0.5;
    const auto modulated = run(256);
    EXPECT_NEAR(modulated[127], 0.75f - 0.5f * 128.0f / 256.0f, 1e-5f);
    EXPECT_FLOAT_EQ(modulated[255], 0.25f);
}

TEST_F(EnvelopeTest, LegatoContinuesUnlessReleasing)
{
    envelope.prepare(512, 44100.0);
    setAdsr(10.0f, 100.0f, 0.5f, 200.0f);
    set("legato", 1.0f);
    noteOn();
    run(1000); // in the decay
    // Set to the opposite of the expected answer before each call, so that the check proves
    // whether noteOn() wrote the flag or left it alone.
    bool restarted = true;
    EXPECT_TRUE(envelope.noteOn(true, restarted));
    EXPECT_FALSE(restarted);
    const float next = envelope.process();
    EXPECT_GT(next, 0.5f);
    EXPECT_LT(next, 1.0f) << "no restart from 0";

    envelope.noteOff();
    run(10);
    restarted = false;
    EXPECT_TRUE(envelope.noteOn(true, restarted));
    EXPECT_TRUE(restarted);
    EXPECT_EQ(envelope.process(), 0.0f) << "a note during the release restarts the attack";

    set("legato", 0.0f);
    restarted = true;
    EXPECT_FALSE(envelope.noteOn(false, restarted));
    EXPECT_TRUE(restarted) << "an untied note leaves the flag alone";
}

TEST_F(EnvelopeTest, KillFadesLinearlyOverTwentyFiveMilliseconds)
{
    struct Case
    {
        double sampleRate;
        int fadeSteps;
    };
    // 25 ms is 1102.5 samples at 44.1 kHz, cut to 1102, and exactly 1200 at 48 kHz.
    for (const Case c : { Case { 44100.0, 1102 }, Case { 48000.0, 1200 } })
    {
        envelope.prepare(512, c.sampleRate);
        setAdsr(1.0f, 1.0f, 0.75f, 100.0f);
        noteOn();
        run(1000);
        envelope.kill();
        const auto fade = run(c.fadeSteps);
        // Unlike a release, the fade moves on its very first sample, so sample i is at 1 - (i + 1)
        // / fadeSteps of the starting level. The last one reaches 0 while the envelope still
        // counts as running; one more step makes it idle.
        EXPECT_NEAR(fade[0], 0.75f * (1.0f - 1.0f / c.fadeSteps), 1e-5f);
        EXPECT_NEAR(fade[static_cast<std::size_t>(c.fadeSteps / 2 - 1)], 0.375f, 1e-5f);
        EXPECT_NEAR(fade.back(), 0.0f, 1e-5f);
        EXPECT_EQ(stepsUntilIdle(10), 1) << c.sampleRate;
    }
}

TEST_F(EnvelopeTest, TimeModulationStretchesSegmentsWithinLimits)
{
    // 30 s at most: a 30 s release stretched twice stays 30 s (here at 1 kHz).
    envelope.prepare(16, 1000.0);
    setAdsr(1.0f, 1.0f, 1.0f, 30000.0f);
    // An amount scales a length by 1 - amount: -1 doubles 30000 samples to 60000, which the limit
    // brings back to 30000, so sample 15000 is halfway.
    matrix.destinationValues[vost::destinationEg1Release] = -1.0;
    noteOn();
    run(10);
    envelope.noteOff();
    const auto release = run(30001);
    EXPECT_NEAR(release[15000], 0.5f, 1e-3f);
    EXPECT_TRUE(envelope.isRunning());
    // The closing 25 ms are 25 steps at 1 kHz; the bound of 30 leaves a little room.
    EXPECT_LE(stepsUntilIdle(100), 30);

    // An amount above 1 would give a negative length, a hold; the length stays 0.
    matrix.destinationValues[vost::destinationEg1Attack] = 1.5;
    // The amount from the first half would otherwise still stretch the release.
    matrix.destinationValues[vost::destinationEg1Release] = 0.0;
    setAdsr(100.0f, 1.0f, 1.0f, 100.0f);
    noteOn();
    const auto attack = run(2);
    EXPECT_EQ(attack[0], 0.0f);
    EXPECT_FLOAT_EQ(attack[1], 1.0f) << "an attack of no length lasts one sample";
}

TEST_F(EnvelopeTest, AttackModulationShortensTheRunningAttackAtOnce)
{
    envelope.prepare(512, 10000.0);
    setAdsr(100.0f, 1.0f, 1.0f, 100.0f); // 1000 samples
    noteOn();
    const auto first = run(300);
    EXPECT_NEAR(first.back(), 0.299f, 1e-4f);
    // Takes effect in the middle of the segment: the level reached is kept, and from there each
    // sample adds 1 / 500 instead of 1 / 1000. The count of samples, not the level, ends the
    // attack, and 300 + 200 = 500 falls on rest[200].
    matrix.destinationValues[vost::destinationEg1Attack] = 0.5; // 500 samples
    const auto rest = run(201);
    EXPECT_NEAR(rest[0], 0.3f, 1e-4f) << "same progress";
    EXPECT_NEAR(rest[1], 0.3f + 1.0f / 500.0f, 1e-4f) << "the new increment";
    EXPECT_LT(rest[199], 1.0f);
    EXPECT_FLOAT_EQ(rest[200], 1.0f) << "the attack ends when its count reaches 500";
}

TEST_F(EnvelopeTest, CurveFromAPresetSetsTheParametersAndItsShape)
{
    envelope.prepare(512, 44100.0);
    // Each segment gives start level, end level, curvature and length in samples: attack, decay,
    // sustain, release. At 44.1 kHz, 441 samples become 10 ms and 4410 become 100 ms. The sustain
    // segment holds, so it carries -1 instead of a length.
    const Envelope_generator::Curve curve { { 0.0f, 1.0f, 3.0f, 441.0f },
                                            { 1.0f, 0.5f, 0.0f, 4410.0f },
                                            { 0.5f, 0.5f, 0.0f, -1.0f },
                                            { 0.5f, 0.0f, 0.0f, 4409.99951171875f } };
    ASSERT_TRUE(envelope.setCurve(curve, 0, 44100.0));
    EXPECT_NEAR(host.getPlainValue("EG1 attack"), 10.0f, 1e-2f);
    EXPECT_NEAR(host.getPlainValue("EG1 decay"), 100.0f, 1e-2f);
    EXPECT_NEAR(host.getPlainValue("EG1 release"), 100.0f, 1e-2f);
    EXPECT_NEAR(host.getPlainValue("EG1 sustain"), 0.5f, 1e-6f);

    const auto stored = envelope.getCurve();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].curvature, 3.0f);
    EXPECT_NEAR(stored[3].lengthSamples, 4410.0f, 0.5f);

    noteOn();
    const auto attack = run(441);
    // A straight attack would be near 0.5 halfway; a curvature of 3 brings it to about 0.95.
    EXPECT_GT(attack[220], 0.85f) << "the bent attack rises fast";

    // From the editor: lengths are pixels; 0.245 of the width is full travel.
    ASSERT_TRUE(envelope.setCurve(curve, 4410 * 8, 44100.0));
    // The width is 35280, so full travel is 0.245 x 35280 = 8643.6 and the decay lands at 4410 /
    // 8643.6 = 0.51 of the parameter's range.
    EXPECT_NEAR(host.parameter("EG1 decay").getValue(), 4410.0f / (4410.0f * 8 * 0.245f), 1e-6f);
}

TEST_F(EnvelopeTest, UnusableCurvesAreRefused)
{
    envelope.prepare(512, 44100.0);
    const auto before = envelope.getCurve();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Envelope_generator::Curve good { { 0, 1, 0, 10 }, { 1, 0.5f, 0, 10 }, { 0.5f, 0.5f, 0, -1 }, { 0.5f, 0, 0, 10 } };
    auto withNan = good;
    withNan[1].finalValue = nan;
    // Only the first three segments; a curve needs all four.
    EXPECT_FALSE(envelope.setCurve({ good.begin(), good.begin() + 3 }, 0, 44100.0));
    EXPECT_FALSE(envelope.setCurve(withNan, 0, 44100.0));
    EXPECT_FALSE(envelope.setCurve(good, 0, 0.0));
    EXPECT_FALSE(envelope.setCurve(good, 0, std::numeric_limits<double>::infinity()));
    // A refusal must change nothing, so a curve that fails late in the checks may not leave its
    // earlier segments behind.
    const auto after = envelope.getCurve();
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(after[i].initialValue, before[i].initialValue);
        EXPECT_EQ(after[i].finalValue, before[i].finalValue);
        EXPECT_EQ(after[i].lengthSamples, before[i].lengthSamples);
    }
}

TEST_F(EnvelopeTest, StepsAndNoteEventsNeverAllocate)
{
    envelope.prepare(512, 44100.0);
    setAdsr(5.0f, 20.0f, 0.3f, 50.0f);
    envelope.setCurve({ { 0, 1, 2, 10 }, { 1, 0.5f, -2, 10 }, { 0.5f, 0.5f, 0, -1 }, { 0.5f, 0, 4, 10 } }, 0, 44100.0);
    // The curve is set before this point, so only stepping and note events run under the check.
    // The attack amount changes at every step to make the envelope work out its length again while
    // it plays.
    const bool allocated = vost::test::allocatesDuring([&] {
        bool restarted = false;
        envelope.noteOn(false, restarted);
        for (int i = 0; i < 3000; ++i)
        {
            matrix.destinationValues[vost::destinationEg1Attack] = 0.001 * (i % 7);
            envelope.process();
        }
        envelope.noteOff();
        for (int i = 0; i < 3000; ++i)
            envelope.process();
        envelope.kill();
        envelope.process();
    });
    EXPECT_FALSE(allocated);
}

} // namespace
