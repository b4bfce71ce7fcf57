/*
 * Plays queued MIDI and parameter changes through a processor in consecutive blocks and gathers
 * the audio and MIDI that come back. Both rendering calls cut their length into blocks and pass
 * each to renderBlock, which applies the due changes, builds the block's MIDI, runs the processor
 * and then advances the shared position. Later calls therefore continue where the last one
 * stopped, and events should be queued before the block that holds them is rendered.
 */
#include "plugin/EventPlayer.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
// Room for the MIDI of one block (bytes), so a dense block need not grow it.
constexpr int blockMidiReserveBytes = 65536;
} // namespace

// The block size is raised to at least 1, because the render loops advance by it and would never
// end with 0.
EventPlayer::EventPlayer (juce::AudioProcessor& processorToPlay, double rate, int size)
    : processor (processorToPlay), sampleRate (rate), blockSize (juce::jmax (1, size))
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    // processBlock takes its input and returns its output in the same channels, so the buffer
    // needs the larger of the two counts.
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    blockBuffer.setSize (channels, blockSize);
    blockMidi.ensureSize (blockMidiReserveBytes);
}

void EventPlayer::addMidi (const juce::MidiMessage& message, juce::int64 samplePosition)
{
    auto stamped = message;
    stamped.setTimeStamp (double (samplePosition));
    midiInput.addEvent (stamped); // kept in time order
}

void EventPlayer::addSequence (const juce::MidiMessageSequence& sequence)
{
    // Seconds become the nearest sample: 0.5 s at 44100 Hz lands on sample 22050.
    for (const auto* event : sequence)
        addMidi (event->message, juce::int64 (std::llround (event->message.getTimeStamp() * sampleRate)));
}

void EventPlayer::addParameterChange (juce::AudioProcessorParameter& parameter, float normalisedValue,
                                      juce::int64 samplePosition)
{
    const ParameterChange change { &parameter, normalisedValue, samplePosition };
    // The search starts after the changes already applied, so a late one still takes effect in the
    // next block. Changes at equal positions keep the order they were added in, and the last one
    // wins.
    const auto at = std::upper_bound (parameterChanges.begin() + std::ptrdiff_t (nextParameterChange), parameterChanges.end(), change,
                                      [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });
    parameterChanges.insert (at, change);
}

juce::AudioBuffer<float> EventPlayer::render (juce::int64 numSamples)
{
    juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), int (numSamples));
    for (juce::int64 done = 0; done < numSamples; done += blockSize)
    {
        // With blocks of 512, 1000 samples are rendered as 512 and then 488.
        const int n = int (std::min<juce::int64> (blockSize, numSamples - done));
        renderBlock (n, &out, int (done));
    }
    return out;
}

void EventPlayer::renderAndDiscard (juce::int64 numSamples)
{
    for (juce::int64 done = 0; done < numSamples; done += blockSize)
        renderBlock (int (std::min<juce::int64> (blockSize, numSamples - done)), nullptr, 0);
}

void EventPlayer::renderBlock (int numSamples, juce::AudioBuffer<float>* destination, int destinationStart)
{
    const auto blockEnd = position + numSamples;

    // The end is exclusive. For the block 512 to 1024, a change at 700 applies to the whole block,
    // while one at 1024 waits.
    while (nextParameterChange < parameterChanges.size() && parameterChanges[nextParameterChange].samplePosition < blockEnd)
    {
        const auto& change = parameterChanges[nextParameterChange++];
        change.parameter->setValueNotifyingHost (change.value);
    }

    blockMidi.clear();
    for (; nextMidi < midiInput.getNumEvents(); ++nextMidi)
    {
        const auto& message = midiInput.getEventPointer (nextMidi)->message;
        const auto at = juce::int64 (message.getTimeStamp());
        if (at >= blockEnd)
            break;
        // Offsets count from the block's start: at position 512, a message stamped 700 gets 188.
        // One stamped before the block is played at 0.
        blockMidi.addEvent (message, int (juce::jmax<juce::int64> (0, at - position)));
    }

    // This refers to blockBuffer's memory without copying, so numSamples must not exceed the
    // prepared block size.
    juce::AudioBuffer<float> block (blockBuffer.getArrayOfWritePointers(), blockBuffer.getNumChannels(), numSamples);
    block.clear(); // the input channels: nothing comes in
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        if (processor.isSuspended())
            block.clear();
        else
            processor.processBlock (block, blockMidi);
    }

    for (const auto metadata : blockMidi)
    {
        auto message = metadata.getMessage();
        message.setTimeStamp (double (position + metadata.samplePosition));
        midiOutput.addEvent (message);
    }

    if (destination != nullptr)
        for (int c = 0; c < destination->getNumChannels() && c < block.getNumChannels(); ++c)
            destination->copyFrom (c, destinationStart, block, c, 0, numSamples);
    // Advanced last, since the MIDI offsets and output stamps above are relative to the block's
    // start.
    position = blockEnd;
}

} // namespace vost
