#pragma once

#include "ribbon/RibbonSpinLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// The scale pitches a finger is drawn toward. Pitch classes 0 <= p < 12 in
// rising order, each with a weight (2, 3 or 4) and a decaying activity that
// the renderer shows. Indices beyond count run across octaves (pitchAt).
struct RibbonSnapTable
{
    static constexpr int capacity = 1024;

    int32_t count = 0;
    std::array<float, capacity> pitches {};
    std::array<int32_t, capacity> weights {};
    std::array<float, capacity> activity {};

    void clear() noexcept { count = 0; }

    // Adds pitch modulo 12 in sorted order; a pitch within 1e-8 of an entry
    // only replaces that entry's weight. Every activity restarts at 1 / weight.
    void addPitch(int weight, float pitch) noexcept;

    // Entry index modulo count, moved by whole octaves: index -count is the
    // lowest pitch one octave down. 0 for an empty table.
    float pitchAt(int index) const noexcept;

    // The table pitch nearest to pitch - 0.5 (the centre of the note cell that
    // starts at pitch), searched one octave to each side; the lowest index
    // wins a tie. An empty table returns pitch unchanged and leaves index.
    float findNearest(float pitch, int& index) const noexcept;
};

// Turns a finger's position on the touch surface into a fractional note, a
// row and an expression value, drawn toward the scale while snapping is on.
// The surface is a stack of rows, each `width` semitones wide, each row a
// fourth above the one below.
//
// Threads: updateTouch, releaseTouch, reset, setTouchVelocity and
// decaySnapWeights run on the message thread. The plain setters may run on
// any thread (each value is one atomic, read once per update). The render
// thread reads touches and walks the frets; it gets consistent copies taken
// under `lock`, which updateTouch and every snap-table change also hold. The
// audio thread never waits on that lock (see requestSnapTableRefill).
class RibbonPitchMapper
{
public:
    static constexpr int maxFingers = 16;
    static constexpr int maxRows = 16;

    // One finger's mapping (floats in semitones or 0..1 surface units).
    struct Touch
    {
        float x = 0, y = 0;             // 0..1, y grows upward
        float snappedX = 0, snappedY = 0; // where the sounding pitch lies, for drawing
        int32_t active = 0;             // 1 while the finger is down
        int32_t moving = 0;             // 0 for the down, 1 for moves
        int32_t timeMs = 0;             // millisecond counter of the event; carried only
        int32_t row = 0, previousRow = 0;
        float expression = 0;           // 0..1 height inside the row (mirrored after a row change)
        float velocity = 0;             // 0..1, written by the router
        float surfacePitch = 0;         // width * x + row offset
        float note = 0;                 // the fractional note that sounds
        float pitch = 0;                // surfacePitch + base note
        float target = 0;               // snap target pitch
    };

    // Called with the new base note after an automatic octave shift, on the
    // thread that ran updateTouch, outside the mapper's lock (so it may call
    // back into the mapper and the scale). Must not be empty.
    using OctaveCallback = std::function<void(int newBaseNote)>;

    // Refills the snap table under the mapper's lock; registered by the
    // object that owns the scale (RibbonScale).
    using SnapTableFiller = void (*)(void* owner, RibbonSnapTable& table);

    explicit RibbonPitchMapper(OctaveCallback octaveChanged);

    RibbonPitchMapper(const RibbonPitchMapper&) = delete;
    RibbonPitchMapper& operator=(const RibbonPitchMapper&) = delete;

    // Message thread: clears the 16 touch records and recomputes the row
    // offsets (row sizes stay).
    void reset();

    // Message thread: maps one down (moving 0) or move (moving 1) of a finger
    // 0..15 at x, y in 0..1. Returns a copy of the finger's updated record;
    // a finger outside 0..15 gives an empty record and changes nothing.
    Touch updateTouch(int finger, int moving, int timeMs, float x, float y);

    // Message thread: the finger is up (its record stays, inactive).
    void releaseTouch(int finger);

    // Any thread but the audio thread: a consistent copy of a finger's record.
    Touch getTouch(int finger);

    // Message thread: the router stores the velocity it played the finger with.
    void setTouchVelocity(int finger, float velocity);

    void setSnapEnabled(int flag) noexcept { snapEnabled.store(flag, std::memory_order_relaxed); }
    int isSnapEnabled() const noexcept { return snapEnabled.load(std::memory_order_relaxed); }
    // Fraction 0..1 of the remaining distance to the snap target covered per move.
    void setSnapRate(float rate) noexcept { snapRate.store(rate, std::memory_order_relaxed); }
    float getSnapRate() const noexcept { return snapRate.load(std::memory_order_relaxed); }
    void setAutoOctave(int flag) noexcept { autoOctave.store(flag, std::memory_order_relaxed); }
    int isAutoOctave() const noexcept { return autoOctave.load(std::memory_order_relaxed); }
    // Number of rows, 1..16.
    void setHeight(float rows) noexcept { height.store(rows, std::memory_order_relaxed); }
    float getHeight() const noexcept { return height.load(std::memory_order_relaxed); }
    // Semitones across one row.
    void setWidth(float notes) noexcept { width.store(notes, std::memory_order_relaxed); }
    float getWidth() const noexcept { return width.load(std::memory_order_relaxed); }

    // Message thread: row 0..15 spans size semitones up to the next row.
    void setRowSize(int row, float size);
    float getRowSize(int row);

    // Base note (MIDI note at the left edge of row 0) for new fingers.
    int getBaseNote() const noexcept { return baseNote.load(std::memory_order_relaxed); }
    // Octave and root-note changes: also re-arms the auto-octave reference,
    // so the next down of the reference finger starts a fresh comparison.
    void resetBaseNote(int note) noexcept;
    // Base-note parameter changes: the base only.
    void setBaseNote(int note) noexcept { baseNote.store(note, std::memory_order_relaxed); }

    // Unsnapped pitch at a surface position: width * x + row offset + base.
    float pitchAt(float x, float y);

    // Message thread, once per router tick: fades the snap activity.
    void decaySnapWeights();

    // Render thread: walks every scale pitch of every row. begin takes a
    // consistent copy of the table and the layout; nextFret gives the pitch
    // relative to the base, the surface position (x left of a row's start is
    // negative), the entry's weight and activity and the entry index, and
    // returns false once the walk has left the top row.
    void beginFretIteration();
    bool nextFret(float& pitch, float& x, float& y, int& weight, float& activity, int& entry);

    // Snap-table owner interface. The filler is called under the lock; the
    // refill request never waits: it refills at once when the lock is free,
    // else the thread holding the lock refills before it lets go, so every
    // reader under the lock sees the latest table. Safe on any thread,
    // the audio thread included.
    void setSnapTableFiller(SnapTableFiller filler, void* owner);
    void requestSnapTableRefill() noexcept;

    // Runs reader(const RibbonSnapTable&) under the lock, after any pending
    // refill. Any thread but the audio thread.
    template <typename Reader>
    void readSnapTable(Reader&& reader)
    {
        ScopedLock scoped(*this);
        reader(static_cast<const RibbonSnapTable&>(snapTable));
    }

private:
    class ScopedLock
    {
    public:
        explicit ScopedLock(RibbonPitchMapper& m) : mapper(m) { mapper.lockAndRefill(); }
        ~ScopedLock() { mapper.refillAndUnlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        RibbonPitchMapper& mapper;
    };

    void lockAndRefill() noexcept;
    void refillAndUnlock() noexcept;
    void refillIfPending() noexcept;
    void recomputeRowOffsets() noexcept;

    // Guarded by lock.
    RibbonSnapTable snapTable;
    float referenceNote = 47.0f;            // last note of the reference finger
    int32_t referenceFinger = -1;           // the finger that went down last
    std::array<float, maxFingers> fingerBase {};  // base note each finger went down with
    std::array<float, maxFingers> snapOffset {};  // per finger, added to the raw pitch
    std::array<float, maxRows> rowSize {};
    std::array<float, maxRows> rowOffset {};      // start of each row above the base
    std::array<Touch, maxFingers> touches {};
    SnapTableFiller snapTableFiller = nullptr;
    void* snapTableOwner = nullptr;

    RibbonSpinLock lock;
    std::atomic<bool> refillPending { false };

    std::atomic<float> snapRate { 0.1f };
    std::atomic<float> height { 3.0f };
    std::atomic<float> width { 5.0f };
    std::atomic<int32_t> baseNote { 47 };
    std::atomic<int32_t> autoOctave { 1 };
    std::atomic<bool> rearm { false };
    std::atomic<int32_t> snapEnabled { 1 };

    OctaveCallback octaveChanged;

    // Fret walk, render thread only: a copy taken by beginFretIteration.
    struct FretWalk
    {
        int index = 0;
        float rowPosition = 0.5f;
        float offset = 0.5f;
        int baseNote = 0;
        float width = 5.0f, height = 3.0f;
        std::array<float, maxRows> rowSize {};
        RibbonSnapTable table;
    };
    FretWalk fretWalk;
};
