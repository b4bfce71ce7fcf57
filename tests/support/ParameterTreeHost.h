#pragma once

// A parameter tree on a processor that renders nothing, for tests of
// parameter owners. The test thread acts as the message thread. Add the
// parameters, then call finishCreation (the tree takes its state, as the
// product's processor does last).
//
//     vost::test::ParameterTreeHost host;
//     filter.init_parameters (&host.tree, controllers, "FLT1");
//     host.finishCreation();
//     host.setPlainValue ("FLT1 cutoff", 440.0f);

#include <juce_audio_processors/juce_audio_processors.h>

namespace vost::test
{

class ParameterTreeHost : public juce::AudioProcessor
{
public:
    ParameterTreeHost() : tree (*this, nullptr) {}

    void finishCreation (const juce::Identifier& type = "tevarind2SynthParameters")
    {
        tree.state = juce::ValueTree (type);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = tree.getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    // Sets a plain value as a host would (normalised, notifying listeners).
    void setPlainValue (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float getPlainValue (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    const juce::String getName() const override { return "ParameterTreeHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the tree's timer needs a message manager

public:
    juce::AudioProcessorValueTreeState tree;
};

} // namespace vost::test
