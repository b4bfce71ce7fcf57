/*
 * Tells the editor's listeners where the selected matrix row routes to. The object is registered
 * with the preset manager for its lifetime; a loaded preset reaches presetLoaded, which runs
 * refresh, and refresh reads the row parameter, picks that row from the synth and makes one
 * listener call per route.
 */
#include "editor/framework/ModulationDisplayStandIn.h"

#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

ModulationDisplayStandIn::ModulationDisplayStandIn (CalveronAudioProcessorEditor& editorToUse,
                                                    CalveronAudioProcessor& processorToUse)
    : editor (editorToUse), processor (processorToUse)
{
    if (processor.presetManager != nullptr)
        processor.presetManager->addListener (this);
}

ModulationDisplayStandIn::~ModulationDisplayStandIn()
{
    if (processor.presetManager != nullptr)
        processor.presetManager->removeListener (this);
}

void ModulationDisplayStandIn::presetLoaded()
{
    refresh();
}

void ModulationDisplayStandIn::refresh()
{
    if (processor.synth == nullptr)
        return;
    auto* rowParameter = processor.getValueTreeState()->getParameter ("MM row");
    if (rowParameter == nullptr)
        return;
    // The parameter holds a normalised value; converting it gives the row number, and the cast
    // drops any fraction. A row outside the list ends the call with nothing sent.
    const int row = static_cast<int> (rowParameter->convertFrom0to1 (rowParameter->getValue()));
    const auto rows = processor.synth->getModulationSources();
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return;
    for (const auto& route : rows[static_cast<std::size_t> (row)].destinations)
    {
        const int destination = route.destination;
        const bool modulated = route.enabled;
        editor.listeners.call ([destination, modulated] (CalveronAudioProcessorEditor::Listener& l) {
            l.modulationDisplayChanged (false, destination, {}, modulated);
        });
    }
}

} // namespace vost

#pragma GCC diagnostic pop
