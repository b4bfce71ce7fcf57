/*
 * Maps touch positions to fractional notes drawn toward the pitches of a scale. updateTouch finds
 * the row and raw pitch, asks the snap table for the nearest scale pitch, moves the finger's snap
 * offset toward it, then applies octave shifts and range folds before storing the record. Touch
 * records, the snap table and row sizes share one spin lock, taken through ScopedLock, which runs
 * a pending table refill on entry and exit. The fret walk copies table and layout once in
 * beginFretIteration, which must come before nextFret, so the steps run without the lock.
 */
#include "ribbon/RibbonPitchMapper.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float semitonesPerOctave = 12.0f;
// From 1 upward neighbouring floats lie further apart than this, so there the test amounts to
// exact equality.
constexpr float samePitchTolerance = 1e-8f;
// Semitones from one row to the next: rows are tuned in fourths.
constexpr float defaultRowSize = 5.0f;
// A jump of more than a tritone (plus a little) from the reference note moves
// the base note by an octave.
constexpr float autoOctaveThreshold = 6.5f;
// Lowest and highest base note an automatic octave shift may reach.
constexpr int lowestShiftedBase = 0, highestShiftedBase = 96;
// Fractional notes cover note cells -0.5 .. 127.5.
constexpr float lowestNote = -0.5f, noteCeiling = 127.5f;
// Far beyond any reachable note; keeps the range fold bounded for absurd input.
constexpr float foldLimit = 10000.0f;
// Added to an entry's activity on each down or move that finds it nearest, whether or not snapping
// is on.
constexpr float activityPerSnap = 0.25f;

// C++ remainders take the sign of the dividend: -1 % 7 is -1, which becomes 6, a valid table
// index.
int positiveModulo(int value, int divisor) noexcept
{
    const int remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// Positions arrive normalised; anything else (NaN included) is pulled into 0..1.
float clampUnit(float value) noexcept
{
    return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// The row a row position (in rows, from the bottom) lies in, kept inside the
// row table; limited before the conversion so no value is out of int range.
int rowIndex(float rowPosition) noexcept
{
    // Written as a negation so that NaN, which fails every comparison, also lands in row 0.
    if (! (rowPosition >= 0.0f))
        return 0;
    return (int) std::min(rowPosition, (float) (RibbonPitchMapper::maxRows - 1));
}
} // namespace

//==============================================================================
void RibbonSnapTable::addPitch(int weight, float pitch) noexcept
{
    float p = std::fmod(pitch, semitonesPerOctave);
    if (p < 0.0f)
        p += semitonesPerOctave;

    for (int i = 0; i < count; ++i)
    {
        if (std::fabs(pitches[(size_t) i] - p) < samePitchTolerance)
        {
            // The early return leaves the entry's activity as it was; only a new entry restarts
            // the activities below.
            weights[(size_t) i] = weight;
            return;
        }
    }

    if (count >= capacity)
        return;

    // Append, then swap downward until the order holds. Activity is not swapped along because it
    // is recomputed for every entry afterwards.
    int i = count;
    pitches[(size_t) i] = p;
    weights[(size_t) i] = weight;
    while (i > 0 && pitches[(size_t) i - 1] > pitches[(size_t) i])
    {
        std::swap(pitches[(size_t) i - 1], pitches[(size_t) i]);
        std::swap(weights[(size_t) i - 1], weights[(size_t) i]);
        --i;
    }
    ++count;

    for (int k = 0; k < count; ++k)
        activity[(size_t) k] = weights[(size_t) k] > 0 ? 1.0f / (float) weights[(size_t) k] : 0.0f;
}

float RibbonSnapTable::pitchAt(int index) const noexcept
{
    if (count <= 0)
        return 0.0f;

    // Floor rather than integer division, so negative indices fall into the octave below: with 7
    // entries, index -1 gives octave -1 and entry 6, which is pitches[6] - 12.
    const float octave = std::floor((float) index / (float) count);
    return octave * semitonesPerOctave + pitches[(size_t) positiveModulo(index, count)];
}

float RibbonSnapTable::findNearest(float pitch, int& index) const noexcept
{
    // A non-finite pitch must leave here, because the conversion to int below is undefined for it.
    if (count <= 0 || ! std::isfinite(pitch))
        return pitch;

    // Index of the lowest entry in the octave holding pitch. Searching count entries to both sides
    // also covers neighbours across the octave boundary, such as a root just above a pitch of
    // 11.9.
    const int centre = (int) (std::floor(pitch / semitonesPerOctave) * (float) count);
    const float cellCentre = pitch - 0.5f;
    float bestDistance = 48.0f;
    int bestIndex = centre;
    for (int i = centre - count; i <= centre + count; ++i)
    {
        const float distance = std::fabs(cellCentre - pitchAt(i));
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestIndex = i;
        }
    }
    index = bestIndex;
    return pitchAt(bestIndex);
}

//==============================================================================
RibbonPitchMapper::RibbonPitchMapper(OctaveCallback callback)
    : octaveChanged(std::move(callback))
{
    // The offsets are derived from the sizes, so the sizes have to be filled first.
    rowSize.fill(defaultRowSize);
    recomputeRowOffsets();
}

void RibbonPitchMapper::lockAndRefill() noexcept
{
    lock.lock();
    refillIfPending();
}

void RibbonPitchMapper::refillAndUnlock() noexcept
{
    // Catches requests whose try_lock failed while the lock was held. One that arrives between
    // this check and the unlock stays pending, and the next lockAndRefill serves it.
    refillIfPending();
    lock.unlock();
}

void RibbonPitchMapper::refillIfPending() noexcept
{
    // The flag is cleared before the filler runs, so a request made during the fill sets it again
    // and is not lost. The exchange comes first in the condition, so a request without a
    // registered filler is used up with no effect.
    if (refillPending.exchange(false, std::memory_order_acq_rel) && snapTableFiller != nullptr)
        snapTableFiller(snapTableOwner, snapTable);
}

void RibbonPitchMapper::setSnapTableFiller(SnapTableFiller filler, void* owner)
{
    // Registering does not fill the table by itself; the owner has to request a refill afterwards.
    ScopedLock scoped(*this);
    snapTableFiller = filler;
    snapTableOwner = owner;
}

void RibbonPitchMapper::requestSnapTableRefill() noexcept
{
    // The flag must be set before try_lock: if the lock is taken, its holder or the next one finds
    // the request. The release order makes data written before the request visible to the thread
    // that fills.
    refillPending.store(true, std::memory_order_release);
    if (lock.try_lock())
        refillAndUnlock();
}

void RibbonPitchMapper::recomputeRowOffsets() noexcept
{
    // rowOffset[k] is the sum of rowSize[1] to rowSize[k], so rowSize[0] has no part in it. The
    // default size of 5 gives 0, 5, 10, 15 and so on.
    rowOffset[0] = 0.0f;
    for (size_t k = 1; k < rowOffset.size(); ++k)
        rowOffset[k] = rowOffset[k - 1] + rowSize[k];
}

void RibbonPitchMapper::reset()
{
    ScopedLock scoped(*this);
    // Finger bases, snap offsets and the auto-octave reference are not cleared; the next down sets
    // the base and offset of its own finger.
    touches.fill(Touch {});
    recomputeRowOffsets();
}

void RibbonPitchMapper::setRowSize(int row, float size)
{
    if (row < 0 || row >= maxRows)
        return;

    ScopedLock scoped(*this);
    rowSize[(size_t) row] = size;
    recomputeRowOffsets();
}

float RibbonPitchMapper::getRowSize(int row)
{
    if (row < 0 || row >= maxRows)
        return 0.0f;

    ScopedLock scoped(*this);
    return rowSize[(size_t) row];
}

void RibbonPitchMapper::resetBaseNote(int note) noexcept
{
    baseNote.store(note, std::memory_order_relaxed);
    rearm.store(true, std::memory_order_relaxed);
}

float RibbonPitchMapper::pitchAt(float x, float y)
{
    const int row = rowIndex(y * getHeight());
    ScopedLock scoped(*this);
    // Uses the current base, not the one a held finger went down with, and includes no snap
    // offset.
    return getWidth() * x + rowOffset[(size_t) row] + (float) getBaseNote();
}

RibbonPitchMapper::Touch RibbonPitchMapper::updateTouch(int finger, int moving, int timeMs, float x, float y)
{
    if (finger < 0 || finger >= maxFingers)
        return {};

    x = clampUnit(x);
    y = clampUnit(y);
    const float rows = getHeight();
    const float notes = getWidth();
    const auto f = (size_t) finger;

    bool octaveShifted = false;
    int shiftedBase = 0;
    Touch result;
    {
        ScopedLock scoped(*this);
        Touch& touch = touches[f];

        // Expression: the height inside the row the finger was in before this
        // update, mirrored or wrapped into 0..1 after a change of row.
        const int previousRow = touch.row;
        const float rowPosition = rows * y;
        float expression = y < 1.0f ? rowPosition - (float) previousRow : 1.0f;
        // Going up from row 0 to row position 1.3 gives 1.3, then -0.3, then 0.7 (mirrored). Going
        // down from row 1 to 0.8 gives -0.2, then 0.8 (wrapped).
        if (expression > 1.0f)
            expression = 1.0f - expression;
        if (expression < 0.0f)
            expression = 1.0f + expression;
        // At y = 1 the row position equals the row count, one past the top: with 3 rows it is 3,
        // so the top row, 2, is chosen explicitly.
        const int row = y >= 1.0f ? rowIndex(std::floor(rows) - 1.0f) : rowIndex(rowPosition);

        touch.previousRow = previousRow;
        touch.row = row;
        touch.expression = expression;
        touch.surfacePitch = notes * x + rowOffset[(size_t) row];
        touch.x = x;
        touch.y = y;
        touch.active = 1;
        touch.moving = moving;
        touch.timeMs = timeMs;

        // A finger keeps the base it went down with; a new finger takes the
        // current base and becomes the auto-octave reference.
        int base = 0;
        if (moving != 0)
        {
            base = (int) fingerBase[f];
        }
        else
        {
            referenceFinger = finger;
            base = getBaseNote();
            fingerBase[f] = (float) base;
        }
        touch.pitch = touch.surfacePitch + (float) base;

        int targetIndex = 0;
        touch.target = snapTable.findNearest(touch.pitch, targetIndex);
        // The check also keeps the modulo from dividing by zero on an empty table.
        if (snapTable.count > 0)
            snapTable.activity[(size_t) positiveModulo(targetIndex, snapTable.count)] += activityPerSnap;
        const float delta = touch.target - touch.pitch;

        // A down lands on the target while snapping is on (else on the cell
        // centre); moves glide toward it at the snap rate.
        if (moving == 0)
            snapOffset[f] = isSnapEnabled() != 0 ? delta : -0.5f;
        else
            snapOffset[f] += (delta - snapOffset[f]) * getSnapRate();
        // Example: a down at pitch 60.3 with target 60 has offset -0.3 and sounds 60. A move to
        // 60.8 with the same target has delta -0.8; at rate 0.1 the offset becomes -0.35 and the
        // note 60.45.
        float note = touch.pitch + snapOffset[f];

        if (finger == referenceFinger)
        {
            // Taking the new note as reference makes the distance below 0, so the first down after
            // resetBaseNote cannot shift the octave.
            if (moving == 0 && rearm.load(std::memory_order_relaxed))
            {
                referenceNote = note;
                rearm.store(false, std::memory_order_relaxed);
            }

            int newBase = getBaseNote();
            if (isAutoOctave() != 0)
            {
                // Example: with reference 55 and base 47, a down at 62 is 7 away, so the base
                // drops to 35 and the note to 50. Exactly 6.5 upward does not shift, exactly 6.5
                // downward does.
                const float distance = note - referenceNote;
                if (distance > autoOctaveThreshold)
                {
                    // Tested before subtracting so the shared base stops at 0: 12 and anything
                    // lower give 0. The upward case likewise stops at 96, reached from 84.
                    newBase = newBase <= 11 ? lowestShiftedBase : newBase - 12;
                    base -= 12;
                    note -= 12.0f;
                    octaveShifted = true;
                    shiftedBase = newBase;
                }
                else if (distance <= -autoOctaveThreshold)
                {
                    newBase = newBase >= 85 ? highestShiftedBase : newBase + 12;
                    base += 12;
                    note += 12.0f;
                    octaveShifted = true;
                    shiftedBase = newBase;
                }
            }

            // Keep the reference note inside the MIDI range and the base at or
            // above 0, by whole octaves.
            if (std::fabs(note) < foldLimit)
            {
                while (note < lowestNote)
                {
                    note += 12.0f;
                    newBase += 12;
                    base += 12;
                }
                while (note >= noteCeiling)
                {
                    note -= 12.0f;
                    newBase -= 12;
                    base -= 12;
                }
            }
            if (newBase < 0)
            {
                // Division rounded up to whole octaves: -1 and -12 need one, -13 needs two. The
                // long long constant keeps the subtraction from overflowing for a very low base.
                const int octaves = (int) ((11LL - newBase) / 12);
                note += 12.0f * (float) octaves;
                newBase += 12 * octaves;
                base += 12 * octaves;
            }
            baseNote.store(newBase, std::memory_order_relaxed);
            // Updated on every down and move, so the next distance is measured from the last note,
            // not from the down. A slow slide over many semitones therefore causes no octave
            // shift.
            referenceNote = note;
        }

        fingerBase[f] = (float) base;
        // The unsnapped offset of -0.5 leaves x unchanged; with width 5, an offset of -0.3 moves
        // it right by 0.04.
        touch.snappedX = x + (snapOffset[f] + 0.5f) / notes;
        touch.snappedY = y;
        touch.note = note;
        result = touch;
    }

    // The result was copied before this call, so changes the callback makes to the mapper do not
    // show in it. Range folds alone do not trigger the callback.
    if (octaveShifted && octaveChanged)
        octaveChanged(shiftedBase);

    return result;
}

void RibbonPitchMapper::releaseTouch(int finger)
{
    if (finger < 0 || finger >= maxFingers)
        return;

    ScopedLock scoped(*this);
    // The row stays in the record, and the finger's next updateTouch reads it as the previous row.
    touches[(size_t) finger].active = 0;
}

RibbonPitchMapper::Touch RibbonPitchMapper::getTouch(int finger)
{
    if (finger < 0 || finger >= maxFingers)
        return {};

    ScopedLock scoped(*this);
    return touches[(size_t) finger];
}

void RibbonPitchMapper::setTouchVelocity(int finger, float velocity)
{
    if (finger < 0 || finger >= maxFingers)
        return;

    ScopedLock scoped(*this);
    // updateTouch never writes the velocity, so it lasts until the next call here or a reset.
    touches[(size_t) finger].velocity = velocity;
}

void RibbonPitchMapper::decaySnapWeights()
{
    ScopedLock scoped(*this);
    const int count = snapTable.count;
    if (count <= 0)
        return;

    // Fades faster for small tables: 7 entries keep 6/7 per call, a single entry drops to 0 at
    // once. The weights themselves do not change.
    const float factor = (float) (count - 1) / (float) count;
    for (int i = 0; i < count; ++i)
        snapTable.activity[(size_t) i] *= factor;
}

void RibbonPitchMapper::beginFretIteration()
{
    FretWalk& walk = fretWalk;
    walk.index = 0;
    walk.rowPosition = 0.5f;
    walk.offset = 0.5f;
    walk.baseNote = getBaseNote();
    walk.width = getWidth();
    walk.height = getHeight();

    ScopedLock scoped(*this);
    const int count = snapTable.count;
    walk.table.count = count;
    std::copy_n(snapTable.pitches.begin(), count, walk.table.pitches.begin());
    std::copy_n(snapTable.weights.begin(), count, walk.table.weights.begin());
    std::copy_n(snapTable.activity.begin(), count, walk.table.activity.begin());
    walk.rowSize = rowSize;
    // Starting an octave below index 0 also yields frets left of the first row's edge, with
    // negative x.
    walk.index = -count;
}

bool RibbonPitchMapper::nextFret(float& pitch, float& x, float& y, int& weight, float& activity, int& entry)
{
    FretWalk& walk = fretWalk;
    const int count = walk.table.count;
    // The output arguments are left untouched when the table is empty.
    if (count <= 0)
        return false;

    float p = walk.table.pitchAt(walk.index) - (float) walk.baseNote;
    // A fret past the right edge moves the walk up a row. With width and row size 5, the offset
    // goes from 0.5 to -4.5, so a fret at pitch 5 lies at x = 0.1 in the second row.
    if (p + walk.offset > walk.width)
    {
        walk.offset -= walk.rowSize[(size_t) rowIndex(walk.rowPosition)];
        walk.rowPosition += 1.0f;
        walk.index -= (int) walk.width;
        p -= walk.width;
    }

    pitch = p;
    x = (p + walk.offset) / walk.width;
    y = walk.rowPosition / walk.height;
    entry = positiveModulo(walk.index, count);
    weight = walk.table.weights[(size_t) entry];
    activity = walk.table.activity[(size_t) entry];
    ++walk.index;
    // Row centres with 3 rows are 0.5/3, 1.5/3 and 2.5/3; 3.5/3 ends the walk. The outputs are
    // already written by then, so the caller must check the result before using them.
    return y < 1.0f;
}
