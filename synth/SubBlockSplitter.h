#pragma once

// How the synth cuts a block at its MIDI events. Audio thread; allocates
// nothing.
//
// Rule: a split at an event needs the event to lie at least
// minimumSubBlockSize samples after the previous split (only 1 sample for the
// first split of the block unless strict); an event that lies closer is
// applied at the previous split, before the sub-block that starts there is
// rendered. Whatever follows the last split is the final sub-block, however
// short. Events at or after the end of the range are not handled. No
// sub-block is handed over longer than maximumSubBlockSize: a longer stretch
// without events is rendered in consecutive passes.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace vost
{

struct SubBlockRule
{
    // Longest run any stage is given at once (the voices' limit).
    static constexpr int maximumSubBlockSize = 4096;

    int minimumSubBlockSize = 32;
    bool strict = false; // true: the first split of a block needs the full minimum too
};

// handleEvent (const juce::MidiMessageMetadata&) and
// renderSubBlock (int startSample, int numSamples) are called in time order.
template <typename HandleEvent, typename RenderSubBlock>
void splitIntoSubBlocks (const juce::MidiBuffer& midi, int startSample, int numSamples, const SubBlockRule& rule,
                         HandleEvent&& handleEvent, RenderSubBlock&& renderSubBlock)
{
    const auto renderInPasses = [&renderSubBlock] (int from, int to) {
        while (from < to)
        {
            const int count = std::min (to - from, SubBlockRule::maximumSubBlockSize);
            renderSubBlock (from, count);
            from += count;
        }
    };

    const int end = startSample + numSamples;
    int previous = startSample;

    for (auto it = midi.findNextSamplePosition (startSample); it != midi.cend(); ++it)
    {
        const auto event = *it;
        if (event.samplePosition >= end)
            break;

        const bool firstSplit = previous == startSample && ! rule.strict;
        const int required = firstSplit ? 1 : rule.minimumSubBlockSize;
        if (event.samplePosition >= previous + required)
        {
            renderInPasses (previous, event.samplePosition);
            previous = event.samplePosition;
        }
        handleEvent (event);
    }

    renderInPasses (previous, end);
}

} // namespace vost
