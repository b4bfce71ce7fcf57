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

#include "content/FactoryInstaller.h"
#include "content/PresetManager.h"
#include "plugin/EditorMidiQueue.h"
#include "plugin/HostChangeWatch.h"
#include "plugin/InputRecorder.h"
#include "plugin/LoopPlayer.h"
#include "plugin/SourcePreviewPlayer.h"
#include "plugin/SpectrumAnalyser.h"
#include "synth/Synth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class CalveronAudioProcessor : public juce::AudioProcessor,
                               public vost::SynthParams::Host,
                               public vost::PresetManager::Host,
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
    // Programs: none are reported; numbers that arrive anyway address the
    // preset library (the current bank's "All" list; names: bank = index /
    // 128, program = index % 128). setCurrentProgram on the audio thread only
    // queues the request (no allocation, no wait); elsewhere it goes to the
    // library, which loads on the message thread.
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    // The plug-in state: the current preset document (with exact parameter
    // values) in JUCE's binary XML form. Both are handed to the message
    // thread and waited for; on the audio thread the state to restore is
    // copied into a buffer reserved beforehand and applied by the timer, and
    // no state is built (the block stays empty). A block that is not a
    // preset document of this version, empty or larger than 16 MiB changes
    // nothing (see lastStateRestored).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Whether the last setStateInformation applied a document.
    bool lastStateRestored() const noexcept { return stateRestored.load(); }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message thread: the parameter tree every panel and the synth use. Owned
    // by the processor, never null.
    juce::AudioProcessorValueTreeState* getValueTreeState() const noexcept { return valueTreeState.get(); }

    // Message thread: suspends or resumes processing (under the callback lock;
    // while suspended the wrapper clears each block instead of calling
    // processBlock). The preset manager suspends while it loads a preset.
    void setSuspended (bool shouldBeSuspended) override;

    // Audio thread: copies every event of midi into editorMidiQueue.
    void pushMidiForEditor (const juce::MidiBuffer& midi) noexcept;

    // Message thread, after source files were added, removed or unpacked:
    // rebuilds the name lists (and with them the list of all sources), moves
    // every "model" parameter to the new index of the file it named (to the
    // default source when that file is gone), then the engine reloads its
    // sample sets.
    void reloadSources() override;

    // ---- Presets (message thread) ----------------------------------------------
    // The document of the current sound: every parameter in the tree's order
    // as its display text, the four envelope and LFO curves, the matrix and
    // the user sources the model slots name (embedded).
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name) override;
    // exactValues adds each parameter's exact normalised value (host state).
    std::unique_ptr<juce::XmlElement> createDocument (const juce::String& name, bool exactValues);
    // Applies a document (user sources, curves, matrix, parameters). False,
    // with nothing changed, for a document this version does not apply.
    bool applyPreset (const juce::XmlElement& document) override;
    void resetSound() override { reset(); }
    // Default matrix; "MM0 cc" .. "MM3 cc" back to their defaults. Then
    // tells modulationMatrixChanged (on the message thread).
    void initModulationMatrix();
    // Told synchronously, on the message thread, after the matrix was reset
    // or replaced outside a preset load (the editor's matrix view refreshes).
    juce::ChangeBroadcaster modulationMatrixChanged;

    // Curves and matrix for the editor (message thread; getters copy voice 0).
    vost::ModulationMatrix::SourceRows getModulationSources() const;
    void setModulationSources (const vost::ModulationMatrix::SourceRows& rows);
    vost::MultiSegmentEnvelopeGenerator::Curve getTransformCurve (int source) const;
    void setTransformCurve (int source, const vost::MultiSegmentEnvelopeGenerator::Curve& curve);
    vost::MultiSegmentEnvelopeGenerator::Curve getEnvelopeCurve (int index) const;
    void setEnvelopeCurve (int index, const vost::MultiSegmentEnvelopeGenerator::Curve& curve, int editorWidth, double curveSampleRate);
    // The envelope's levels and curvatures only; its parameters stay (undo).
    void setEnvelopeShape (int index, const vost::MultiSegmentEnvelopeGenerator::Curve& curve);
    vost::MultiSegmentEnvelopeGenerator::Curve getLfoCurve (int index) const;
    void setLfoCurve (int index, const vost::MultiSegmentEnvelopeGenerator::Curve& curve);
    void resetAll();
    void ribbonAllNotesOff();
    // After a source was renamed: the slots that named oldPath name newPath.
    void updateModelSelection (const juce::String& oldPath, const juce::String& newPath);

    // Message thread (the timer calls it 20 times a second): source and
    // layout changes that arrived on other threads, program changes and bank
    // selections from the MIDI queue, a state handed over by the audio thread.
    void handleMessageThreadWork();

    // ---- Factory content (message thread) ---------------------------------------
    // The factory bank and the preset of it that a fresh instrument plays.
    static constexpr const char* defaultFactoryBank = "Brisko";
    static constexpr const char* defaultFactoryPreset = "Default";

    // After the first prepareToPlay the processor installs missing factory
    // content on its "InstallerThread" (never in the constructor, never on
    // the audio thread), so a host without the editor and vessik-render play
    // the factory sounds on a fresh machine. On the message thread afterwards:
    // the sources are reloaded when anything was unpacked or the factory
    // content was missing when this instance was made (until then the engine
    // reads no factory source), then factoryContentReady runs. Started at once when prepareToPlay runs on the
    // message thread, else posted to it; not at all without a message manager.
    void startFactoryInstallation();
    // The installation finished (report says how): unless a document was
    // applied meanwhile (a host state, a preset) or a host or a user set a
    // parameter since construction (the instrument's own changes while it
    // starts do not count), loads the default preset
    // (defaultFactoryPreset of defaultFactoryBank, else the first preset of
    // the first bank); a parameter a host sets while that preset is applied
    // keeps the host's value. A program change the MIDI brought before
    // there was a preset to load is loaded instead (in the bank selected
    // with it). Then logs the report's message.
    void factoryContentReady (const vost::FactoryInstaller::Report& report);
    // The start-up sound of a fresh instance (message thread): unless a
    // document was applied or (without evenWhenTouched) a host or a user set
    // a parameter, loads the default preset as factoryContentReady says.
    // Every parameter a host or a user has set since construction keeps the
    // value they set, also one set while the preset is being applied. True
    // when it loaded. The editor's start uses it with evenWhenTouched (it
    // loads the default preset into any instance no document was applied to).
    bool loadStartUpPreset (bool evenWhenTouched = false);
    // Whether factoryContentReady has run. Any thread.
    bool isFactoryContentReady() const noexcept { return factoryContentFinished.load(); }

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

    juce::String documentCategory() const;
    juce::String modelTextForDocument (int slot, const juce::RangedAudioParameter& parameter) const;
    void setParameterFromText (const juce::String& id, const juce::String& text, const juce::XmlElement* exact);
    void setSourceFromText (int slot, const juce::String& text);
    bool restoreState (const void* data, int sizeInBytes);
    void applyHandedOverState();
    bool isAudioThread() const noexcept;

    // A source a document named that is not on this machine: the slot plays
    // the default source (index) and documents keep naming the missing one.
    struct MissingSource
    {
        juce::String name;
        int index = -1;
    };
    std::array<MissingSource, 4> missingSources;

    // Documents are built and applied under this lock.
    juce::CriticalSection documentLock;
    std::atomic<bool> stateRestored { false };

    // The thread of the last processBlock, to recognise the audio thread
    // (with real-time scheduling, see isAudioThread).
    std::atomic<void*> audioThreadId { nullptr };
    // A state handed over by the audio thread: 0 free, 1 being written,
    // 2 waiting for the timer, 3 being applied.
    static constexpr int handedOverStateCapacity = 1 << 20;
    juce::HeapBlock<char> handedOverState;
    std::atomic<int> handedOverStateSize { 0 };
    std::atomic<int> handedOverStateStage { 0 };
    std::atomic<bool> handedOverStateDropped { false };

    std::atomic<bool> factoryInstallationRequested { false };
    std::atomic<bool> factoryContentFinished { false };
    // The engine reads no factory source until reloadSources (the factory
    // content was missing at construction). Message thread.
    bool sourceReadsHeld = false;
    bool installationOver = false; // the installer has reported (message thread)
    std::unique_ptr<vost::FactoryInstallerThread> factoryInstaller;
    // Whether a host or a user has set a parameter since construction, and
    // the values a host set (see HostChangeWatch). Changes the instrument
    // makes itself while it starts (the source reload after an unpacking,
    // the start-up preset) are made inside an OwnChanges scope and do not
    // count; copies between parameters made with setValue (the reverbs'
    // shared mix and switch) report nothing.
    vost::HostChangeWatch hostChanges;
    // Program changes and bank selections taken off the MIDI queue before
    // the factory content was ready (-1: none), when a fresh machine has no
    // preset to load yet: the start-up gives them their turn then.
    int programBeforeContent = -1;
    int bankBeforeContent = -1;

    // Output "Output" only for an instrument component ('aumu'); "Input" and
    // "Output" in the standalone program; else "Output" and "Sidechain".
    static BusesProperties busLayoutFor (int componentType);

    // The touch keyboard's MIDI of the current block, reserved in
    // prepareToPlay; after the block it becomes the host's MIDI output.
    juce::MidiBuffer ribbonMidi;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CalveronAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalveronAudioProcessor)
};

// The plug-in entry point: a new processor for component type 0, owned by
// the caller (JUCE's wrapper, or a host of our own such as vessik-render).
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The instrument's own editor for the processor, owned by the caller.
// Defined by the editor library's entry (editor/EditorEntry.cpp, the target
// vessik_editor_entry), which the plug-in and the standalone program link;
// in a program without it (the tools, the test runners below the editor)
// this is null and createEditor gives JUCE's generic parameter list.
// Message thread.
[[gnu::weak]] juce::AudioProcessorEditor* createInstrumentEditor (CalveronAudioProcessor& processor);
