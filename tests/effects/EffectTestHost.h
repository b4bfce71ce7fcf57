#pragma once

// One effect with its parameters in a tree, and block helpers that run it
// the way the synth does (in place, in blocks of a chosen size).

#include "synth/params/MidiControllerMap.h"
#include "tests/support/ParameterTreeHost.h"

#include <algorithm>
#include <vector>

namespace vost::test
{

struct StereoSignal
{
    std::vector<float> left, right;
};

template <typename Effect>
class EffectTestHost
{
public:
    explicit EffectTestHost (const char* prefixToUse) : prefix (prefixToUse)
    {
        effect.init_parameters (&host.tree, controllers, prefix);
        host.finishCreation();
    }

    // As the host would: a plain value, listeners notified on this thread.
    void set (const char* suffix, float plainValue) { host.setPlainValue (prefix + suffix, plainValue); }
    juce::RangedAudioParameter& parameter (const char* suffix) { return host.parameter (prefix + suffix); }

    StereoSignal processStereo (StereoSignal signal, int blockSize)
    {
        const int length = (int) signal.left.size();
        for (int start = 0; start < length; start += blockSize)
        {
            const int count = std::min (blockSize, length - start);
            effect.processStereo (signal.left.data() + start, signal.right.data() + start,
                                  signal.left.data() + start, signal.right.data() + start, count);
        }
        return signal;
    }

    std::vector<float> processMono (std::vector<float> signal, int blockSize)
    {
        const int length = (int) signal.size();
        for (int start = 0; start < length; start += blockSize)
        {
            const int count = std::min (blockSize, length - start);
            effect.processMono (signal.data() + start, signal.data() + start, count);
        }
        return signal;
    }

    const juce::String prefix;
    ParameterTreeHost host; // before the effect: the effect unregisters from it
    MidiControllerMap controllers;
    Effect effect;
};

} // namespace vost::test
