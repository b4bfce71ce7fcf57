#include "synth/arpeggiator/Arpeggiator.h"

#include "engine/random_state.h"
#include "synth/modulation/ModulationMatrix.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace vost
{

namespace
{
// Tick-table marks. Only a slot whose low byte is stepStartMark starts
// anything; its high byte tells a ratchet hit (1) from a main step (0). The
// end marks only matter to the gate-length test.
constexpr std::uint16_t stepStartMark = 0x90;
constexpr std::uint16_t noteEndMark = 0x80;
constexpr std::uint16_t ratchetStartMark = 0x190;
constexpr std::uint16_t ratchetEndMark = 0x180;

// Ticks per step of each division index, "1/32" .. "2/1" (96 ticks = one beat).
constexpr int divisionTicks[] = { 3, 4, 6, 8, 12, 16, 24, 32, 36, 48, 64, 72, 96, 144, 192 };

// Ticks per second are 1.6 x bpm: a sample count c is at tick
// c x bpm / (sampleRate x secondsPerTickAtOneBpm).
constexpr double secondsPerTickAtOneBpm = 0.625;

// Events a main step or a hit of a single-note mode makes at most: three
// controllers, note-on, note-off, step marker.
constexpr int eventsPerSingleNoteStep = 6;
// Per held note in Chord mode: three controllers, note-on, note-off (plus one
// step marker per step).
constexpr int eventsPerChordNote = 5;

// Pending events reserved at construction: outstanding note-offs of 128-note
// chords with ratchets and long durations, plus one block's new steps.
constexpr std::size_t pendingEventCapacity = 16384;

// JUCE's MidiBuffer keeps an event as a 32-bit position, a 16-bit size and
// its bytes.
constexpr int midiBufferEventOverhead = 6;
constexpr int generatedEventBytes = midiBufferEventOverhead + 3;
// Room for the events that pass through a block (controllers, bends, system
// exclusive); a block carrying more drops the excess.
constexpr int passThroughByteCapacity = 65536;
constexpr int outputByteCapacity = passThroughByteCapacity + static_cast<int> (pendingEventCapacity) * generatedEventBytes;

constexpr std::uint8_t noteOnStatus = 0x90;
constexpr std::uint8_t noteOffStatus = 0x80;
constexpr std::uint8_t controllerStatus = 0xB0;
constexpr std::uint8_t modWheelController = 1;
constexpr std::uint8_t timbreController = 74;
constexpr std::uint8_t expressionController = 11;

// Nearest single-precision value to 1 / 65535: turns a 16-bit draw into 0 .. 1.
constexpr float drawToUnit = 1.5259022e-05f;
constexpr float inverse127 = 1.0f / 127.0f;

int clampToMidi (int value) { return std::clamp (value, 0, 127); }

// A 7-bit value shifted by a modulation amount (-1 .. 1 spans the full range).
int modulatedMidiValue (int value, double amount)
{
    return clampToMidi (static_cast<int> ((static_cast<double> (static_cast<float> (value) * inverse127) + amount) * 127.0));
}

int scaledVelocity (int velocity, int laneVelocity)
{
    return static_cast<int> (static_cast<float> (velocity) * inverse127 * static_cast<float> (laneVelocity));
}
} // namespace

int Arpeggiator::divisionTicksOf (int divisionIndex)
{
    return divisionTicks[std::clamp (divisionIndex, 0, numDivisions - 1)];
}

// ---- Construction --------------------------------------------------------------

Arpeggiator::Arpeggiator (ArpeggiatorOwner& ownerToUse)
    : owner (ownerToUse)
{
    static_assert (std::size (divisionTicks) == numDivisions);
    buildParameterIds();
    pendingEvents.reserve (pendingEventCapacity);
    outputMidi.ensureSize (outputByteCapacity);
    spareOutputMidi.ensureSize (outputByteCapacity);
    rebuildTickTable (division);
}

Arpeggiator::~Arpeggiator()
{
    if (tree != nullptr)
        for (const auto& id : parameterIds)
            tree->removeParameterListener (id, this);
}

// ---- Clock -----------------------------------------------------------------------

void Arpeggiator::rebuildTickTable (int divisionIndex)
{
    modulationMatrix = nullptr;
    tickTable.fill (0);
    lastNoteEndSlot = -1;

    // A mark that ends a note never replaces one that starts a hit (with
    // short gaps or durations the ends fall on the step's own hits); it
    // still counts for the gate-length test.
    const auto markEnd = [this] (int slot, std::uint16_t mark)
    {
        auto& value = tickTable[(std::size_t) slot];
        if ((value & 0xFF) == stepStartMark)
            lastNoteEndSlot = std::max (lastNoteEndSlot, slot);
        else
            value = mark;
    };

    constexpr int lastSlot = tickTableSize - 1;
    const int stepTicks = divisionTicksOf (divisionIndex);
    int record = 0;

    for (int start = 0; start < tickTableSize; start += stepTicks, record = (record + 1) % maximumSteps)
    {
        if (ratchetCount > 0)
        {
            const int gap = stepTicks / ratchetCount;
            for (int hit = 0; hit < ratchetCount; ++hit)
            {
                const int hitStart = start + hit * gap;
                tickTable[(std::size_t) std::min (hitStart, lastSlot)] = ratchetStartMark;
                // With a gap of 0 the end of the first step's hits would lie before slot 0.
                if (const int hitEnd = hitStart + gap - 1; hitEnd >= 0)
                    markEnd (std::min (hitEnd, lastSlot), ratchetEndMark);
            }
        }

        tickTable[(std::size_t) start] = stepStartMark;
        const int durationTicks = divisionTicksOf (steps[(std::size_t) record].duration);
        markEnd (std::min (start + durationTicks - 1, lastSlot), noteEndMark);
    }

    for (int slot = lastSlot; slot > lastNoteEndSlot; --slot)
        if ((tickTable[(std::size_t) slot] & 0xFF) == noteEndMark)
            lastNoteEndSlot = slot;
}

double Arpeggiator::tickPositionAt (std::int64_t count) const
{
    return anchorTick + static_cast<double> (count - anchorSample) * bpm / (sampleRate * secondsPerTickAtOneBpm);
}

void Arpeggiator::restartRun()
{
    sampleCounter = 0;
    lastTick = -1;
    anchorSample = 0;
    anchorTick = 0.0;
    lastNote.note = 0;
    lastNote.velocity = 0;
    lastNote.channel = 0;
    ratchetsAllowed = false;
    stepIndex = 0;
}

void Arpeggiator::rearmWalk()
{
    walkDirection = modeCode == downMode ? -1 : 1;
    walkOctave = walkNotStarted;
    walkIndex = 0;
}

void Arpeggiator::setSampleRate (double newSampleRate)
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    // The count restarts at 0; the tick reached so far and the distance of
    // every pending event are kept.
    anchorTick = tickPositionAt (sampleCounter);
    anchorSample = 0;
    shiftPendingEvents (-sampleCounter);
    sampleCounter = 0;
    sampleRate = newSampleRate;
}

void Arpeggiator::setBpm (double newBpm)
{
    if (! std::isfinite (newBpm) || newBpm <= 0.0)
        return;

    const double difference = std::abs (newBpm - bpm);
    if (difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (newBpm), std::abs (bpm)))
        return;

    anchorTick = tickPositionAt (sampleCounter);
    anchorSample = sampleCounter;
    bpm = newBpm;
    rebuildTickTable (division);
}

// ---- Block processing -----------------------------------------------------------

void Arpeggiator::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processMidi (buffer.getNumSamples(), midi);
}

void Arpeggiator::startRun()
{
    running.store (true, std::memory_order_relaxed);
    restartRun();
    rearmWalk();
    // Notes of the previous run end before the first step of this one, so
    // none of their note-offs can cut a note of this run.
    bringPendingEventsForward (0);
}

void Arpeggiator::processMidi (int numSamples, juce::MidiBuffer& midi)
{
    applyParameterChanges();
    if (voiceResetRequested)
    {
        voiceResetRequested = false;
        owner.resetVoices();
        bringPendingEventsForward (sampleCounter - 1);
    }

    if (! enabled && pendingEvents.empty())
        return;

    numSamples = std::max (numSamples, 0);
    const bool callerHoldsOurStorage = storageHandedOut != nullptr && midi.data.begin() == storageHandedOut;
    outputMidi.clear();

    // Note-offs of notes that were stopped come first, ahead of everything
    // else at the block's first sample.
    deliverPendingEvents (outputMidi, sampleCounter, 0);

    for (const auto event : midi)
    {
        const std::uint8_t status = event.numBytes > 0 ? event.data[0] : 0;
        const auto type = static_cast<std::uint8_t> (status & 0xF0);
        const auto channel = static_cast<std::uint8_t> (status & 0x0F);
        const bool hasTwoDataBytes = event.numBytes >= 3;
        const auto data1 = static_cast<std::uint8_t> (hasTwoDataBytes ? event.data[1] & 0x7F : 0);
        const auto data2 = static_cast<std::uint8_t> (hasTwoDataBytes ? event.data[2] & 0x7F : 0);

        if (enabled && hasTwoDataBytes)
        {
            if (type == noteOnStatus && data2 > 0)
            {
                if (! running.load (std::memory_order_relaxed))
                    startRun();
                heldNotes.addNote (channel, data1, data2);
                continue;
            }

            if (type == noteOnStatus || type == noteOffStatus)
            {
                if (! latched)
                    heldNotes.removeNote (channel, data1);
                if (heldNotes.count == 0)
                    running.store (false, std::memory_order_relaxed);
                continue;
            }

            if (type == controllerStatus)
                heldNotes.updateController (channel, data1, data2);
        }

        // A disabled arpeggiator passes everything as it came.
        const bool inBlock = ! enabled || (event.samplePosition >= 0 && event.samplePosition < numSamples);
        if (inBlock && outputMidi.data.size() + midiBufferEventOverhead + event.numBytes <= passThroughByteCapacity)
            outputMidi.addEvent (event.data, event.numBytes, event.samplePosition);
    }

    if (enabled)
    {
        const std::int64_t blockStart = sampleCounter;
        const bool isRunningNow = running.load (std::memory_order_relaxed);

        for (int offset = 0; offset < numSamples; ++offset)
        {
            const std::int64_t count = blockStart + offset;
            const auto tick = static_cast<std::int64_t> (tickPositionAt (count));

            if (tick > lastTick)
            {
                const int slot = static_cast<int> (tick % loopTicks);
                const std::uint16_t mark = tickTable[(std::size_t) slot];

                if (isRunningNow && (mark & 0xFF) == stepStartMark && heldNotes.count > 0)
                {
                    const bool ratchet = (mark >> 8) == 1;
                    if (modeCode == chordMode)
                        playChordStep (count, slot, ratchet);
                    else
                        playStep (count, slot, ratchet);
                }

                lastTick = tick;
            }
        }

        sampleCounter = blockStart + numSamples;
        deliverPendingEvents (outputMidi, blockStart, numSamples);
    }

    midi.swapWith (outputMidi);
    storageHandedOut = midi.data.begin();
    if (! callerHoldsOurStorage && spareOutputReserved)
    {
        outputMidi.swapWith (spareOutputMidi);
        spareOutputReserved = false;
    }
}

void Arpeggiator::clearHeldNotes()
{
    heldNotes.clear();
}

void Arpeggiator::reset()
{
    applyParameterChanges();

    if (! enabled)
    {
        running.store (false, std::memory_order_relaxed);
        walkDirection = 0;
    }
    else
    {
        // A run that a reset starts plays nothing until notes arrive; a note
        // then joins the running clock.
        if (walkDirection == 0)
        {
            running.store (true, std::memory_order_relaxed);
            restartRun();
        }

        // Re-armed in every mode: the next step is the first of the walk.
        rearmWalk();
        heldNotes.clear();
        voiceResetRequested = false;
        owner.resetVoices();
    }

    // Note-offs still owed go out first in the next block.
    bringPendingEventsForward (sampleCounter - 1);
    rebuildTickTable (division);
}

// ---- Pending events ---------------------------------------------------------------

namespace
{
// Heap order: the earliest (due, sequence) at the front.
struct LaterEvent
{
    template <typename Event>
    bool operator() (const Event& a, const Event& b) const
    {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
};
} // namespace

bool Arpeggiator::pendingHasRoomFor (int events) const
{
    return pendingEvents.size() + static_cast<std::size_t> (events) <= pendingEventCapacity;
}

void Arpeggiator::schedule (std::int64_t due, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    assert (pendingEvents.size() < pendingEventCapacity);
    PendingEvent event;
    event.due = due;
    event.sequence = nextSequence++;
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    pendingEvents.push_back (event);
    std::push_heap (pendingEvents.begin(), pendingEvents.end(), LaterEvent {});
}

void Arpeggiator::shiftPendingEvents (std::int64_t samples)
{
    for (auto& event : pendingEvents)
        event.due += samples;
}

void Arpeggiator::bringPendingEventsForward (std::int64_t due)
{
    for (auto& event : pendingEvents)
        event.due = std::min (event.due, due);
    std::make_heap (pendingEvents.begin(), pendingEvents.end(), LaterEvent {});
}

void Arpeggiator::deliverPendingEvents (juce::MidiBuffer& output, std::int64_t blockStart, int numSamples)
{
    const std::int64_t blockEnd = blockStart + numSamples;
    while (! pendingEvents.empty() && pendingEvents.front().due < blockEnd)
    {
        std::pop_heap (pendingEvents.begin(), pendingEvents.end(), LaterEvent {});
        const auto& event = pendingEvents.back();
        const auto position = static_cast<int> (std::max<std::int64_t> (event.due - blockStart, 0));
        output.addEvent (event.bytes, (int) sizeof (event.bytes), position);
        pendingEvents.pop_back();
    }
}

// ---- Steps ------------------------------------------------------------------------

int Arpeggiator::gateLengthSamples (int slot) const
{
    const int ticks = slot <= lastNoteEndSlot ? divisionTicksOf (steps[(std::size_t) stepIndex].duration)
                                              : divisionTicksOf (division);
    return static_cast<int> ((ticks - 1) * 60.0 * sampleRate / (bpm * ticksPerBeat));
}

double Arpeggiator::modulationAmount (Destinations destination) const
{
    return modulationMatrix->destinationValues[(std::size_t) destination];
}

void Arpeggiator::advance()
{
    const int count = heldNotes.count;

    if (walkOctave == walkNotStarted)
    {
        if (walkDirection > 0)
        {
            walkOctave = 0;
            walkIndex = 0;
        }
        else
        {
            walkOctave = octaveCount - 1;
            walkIndex = count - 1;
        }
        return;
    }

    if (modeCode == randomMode)
    {
        const std::uint16_t draw = Prism::random_draw();
        walkOctave = ((draw >> 8) & 0x0F) % octaveCount;
        walkIndex = ((draw >> 12) & 0x0F) % count;
        return;
    }

    // Steps the walk one note in its direction; false when it left its octave range.
    const auto stepOnce = [this, count]
    {
        walkIndex += walkDirection;
        if (walkIndex >= 0 && walkIndex < count)
            return true;

        if (walkDirection < 0 && walkIndex >= count)
        {
            // Notes were released since the last step: go on from the highest.
            walkIndex = count - 1;
            return true;
        }

        walkIndex = walkIndex < 0 ? count - 1 : 0;
        walkOctave += walkDirection;
        return walkOctave >= 0 && walkOctave < octaveCount;
    };

    if (stepOnce())
        return;

    if (modeCode == upDownMode)
    {
        if (walkDirection > 0)
        {
            walkDirection = -1;
            walkOctave = octaveCount - 1;
            walkIndex = count - 1;
        }
        else
        {
            walkDirection = 1;
            walkOctave = 0;
            walkIndex = 0;
        }

        // The turning note is not played twice.
        if (count >= 2 || octaveCount >= 2)
            stepOnce();
        return;
    }

    walkOctave = walkDirection > 0 ? 0 : octaveCount - 1;
    walkIndex = walkDirection > 0 ? 0 : count - 1;
}

void Arpeggiator::moveToNextStep()
{
    stepIndex = stepIndex + 1 < length ? stepIndex + 1 : 0;

    if (ratchetCount > 0)
    {
        const float unit = static_cast<float> (Prism::random_draw()) * drawToUnit;
        ratchetsAllowed = static_cast<double> (unit) <= chance;
    }
}

void Arpeggiator::playStep (std::int64_t position, int slot, bool ratchet)
{
    if (! pendingHasRoomFor (eventsPerSingleNoteStep))
        return;

    if (! ratchet)
    {
        advance();

        const auto& entry = modeCode == playedMode ? heldNotes.oldestFirst (walkIndex)
                                                   : heldNotes.entries[heldNotes.order[walkIndex]];
        const auto& record = steps[(std::size_t) stepIndex];

        int note = entry.note + 12 * walkOctave;
        while (note >= 128)
            note -= 12;
        note = clampToMidi (note + record.pitch);

        int velocity = scaledVelocity (entry.velocity, record.velocity);
        int modWheel = record.cc1 + entry.modWheel;
        int timbre = record.cc2 + entry.timbre;
        int expression = record.expr + entry.expression;

        if (modulationMatrix != nullptr)
        {
            // The tune amount spans 48 semitones.
            note = clampToMidi (static_cast<int> (modulationAmount (destinationArpTune) * 48.0 + note));
            velocity = modulatedMidiValue (velocity, modulationAmount (destinationArpVelocity));
            modWheel = modulatedMidiValue (modWheel, modulationAmount (destinationArpModWheel));
            timbre = modulatedMidiValue (timbre, modulationAmount (destinationArpSlide));
            expression = modulatedMidiValue (expression, modulationAmount (destinationArpExpr));
        }

        lastNote.note = static_cast<std::uint8_t> (note);
        lastNote.velocity = static_cast<std::uint8_t> (clampToMidi (velocity));
        lastNote.channel = entry.channel;
        lastNote.modWheel = clampToMidi (modWheel);
        lastNote.timbre = clampToMidi (timbre);
        lastNote.expression = clampToMidi (expression);
    }

    const int gate = gateLengthSamples (slot);

    if (ratchet && ! ratchetsAllowed)
        return;

    if (steps[(std::size_t) stepIndex].state == 1)
    {
        const auto channel = static_cast<std::uint8_t> (lastNote.channel & 0x0F);
        schedule (position, controllerStatus | channel, modWheelController, (std::uint8_t) lastNote.modWheel);
        schedule (position, controllerStatus | channel, timbreController, (std::uint8_t) lastNote.timbre);
        schedule (position, controllerStatus | channel, expressionController, (std::uint8_t) lastNote.expression);
        schedule (position, noteOnStatus | channel, lastNote.note, lastNote.velocity);
        schedule (position + gate, noteOffStatus | channel, lastNote.note, 0);
    }

    if (ratchet)
        return;

    schedule (position, stepMarker[0], stepMarker[1], stepMarker[2]);
    moveToNextStep();
}

void Arpeggiator::playChordStep (std::int64_t position, int slot, bool ratchet)
{
    if (! pendingHasRoomFor (heldNotes.count * eventsPerChordNote + 1))
        return;

    const int gate = gateLengthSamples (slot);

    if (ratchet && ! ratchetsAllowed)
        return;

    const auto& record = steps[(std::size_t) stepIndex];
    bool markerSent = false;

    if (record.state == 1)
    {
        for (int i = 0; i < heldNotes.count; ++i)
        {
            const auto& entry = heldNotes.entries[heldNotes.order[i]];
            int expression = record.expr;
            int modWheel = record.cc1;
            int timbre = record.cc2;
            int noteVelocity = entry.velocity;

            if (modulationMatrix != nullptr)
            {
                expression = modulatedMidiValue (expression, modulationAmount (destinationArpExpr));
                modWheel = modulatedMidiValue (modWheel, modulationAmount (destinationArpModWheel));
                timbre = modulatedMidiValue (timbre, modulationAmount (destinationArpSlide));
                noteVelocity = modulatedMidiValue (noteVelocity, modulationAmount (destinationArpVelocity));
            }

            const auto velocity = static_cast<std::uint8_t> (clampToMidi (scaledVelocity (noteVelocity, record.velocity)));
            const auto channel = static_cast<std::uint8_t> (entry.channel & 0x0F);
            schedule (position, controllerStatus | channel, modWheelController, (std::uint8_t) modWheel);
            schedule (position, controllerStatus | channel, timbreController, (std::uint8_t) timbre);
            schedule (position, controllerStatus | channel, expressionController, (std::uint8_t) expression);
            schedule (position, noteOnStatus | channel, entry.note, velocity);
            schedule (position + gate, noteOffStatus | channel, entry.note, velocity);

            if (! ratchet && ! markerSent)
            {
                schedule (position, stepMarker[0], stepMarker[1], stepMarker[2]);
                markerSent = true;
            }
        }
    }

    if (ratchet)
        return;

    if (! markerSent)
        schedule (position, stepMarker[0], stepMarker[1], stepMarker[2]);
    moveToNextStep();
}

} // namespace vost
