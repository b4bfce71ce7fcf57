#pragma once

// Program changes and bank selections that arrive with the MIDI, on their way
// from the audio thread to the message thread, where the processor loads the
// preset or selects the bank (both read files). A fixed single-producer,
// single-consumer ring: the audio thread never allocates, posts a message or
// waits to hand a request over.

#include <juce_core/juce_core.h>

#include <array>

namespace vost
{

class ProgramRequestQueue
{
public:
    struct Request
    {
        enum class Kind
        {
            programChange, // load program `index` of the current bank
            bankSelect     // make bank `index` of the bank list current
        };

        Kind kind = Kind::programChange;
        int index = 0; // 0 .. 127
    };

    // Requests that can wait at once. The processor drains the queue many
    // times a second, so a full queue means nobody drains it.
    static constexpr int capacity = 64;

    // Audio thread. False (and the request is dropped) when the queue is full.
    bool push (const Request& request) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 < 1)
            return false;
        slots[static_cast<std::size_t> (scope.startIndex1)] = request;
        return true;
    }

    // Message thread. The oldest waiting request; false when there is none.
    bool pop (Request& request) noexcept
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 < 1)
            return false;
        request = slots[static_cast<std::size_t> (scope.startIndex1)];
        return true;
    }

private:
    // AbstractFifo keeps one slot free to tell full from empty.
    juce::AbstractFifo fifo { capacity + 1 };
    std::array<Request, capacity + 1> slots {};
};

} // namespace vost
