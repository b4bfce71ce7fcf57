#pragma once

// A fixed table of up to 128 held notes, each keyed by (channel, note), kept
// in two orders at once: arrival order (a list linked through `next`, newest
// first from `head`) and ascending note order (`order`). A plain value type
// without pointers or allocation, so it can live inside its owner and be
// reset by clearing.
//
// Threads: none inside the table. An owner that touches its table from more
// than one thread serialises those calls itself (the arpeggiator uses its
// table on the audio thread only).
//
// Invariants: following `next` from `head` visits exactly the `count` held
// entries, newest first; the held entries are exactly those with
// note != freeNote among slots 1 .. 128; order[0 .. count - 1] lists the same
// slots by ascending note number (unsigned), equal numbers oldest first; a
// (channel, note) pair is held at most once.

#include <cstdint>

namespace vost
{

class HeldNotes
{
public:
    static constexpr int capacity = 128;
    // Slot 0 is never used for a note: as a link it means "no entry".
    static constexpr std::uint8_t noEntry = 0;
    static constexpr std::uint8_t freeNote = 255;

    struct Entry
    {
        std::uint8_t channel = 0;        // the caller's channel numbering
        std::uint8_t note = freeNote;    // freeNote marks a free slot
        std::uint8_t velocity = 0;
        std::uint8_t modWheel = 0;       // last controller 1 value of the note's channel
        std::uint8_t timbre = 0;         // last controller 74 value of the note's channel
        std::uint8_t expression = 0;     // last controller 11 value of the note's channel
        float displayValue = 0.0f;       // free for the owner (setNoteValue)
        std::int32_t displayState = 0;   // free for the owner (setNoteValue)
        std::uint8_t reserved[8] = {};   // further per-note storage, zeroed on add
        std::uint8_t next = noEntry;     // next older entry in arrival order
    };

    HeldNotes() = default;

    // Empties the table.
    void clear();

    // Holds (channel, note) as the newest note. A pair already held is removed
    // first (so it moves to the newest place with the new velocity and cleared
    // controller values); with 128 notes held the oldest is evicted first.
    void addNote (std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);

    // Releases (channel, note); a pair that is not held changes nothing.
    void removeNote (std::uint8_t channel, std::uint8_t note);

    // Controller 1, 74 or 11 sets modWheel, timbre or expression of every
    // entry (free ones included) on that channel; other numbers are ignored.
    void updateController (std::uint8_t channel, int controller, std::uint8_t value);

    // Sets the display pair of every entry keyed (channel, note).
    void setNoteValue (std::uint8_t channel, std::uint8_t note, std::int32_t state, float value);

    // The held entry at `position` of arrival order counted from the oldest
    // (0 = oldest). position must lie in 0 .. count - 1.
    const Entry& oldestFirst (int position) const;

    // Read directly by the owners.
    std::uint8_t count = 0;                  // 0 .. 128
    Entry entries[capacity + 1];             // slots 1 .. 128; slot 0 unused
    std::uint8_t head = noEntry;             // newest entry, noEntry when empty
    std::uint8_t order[capacity] = {};       // slots by ascending note number

private:
    // Unlinks the held slot whose arrival-list predecessor is `previous`
    // (noEntry when it is the head), drops it from `order` and frees it.
    void release (std::uint8_t slot, std::uint8_t previous);
};

} // namespace vost
