#pragma once

// One voice's modulation (matrix, four envelopes, four LFOs, filter), wired
// and stepped as the voice does, for the threading test and the benchmark.

#include "synth/modulation/Filter.h"
#include "synth/modulation/VoiceModulation.h"

namespace vost::test
{

struct VoiceModulationRig : VoiceModulation
{
    VoiceModulationRig(juce::AudioProcessorValueTreeState& tree, MidiControllerMap& controllers)
    {
        init_parameters(tree, controllers);
        filter.matrix = &matrix;
        filter.init_parameters(&tree, controllers, "FLT1");
    }

    void prepare(int blockSize, double sampleRate)
    {
        VoiceModulation::prepare(blockSize, sampleRate);
        filter.prepare(blockSize, sampleRate);
    }

    Filter filter;
};

} // namespace vost::test
