#pragma once

// The MIDI/MPE note tracker of the instrument: the behaviour of
// juce::MPEInstrument (plain-MIDI "legacy" mode or MPE zones, per-note
// pitch bend, pressure and timbre, sustain and sostenuto, the zone layout's
// own RPN handling) on storage reserved once at construction.
//
// Why not juce::MPEInstrument itself: its note list is a juce::Array that
// grows as notes arrive and gives its memory back as they end (it shrinks
// whenever it is less than half full), so it calls malloc and free on the
// audio thread, and its private storage cannot be reserved from outside.
// tests/synth/MpeNoteTrackerTest.cpp feeds both the same MIDI and compares
// every listener call.
//
// Differences, on purpose: pitch bend, pressure and timbre always follow the
// last note played on a channel (JUCE's default tracking mode, the only one
// the instrument uses); a change of the pitch-bend range alone
// (setLegacyModePitchbendRange, setZoneLayoutKeepingNotes) keeps the sounding
// notes, where JUCE releases them all.
//
// Threads: not locked. Every call after construction comes from the audio
// thread or with rendering stopped (the synth's render lock serialises
// them). Nothing here allocates after construction.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace vost
{

class MpeNoteTracker
{
public:
    using Listener = juce::MPEInstrument::Listener;

    // Every channel and note may hold one note at a time.
    static constexpr int maximumNotes = 16 * 128;

    // Message thread. Like juce::MPEInstrument(): no zones, legacy mode off.
    MpeNoteTracker();

    MpeNoteTracker (const MpeNoteTracker&) = delete;
    MpeNoteTracker& operator= (const MpeNoteTracker&) = delete;

    // The one listener (not owned; null for none). Called synchronously from
    // the operations below, in JUCE's order.
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    // Releases every note, leaves legacy mode and takes the layout.
    void setZoneLayout (const juce::MPEZoneLayout& newLayout) noexcept;
    // Takes the layout without releasing notes: for a change of the bend
    // ranges that keeps the member channels.
    void setZoneLayoutKeepingNotes (const juce::MPEZoneLayout& newLayout) noexcept;
    const juce::MPEZoneLayout& getZoneLayout() const noexcept { return zoneLayout; }

    // Releases every note and enters plain-MIDI mode on channelRange (1 .. 17,
    // end exclusive) with a bend range in semitones. Nothing happens when
    // legacy mode is on already.
    void enableLegacyMode (int pitchbendRange = 2, juce::Range<int> channelRange = juce::Range<int> (1, 17)) noexcept;
    bool isLegacyModeEnabled() const noexcept { return legacy.isEnabled; }
    int getLegacyModePitchbendRange() const noexcept { return legacy.pitchbendRange; }
    // 0 .. 96 semitones; the sounding notes keep sounding.
    void setLegacyModePitchbendRange (int pitchbendRange) noexcept;

    void processNextMidiEvent (const juce::MidiMessage& message) noexcept;

    // Every note ends (noteReleased, newest first).
    void releaseAllNotes() noexcept;

    int getNumPlayingNotes() const noexcept { return static_cast<int> (notes.size()); }
    // Oldest first; index must be below getNumPlayingNotes().
    juce::MPENote getNote (int index) const noexcept { return notes[static_cast<std::size_t> (index)]; }

private:
    enum class Dimension { pitchbend, pressure, timbre };

    static juce::MPEValue& valueOf (juce::MPENote& note, Dimension dimension) noexcept;
    juce::MPEValue* lastValuesOf (Dimension dimension) noexcept;

    void noteOn (int channel, int noteNumber, juce::MPEValue velocity) noexcept;
    void noteOff (int channel, int noteNumber, juce::MPEValue velocity) noexcept;
    void updateDimension (int channel, Dimension dimension, juce::MPEValue value) noexcept;
    void updateDimensionMaster (bool isLowerZone, Dimension dimension, juce::MPEValue value) noexcept;
    void updateDimensionForNote (juce::MPENote& note, Dimension dimension, juce::MPEValue value) noexcept;
    void notifyDimensionChanged (const juce::MPENote& note, Dimension dimension) noexcept;
    void updateNoteTotalPitchbend (juce::MPENote& note) noexcept;
    void polyAftertouch (int channel, int noteNumber, juce::MPEValue value) noexcept;
    void handleSustainOrSostenuto (int channel, bool isDown, bool isSostenuto) noexcept;
    void resetAllControllers (int channel) noexcept;
    juce::MPEValue initialValueForNewNote (int channel, Dimension dimension) noexcept;

    bool isMemberChannel (int channel) const noexcept;
    bool isMasterChannel (int channel) const noexcept;
    bool isUsingChannel (int channel) const noexcept;

    // Index into notes, or -1.
    int findNote (int channel, int noteNumber) const noexcept;
    int findLastNotePlayed (int channel) const noexcept;
    void removeNote (int index) noexcept;
    void releaseNoteAt (int index) noexcept; // marks it off, tells the listener, removes it
    void notifyLayoutChanged() noexcept;

    struct LegacyMode
    {
        bool isEnabled = false;
        juce::Range<int> channelRange { 1, 17 };
        int pitchbendRange = 2;
    };

    static constexpr std::uint8_t noLsbReceived = 0xff;

    Listener* listener = nullptr;
    std::vector<juce::MPENote> notes; // oldest first; capacity maximumNotes, never exceeded
    juce::MPEZoneLayout zoneLayout;
    LegacyMode legacy;
    juce::MPEValue lastPitchbend[16];
    juce::MPEValue lastPressure[16];
    juce::MPEValue lastTimbre[16];
    std::uint8_t lastPressureLsb[16];
    std::uint8_t lastTimbreLsb[16];
    bool isMemberChannelSustained[16];
};

} // namespace vost
