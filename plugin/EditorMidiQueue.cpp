#include "plugin/EditorMidiQueue.h"

namespace vost
{

namespace
{
// juce::MidiMessage keeps up to this many bytes in place (in its pointer-sized
// storage); longer messages live on the heap.
constexpr int largestInlineMessage = static_cast<int> (sizeof (void*));
} // namespace

void EditorMidiQueue::push (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        if (event.numBytes < 1 || event.numBytes > largestInlineMessage)
            continue;
        const auto scope = fifo.write (1);
        if (scope.blockSize1 < 1)
            continue;
        slots[static_cast<std::size_t> (scope.startIndex1)]
            = juce::MidiMessage (event.data, event.numBytes, static_cast<double> (event.samplePosition));
    }
}

} // namespace vost
