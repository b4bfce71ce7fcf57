#pragma once

// A home whose Music folder holds the built factory content, and a fresh
// processor playing one factory preset in it, driven as a host drives it
// (EventPlayer). For the processor tests that listen to factory presets.

#include "engine/random_state.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "plugin/LogFile.h"
#include "tests/support/TemporaryHome.h"

#include <memory>
#include <utility>
#include <vector>

namespace vost::test
{

inline const juce::File factoryPresets { juce::String (VESSIK_FACTORY_MUSIC_DIR) + "/Brisko/Tevarind Vessik/presets/Brisko" };

class FactoryPresetInstrument
{
public:
    // MIDI at a sample position from the start of playing.
    using TimedMidi = std::pair<juce::MidiMessage, int>;

    // preset: "Category/Name" in the factory bank.
    FactoryPresetInstrument (const juce::String& preset, double rate, int blockSize)
    {
        juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (home.folder.getChildFile ("Music"), true);
        processor.reset (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        loaded = processor->presetManager->loadPresetFile (factoryPresets.getChildFile (preset + ".tevarind2preset"));
    }

    ~FactoryPresetInstrument()
    {
        processor.reset();
        vost::LogFile::deleteInstance();
    }

    // Renders length samples of events from a reset instrument, with the
    // same random draws every time.
    juce::AudioBuffer<float> play (const std::vector<TimedMidi>& events, int length, double rate, int blockSize)
    {
        processor->reset();
        Prism::randomState.store (0x0021);
        vost::EventPlayer player (*processor, rate, blockSize);
        for (const auto& [message, position] : events)
            player.addMidi (message, position);
        return player.render (length);
    }

    // notes[i] starts at starts[i] (samples), on channel 1, and is held to the end.
    juce::AudioBuffer<float> play (const std::vector<int>& notes, const std::vector<int>& starts, int length, double rate, int blockSize)
    {
        std::vector<TimedMidi> events;
        for (std::size_t i = 0; i < notes.size(); ++i)
            events.emplace_back (juce::MidiMessage::noteOn (1, notes[i], juce::uint8 (100)), starts[i]);
        return play (events, length, rate, blockSize);
    }

    vost::test::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<CalveronAudioProcessor> processor;
    bool loaded = false;
};

} // namespace vost::test
