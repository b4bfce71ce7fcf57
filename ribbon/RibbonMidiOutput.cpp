/*
 * Encodes finger values as raw MIDI bytes, queues them on the message thread and hands them on as
 * whole messages. Writers go through writeUnit, which queues a unit completely or drops it and
 * sets outputDropped. Note writers update noteChannelSounding only when the queue accepted the
 * message, so after a drop the next drain can find notes still sounding without a finger and end
 * them. Ribbon_drainFifo and Ribbon_takeMidiMessages both read the byte queue, so both hold
 * midiLock while doing so. Ribbon_selfTest uses the same writers to silence everything before it
 * reboots.
 */
#include "ribbon/RibbonMidiOutput.h"

#include "ribbon/RibbonReport.h"

#include <algorithm>

namespace
{
// Status bytes; the channel (0..15) is added.
constexpr uint8_t noteOnStatus = 0x90;
constexpr uint8_t controllerStatus = 0xB0;
constexpr uint8_t pitchBendStatus = 0xE0;

// Controller numbers.
constexpr uint8_t dataEntryMsb = 6;
constexpr uint8_t expressionController = 74; // the per-note timbre dimension
constexpr uint8_t nrpnLsb = 98, nrpnMsb = 99;
constexpr uint8_t rpnLsb = 100, rpnMsb = 101;
constexpr uint8_t allNotesOffController = 123;

// NRPN 1223 = 9 * 128 + 71: the next note-on is tied to the note given.
constexpr uint8_t tieParameterMsb = 9, tieParameterLsb = 71;
// RPN 0 is the pitch-bend sensitivity; 127 / 127 is the null RPN.
constexpr uint8_t nullRpn = 127;

constexpr int queueSize = Ribbon_state::byteQueueSize;

// Keeps the low 7 bits, so a data byte can never be mistaken for a status byte. Values wrap rather
// than clamp: 128 becomes 0.
uint8_t dataByte(int value) noexcept { return (uint8_t) (value & 0x7F); }
uint8_t statusByte(uint8_t kind, int channel) noexcept { return (uint8_t) (kind | (channel & 0x0F)); }

// Adding queueSize keeps the difference positive once the writer has wrapped: read 4090 and write
// 5 give (5 - 4090 + 4096) % 4096 = 11. Equal positions mean empty, which is why the writer may
// never fill the last byte.
int queuedBytes(int readPosition, int writePosition) noexcept
{
    return (writePosition - readPosition + queueSize) % queueSize;
}

// Writes bytes as one unit: all of them, or none when the queue (which keeps
// one byte free) lacks room. Single producer: the message thread.
bool writeUnit(Ribbon_state* s, const uint8_t* bytes, int count) noexcept
{
    const int writePosition = s->byteWritePosition.load(std::memory_order_relaxed);
    // Acquire pairs with the reader's release store: room counts as free only after the reader has
    // finished copying the bytes out of it. The write position can be loaded relaxed because this
    // thread alone changes it.
    const int readPosition = s->byteReadPosition.load(std::memory_order_acquire);
    if (count > queueSize - 1 - queuedBytes(readPosition, writePosition))
    {
        s->outputDropped = 1;
        return false;
    }

    // A unit may straddle the end of the buffer. With 3 bytes at position 4095, one goes to 4095,
    // two go to 0 and 1, and the new position is 2.
    const int firstPart = std::min(count, queueSize - writePosition);
    std::copy_n(bytes, firstPart, s->byteBuffer + writePosition);
    std::copy_n(bytes + firstPart, count - firstPart, s->byteBuffer);
    // Published last and with release, so a reader that sees the new position also sees all the
    // bytes before it. Storing it earlier would expose a half-written unit.
    s->byteWritePosition.store((writePosition + count) % queueSize, std::memory_order_release);
    return true;
}

bool writeMessage(Ribbon_state* s, uint8_t status, int data1, int data2) noexcept
{
    const uint8_t bytes[] = { status, dataByte(data1), dataByte(data2) };
    return writeUnit(s, bytes, 3);
}

// Length of a MIDI 1.0 message from its first byte; 0 for a byte that cannot
// start one.
int messageLength(uint8_t first) noexcept
{
    if (first < 0x80)
        return 0;
    // Three bytes for 0x80 to 0xBF (notes, key pressure, controllers), 0xE0 to 0xEF (pitch bend)
    // and 0xF2. The next test relies on these being gone already, so its "below 0xE0" means just
    // 0xC0 to 0xDF.
    if (first < 0xC0 || (first >= 0xE0 && first < 0xF0) || first == 0xF2)
        return 3;
    if (first < 0xE0 || first == 0xF1 || first == 0xF3)
        return 2;
    return 1;
}

// Takes the oldest complete message out of the byte queue. Caller holds
// midiLock (the queue's reading side).
bool readMessage(Ribbon_state* s, Ribbon_midiMessage& message) noexcept
{
    int readPosition = s->byteReadPosition.load(std::memory_order_relaxed);
    const int writePosition = s->byteWritePosition.load(std::memory_order_acquire);
    while (queuedBytes(readPosition, writePosition) > 0)
    {
        const int length = messageLength(s->byteBuffer[readPosition]);
        if (length == 0 || length > 3)
        {
            // Only whole messages are written, so this cannot start one; skip it.
            readPosition = (readPosition + 1) % queueSize;
            continue;
        }
        // The message is not complete yet: leave its bytes in the queue for a later call.
        if (length > queuedBytes(readPosition, writePosition))
            break;

        message.size = (uint8_t) length;
        for (int i = 0; i < length; ++i)
            message.bytes[i] = s->byteBuffer[(readPosition + i) % queueSize];
        // Released only after the copy above, because the writer may overwrite these bytes as soon
        // as it sees the new position.
        s->byteReadPosition.store((readPosition + length) % queueSize, std::memory_order_release);
        return true;
    }
    // Stored even though no message was found, so bytes skipped above give their room back and are
    // not scanned again.
    s->byteReadPosition.store(readPosition, std::memory_order_release);
    return false;
}

bool isFinger(int finger) noexcept { return finger >= 0 && finger < FINGERMAX; }

// A suppressed finger does not count: it is down, but a newer finger of its group has taken over
// the sound.
bool heldBySoundingFinger(const Ribbon_state* s, int note, int channel) noexcept
{
    for (const auto& finger : s->fingers)
        if (finger.isOn != 0 && finger.isSupressed == 0 && finger.note == note && finger.channel == channel)
            return true;
    return false;
}

// After the queue was full, some note-offs may never have gone out: the
// receiver still holds notes that no finger sounds. End them once there is
// room; a write that finds no room again leaves the next flush to retry.
void endNotesThatLostTheirNoteOff(Ribbon_state* s) noexcept
{
    if (s->outputDropped == 0)
        return;

    // Cleared before the loop, because a note-off that finds no room sets it again through
    // writeUnit. Clearing it afterwards would erase that request for a retry.
    s->outputDropped = 0;
    for (int note = 0; note < NOTEMAX; ++note)
        for (int channel = 0; channel < CHANNELMAX; ++channel)
            if (s->noteChannelSounding[note][channel] != 0 && ! heldBySoundingFinger(s, note, channel))
                RibbonMidiOutput::writeNoteOff(s, channel, note);
}
} // namespace

//==============================================================================
namespace RibbonMidiOutput
{
// Expects velocity 1..127. Receivers treat a note-on with velocity 0 as a note-off, yet the note
// would be marked as sounding here.
void writeNoteOn(Ribbon_state* s, int channel, int note, int velocity)
{
    if (writeMessage(s, statusByte(noteOnStatus, channel), note, velocity))
        s->noteChannelSounding[dataByte(note)][channel & 0x0F] = 1;
}

// Sent as a note-on with velocity 0, the standard equivalent of a note-off. If the write is
// dropped the sounding mark stays at 1, and that is what endNotesThatLostTheirNoteOff looks for.
void writeNoteOff(Ribbon_state* s, int channel, int note)
{
    if (writeMessage(s, statusByte(noteOnStatus, channel), note, 0))
        s->noteChannelSounding[dataByte(note)][channel & 0x0F] = 0;
}

// Low 7 bits first, then the high 7, as MIDI orders them. The centre 8192 becomes 0 and 64, the
// maximum 16383 becomes 127 and 127.
void writeBend(Ribbon_state* s, int channel, int bend)
{
    writeMessage(s, statusByte(pitchBendStatus, channel), bend, bend >> 7);
}

void writeExpression(Ribbon_state* s, int channel, int value)
{
    writeMessage(s, statusByte(controllerStatus, channel), expressionController, value);
}

void writeNoteTie(Ribbon_state* s, int channel, int note)
{
    const uint8_t status = statusByte(controllerStatus, channel);
    // Parameter selection and data entry travel as one 9-byte unit. If they were queued
    // separately, a full queue could drop the selection alone and the note number would land in
    // whichever parameter was selected before.
    const uint8_t bytes[] = { status, nrpnMsb, tieParameterMsb,
                              status, nrpnLsb, tieParameterLsb,
                              status, dataEntryMsb, dataByte(note) };
    writeUnit(s, bytes, (int) sizeof(bytes));
}

void writeBendRangeSetup(Ribbon_state* s)
{
    if (s->booted == 0 || s->channelSpan < 1)
        return;

    for (int channel = s->channelBase; channel < s->channelBase + s->channelSpan; ++channel)
    {
        const uint8_t status = statusByte(controllerStatus, channel);
        // Selects RPN 0, sets the semitones, then selects the null RPN so that a later stray data
        // entry cannot alter the bend range. Each channel is its own 15-byte unit; 16 channels
        // take 240 bytes of the queue.
        const uint8_t bytes[] = { status, rpnMsb, 0,
                                  status, rpnLsb, 0,
                                  status, dataEntryMsb, dataByte(s->bendRange),
                                  status, rpnMsb, nullRpn,
                                  status, rpnLsb, nullRpn };
        writeUnit(s, bytes, (int) sizeof(bytes));
    }
}
} // namespace RibbonMidiOutput

//==============================================================================
namespace
{
// The conditional writers: a finger's value goes out only when it differs
// from the last one its channel carried, the finger is on and current on the
// channel, and bends are not suppressed.
using ValueWriter = void (*)(Ribbon_state*, int channel, int value);

// The member pointers choose which finger field is compared with which channel field, so bend and
// expression share one set of conditions.
void sendIfChanged(Ribbon_state* s, int finger, int32_t Ribbon_fingerState::*value,
                   int32_t Ribbon_channelState::*lastValue, ValueWriter write) noexcept
{
    if (! isFinger(finger))
        return;

    const Ribbon_fingerState& fs = s->fingers[finger];
    // The channel is used as an index before isOn is tested, so it must stay within 0..15 even for
    // a finger that is up.
    Ribbon_channelState& cs = s->channels[fs.channel];
    // When fingers share a channel, only the newest may steer it; otherwise an older finger's
    // movement would bend the newer one's note.
    if (fs.isOn == 0 || s->bendSuppressed != 0 || cs.currentFingerInChannel != finger
        || fs.*value == cs.*lastValue)
        return;

    write(s, fs.channel, fs.*value);
    cs.*lastValue = fs.*value;
}
} // namespace

void Ribbon_sendBend(Ribbon_state* s, int finger)
{
    sendIfChanged(s, finger, &Ribbon_fingerState::bend, &Ribbon_channelState::lastBend, &RibbonMidiOutput::writeBend);
}

void Ribbon_sendExpression(Ribbon_state* s, int finger)
{
    sendIfChanged(s, finger, &Ribbon_fingerState::expression, &Ribbon_channelState::lastExpression,
                  &RibbonMidiOutput::writeExpression);
}

// Unconditional, unlike the two senders above. It reads the finger's stored note and channel, so
// call it before those are overwritten and before the note-on that is to be tied.
void Ribbon_sendNoteTie(Ribbon_state* s, int finger)
{
    if (! isFinger(finger))
        return;

    RibbonMidiOutput::writeNoteTie(s, s->fingers[finger].channel, s->fingers[finger].note);
}

void Ribbon_allNotesOff(Ribbon_state* s)
{
    // The bare status byte addresses channel 0. noteChannelSounding is left untouched, so
    // Ribbon_boot still writes its own note-offs afterwards.
    writeMessage(s, controllerStatus, allNotesOffController, 0);
}

void Ribbon_drainFifo(Ribbon_state* s)
{
    {
        const std::lock_guard<std::mutex> guard(s->midiLock);
        Ribbon_midiMessage message {};
        // Room is tested first because readMessage removes what it returns; the other order would
        // lose a message when the ring is full. Whatever does not fit stays in the byte queue.
        while (s->pendingCount < Ribbon_state::pendingCapacity && readMessage(s, message))
        {
            s->pendingMidi[(s->pendingStart + s->pendingCount) % Ribbon_state::pendingCapacity] = message;
            ++s->pendingCount;
        }
    }
    // Runs after draining, when the byte queue has room again, and outside the lock, since writing
    // to that queue needs none. These note-offs leave with the next drain or take.
    endNotesThatLostTheirNoteOff(s);
}

void Ribbon_flush(Ribbon_state* s)
{
    Ribbon_drainFifo(s);
}

int Ribbon_takeMidiMessages(Ribbon_state* s, Ribbon_midiSink sink, void* context)
{
    // The lock is held while sink runs, so sink must not call back into a function that takes
    // midiLock, such as Ribbon_flush.
    std::unique_lock<std::mutex> guard(s->midiLock, std::try_to_lock);
    if (! guard.owns_lock())
        return 0;

    int taken = 0;
    // The ring goes first because its messages are older than those in the byte queue. If the
    // limit is reached here, the second loop takes nothing and the order survives into the next
    // call.
    while (s->pendingCount > 0 && taken < Ribbon_state::maxMessagesPerTake)
    {
        const Ribbon_midiMessage& message = s->pendingMidi[s->pendingStart];
        sink(context, message.bytes, message.size);
        s->pendingStart = (s->pendingStart + 1) % Ribbon_state::pendingCapacity;
        --s->pendingCount;
        ++taken;
    }

    // Messages nobody flushed yet (the plug-in layout has no touch surface).
    Ribbon_midiMessage message {};
    while (taken < Ribbon_state::maxMessagesPerTake && readMessage(s, message))
    {
        sink(context, message.bytes, message.size);
        ++taken;
    }
    return taken;
}

//==============================================================================
void Ribbon_selfTest(Ribbon_state* s)
{
    if (s->fingersDownCount > 0)
        return;

    bool failed = false;
    if (s->fingersDownCount < 0)
    {
        ribbonReport("less than zero fingers count!");
        failed = true;
    }
    else
    {
        // Checking continues after the first mismatch, so one run reports every inconsistency it
        // can find before the reboot clears them.
        for (int channel = 0; channel < CHANNELMAX; ++channel)
        {
            const Ribbon_channelState& cs = s->channels[channel];
            if (cs.useCount != 0)
            {
                ribbonReport("%d: Ribbon_selfTest() Ribbon_state.fingersDownCount==0 && useCount != 0\n", cs.useCount);
                failed = true;
            }
            for (int note = 0; note < NOTEMAX; ++note)
            {
                const int32_t down = s->noteChannelDownCount[note][channel];
                if (down != 0)
                {
                    ribbonReport("Ribbon_state.noteChannelDownCount[0x%d][0x%d] == %d\n", note, channel, down);
                    failed = true;
                }
                // A reference, because a negative balance is reset in place below.
                int32_t& balance = s->noteChannelDownRawBalance[note][channel];
                if (balance > 0)
                {
                    ribbonReport("Ribbon_state.noteChannelDownRawBalance[0x%2x][0x%2x] == %d\n", note, channel, balance);
                    failed = true;
                }
                else if (balance < 0)
                {
                    // More note-offs than note-ons is harmless: forget them.
                    ribbonReport("noteChannelDownRawBalance[%2x][%2x] == %d\n", note, channel, balance);
                    balance = 0;
                }
            }
            if (cs.currentFingerInChannel != NOBODY)
            {
                ribbonReport("channels[0x%2x].currentFingerInChannel != NOBODY\n", channel);
                failed = true;
            }
        }
        for (int group = 0; group < POLYGROUPMAX; ++group)
        {
            if (s->polyGroupHead[group] != NOBODY)
            {
                ribbonReport("poly group useCount is wrong");
                failed = true;
            }
        }
        for (int finger = 0; finger < FINGERMAX; ++finger)
        {
            const Ribbon_fingerState& fs = s->fingers[finger];
            if (fs.isOn != 0)
            {
                ribbonReport("Ribbon_selfTest() Ribbon_state.fingers[%d].isOn\n", finger);
                failed = true;
            }
            if (fs.nextFingerInChannel != NOBODY)
            {
                ribbonReport("fingers[%d].nextFingerInChannel != NOBODY\n", finger);
                failed = true;
            }
            if (fs.prevFingerInChannel != NOBODY)
            {
                ribbonReport("fingers[%d].prevFingerInChannel != NOBODY\n", finger);
                failed = true;
            }
        }
    }

    if (! failed)
        return;

    // Silence every note on every channel, draining after each note so the
    // 48 bytes of a note never overflow the byte queue, then start afresh.
    for (int note = 0; note < NOTEMAX; ++note)
    {
        // Covers all 2048 pairs without consulting noteChannelSounding, as the bookkeeping has
        // just proved inconsistent. At 3 bytes each that is 6144 bytes, more than the byte queue
        // holds.
        for (int channel = 0; channel < CHANNELMAX; ++channel)
            RibbonMidiOutput::writeNoteOff(s, channel, note);
        Ribbon_drainFifo(s);
    }
    Ribbon_boot(s);
}
