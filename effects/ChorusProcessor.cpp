/*
 * Turns seven host parameters into the settings of a chorus engine and blends the engine's wet
 * signal with the dry input. Changed parameters only move ramp targets, at the start of a block.
 * Before each piece of audio the ramps step, modulation offsets are added and the sums go to the
 * engine. A piece is one sample long while these values move and longer once they rest. Mix and
 * the on/off fade are applied here, after the engine. The parameters must be created before
 * prepare, and prepare must run before audio.
 */
#include "effects/ChorusProcessor.h"

#include "effects/SampleGuard.h"
#include "synth/modulation/ModulationMatrix.h"
#include "synth/params/Vocabulary.h"

namespace vost
{

namespace
{
    // The skew is log (0.5) / log ((1 - 0.01) / (10 - 0.01)), so it must be worked out again if
    // either end of the rate range changes.
    constexpr float rateSkew = 0.2998515f; // puts 1 Hz at mid travel of 0.01 .. 10 Hz
}

void ChorusProcessor::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap&,
                                       const juce::String& prefix)
{
    // The rows stand in the order of enum Parameter, because applyParameter and getParameter
    // address them by that index. Moving a row without its enumerator would send values to the
    // wrong ramp.
    createParameters (tree, prefix,
                      {
                          { " mix", " Mix", "%", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f, twoDecimalsConversion() },
                          { " rate", " Rate", "Hz", { 0.01f, 10.0f, 0.0f, rateSkew }, 0.7f, twoDecimalsConversion() },
                          { " depth", " Depth", "%", { 0.0f, 100.0f, 0.0f, 1.0f }, 13.0f,
                            wholeNumberTruncatedConversion() },
                          { " crossmix", " Cross Mix", "%", { 0.0f, 500.0f, 0.0f, 1.0f }, 300.0f,
                            wholeNumberTruncatedConversion() },
                          { " hicut", " Hi Cut", "Hz", { 500.0f, 10000.0f, 0.0f, 1.0f }, 500.0f,
                            wholeNumberTruncatedConversion() },
                          { " level", " Intensity", "%", { 0.0f, 100.0f, 0.0f, 1.0f }, 8.0f,
                            wholeNumberTruncatedConversion() },
                          { " enable", " Enable", "", choiceRange (offOnNames), 1.0f, choiceConversion (offOnNames) },
                      });
    // Has to follow createParameters, since it reads the ranges of the parameters made there.
    keepRangeStarts();
}

void ChorusProcessor::keepRangeStarts() noexcept
{
    for (int index = 0; index < numberOfParameters && index < getNumParameters(); ++index)
        rangeStarts[(size_t) index] = (double) getParameter (index)->getNormalisableRange().start;
}

void ChorusProcessor::applyParameter (int index, float value) noexcept
{
    // Nothing reaches the engine from here except the on/off state: the other cases set targets,
    // which updateParameters or the mix stage later step towards.
    switch (index)
    {
        case mixParameter: mixSmoothed.setTargetValue (value); break;
        case rateParameter: rateSmoothed.setTargetValue (value); break;
        case depthParameter: depthSmoothed.setTargetValue (value); break;
        case crossMixParameter: crossMixSmoothed.setTargetValue (value); break;
        case hiCutParameter: hiCutSmoothed.setTargetValue (value); break;
        case levelParameter: levelSmoothed.setTargetValue (value); break;
        case enableParameter:
            // The ramp fades between the dry signal and the mix in processPiece, while the engine
            // is told the new state at once.
            onOffRamp.setTargetValue (value);
            engine.setEnabled (value >= 0.5f);
            break;
        default: break;
    }
}

void ChorusProcessor::prepare (int rampLength, double sampleRate)
{
    // Pending values come first so that the ramps are reset with the current targets. The engine
    // is then prepared for the sample rate before updateParameters hands it its first settings.
    applyPendingParameters();
    resetSmoothers (rampLength, { &rateSmoothed, &depthSmoothed, &crossMixSmoothed, &hiCutSmoothed, &levelSmoothed,
                                  &onOffRamp, &mixSmoothed, &rateModSmoothed, &depthModSmoothed,
                                  &crossMixModSmoothed, &hiCutModSmoothed, &levelModSmoothed, &mixModSmoothed });
    engine.prepare (sampleRate);
    updateParameters();
}

// Steps the follower by one, so it must run once per parameter update. Example for the rate: an
// amount of 0.5 maps to 1 Hz through the skewed range, less the start of 0.01 gives 0.99 Hz, and a
// base of 0.7 Hz becomes 1.69 Hz.
double ChorusProcessor::modulationOffset (Smoother& follower, int destination, int parameter) noexcept
{
    follower.setTargetValue (modulationValue (destination));
    const double m = juce::jlimit (0.0, 1.0, follower.getNextValue());
    return (double) plainValueAt (parameter, (float) m, lastOffsets[(size_t) parameter])
           - rangeStarts[(size_t) parameter];
}

bool ChorusProcessor::parametersHoldStill() const noexcept
{
    // The mix and on/off ramps are left out because processPiece steps them per sample itself,
    // whatever the length of the piece.
    for (const auto* ramp : { &rateSmoothed, &depthSmoothed, &crossMixSmoothed, &hiCutSmoothed, &levelSmoothed })
        if (ramp->isSmoothing())
            return false;
    if (! hasModulation())
        return true;
    // A follower's target is renewed only in modulationOffset. Comparing it with the matrix
    // catches a destination that has changed since, which isSmoothing alone would miss.
    const auto settled = [this] (const Smoother& follower, int destination) {
        return ! follower.isSmoothing() && follower.getTargetValue() == modulationValue (destination);
    };
    return settled (rateModSmoothed, destinationChorusRate) && settled (depthModSmoothed, destinationChorusDepth)
           && settled (crossMixModSmoothed, destinationChorusCrossMix)
           && settled (hiCutModSmoothed, destinationChorusHiCut) && settled (levelModSmoothed, destinationChorusLevel);
}

void ChorusProcessor::updateParameters() noexcept
{
    double rate = rateSmoothed.getNextValue();
    double depth = depthSmoothed.getNextValue();
    double crossMix = crossMixSmoothed.getNextValue();
    double hiCut = hiCutSmoothed.getNextValue();
    double level = levelSmoothed.getNextValue();

    // Without modulation the followers are neither stepped nor read, which is why
    // parametersHoldStill ignores them in that case too.
    if (hasModulation())
    {
        rate += modulationOffset (rateModSmoothed, destinationChorusRate, rateParameter);
        depth += modulationOffset (depthModSmoothed, destinationChorusDepth, depthParameter);
        crossMix += modulationOffset (crossMixModSmoothed, destinationChorusCrossMix, crossMixParameter);
        hiCut += modulationOffset (hiCutModSmoothed, destinationChorusHiCut, hiCutParameter);
        level += modulationOffset (levelModSmoothed, destinationChorusLevel, levelParameter);
    }

    engine.rate = (float) rate;
    engine.depth = (float) depth;
    engine.crossMix = (float) crossMix;
    engine.hiCut = (float) hiCut;
    engine.level = (float) level;
    engine.update();
}

void ChorusProcessor::processMono (const float* input, float* output, int numSamples) noexcept
{
    const float* inputs[] = { input };
    float* outputs[] = { output };
    process<1> (inputs, outputs, numSamples);
}

void ChorusProcessor::processStereo (const float* inputLeft, const float* inputRight, float* outputLeft,
                                     float* outputRight, int numSamples) noexcept
{
    const float* inputs[] = { inputLeft, inputRight };
    float* outputs[] = { outputLeft, outputRight };
    process<2> (inputs, outputs, numSamples);
}

int ChorusProcessor::startPiece (int remaining, bool& moving) noexcept
{
    // The step comes before the test, so the values just given to the engine are those the whole
    // piece will use. At rest one step stands for any number of samples.
    updateParameters();
    // Once set, the flag stays set for the rest of the block, even if the ramps finish within it.
    moving = moving || ! parametersHoldStill();
    return moving ? 1 : std::min (remaining, ModulatedDelayLine::maximumPiece);
}

template <int numChannels>
void ChorusProcessor::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    // Runs before the on/off test, so that a switch made since the last block already counts in
    // this one.
    applyPendingParameters();
    constexpr int piece = ModulatedDelayLine::maximumPiece;
    float dry[numChannels][piece];
    const float* dryChannels[numChannels];
    for (int c = 0; c < numChannels; ++c)
        dryChannels[c] = dry[c];

    bool moving = false;
    // A target of 0 is not enough: while the fade still runs, the full path below has to finish
    // it.
    if (onOffRamp.getTargetValue() <= 0.0 && ! onOffRamp.isSmoothing())
    {
        // Off and settled: the lines keep hearing the input, the LFOs stand.
        for (int done = 0; done < numSamples;)
        {
            const int n = startPiece (numSamples - done, moving);
            for (int c = 0; c < numChannels; ++c)
                for (int k = 0; k < n; ++k)
                    dry[c][k] = finiteOrZero (inputs[c][done + k]);
            engine.feed (dryChannels, numChannels, n);
            // The output gets the input as it came, not the copy cleaned for the engine. In place
            // there is nothing to copy.
            for (int c = 0; c < numChannels; ++c)
                if (outputs[c] != inputs[c])
                    std::copy (inputs[c] + done, inputs[c] + done + n, outputs[c] + done);
            done += n;
        }
        return;
    }

    // One target serves the whole block. It is set with or without modulation, since the mix below
    // adds this follower in both cases.
    mixModSmoothed.setTargetValue (modulationValue (destinationChorusMix));

    for (int done = 0; done < numSamples;)
    {
        const int n = startPiece (numSamples - done, moving);
        // A single frame takes the version with one-element buffers, which spares the moving case
        // the arrays of a full piece.
        if (n == 1)
            processPiece<numChannels, 1> (inputs, outputs, done, 1);
        else
            processPiece<numChannels, piece> (inputs, outputs, done, n);
        done += n;
    }
}

template <int numChannels, int capacity>
void ChorusProcessor::processPiece (const float* const* inputs, float* const* outputs, int offset, int n) noexcept
{
    // Makes the count a constant for the compiler, so the loops over n can vanish in the
    // single-frame version.
    if constexpr (capacity == 1)
        n = 1;
    DryWetPiece<numChannels, capacity> channels (inputs, offset, n);
    const auto& dry = channels.dry;
    const auto& wet = channels.wet;
    engine.process (channels.dryChannels, channels.wetChannels, numChannels, numChannels, n);

    if (! mixSmoothed.isSmoothing() && ! mixModSmoothed.isSmoothing() && ! onOffRamp.isSmoothing())
    {
        // Each sample's values would be the targets: the same sums, once.
        const auto mix = (float) (mixSmoothed.getTargetValue() + mixModSmoothed.getTargetValue());
        // With e at 1 the output is the mix, with e at 0 the dry signal. For dry 1, wet 0, mix
        // 0.25 and e 0.5 it is 0.75 x 0.5 + 0.5 = 0.875.
        const auto e = (float) onOffRamp.getTargetValue();
        for (int c = 0; c < numChannels; ++c)
        {
            float* out = outputs[c] + offset;
            for (int k = 0; k < n; ++k)
                out[k] = ((1.0f - mix) * dry[c][k] + mix * wet[c][k]) * e + (1.0f - e) * dry[c][k];
        }
        return;
    }

    // The ramps are read into arrays once, ahead of the channel loop. Stepping them inside it
    // would advance them twice per frame in stereo and give the two sides different values.
    double mixes[capacity], modulations[capacity], ramp[capacity];
    nextValues (mixSmoothed, mixes, n);
    nextValues (mixModSmoothed, modulations, n);
    nextValues (onOffRamp, ramp, n);
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = outputs[c] + offset;
        for (int k = 0; k < n; ++k)
        {
            const auto mix = (float) (mixes[k] + modulations[k]);
            const auto e = (float) ramp[k];
            out[k] = ((1.0f - mix) * dry[c][k] + mix * wet[c][k]) * e + (1.0f - e) * dry[c][k];
        }
    }
}

} // namespace vost
