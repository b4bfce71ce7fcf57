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
    lastDelayed = 0.0f;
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

void ChorusVoice::process (const float* input, float* output) noexcept
{
    float sweep = 0.0f, quadrature = 0.0f;
    lfo.getNextValues (sweep, quadrature);

    delayLine.delayMs = minDelayMs + sweep * 0.01f * depth * (maxDelayMs - minDelayMs);
    delayLine.updateDelay();
    delayLine.process (input, output);
    lastDelayed = delayLine.getLastOutput();
}

void ChorusVoice::feed (const float* input) noexcept
{
    float discarded = 0.0f;
    delayLine.process (input, &discarded);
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

void ChorusEngine::process (const float* input, float* output, int numInputs, int numOutputs) noexcept
{
    const float leftIn = finiteOrZero (input[0]);
    const float rightIn = numInputs > 1 ? finiteOrZero (input[1]) : leftIn;

    float wetLeft = 0.0f, wetRight = 0.0f;
    leftVoice.process (&leftIn, &wetLeft);
    rightVoice.process (&rightIn, &wetRight);

    // Each side's delayed signal, inverted and high-passed, goes to the other.
    const float highLeft = (float) leftHighPass.process (-leftVoice.getLastDelayed());
    const float highRight = (float) rightHighPass.process (-rightVoice.getLastDelayed());
    const float cross = crossMix * 0.01f;

    output[0] = wetLeft + cross * highRight;
    if (numOutputs > 1)
        output[1] = numInputs > 1 ? wetRight + cross * highLeft : output[0];
}

void ChorusEngine::feed (const float* input, int numInputs) noexcept
{
    const float rightIn = numInputs > 1 ? input[1] : input[0];
    leftVoice.feed (&input[0]);
    rightVoice.feed (&rightIn);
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
