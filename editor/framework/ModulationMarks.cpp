#include "editor/framework/ModulationMarks.h"

#include "editor/shell/CalveronAudioProcessorEditor.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost::modulationMarks
{

Marks compute (const ModulationMatrix::SourceRows& rows)
{
    Marks marks;
    for (const auto& row : rows)
        for (const auto& route : row.destinations)
            if (route.enabled && route.destination > destinationNone && route.destination < numDestinations)
                marks.set (static_cast<std::size_t> (route.destination));
    return marks;
}

void send (CalveronAudioProcessorEditor& editor, const Marks& marks)
{
    for (int destination = destinationNone + 1; destination < numDestinations; ++destination)
    {
        const bool marked = marks.test (static_cast<std::size_t> (destination));
        editor.listeners.call ([destination, marked] (CalveronAudioProcessorEditor::Listener& l) {
            l.modulationDisplayChanged (false, destination, {}, marked);
        });
    }
}

} // namespace vost::modulationMarks

#pragma GCC diagnostic pop
