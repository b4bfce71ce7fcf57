#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vost
{

// Hands the parameter's current value (its default in a fresh tree) to the
// listener's parameterChanged, then registers the listener for its changes.
// Every voice module attaches to its parameters this way, so each instance
// plays what the parameter shows. Message thread, during set-up.
inline void listenFromCurrentValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                   juce::AudioProcessorValueTreeState::Listener& listener)
{
    if (const auto* parameter = tree.getParameter(id))
        listener.parameterChanged(id, parameter->convertFrom0to1(parameter->getValue()));
    tree.addParameterListener(id, &listener);
}

} // namespace vost
