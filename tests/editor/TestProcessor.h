#pragma once

// The processor the editor tests show: built in a temporary home whose Music
// folder holds the built factory sources (or none), on the test thread,
// which acts as the message thread.

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"
#include "tests/support/TemporaryHome.h"

#include <memory>

namespace vost::test
{

struct SourcesHome : TemporaryHome
{
    explicit SourcesHome (bool withSources = true)
    {
        if (withSources)
            juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (folder.getChildFile ("Music"), true);
    }
};

// Prepares the processor and renders blocks of 256 samples at 48 kHz while
// the note (channel 1) is held.
inline void playHeldNote (CalveronAudioProcessor& processor, int note, int blocks)
{
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        processor.processBlock (buffer, midi);
    }
}

class TestProcessor
{
public:
    explicit TestProcessor (bool withSources = true) : home (withSources) {}

    ~TestProcessor()
    {
        processor.reset();
        LogFile::deleteInstance();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = processor->getValueTreeState()->getParameter (id);
        if (found == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *found;
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void playNote (int note, int blocks = 16) { playHeldNote (*processor, note, blocks); }

    SourcesHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<CalveronAudioProcessor> processor { static_cast<CalveronAudioProcessor*> (createPluginFilter()) };
};

} // namespace vost::test
