// The distortion: its modes, its mix and on/off crossfade, its modulation.

#include "effects/DistortionProcessor.h"
#include "synth/modulation/ModulationMatrix.h"

#include "AudioMeasure.h"
#include "EffectTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace vost;
using namespace vost::test;

// In samples. The distortion is prepared without a sample rate, so its ramps last a fixed number
// of samples.
constexpr int rampLength = 64;

struct Distortion : EffectTestHost<DistortionProcessor>
{
    Distortion() : EffectTestHost ("MFX_DS") { effect.prepare (rampLength); }

    // Settings take effect at once when the distortion is prepared afterwards.
    void settle() { effect.prepare (rampLength); }
};

StereoSignal stereo (const std::vector<float>& signal)
{
    // Both sides get the same signal, so any difference between the output channels comes from the
    // effect.
    return { signal, signal };
}

// A slow rising ramp, so held and kept samples can be told apart.
std::vector<float> rising (size_t length)
{
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
        out[i] = 0.001f * (float) (i + 1);
    return out;
}

TEST (Distortion, DefaultsGiveHalfTheInput)
{
    Distortion d;
    const auto input = sine (440.0, 48000.0, 1024, 0.8);
    const auto out = d.processStereo (stereo (input), 256);
    // The default mix is 0.5, so half the input means that the wet half is silent: at its default
    // overdrive the soft clip adds nothing to 0.5 * x.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (out.left[i], 0.5f * input[i]) << i;
    EXPECT_EQ (out.left, out.right);
}

TEST (Distortion, DecimateAtFullOverdriveKeepsEvery24thSampleWhateverTheBlockSize)
{
    // None of these sizes is a multiple of 24, so the count to the next kept sample has to carry
    // over from block to block. Restarting it in each block would keep sample 32 instead of 48.
    for (int blockSize : { 32, 512, 7 })
    {
        Distortion d;
        d.set (" mix", 1.0f);
        d.set (" mode", DistortionProcessor::decimate);
        d.set (" overdrive", 1.0f);
        d.settle();
        const auto input = rising (2048);
        const auto out = d.processMono (input, blockSize);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i % 24 == 0 ? input[i] : 0.0f) << "sample " << i << ", blocks of " << blockSize;
    }
}

TEST (Distortion, BitSaturatorHoldsEachCaptureForItsPeriod)
{
    struct Case
    {
        float saturation;
        size_t heldFor;
    };
    // Saturation sets how long a capture is held, from 2 samples at 0 to 60 at 1. Blocks of 128
    // are not a multiple of 60, so a hold must also last across a block boundary.
    for (const Case& c : { Case { 0.0f, 2 }, Case { 1.0f, 60 } })
    {
        Distortion d;
        d.set (" mix", 1.0f);
        d.set (" mode", DistortionProcessor::bitSaturator);
        d.set (" saturation", c.saturation);
        d.settle();
        const auto input = rising (600);
        const auto out = d.processStereo (stereo (input), 128);

        // At overdrive 0 the output is the held sample times 1.953125.
        for (size_t i = 0; i < input.size(); ++i)
        {
            // Rounds i down to the start of its period: with 60 samples held, i = 125 gives 125 -
            // 5 = 120, so the output still follows input 120.
            const size_t captured = i - i % c.heldFor;
            ASSERT_FLOAT_EQ (out.left[i], 1.953125f * input[captured]) << i;
            ASSERT_EQ (out.right[i], out.left[i]);
        }
    }
}

TEST (Distortion, HackAtOverdriveZeroQuantisesToSixteenBits)
{
    Distortion d;
    d.set (" mix", 1.0f);
    d.set (" mode", DistortionProcessor::hack);
    d.settle();
    // 480 samples are one full cycle, so both signs are tested. That matters because truncation
    // moves towards 0: 0.9 * 32767 = 29490.3 becomes 29490, and the negative peak becomes -29490.
    const auto input = sine (100.0, 48000.0, 480, 0.9);
    const auto out = d.processMono (input, 480);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], std::trunc (input[i] * 32767.0) / 32767.0, 1e-7) << i;
}

TEST (Distortion, WaveshapeWorkedValues)
{
    struct Case
    {
        int mode;
        double x, drive, expected;
    };
    // The limiter divides by the drive and then clamps: 0.25 / 0.5 is 0.5, while -0.9 / 0.5 = -1.8
    // stops at -1. The inverse limiter keeps only what exceeds the drive, so 0.3 gives 0 and -0.8
    // gives -(0.8 - 0.5) = -0.3. Quantising 0.26 in steps of 0.25 gives 0.25.
    for (const Case& c : { Case { DistortionProcessor::wsArctan, 1.0, 1.0, 1.0 },
                           Case { DistortionProcessor::wsLimiter, 0.25, 0.5, 0.5 },
                           Case { DistortionProcessor::wsLimiter, -0.9, 0.5, -1.0 },
                           Case { DistortionProcessor::wsUpLim, 0.9, 0.5, 1.0 },
                           Case { DistortionProcessor::wsInvLim, 0.3, 0.5, 0.0 },
                           Case { DistortionProcessor::wsInvLim, -0.8, 0.5, -0.3 },
                           Case { DistortionProcessor::wsQuantize, 0.26, 0.25, 0.25 },
                           Case { DistortionProcessor::wsPow, 2.0, 0.9, 0.0 },
                           Case { DistortionProcessor::wsPow2, 2.0, 1.0, -1.0 } })
    {
        // Set anew for each case, because waveshape takes the state by reference and a mode may
        // change it.
        double state = 0.5;
        EXPECT_NEAR (DistortionProcessor::waveshape (state, c.mode, c.x, c.drive), c.expected, 1e-12)
            << "mode " << c.mode << " x " << c.x;
    }
}

TEST (Distortion, SigmoidAtTheSmallestDrivesIsNearlyStraight)
{
    // An automated overdrive easing towards 0 passes through drives far
    // below one part in 2^52; the curve tends to y = x there.
    for (const double drive : { 1e-300, 1e-20, 1e-16, 1e-9, 1e-4 })
    {
        double state = 0.25;
        const double y = DistortionProcessor::waveshape (state, DistortionProcessor::wsSigmoid, 0.6, drive);
        EXPECT_NEAR (y, 0.6, 1e-4) << "drive " << drive;
    }
    // At ordinary drives the curve is scaled so that 1 maps to 1. For -0.5 at drive 20 the
    // exponent is 10, so the value is -(0.5 - 0.0000454) / 0.5, about -0.99991.
    double state = 0.25;
    EXPECT_NEAR (DistortionProcessor::waveshape (state, DistortionProcessor::wsSigmoid, 1.0, 3.0), 1.0, 1e-12);
    EXPECT_NEAR (DistortionProcessor::waveshape (state, DistortionProcessor::wsSigmoid, -0.5, 20.0),
                 -(0.5 - 1.0 / (1.0 + std::exp (10.0))) / 0.5,
                 1e-12);
}

TEST (Distortion, ZigzagFoldsLikeTheArcSineOfTheSine)
{
    // Across many half turns, at the turning points and on both sides of 0.
    // Near a turning point the arc sine of a rounded sine is itself off by
    // up to about 1e-8 (its slope grows without bound there): the fold is
    // the more precise of the two.
    for (double drive : { 0.05, 0.5, 1.0 })
    {
        // Below a drive of 1 the fold is divided by sin (drive), and from 1 on it is left as it
        // is. The output can therefore peak at pi / 2 and not at 1.
        const double divisor = drive >= 1.0 ? 1.0 : std::sin (drive);
        // At drive 1 this range covers about 127 half turns on each side of 0, and the uneven step
        // meets the folds at ever different places.
        for (double x = -400.0; x <= 400.0; x += 0.0137)
        {
            double state = 0.5;
            const double expected = std::asin (std::sin (drive * x)) / divisor;
            // The arc sine's error is divided along with the value, so the tolerance has to grow
            // by the same factor. At drive 0.05 that is about 20 times.
            ASSERT_NEAR (DistortionProcessor::waveshape (state, DistortionProcessor::wsZigzag, x, drive), expected,
                         1e-7 / divisor)
                << "x " << x << " drive " << drive;
        }
    }
    double state = 0.5;
    const double halfPi = 1.5707963267948966;
    // The exact turning points are checked against constants, because here the arc sine is too
    // rough to serve as a reference. The last case goes far from 0, where counting half turns must
    // not cost precision.
    EXPECT_NEAR (DistortionProcessor::waveshape (state, DistortionProcessor::wsZigzag, halfPi, 1.0), halfPi, 1e-15);
    EXPECT_NEAR (DistortionProcessor::waveshape (state, DistortionProcessor::wsZigzag, 3.0 * halfPi, 1.0), -halfPi, 1e-15);
    EXPECT_NEAR (DistortionProcessor::waveshape (state, DistortionProcessor::wsZigzag, 1.0e7 + 0.25, 1.0),
                 std::asin (std::sin (1.0e7 + 0.25)), 1e-12);
}

TEST (Distortion, WaveshapeWithoutDriveOrOutsideItsModesReturnsTheInput)
{
    struct Case
    {
        int mode;
        double drive;
    };
    // Drives of 0, near 0, infinite or NaN cannot shape anything, and neither can a mode that is
    // not a waveshaper, such as distortion2 or 21. The input must then come back exactly and the
    // state stay untouched.
    for (const Case& c : { Case { DistortionProcessor::wsSine, 0.0 }, Case { DistortionProcessor::wsSigmoid, 1e-310 },
                           Case { DistortionProcessor::wsArctan, std::numeric_limits<double>::infinity() },
                           Case { DistortionProcessor::wsClip, std::nan ("") },
                           Case { DistortionProcessor::distortion2, 0.7 }, Case { 21, 0.7 } })
    {
        double state = 0.25;
        EXPECT_EQ (DistortionProcessor::waveshape (state, c.mode, 0.6, c.drive), 0.6) << c.mode;
        EXPECT_EQ (state, 0.25) << c.mode;
    }

    // The counterpart to the cases above: with a valid drive the quantiser does advance the state,
    // even when the return value is ignored.
    double state = 0.5;
    DistortionProcessor::waveshape (state, DistortionProcessor::wsQuantize, 0.6, 0.3);
    EXPECT_DOUBLE_EQ (state, 0.250001); // s^2 + 0.000001
}

TEST (Distortion, EveryModeKeepsAFullScaleSineAt24DecibelsFiniteAndBounded)
{
    for (int mode = 0; mode < DistortionProcessor::numberOfModes; ++mode)
    {
        // The bit saturator's own output gain reaches 41 at full overdrive.
        const float ceiling = mode == DistortionProcessor::bitSaturator ? 700.0f
                              : mode == DistortionProcessor::softClip  ? 1.0f
                                                                        : 64.0f;
        // Both ends and a middle value are tried, since a shape may be at its loudest between the
        // extremes.
        for (float overdrive : { 0.0f, 0.3f, 1.0f })
        {
            for (float saturation : { 0.0f, 1.0f })
            {
                Distortion d;
                d.set (" mix", 1.0f);
                d.set (" mode", (float) mode);
                // 24 dB multiplies the full-scale sine by about 15.85. Times the bit saturator's
                // own gain of 41 that is about 650, which is why its ceiling is 700.
                d.set (" gain", 24.0f);
                d.set (" overdrive", overdrive);
                d.set (" saturation", saturation);
                d.settle();
                const auto out = d.processStereo (stereo (sine (997.0, 48000.0, 4800)), 512);
                // This has to be checked apart from the peak: std::max keeps the old peak when
                // compared with NaN, so peakOf would pass over such samples.
                ASSERT_TRUE (allFinite (out.left)) << "mode " << mode << " overdrive " << overdrive;
                EXPECT_LE (peakOf (out.left), ceiling) << "mode " << mode << " overdrive " << overdrive;
            }
        }
    }
}

TEST (Distortion, MonoShapesLikeEachStereoChannel)
{
    for (int mode : { DistortionProcessor::softClip, DistortionProcessor::distortion1,
                      DistortionProcessor::bitSaturator, DistortionProcessor::wsSine })
    {
        Distortion stereoDistortion, monoDistortion;
        for (auto* d : { &stereoDistortion, &monoDistortion })
        {
            d->set (" mix", 0.8f);
            d->set (" mode", (float) mode);
            d->set (" gain", 6.0f);
            d->settle();
            // Set after settle on purpose, so that the ramp runs during the first block. The
            // outputs match only if stereo advances it once per frame and not once per channel.
            d->set (" overdrive", 0.9f); // ramps over the next 64 samples
        }
        const auto input = sine (220.0, 48000.0, 1000, 0.7);
        const auto stereoOut = stereoDistortion.processStereo (stereo (input), 100);
        const auto monoOut = monoDistortion.processMono (input, 100);
        // Exact equality over ten blocks also covers what the modes carry from sample to sample,
        // such as the bit saturator's hold.
        EXPECT_EQ (monoOut, stereoOut.left) << "mode " << mode;
    }
}

TEST (Distortion, SwitchedOffTheOutputIsTheInputAfterOneRamp)
{
    Distortion d;
    d.set (" mix", 1.0f);
    d.set (" mode", DistortionProcessor::wsSine);
    d.set (" overdrive", 0.8f);
    d.settle();
    d.set (" enable", 0.0f);
    const auto input = sine (330.0, 48000.0, 512, 0.9);
    // Blocks of 32 split the 64-sample crossfade in two, so it has to continue from one block to
    // the next.
    const auto out = d.processStereo (stereo (input), 32);
    EXPECT_NE (out.left[10], input[10]); // still fading
    for (size_t i = rampLength; i < input.size(); ++i)
        ASSERT_EQ (out.left[i], input[i]) << i;

    // A full reset leaves a switched-off effect off and an enabled one on.
    d.effect.fadeOut();
    // Restarting must return to the state the switch asks for. Here that is off, so the input
    // passes exactly from the first sample.
    d.effect.restart();
    EXPECT_EQ (d.processMono (input, 512), input);
}

TEST (Distortion, SwitchedOffItStillFollowsItsRampsAndModulationAsAtEverySample)
{
    // Changes while off (ramps, a moving matrix destination), then on: the
    // values it switches on with are those of stepping every sample, whether
    // it was off in blocks of one sample or of 256.
    const auto run = [] (int offBlock) {
        Distortion d;
        d.set (" mode", DistortionProcessor::softClip);
        d.set (" enable", 0.0f);
        d.settle();
        // Starts with all destinations at 0 and is attached after settling, so the followers begin
        // at rest.
        ModulationMatrix matrix;
        d.effect.setModulation (&matrix);
        const auto input = sine (220.0, 48000.0, 256, 0.7);
        std::vector<float> out;
        const auto play = [&] (int block) {
            const auto piece = d.processStereo (stereo (input), block);
            out.insert (out.end(), piece.left.begin(), piece.left.end());
        };
        play (offBlock); // off and still
        // Three parameters move at once while nothing of them can be heard. Their 64-sample ramps
        // end inside this 256-sample piece.
        d.set (" mix", 0.9f);
        d.set (" overdrive", 0.7f);
        d.set (" gain", 9.0f);
        play (offBlock); // off, the ramps moving
        // The matrix is changed directly between pieces, so the followers have to ease to the new
        // values while the effect is off.
        matrix.destinationValues[destinationDistOverdrive] = 0.2;
        matrix.destinationValues[destinationDistMix] = -0.3;
        play (offBlock); // off, the followers moving
        play (offBlock); // off and still again
        d.set (" enable", 1.0f);
        // Both runs use blocks of 256 here, so a difference can come only from what happened while
        // the effect was off.
        for (int i = 0; i < 3; ++i)
            play (256);
        return out;
    };
    const auto stepped = run (1);
    const auto blocks = run (256);
    ASSERT_EQ (stepped.size(), blocks.size());
    for (size_t i = 0; i < stepped.size(); ++i)
        ASSERT_EQ (stepped[i], blocks[i]) << i;
    // And it did switch on with the new values: the shaped output differs
    // from the input.
    EXPECT_NE (blocks.back(), sine (220.0, 48000.0, 256, 0.7).back());
}

TEST (Distortion, FullResetOfAnEnabledEffectKeepsItFullyOn)
{
    Distortion d;
    d.set (" mix", 1.0f);
    d.set (" mode", DistortionProcessor::decimate); // at overdrive 0 the wet signal is the gained input
    d.set (" gain", 6.0f);
    d.settle();
    // The wet signal must be back at full level in the first sample. If restart faded in from the
    // dry signal, sample 0 onwards would miss the expected factor.
    d.effect.fadeOut();
    d.effect.restart();
    const auto input = sine (330.0, 48000.0, 256, 0.5);
    const auto out = d.processMono (input, 256);
    // 6 dB is 10^(6 / 20) = 1.9952623.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], input[i] * 1.9952623f, 1e-6f) << i;
}

TEST (Distortion, GainModulationAddsUpTo24DecibelsAndNothingBelowZero)
{
    struct Case
    {
        double gainModulation;
        float parameterGain, expectedGain;
    };
    // Full modulation adds 24 dB, a factor of 15.848932, and half adds 12 dB, a factor of 3.98.
    // With the parameter already at 12 dB the sum would be 36, but it stops at 24. A modulation of
    // -1 counts as 0 and leaves the gain at 1.
    for (const Case& c : { Case { -1.0, 0.0f, 1.0f }, Case { 1.0, 0.0f, 15.848932f }, Case { 1.0, 12.0f, 15.848932f },
                           Case { 0.5, 0.0f, 3.9810717f } })
    {
        Distortion d;
        d.set (" mix", 1.0f);
        d.set (" mode", DistortionProcessor::decimate);
        d.set (" gain", c.parameterGain);
        d.settle();
        ModulationMatrix matrix;
        matrix.destinationValues[destinationDistGain] = c.gainModulation;
        d.effect.setModulation (&matrix);
        d.effect.prepare (0); // the follower jumps to the matrix value
        // At overdrive 0 decimate passes the gained input, so the output level reads the gain
        // directly. At the highest gain the 0.01 input becomes about 0.158.
        const auto out = d.processMono (std::vector<float> (16, 0.01f), 16);
        EXPECT_NEAR (out.back(), 0.01f * c.expectedGain, 1e-6f) << c.gainModulation << " at " << c.parameterGain;
    }
}

TEST (Distortion, ABadInputSampleIsSilencedAndTheEffectPlaysOn)
{
    Distortion d;
    d.set (" mix", 1.0f);
    d.set (" mode", DistortionProcessor::bitSaturator);
    d.settle();
    auto input = sine (440.0, 48000.0, 512, 0.5);
    // Sample 0 is one the bit saturator captures, so an unfiltered NaN would be held and repeated,
    // not just passed once.
    input[0] = std::numeric_limits<float>::quiet_NaN();
    const auto out = d.processStereo (stereo (input), 512);
    EXPECT_TRUE (allFinite (out.left));
    // The second half must still be loud, as an effect that fell silent after the bad sample would
    // also be finite.
    EXPECT_GT (rmsOf (out.left, 256), 0.3);
}

TEST (Distortion, ParameterTextsFollowTheirLists)
{
    Distortion d;
    EXPECT_EQ (d.parameter (" mode").getCurrentValueAsText(), "Soft Clip");
    EXPECT_EQ (d.parameter (" gain").getCurrentValueAsText(), "+0.00 dB");
    EXPECT_EQ (d.parameter (" mix").getCurrentValueAsText(), "0.50");
    EXPECT_EQ (d.parameter (" enable").getCurrentValueAsText(), "On");
    // getValueForText gives the normalised value, so convertFrom0to1 is needed to get back to the
    // mode number or the decibels.
    EXPECT_FLOAT_EQ (d.parameter (" mode").convertFrom0to1 (d.parameter (" mode").getValueForText ("WS Sine")), 12.0f);
    EXPECT_FLOAT_EQ (d.parameter (" gain").convertFrom0to1 (d.parameter (" gain").getValueForText ("+6.00 dB")), 6.0f);
    EXPECT_EQ (d.parameter (" enable").getValueForText ("On"), 1.0f);

    // Capturing starts before the lookup and ends after it, so the message belongs to this one
    // call. The lookup minds upper and lower case, so "off" does not match the "Off" entry.
    testing::internal::CaptureStderr();
    const float unknown = d.parameter (" enable").getValueForText ("off");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "value not found 'off'\n");
    EXPECT_EQ (unknown, 0.0f); // -1, limited to the range's start: "Off"
}

} // namespace
