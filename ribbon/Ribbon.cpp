/*
 * Turns finger touches at fractional pitches into MIDI notes with bend, spreading the fingers over
 * a span of channels so that they can bend apart. Ribbon_init comes first and Ribbon_boot before
 * any note; then Ribbon_down takes a channel, Ribbon_downNote sounds the note, Ribbon_move bends
 * or re-triggers it and Ribbon_up ends it. Within a poly group the newest finger sounds, and
 * lifting it brings back the one before. Ribbon_state carries everything between calls: fingers
 * linked by index into lists per channel and group, and counts per note and channel that decide
 * when a note ends.
 */
#include "ribbon/Ribbon.h"

#include "ribbon/RibbonMidiOutput.h"
#include "ribbon/RibbonReport.h"

#include <climits>
#include <cstring>

using namespace RibbonMidiOutput;

namespace
{
constexpr int defaultChannelSpan = 8;
constexpr int defaultBendRange = 48;
// Fractional notes cover the cells of notes 0..127.
constexpr float lowestFnote = -0.5f;
constexpr float fnoteCeiling = 127.5f;
// Kept below the ceiling so that adding 0.5 and cutting off the fraction gives 127, never 128.
constexpr float highestFnote = 127.4999f;

bool isFinger(int finger) noexcept { return finger >= 0 && finger < FINGERMAX; }
bool isChannel(int channel) noexcept { return channel >= 0 && channel < CHANNELMAX; }

// Velocity and expression: 0..1 to the integer part of value * 127, kept in
// 1..127 (0 and NaN become 1).
int32_t toMidiValue(float value) noexcept
{
    // 0.5 gives 63.5 and so 63. The lower bound is 1 because a MIDI note-on with velocity 0 counts
    // as a note-off, and the negated test below catches NaN.
    const float scaled = value * 127.0f;
    if (! (scaled >= 1.0f))
        return 1;
    if (scaled >= 127.0f)
        return 127;
    return (int32_t) scaled;
}

float levelOf(int32_t velocity) noexcept { return (float) velocity / 127.0f; }

// fnote limited to the note cells (NaN becomes the lowest), without a report.
float limitedFnote(float fnote) noexcept
{
    if (! (fnote >= lowestFnote))
        return lowestFnote;
    return fnote > highestFnote ? highestFnote : fnote;
}

// Reports and limits an fnote outside the note cells (NaN becomes the lowest).
float checkedFnote(float fnote) noexcept
{
    if (fnote >= lowestFnote && fnote < fnoteCeiling)
        return fnote;

    ribbonReport("fnote %f\n", (double) fnote);
    return limitedFnote(fnote);
}

// Call it only once the finger is out of its channel and group lists: it clears the finger's links
// without mending its neighbours'.
void resetFinger(Ribbon_fingerState& finger) noexcept
{
    finger.isOn = 0;
    finger.isSupressed = 0;
    finger.channel = 0;
    finger.note = 0;
    finger.bend = RIBBON_BENDCENTRE;
    finger.velocity = 0;
    finger.polyGroup = NOBODY;
    finger.nextFingerInPolyGroup = NOBODY;
    finger.prevFingerInPolyGroup = NOBODY;
    finger.nextFingerInChannel = NOBODY;
    finger.prevFingerInChannel = NOBODY;
    // expression keeps its value
}

// Every finger, channel, group and counter at its boot value; writes nothing.
void resetFingersAndChannels(Ribbon_state* s) noexcept
{
    for (auto& channel : s->channels)
    {
        channel.lastBend = RIBBON_BENDCENTRE;
        channel.lastExpression = 0;
        channel.currentFingerInChannel = NOBODY;
        channel.useCount = 0;
        channel.level = 0.0f;
    }
    std::memset(s->noteChannelDownCount, 0, sizeof(s->noteChannelDownCount));
    std::memset(s->noteChannelDownRawBalance, 0, sizeof(s->noteChannelDownRawBalance));
    for (auto& finger : s->fingers)
        resetFinger(finger);
    for (auto& head : s->polyGroupHead)
        head = NOBODY;
    s->fingersDownCount = 0;
    s->lastChannel = 0;
}

// A reboot forgets every finger; end the notes they left sounding first.
void silenceSoundingNotes(Ribbon_state* s) noexcept
{
    for (int note = 0; note < NOTEMAX; ++note)
        for (int channel = 0; channel < CHANNELMAX; ++channel)
            if (s->noteChannelSounding[note][channel] != 0)
                writeNoteOff(s, channel, note);
}

// levelVelocity only sets the channel's level and may differ from the velocity sent: Ribbon_up
// sounds an older finger again with that finger's own velocity but the level of the lifted one.
// The caller adds to noteChannelDownRawBalance; writeNoteOffFor takes from it.
void writeNoteOnFor(Ribbon_state* s, const Ribbon_fingerState& finger, int32_t levelVelocity)
{
    writeNoteOn(s, finger.channel, finger.note, finger.velocity);
    s->channels[finger.channel].level = levelOf(levelVelocity);
}

void writeNoteOffFor(Ribbon_state* s, const Ribbon_fingerState& finger, int32_t levelVelocity)
{
    writeNoteOff(s, finger.channel, finger.note);
    s->channels[finger.channel].level = levelOf(levelVelocity);
    --s->noteChannelDownRawBalance[finger.note][finger.channel];
}

// The bend and expression a finger starts with are written whatever the
// channel last carried, and become the channel's last values: a later move
// back to a value the channel carried before must still be written.
void writeBendAndExpression(Ribbon_state* s, const Ribbon_fingerState& finger)
{
    writeBend(s, finger.channel, finger.bend);
    writeExpression(s, finger.channel, finger.expression);
    s->channels[finger.channel].lastBend = finger.bend;
    s->channels[finger.channel].lastExpression = finger.expression;
}

// fnote 60.5 on note 60 with a range of 48 gives the centre plus 0.5 / 48 of it. The range must
// not be 0, which the callers check.
int32_t bendFrom(const Ribbon_state* s, float fnote, int note) noexcept
{
    return (int32_t) (((fnote - (float) note) * (float) RIBBON_BENDCENTRE) / (float) s->bendRange
                      + (float) RIBBON_BENDCENTRE);
}

int nearestNote(float fnote) noexcept
{
    // 60.5 becomes 61. The sum is taken in double, since in float a value just below 0.5 could
    // round up to 1 and land on the wrong note.
    return (int) ((double) limitedFnote(fnote) + 0.5);
}
} // namespace

//==============================================================================
void Ribbon_init(Ribbon_state* s)
{
    s->booted = 0;
    s->channelBase = 0;
    s->channelSpan = defaultChannelSpan;
    s->bendRange = defaultBendRange;
    s->bendSuppressed = 0;
    for (auto& finger : s->fingers)
        finger.expression = 0;
    resetFingersAndChannels(s);

    // This forgets sounding notes without ending them, so on a state already in use a later
    // Ribbon_boot could no longer silence them.
    std::memset(s->noteChannelSounding, 0, sizeof(s->noteChannelSounding));
    std::memset(s->byteBuffer, 0, sizeof(s->byteBuffer));
    s->byteReadPosition.store(0, std::memory_order_relaxed);
    s->byteWritePosition.store(0, std::memory_order_relaxed);
    s->outputDropped = 0;
    s->pendingStart = 0;
    s->pendingCount = 0;
}

void Ribbon_free(Ribbon_state* s)
{
    const std::lock_guard<std::mutex> guard(s->midiLock);
    s->booted = 0;
    s->pendingCount = 0;
}

void Ribbon_setChannelBase(Ribbon_state* s, int base)
{
    if (! isChannel(base))
    {
        ribbonReport("%d: base > 0 || base >= CHANNELMAX\n", base);
        return;
    }
    s->channelBase = base;
    // If CHANNELMAX is 16, base 12 cuts a span of 8 to 4. A span cut here does not grow back when
    // the base is lowered again.
    if (base + s->channelSpan > CHANNELMAX)
        s->channelSpan = CHANNELMAX - base;
}

int Ribbon_getChannelBase(const Ribbon_state* s) { return s->channelBase; }

void Ribbon_setChannelSpan(Ribbon_state* s, int span)
{
    if (span < 1 || span > CHANNELMAX)
        ribbonReport("%d: span < 0 || span > CHANNELMAX\n", span);
    if (span < 1)
        return;

    // A span above the limit is reported but still used, cut to the channels from the base up. It
    // ends up at least 1, which Ribbon_allocChannel needs for its remainder.
    s->channelSpan = span;
    if (s->channelBase + span > CHANNELMAX)
        s->channelSpan = CHANNELMAX - s->channelBase;
}

int Ribbon_getChannelSpan(const Ribbon_state* s) { return s->channelSpan; }

void Ribbon_setBendRange(Ribbon_state* s, int semitones)
{
    s->bendRange = semitones;
    if (s->booted != 0)
        writeBendRangeSetup(s);
}

int Ribbon_getBendRange(const Ribbon_state* s) { return s->bendRange; }

void Ribbon_setBendSuppressed(Ribbon_state* s, int flag) { s->bendSuppressed = flag != 0 ? 1 : 0; }

void Ribbon_boot(Ribbon_state* s)
{
    // Fingers still held are forgotten by the reset; a later Ribbon_up for one of them finds it
    // off and returns.
    silenceSoundingNotes(s);
    resetFingersAndChannels(s);
    s->booted = 1;
    writeBendRangeSetup(s);
}

//==============================================================================
void Ribbon_allocChannel(Ribbon_state* s, int finger)
{
    if (! isFinger(finger))
        return;

    Ribbon_fingerState& fs = s->fingers[finger];
    const int base = s->channelBase;
    const int span = s->channelSpan;

    // Round robin from the channel after the last one given, least used first;
    // among equally used channels the first one visited wins.
    int first = (s->lastChannel + 1 - base) % span;
    // Negative when the base was raised above the last channel given: base 8, span 8 and
    // lastChannel 0 give -7, then 1, so the search starts at channel 9.
    if (first < 0)
        first += span;

    int chosen = NOBODY;
    int leastUse = INT_MAX;
    for (int i = 0; i < span; ++i)
    {
        const int channel = base + (first + i) % span;
        const int use = s->channels[channel].useCount;
        if (use < 0)
        {
            ribbonReport("Ribbon_state.channels[channel].useCount < 0 on alloc");
            fs.channel = 0;
            return;
        }
        if (use < leastUse)
        {
            leastUse = use;
            chosen = channel;
            if (use == 0)
                break;
        }
    }

    Ribbon_channelState& cs = s->channels[chosen];
    ++cs.useCount;
    const int current = cs.currentFingerInChannel;
    // Fingers sharing a channel form a list by age with the newest as the current one; this finger
    // joins at that end.
    if (current != NOBODY)
    {
        if (s->fingers[current].nextFingerInChannel != NOBODY)
            ribbonReport("fingers[currentFingerInChannel].nextFingerInChannel != NOBODY when allocating");
        s->fingers[current].nextFingerInChannel = finger;
        fs.prevFingerInChannel = current;
    }
    cs.currentFingerInChannel = finger;
    s->lastChannel = chosen;
    fs.channel = chosen;
}

void Ribbon_freeChannel(Ribbon_state* s, int finger)
{
    if (! isFinger(finger))
        return;

    Ribbon_fingerState& fs = s->fingers[finger];
    Ribbon_channelState& cs = s->channels[fs.channel];
    if (cs.useCount <= 0)
        ribbonReport("Ribbon_state.channels[%d].useCount < 0 on free\n", fs.channel);
    --cs.useCount;

    const int older = fs.prevFingerInChannel;
    const int newer = fs.nextFingerInChannel;
    if (older != NOBODY)
        s->fingers[older].nextFingerInChannel = newer;
    if (newer != NOBODY)
        s->fingers[newer].prevFingerInChannel = older;
    // Lifting the newest finger makes the one before it current again; lifting an older one leaves
    // the current finger as it is.
    if (cs.currentFingerInChannel == finger)
        cs.currentFingerInChannel = older;
    fs.prevFingerInChannel = NOBODY;
    fs.nextFingerInChannel = NOBODY;
}

// Makes the finger the head of its group and returns the one it silences, or NOBODY. That finger
// is only marked here: the caller must send its note-off. The finger's polyGroup has to be set
// first.
int Ribbon_pushPolyGroup(Ribbon_state* s, int finger)
{
    if (! isFinger(finger))
        return NOBODY;

    Ribbon_fingerState& fs = s->fingers[finger];
    if (fs.polyGroup < 0 || fs.polyGroup >= POLYGROUPMAX)
        return NOBODY;

    int32_t& head = s->polyGroupHead[fs.polyGroup];
    // A finger that is already the head must not be linked to itself.
    const int suppressed = head != finger ? head : NOBODY;
    if (suppressed != NOBODY)
    {
        s->fingers[suppressed].isSupressed = 1;
        s->fingers[suppressed].nextFingerInPolyGroup = finger;
        fs.prevFingerInPolyGroup = suppressed;
    }
    head = finger;
    return suppressed;
}

// Returns the finger that has to sound again, or NOBODY; the caller must send its note-on. With
// fingers 1, 2 and 3 down in this order, lifting 2 only joins 1 and 3, and lifting 3 then returns
// 1.
int Ribbon_popPolyGroup(Ribbon_state* s, int finger)
{
    if (! isFinger(finger))
        return NOBODY;

    Ribbon_fingerState& fs = s->fingers[finger];
    const int older = fs.prevFingerInPolyGroup;
    const int newer = fs.nextFingerInPolyGroup;
    if (older != NOBODY)
        s->fingers[older].nextFingerInPolyGroup = newer;
    if (newer != NOBODY)
        s->fingers[newer].prevFingerInPolyGroup = older;

    int turnBackOn = NOBODY;
    if (fs.polyGroup >= 0 && fs.polyGroup < POLYGROUPMAX && s->polyGroupHead[fs.polyGroup] == finger)
    {
        s->polyGroupHead[fs.polyGroup] = older;
        if (older != NOBODY)
        {
            s->fingers[older].isSupressed = 0;
            turnBackOn = older;
        }
    }
    fs.polyGroup = NOBODY;
    fs.prevFingerInPolyGroup = NOBODY;
    fs.nextFingerInPolyGroup = NOBODY;
    return turnBackOn;
}

void Ribbon_computeNoteBend(const Ribbon_state* s, float fnote, int* note, int* bend)
{
    // Limited first, so that note and bend come from the same pitch. The offset is then at most
    // half a semitone, which fits a range of 1 or more.
    fnote = limitedFnote(fnote);
    *note = nearestNote(fnote);
    *bend = s->bendRange > 0 ? bendFrom(s, fnote, *note) : RIBBON_BENDCENTRE;
}

void Ribbon_computeBendKeepingNote(const Ribbon_state* s, int finger, float fnote, int* note, int* bend)
{
    const int current = isFinger(finger) ? s->fingers[finger].note : 0;
    // The old note is kept as long as the bend can reach, so a slide does not re-trigger at each
    // semitone. With a range of 2, note 60 and fnote 62.5, the bend would need 2.5 semitones, so
    // the finger goes to note 63, bent down by 0.5. Without a range it keeps its note only inside
    // that note's own cell.
    if (s->bendRange > 0)
    {
        const int32_t keepingBend = bendFrom(s, fnote, current);
        if (keepingBend >= 0 && keepingBend <= RIBBON_BENDMAX)
        {
            *note = current;
            *bend = keepingBend;
            return;
        }
    }
    else if (nearestNote(fnote) == current)
    {
        *note = current;
        *bend = RIBBON_BENDCENTRE;
        return;
    }
    Ribbon_computeNoteBend(s, fnote, note, bend);
}

//==============================================================================
void Ribbon_down(Ribbon_state* s, int finger)
{
    if (s->booted == 0)
        ribbonReport("context is not booted yet");
    if (! isFinger(finger))
    {
        ribbonReport("finger out of range %d", finger);
        return;
    }

    if (s->fingers[finger].isOn != 0)
    {
        // A second down without an up: release the first one properly, so its
        // note and channel are not lost.
        ribbonReport("finger %d: Ribbon_down && fsPtr->isOn == true\n", finger);
        Ribbon_up(s, finger, 0);
    }

    s->fingers[finger].isOn = 1;
    // This gives the finger a channel but no note. Ribbon_downNote must follow before the finger
    // is lifted, since Ribbon_up takes back counts that only Ribbon_downNote adds.
    Ribbon_allocChannel(s, finger);
}

void Ribbon_downNote(Ribbon_state* s, int finger, int polyGroup, int legato,
                     float fnote, float velocity, float expression)
{
    if (s->booted == 0)
        ribbonReport("context is not booted yet");
    if (! isFinger(finger))
    {
        ribbonReport("finger out of range %d", finger);
        return;
    }
    if (polyGroup < 0 || polyGroup >= POLYGROUPMAX)
    {
        ribbonReport("poly group out of range %d", polyGroup);
        return;
    }
    fnote = checkedFnote(fnote);

    Ribbon_fingerState& fs = s->fingers[finger];
    if (fs.isOn == 0)
        ribbonReport("finger %d: Ribbon_down && fsPtr->isOn == false\n", finger);

    fs.velocity = toMidiValue(velocity);
    fs.expression = toMidiValue(expression);
    fs.polyGroup = polyGroup;
    int note = 0, bend = 0;
    Ribbon_computeNoteBend(s, fnote, &note, &bend);
    fs.note = note;
    fs.bend = bend;
    ++s->fingersDownCount;
    // Counts the fingers holding this note on this channel, suppressed ones included; Ribbon_up
    // sends a note-off only when the count is back at 0.
    const int32_t fingersOnNote = ++s->noteChannelDownCount[fs.note][fs.channel];

    // The same note twice on one channel: end the first before the second.
    if (fs.isSupressed == 0 && fingersOnNote >= 2)
        writeNoteOffFor(s, fs, fs.velocity);

    const int suppressed = Ribbon_pushPolyGroup(s, finger);

    // Written ahead of the note-on, so the note starts at its pitch and expression instead of
    // jumping to them.
    writeBendAndExpression(s, fs);

    if (s->channels[fs.channel].currentFingerInChannel != finger)
        ribbonReport("finger %d should be current in channel because it's note down\n", finger);

    if (suppressed != NOBODY)
    {
        const Ribbon_fingerState& older = s->fingers[suppressed];
        if (older.isOn == 0)
            ribbonReport("turningOffPtr->isOn should be on");
        if (older.isSupressed == 0)
            ribbonReport("turningOffPtr->isSupressed should be supressed");
        if (legato == 2)
            writeNoteTie(s, older.channel, older.note);
        writeNoteOffFor(s, older, fs.velocity);
    }

    writeNoteOnFor(s, fs, fs.velocity);
    if (++s->noteChannelDownRawBalance[fs.note][fs.channel] >= 2)
        ribbonReport("we sent out a doubled note on down ch%d n%d\n", fs.channel, fs.note);
}

void Ribbon_up(Ribbon_state* s, int finger, int legato)
{
    if (! isFinger(finger))
    {
        ribbonReport("finger out of range %d", finger);
        return;
    }

    Ribbon_fingerState& fs = s->fingers[finger];
    if (fs.isOn == 0)
    {
        // Releasing a finger that is not down would take counts and a channel
        // from the fingers that are; nothing to release.
        ribbonReport("finger %d: Ribbon_up && fsPtr->isOn == false\n", finger);
        return;
    }

    // Taken out of the group first: the result decides about the tie below and about which finger
    // sounds again.
    const int turnBackOn = Ribbon_popPolyGroup(s, finger);

    int32_t& fingersOnNote = s->noteChannelDownCount[fs.note][fs.channel];
    --fingersOnNote;
    // A suppressed finger's note was already ended when a newer finger silenced it, and a note
    // that another finger still holds on this channel has to go on.
    if (fs.isSupressed == 0 && fingersOnNote == 0)
    {
        if (legato > 0 && turnBackOn != NOBODY)
            writeNoteTie(s, fs.channel, fs.note);
        writeNoteOffFor(s, fs, fs.velocity);
    }

    if (turnBackOn != NOBODY)
    {
        Ribbon_fingerState& older = s->fingers[turnBackOn];
        if (older.isOn == 0)
            ribbonReport("turningOnPtr->isOn should be on");
        if (older.isSupressed != 0)
            ribbonReport("turningOffPtr->isSupressed should not be supressed");
        // No bend in 0..RIBBON_BENDMAX equals -1, so the older finger's bend, which may have
        // changed while it was silent, cannot match the channel's last one.
        s->channels[older.channel].lastBend = -1;
        Ribbon_sendBend(s, turnBackOn);
        writeNoteOnFor(s, older, fs.velocity);
        if (++s->noteChannelDownRawBalance[older.note][older.channel] >= 2)
            ribbonReport("we sent out a doubled note on up ch%d n%d\n", older.channel, older.note);
        writeExpression(s, older.channel, older.expression);
        s->channels[older.channel].lastExpression = older.expression;
        older.velocity = fs.velocity;
    }

    if (fingersOnNote < 0)
        ribbonReport("Ribbon_state.noteChannelDownCount[%d][%d]== %d\n", fs.note, fs.channel, fingersOnNote);

    if (s->fingersDownCount-- <= 0)
        ribbonReport("Ribbon_state.fingersDownCount == %d\n", s->fingersDownCount);

    fs.isOn = 0;
    // Needs the finger's channel and links, so it runs before resetFinger clears them.
    Ribbon_freeChannel(s, finger);
    resetFinger(fs);

    if (s->fingersDownCount <= 0)
        Ribbon_selfTest(s);
}

void Ribbon_move(Ribbon_state* s, int finger, int polyGroup, int rowChanged,
                 float fnote, float velocity, float expression)
{
    (void) polyGroup; // a re-triggered finger keeps the group it went down with
    if (! isFinger(finger))
    {
        ribbonReport("finger out of range %d", finger);
        return;
    }
    fnote = checkedFnote(fnote);

    Ribbon_fingerState& fs = s->fingers[finger];
    if (fs.isOn == 0)
    {
        // A finger the library does not hold has no note to follow.
        ribbonReport("finger %d: Ribbon_move && fsPtr->isOn == false\n", finger);
        return;
    }

    int note = 0, bend = 0;
    Ribbon_computeBendKeepingNote(s, finger, fnote, &note, &bend);

    // A suppressed finger takes this path too, which keeps its bend and expression up to date for
    // when it sounds again. A changed row re-triggers even on the same note.
    if (note == fs.note && rowChanged == 0)
    {
        fs.bend = bend;
        fs.expression = toMidiValue(expression);
        Ribbon_sendExpression(s, finger);
        Ribbon_sendBend(s, finger);
        return;
    }

    // Saved because Ribbon_up resets it to NOBODY.
    const int group = fs.polyGroup;
    if (note != fs.note)
        Ribbon_sendNoteTie(s, finger);
    // The finger may come back on another channel, and it returns as the newest of its group, so a
    // suppressed one sounds again. If it was sounding over an older finger, Ribbon_up turns that
    // one on and Ribbon_downNote silences it again.
    Ribbon_up(s, finger, 1);
    Ribbon_down(s, finger);
    Ribbon_downNote(s, finger, group, 1, fnote, velocity, expression);
}

void Ribbon_express(Ribbon_state* s, int finger, int value)
{
    if (! isFinger(finger))
    {
        ribbonReport("finger out of range %d", finger);
        return;
    }
    if (s->fingers[finger].isOn == 0)
        ribbonReport("finger %d: Ribbon_express && fsPtr->isOn == false\n", finger);
    writeExpression(s, s->fingers[finger].channel, value % 127);
}

int Ribbon_getChannelUseCount(const Ribbon_state* s, int channel)
{
    return isChannel(channel) ? s->channels[channel].useCount : 0;
}

// The level is the velocity / 127 given with the channel's last note-on or note-off. It does not
// drop to 0 when a note ends, so it does not tell whether the channel sounds.
float Ribbon_getChannelLevel(const Ribbon_state* s, int channel)
{
    return isChannel(channel) ? s->channels[channel].level : 0.0f;
}

// A share of the bend range, 0 at the centre: half a semitone up with a range of 48 is about
// 0.0104.
float Ribbon_getChannelBend(const Ribbon_state* s, int channel)
{
    return isChannel(channel)
             ? (float) (s->channels[channel].lastBend - RIBBON_BENDCENTRE) / (float) RIBBON_BENDCENTRE
             : 0.0f;
}
