#pragma once

// A headless host: plays sample-stamped MIDI and parameter changes through a
// processor block by block, as a host's audio callback would, and collects
// the output. The render tool, the tests and the benchmarks share it.
//
// Threads: everything runs on the calling thread, which acts as the host's
// audio thread for processBlock (and as its message thread elsewhere). The
// processor is not owned and must outlive the player.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vost
{

class EventPlayer
{
public:
    // Prepares the processor for sampleRate and blocks of blockSize samples.
    EventPlayer (juce::AudioProcessor& processor, double sampleRate, int blockSize);

    // MIDI at an absolute sample position (from the start of playing).
    void addMidi (const juce::MidiMessage& message, juce::int64 samplePosition);
    // Every event of a sequence whose time stamps are in seconds.
    void addSequence (const juce::MidiMessageSequence& sequence);
    // A parameter change as a host applies automation: normalised value, set
    // (notifying the host side) just before the block that holds the position.
    void addParameterChange (juce::AudioProcessorParameter& parameter, float normalisedValue, juce::int64 samplePosition);

    // Renders the next numSamples samples (in blocks of the prepared size,
    // the last one shorter) and returns them, one channel per output channel.
    juce::AudioBuffer<float> render (juce::int64 numSamples);

    // Renders without keeping the output: for benchmarks.
    void renderAndDiscard (juce::int64 numSamples);

    // The MIDI the processor handed back (MIDI output), with absolute positions.
    const juce::MidiMessageSequence& getMidiOutput() const noexcept { return midiOutput; }
    juce::int64 getPosition() const noexcept { return position; }
    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    struct ParameterChange
    {
        juce::AudioProcessorParameter* parameter;
        float value;
        juce::int64 samplePosition;
    };

    void renderBlock (int numSamples, juce::AudioBuffer<float>* destination, int destinationStart);

    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    juce::MidiMessageSequence midiInput; // time stamps in samples, sorted
    int nextMidi = 0;
    std::vector<ParameterChange> parameterChanges; // sorted by position
    std::size_t nextParameterChange = 0;
    juce::int64 position = 0;
    juce::AudioBuffer<float> blockBuffer;
    juce::MidiBuffer blockMidi;
    juce::MidiMessageSequence midiOutput;
};

} // namespace vost
