#pragma once

// The 16 voices and everything that decides which voice plays which note:
// the 12-tone tuning table, one record per channel and note, the lists of
// active and free voices and of sounding and idle notes, the per-channel
// pedal, controller, pressure and pitch-bend state, and the fan-out of the
// voice-wide settings to all 16 voices.
//
// Voice choice for a new note: the voice the note still owns (a repeated
// note takes its own voice again), else the voice free longest, else the
// oldest started voice is stolen. A fresh bank hands out voice 15 first,
// then 14 and so on. Mono mode plays voice 0 only and returns to the newest
// key still held when a key is released.
//
// Threads:
// - Audio thread, under the synth's render lock: every note, controller,
//   bend and pressure operation, reset, setPolyphonyMode, setBendRanges,
//   setTempo, getModulationLeader. Nothing there allocates: every record,
//   node and sentinel exists from construction.
// - With rendering stopped: prepare.
// - Any thread: setCoarseTune, setFineTune and the fan-out settings (single
//   atomic values in the bank or the voices).
// - Message thread: the curve and matrix operations (each voice's modules
//   take their own locks) and getActiveVoices.

#include "synth/IntrusiveList.h"
#include "synth/SynthVoice.h"
#include "synth/params/Tuning.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Prism
{
class MorphKit;
}

namespace vost
{

class MidiControllerMap;

class SynthVoiceBank
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

    using Curve = MultiSegmentEnvelopeGenerator::Curve;

    // How startNote starts the chosen voice.
    enum class NoteStart
    {
        normal,   // envelopes, LFOs and engine restart
        tied,     // the engine restarts only when the first envelope does
        pitchOnly // mono return to a held note: only the pitch changes
    };

    // Message thread. The engine facade outlives the bank; its plan and work
    // buffer go to every voice's engine handle. The voice lists stay empty
    // until setPolyphonyMode.
    explicit SynthVoiceBank (Prism::MorphKit& engine);
    ~SynthVoiceBank();

    SynthVoiceBank (const SynthVoiceBank&) = delete;
    SynthVoiceBank& operator= (const SynthVoiceBank&) = delete;

    SynthVoice& getVoice (int index) noexcept { return *voices[static_cast<std::size_t> (index)]; }

    // Audio thread: every sounding voice adds samples start .. start + count
    // - 1 into the output, as each voice's render would, from the last voice
    // to the first; their filters run side by side.
    void render (juce::AudioBuffer<float>& output, int start, int count) noexcept;

    // With rendering stopped: binds voice i to engine voice i and prepares it.
    void prepare (int blockSize, double sampleRate);

    // Audio thread. Channels 0 .. 15 (MIDI channel - 1), notes and 7-bit
    // values 0 .. 127; values outside are limited to these ranges.
    void noteOn (int channel, int note, int velocity, bool tied) noexcept;
    void noteOff (int channel, int note, int releaseVelocity, bool tied) noexcept;
    // layout: the instrument's zone layout in MPE mode, null in plain MIDI.
    // The controller reaches the matrix slots controllerSources names (the
    // CC rows by the numbers "MM0 cc" .. "MM3 cc" hold); a note start copies
    // the channel's controllers in by the same rule.
    void handleController (int channel, int controller, int value, const juce::MPEZoneLayout* layout) noexcept;
    // value: 14-bit, 0 .. 16383, centre 8192.
    void handlePitchBend (int channel, int value, const juce::MPEZoneLayout* layout) noexcept;
    void handleChannelPressure (int channel, int value) noexcept;
    void handlePolyAftertouch (int channel, int note, int value) noexcept;
    // channel -1: every channel.
    void allNotesOff (int channel) noexcept;
    // Every voice fades out at once; pedals, bends and controllers start
    // over; the lists are rebuilt.
    void reset() noexcept;
    // 0 mono (voice 0 only), anything else poly; resets the bank.
    void setPolyphonyMode (int mode) noexcept;
    // Semitones (0 .. 96) of plain-MIDI bends below and above the centre.
    void setBendRanges (int down, int up) noexcept;
    // The matrix the effects and the arpeggiator follow: the newest active
    // voice's, else that of the voice released last, else voice 0's.
    ModulationMatrix& getModulationLeader() noexcept;
    void setTempo (double beatsPerMinute) noexcept;

    // Any thread; take effect at the next note start. Semitones -12 .. 12,
    // cents -50 .. 50 (the parameters' ranges; values outside are limited).
    void setCoarseTune (float semitones) noexcept;
    void setFineTune (float cents) noexcept;

    // Any thread: handed to all 16 voices (see SynthVoice).
    void setSourceLevel (int source, double level) noexcept;
    void setSourceSolo (int source, double value) noexcept;
    void setPortamentoTime (double milliseconds) noexcept;
    void setPortamentoControl (double value) noexcept;
    void setMorphLinear (double value) noexcept;
    void setVectorX (double position) noexcept;
    void setVectorY (double position) noexcept;
    void setSourceCount (int count) noexcept;

    // Message thread. Getters copy voice 0's; setters write voices 0 .. 15.
    // Rows 0 .. 23, envelopes and LFOs 0 .. 3; other indexes give an empty
    // curve or change nothing.
    ModulationMatrix::SourceRows getModulationSources() const;
    void setModulationSources (const ModulationMatrix::SourceRows& rows);
    Curve getTransformCurve (int row) const;
    void setTransformCurve (int row, const Curve& curve);
    Curve getEnvelopeCurve (int envelope) const;
    // editorWidth and curveSampleRate go unchanged to every envelope's setCurve.
    void setEnvelopeCurve (int envelope, const Curve& curve, int editorWidth, double curveSampleRate);
    // Every envelope's setShape (the parameters are left alone).
    void setEnvelopeShape (int envelope, const Curve& curve);
    Curve getLfoCurve (int lfo) const;
    void setLfoCurve (int lfo, const Curve& curve);

    // Message thread: the voices that sound (any envelope running), in
    // index order. The caller owns the vector; the voices belong to the bank.
    std::vector<SynthVoice*> getActiveVoices() const;

    // Audio thread, for tests and the editor's displays: the frequency (Hz)
    // a note starts at with the current tuning.
    double noteFrequency (int note) const noexcept;

private:
    struct VoiceNode
    {
        VoiceNode* previous = nullptr;
        VoiceNode* next = nullptr;
        int voiceIndex = 0;
        int note = -1; // the note last given, -1 for none
        int channel = 0;
    };

    struct NoteEntry
    {
        NoteEntry* previous = nullptr;
        NoteEntry* next = nullptr;
        bool held = false;      // the key is down
        int note = 0;           // fixed at construction
        int channel = 0;        // written when the note starts
        bool ownsVoice = false; // firstVoice is this note's voice
        VoiceNode* firstVoice = nullptr;
    };

    NoteEntry& entryOf (int channel, int note) noexcept;
    SynthVoice& voiceOf (const VoiceNode& node) noexcept { return getVoice (node.voiceIndex); }
    void startNote (int channel, int note, int velocity, NoteStart kind) noexcept;
    void releaseVoiceOf (NoteEntry& entry, int releaseVelocity, bool tied) noexcept;
    void setSustain (int channel, bool on) noexcept;
    void releaseSustainedMono() noexcept;
    void releaseChannel (int channel) noexcept;
    void rebuildVoiceLists() noexcept;
    // The bend (semitones) of a 14-bit value on a channel of an MPE zone;
    // false when the channel belongs to no zone.
    bool mpeBend (int channel, int value, const juce::MPEZoneLayout& layout, double& bend) const noexcept;
    // Voices 0 .. 15 in order.
    template <typename Action>
    void forEveryVoice (Action&& action);
    template <typename Action>
    void forEachVoiceOnChannel (int channel, Action&& action) noexcept;

    const Tunings::Tuning tuning;

    int polyphonyMode = 1;
    std::atomic<float> coarseTune { 0.0f }; // semitones
    std::atomic<float> fineTune { 0.0f };   // cents
    int bendRangeDown = 2;
    int bendRangeUp = 2;

    std::array<std::unique_ptr<SynthVoice>, numVoices> voices;
    SynthVoice* lastStartedVoice = nullptr;
    // The voices' modulation stepped side by side within render (audio thread).
    VoiceModulation::SideBySide sideBySide;
    bool polyphonic = true;
    std::array<bool, numChannels> sustainPedal {};

    std::array<VoiceNode, numVoices> voiceNodes {};
    IntrusiveList<VoiceNode> activeVoices; // newest first
    IntrusiveList<VoiceNode> freeVoices;   // released last first

    std::vector<NoteEntry> noteEntries;    // numChannels x numNotes, channel-major
    IntrusiveList<NoteEntry> soundingNotes; // newest first
    IntrusiveList<NoteEntry> idleNotes;

    std::array<double, numChannels> pitchBend {}; // semitones
    std::array<std::array<double, numNotes>, numChannels> controllerValues {}; // value / 127
    std::array<double, numChannels> channelPressure {};
    std::array<std::array<double, numNotes>, numChannels> keyPressure {};
};

} // namespace vost
