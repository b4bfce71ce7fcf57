/*
 * Mixes a plate engine's output into the input, sample by sample: dry against wet by the mix, one
 * wet side against the other by the width, and the whole against the plain input by the on/off
 * ramp. Values come in through applyParameter, which only sets ramp targets and plain members;
 * updateParameters then moves the ramps one step, adds modulation and hands the engine its
 * settings. Mono runs the engine one sample at a time, while stereo pushes a chunk, collects its
 * wet samples and mixes afterwards. Beside the audio path, changes of the mix and the switch are
 * copied to the mist reverb, with atomics carrying them to the message thread.
 */
#include "effects/Reverb_processor.h"

#include "effects/SampleGuard.h"
#include "synth/modulation/ModulationMatrix.h"
#include "synth/params/ParameterConvention.h"
#include "synth/params/Vocabulary.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vost
{

namespace
{
    // The output of one side: the ramp r crossfades the input with the mix of
    // the input and both wet sides.
    inline float mixSample (float r, double dryShare, double ownShare, double otherShare, float in, double wetOwn,
                            double wetOther) noexcept
    {
        // At r = 0 the result is the input itself, at r = 1 the full mix. The wet and dry shares
        // are summed in double and rounded to float once, before the untouched part of the input
        // is added.
        return (float) (r * (dryShare * (double) in + otherShare * wetOther + ownShare * wetOwn)) + (1.0f - r) * in;
    }

    // A chunk whose shares hold still.
    VOST_VECTOR_CLONES
    void mixHeldStill (const float* ramp, double dryShare, double ownShare, double otherShare, const float* dryLeft,
                       const float* dryRight, const double* wetLeft, const double* wetRight, float* outputLeft,
                       float* outputRight, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            outputLeft[i] = mixSample (ramp[i], dryShare, ownShare, otherShare, dryLeft[i], wetLeft[i], wetRight[i]);
            // The wet sides trade places here, so that ownShare still goes with the side being
            // written.
            outputRight[i] = mixSample (ramp[i], dryShare, ownShare, otherShare, dryRight[i], wetRight[i], wetLeft[i]);
        }
    }
} // namespace

void Reverb_processor::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap&,
                                        const juce::String& prefix)
{
    const juce::NormalisableRange<float> share (0.0f, 1.0f, 1.0f / 128.0f, 1.0f);
    constexpr bool meta = true; // " mix" and " enable" also set the mist reverb's
    createParameters (tree, prefix,
                      {
                          { " mix", " Mix", "%", share, 0.1f, twoDecimalsConversion(), meta },
                          { " decay", " Decay", "%", share, 0.7f, twoDecimalsConversion() },
                          { " predelay", " Pre Delay", "%", share, 0.0f, twoDecimalsConversion() },
                          { " lowcut", " Low Cut", "%", share, 1.0f, twoDecimalsConversion() },
                          { " width", " Width", "%", share, 0.5f, twoDecimalsConversion() },
                          { " enable", " Enable", "", choiceRange (offOnNames), 1.0f,
                            choiceConversion (offOnNames), meta },
                      });
}

void Reverb_processor::parameterChanged (const juce::String& parameterID, float newValue)
{
    EffectProcessor::parameterChanged (parameterID, newValue);
    // Until all six parameters are registered, the ids cannot be looked up by index, so an early
    // change goes to the base class only.
    if (getNumParameters() < numberOfParameters)
        return;
    if (parameterID == getParameterId (mixParameter))
        copyIntoMist (mistMixId, newValue);
    else if (parameterID == getParameterId (enableParameter))
        copyIntoMist (mistEnableId, newValue);
}

void Reverb_processor::shareMixAndSwitch()
{
    if (parameters == nullptr || getNumParameters() < numberOfParameters)
        return;
    // Set at once, on whatever thread makes the instance (a host may make it
    // on a thread of its own): nothing else sets parameters yet. A copy
    // handed to the timer instead (as the defaults' copies made while the
    // parameters were created off the message thread were) would land
    // later, over the start-up preset: those are dropped.
    mixPending.store (false, std::memory_order_relaxed);
    enablePending.store (false, std::memory_order_relaxed);
    for (int index : { (int) mixParameter, (int) enableParameter })
    {
        // getValue is normalised by this parameter's own range. It is turned into a plain value
        // because copyIntoMistParameter normalises it again by the target's range, which need not
        // be the same.
        auto* own = getParameter (index);
        copyIntoMistParameter (index == mixParameter ? mistMixId : mistEnableId, own->convertFrom0to1 (own->getValue()));
    }
}

void Reverb_processor::copyIntoMist (const char* id, float plainValue)
{
    if (parameters == nullptr)
        return;
    // With no mist handler set there is nobody to take the value early, so the parameter is
    // written directly.
    if (isMessageThread() || mist == nullptr)
    {
        copyIntoMistParameter (id, plainValue);
        return;
    }
    // Compares the characters: a plain == between two const char* would compare addresses.
    const bool isMix = std::string_view (id) == mistMixId;
    // The handler hears the value now, the parameter later. The value is stored before its flag,
    // and the flag with release order, so a thread that sees the flag also sees that value or a
    // newer one. Several changes before the next applyPendingCopies collapse into the last.
    mist->parameterChanged (isMix ? mistMixIdText : mistEnableIdText, plainValue);
    (isMix ? pendingMix : pendingEnable).store (plainValue, std::memory_order_relaxed);
    (isMix ? mixPending : enablePending).store (true, std::memory_order_release);
}

void Reverb_processor::copyIntoMistParameter (const char* id, float plainValue)
{
    if (auto* target = parameters->getParameter (id))
        target->setValue (target->convertTo0to1 (plainValue)); // the tree tells its listeners, not the host
}

void Reverb_processor::applyPendingCopies()
{
    if (parameters == nullptr)
        return;
    // The flag is cleared before the value is read. A change arriving in between raises the flag
    // again and is copied next time; clearing it after the read could lose that change.
    if (mixPending.exchange (false, std::memory_order_acquire))
        copyIntoMistParameter (mistMixId, pendingMix.load (std::memory_order_relaxed));
    if (enablePending.exchange (false, std::memory_order_acquire))
        copyIntoMistParameter (mistEnableId, pendingEnable.load (std::memory_order_relaxed));
}

void Reverb_processor::applyParameter (int index, float value) noexcept
{
    if (! std::isfinite (value))
        return; // keeps the last value: nothing that is not a number reaches the loops

    // Mix, low cut and width move along ramps; decay and predelay take effect unramped at the next
    // updateParameters.
    switch (index)
    {
        case mixParameter: mix.setTargetValue (value); break;
        case decayParameter: decay = value; break;
        case predelayParameter: predelay = value; break;
        case lowCutParameter: lowCut.setTargetValue (value); break;
        case widthParameter: width.setTargetValue (value); break;
        case enableParameter:
            onOff.setTargetValue (value);
            // The engine gets a plain yes or no, with 0.5 counting as on, while the ramp above
            // heads for the value itself.
            engine.setEnabled (value >= 0.5f);
            break;
        default: break;
    }
}

void Reverb_processor::prepare (int rampLength, double sampleRate)
{
    // Waiting values are taken first, so the smoothers are reset with the newest targets in place.
    applyPendingParameters();
    engine.setSampleRate (sampleRate);
    resetSmoothers (rampLength,
                    { &mix, &lowCut, &width, &onOff, &mixModulation, &lowCutModulation, &widthModulation });
}

void Reverb_processor::restart() noexcept
{
    engine.refreshTargets();
    engine.setDecay (decay);
    engine.setPredelay (predelay);
    // Takes one step of the low-cut ramp and leaves modulation out; the next updateParameters sets
    // the modulated value.
    engine.setLowCut (lowCut.getNextValue());
}

// Moves every ramp by one sample, so it must run once for each sample while anything moves. When
// parametersHoldStill says nothing does, one call can stand for a whole chunk.
void Reverb_processor::updateParameters() noexcept
{
    const double mixValue = mix.getNextValue();
    const double lowCutValue = lowCut.getNextValue();
    const double widthValue = width.getNextValue();

    if (hasModulation())
    {
        currentMix = withModulation (mixModulation, destinationReverbMix, mixValue);
        currentLowCut = withModulation (lowCutModulation, destinationReverbLowCut, lowCutValue);
        currentWidth = withModulation (widthModulation, destinationReverbWidth, widthValue);
    }
    else
    {
        currentMix = mixValue;
        currentLowCut = lowCutValue;
        currentWidth = widthValue;
    }

    engine.setDecay (decay);
    engine.setPredelay (predelay);
    engine.setLowCut (currentLowCut);
}

void Reverb_processor::processMono (const float* input, float* output, int numSamples) noexcept
{
    applyPendingParameters();
    for (int i = 0; i < numSamples; ++i)
    {
        updateParameters();
        const float in = finiteOrZero (input[i]);
        const double dry = in;
        // The offset goes only to the engine; the dry part of the output stays free of it.
        double wet = dry + nextNoise();
        engine.process (wet);
        const auto r = (float) onOff.getNextValue();
        // With dry 0.4, wet 0.8 and mix 0.25 the inner sum is 0.5; halfway through the on/off ramp
        // (r = 0.5) the output is 0.25 + 0.2 = 0.45. Width has no part in mono.
        output[i] = (float) (r * (dry + currentMix * (wet - dry))) + (1.0f - r) * in;
    }
}

// The on/off ramp is not asked about, since processStereo handles it separately. Decay and
// predelay have no ramps to wait for.
bool Reverb_processor::parametersHoldStill() const noexcept
{
    if (mix.isSmoothing() || lowCut.isSmoothing() || width.isSmoothing())
        return false;
    if (! hasModulation())
        return true;
    // A follower at rest is not enough: if its destination has since taken another value, the next
    // updateParameters would set it moving. Hence the target is also compared with the current
    // modulation value, exactly.
    const auto settled = [this] (const Smoother& follower, int destination) {
        return ! follower.isSmoothing() && follower.getTargetValue() == modulationValue (destination);
    };
    return settled (mixModulation, destinationReverbMix) && settled (lowCutModulation, destinationReverbLowCut)
           && settled (widthModulation, destinationReverbWidth);
}

void Reverb_processor::processStereo (const float* inputLeft, const float* inputRight, float* outputLeft,
                                      float* outputRight, int numSamples) noexcept
{
    applyPendingParameters();
    // The engine runs block-wise: first every sample's parameters and feed,
    // then the engine's block, then the mix.
    constexpr int chunk = PlateReverbEngine::blockLength;
    double wetLeft[chunk], wetRight[chunk], mixes[chunk], widths[chunk];
    double feedLeft[chunk], feedRight[chunk];
    float dryLeft[chunk], dryRight[chunk], ramp[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        // The last chunk may be shorter: if blockLength were 64, 150 samples would go as 64, 64
        // and 22.
        const int count = std::min (chunk, numSamples - start);
        // The inputs read once (the outputs may be the inputs).
        for (int i = 0; i < count; ++i)
        {
            dryLeft[i] = finiteOrZero (inputLeft[start + i]);
            dryRight[i] = finiteOrZero (inputRight[start + i]);
        }
        // Asked before updateParameters moves anything, and once per chunk: a ramp that ends
        // midway keeps the per-sample path until the chunk is done.
        const bool holdingStill = parametersHoldStill();
        if (holdingStill)
        {
            // Every sample of the chunk would compute the same values: once.
            updateParameters();
            double noiseOffsets[chunk]; // one value for both sides
            noise.nextUniforms (noiseOffsets, count, noiseScale);
            for (int i = 0; i < count; ++i)
            {
                feedLeft[i] = (double) dryLeft[i] + noiseOffsets[i];
                feedRight[i] = (double) dryRight[i] + noiseOffsets[i];
            }
            engine.pushStereoBlock (feedLeft, feedRight, count);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                updateParameters();
                const double noiseOffset = nextNoise();
                engine.pushStereo ((double) dryLeft[i] + noiseOffset, (double) dryRight[i] + noiseOffset);
                // The wet samples come only after the whole chunk is pushed, when currentMix and
                // currentWidth hold the last sample's values, so each sample's pair is kept for
                // the mixing loop.
                mixes[i] = currentMix;
                widths[i] = currentWidth;
            }
        }
        // Must follow the pushes of this chunk and precede those of the next, as the mix below
        // needs this chunk's wet samples.
        engine.finishStereo (wetLeft, wetRight);

        // Kept apart from holdingStill, so that a switch fade alone does not force the per-sample
        // parameter path.
        if (onOff.isSmoothing())
            for (int i = 0; i < count; ++i)
                ramp[i] = (float) onOff.getNextValue();
        else
            std::fill (ramp, ramp + count, (float) onOff.getTargetValue());

        // Width 1: each side hears only its own wet signal; 0: both hear
        // half of each.
        const auto own = [] (double width, double mix) { return (0.5 * width + 0.5) * mix; };
        // The two shares add up to the mix at any width, so with the dry share the total is 1. Mix
        // 0.4 and width 0.5 give own 0.75 x 0.4 = 0.3, other 0.25 x 0.4 = 0.1 and dry 0.6.
        const auto other = [] (double width, double mix) { return (0.5 - 0.5 * width) * mix; };
        if (holdingStill)
        {
            const double ownShare = own (currentWidth, currentMix), otherShare = other (currentWidth, currentMix);
            const double dryShare = 1.0 - currentMix;
            mixHeldStill (ramp, dryShare, ownShare, otherShare, dryLeft, dryRight, wetLeft, wetRight,
                          outputLeft + start, outputRight + start, count);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                const double ownShare = own (widths[i], mixes[i]), otherShare = other (widths[i], mixes[i]);
                const double dryShare = 1.0 - mixes[i];
                outputLeft[start + i] = mixSample (ramp[i], dryShare, ownShare, otherShare, dryLeft[i], wetLeft[i], wetRight[i]);
                outputRight[start + i] = mixSample (ramp[i], dryShare, ownShare, otherShare, dryRight[i], wetRight[i], wetLeft[i]);
            }
        }
    }
}

} // namespace vost
