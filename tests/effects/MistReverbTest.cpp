// The mist reverb as the synth runs it: off and empty calls, the mono form,
// its mix and modulation, switching, long calls, resets and bad input.

#include "effects/Shimmer_processor.h"
#include "synth/modulation/ModulationMatrix.h"

#include "AudioMeasure.h"
#include "EffectTestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{

using namespace vost;
using namespace vost::test;

// Each test sets parameters by their suffix, lets prepare put them in force, then pushes noise or
// silence through the stereo or mono call and judges the output. The write head of the engine's
// recording is the second witness: it moves only when the engine runs, so it tells a passed input
// from a processed one. Settings changed after a prepare take effect over a ramp, which is why the
// tests that need a steady sound prepare again before they play.
constexpr int rampLength = 128;
constexpr double sampleRate = 48000.0;

struct Mist : EffectTestHost<Shimmer_processor>
{
    // The switch is set before prepare, so a mist built with false is off from its first sample
    // and has no fade to wait for.
    explicit Mist (bool on = true) : EffectTestHost ("MFX_SHM")
    {
        set (" enable", on ? 1.0f : 0.0f);
        effect.prepare (rampLength, sampleRate);
        effect.reset(); // the synth resets after preparing: the engine takes the rate
    }
    int writeHead() const { return effect.getEngine().getRecording().writeHead; }
};

StereoSignal noise (size_t length, unsigned seed = 1)
{
    return { whiteNoise (length, seed), whiteNoise (length, seed + 1000) };
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The bits are compared because == would call a NaN different from itself and -0.0f the same
    // as 0.0f. The sizes are checked first, which keeps memcmp inside both buffers.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (MistReverb, OffItPassesTheInputBitForBitWithoutRunningTheEngine)
{
    Mist mist (false);
    auto input = noise (10000);
    input.left[10] = std::numeric_limits<float>::quiet_NaN();
    // Adding even a silent wet share would turn -0.0f into +0.0f, so this sample shows whether the
    // input was copied or mixed.
    input.right[20] = -0.0f;
    const auto out = mist.processStereo (input, 512);
    EXPECT_TRUE (sameBits (out.left, input.left));
    EXPECT_TRUE (sameBits (out.right, input.right));
    EXPECT_TRUE (sameBits (mist.processMono (input.left, 300), input.left));
    EXPECT_EQ (mist.writeHead(), 0);
}

TEST (MistReverb, ACallOfNoSamplesWritesNothing)
{
    Mist mist;
    mist.processStereo (noise (1000), 500);
    const int head = mist.writeHead();
    // Inputs and outputs hold four different values, so one stray sample copied or written would
    // show in the outputs.
    float left = 7.0f, right = 8.0f, outLeft = 1.0f, outRight = 2.0f;
    mist.effect.processStereo (&left, &right, &outLeft, &outRight, 0);
    mist.effect.processMono (&left, &outLeft, 0);
    mist.effect.processMono (&left, &outLeft, -5);
    EXPECT_EQ (outLeft, 1.0f);
    EXPECT_EQ (outRight, 2.0f);
    EXPECT_EQ (mist.writeHead(), head);
}

TEST (MistReverb, MonoIsTheMeanOfTheTwoSidesOfTheSameSignal)
{
    Mist mono, stereo;
    for (auto* mist : { &mono, &stereo })
    {
        mist->set (" mix", 0.7f);
        mist->set (" spread", 1.0f);
        mist->effect.prepare (rampLength, sampleRate);
    }
    const auto signal = whiteNoise (20000, 4);
    const auto monoOut = mono.processMono (signal, 400);
    const auto stereoOut = stereo.processStereo ({ signal, signal }, 400);
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR (monoOut[i], 0.5f * (stereoOut.left[i] + stereoOut.right[i]), 1e-6f) << i;
    EXPECT_NE (stereoOut.left, stereoOut.right); // the grains are panned apart
    EXPECT_GT (rmsOf (monoOut, 10000), 0.05);
}

TEST (MistReverb, TheMixFollowsReverbMixAtOnceAndStaysInRange)
{
    Mist mist;
    mist.set (" mix", 0.5f);
    mist.effect.prepare (rampLength, sampleRate);
    float sample = 0.1f;
    mist.effect.processMono (&sample, &sample, 1);
    EXPECT_DOUBLE_EQ (mist.effect.getCurrentMix(), 0.5); // no matrix yet: the parameter alone

    ModulationMatrix matrix;
    mist.effect.setModulation (&matrix);
    // Each value is added to the parameter's 0.5 and not to the previous result: 5.0 gives 1, -0.2
    // gives 0.3, -5.0 gives 0 and 0.25 gives 0.75. A single sample per call is enough, so the
    // reported mix has no ramp.
    for (double value : { 5.0, -0.2, -5.0, 0.25 })
    {
        matrix.destinationValues[destinationReverbMix] = value;
        mist.effect.processMono (&sample, &sample, 1);
        EXPECT_DOUBLE_EQ (mist.effect.getCurrentMix(), juce::jlimit (0.0, 1.0, 0.5 + value)) << value;
    }
}

TEST (MistReverb, SwitchingFadesAndTheEngineRunsOnlyWhileHeard)
{
    Mist mist (false);
    mist.set (" mix", 1.0f);
    mist.set (" enable", 1.0f);
    auto input = noise (4800);
    const auto fadingIn = mist.processStereo (input, 480);
    // Ten blocks of 480 samples: the engine runs from the first sample of the fade, not from its
    // end.
    EXPECT_EQ (mist.writeHead(), 4800);
    EXPECT_NEAR (fadingIn.left[0], input.left[0], 0.02f); // 1/128 of the way to the wet signal
    EXPECT_GT (std::abs (fadingIn.left[2000] - input.left[2000]), 0.01f);

    mist.set (" enable", 0.0f);
    mist.processStereo (noise (rampLength, 5), rampLength); // the fade out
    // The head is read only after the fade, because the engine still runs while the ramp goes
    // down. From here on it must stand still.
    const int head = mist.writeHead();
    const auto off = noise (4800, 6);
    EXPECT_TRUE (sameBits (mist.processStereo (off, 480).left, off.left));
    EXPECT_EQ (mist.writeHead(), head);
}

TEST (MistReverb, ACallLongerThanTheEngineBlockRunsInPieces)
{
    Mist mist;
    mist.set (" mix", 1.0f);
    mist.set (" blend", 1.0f);
    mist.effect.prepare (rampLength, sampleRate);
    const auto out = mist.processStereo (noise (10000), 10000);
    // All 10000 samples came in one call, so a piece left out or run twice would move the head to
    // another number.
    EXPECT_EQ (mist.writeHead(), 10000);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
    EXPECT_GT (rmsOf (out.left, 5000), 0.01);
}

TEST (MistReverb, ResetsLeaveAFreshEngine)
{
    // The first pass uses reset alone, the second fadeOut followed by restart; both must end in
    // the same empty state.
    for (bool full : { false, true })
    {
        Mist mist;
        mist.set (" mix", 1.0f);
        mist.set (" blend", 1.0f);
        mist.effect.prepare (rampLength, sampleRate);
        mist.processStereo (noise (24000), 512);
        if (full)
        {
            mist.effect.fadeOut();
            mist.effect.restart();
        }
        else
        {
            mist.effect.reset();
        }
        EXPECT_EQ (mist.writeHead(), 0);
        // With mix at 1 and silent input, anything heard could only come from the noise played
        // before the reset.
        const auto out = mist.processStereo ({ std::vector<float> (4096, 0.0f), std::vector<float> (4096, 0.0f) }, 512);
        EXPECT_EQ (peakOf (out.left), 0.0f) << full;
        EXPECT_EQ (mist.writeHead(), 4096) << full; // on: the engine runs again
    }
}

TEST (MistReverb, ABadInputSampleNeitherSilencesNorStays)
{
    Mist mist;
    mist.set (" mix", 1.0f);
    mist.set (" blend", 1.0f);
    mist.set (" texture", 1.0f);
    mist.effect.prepare (rampLength, sampleRate);
    auto input = noise (48000);
    input.left[100] = std::numeric_limits<float>::quiet_NaN();
    input.right[2000] = std::numeric_limits<float>::infinity();
    const auto out = mist.processStereo (input, 512);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
    // Finite output alone would also be met by an engine that fell silent, so a level is asked for
    // too.
    EXPECT_GT (rmsOf (out.left, 24000), 0.01);
}

} // namespace
