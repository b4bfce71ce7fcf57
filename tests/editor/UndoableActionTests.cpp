// The plain undo records: what the undo manager applies on perform, undo and
// redo, that two records in one step both come back, and that a record
// without callables reports nothing done.

#include "editor/framework/UndoableAction.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Curve = vost::MultiSegmentEnvelopeGenerator::Curve;

TEST (UndoableAction, AppliesTheNewValueThenTheOldThenTheNewAgain)
{
    juce::UndoManager undo;
    std::map<int, Curve> applied;
    auto apply = [&applied] (int key, Curve value) { applied[key] = std::move (value); };

    // The two curves differ in length, so the size alone tells which was applied last: 3 after
    // perform and redo, 2 after undo.
    Curve before (2), after (3);
    after[1].finalValue = 0.5f;

    undo.beginNewTransaction();
    // The undo manager owns the record from here on and performs it at once, so the map already
    // holds the new curve on the next line.
    ASSERT_TRUE (undo.perform (new vost::V2UndoableAction<Curve> (2, after, before, apply, apply)));
    EXPECT_EQ (applied[2].size(), 3u);
    EXPECT_FLOAT_EQ (applied[2][1].finalValue, 0.5f);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (applied[2].size(), 2u);
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (applied[2].size(), 3u);
}

TEST (UndoableAction, TwoRecordsInOneStepAreNotMergedAndBothComeBack)
{
    juce::UndoManager undo;
    int start = 10, end = 20;
    auto setStart = [&start] (int, int v) { start = v; };
    auto setLoop = [&start, &end] (int s, int e) { start = s; end = e; };

    undo.beginNewTransaction();
    // The second record's old pair { 15, 20 } is the state the first one leaves. Undo must
    // therefore run backwards: the pair puts back 15 and 20, then the single record puts back 10.
    // The other order would end with start at 15.
    undo.perform (new vost::V2UndoableAction<int> (0, 15, 10, setStart, setStart));
    undo.perform (new vost::V2UndoableAction2<int> ({ 30, 40 }, { 15, 20 }, setLoop, setLoop));
    EXPECT_EQ (start, 30);
    EXPECT_EQ (end, 40);

    undo.undo();
    EXPECT_EQ (start, 10);
    EXPECT_EQ (end, 20);
}

TEST (UndoableAction, ARecordWithoutCallablesDoesNothingAndSaysSo)
{
    // Called directly, without an undo manager, so the returned false is the record's own answer.
    vost::V2UndoableAction<int> single (0, 1, 0, {}, {});
    vost::V2UndoableAction2<int> pair ({ 1, 2 }, { 0, 0 }, {}, {});
    EXPECT_FALSE (single.perform());
    EXPECT_FALSE (single.undo());
    EXPECT_FALSE (pair.perform());
    EXPECT_FALSE (pair.undo());
    EXPECT_EQ (single.getSizeInUnits(), 128);
    EXPECT_EQ (vost::V2UndoableAction<Curve> (0, {}, {}, {}, {}).getSizeInUnits(), 160);
}
} // namespace
