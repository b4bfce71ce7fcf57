#pragma once

// The ribbon library: up to 16 fingers on a continuous pitch surface become
// channel-per-note MIDI. Every sounding finger owns a MIDI channel of its own
// while it is down, so its pitch bend and expression move only its note.
//
// C style: one Ribbon_state per keyboard, free functions that take it first,
// fixed arrays, no exceptions, no error returns; every inconsistency is
// printed to standard output (ribbonReport).
//
// Threads: every function except Ribbon_takeMidi runs on one thread at a time,
// the message thread (touch events, the router's tick, resets, all-notes-off).
// Ribbon_takeMidi runs on the audio thread and never waits (see below).
//
// Output path: the finger operations write whole MIDI messages into a
// lock-free single-producer byte queue (byteBuffer, 4096 bytes). Ribbon_flush
// moves complete messages from it into pendingMidi under midiLock. The audio
// thread's Ribbon_takeMidi try-locks midiLock; when it gets it, it hands over
// pendingMidi and then whatever complete messages still wait in the byte
// queue (so queued bytes reach the synth even where nothing flushes). When
// the lock is busy it takes nothing and the messages wait for the next block.
// Nothing allocates after Ribbon_init, and no holder of midiLock allocates
// inside the library.

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int32_t NOBODY = -1;  // no finger
constexpr int CHANNELMAX = 16;  // MIDI channels 0..15
constexpr int FINGERMAX = 16;   // finger indices 0..15
constexpr int POLYGROUPMAX = 16; // poly groups 0..15
constexpr int NOTEMAX = 128;    // MIDI notes 0..127

// 14-bit pitch bend: 0..16383, centre 8192.
constexpr int32_t RIBBON_BENDCENTRE = 8192;
constexpr int32_t RIBBON_BENDMAX = 16383;

struct Ribbon_fingerState
{
    int32_t isOn;                  // 1 while the finger is down
    int32_t isSupressed;           // 1 while a newer finger of its poly group has taken over
    int32_t channel;               // 0..15
    int32_t note;                  // 0..127
    int32_t bend;                  // 0..16383
    int32_t velocity;              // 1..127
    int32_t expression;            // controller 74 value 1..127
    int32_t polyGroup;             // 0..15 or NOBODY
    int32_t nextFingerInPolyGroup; // the newer finger that suppressed this one
    int32_t prevFingerInPolyGroup; // the older finger this one suppressed
    int32_t nextFingerInChannel;   // newer finger sharing the channel
    int32_t prevFingerInChannel;   // older finger sharing the channel
};

struct Ribbon_channelState
{
    int32_t lastBend;               // last bend written; -1 forces the next one out
    int32_t lastExpression;         // last controller 74 value written
    int32_t currentFingerInChannel; // newest finger on the channel, or NOBODY
    int32_t useCount;               // fingers holding the channel
    float level;                    // velocity / 127 of the channel's latest note message
};

// One complete MIDI message (every message the library writes is 3 bytes).
struct Ribbon_midiMessage
{
    uint8_t size;
    uint8_t bytes[3];
};

// Invariants while no call is in progress: a finger that is on holds exactly
// one channel and is linked into that channel's list (currentFingerInChannel
// is the head, prevFingerInChannel leads to older fingers); a channel's
// useCount is the length of its list; each poly group is a stack headed by
// polyGroupHead whose older members are suppressed; with no finger down every
// counter and link is back at its boot value (Ribbon_selfTest checks this).
struct Ribbon_state
{
    static constexpr int byteQueueSize = 4096;     // one byte always stays free
    static constexpr int pendingCapacity = 8192;   // messages waiting for the audio thread
    static constexpr int maxMessagesPerTake = 1024; // bounds one block's hand-over

    Ribbon_fingerState fingers[FINGERMAX];
    Ribbon_channelState channels[CHANNELMAX];
    int32_t polyGroupHead[POLYGROUPMAX];
    int32_t booted;
    int32_t lastChannel;
    int32_t fingersDownCount;
    int32_t noteChannelDownCount[NOTEMAX][CHANNELMAX];      // fingers down per note and channel
    int32_t noteChannelDownRawBalance[NOTEMAX][CHANNELMAX]; // note-ons minus note-offs written
    // 1 while the last note message written for the note and channel was a
    // note-on: what the receiver holds sounding (a repeated note-on retriggers,
    // one note-off ends it). Ribbon_boot silences these.
    uint8_t noteChannelSounding[NOTEMAX][CHANNELMAX];
    int32_t channelBase;  // first finger channel, 0-based
    int32_t channelSpan;  // number of finger channels
    int32_t bendRange;    // semitones
    uint8_t bendSuppressed;

    // Byte queue: written by the message thread only; read under midiLock.
    // A message that finds no room is dropped whole and sets outputDropped;
    // the next flush then ends every note left sounding without a finger.
    uint8_t byteBuffer[byteQueueSize];
    std::atomic<int32_t> byteReadPosition;
    std::atomic<int32_t> byteWritePosition;
    uint8_t outputDropped;

    // Complete messages for the audio thread, a ring guarded by midiLock.
    std::mutex midiLock;
    Ribbon_midiMessage pendingMidi[pendingCapacity];
    int32_t pendingStart;
    int32_t pendingCount;
};

//==============================================================================
// Life cycle and configuration (message thread, or before any other thread
// uses the state).

// Fresh state: not booted, channel base 0, span 8, bend range 48, empty queues.
void Ribbon_init(Ribbon_state* state);
// Ends the state; the caller releases its storage afterwards.
void Ribbon_free(Ribbon_state* state);
// First finger channel, 0..15; the span shrinks to fit below 16.
void Ribbon_setChannelBase(Ribbon_state* state, int base);
int Ribbon_getChannelBase(const Ribbon_state* state);
// Number of finger channels, 1..16 (limited to fit above the base).
void Ribbon_setChannelSpan(Ribbon_state* state, int span);
int Ribbon_getChannelSpan(const Ribbon_state* state);
// Pitch-bend range in semitones; when booted, writes the range set-up of every
// finger channel. A range of 0 or less plays every note at the bend centre.
void Ribbon_setBendRange(Ribbon_state* state, int semitones);
int Ribbon_getBendRange(const Ribbon_state* state);
// When set, Ribbon_sendBend and Ribbon_sendExpression write nothing.
void Ribbon_setBendSuppressed(Ribbon_state* state, int flag);
// Silences every note the library left sounding (noteChannelSounding),
// resets all fingers, channels, groups and counters, and writes the
// bend-range set-up. Queued messages stay queued.
void Ribbon_boot(Ribbon_state* state);

//==============================================================================
// Fingers (message thread). finger and polyGroup are 0..15; fnote is a
// fractional note (n is the centre of note n); velocity and expression 0..1.

// First half of a touch: the finger is on and gets the least-used channel.
void Ribbon_down(Ribbon_state* state, int finger);
// Second half of a touch: note, bend, velocity, expression; sounds the note.
// legato 2 sends the tie before the note of a finger it suppresses.
void Ribbon_downNote(Ribbon_state* state, int finger, int polyGroup, int legato,
                     float fnote, float velocity, float expression);
// Releases the finger; legato above 0 sends the tie when an older finger of
// its group sounds again.
void Ribbon_up(Ribbon_state* state, int finger, int legato);
// Follows a moving finger: bend and expression within reach of its note, a new
// note on a new channel (after the tie) beyond it or when the row changed.
void Ribbon_move(Ribbon_state* state, int finger, int polyGroup, int rowChanged,
                 float fnote, float velocity, float expression);
// One controller 74 message of value modulo 127 on the finger's channel.
void Ribbon_express(Ribbon_state* state, int finger, int value);

// Steps of the finger operations, offered on their own.
void Ribbon_allocChannel(Ribbon_state* state, int finger);
void Ribbon_freeChannel(Ribbon_state* state, int finger);
// Makes the finger the head of its group; returns the head it suppressed or NOBODY.
int Ribbon_pushPolyGroup(Ribbon_state* state, int finger);
// Unlinks the finger from its group; returns the older finger to turn back on or NOBODY.
int Ribbon_popPolyGroup(Ribbon_state* state, int finger);

// Nearest note of fnote (limited to the MIDI range) and the bend from it.
void Ribbon_computeNoteBend(const Ribbon_state* state, float fnote, int* note, int* bend);
// The bend from the finger's current note; when that leaves 0..16383, the
// nearest note and its bend instead.
void Ribbon_computeBendKeepingNote(const Ribbon_state* state, int finger, float fnote, int* note, int* bend);

int Ribbon_getChannelUseCount(const Ribbon_state* state, int channel);
float Ribbon_getChannelLevel(const Ribbon_state* state, int channel);
// The channel's last written bend as -1..1 of the bend range.
float Ribbon_getChannelBend(const Ribbon_state* state, int channel);

//==============================================================================
// MIDI output (message thread unless noted).

// Conditional writers: only when the value differs from the channel's last
// one, the finger is on and current on its channel, and bend is not suppressed.
void Ribbon_sendBend(Ribbon_state* state, int finger);
void Ribbon_sendExpression(Ribbon_state* state, int finger);
// NRPN 1223 with the finger's current note: the next note-on is tied to it.
void Ribbon_sendNoteTie(Ribbon_state* state, int finger);
// Controller 123 on channel 0.
void Ribbon_allNotesOff(Ribbon_state* state);
// Moves complete messages from the byte queue into pendingMidi; after a drop,
// ends the notes whose note-off found no room.
void Ribbon_drainFifo(Ribbon_state* state);
void Ribbon_flush(Ribbon_state* state);
// Runs when no finger is left down: on any inconsistency, writes a note-off
// for every note on every channel and reboots.
void Ribbon_selfTest(Ribbon_state* state);

// Audio thread. Hands every waiting message, oldest first and at most
// maxMessagesPerTake of them, to sink(context, bytes, size). Never waits:
// returns 0 without taking anything when midiLock is busy.
using Ribbon_midiSink = void (*)(void* context, const uint8_t* bytes, int size);
int Ribbon_takeMidiMessages(Ribbon_state* state, Ribbon_midiSink sink, void* context);

// Audio thread: appends the waiting messages to dest at sample 0 (any buffer
// with addEvent(const void* data, int size, int sample), juce::MidiBuffer
// among them). A block range that does not cover sample 0 takes nothing, so
// nothing is lost. Reserve room in dest for maxMessagesPerTake messages so
// that appending does not allocate.
template <typename MidiDestination>
void Ribbon_takeMidi(Ribbon_state* state, MidiDestination& dest, int startSample, int numSamples)
{
    if (state == nullptr || startSample > 0 || startSample + numSamples <= 0)
        return;

    Ribbon_takeMidiMessages(
        state,
        [](void* context, const uint8_t* bytes, int size) {
            static_cast<MidiDestination*>(context)->addEvent(bytes, size, 0);
        },
        &dest);
}
