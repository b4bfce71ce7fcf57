#pragma once

// The MIDI and MPE front end of the synth. It owns the voice bank and the
// spectral engine facade, tracks the sounding notes (plain MIDI on all 16
// channels, or MPE with one lower zone of 15 member channels) and turns every
// MIDI event into note, bend, pressure and controller calls on the bank. It
// also handles the all-notes-off controller, program changes, bank select,
// polyphonic aftertouch, the controller map and the tied-note mark (NRPN
// 1223: the next note-on is tied), and renders the 16 voices.
//
// Threads:
// - Message thread: construction, initParameters, reloadSources,
//   updateVoiceModels, switchEnvelopeLegatoOff.
// - Audio thread, inside the synth's render lock: handleMidiEvent (and the
//   tracker's callbacks it causes), renderVoices, updateEngine, and the mode
//   and range changes the synth hands over from its parameter handlers
//   (setBendRanges, setPolyphony, setMidiMode, resetVoices).
// - With rendering stopped, under the render lock: prepare, allNotesOff.
// Single settings (tune, source levels, portamento, morph, tempo) go straight
// to the voice bank (getVoiceBank).

#include "synth/MpeNoteTracker.h"
#include "synth/SynthVoiceBank.h"

#include "engine/morph_kit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <string>

namespace vost
{

class MidiControllerMap;

class SynthInstrument : private juce::MPEInstrument::Listener
{
public:
    // What the instrument asks of the synth that owns it. Audio thread,
    // inside the render; none may allocate or wait.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // The all-notes-off (123) and all-sound-off (120) controllers:
        // voices, arpeggiator and effect tails to silence.
        virtual void resetAll() = 0;
        // Program change n (0 .. 127): hand it to the message thread.
        virtual void requestProgramChange (int program) = 0;
        // Controller 0 with value n: hand the bank selection to the message thread.
        virtual void requestBankSelect (int bank) = 0;
        // A controller (0 .. 127) that has an entry in the first controller
        // map moved to value (0 .. 127): its parameter's handler takes the
        // value; the parameter learns it from the message thread.
        virtual void mappedControllerMoved (int controller, int value) = 0;
    };

    // Message thread. The owner outlives the instrument. The two folders are
    // the factory and the user "sources" folders, each ending in "/"; the
    // engine facade resolves the sources of its plan against them. Starts in
    // plain-MIDI mode with bend range 2; the voices have no parameters and no
    // voice is linked until initParameters. holdSourceReads: the engine reads
    // no factory source until reloadSources (it is not installed yet).
    SynthInstrument (Owner& owner, const std::string& factorySourcesPath, const std::string& userSourcesPath,
                     bool holdSourceReads = false);
    ~SynthInstrument() override;

    SynthInstrument (const SynthInstrument&) = delete;
    SynthInstrument& operator= (const SynthInstrument&) = delete;

    // Message thread, once: lets voice 0 .. 15 create or attach to the shared "MM", "LFO1", "EG1", ... "FLT1" parameters (the
    // first of the host's order); the primary map is applied to incoming
    // controllers. The tree and both maps outlive the instrument.
    void initParameters (juce::AudioProcessorValueTreeState& tree, MidiControllerMap& primary,
                         MidiControllerMap& secondary);

    // With rendering stopped: the engine takes the rate, the voices both values.
    void prepare (int blockSize, double sampleRate);
    // Every channel's notes are released.
    void allNotesOff() noexcept;

    // Audio thread: one short message (at most 3 bytes) at its sample position.
    void handleMidiEvent (const juce::MidiMessage& message) noexcept;
    // Audio thread: voices 15 down to 0 each add count samples from start.
    void renderVoices (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;
    // Audio thread, at the start of a sub-block: queued changes of the engine
    // plan are installed if the engine's lock is free.
    void updateEngine() noexcept;

    // Audio thread. Semitones 0 .. 96. Plain MIDI bends down and up by these;
    // MPE bends per note by `down` in both directions. Sounding notes go on.
    void setBendRanges (int down, int up) noexcept;
    // Audio thread: 0 mono, anything else poly; every voice stops.
    void setPolyphony (int mode) noexcept;
    // Message thread: "EG1 legato" .. "EG4 legato" to "Off", with host
    // notification. The parameters are looked up once, by initParameters.
    void switchEnvelopeLegatoOff();
    // Audio thread: MPE (one lower zone of 15 member channels, per-note bend
    // range = the downward range, master range 2) or plain MIDI on all 16
    // channels. Sounding notes are released.
    void setMidiMode (bool mpe) noexcept;
    bool isMpeMode() const noexcept { return ! tracker.isLegacyModeEnabled(); }
    // Audio thread: every voice stops at once (no release), pedals, bends and
    // the tracked notes start over.
    void resetVoices() noexcept;
    // Message thread: every voice takes the number of sources in use
    // ("models"); display only, the sound does not change.
    void updateVoiceModels();
    // Message thread: the engine reads its sources again (after new content).
    void reloadSources();

    Prism::MorphKit& getEngine() noexcept { return *engine; }
    SynthVoiceBank& getVoiceBank() noexcept { return *voiceBank; }
    const MpeNoteTracker& getTracker() const noexcept { return tracker; }

private:
    void noteAdded (juce::MPENote note) override;
    void notePressureChanged (juce::MPENote note) override;
    void notePitchbendChanged (juce::MPENote note) override;
    void noteTimbreChanged (juce::MPENote note) override;
    void noteKeyStateChanged (juce::MPENote note) override;
    void noteReleased (juce::MPENote note) override;

    // The zone layout the bank works with: none in plain-MIDI mode.
    const juce::MPEZoneLayout* bankLayout() const noexcept;
    bool isZoneMasterChannel (int midiChannel) const noexcept;
    void handleController (int midiChannel, int controller, int value) noexcept;

    Owner& owner;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    MidiControllerMap* primaryControllerMap = nullptr;
    // "EG1 legato" .. "EG4 legato", found by initParameters (null when absent).
    std::array<juce::RangedAudioParameter*, SynthVoice::numModulators> legatoParameters {};
    std::unique_ptr<Prism::MorphKit> engine;
    std::unique_ptr<SynthVoiceBank> voiceBank;
    juce::MidiRPNDetector rpnDetector;
    bool tiedNotePending = false;
    MpeNoteTracker tracker;
    int bendUpRange = 2;
    int bendDownRange = 2;
};

} // namespace vost
