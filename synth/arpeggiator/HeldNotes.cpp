/*
 * Holds and frees notes by moving slot numbers rather than entries: an add links a free slot in at
 * the head and inserts its number into the pitch-sorted array, and release undoes both. Adding
 * first frees the slot of an equal pair or, when the table is full, the oldest one, so the search
 * for a free slot that follows finds one. Lookups that may free a slot walk the links, because
 * unlinking needs the predecessor, while controller and display updates scan the slots directly.
 */
#include "synth/arpeggiator/HeldNotes.h"

#include <cassert>
#include <cstring>

namespace vost
{

void HeldNotes::clear()
{
    count = 0;
    head = noEntry;
    for (auto& entry : entries)
        entry = Entry {};
}

void HeldNotes::release (std::uint8_t slot, std::uint8_t previous)
{
    auto& entry = entries[slot];

    if (previous == noEntry)
        head = entry.next;
    else
        entries[previous].next = entry.next;

    for (int i = 0; i < count; ++i)
    {
        if (order[i] == slot)
        {
            // Closes the gap with memmove because the ranges overlap: with slots 5, 3, 9 and slot
            // 3 leaving, one number moves and 5, 9 remain. count must still be the old value here.
            std::memmove (order + i, order + i + 1, static_cast<std::size_t> (count - i - 1));
            break;
        }
    }

    // The channel stays: controller updates keep reaching a freed slot's channel.
    entry.next = noEntry;
    entry.note = freeNote;
    entry.velocity = 0;
    --count;
}

void HeldNotes::addNote (std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    bool replaced = false;
    for (std::uint8_t slot = head, previous = noEntry; slot != noEntry; previous = slot, slot = entries[slot].next)
    {
        if (entries[slot].channel == channel && entries[slot].note == note)
        {
            release (slot, previous);
            replaced = true;
            break;
        }
    }

    // A replaced pair has already given its slot back, so a full table evicts only for a new pair.
    if (! replaced && count == capacity)
    {
        std::uint8_t previous = noEntry;
        std::uint8_t oldest = head;
        while (entries[oldest].next != noEntry)
        {
            previous = oldest;
            oldest = entries[oldest].next;
        }
        release (oldest, previous);
    }

    // Searches downwards, so the first note of an empty table takes slot 128.
    std::uint8_t slot = capacity;
    while (entries[slot].note != freeNote)
        --slot;
    assert (slot != noEntry);

    auto& entry = entries[slot];
    entry = Entry {};
    entry.channel = channel;
    entry.note = note;
    entry.velocity = velocity;
    entry.next = head;
    head = slot;

    int position = 0;
    // Passing equal notes keeps them oldest first: with 60, 64, 64 held, another 64 goes to
    // position 3 and a 62 to position 1.
    while (position < count && entries[order[position]].note <= note)
        ++position;
    std::memmove (order + position + 1, order + position, static_cast<std::size_t> (count - position));
    order[position] = slot;
    ++count;
}

void HeldNotes::removeNote (std::uint8_t channel, std::uint8_t note)
{
    for (std::uint8_t slot = head, previous = noEntry; slot != noEntry; previous = slot, slot = entries[slot].next)
    {
        if (entries[slot].channel == channel && entries[slot].note == note)
        {
            release (slot, previous);
            return;
        }
    }
}

void HeldNotes::updateController (std::uint8_t channel, int controller, std::uint8_t value)
{
    std::uint8_t Entry::*field = nullptr;
    switch (controller)
    {
        case 1:  field = &Entry::modWheel; break;
        case 74: field = &Entry::timbre; break;
        case 11: field = &Entry::expression; break;
        default: return;
    }

    for (auto& entry : entries)
        if (entry.channel == channel)
            entry.*field = value;
}

void HeldNotes::setNoteValue (std::uint8_t channel, std::uint8_t note, std::int32_t state, float value)
{
    for (auto& entry : entries)
    {
        if (entry.channel == channel && entry.note == note)
        {
            entry.displayValue = value;
            entry.displayState = state;
        }
    }
}

const HeldNotes::Entry& HeldNotes::oldestFirst (int position) const
{
    assert (position >= 0 && position < count);
    std::uint8_t slot = head;
    // The links run from newest to oldest, so the position is turned round: of 5 notes, position 0
    // takes 4 steps and position 4 none.
    for (int newer = count - 1 - position; newer > 0; --newer)
        slot = entries[slot].next;
    return entries[slot];
}

} // namespace vost
