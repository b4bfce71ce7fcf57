/*
 * Checks the store of held notes through its methods and through its internal links. Each note
 * occupies a slot, and the same slots are reached in two ways: from the head along the next links,
 * newest first, and through an order table sorted by note number. The tests add, remove or update
 * notes, read both sequences back and compare them. A shared consistency check then confirms that
 * links, table and count still agree. Channel and note number together identify an entry.
 */
#include "synth/arpeggiator/HeldNotes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vost::HeldNotes;

// Follows the links from the head, so the newest note comes first, the reverse of what oldestFirst
// counts.
std::vector<int> arrivalNotes (const HeldNotes& held)
{
    std::vector<int> notes;
    for (auto slot = held.head; slot != HeldNotes::noEntry; slot = held.entries[slot].next)
        notes.push_back (held.entries[slot].note);
    return notes;
}

// Reads the slots through the order table, which is valid only for its first count places.
std::vector<int> sortedNotes (const HeldNotes& held)
{
    std::vector<int> notes;
    for (int i = 0; i < held.count; ++i)
        notes.push_back (held.entries[held.order[i]].note);
    return notes;
}

// The invariants every operation must keep: the arrival list and the note
// order hold the same `count` slots, and no free slot is linked.
void expectConsistent (const HeldNotes& held)
{
    int linked = 0;
    // The walk gives up once it has passed more slots than exist, so a list linked into a loop
    // fails the count below instead of hanging.
    for (auto slot = held.head; slot != HeldNotes::noEntry && linked <= HeldNotes::capacity; slot = held.entries[slot].next)
    {
        EXPECT_NE (held.entries[slot].note, HeldNotes::freeNote);
        ++linked;
    }
    EXPECT_EQ (linked, held.count);

    // Counts the occupied slots without using the links, which exposes a slot that was unlinked
    // but never freed.
    int used = 0;
    for (int slot = 1; slot <= HeldNotes::capacity; ++slot)
        used += held.entries[slot].note != HeldNotes::freeNote ? 1 : 0;
    EXPECT_EQ (used, held.count);

    // Equal neighbours are allowed, since one note number can be held on several channels.
    for (int i = 1; i < held.count; ++i)
        EXPECT_LE (held.entries[held.order[i - 1]].note, held.entries[held.order[i]].note);
}

TEST (HeldNotes, KeepsArrivalAndNoteOrder)
{
    HeldNotes held;
    held.addNote (0, 60, 100);
    held.addNote (0, 64, 90);
    held.addNote (0, 62, 80);

    EXPECT_EQ (arrivalNotes (held), (std::vector<int> { 62, 64, 60 }));
    EXPECT_EQ (sortedNotes (held), (std::vector<int> { 60, 62, 64 }));
    EXPECT_EQ (held.oldestFirst (0).note, 60);
    EXPECT_EQ (held.oldestFirst (2).note, 62);
    // Slots are taken from the top.
    EXPECT_EQ (held.entries[128].note, 60);
    // 64 took slot 127 in between.
    EXPECT_EQ (held.entries[126].note, 62);
    expectConsistent (held);
}

TEST (HeldNotes, AddingAHeldNoteAgainMovesItToTheNewestPlace)
{
    HeldNotes held;
    held.addNote (0, 60, 100);
    held.addNote (0, 64, 90);
    held.addNote (0, 62, 80);
    // Gives every held note on channel 0 a mod wheel of 99, so the 0 found after adding 64 again
    // proves that its entry was started afresh.
    held.updateController (0, 1, 99);

    held.addNote (0, 64, 50);

    EXPECT_EQ (held.count, 3);
    EXPECT_EQ (arrivalNotes (held), (std::vector<int> { 64, 62, 60 }));
    EXPECT_EQ (sortedNotes (held), (std::vector<int> { 60, 62, 64 }));
    const auto& newest = held.entries[held.head];
    EXPECT_EQ (newest.velocity, 50);
    EXPECT_EQ (newest.modWheel, 0);
    expectConsistent (held);
}

TEST (HeldNotes, SameNoteOnTwoChannelsIsHeldTwiceInArrivalOrder)
{
    HeldNotes held;
    held.addNote (0, 60, 100);
    held.addNote (1, 60, 90);

    ASSERT_EQ (held.count, 2);
    // Both entries have the same note number, so the sorted order falls back on arrival, with
    // channel 0 first.
    EXPECT_EQ (held.entries[held.order[0]].channel, 0);
    EXPECT_EQ (held.entries[held.order[1]].channel, 1);

    held.removeNote (1, 60);
    ASSERT_EQ (held.count, 1);
    EXPECT_EQ (held.entries[held.head].channel, 0);
    expectConsistent (held);
}

TEST (HeldNotes, RemovingANoteThatIsNotHeldChangesNothing)
{
    HeldNotes held;
    held.addNote (0, 60, 100);
    // First the note differs, then only the channel. Neither may remove the held pair.
    held.removeNote (0, 61);
    held.removeNote (1, 60);
    EXPECT_EQ (held.count, 1);
    expectConsistent (held);
}

TEST (HeldNotes, A129thNoteEvictsTheOldest)
{
    HeldNotes held;
    // 128 different pairs fill every slot, with note 0 on channel 0 as the oldest.
    for (int i = 0; i < 128; ++i)
        held.addNote (static_cast<std::uint8_t> (i % 16), static_cast<std::uint8_t> (i), 100);
    ASSERT_EQ (held.count, 128);

    held.addNote (0, 127, 1);   // (0, 127) is not held: note 127 is on channel 15

    EXPECT_EQ (held.count, 128);
    const auto sorted = sortedNotes (held);
    EXPECT_EQ (sorted.front(), 1);   // note 0, the oldest, is gone
    EXPECT_EQ (held.oldestFirst (0).note, 1);
    EXPECT_EQ (held.entries[held.head].note, 127);
    EXPECT_EQ (held.entries[held.head].channel, 0);
    expectConsistent (held);
}

TEST (HeldNotes, StaysConsistentThroughAMixOfAddsAndRemoves)
{
    HeldNotes held;
    unsigned state = 12345;
    // A fixed generator makes the sequence of operations the same on every run, so a failure can
    // be repeated.
    const auto next = [&state] { state = state * 1103515245u + 12345u; return (state >> 16) & 0x7FFF; };

    for (int i = 0; i < 5000; ++i)
    {
        const auto channel = static_cast<std::uint8_t> (next() % 3);
        // 3 channels x 200 notes give 600 pairs for 128 slots. With about two adds to each remove,
        // the store fills up and eviction is exercised as well.
        const auto note = static_cast<std::uint8_t> (next() % 200);   // more pairs than slots
        if (next() % 3 == 0)
            held.removeNote (channel, note);
        else
            held.addNote (channel, note, 64);
    }
    expectConsistent (held);

    held.clear();
    EXPECT_EQ (held.count, 0);
    EXPECT_EQ (held.head, HeldNotes::noEntry);
    // After clearing, this also confirms that every slot was marked free, not just that the count
    // and head were reset.
    expectConsistent (held);
}

TEST (HeldNotes, ControllerReachesHeldNotesOfItsChannelOnly)
{
    HeldNotes held;
    held.addNote (0, 60, 100);
    held.addNote (1, 62, 100);

    // Controllers 1, 74 and 11 are kept as modWheel, timbre and expression.
    held.updateController (0, 1, 127);
    held.updateController (0, 74, 20);
    held.updateController (0, 11, 30);
    held.updateController (0, 7, 99);   // not kept

    const auto& onChannel0 = held.oldestFirst (0);
    EXPECT_EQ (onChannel0.modWheel, 127);
    EXPECT_EQ (onChannel0.timbre, 20);
    EXPECT_EQ (onChannel0.expression, 30);
    EXPECT_EQ (held.oldestFirst (1).modWheel, 0);

    held.addNote (0, 64, 100);   // a new note starts without the controller values
    EXPECT_EQ (held.entries[held.head].modWheel, 0);
}

TEST (HeldNotes, NoteValueReachesOnlyTheHeldPair)
{
    HeldNotes held;
    held.addNote (0, 60, 100);
    held.setNoteValue (0, 60, 3, 0.25f);
    // 61 is not held, so this call must leave the values just given to 60 as they are.
    held.setNoteValue (0, 61, 4, 0.5f);

    const auto& entry = held.entries[held.head];
    EXPECT_EQ (entry.displayState, 3);
    EXPECT_FLOAT_EQ (entry.displayValue, 0.25f);
}

} // namespace
