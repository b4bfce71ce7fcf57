#include "effects/ChorusEngine.h"

#include "effects/SampleGuard.h"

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
    for (int k = 0; k < numSamples; ++k)
        delaysMs[k] = minDelayMs + sweeps[k] * 0.01f * depth * (maxDelayMs - minDelayMs);
    delayLine.processSwept (input, delaysMs, output, delayed, numSamples);
}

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
    applyHiCut();
    update();
}

void ChorusEngine::applyHiCut() noexcept
{
    appliedHiCut = hiCut;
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
    if constexpr (capacity == 1)
        n = 1;
    float leftIn[capacity], rightIn[capacity];
    for (int k = 0; k < n; ++k)
    {
        leftIn[k] = finiteOrZero (inputs[0][offset + k]);
        rightIn[k] = numInputs > 1 ? finiteOrZero (inputs[1][offset + k]) : leftIn[k];
    }

    float sweepsLeft[capacity], sweepsRight[capacity];
    ChorusVoice::nextSweeps (leftVoice, sweepsLeft, rightVoice, sweepsRight, n);
    float wetLeft[capacity], wetRight[capacity], delayedLeft[capacity], delayedRight[capacity];
    leftVoice.process (leftIn, sweepsLeft, wetLeft, delayedLeft, n);
    rightVoice.process (rightIn, sweepsRight, wetRight, delayedRight, n);

    // Each side's delayed signal, inverted and high-passed, goes to the other.
    // The two high-passes run side by side.
    const float cross = crossMix * 0.01f;
    BiquadPair highPasses (leftHighPass, rightHighPass);
    for (int k = 0; k < n; ++k)
    {
        const auto high = highPasses.process (BiquadPair::lanes (-delayedLeft[k], -delayedRight[k]));
        const auto highLeft = (float) BiquadPair::left (high);
        const auto highRight = (float) BiquadPair::right (high);
        outputs[0][offset + k] = wetLeft[k] + cross * highRight;
        if (numOutputs > 1)
            outputs[1][offset + k] = numInputs > 1 ? wetRight[k] + cross * highLeft : outputs[0][offset + k];
    }
}

void ChorusEngine::feed (const float* const* inputs, int numInputs, int numSamples) noexcept
{
    leftVoice.feed (inputs[0], numSamples);
    rightVoice.feed (inputs[numInputs > 1 ? 1 : 0], numSamples);
}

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
