#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace vost
{

// Map between MIDI controller numbers (0 .. 127) and parameter ids. The synth
// owns two; owners enter controllers while they create their parameters and
// the map never changes afterwards, so reads need no lock. Each controller
// names one id and each id one controller: a new entry replaces an older
// pairing of either.
class MidiControllerMap
{
public:
    // Message thread, during parameter creation.
    void add (int controller, const juce::String& parameterId);

    // Any thread, the audio thread included: no allocation (an empty text or
    // a shared copy of the stored id). Empty when the controller has no entry.
    juce::String getParameterId (int controller) const;

    // Any thread. -1 when the id has no controller.
    int getControllerNumber (const juce::String& parameterId) const;

private:
    std::map<int, juce::String> controllerToId;
    std::map<juce::String, int> idToController;
};

} // namespace vost
