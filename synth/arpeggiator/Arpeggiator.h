#pragma once

// The 16-step arpeggiator: while "ARP enabled" is on it takes the player's
// note-ons and note-offs out of each block's MIDI into its held-note list and
// replaces them with the notes, controllers and step markers it generates on
// a clock of 96 ticks per beat. Every other message passes through at its
// position. Configured only through the 122 "ARP" parameters.
//
// Threads:
// - parameterChanged: any thread, any time. A change is handed over
//   lock-free (one atomic value and one changed bit per parameter) and applied
//   by the audio thread at the start of its next block, so settings, steps,
//   tick table and held notes never change while a block is processed.
// - Everything else is called by the owner with its calls serialised (the
//   synth holds its render lock): process / processMidi / setBpm on the audio
//   thread, setSampleRate / reset / clearHeldNotes on the audio thread or on
//   the thread that prepares or resets the synth, init_parameters once on the
//   message thread during construction.
// - isRunning: any thread.
//
// Memory: every MIDI buffer it writes is reserved at construction and never
// grows on the audio thread. A step or ratchet hit that would not fit in what
// is left of the reserve is skipped whole, so a note-on is never sent without
// its note-off.

#include "synth/arpeggiator/ArpeggiatorOwner.h"
#include "synth/arpeggiator/HeldNotes.h"
#include "synth/modulation/ModulationSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vost
{

class ModulationMatrix;

class Arpeggiator : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int ticksPerBeat = 96;
    static constexpr int maximumSteps = 16;
    static constexpr int tickTableSize = maximumSteps * ticksPerBeat;   // 1536
    static constexpr int numLanes = 7;
    static constexpr int numGlobalParameters = 10;
    static constexpr int numParameters = numGlobalParameters + maximumSteps * numLanes;   // 122

    // Added once per main step; the arpeggiator panel counts these to follow
    // the pattern and the instrument ignores them. JUCE derives a message's
    // length from its status byte, so a MidiBuffer keeps only this byte.
    static constexpr std::uint8_t stepMarker[3] = { 0xFD, 0x00, 0x00 };

    // The owner must outlive the arpeggiator. Message thread. Creates no
    // parameter; reserves every MIDI buffer the audio thread will write.
    explicit Arpeggiator (ArpeggiatorOwner& owner);
    ~Arpeggiator() override;

    // Message thread, once, while the processor is constructed: creates the
    // 122 "ARP" parameters in the tree (unless "ARP direction" already
    // exists), brings the settings and step lanes in line with the
    // parameters' current values and listens to them. The tree must outlive
    // the arpeggiator.
    void init_parameters (juce::AudioProcessorValueTreeState* tree);

    // Any thread. value is the plain value. Ids of other owners are ignored.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Serialised with processMidi. Stores the rate (Hz) and restarts the
    // sample count; the clock goes on from the tick it had reached.
    void setSampleRate (double newSampleRate);

    // Audio thread, before process. A tempo (beats per minute) that differs
    // from the current one takes effect from the current sample on: the clock
    // goes on from where it is at the new tempo. Values that are not finite
    // or not above 0 are ignored.
    void setBpm (double newBpm);
    double getBpm() const noexcept { return bpm; }

    // Audio thread, once per block, after setBpm and before the synth renders
    // the block. Rewrites midi in place; the audio is not touched. Pass the
    // same MidiBuffer object every block (the result is swapped into it, and
    // the storage it hands back is reused for the next block).
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processMidi (int numSamples, juce::MidiBuffer& midi);

    // Serialised with processMidi. Empties the held-note list.
    void clearHeldNotes();

    // Serialised with processMidi (the synth's reset and its All Notes Off).
    // Enabled: drops every held note, stops every voice and re-arms the walk
    // so the next step starts at the beginning of the walk. Disabled: ends
    // the run. Either way the note-offs still owed go out first in the next
    // block and the tick table is rebuilt.
    void reset();

    // Any thread: a run is in progress (the panel resets its step display
    // when it is not).
    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }

    // Audio thread (and tests). The notes the player holds.
    const HeldNotes& getHeldNotes() const noexcept { return heldNotes; }

    // Matrix of the voice the effects follow; written by the synth on the
    // audio thread after each sub-block, cleared by every tick-table rebuild,
    // read for "Arp Tune", "Arp Velocity", "Arp Mod Wheel", "Arp Slide" and
    // "Arp Expr" when a step plays. Not owned; may be null.
    const ModulationMatrix* modulationMatrix = nullptr;

private:
    enum GlobalParameter
    {
        enabledParameter, directionParameter, octaveParameter, divisionParameter, latchParameter,
        swingParameter, lengthParameter, trackParameter, ratchetParameter, chanceParameter
    };

    // Lane parameters are created in this order for each step.
    enum Lane { stateLane, velocityLane, pitchLane, cc1Lane, cc2Lane, durationLane, exprLane };

    enum ModeCode : std::uint8_t { upMode = 1, downMode, upDownMode, randomMode, playedMode, chordMode };

    struct StepRecord
    {
        std::uint8_t state = 1;        // 1 plays, 0 silent
        std::uint8_t velocity = 1;     // 0 .. 127
        std::int8_t pitch = 0;         // semitones, -48 .. 48
        std::uint8_t duration = 9;     // division index, 0 .. 14
        std::uint8_t expr = 63;        // controller 11, 0 .. 127
        std::uint8_t cc1 = 0;          // controller 1, 0 .. 127
        std::uint8_t cc2 = 0;          // controller 74, 0 .. 127
    };

    // Values a main step of a single-note mode sent; its ratchet hits replay them.
    struct LastNote
    {
        std::uint8_t note = 0, velocity = 0, channel = 0;
        int modWheel = 0, timbre = 0, expression = 0;
    };

    static constexpr int numDivisions = 15;
    // Ticks of a division index (limited to 0 .. 14).
    static int divisionTicksOf (int divisionIndex);

    void buildParameterIds();
    static int parameterIndexOf (GlobalParameter parameter) { return static_cast<int> (parameter); }
    static int parameterIndexOf (int step, Lane lane) { return numGlobalParameters + step * numLanes + lane; }

    void applyParameterChanges();
    // Each returns whether the tick table must be rebuilt.
    bool applyParameter (int index, float value);
    bool applyLane (int step, Lane lane, float value);
    void rebuildTickTable (int divisionIndex);
    void restartRun();   // clock, step index, last note and chance of a new run
    void rearmWalk();    // the next step is the first of the walk
    double tickPositionAt (std::int64_t count) const;
    void startRun();

    // position: the sample count of the step.
    void playStep (std::int64_t position, int slot, bool ratchet);
    void playChordStep (std::int64_t position, int slot, bool ratchet);
    void advance();
    int gateLengthSamples (int slot) const;
    void moveToNextStep();
    double modulationAmount (Destinations destination) const;
    void schedule (std::int64_t due, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    bool pendingHasRoomFor (int events) const;
    void shiftPendingEvents (std::int64_t samples);
    void bringPendingEventsForward (std::int64_t due);
    void deliverPendingEvents (juce::MidiBuffer& output, std::int64_t blockStart, int numSamples);

    ArpeggiatorOwner& owner;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    double sampleRate = 44100.0;   // until the owner's prepare step sets it

    // Generated events not yet delivered, ordered by (due, sequence): a
    // binary heap in storage reserved at construction. Due times are sample
    // counts (64-bit); the sequence keeps events of one time in the order
    // they were made.
    struct PendingEvent
    {
        std::int64_t due = 0;
        std::uint64_t sequence = 0;
        std::uint8_t bytes[3] = {};   // a three-byte message (the step marker included)
    };
    std::vector<PendingEvent> pendingEvents;
    std::uint64_t nextSequence = 0;

    // The block's result is built in outputMidi and swapped into the caller's
    // buffer. When the caller hands back the storage it was given last block
    // (as a caller that keeps its buffer does), that storage becomes the next
    // outputMidi; the first foreign storage is parked in spareOutputMidi in
    // exchange for reserved storage.
    juce::MidiBuffer outputMidi;
    juce::MidiBuffer spareOutputMidi;
    bool spareOutputReserved = true;
    const juce::uint8* storageHandedOut = nullptr;

    HeldNotes heldNotes;
    bool enabled = false;
    std::atomic<bool> running { false };
    double bpm = 120.0;

    std::uint8_t modeCode = 0;      // 1 Up .. 6 Chord; 0 only before the first setting
    int octaveCount = 1;            // 1 .. 4
    int length = 4;                 // steps in the pattern, 1 .. 16
    int loopTicks = 4 * ticksPerBeat;
    int division = 9;               // division index, 0 .. 14
    bool latched = false;
    int ratchetCount = 0;           // 0 (none) or 2 .. 8 hits per step
    double chance = 0.0;            // 0 .. 1

    // Per tick of the pattern: 0, or one of the marks in Arpeggiator.cpp.
    std::array<std::uint16_t, tickTableSize> tickTable {};
    int lastNoteEndSlot = -1;       // highest slot where a note or a ratchet hit ends
    std::array<StepRecord, maximumSteps> steps {};

    // Clock. The tick of sample count c is
    // anchorTick + (c - anchorSample) * bpm / (sampleRate * 0.625); the anchor
    // moves whenever the tempo or the rate changes so the clock goes on from
    // where it was.
    std::int64_t sampleCounter = 0;
    std::int64_t lastTick = -1;     // the last tick handled; -1 at the start of a run
    std::int64_t anchorSample = 0;
    double anchorTick = 0.0;

    // Walk. walkOctave == walkNotStarted until the first step of a run.
    static constexpr int walkNotStarted = 127;
    int walkDirection = 0;          // +1, -1, or 0 before the first run
    int walkOctave = 0;
    int walkIndex = 0;
    LastNote lastNote;
    bool ratchetsAllowed = false;
    int stepIndex = 0;              // step whose lanes the next main step uses

    bool voiceResetRequested = false;   // set by "ARP enabled" / "ARP latch", done by processMidi

    // Ids in creation order: the ten global ones, then per step the seven lanes.
    std::array<juce::String, numParameters> parameterIds;
    std::array<std::atomic<float>, numParameters> incomingValues {};
    std::array<std::atomic<std::uint64_t>, (numParameters + 63) / 64> changedParameters {};

    JUCE_DECLARE_NON_COPYABLE (Arpeggiator)
};

} // namespace vost
