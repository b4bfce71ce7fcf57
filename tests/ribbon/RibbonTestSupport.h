#pragma once

// Shared helpers of the ribbon tests: a library state as the synth sets it
// up, a MIDI sink that records what the audio thread would receive, and a
// model of the receiving synth that tells which notes are left sounding.

#include "ribbon/Ribbon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace RibbonTest
{
using Bytes = std::vector<uint8_t>;

// Any buffer with addEvent(data, size, sample) can take the library's MIDI.
struct MidiCollector
{
    std::vector<Bytes> messages;
    bool allAtSampleZero = true;

    bool addEvent(const void* data, int size, int sample)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        messages.emplace_back(bytes, bytes + size);
        allAtSampleZero = allAtSampleZero && sample == 0;
        return true;
    }

    Bytes flat() const
    {
        Bytes all;
        for (const auto& m : messages)
            all.insert(all.end(), m.begin(), m.end());
        return all;
    }
};

struct StateDeleter
{
    void operator()(Ribbon_state* state) const
    {
        Ribbon_free(state);
        delete state;
    }
};
using StatePointer = std::unique_ptr<Ribbon_state, StateDeleter>;

// Allocated and initialised as the synth does; not booted yet.
inline StatePointer makeState()
{
    StatePointer state(new Ribbon_state);
    Ribbon_init(state.get());
    Ribbon_setChannelBase(state.get(), 1);
    Ribbon_setChannelSpan(state.get(), 15);
    Ribbon_setBendRange(state.get(), 48);
    return state;
}

// Everything waiting, flushed or not, as the audio thread would take it over
// as many blocks as it needs.
inline MidiCollector takeAll(Ribbon_state* state)
{
    MidiCollector collector;
    for (size_t before = SIZE_MAX; before != collector.messages.size();)
    {
        before = collector.messages.size();
        Ribbon_takeMidi(state, collector, 0, 512);
    }
    return collector;
}

inline Bytes takeBytes(Ribbon_state* state)
{
    Ribbon_flush(state);
    return takeAll(state).flat();
}

// The receiver's view: a note-on starts (or retriggers) the note of its
// channel and number, a note-on of velocity 0 ends it.
struct SynthModel
{
    std::set<std::pair<int, int>> sounding; // (channel, note)
    int noteOns = 0;

    void play(const Bytes& m)
    {
        const int status = m[0] & 0xF0;
        const int channel = m[0] & 0x0F;
        if (status == 0x90 && m[2] > 0)
        {
            ++noteOns;
            sounding.insert({ channel, m[1] });
        }
        else if (status == 0x90 || status == 0x80)
        {
            sounding.erase({ channel, m[1] });
        }
    }

    void play(const MidiCollector& collector)
    {
        for (const auto& m : collector.messages)
            play(m);
    }
};

// Length of a MIDI 1.0 message from its status byte (the library writes only
// 3-byte channel messages).
inline bool isWholeMessage(const Bytes& m)
{
    if (m.empty() || m[0] < 0x80)
        return false;
    const int kind = m[0] & 0xF0;
    const size_t expected = (kind == 0xC0 || kind == 0xD0) ? 2u : 3u;
    if (m.size() != expected)
        return false;
    for (size_t i = 1; i < m.size(); ++i)
        if (m[i] >= 0x80)
            return false;
    return true;
}

// The 15 bytes of the bend-range set-up of one channel.
inline Bytes bendRangeSetup(int channel, int range)
{
    const auto status = (uint8_t) (0xB0 + channel);
    return { status, 101, 0, status, 100, 0, status, 6, (uint8_t) range, status, 101, 127, status, 100, 127 };
}

// The library state as the synth sets it up (channels 1..15, range 48),
// booted, with the boot's set-up already taken.
struct BootedState : ::testing::Test
{
    StatePointer owned = makeState();
    Ribbon_state* state = owned.get();

    BootedState()
    {
        Ribbon_boot(state);
        takeBytes(state);
    }

    void press(int finger, int group, float fnote, float velocity = 1.0f, float expressionValue = 0.5f)
    {
        Ribbon_down(state, finger);
        Ribbon_downNote(state, finger, group, 0, fnote, velocity, expressionValue);
    }

    int channelOf(int finger) const { return state->fingers[finger].channel; }
};

// 0.5 * 127, truncated: the expression press() plays by default.
constexpr int halfExpression = 63;

inline Bytes noteOn(int channel, int note, int velocity) { return { (uint8_t) (0x90 + channel), (uint8_t) note, (uint8_t) velocity }; }
inline Bytes noteOff(int channel, int note) { return noteOn(channel, note, 0); }
inline Bytes bend(int channel, int value) { return { (uint8_t) (0xE0 + channel), (uint8_t) (value & 0x7F), (uint8_t) (value >> 7) }; }
inline Bytes expression(int channel, int value) { return { (uint8_t) (0xB0 + channel), 74, (uint8_t) value }; }
// NRPN 1223 with the note being left.
inline Bytes tie(int channel, int note)
{
    const auto status = (uint8_t) (0xB0 + channel);
    return { status, 99, 9, status, 98, 71, status, 6, (uint8_t) note };
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
} // namespace RibbonTest
