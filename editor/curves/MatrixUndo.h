#pragma once

// Undo of the modulation matrix. Adding or removing a route is one undo step
// (V2MatrixUndoableAction) that holds the whole matrix before and after the
// change and applies one or the other through the processor; a row selection
// ("MM row" and the row's five slot parameters) is a step of its own kind
// (V2RowSelectionAction), so undo and redo always put the row back before
// the slot values that belong to it.
//
// The records hold their states and the processor (which owns the undo
// manager, so it outlives them), never a view: after applying a state they
// tell the processor's modulationMatrixChanged, which reaches whichever
// matrix editor is open then, or none. Undo after the editor was closed and
// opened again therefore works and touches no destroyed component.
//
// The slot parameters these records write change without undo steps of
// their own (matrixUndo::setWithoutUndo): the records are the steps.
//
// Threads: message thread only.

#include "synth/modulation/ModulationMatrix.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>

class CalveronAudioProcessor;

namespace vost
{

using MatrixState = ModulationMatrix::SourceRows;

// The real values of the five slot parameters "MM0" .. "MM4" (enable,
// destination, intensity).
struct RowSlots
{
    static constexpr int count = 5;
    std::array<float, count> enable {};
    std::array<float, count> destination {};
    std::array<float, count> intensity {};

    // Equal within what a parameter's normalised round trip changes.
    bool operator== (const RowSlots& other) const noexcept;
    bool operator!= (const RowSlots& other) const noexcept { return ! (*this == other); }
};

namespace matrixUndo
{

// Parameter changes the parameter tree has not written into the undo
// history yet (it does so on a timer) go there now, into the transaction
// open now, so they never land in a later step.
void flushParameterChanges (CalveronAudioProcessor& processor);

// Sets a parameter to a real value, notifying the host and the synth,
// without adding anything to the undo history.
void setWithoutUndo (CalveronAudioProcessor& processor, const juce::String& id, float realValue);

// The slots of a row: its routes in order; beyond them off, "None", 0.
RowSlots slotsOf (const ModulationMatrix::ModSource& row);
// The slot parameters' current values.
RowSlots currentSlots (CalveronAudioProcessor& processor);
// The row "MM row" names.
int selectedRow (CalveronAudioProcessor& processor);

// "MM row" first, then the fifteen slot parameters, without undo steps.
void writeSelection (CalveronAudioProcessor& processor, int row, const RowSlots& slots);

// Every voice takes the state; when row is the selected row its slot
// parameters follow the state; then modulationMatrixChanged is told.
void applyState (CalveronAudioProcessor& processor, int row, const MatrixState& state);

} // namespace matrixUndo

// One route added or removed.
class V2MatrixUndoableAction : public juce::UndoableAction
{
public:
    using Apply = std::function<void (Sources, Destinations, MatrixState)>;

    // Two full copies of the matrix: the size the undo manager counts.
    static constexpr int sizeInUnits = 31216;

    V2MatrixUndoableAction (Sources source, Destinations destination, const MatrixState& newState,
                            const MatrixState& oldState, Apply performFn, Apply undoFn);

    // False when the function is empty; else applies newState (oldState).
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return sizeInUnits; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    const Sources source;
    const Destinations destination;
    const MatrixState newState;
    const MatrixState oldState;

private:
    Apply performFn;
    Apply undoFn;
};

// A row selection: "MM row" and the row's slots, and what they held before.
class V2RowSelectionAction : public juce::UndoableAction
{
public:
    V2RowSelectionAction (CalveronAudioProcessor& processor, int newRow, const RowSlots& newSlots, int oldRow,
                          const RowSlots& oldSlots);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return static_cast<int> (sizeof (*this)); }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

private:
    CalveronAudioProcessor& processor;
    const int newRow;
    const RowSlots newSlots;
    const int oldRow;
    const RowSlots oldSlots;
};

} // namespace vost
