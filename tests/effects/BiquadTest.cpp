// The biquad section and the master tone stage.

#include "effects/Biquad.h"
#include "effects/MasterToneFilter.h"

#include "AudioMeasure.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

namespace
{

using namespace vost;
using namespace vost::test;

// Magnitude response of a section at a frequency, in dB.
double responseDb (const Biquad& s, double frequency, double sampleRate)
{
    // The angle the section's input turns through per sample. At half the sample rate w is pi, so
    // z1 is -1 and z2 is 1, which makes the top of the band easy to check by hand.
    const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    // The denominator adds a1 and a2, so the coefficients are read with feedback that is
    // subtracted in the recurrence. With the shelf values tested at 44100 Hz, DC gives 0.446991 /
    // 0.446991, or 0 dB, and Nyquist gives 1.927399 / 2.162577 = 0.89125, or -1 dB.
    const auto h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

// Compares exactly, not within a tolerance: a section without settings must not even round. The
// 1e-12 input shows that small inputs pass as they are, since flushing concerns the states.
TEST (Biquad, DefaultSectionPassesInputUnchanged)
{
    Biquad section;
    for (double x : { 0.0, 1.0, -0.25, 1e-12, 3.5 })
        EXPECT_EQ (section.process (x), x);
}

// Pins the numbers that setSampleRate computes. The tolerance of 1e-6 fits the six decimals
// written here, so a change of the shelf's design shows up even where its response would still
// look right.
TEST (Biquad, ToneShelfHasItsCoefficientsAt44100)
{
    MasterToneFilter tone;
    tone.setSampleRate (44100.0);
    const Biquad& shelf = tone.shelfLeft;
    EXPECT_NEAR (shelf.b0, 0.921761, 1e-6);
    EXPECT_NEAR (shelf.b1, -0.740204, 1e-6);
    EXPECT_NEAR (shelf.b2, 0.265434, 1e-6);
    EXPECT_NEAR (shelf.a1, -0.857793, 1e-6);
    EXPECT_NEAR (shelf.a2, 0.304784, 1e-6);
}

TEST (Biquad, ToneShelfLowersTheTopByOneDecibel)
{
    struct Case
    {
        double sampleRate, frequency, expectedDb, tolerance;
    };
    // The 22050 and 24000 Hz rows are the Nyquist frequencies of their rates, where the full
    // decibel must be reached. The 6300 Hz rows sit near half of it and must agree at both rates,
    // so the shelf has to be recomputed for each rate and not just scaled along with it.
    for (const Case& c : { Case { 44100, 0, 0.0, 1e-9 }, Case { 44100, 1000, -0.0005, 1e-4 },
                           Case { 44100, 6300, -0.53, 0.005 }, Case { 44100, 22050, -1.0, 1e-6 },
                           Case { 48000, 6300, -0.53, 0.005 }, Case { 48000, 24000, -1.0, 1e-6 } })
    {
        MasterToneFilter tone;
        tone.setSampleRate (c.sampleRate);
        EXPECT_NEAR (responseDb (tone.shelfLeft, c.frequency, c.sampleRate), c.expectedDb, c.tolerance)
            << c.frequency << " Hz at " << c.sampleRate;
    }
}

TEST (Biquad, HighPassAtAQuarterOfTheRateBlocksDcAndPassesNyquist)
{
    // The frequency argument is a fraction of the sample rate, not hertz. Feeding a constant 1 for
    // 200 samples lets the start transient die away, so only the response to DC is left in y.
    Biquad constantInput (Biquad::highPass, 0.25, 0.707, 0.0);
    double y = 1.0;
    for (int i = 0; i < 200; ++i)
        y = constantInput.process (1.0);
    EXPECT_NEAR (y, 0.0, 1e-9);

    // Input that flips between 1 and -1 is a full-level tone at Nyquist. Only the magnitude is
    // compared, as the sign of the last output depends on the sample at which the loop ends.
    Biquad alternating (Biquad::highPass, 0.25, 0.707, 0.0);
    for (int i = 0; i < 200; ++i)
        y = alternating.process (i % 2 == 0 ? 1.0 : -1.0);
    EXPECT_NEAR (std::abs (y), 1.0, 1e-6);
}

TEST (Biquad, TinyAndNonFiniteStatesAreFlushed)
{
    // With the default coefficients the next z1 is the old z2 unchanged.
    struct Case
    {
        double z2, expectedZ1;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The values on both sides of the threshold, 5e-9 and 2e-8, bracket it without fixing it
    // exactly, and both signs are tried. NaN and the infinities must also become 0, because a bad
    // state would otherwise feed back into every later sample.
    for (const Case& c : { Case { 5e-9, 0.0 }, Case { -5e-9, 0.0 }, Case { 2e-8, 2e-8 }, Case { -2e-8, -2e-8 },
                           Case { std::nan (""), 0.0 }, Case { inf, 0.0 }, Case { -inf, 0.0 } })
    {
        Biquad section;
        section.z2 = c.z2;
        // An input of 0 adds nothing to the states, so whatever z1 holds afterwards came from z2
        // alone, either moved or flushed.
        section.process (0.0);
        EXPECT_EQ (section.z1, c.expectedZ1) << "z2 " << c.z2;
    }
}

TEST (Biquad, UnknownTypeKeepsTheCoefficients)
{
    Biquad section (Biquad::peak, 0.1, 2.0, 6.0);
    // The copy is taken after the peak section has been designed, so the comparison is with real
    // coefficients and not with the defaults that a reset would leave.
    const Biquad before = section;
    section.setType (7);
    EXPECT_EQ (section.b0, before.b0);
    EXPECT_EQ (section.b1, before.b1);
    EXPECT_EQ (section.a1, before.a1);
    EXPECT_EQ (section.a2, before.a2);
}

TEST (MasterToneFilter, PassesAudioUnchangedBeforeItHasASampleRate)
{
    MasterToneFilter tone;
    auto signal = sine (440.0, 48000.0, 512);
    std::vector<float> left = signal, right = signal;
    // Input and output are the same buffers, as in the other in-place calls, so the untouched copy
    // in signal is what the result is compared with.
    tone.processStereo (left.data(), right.data(), left.data(), right.data(), 512);
    EXPECT_EQ (left, signal);
    EXPECT_EQ (right, signal);
}

TEST (MasterToneFilter, KeepsTheAudibleBandAndRemovesDc)
{
    const double rate = 48000.0;
    for (double frequency : { 20.0, 1000.0 })
    {
        MasterToneFilter tone;
        tone.setSampleRate (rate);
        auto left = sine (frequency, rate, 96000);
        auto right = left;
        tone.processStereo (left.data(), right.data(), left.data(), right.data(), (int) left.size());
        // A sine of amplitude 1 has an RMS of sqrt (0.5), so the quotient is the filter's gain.
        // Measuring from sample 48000 skips the first second, in which the high-pass settles, and
        // the second left holds whole cycles of both frequencies.
        EXPECT_NEAR (decibelsOf (rmsOf (left, 48000) / std::sqrt (0.5)), 0.0, 0.05) << frequency;
        EXPECT_EQ (left, right);
    }

    MasterToneFilter tone;
    tone.setSampleRate (rate);
    std::vector<float> dc (96000, 0.5f);
    tone.processMono (dc.data(), dc.data(), (int) dc.size());
    EXPECT_LT (std::abs (dc.back()), 1e-4f);
}

TEST (MasterToneFilter, MonoMatchesTheLeftChainAndSurvivesABadSample)
{
    MasterToneFilter stereo, mono;
    stereo.setSampleRate (44100.0);
    mono.setSampleRate (44100.0);
    auto left = sine (3000.0, 44100.0, 1024);
    // One NaN early in the block. Had it stayed in a state, the rest of the output would be NaN,
    // and the vector comparison below would fail too, since NaN never equals itself.
    left[100] = std::numeric_limits<float>::quiet_NaN();
    auto right = left;
    auto single = left;
    stereo.processStereo (left.data(), right.data(), left.data(), right.data(), 1024);
    mono.processMono (single.data(), single.data(), 1024);
    EXPECT_EQ (single, left);
    EXPECT_TRUE (allFinite (left));
    EXPECT_GT (rmsOf (left, 512), 0.5);
}

// The stereo stage runs both channels side by side; each channel must come
// out as its own two sections give it, one sample at a time, bit for bit:
// through tiny states that the sections flush, bad samples, silence and
// blocks of any length.
TEST (MasterToneFilter, StereoGivesEachChannelAsItsOwnSectionsDo)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // The sides carry different frequencies, so swapped or shared channel states cannot give
        // the expected result.
        std::vector<float> left = sine (5000.0, rate, 6000), right = sine (61.0, rate, 6000);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = left[i] * 0.7f + 0.2f; // with DC for the high-pass to remove
            if (i >= 3000)                   // then a tail falling to nothing
                left[i] = right[i] = 0.0f;
        }
        for (size_t i = 2000; i < 2200; ++i)
            right[i] *= 1.0e-7f; // states at the flush threshold
        // Each bad sample hits one side only and at its own time, so replacing it must leave the
        // other channel's states alone.
        left[500] = std::numeric_limits<float>::infinity();
        right[700] = std::numeric_limits<float>::quiet_NaN();

        MasterToneFilter reference;
        reference.setSampleRate (rate);
        std::vector<float> expectedLeft (left.size()), expectedRight (right.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The order is part of the result: shelf first, then high-pass, with a non-finite
            // input replaced by 0 before it reaches a state. The value stays double between the
            // sections and is rounded to float once, at the end.
            const auto one = [] (Biquad& shelf, Biquad& highPass, float x) {
                return (float) highPass.process (shelf.process (std::isfinite (x) ? x : 0.0f));
            };
            expectedLeft[i] = one (reference.shelfLeft, reference.highPassLeft, left[i]);
            expectedRight[i] = one (reference.shelfRight, reference.highPassRight, right[i]);
        }

        // A block of 1 gives no room for work across samples, 97 leaves odd remainders, and 4096
        // splits the 6000 samples into 4096 and 1904.
        for (const int block : { 1, 97, 128, 4096 })
        {
            MasterToneFilter tone;
            tone.setSampleRate (rate);
            std::vector<float> outLeft (left.size()), outRight (right.size());
            for (size_t start = 0; start < left.size(); start += (size_t) block)
            {
                // The last block is cut to what is left: with blocks of 97, 61 full ones cover
                // 5917 samples and the last has 83.
                const int n = (int) std::min ((size_t) block, left.size() - start);
                tone.processStereo (left.data() + start, right.data() + start, outLeft.data() + start,
                                    outRight.data() + start, n);
            }
            EXPECT_EQ (outLeft, expectedLeft) << rate << " Hz, blocks of " << block;
            EXPECT_EQ (outRight, expectedRight) << rate << " Hz, blocks of " << block;
            // The states are doubles, so comparing them reveals differences that rounding the
            // output to float would hide.
            EXPECT_EQ (tone.highPassLeft.z1, reference.highPassLeft.z1);
            EXPECT_EQ (tone.shelfRight.z2, reference.shelfRight.z2);
        }
    }
}

TEST (MasterToneFilter, ResetClearsTheTails)
{
    MasterToneFilter tone;
    tone.setSampleRate (44100.0);
    auto loud = sine (8000.0, 44100.0, 256);
    tone.processMono (loud.data(), loud.data(), 256);
    // The coefficients must survive the reset and only the states go. With zero states and zero
    // input every later output is exactly 0, so no tolerance is needed.
    tone.reset();
    std::vector<float> silence (64, 0.0f);
    tone.processMono (silence.data(), silence.data(), 64);
    EXPECT_EQ (peakOf (silence), 0.0f);
}

} // namespace
