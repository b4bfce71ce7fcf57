/*
 * Plays the host's part around an arpeggiator, so that tests can script input and inspect the
 * result on one absolute timeline. Tests queue events first. run then copies those that fall in
 * each block into the MIDI buffer, lets the arpeggiator rewrite it in place and appends what it
 * holds to the output. The position carries over between runs and the queue is not emptied, so an
 * event must be stamped at or after the current position to be heard. Output also accumulates
 * until a test clears it, and the query methods return filtered copies of it.
 */
#pragma once

// An arpeggiator on a parameter tree with a fake owner, fed with
// sample-stamped MIDI in blocks and recording what comes out with absolute
// sample positions. 48 kHz and 120 bpm unless a test changes them, so a tick
// is 250 samples and a beat 24000.

#include "synth/arpeggiator/Arpeggiator.h"
#include "tests/support/ParameterTreeHost.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vost::test
{

// Counts the resets the arpeggiator asks for, so a test can compare the number before and after an
// action.
struct FakeOwner : ArpeggiatorOwner
{
    int voiceResets = 0;
    void resetVoices() override { ++voiceResets; }
};

// One message with its absolute position. Data bytes a shorter message lacks are stored as 0.
struct MidiEvent
{
    std::int64_t sample = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    // The upper half of the status byte is the kind of message, the lower half the channel: 0x94
    // is a note-on (0x90) on channel 4.
    int type() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
    bool isNoteOn() const { return type() == 0x90 && data2 > 0; }
    // By MIDI convention a note-on of velocity 0 ends a note, so it counts here and not in
    // isNoteOn.
    bool isNoteOff() const { return type() == 0x80 || (type() == 0x90 && data2 == 0); }
    bool isController (int number) const { return type() == 0xB0 && data1 == number; }
    bool isStepMarker() const { return status == Arpeggiator::stepMarker[0]; }
};

constexpr int samplesPerTick = 250;
constexpr int samplesPerBeat = 96 * samplesPerTick;

class ArpeggiatorRig
{
public:
    ArpeggiatorRig()
    {
        // The parameters have to exist before creation is finished and before set can look one up,
        // so enabling comes last.
        arpeggiator.init_parameters (&host.tree);
        host.finishCreation();
        arpeggiator.setSampleRate (48000.0);
        set ("ARP enabled", "On");
    }

    // Sets a parameter from its display text, as a preset or the editor does.
    void set (const juce::String& id, const juce::String& text)
    {
        auto& parameter = host.parameter (id);
        // The text is turned into the normalised 0 to 1 value that the notifying setter expects.
        parameter.setValueNotifyingHost (parameter.getValueForText (text));
    }

    void setPlain (const juce::String& id, float plainValue) { host.setPlainValue (id, plainValue); }

    // Sets one lane of every step.
    void setLane (const juce::String& laneId, const juce::String& text)
    {
        // The step number is appended directly, so the lane ID must end in a space: "ARP Pitch "
        // becomes "ARP Pitch 3".
        for (int step = 0; step < Arpeggiator::maximumSteps; ++step)
            set (laneId + juce::String (step), text);
    }

    void input (std::int64_t sample, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        pendingInput.push_back ({ sample, status, data1, data2 });
    }

    void noteOn (std::int64_t sample, int note, int velocity = 100, int channel = 0)
    {
        // The channel is merged into the status byte and must be 0 to 15, or it would alter the
        // message type.
        input (sample, static_cast<std::uint8_t> (0x90 | channel), static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity));
    }

    void noteOff (std::int64_t sample, int note, int channel = 0)
    {
        input (sample, static_cast<std::uint8_t> (0x80 | channel), static_cast<std::uint8_t> (note), 0);
    }

    void controller (std::int64_t sample, int number, int value, int channel = 0)
    {
        input (sample, static_cast<std::uint8_t> (0xB0 | channel), static_cast<std::uint8_t> (number), static_cast<std::uint8_t> (value));
    }

    // Processes `samples` samples from the current position in blocks of
    // blockSize, calling beforeBlock (block start) ahead of each block.
    void run (std::int64_t samples, int blockSize = 512,
              const std::function<void (std::int64_t)>& beforeBlock = {})
    {
        const std::int64_t end = now + samples;
        while (now < end)
        {
            // The last block is shortened to end exactly on target: 1501 samples run as 512, 512
            // and 477.
            const int length = static_cast<int> (std::min<std::int64_t> (blockSize, end - now));
            if (beforeBlock)
                beforeBlock (now);

            // The buffer still holds the previous block's output, which would otherwise be fed
            // back as input.
            midi.clear();
            for (const auto& event : pendingInput)
            {
                // The block's end is excluded, so an event on the boundary is delivered once, at
                // offset 0 of the next block. Events at the same sample keep the order in which
                // they were queued.
                if (event.sample >= now && event.sample < now + length)
                {
                    const std::uint8_t bytes[] = { event.status, event.data1, event.data2 };
                    midi.addEvent (bytes, 3, static_cast<int> (event.sample - now));
                }
            }

            arpeggiator.processMidi (length, midi);

            // Positions in the buffer count from the block's start, so adding the block's position
            // makes them absolute.
            for (const auto event : midi)
                output.push_back ({ now + event.samplePosition, event.data[0],
                                    event.numBytes > 1 ? event.data[1] : std::uint8_t {},
                                    event.numBytes > 2 ? event.data[2] : std::uint8_t {} });
            now += length;
        }
    }

    std::vector<MidiEvent> select (const std::function<bool (const MidiEvent&)>& keep) const
    {
        std::vector<MidiEvent> found;
        for (const auto& event : output)
            if (keep (event))
                found.push_back (event);
        return found;
    }

    std::vector<MidiEvent> noteOns() const { return select ([] (const MidiEvent& e) { return e.isNoteOn(); }); }
    std::vector<MidiEvent> noteOffs() const { return select ([] (const MidiEvent& e) { return e.isNoteOff(); }); }
    std::vector<MidiEvent> markers() const { return select ([] (const MidiEvent& e) { return e.isStepMarker(); }); }

    std::vector<int> notesPlayed() const
    {
        std::vector<int> notes;
        for (const auto& event : noteOns())
            notes.push_back (event.data1);
        return notes;
    }

    std::vector<std::int64_t> noteOnSamples() const
    {
        std::vector<std::int64_t> samples;
        for (const auto& event : noteOns())
            samples.push_back (event.sample);
        return samples;
    }

    // Members in construction order: the tree outlives the arpeggiator that listens to it.
    ParameterTreeHost host;
    FakeOwner owner;
    // Declared after the owner it refers to, so it is destroyed first.
    Arpeggiator arpeggiator { owner };
    juce::MidiBuffer midi;
    std::vector<MidiEvent> pendingInput;
    std::vector<MidiEvent> output;
    std::int64_t now = 0;
};

} // namespace vost::test
