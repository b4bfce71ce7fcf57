/*
 * Runs the input through a granular engine as interleaved stereo frames and crossfades the result
 * with the dry signal, first by the mix and then by an on/off ramp. Only the mix and the switch
 * are smoothed here; the other parameters are written straight into the engine's record. Mono and
 * stereo share one template, which cuts a block into pieces that fit the preallocated buffers.
 * Once switched off and faded out, it passes the input through without running the engine.
 */
#include "effects/Shimmer_processor.h"

#include "effects/SampleGuard.h"
#include "synth/modulation/ModulationMatrix.h"
#include "synth/params/Vocabulary.h"

#include <algorithm>
#include <cmath>

namespace vost
{

// The recording and work memory belong to this object and the engine works in them, so they must
// live as long as it does. The piece buffers are allocated here to spare the audio thread;
// pieceFrames has two floats per sample for the interleaved sides.
Shimmer_processor::Shimmer_processor()
    : recordingMemory (std::make_unique<std::byte[]> (GranularReverbEngine::recordingBlockBytes)),
      workMemory (std::make_unique<std::byte[]> (GranularReverbEngine::workBlockBytes)),
      engine (std::make_unique<GranularReverbEngine>()),
      pieceMix (std::make_unique<double[]> ((size_t) maximumBlock)),
      pieceFrames (std::make_unique<float[]> (2 * (size_t) maximumBlock))
{
    engine->setMemory (recordingMemory.get(), GranularReverbEngine::recordingBlockBytes, workMemory.get(),
                       GranularReverbEngine::workBlockBytes);
    // Gives the engine a usable rate until prepare passes the real one.
    engine->init (44100.0f);
}

void Shimmer_processor::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap&,
                                         const juce::String& prefix)
{
    const juce::NormalisableRange<float> share (0.0f, 1.0f, 1.0f / 128.0f, 1.0f);
    // Whole steps only: 7.4 snaps to 7.
    const juce::NormalisableRange<float> semitones (-48.0f, 48.0f, 1.0f, 1.0f);
    // The plate reverb's switch sets this one; hosts do not automate it.
    constexpr bool meta = true, automatable = false;
    createParameters (tree, prefix,
                      {
                          { " mix", " Mix", "%", share, 0.5f, twoDecimalsConversion() },
                          { " position", " Position", "%", share, 0.0f, twoDecimalsConversion() },
                          { " size", " Size", "%", share, 0.5f, twoDecimalsConversion() },
                          { " pitch", " Pitch", "", semitones, 0.0f, twoDecimalsConversion() },
                          { " density", " Density", "%", share, 0.99f, twoDecimalsConversion() },
                          { " texture", " Texture", "%", share, 0.7f, twoDecimalsConversion() },
                          { " feedback", " Feedback", "%", share, 0.0f, twoDecimalsConversion() },
                          { " blend", " Blend", "%", share, 0.5f, twoDecimalsConversion() },
                          { " enable", " Enable", "", choiceRange (offOnNames), 0.0f,
                            choiceConversion (offOnNames), meta, automatable },
                          { " spread", " Spread", "%", share, 0.0f, twoDecimalsConversion() },
                          { " reverb", " Reverb", "%", share, 0.5f, twoDecimalsConversion() },
                      });
}

void Shimmer_processor::applyParameter (int index, float value) noexcept
{
    if (! std::isfinite (value))
        return; // keeps the last value

    auto& record = engine->parameters; // read by the engine at its next block
    switch (index)
    {
        case mixParameter: mix.setTargetValue (value); break;
        case positionParameter: record.position = value; break;
        case sizeParameter: record.size = value; break;
        case pitchParameter: record.pitch = value; break;
        case densityParameter: record.density = value; break;
        case textureParameter: record.texture = value; break;
        case feedbackParameter: record.feedback = value; break;
        case blendParameter: record.blend = value; break;
        // Goes through setEnabled so that the choice is also remembered for restart; exactly 0.5
        // counts as on.
        case enableParameter: setEnabled (value >= 0.5f); break;
        case spreadParameter: record.spread = value; break;
        case reverbParameter: record.reverb = value; break;
        default: break;
    }
}

void Shimmer_processor::setEnabled (bool on) noexcept
{
    // The plain flag outlives the ramp's state: restart sets the ramp's target from it again.
    enabled = on;
    onOff.setTargetValue (on ? 1.0 : 0.0);
}

void Shimmer_processor::prepare (int rampLength, double sampleRate)
{
    // Comes before the smoothers are reset, so that they are reset with the newest targets.
    applyPendingParameters();
    resetSmoothers (rampLength, { &mix, &onOff });
    engine->init ((float) sampleRate);
}

void Shimmer_processor::restart() noexcept
{
    engine->prepare();
    onOff.setTargetValue (enabled ? 1.0 : 0.0);
}

void Shimmer_processor::updateParameters() noexcept
{
    const double mixValue = mix.getNextValue();
    // Follows the same matrix destination as the plate reverb's mix, so one modulation route
    // serves both.
    currentMix = hasModulation() ? withModulation (mixModulation, destinationReverbMix, mixValue) : mixValue;
}

void Shimmer_processor::processMono (const float* input, float* output, int numSamples) noexcept
{
    const float* inputs[] = { input };
    float* outputs[] = { output };
    process<1> (inputs, outputs, numSamples);
}

void Shimmer_processor::processStereo (const float* inputLeft, const float* inputRight, float* outputLeft,
                                       float* outputRight, int numSamples) noexcept
{
    const float* inputs[] = { inputLeft, inputRight };
    float* outputs[] = { outputLeft, outputRight };
    process<2> (inputs, outputs, numSamples);
}

template <int numChannels>
void Shimmer_processor::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    // Stands before both early returns: an empty block still takes its changes, and a switch-on is
    // seen by the test below in the same block.
    applyPendingParameters();
    if (numSamples <= 0)
        return;

    // Both conditions are needed: with the target at 0 but the ramp still moving, the engine must
    // go on until the fade-out is complete.
    if (onOff.getTargetValue() <= 0.0 && ! onOff.isSmoothing())
    {
        // In place there is nothing to copy, as the output already holds the input.
        for (int c = 0; c < numChannels; ++c)
            if (outputs[c] != inputs[c])
                std::copy (inputs[c], inputs[c] + numSamples, outputs[c]);
        return;
    }

    for (int offset = 0; offset < numSamples; offset += maximumBlock)
        processPiece<numChannels> (inputs, outputs, offset, std::min (maximumBlock, numSamples - offset));
}

template <int numChannels>
void Shimmer_processor::processPiece (const float* const* inputs, float* const* outputs, int offset, int n) noexcept
{
    float* frames = pieceFrames.get();
    for (int i = 0; i < n; ++i)
    {
        updateParameters();
        // The engine takes the whole piece at once, so the mix of each sample is stored until its
        // wet sample exists.
        pieceMix[(size_t) i] = currentMix;
        frames[2 * i] = inputs[0][offset + i];
        frames[2 * i + 1] = inputs[numChannels - 1][offset + i]; // mono: the same sample on both sides
    }

    // The wet frames overwrite the input frames, which is why the loop below reads the dry signal
    // from inputs again. Those samples are still intact in place, since no output of this piece
    // has been written yet.
    engine->process (frames, frames, (size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // One step per sample, outside the channel loop, so both sides fade together and at the
        // right speed.
        const double r = onOff.getNextValue();
        const double m = pieceMix[(size_t) i];
        if constexpr (numChannels == 1)
        {
            const double dry = finiteOrZero (inputs[0][offset + i]);
            // Mono takes the mean of the two wet sides: 0.2 and 0.6 give 0.4, which with dry 0.1
            // and mix 0.5 makes y = 0.25.
            const double wet = 0.5 * ((double) frames[2 * i] + (double) frames[2 * i + 1]);
            const double y = dry + m * (wet - dry);
            outputs[0][offset + i] = (float) (r * y + (1.0 - r) * dry);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const double dry = finiteOrZero (inputs[c][offset + i]);
                const double y = m * (double) frames[2 * i + c] + (1.0 - m) * dry;
                // At r = 0 this is the dry sample, so the fade meets the pass-through without a
                // step. With y = 0.4, dry = 0.2 and r = 0.5 it gives 0.3.
                outputs[c][offset + i] = (float) (r * y + (1.0 - r) * dry);
            }
        }
    }
}

} // namespace vost
