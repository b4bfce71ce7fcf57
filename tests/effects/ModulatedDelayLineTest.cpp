// The fractional delay line shared by the chorus and the delay.

#include "effects/ModulatedDelayLine.h"

#include "AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace vost;
using namespace vost::test;

// A line at full strength from its first sample (switched on before its
// first prepare, so its ramp has already jumped to 1).
ModulatedDelayLine makeLine (int sampleRate, float delayMs, float feedbackPercent, float wetPercent)
{
    ModulatedDelayLine line;
    line.setEnabled (true);
    line.prepare (sampleRate);
    line.delayMs = delayMs;
    line.feedbackPercent = feedbackPercent;
    line.wetPercent = wetPercent;
    line.update();
    return line;
}

std::vector<float> run (ModulatedDelayLine& line, std::vector<float> signal)
{
    for (float& s : signal)
        line.process (&s, &s);
    return signal;
}

TEST (ModulatedDelayLine, ReadsBetweenStoredSamplesAtTheRequestedDelay)
{
    struct Case
    {
        int sampleRate;
        float delayMs;
        size_t whole;       // samples of the whole delay
        float fraction;     // weight of the next older sample
    };
    for (const Case& c : { Case { 44100, 1.0f, 44, 0.1f }, Case { 44100, 0.0f, 4, 0.41f },
                           Case { 44100, 2000.0f, 88200, 0.0f }, Case { 44100, 5000.0f, 88200, 0.0f },
                           Case { 8000, 0.1f, 0, 0.8f } })
    {
        auto line = makeLine (c.sampleRate, c.delayMs, 0.0f, 100.0f);
        const auto out = run (line, impulse (c.whole + 100));
        EXPECT_NEAR (out[c.whole], 1.0f - c.fraction, 1e-3f) << c.delayMs << " ms at " << c.sampleRate;
        EXPECT_NEAR (out[c.whole + 1], c.fraction, 1e-3f) << c.delayMs << " ms at " << c.sampleRate;
        float elsewhere = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            if (i != c.whole && i != c.whole + 1)
                elsewhere = std::max (elsewhere, std::abs (out[i]));
        EXPECT_EQ (elsewhere, 0.0f) << c.delayMs << " ms at " << c.sampleRate;
    }
}

TEST (ModulatedDelayLine, FeedbackIsLimitedTo95Percent)
{
    struct Case
    {
        float requested, expectedRatio;
    };
    for (const Case& c : { Case { 120.0f, 0.95f }, Case { 50.0f, 0.5f }, Case { -5.0f, 0.0f } })
    {
        auto line = makeLine (1000, 10.0f, c.requested, 100.0f); // 10 samples
        const auto out = run (line, impulse (40));
        EXPECT_NEAR (out[10], 1.0f, 1e-5f);
        EXPECT_NEAR (out[20], c.expectedRatio, 1e-5f) << c.requested;
        EXPECT_NEAR (out[30], c.expectedRatio * c.expectedRatio, 1e-5f) << c.requested;
    }
}

TEST (ModulatedDelayLine, WetShareBlendsInputAndDelayedSignal)
{
    auto dry = makeLine (1000, 10.0f, 0.0f, 0.0f);
    const auto signal = sine (30.0, 1000.0, 200);
    EXPECT_EQ (run (dry, signal), signal);

    auto half = makeLine (1000, 10.0f, 0.0f, 50.0f);
    const auto out = run (half, impulse (20));
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_NEAR (out[10], 0.5f, 1e-5f);
}

TEST (ModulatedDelayLine, FreshLineFadesItsDelayedSignalIn)
{
    ModulatedDelayLine line;
    line.prepare (44100);
    line.delayMs = 10.0f;
    line.wetPercent = 100.0f;
    line.update();
    // With an empty buffer the input stands in for the missing delayed share.
    const auto out = run (line, std::vector<float> (1200, 1.0f));
    EXPECT_NEAR (out[0], 1.0f - 1.0f / 1102.0f, 1e-6f);
    EXPECT_NEAR (out[1101], 1.0f, 1e-6f);
    EXPECT_EQ (line.getBufferLength(), 88200);
}

TEST (ModulatedDelayLine, SwitchedOffItPassesTheInputAfter25Milliseconds)
{
    auto line = makeLine (48000, 100.0f, 50.0f, 100.0f);
    run (line, sine (300.0, 48000.0, 9600));
    line.setEnabled (false);
    const auto signal = sine (300.0, 48000.0, 2400, 0.5);
    const auto out = run (line, signal);
    for (size_t i = 1200; i < out.size(); ++i)
        ASSERT_EQ (out[i], signal[i]) << i;

    // Switched on again it fades in what the buffer holds.
    line.setEnabled (true);
    const auto back = run (line, std::vector<float> (4800, 0.0f));
    EXPECT_GT (peakOf (back), 0.1f);
}

TEST (ModulatedDelayLine, RatesOutsideItsRangeChangeNothing)
{
    for (int rate : { 0, -1, 192001 })
    {
        ModulatedDelayLine line;
        line.prepare (rate);
        EXPECT_FALSE (line.hasBuffer()) << rate;
        const auto signal = sine (100.0, 8000.0, 64);
        EXPECT_EQ (run (line, signal), signal) << rate;
    }
    ModulatedDelayLine line;
    line.prepare (192000);
    EXPECT_EQ (line.getBufferLength(), 384000);
}

TEST (ModulatedDelayLine, FullResetLeavesAnEnabledLineEmptyAtFullStrength)
{
    auto line = makeLine (1000, 10.0f, 80.0f, 100.0f);
    run (line, sine (50.0, 1000.0, 500));
    line.fadeOut();
    line.restart();
    const auto out = run (line, impulse (30));
    EXPECT_EQ (out[0], 0.0f); // nothing left of the old signal
    EXPECT_NEAR (out[10], 1.0f, 1e-5f);
    EXPECT_NEAR (out[20], 0.8f, 1e-5f);
}

// A block runs in pieces whose reads all come before their writes; it must
// give what one sample at a time gives, bit for bit, whatever the delay
// against the block (shorter, under one sample, the full two seconds), with
// feedback, a moving delay and the on/off ramp moving.
TEST (ModulatedDelayLine, BlocksGiveExactlyTheSamplesOfOneAtATime)
{
    struct Case
    {
        int sampleRate;
        float delayMs, sweepMs; // a sweep moves the delay by up to sweepMs, sine-shaped
        float feedbackPercent;
    };
    const Case cases[] = {
        { 1000, 10.0f, 0.0f, 90.0f },    // 10 samples: many pieces per block
        { 8000, 0.1f, 0.0f, 50.0f },     // under one sample: reads the input
        { 1000, 2000.0f, 0.0f, 50.0f },  // the whole buffer
        { 48000, 375.0f, 0.0f, 60.0f },  // longer than any block
        { 8000, 5.0f, 25.0f, 0.0f },     // the chorus's sweep, 40 .. 240 samples
        { 1000, 0.5f, 6.0f, 80.0f },     // a sweep across one sample, with feedback
        { 1000, 1990.0f, 10.0f, 30.0f }, // a sweep into the full two seconds
        { 1000, -0.2f, 0.5f, 20.0f },    // requests below the shortest delay, limited
        { 1000, 1995.0f, 20.0f, 10.0f }, // and past two seconds
    };
    for (const Case& c : cases)
    {
        const size_t length = 6000;
        const auto input = sine (37.0, 1000.0, length, 0.8);
        // A swept line also takes a feedback request per sample (the delay's
        // ramps), moving around the case's.
        std::vector<float> delaysMs (length), feedbackPercents (length);
        for (size_t i = 0; i < length; ++i)
        {
            delaysMs[i] = c.delayMs + c.sweepMs * 0.5f * (1.0f + (float) std::sin (0.01 * (double) i));
            feedbackPercents[i] = c.feedbackPercent + 20.0f * (float) std::sin (0.003 * (double) i);
        }

        std::vector<std::vector<float>> outputs, delayedSignals;
        for (int blockSize : { 1, 32, 512, 1024 })
        {
            auto line = makeLine (c.sampleRate, c.delayMs, c.feedbackPercent, 70.0f);
            std::vector<float> out (length), delayed (length);
            for (size_t start = 0; start < length; start += (size_t) blockSize)
            {
                // Off and on again at block boundaries: the ramp moves within blocks.
                if (start == 2048)
                    line.setEnabled (false);
                if (start == 3072)
                    line.setEnabled (true);
                const int n = (int) std::min ((size_t) blockSize, length - start);
                if (c.sweepMs > 0.0f)
                    line.processSwept (input.data() + start, delaysMs.data() + start, out.data() + start,
                                       delayed.data() + start, n, feedbackPercents.data() + start);
                else
                    line.process (input.data() + start, out.data() + start, n, delayed.data() + start);
            }
            outputs.push_back (out);
            delayedSignals.push_back (delayed);
        }
        EXPECT_GT (peakOf (delayedSignals[0]), 0.1f) << c.delayMs << " ms at " << c.sampleRate;
        for (size_t k = 1; k < outputs.size(); ++k)
        {
            size_t first = 0;
            while (first < length && outputs[k][first] == outputs[0][first])
                ++first;
            EXPECT_EQ (first, length) << c.delayMs << " ms at " << c.sampleRate << ", run " << k << ": "
                                      << (first < length ? outputs[k][first] - outputs[0][first] : 0.0f);
            EXPECT_EQ (delayedSignals[k], delayedSignals[0]) << c.delayMs << " ms at " << c.sampleRate;
        }
    }
}

// The delayed signal is the input read back between two stored samples, also
// where a read and its older neighbour lie on either side of the buffer's
// start (the writes wrap every 2000 samples at 1000 Hz), steady or swept,
// in any block size.
TEST (ModulatedDelayLine, ReadsAcrossTheBuffersStartBetweenTheRightSamples)
{
    struct Case
    {
        float fromMs, toMs; // the delay sweeps between these, sine-shaped
    };
    const Case cases[] = {
        { 1.5f, 1.5f },       // steady, one and a half samples
        { 1.2f, 9.7f },       // swept over a few samples: short runs
        { 1500.0f, 1620.5f }, // swept, longer than any block
        { 1999.0f, 2000.0f }, // up to the whole buffer
    };
    const size_t length = 5000;
    std::vector<float> input (length);
    for (size_t i = 0; i < length; ++i)
        input[i] = 0.25f + 0.5f * (float) std::sin (0.05 * (double) i); // never 0
    const auto stored = [&input] (long i) { return i >= 0 ? input[(size_t) i] : 0.0f; };

    for (const Case& c : cases)
    {
        std::vector<float> delaysMs (length);
        for (size_t i = 0; i < length; ++i)
            delaysMs[i] = c.fromMs + (c.toMs - c.fromMs) * 0.5f * (1.0f + (float) std::sin (0.013 * (double) i));
        for (const int blockSize : { 1, 97, 128, 512 })
        {
            auto line = makeLine (1000, c.fromMs, 0.0f, 100.0f);
            std::vector<float> out (length), delayed (length);
            for (size_t start = 0; start < length; start += (size_t) blockSize)
            {
                const int n = (int) std::min ((size_t) blockSize, length - start);
                if (c.fromMs == c.toMs)
                    line.process (input.data() + start, out.data() + start, n, delayed.data() + start);
                else
                    line.processSwept (input.data() + start, delaysMs.data() + start, out.data() + start,
                                       delayed.data() + start, n);
            }
            size_t wrong = 0, first = length;
            for (size_t t = 0; t < length; ++t)
            {
                const float samples = 1000.0f * (std::min (delaysMs[t], 2000.0f) * 0.001f);
                const auto whole = (long) samples;
                const float fraction = samples - (float) whole;
                const float s = stored ((long) t - whole), p = stored ((long) t - whole - 1);
                if (delayed[t] != s + (p - s) * fraction)
                {
                    ++wrong;
                    first = std::min (first, t);
                }
            }
            EXPECT_EQ (wrong, 0u) << c.fromMs << " .. " << c.toMs << " ms in blocks of " << blockSize
                                  << ", first at " << first;
        }
    }
}

TEST (ModulatedDelayLine, ABadSampleDoesNotStayInTheBuffer)
{
    auto clean = makeLine (1000, 10.0f, 90.0f, 50.0f);
    auto line = makeLine (1000, 10.0f, 90.0f, 50.0f);
    const auto signal = sine (50.0, 1000.0, 2000);
    auto spoilt = signal;
    spoilt[5] = std::numeric_limits<float>::quiet_NaN();
    spoilt[6] = std::numeric_limits<float>::infinity();
    const auto expected = run (clean, signal);
    const auto out = run (line, spoilt);
    EXPECT_TRUE (allFinite (out));
    // The lost samples die away with the feedback; the line plays on.
    for (size_t i = 1000; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected[i], 1e-3f) << i;
}

// A line switched off with its ramp at rest passes its input, and then only
// records it (recordPassing): it must leave exactly what processing would
// have left, so that switching it on again fades in the same echoes.
TEST (ModulatedDelayLine, RecordingWhileOffLeavesWhatProcessingWould)
{
    for (const float feedback : { 0.0f, 40.0f, 95.0f })
    {
        auto processed = makeLine (48000, 30.0f, feedback, 100.0f);
        auto recorded = makeLine (48000, 30.0f, feedback, 100.0f);
        for (auto* line : { &processed, &recorded })
        {
            line->setEnabled (false);
            auto rest = sine (440.0, 48000.0, 2400); // the 25 ms ramp down
            line->process (rest.data(), rest.data(), (int) rest.size());
            ASSERT_TRUE (line->passesInput());
        }

        // Far longer than the buffer's two seconds, so that the writes wrap.
        const auto played = sine (523.0, 48000.0, 100000, 0.6);
        for (size_t start = 0; start < played.size(); start += 700)
        {
            const int n = (int) std::min<size_t> (700, played.size() - start);
            std::vector<float> out (played.begin() + (long) start, played.begin() + (long) start + n);
            processed.process (out.data(), out.data(), n);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ (out[(size_t) k], played[start + (size_t) k]) << start + (size_t) k;
            recorded.recordPassing (played.data() + start, n);
        }
        EXPECT_EQ (recorded.getLastOutput(), processed.getLastOutput());

        // Switched on again: the same echoes of what was played while off.
        std::vector<float> fromProcessed (9600, 0.0f), fromRecorded (9600, 0.0f);
        processed.setEnabled (true);
        recorded.setEnabled (true);
        processed.process (fromProcessed.data(), fromProcessed.data(), 9600);
        recorded.process (fromRecorded.data(), fromRecorded.data(), 9600);
        EXPECT_EQ (fromRecorded, fromProcessed) << feedback << " %";
        EXPECT_GT (peakOf (fromRecorded), 0.1f) << feedback << " %";
    }
}

} // namespace
