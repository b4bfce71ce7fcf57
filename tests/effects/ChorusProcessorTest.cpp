// The chorus as the synth runs it: mix, on/off, modulation, bad input.

#include "effects/ChorusProcessor.h"
#include "synth/modulation/ModulationMatrix.h"

#include "AudioMeasure.h"
#include "EffectTestHost.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace vost;
using namespace vost::test;

// Counted in samples: the length over which a changed setting eases to its new value.
constexpr int rampLength = 128;
constexpr double sampleRate = 44100.0;

struct Chorus : EffectTestHost<ChorusProcessor>
{
    Chorus() : EffectTestHost ("MFX_CHR") { effect.prepare (rampLength, sampleRate); }
    // Preparing again makes the settings made since then current at once. Without it, a test would
    // hear the first 128 samples ramp from the old values.
    void settle() { effect.prepare (rampLength, sampleRate); }
};

StereoSignal testSignal (size_t length)
{
    return { sine (440.0, sampleRate, length, 0.5), sine (660.0, sampleRate, length, 0.5) };
}

TEST (Chorus, MixZeroPassesTheInputExactly)
{
    // No parameter is set, so this also holds the default mix to 0. The comparison is exact: the
    // dry signal must not be rounded on its way through.
    Chorus chorus;
    const auto input = testSignal (4096);
    const auto out = chorus.processStereo (input, 256);
    EXPECT_EQ (out.left, input.left);
    EXPECT_EQ (out.right, input.right);
    EXPECT_EQ (chorus.processMono (input.left, 256), input.left);
}

TEST (Chorus, FullMixChoruses)
{
    Chorus chorus;
    chorus.set (" mix", 1.0f);
    chorus.settle();
    const auto input = testSignal (44100);
    const auto out = chorus.processStereo (input, 512);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
    EXPECT_NE (out.left, input.left);
    // The default cross mix (300 % of the other side) lifts the level a few
    // times at most, and nothing runs away.
    const double ratio = rmsOf (out.left, 4410) / rmsOf (input.left, 4410);
    // The measurement starts at sample 4410, which leaves out the first 100 ms while the delay
    // lines fill.
    EXPECT_GT (ratio, 0.5);
    EXPECT_LT (ratio, 4.0);
    EXPECT_LT (peakOf (out.left), 2.5f);
}

TEST (Chorus, RateIsWhatTheParameterSaysWithAMatrixAttached)
{
    Chorus chorus;
    ModulationMatrix silentMatrix; // every destination 0
    chorus.effect.setModulation (&silentMatrix);
    chorus.set (" mix", 1.0f);
    chorus.settle();
    chorus.processStereo (testSignal (1024), 256);
    const auto& lfo = chorus.effect.getEngine().getLeftVoice().getLfo();
    // The default rate of 0.7 must reach the LFO as 0.7 * 1024 / 44100, about 0.01625 per sample.
    // A matrix of zeros may add nothing to it, nor to the hi-cut's 500.
    EXPECT_NEAR (lfo.getIncrement(), 0.7 * 1024.0 / sampleRate, 1e-7);
    EXPECT_NEAR (chorus.effect.getEngine().hiCut, 500.0f, 1e-3f);
}

TEST (Chorus, ModulationAtFullAddsTheWholeRange)
{
    Chorus chorus;
    ModulationMatrix matrix;
    matrix.destinationValues[destinationChorusRate] = 1.0;
    matrix.destinationValues[destinationChorusHiCut] = 1.0;
    matrix.destinationValues[destinationChorusDepth] = -1.0; // negative values act as 0
    chorus.effect.setModulation (&matrix);
    // A ramp length of 0 lets the matrix values act from the first sample, so one block of 64 is
    // enough. The matrix has to be attached before this call.
    chorus.effect.prepare (0, sampleRate);
    chorus.processStereo (testSignal (64), 64);
    const auto& engine = chorus.effect.getEngine();
    // Full modulation adds the range to the parameter: 0.7 + 9.99 gives a rate of 10.69, and 500 +
    // 9500 gives a hi-cut of 10000. The depth stays at its default of 13, because -1 counts as 0.
    EXPECT_NEAR (engine.rate, 0.7f + 9.99f, 1e-4f);
    EXPECT_NEAR (engine.hiCut, 500.0f + 9500.0f, 1e-2f);
    EXPECT_NEAR (engine.depth, 13.0f, 1e-4f);
}

TEST (Chorus, SwitchingOffCrossfadesThenPassesTheInputWhileTheLinesListen)
{
    Chorus chorus;
    chorus.set (" mix", 1.0f);
    chorus.settle();
    chorus.processStereo (testSignal (4410), 441);
    chorus.set (" enable", 0.0f);
    const auto input = testSignal (4410);
    const auto out = chorus.processStereo (input, 441);
    // Sample 64 is halfway through the 128-sample crossfade, so some of the chorus must still be
    // heard there. From sample 128 on, the output has to equal the input exactly.
    EXPECT_NE (out.left[rampLength / 2], input.left[rampLength / 2]);
    for (size_t i = rampLength; i < input.left.size(); ++i)
        ASSERT_EQ (out.left[i], input.left[i]) << i;

    // Switched on again, the lines already hold the recent input.
    chorus.set (" enable", 1.0f);
    const auto back = chorus.processStereo (testSignal (4410), 441);
    // Starts at sample 2000, well after the crossfade back, so the level is that of the running
    // chorus.
    EXPECT_GT (rmsOf (back.left, 2000), 0.2);
}

TEST (Chorus, ABadInputSampleDoesNotSilenceIt)
{
    Chorus chorus;
    chorus.set (" mix", 1.0f);
    chorus.settle();
    auto input = testSignal (8820);
    // Both sides go bad in the same frame, with different kinds of value. If either were recorded,
    // it could come back through the delay lines and the cross mix into both outputs.
    input.left[100] = std::numeric_limits<float>::quiet_NaN();
    input.right[100] = std::numeric_limits<float>::infinity();
    const auto out = chorus.processStereo (input, 512);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
    // Finite output alone could also be silence, so the level is checked too, from 100 ms on.
    EXPECT_GT (rmsOf (out.left, 4410), 0.2);
}

TEST (Chorus, ResetEmptiesTheLines)
{
    Chorus chorus;
    chorus.set (" mix", 1.0f);
    chorus.set (" level", 100.0f);
    chorus.settle();
    chorus.processStereo (testSignal (4410), 441);
    // The settings stay and only the sound goes. Silence follows, so anything above exactly 0
    // would be left over from the earlier blocks.
    chorus.effect.reset();
    const auto out = chorus.processStereo ({ std::vector<float> (2048, 0.0f), std::vector<float> (2048, 0.0f) }, 512);
    EXPECT_EQ (peakOf (out.left), 0.0f);
    EXPECT_EQ (peakOf (out.right), 0.0f);
}

} // namespace
