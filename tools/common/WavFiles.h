#pragma once

// Writing WAV files from the tools and test hosts (any thread; blocking file
// access, never on the audio thread).

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace vost
{

// Writes the buffer's channels as a WAV file of the given sample rate and
// bits per sample (16, 24 or 32; 32 is floating point), replacing any file
// at that place. False when the file cannot be opened or written.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);

// The same for channels held in vectors of equal length.
bool writeWavFile (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, int bitsPerSample);

} // namespace vost
