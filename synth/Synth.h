#pragma once

// The sound engine the processor owns for its whole life: the MPE instrument
// with its voice bank and the spectral engine facade, the global parameters
// object, the arpeggiator, the touch keyboard's library state, the effects,
// the tone stage, the master level and pan ramps, the limiter and the lock
// under which it renders. See synth/README.md for how the processor drives it.
//
// Threads:
// - Message thread: construction, initParameters, destruction,
//   reloadSources, the touch keyboard getters, ribbonAllNotesOff,
//   onRibbonOctaveChanged, the curve and matrix operations, popProgramRequest.
// - The thread the host prepares and resets on (never while it renders):
//   prepare, reset. They hold the render lock; the audio thread only tries
//   it (a block that overlaps them stays silent), so it never waits.
// - Audio thread, in this order per block: readRibbonMidi, setBpm (with the
//   host's tempo), processArpeggiator, render. resetAll runs inside render.
// - Any thread: the parameter handlers (set...). They never take the render
//   lock: single values are stored at once (atomics); changes that touch
//   the voice lists or the note tracker (polyphony, MIDI mode, bend ranges,
//   tempo) and the level and pan targets are handed over and applied by the
//   audio thread at its next sub-block (or by prepare and reset), so the
//   audio thread never waits for a handler.

#include "synth/ProgramRequestQueue.h"
#include "synth/SynthInstrument.h"
#include "synth/MasterStage.h"
#include "synth/SubBlockSplitter.h"

#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"
#include "effects/MasterToneFilter.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "effects/SilenceGate.h"
#include "ribbon/Ribbon.h"
#include "ribbon/RibbonPitchMapper.h"
#include "ribbon/RibbonRouter.h"
#include "ribbon/RibbonScale.h"
#include "synth/arpeggiator/Arpeggiator.h"
#include "synth/params/MidiControllerMap.h"
#include "synth/params/SynthParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vost
{

class Synth : private ArpeggiatorOwner, private SynthInstrument::Owner
{
public:
    using Curve = MultiSegmentEnvelopeGenerator::Curve;

    // Message thread. The tree (the processor's) outlives the synth. Builds
    // everything; the engine finds its sources in the content folders of
    // PresetManager. Silent until "MASTER level" is handled: the level
    // target starts at 0. holdSourceReads: no factory source is read
    // until reloadSources (the factory content is still to be installed).
    explicit Synth (juce::AudioProcessorValueTreeState& parameters, bool holdSourceReads = false);
    ~Synth() override;

    Synth (const Synth&) = delete;
    Synth& operator= (const Synth&) = delete;

    // Message thread, once, right after construction. Creates every parameter
    // in the host's order: the voice families "MM", "LFO1", "EG1", "LFO2",
    // "EG2", "LFO3", "EG3", "LFO4", "EG4", "FLT1"; the global parameters;
    // "ARP"; "MFX_DS", "MFX_CHR", "MFX_DLY", "MFX_SHM", "MFX_RVB".
    void initParameters();
    // While the instance is being made, on the thread that makes it, after
    // the parameter tree has taken its state (which sets every parameter to
    // its default without the plate reverb hearing it): the mist reverb takes
    // the plate's mix and on/off switch again, at once.
    void shareReverbMixAndSwitch();

    // Acts only when the rate or the block size changed (always the first
    // time): releases every note, prepares the engine, voices and effects
    // (allocating) and gives the level and pan ramps 50 ms.
    void prepare (int blockSize, double sampleRate);
    // How many samples every note sounds after its start at the prepared
    // rate (the engine's; 0 before the first prepare): the delay of the
    // whole output that the processor reports to the host. Any thread.
    int getLatencySamples() const noexcept;
    // Voices stop, the arpeggiator forgets its held notes and restarts, the
    // effects' tails are cleared, the limiter starts over.
    void reset();
    // The all-notes-off and all-sound-off controllers: voices stop (their
    // envelopes' 25 ms kill fade), the arpeggiator's reset drops its held
    // notes (no held note sounds on afterwards), and the whole output fades
    // out over 20 ms and stays silent; from 30 ms after the last such
    // request the effects' tails are cleared (in a few steps over the next
    // sub-blocks, about 5 ms at most) and the limiter starts over, then the
    // output fades back in for what plays next (SilencingFade). Audio
    // thread, inside render (or under the lock with rendering stopped: the
    // fade runs from the next render).
    void resetAll() override;
    // Message thread: the engine reads every source of its plan again.
    void reloadSources();

    // Audio thread, first call of a block: appends the touch keyboard's
    // waiting MIDI at sample 0. Reserve room in midi for
    // Ribbon_state::maxMessagesPerTake messages so this never allocates.
    void readRibbonMidi (juce::MidiBuffer& midi, int startSample, int numSamples) noexcept;
    // Audio thread, before processArpeggiator: the host's tempo (beats per
    // minute). Also the handler of "bpm" (any thread). Values that are not
    // finite or not above 0 are ignored.
    void setBpm (double beatsPerMinute) noexcept;
    // Audio thread: the arpeggiator rewrites the block's MIDI in place. Pass
    // the same MidiBuffer object every block (see synth/arpeggiator/README.md).
    void processArpeggiator (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // Audio thread: renders samples start .. start + numSamples - 1 of a
    // cleared buffer (one or two channels; any other count gets the voices
    // only) and handles the events of that range.
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples) noexcept;

    // Message thread: the oldest program change or bank selection that came
    // with the MIDI, for the processor to carry out. False when none waits.
    // Poll it often (say 20 times a second): the queue holds 64.
    bool popProgramRequest (ProgramRequestQueue::Request& request) noexcept { return programRequests.pop (request); }
    // Audio thread: a program request that came outside the MIDI (a host's
    // program call during a block). False when the queue is full.
    bool pushProgramRequest (const ProgramRequestQueue::Request& request) noexcept { return programRequests.push (request); }

    // Touch keyboard, message thread. Owned by the synth.
    RibbonPitchMapper& getRibbonPitchMapper() noexcept { return *pitchMapper; }
    RibbonRouter& getRibbonRouter() noexcept { return *ribbonRouter; }
    RibbonScale& getRibbonScale() noexcept { return *ribbonScale; }
    void ribbonAllNotesOff();
    // The pitch mapper moved its base note by an octave on its own: "ribbon
    // octave" follows (message thread).
    void onRibbonOctaveChanged (int note);

    // Message thread: read voice 0, write all 16 voices (see SynthVoiceBank).
    ModulationMatrix::SourceRows getModulationSources() const;
    void setModulationSources (const ModulationMatrix::SourceRows& rows);
    Curve getTransformCurve (int row) const;
    void setTransformCurve (int row, const Curve& curve);
    Curve getEnvelopeCurve (int index) const;
    void setEnvelopeCurve (int index, const Curve& curve, int editorWidth, double curveSampleRate);
    void setEnvelopeShape (int index, const Curve& curve);
    Curve getLfoCurve (int index) const;
    void setLfoCurve (int index, const Curve& curve);

    // Parameter handlers (any thread); v is the plain value.
    void setMasterLevel (float decibels) noexcept;        // "MASTER level"
    void setMasterPan (double pan) noexcept;             // "MASTER pan", -1 .. 1
    void setCoarseTune (float semitones) noexcept;       // "MASTER coarse"
    void setFineTune (float cents) noexcept;             // "MASTER fine"
    void setBendUp (float semitones) noexcept;           // "bendup": whole, 96 at most
    void setBendDown (float semitones) noexcept;         // "benddown"
    void setPolyphony (float mode) noexcept;             // "polyphony": 0 mono, else poly
    void setMidiMode (float value) noexcept;             // "midi mode": MPE at 0.5 and above
    void setRibbonOctave (float octave) noexcept;        // "ribbon octave"
    void setRibbonSnap (float value) noexcept;           // "ribbon snap"
    void setRibbonPitchLock (float value) noexcept;      // "ribbon pitch lock"
    void setRibbonAutoOctave (float value) noexcept;     // "ribbon auto octave"
    void setRibbonScale (float index) noexcept;          // "ribbon scale"
    void setRibbonRootNote (float note) noexcept;        // "ribbon root note"
    void setRibbonBaseNote (float note) noexcept;        // "ribbon base note"
    void setRibbonSpeed (float speed) noexcept;          // "ribbon speed", 0 .. 1
    void setRibbonWidth (float notes) noexcept;          // "ribbon width"
    void setRibbonHeight (float rows) noexcept;          // "ribbon height"
    void setSourceLevel (int source, float level) noexcept;  // "model1_amp" .. "model4_amp", source 0 .. 3
    void setSourceSolo (int source, float value) noexcept;   // "model1_solo" .. "model4_solo"
    void setPortamentoTime (float milliseconds) noexcept;    // "portamento"
    void setPortamentoControl (float value) noexcept;        // "portamento control"
    void setMorphLinear (float value) noexcept;              // "morph linear"
    void setVectorX (float position) noexcept;               // "vector x", 0 .. 1
    void setVectorY (float position) noexcept;               // "vector y", 0 .. 1

    // Message thread (SynthParams::applyPendingChanges calls it): changes to
    // other parameters that a handler asked for off the message thread
    // ("polyphony" exactly 1 turns the envelopes' legato off; the plate
    // reverb's mix and switch are copied into the mist reverb's parameters).
    void applyDeferredChanges();

    // Owned parts, for the processor, the editor and tests.
    SynthInstrument& getInstrument() noexcept { return *instrument; }
    SynthParams& getSynthParams() noexcept { return *synthParams; }
    Arpeggiator& getArpeggiator() noexcept { return arpeggiator; }

private:
    // SynthInstrument::Owner
    void requestProgramChange (int program) override;
    void requestBankSelect (int bank) override;
    void mappedControllerMoved (int controller, int value) override;
    // ArpeggiatorOwner
    void resetVoices() override;

    void renderSubBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    // The effects and the tone stage over one sub-block of one or two
    // channels, in place, each through its silence gate; gives the peak of
    // the result.
    float runChain (float* const* channels, int numChannels, int count, float inputPeak) noexcept;
    void wakeChain() noexcept;
    // The silencing after resetAll over one sub-block (or nothing when at
    // rest): the fade, then clearTails.
    void silence (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;
    // The next stages (in chain order) of clearing every effect's memory and
    // the tone stage, restarting the effects' on/off ramps toward their
    // switches and the limiter; the last one lets the output fade back in.
    // Audio thread, while the silencing holds the output at 0.
    void clearTails (int count) noexcept;
    // Audio thread (or under the lock with rendering stopped): takes up what
    // the parameter handlers handed over.
    void applyHandedOverSettings() noexcept;
    void applyTempo() noexcept;

    juce::AudioProcessorValueTreeState* parameters;
    MidiControllerMap primaryControllerMap;
    MidiControllerMap secondaryControllerMap;
    ProgramRequestQueue programRequests;
    std::unique_ptr<SynthInstrument> instrument;
    std::unique_ptr<SynthParams> synthParams;

    double sampleRate = 0.0;
    std::atomic<double> preparedRate { 0.0 }; // sampleRate, for getLatencySamples on any thread
    int blockSize = 0;
    double bpm = 120.0; // applied tempo; audio thread or under the lock

    std::unique_ptr<RibbonPitchMapper> pitchMapper;
    Ribbon_state* ribbonState = nullptr; // owned: Ribbon_init / Ribbon_free
    std::unique_ptr<RibbonScale> ribbonScale;
    std::unique_ptr<RibbonRouter> ribbonRouter;
    Arpeggiator arpeggiator;

    // Touch keyboard settings the handlers keep (any thread).
    std::atomic<int> ribbonOctave { 4 };
    std::atomic<int> ribbonWidth { 0 };
    std::atomic<float> ribbonSpeed { 0.0f }; // 127 x "ribbon speed"
    std::atomic<bool> ribbonPitchLock { false };

    // Handed over by the handlers, applied by the audio thread.
    std::atomic<double> levelTarget { 0.0 }; // linear gain
    std::atomic<double> panTarget { 0.0 };
    std::atomic<double> tempoTarget { 120.0 };
    std::atomic<int> bendUpRange { 0 };
    std::atomic<int> bendDownRange { 0 };
    std::atomic<bool> bendRangesChanged { false };
    std::atomic<int> polyphonyMode { 1 };
    std::atomic<bool> polyphonyChanged { false };
    std::atomic<bool> mpeMode { false };
    std::atomic<bool> midiModeChanged { false };
    // Handed to the message thread (applyDeferredChanges).
    std::atomic<bool> legatoOffPending { false };

    MasterRamp levelRamp;
    MasterRamp panRamp;

    MasterToneFilter toneStage;
    DistortionProcessor distortion;
    ChorusProcessor chorus;
    DelayProcessor delay;
    Reverb_processor plateReverb; // "Plate Reverb", below "MFX reverb type" 0.5
    Shimmer_processor mistReverb; // "Mist Reverb", from 0.5 on

    SilencingFade silencing;
    int tailStage = -1; // next stage of clearTails; -1: none due

    float limiterEnvelopeLeft = limiterRestingEnvelope;
    float limiterEnvelopeRight = limiterRestingEnvelope;

    // Every stage of the chain sleeps through silence (effects/SilenceGate.h).
    // The effects may hold a signal up to 2.5 s (the delay's and the
    // chorus's lines hold two seconds, the plate's predelay one, the mist's
    // recording less), the distortion a held sample, the tone stage the ring
    // of its 5 Hz high-pass.
    static constexpr double effectMemorySeconds = 2.5;
    static constexpr double distortionMemorySeconds = 0.1;
    static constexpr double toneStageMemorySeconds = 0.5;
    struct ChainGates
    {
        SilenceGate distortion, chorus, delay, plateReverb, mistReverb, toneStage;
    } gates;

    // Held by render and processArpeggiator (which only try it), and by
    // prepare and reset (which may allocate under it).
    juce::CriticalSection renderLock;
    SubBlockRule subBlockRule;
};

} // namespace vost
