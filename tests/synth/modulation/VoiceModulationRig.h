#pragma once

// One voice's modulation (matrix, four envelopes, four LFOs, filter), wired
// and stepped as the voice does, for the threading test and the benchmark.

#include "synth/modulation/EnvelopeGenerator.h"
#include "synth/modulation/Filter.h"
#include "synth/modulation/Lfo.h"
#include "synth/modulation/ModulationMatrix.h"

#include <array>
#include <memory>

namespace vost::test
{

struct VoiceModulationRig
{
    static constexpr int modulesPerKind = 4;

    VoiceModulationRig(juce::AudioProcessorValueTreeState& tree, MidiControllerMap& controllers)
    {
        matrix.init_parameters(&tree, controllers, "MM");
        for (int i = 0; i < modulesPerKind; ++i)
        {
            auto& lfo = *(lfos[static_cast<std::size_t>(i)] = std::make_unique<Lfo>(i));
            auto& envelope = *(envelopes[static_cast<std::size_t>(i)] = std::make_unique<Envelope_generator>(i));
            lfo.matrix = &matrix;
            lfo.rateDestination = destinationLfo1Rate + 3 * i;
            lfo.sourceSlot = sourceLfo1 + i;
            envelope.matrix = &matrix;
            envelope.attackDestination = destinationEg1Attack + 4 * i;
            envelope.decayDestination = destinationEg1Decay + 4 * i;
            envelope.sustainDestination = destinationEg1Sustain + 4 * i;
            envelope.releaseDestination = destinationEg1Release + 4 * i;
            envelope.sourceSlot = sourceEg1 + i;
            const juce::String number(i + 1);
            lfo.init_parameters(&tree, controllers, controllers, "LFO" + number, i + 1);
            envelope.init_parameters(&tree, controllers, "EG" + number, i + 1);
        }
        filter.matrix = &matrix;
        filter.init_parameters(&tree, controllers, "FLT1");
    }

    void prepare(int blockSize, double sampleRate)
    {
        matrix.prepare(blockSize, sampleRate);
        for (int i = 0; i < modulesPerKind; ++i)
        {
            lfos[static_cast<std::size_t>(i)]->prepare(sampleRate);
            envelopes[static_cast<std::size_t>(i)]->prepare(blockSize, sampleRate);
        }
        filter.prepare(blockSize, sampleRate);
    }

    // At the start of every block, as the voice does at every render call:
    // the matrix and the LFOs take what changed.
    void beginBlock() noexcept
    {
        matrix.beginBlock();
        for (auto& lfo : lfos)
            lfo->beginBlock();
    }

    // One modulation step: pass 0, the envelopes and LFOs in the voice's
    // order, pass 1.
    void step() noexcept
    {
        matrix.step(0);
        for (int i = 0; i < modulesPerKind; ++i)
        {
            envelopes[static_cast<std::size_t>(i)]->process();
            lfos[static_cast<std::size_t>(i)]->step();
        }
        matrix.step(1);
    }

    ModulationMatrix matrix;
    std::array<std::unique_ptr<Lfo>, modulesPerKind> lfos;
    std::array<std::unique_ptr<Envelope_generator>, modulesPerKind> envelopes;
    Filter filter;
};

} // namespace vost::test
