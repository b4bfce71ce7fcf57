#pragma once

// The 44 global parameters: master level, pan and tuning, bend ranges, tempo,
// polyphony and MIDI mode, the touch keyboard's settings, the four sources
// and their levels and solo switches, portamento, the morph layout and
// position, the reverb choice, the keyboard display settings and the loop
// level. Created after the voice families and before "ARP", so the host sees
// them in that place and in the order of the table in SynthParams.cpp.
//
// A change of one of them reaches the synth object, the instrument, the
// engine facade, the touch keyboard (through the synth) or the processor's
// loop player. Because the handler drives the synth object, this class is
// compiled into vessik_synth (see README.md); without a synth (tests of the
// table) it only keeps its values.
//
// Threads. The handler runs on the thread that changed the parameter: the
// message thread (editor, presets, undo), a host thread, or the audio thread
// (controllers 113 and 114 inside the render; JUCE's LV2 wrapper applies
// host automation there too). Changes that load files or rebuild the engine's
// plan ("model1" to "model4", "morph linear") and the voices' re-read of
// "models" run at once on the message thread; from any other thread they are
// stored and carried out by applyPendingChanges on the message thread. On
// such threads the handler only stores values and allocates nothing.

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

    // What the handler needs of the plug-in's processor, which owns the tree
    // and the loop player. Implemented by the processor; without one
    // "loop level" goes nowhere and "models" is never held back.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Any thread: a preset document is being applied.
        virtual bool isApplyingPreset() const noexcept = 0;
        // Any thread: "loop level" in dB, the loop player's level target.
        virtual void setLoopLevelDecibels (float decibels) noexcept = 0;
    };

    // Message thread, while the synth is built. Refills the ribbon-scale and
    // source-model lists (refreshNameLists) so the choice parameters find
    // their texts. The tree, synth and instrument are not owned and must
    // outlive this object.
    SynthParams (juce::AudioProcessorValueTreeState& tree, Synth* synth, SynthInstrument* instrument);

    // Unregisters from every id.
    ~SynthParams() override;

    // Message thread, before initParameters. Not owned; outlives this object.
    void setHost (Host* processor) noexcept { host = processor; }

    // Message thread, once, before any audio is rendered: creates the 44
    // parameters in table order, enters controller 113 ("vector x") and 114
    // ("vector y") in the first map (the second is not used), applies the
    // initial values through parameterChanged and then listens to all 44 ids.
    void initParameters (MidiControllerMap& first, MidiControllerMap& second);

    // Any thread that changes a parameter (see Threads above); newValue is
    // the plain value. Recognises the first id in table order equal to
    // parameterId; other ids are ignored.
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    // Message thread: carries out the source, layout and source-count
    // changes that arrived on other threads, in the order the layout change
    // needs (grid, then sources, then the voices' morph mode). The processor
    // calls it from its timer; nothing happens when none waits.
    void applyPendingChanges();

    // Any thread, the audio thread included (inside the render): MIDI
    // controller `controller` (0 .. 127), which has an entry in the first
    // controller map, moved to value (0 .. 127). Off the message thread the
    // change takes effect at once through the parameter's handler, and the
    // parameter itself (with the host) learns the value when the message
    // thread next calls applyPendingChanges; on the message thread the
    // parameter is set at once. Never allocates or waits off the message thread.
    void controllerMoved (int controller, int value) noexcept;

    // Whether the calling thread is the message thread (true when there is
    // no message manager: then there is no other thread to hand work to).
    static bool onMessageThread() noexcept;

    // Last value of "MFX reverb type": the render runs the plate reverb below
    // 0.5 and the mist reverb otherwise. Written by parameterChanged, read on
    // the audio thread at every sub-block.
    std::atomic<double> reverbType { 0.0 };

    // Whether a value of "MFX reverb type" plays the mist reverb: from 0.5
    // on, and for a value that is not a number (the editor shows the same).
    static bool playsMistReverb (double reverbTypeValue) noexcept { return ! (reverbTypeValue < 0.5); }

    // The ids in table order ("MASTER level" first, "loop level" last); empty
    // until initParameters.
    const std::array<juce::String, numParameters>& getParameterIds() const noexcept { return ids; }

    SynthParams (const SynthParams&) = delete;
    SynthParams& operator= (const SynthParams&) = delete;

private:
    // Source k (1 .. 4) gets the file at index value in the list of all
    // sources (an index outside the list empties it). Message thread.
    void setModel (int slot, float value);
    // "morph linear" m: grid layout, the four sources again, the voices' mode.
    // Message thread.
    void changeMorphLayout (float mode);
    // "models": the voices re-read the source count, unless a preset is being
    // applied. Message thread.
    void modelCountChanged();
    // The parameters of controllers moved off the message thread take their
    // last values. Message thread.
    void applyControllerValues();

    juce::AudioProcessorValueTreeState& tree;
    Synth* synth;
    SynthInstrument* instrument;
    Host* host = nullptr;
    std::array<std::atomic<int>, 4> sourceIndex {}; // last index set for "model1" .. "model4"
    std::array<juce::String, numParameters> ids;
    bool listening = false;

    // Changes handed to the message thread (any thread stores, applyPendingChanges takes).
    std::atomic<unsigned> pendingSources { 0 };      // bit k - 1: source k waits
    std::atomic<bool> layoutPending { false };
    std::atomic<float> pendingLayout { 0.0f };
    std::atomic<bool> modelCountPending { false };

    // Controller values that wait for the message thread: the last value
    // (0 .. 127) per controller number, -1 for none.
    static constexpr int numControllers = 128;
    MidiControllerMap* controllerMap = nullptr; // the first map, set by initParameters
    std::array<std::atomic<int>, numControllers> pendingControllerValues;
    std::atomic<bool> controllersPending { false };
};

} // namespace vost
