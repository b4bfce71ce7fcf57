#pragma once

// The editor's plain undo records: a value (or a pair of values) before and
// after one gesture, and the two callables that apply them. A curve edit, a
// marker move and a found loop are each one of these.
//
// The records own copies of their values; the callables must not capture a
// view by reference or raw pointer. Capture the processor (it owns the undo
// manager, so it outlives every record) or a juce::Component::SafePointer
// checked before use: an undo can run after the editor that made the record
// has been closed.
//
// perform() and undo() return whether there was something to call, as
// juce::UndoManager expects. Records never coalesce.
//
// Threads: message thread only (like juce::UndoManager).

#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>

namespace vost
{

// What a record of T tells the undo manager it weighs.
template <typename T> struct UndoableActionSize;
template <> struct UndoableActionSize<int> { static constexpr int units = 128; };
template <> struct UndoableActionSize<MultiSegmentEnvelopeGenerator::Curve> { static constexpr int units = 160; };

template <typename T>
class V2UndoableAction : public juce::UndoableAction
{
public:
    using Apply = std::function<void (int key, T value)>;

    V2UndoableAction (int keyToUse, T newValueToUse, T oldValueToUse, Apply perform, Apply undo)
        : key (keyToUse),
          newValue (std::move (newValueToUse)),
          oldValue (std::move (oldValueToUse)),
          performFn (std::move (perform)),
          undoFn (std::move (undo))
    {
    }

    bool perform() override
    {
        if (! performFn)
            return false;
        performFn (key, T (newValue));
        return true;
    }

    bool undo() override
    {
        if (! undoFn)
            return false;
        undoFn (key, T (oldValue));
        return true;
    }

    int getSizeInUnits() override { return UndoableActionSize<T>::units; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    const int key;
    const T newValue;
    const T oldValue;

private:
    Apply performFn;
    Apply undoFn;
};

// The same over a pair of values applied together (a loop's start and end).
template <typename T>
class V2UndoableAction2 : public juce::UndoableAction
{
public:
    using Apply = std::function<void (T first, T second)>;

    V2UndoableAction2 (std::pair<T, T> newPairToUse, std::pair<T, T> oldPairToUse, Apply perform, Apply undo)
        : newPair (std::move (newPairToUse)),
          oldPair (std::move (oldPairToUse)),
          performFn (std::move (perform)),
          undoFn (std::move (undo))
    {
    }

    bool perform() override
    {
        if (! performFn)
            return false;
        performFn (newPair.first, newPair.second);
        return true;
    }

    bool undo() override
    {
        if (! undoFn)
            return false;
        undoFn (oldPair.first, oldPair.second);
        return true;
    }

    int getSizeInUnits() override { return 128; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    const std::pair<T, T> newPair;
    const std::pair<T, T> oldPair;

private:
    Apply performFn;
    Apply undoFn;
};

} // namespace vost
