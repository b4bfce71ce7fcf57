#pragma once

// The source selector of one slot ("model1" .. "model4"): the stepped
// selector showing the slot's source name, whose arrows step through the
// sorted list of sources. A click on the name opens no menu: it asks the
// listeners (the editor roots) to show the source manager for the slot.
//
// Threads: message thread only.

#include "editor/framework/ParameterRange.h"

namespace vost
{

class V2SourcesRange : public V2ParameterRange
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void showSourceManager (bool show, juce::RangedAudioParameter* modelParameter) = 0;
    };

    V2SourcesRange (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor,
                    const juce::String& parameterId, const juce::Colour& accentColour);
    ~V2SourcesRange() override;

    // A listener is added once; null is ignored.
    void addListener (Listener*);
    void removeListener (Listener*);

    // Tells every listener, also right after a press that stepped by dragging.
    void showMenu() override;

private:
    juce::ListenerList<Listener, juce::Array<Listener*>> listeners;
};

} // namespace vost
