#pragma once

// The plug-in's audio processor: the one object the host (through JUCE's LV2
// or standalone wrapper) creates, prepares, feeds with audio and MIDI and asks
// for an editor. It owns, for its whole life, everything that makes sound or
// keeps content: the synth, the parameter tree with its undo manager, the
// content manager, the source preview and loop players, the spectrum buffer,
// the input recorder and the MIDI queue to the editor. The editor and its
// panels use the public members directly.
//
// Threads: construction, destruction, createEditor, reloadSources and the
// timer on the message thread; prepareToPlay, releaseResources and reset
// from the host, never during a block; processBlock on the audio thread,
// inside the callback lock JUCE's wrapper holds around every block.

#include "plugin/EditorMidiQueue.h"
#include "plugin/InputRecorder.h"
#include "plugin/LoopPlayer.h"
#include "plugin/PresetManager.h"
#include "plugin/SourcePreviewPlayer.h"
#include "plugin/SpectrumAnalyser.h"
#include "synth/Synth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class CalveronAudioProcessor : public juce::AudioProcessor,
                               public vost::SynthParams::Host,
                               private juce::Timer
{
public:
    // componentType selects the bus layout (the plug-in entry point passes 0)
    // and is logged at start-up.
    explicit CalveronAudioProcessor (int componentType = 0);
    ~CalveronAudioProcessor() override;

    // "1.1.4.e4f77bb REL": release, build identifier and build kind.
    static juce::String getVersionString();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    bool canAddBus (bool isInput) const override;
    bool canRemoveBus (bool isInput) const override;
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message thread: the parameter tree every panel and the synth use. Owned
    // by the processor, never null.
    juce::AudioProcessorValueTreeState* getValueTreeState() const noexcept { return valueTreeState.get(); }

    // Message thread: suspends or resumes processing (under the callback lock;
    // while suspended the wrapper clears each block instead of calling
    // processBlock). The preset manager suspends while it loads a preset.
    void setSuspended (bool shouldBeSuspended);

    // Audio thread: copies every event of midi into editorMidiQueue.
    void pushMidiForEditor (const juce::MidiBuffer& midi) noexcept;

    // Message thread, after source files were added, removed or unpacked:
    // rebuilds the name lists (and with them the list of all sources), moves
    // every "model" parameter to the new index of the file it named (to the
    // default source when that file is gone), then the engine reloads its
    // sample sets.
    void reloadSources();

    // vost::SynthParams::Host
    bool isApplyingPreset() const noexcept override { return applyingPreset.load (std::memory_order_relaxed); }
    void setLoopLevelDecibels (float decibels) noexcept override { loopPlayer.setLevelDecibels (decibels); }

    // Members in construction order; destroyed in reverse order, so the
    // parameter tree outlives the synth and the content manager.
    vost::EditorMidiQueue editorMidiQueue;
private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
public:
    juce::UndoManager undoManager { 30000, 30 };
    std::unique_ptr<vost::Synth> synth;
    std::unique_ptr<vost::SpectrumAnalyser> spectrum;
    std::unique_ptr<vost::InputRecorder> recorder;
    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 0;
    std::atomic<bool> processingStarted { false };   // set by every processBlock call
    std::unique_ptr<vost::PresetManager> presetManager;
    vost::SourcePreviewPlayer previewPlayer;
    vost::LoopPlayer loopPlayer;
    std::atomic<bool> applyingPreset { false };      // a preset document is being applied
    std::atomic<bool> keyboardLocked { false };      // the touch keyboard's lock switch
private:
    // Message thread, 20 times a second: source and layout changes that
    // arrived on other threads, and the program changes and bank selections
    // that came with the MIDI.
    void timerCallback() override;

    // Output "Output" only for an instrument component ('aumu'); "Input" and
    // "Output" in the standalone program; else "Output" and "Sidechain".
    static BusesProperties busLayoutFor (int componentType);

    // The touch keyboard's MIDI of the current block, reserved in
    // prepareToPlay; after the block it becomes the host's MIDI output.
    juce::MidiBuffer ribbonMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalveronAudioProcessor)
};

// The plug-in entry point: a new processor for component type 0, owned by
// the caller (JUCE's wrapper, or a host of our own such as vessik-render).
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
