#include "editor/framework/SourcesRange.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

V2SourcesRange::V2SourcesRange (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                const juce::String& id, const juce::Colour& accentColour)
    : V2ParameterRange (editorToUse, processorToUse, id, 1, accentColour, true, nullptr, {})
{
}

V2SourcesRange::~V2SourcesRange() = default;

void V2SourcesRange::addListener (Listener* listener)
{
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);
}

void V2SourcesRange::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void V2SourcesRange::showMenu()
{
    auto* model = parameter;
    listeners.call ([model] (Listener& l) { l.showSourceManager (true, model); });
}

} // namespace vost

#pragma GCC diagnostic pop
