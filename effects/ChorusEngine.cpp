/*
 * Runs a stereo chorus in pieces of limited length. For each piece the two LFOs give the sweeps,
 * each voice turns its sweep into delay times for its own line, and each line returns a wet signal
 * and its bare delayed signal. The delayed signals are inverted, high-passed and added to the
 * opposite output. prepare has to come before process, and update carries changed working values
 * to the voices and filters. During bypass, feed keeps the lines supplied with input.
 */
#include "effects/ChorusEngine.h"

#include "effects/SampleGuard.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

namespace vost
{

//==============================================================================
void ChorusVoice::prepare (int newSampleRate)
{
    sampleRate = newSampleRate;
    lfo.prepare (sampleRate);
    delayLine.prepare (sampleRate);
    lfo.bandLimited = 0;
    lfo.unipolar = 1;
    lfo.waveform = WavetableLfo::sine;
    delayLine.feedbackPercent = 0.0f;
    delayLine.wetPercent = level;
    lfo.rate = rate;
    lfo.updateIncrement();
    delayLine.update();
    lfo.running = true;
}

// Depth is only stored, as process reads it for each sample. Rate and level have values derived
// from them in the LFO and the line, which are recomputed only on a change.
void ChorusVoice::setSettings (float newDepth, float newRate, float newLevel) noexcept
{
    depth = newDepth;
    if (newRate != rate)
    {
        rate = newRate;
        lfo.rate = rate;
        lfo.updateIncrement();
    }
    if (newLevel != level)
    {
        level = newLevel;
        delayLine.wetPercent = level;
        delayLine.update();
    }
}

void ChorusVoice::nextSweeps (ChorusVoice& left, float* leftSweeps, ChorusVoice& right, float* rightSweeps,
                              int numSamples) noexcept
{
    if (numSamples == 1)
    {
        float quadrature = 0.0f; // not used
        left.lfo.getNextValues (leftSweeps[0], quadrature);
        right.lfo.getNextValues (rightSweeps[0], quadrature);
    }
    else
    {
        WavetableLfo::getNextValues (left.lfo, leftSweeps, right.lfo, rightSweeps, numSamples);
    }
}

void ChorusVoice::process (const float* input, const float* sweeps, float* output, float* delayed,
                           int numSamples) noexcept
{
    float delaysMs[ModulatedDelayLine::maximumPiece];
    // Depth scales the sweep upwards from the minimum: at sweep 0.5 and depth 50 the delay is 5 +
    // 0.5 * 0.5 * 25 = 11.25 ms, and at depth 0 it stays at 5 ms.
    for (int k = 0; k < numSamples; ++k)
        delaysMs[k] = minDelayMs + sweeps[k] * 0.01f * depth * (maxDelayMs - minDelayMs);
    delayLine.processSwept (input, delaysMs, output, delayed, numSamples);
}

// Works in pieces because the discarded output has room for one piece only; numSamples itself may
// be larger.
void ChorusVoice::feed (const float* input, int numSamples) noexcept
{
    float discarded[ModulatedDelayLine::maximumPiece];
    for (int done = 0; done < numSamples; done += ModulatedDelayLine::maximumPiece)
        delayLine.process (input + done, discarded, std::min (ModulatedDelayLine::maximumPiece, numSamples - done));
}

//==============================================================================
ChorusEngine::ChorusEngine()
{
    leftHighPass.setType (Biquad::highPass);
    rightHighPass.setType (Biquad::highPass);
    leftVoice.setLfoInverted (false);
    rightVoice.setLfoInverted (true);
}

void ChorusEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    leftVoice.prepare ((int) sampleRate);
    rightVoice.prepare ((int) sampleRate);
    leftHighPass.clear();
    rightHighPass.clear();
    // Called directly because the filter's fraction depends on the sample rate: after a rate
    // change with the same hiCut, update alone would see nothing to do.
    applyHiCut();
    update();
}

void ChorusEngine::applyHiCut() noexcept
{
    appliedHiCut = hiCut;
    // 5000 Hz at 44100 Hz gives about 0.113; at 8000 Hz it would give 0.625 and is held at 0.45.
    const double fraction = sampleRate > 0.0 ? std::min ((double) hiCut / sampleRate, maximumHiCutFraction) : 0.0;
    leftHighPass.setFrequency (fraction);
    rightHighPass.setFrequency (fraction);
}

void ChorusEngine::update() noexcept
{
    if (hiCut != appliedHiCut)
        applyHiCut();

    if (rate != appliedRate || depth != appliedDepth || level != appliedLevel)
    {
        appliedRate = rate;
        appliedDepth = depth;
        appliedLevel = level;
        leftVoice.setSettings (depth, rate, level);
        rightVoice.setSettings (depth, rate, level);
    }
}

void ChorusEngine::process (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs,
                            int numSamples) noexcept
{
    if (numSamples == 1)
    {
        processPiece<1> (inputs, outputs, numInputs, numOutputs, 0, 1);
        return;
    }
    constexpr int piece = ModulatedDelayLine::maximumPiece;
    for (int done = 0; done < numSamples; done += piece)
        processPiece<piece> (inputs, outputs, numInputs, numOutputs, done, std::min (piece, numSamples - done));
}

template <int capacity>
void ChorusEngine::processPiece (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs,
                                 int offset, int n) noexcept
{
    // Makes the count a constant for the single-frame instance, whose arrays hold one element.
    if constexpr (capacity == 1)
        n = 1;
    // The input is copied before any output is written, so outputs may share the inputs' memory.
    float leftIn[capacity], rightIn[capacity];
    for (int k = 0; k < n; ++k)
        leftIn[k] = finiteOrZero (inputs[0][offset + k]);
    if (numInputs > 1)
        for (int k = 0; k < n; ++k)
            rightIn[k] = finiteOrZero (inputs[1][offset + k]);
    else
        for (int k = 0; k < n; ++k)
            rightIn[k] = leftIn[k];

    float sweepsLeft[capacity], sweepsRight[capacity];
    ChorusVoice::nextSweeps (leftVoice, sweepsLeft, rightVoice, sweepsRight, n);
    float wetLeft[capacity], wetRight[capacity], delayedLeft[capacity], delayedRight[capacity];
    leftVoice.process (leftIn, sweepsLeft, wetLeft, delayedLeft, n);
    rightVoice.process (rightIn, sweepsRight, wetRight, delayedRight, n);

    // Each side's delayed signal, inverted and high-passed, goes to the other.
    // The two high-passes run side by side; the signals go into and come
    // out of their lanes four frames at a time, around the recursion.
    BiquadPair::Lanes crossed[capacity];
    int k = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps (-0.0f);
    for (; k + 4 <= n; k += 4)
    {
        const __m128 invertedLeft = _mm_xor_ps (_mm_loadu_ps (delayedLeft + k), sign);
        const __m128 invertedRight = _mm_xor_ps (_mm_loadu_ps (delayedRight + k), sign);
        const __m128 first = _mm_unpacklo_ps (invertedLeft, invertedRight);  // l0 r0 l1 r1
        const __m128 second = _mm_unpackhi_ps (invertedLeft, invertedRight); // l2 r2 l3 r3
        crossed[k] = _mm_cvtps_pd (first);
        // The conversion to double takes only the two low floats, so the upper pair is moved down
        // first.
        crossed[k + 1] = _mm_cvtps_pd (_mm_movehl_ps (first, first));
        crossed[k + 2] = _mm_cvtps_pd (second);
        crossed[k + 3] = _mm_cvtps_pd (_mm_movehl_ps (second, second));
    }
#endif
    // Takes the frames left over: with n = 10 the vector loop stops at k = 8 and this one handles
    // 8 and 9. Without SSE2 it handles them all.
    for (; k < n; ++k)
        crossed[k] = BiquadPair::lanes (-delayedLeft[k], -delayedRight[k]);
    {
        // The inner block ends the pair's life here, which writes the filter states back to both
        // sections. The next piece, or a clear, then works on the current state.
        BiquadPair highPasses (leftHighPass, rightHighPass);
        for (k = 0; k < n; ++k)
            crossed[k] = highPasses.process (crossed[k]);
    }

    float highLeft[capacity], highRight[capacity];
    k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4)
    {
        const __m128 first = _mm_movelh_ps (_mm_cvtpd_ps (crossed[k]), _mm_cvtpd_ps (crossed[k + 1]));
        const __m128 second = _mm_movelh_ps (_mm_cvtpd_ps (crossed[k + 2]), _mm_cvtpd_ps (crossed[k + 3]));
        // first and second hold left and right alternately; the even places are gathered into the
        // left array and the odd ones into the right.
        _mm_storeu_ps (highLeft + k, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (highRight + k, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (; k < n; ++k)
    {
        highLeft[k] = (float) BiquadPair::left (crossed[k]);
        highRight[k] = (float) BiquadPair::right (crossed[k]);
    }

    // A crossMix of 25 gives 0.25. The crossed signal is already inverted, so adding it subtracts
    // the other side's delayed sound.
    const float cross = crossMix * 0.01f;
    float* const outLeft = outputs[0] + offset;
    for (k = 0; k < n; ++k)
        outLeft[k] = wetLeft[k] + cross * highRight[k];
    if (numOutputs > 1)
    {
        float* const outRight = outputs[1] + offset;
        // With one input the right output repeats the left, cross mix included. The right voice
        // still has to run, since its delayed signal is part of the left output.
        if (numInputs > 1)
            for (k = 0; k < n; ++k)
                outRight[k] = wetRight[k] + cross * highLeft[k];
        else
            for (k = 0; k < n; ++k)
                outRight[k] = outLeft[k];
    }
}

// A single input goes into both lines, as in process. The LFOs and high-passes do not advance.
void ChorusEngine::feed (const float* const* inputs, int numInputs, int numSamples) noexcept
{
    leftVoice.feed (inputs[0], numSamples);
    rightVoice.feed (inputs[numInputs > 1 ? 1 : 0], numSamples);
}

// Clears the audio held in the lines and filters; settings and LFO positions are not touched.
void ChorusEngine::reset() noexcept
{
    leftVoice.clear();
    rightVoice.clear();
    leftHighPass.clear();
    rightHighPass.clear();
}

void ChorusEngine::fadeOut() noexcept
{
    leftVoice.fadeOut();
    rightVoice.fadeOut();
}

// The high-passes are cleared along with the restart so that no remainder of the earlier signal
// enters the cross mix.
void ChorusEngine::restart() noexcept
{
    leftVoice.restart();
    rightVoice.restart();
    leftHighPass.clear();
    rightHighPass.clear();
}

void ChorusEngine::setEnabled (bool on) noexcept
{
    leftVoice.setEnabled (on);
    rightVoice.setEnabled (on);
}

} // namespace vost
