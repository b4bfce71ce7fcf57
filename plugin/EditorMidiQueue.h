#pragma once

// The MIDI messages the instrument played, handed from the audio thread to
// the editor's 60 Hz timer: a FIFO of 16384 slots allocated once, when the
// processor is built. As with every juce::AbstractFifo, at most 16383
// messages wait at a time; a full queue drops the newest events, so the audio
// thread never waits for the editor.
//
// Threads: one writer (push, the audio thread), one reader (drain, the
// message thread). Slots are touched only inside granted FIFO scopes.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vost
{

class EditorMidiQueue
{
public:
    static constexpr int capacity = 16384;

    EditorMidiQueue() : slots (static_cast<std::size_t> (capacity)) {}

    // Audio thread. Copies every event of midi, in buffer order, with its
    // sample position as the time stamp; an event that finds the queue full
    // is dropped and the next one is tried. Events longer than a message's
    // inline storage (system exclusive) are passed over: copying them would
    // allocate. Allocates nothing.
    void push (const juce::MidiBuffer& midi) noexcept;

    // Message thread. Hands every waiting message to take, oldest first, and
    // frees its slot; returns how many were taken.
    template <typename Take>
    int drain (Take&& take)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        scope.forEach ([this, &take] (int index) { take (slots[static_cast<std::size_t> (index)]); });
        return scope.blockSize1 + scope.blockSize2;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { capacity };
    std::vector<juce::MidiMessage> slots;
};

} // namespace vost
