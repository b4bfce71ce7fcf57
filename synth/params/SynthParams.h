#pragma once

// The 44 global parameters: master level, pan and tuning, bend ranges, tempo,
// polyphony and MIDI mode, the touch keyboard's settings, the four sources
// and their levels and solo switches, portamento, the morph layout and
// position, the reverb choice, the keyboard display settings and the loop
// level. Created after the voice families and before "ARP", so the host sees
// them in that place and in the order of the table in SynthParams.cpp.

#include "synth/params/MidiControllerMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace vost
{

class Synth;
class SynthInstrument;

class SynthParams : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numParameters = 44;

    // Message thread, while the synth is built. Refills the ribbon-scale and
    // source-model lists (refreshNameLists) so the choice parameters find
    // their texts. The tree, synth and instrument are not owned and must
    // outlive this object.
    SynthParams (juce::AudioProcessorValueTreeState& tree, Synth* synth, SynthInstrument* instrument);

    // Unregisters from every id.
    ~SynthParams() override;

    // Message thread, once, before any audio is rendered: creates the 44
    // parameters in table order, enters controller 113 ("vector x") and 114
    // ("vector y") in the first map (the second is not used), applies the
    // initial values through parameterChanged and then listens to all 44 ids.
    void initParameters (MidiControllerMap& first, MidiControllerMap& second);

    // Any thread that changes a parameter, the audio thread included for
    // "vector x" and "vector y" (controllers). Recognises the first id in
    // table order equal to parameterId; other ids are ignored.
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    // Last value of "MFX reverb type": the render runs the plate reverb below
    // 0.5 and the mist reverb otherwise. Written by parameterChanged, read on
    // the audio thread at every sub-block.
    std::atomic<double> reverbType { 0.0 };

    // The ids in table order ("MASTER level" first, "loop level" last); empty
    // until initParameters.
    const std::array<juce::String, numParameters>& getParameterIds() const noexcept { return ids; }

    SynthParams (const SynthParams&) = delete;
    SynthParams& operator= (const SynthParams&) = delete;

private:
    juce::AudioProcessorValueTreeState& tree;
    Synth* synth;
    SynthInstrument* instrument;
    std::array<int, 4> sourceIndex {}; // last index set for "model1" .. "model4"
    std::array<juce::String, numParameters> ids;
    bool listening = false;
};

} // namespace vost
