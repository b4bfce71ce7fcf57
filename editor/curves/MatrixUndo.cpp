/*
 * Carries the modulation matrix and the parameters that mirror its selected row from one state to
 * another on behalf of undo and redo. The matrix lives in the processor as a list of sources,
 * while the selected row also appears in the "MM" slot parameters, so a matrix change has to
 * refresh those slots too. The writes made here bypass the undo manager, since they run inside
 * undo steps, and listeners are told last, when matrix and slots agree.
 */
#include "editor/curves/MatrixUndo.h"

#include "plugin/CalveronAudioProcessor.h"

#include <cmath>

namespace vost
{

bool RowSlots::operator== (const RowSlots& other) const noexcept
{
    // Values that went through a parameter's 0 to 1 range may come back slightly changed, so 0.5
    // and 0.50005 count as equal while 0.5 and 0.5002 do not.
    const auto near = [] (const std::array<float, count>& a, const std::array<float, count>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs (a[i] - b[i]) > 1.0e-4f)
                return false;
        return true;
    };
    return near (enable, other.enable) && near (destination, other.destination) && near (intensity, other.intensity);
}

namespace matrixUndo
{

namespace
{
// Slot 0 with "enable" gives "MM0 enable".
juce::String slotId (int slot, const char* name)
{
    return "MM" + juce::String (slot) + " " + name;
}

float realValue (CalveronAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    jassert (parameter != nullptr);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}
} // namespace

// The copy itself is dropped. Pending values join the transaction open at the time of the call, so
// callers that want them kept out of a new step call this before beginning it.
void flushParameterChanges (CalveronAudioProcessor& processor)
{
    // The tree writes pending parameter values into itself (with the undo
    // manager) before it copies its state.
    (void) processor.getValueTreeState()->copyState();
}

// Takes the value in the parameter's own range, not normalised. The null undo manager in the
// property writes is what keeps them out of the history.
void setWithoutUndo (CalveronAudioProcessor& processor, const juce::String& id, float value)
{
    auto& tree = *processor.getValueTreeState();
    auto* parameter = tree.getParameter (id);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;
    static const juce::Identifier idProperty ("id");
    static const juce::Identifier valueProperty ("value");
    auto child = tree.state.getChildWithProperty (idProperty, id);
    // Without a tree entry for the id, the parameter is set directly, which needs the normalised
    // value.
    if (! child.isValid())
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        return;
    }
    // The tree hands its value to the parameter, which notifies the host and
    // the synth. Then the tree holds exactly the value the parameter kept, so
    // the tree's own timer finds nothing to record.
    child.setProperty (valueProperty, value, nullptr);
    if (auto* raw = tree.getRawParameterValue (id))
        child.setProperty (valueProperty, raw->load(), nullptr);
}

RowSlots slotsOf (const ModulationMatrix::ModSource& row)
{
    RowSlots slots;
    // Routes beyond the last slot are left out, and slots without a route keep the defaults of
    // RowSlots.
    const auto routes = juce::jmin (static_cast<int> (row.destinations.size()), RowSlots::count);
    for (int i = 0; i < routes; ++i)
    {
        const auto& route = row.destinations[static_cast<std::size_t> (i)];
        const auto index = static_cast<std::size_t> (i);
        slots.enable[index] = route.enabled ? 1.0f : 0.0f;
        slots.destination[index] = static_cast<float> (route.destination);
        slots.intensity[index] = static_cast<float> (route.intensity);
    }
    return slots;
}

RowSlots currentSlots (CalveronAudioProcessor& processor)
{
    RowSlots slots;
    for (int i = 0; i < RowSlots::count; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        slots.enable[index] = realValue (processor, slotId (i, "enable"));
        slots.destination[index] = realValue (processor, slotId (i, "destination"));
        slots.intensity[index] = realValue (processor, slotId (i, "intensity"));
    }
    return slots;
}

int selectedRow (CalveronAudioProcessor& processor)
{
    // The limit makes the result usable as a row index whatever the parameter holds.
    return juce::jlimit (0, static_cast<int> (ModulationMatrix::lastSelectableRow),
                         static_cast<int> (realValue (processor, "MM row")));
}

void writeSelection (CalveronAudioProcessor& processor, int row, const RowSlots& slots)
{
    // The row has to go first: the slot parameters act on the row selected at that moment, so
    // writing them earlier would put these routes into the previous row.
    setWithoutUndo (processor, "MM row", static_cast<float> (row));
    for (int i = 0; i < RowSlots::count; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        setWithoutUndo (processor, slotId (i, "enable"), slots.enable[index]);
        setWithoutUndo (processor, slotId (i, "destination"), slots.destination[index]);
        setWithoutUndo (processor, slotId (i, "intensity"), slots.intensity[index]);
    }
}

void applyState (CalveronAudioProcessor& processor, int row, const MatrixState& state)
{
    processor.setModulationSources (state);
    // Only the selected row is mirrored in the slots; for another row they must stay as they are.
    // The range check comes first because row also indexes the state.
    if (row >= 0 && row < numSources && row == selectedRow (processor))
        writeSelection (processor, row, slotsOf (state[static_cast<std::size_t> (row)]));
    // The message is synchronous, so listeners have reacted before this returns.
    processor.modulationMatrixChanged.sendSynchronousChangeMessage();
}

} // namespace matrixUndo

V2MatrixUndoableAction::V2MatrixUndoableAction (Sources sourceRow, Destinations routeDestination,
                                                const MatrixState& stateAfter, const MatrixState& stateBefore,
                                                Apply performFunction, Apply undoFunction)
    : source (sourceRow),
      destination (routeDestination),
      newState (stateAfter),
      oldState (stateBefore),
      performFn (std::move (performFunction)),
      undoFn (std::move (undoFunction))
{
}

bool V2MatrixUndoableAction::perform()
{
    // Without a function the action reports failure, and the undo manager does not keep an action
    // whose perform fails.
    if (! performFn)
        return false;
    performFn (source, destination, newState);
    return true;
}

bool V2MatrixUndoableAction::undo()
{
    if (! undoFn)
        return false;
    undoFn (source, destination, oldState);
    return true;
}

// The action holds a reference, so the processor must outlive the undo history that owns the
// action.
V2RowSelectionAction::V2RowSelectionAction (CalveronAudioProcessor& processorToUse, int rowAfter,
                                            const RowSlots& slotsAfter, int rowBefore, const RowSlots& slotsBefore)
    : processor (processorToUse), newRow (rowAfter), newSlots (slotsAfter), oldRow (rowBefore), oldSlots (slotsBefore)
{
}

// Row and slots are written together in both directions, so undo brings back the old row with its
// own slot values rather than those of the new one.
bool V2RowSelectionAction::perform()
{
    matrixUndo::writeSelection (processor, newRow, newSlots);
    processor.modulationMatrixChanged.sendSynchronousChangeMessage();
    return true;
}

bool V2RowSelectionAction::undo()
{
    matrixUndo::writeSelection (processor, oldRow, oldSlots);
    processor.modulationMatrixChanged.sendSynchronousChangeMessage();
    return true;
}

} // namespace vost
