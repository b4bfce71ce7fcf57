/*
 * Sends each MIDI message to the voice bank, the owner or both. Notes, with the bend, pressure and
 * timbre that belong to them, pass through the tracker and come back as listener callbacks, which
 * feed the bank. Controllers and polyphonic aftertouch go to the bank directly, while program
 * changes, bank select and silencing are left to the owner. The two paths share the tied-note
 * mark: handleController sets it, and the next noteAdded uses it up. Tracker and bank each hold
 * the MIDI mode and bend range, so a change of either has to reach both.
 */
#include "synth/SynthInstrument.h"

#include "synth/params/MidiControllerMap.h"

#include <algorithm>

namespace vost
{

namespace
{
constexpr int memberChannels = 15;       // of the MPE lower zone
constexpr int initialPerNoteRange = 48;  // semitones, before "benddown" arrives
constexpr int masterBendRange = 2;       // semitones, MPE master channel and plain MIDI start
constexpr int bankSelectController = 0;
constexpr int timbreController = 74;
constexpr int tiedNoteNrpn = 1223;       // controllers 99 = 9, 98 = 71
// The end of a juce::Range is exclusive, so this covers channels 1 to 16.
const juce::Range<int> allChannels { 1, 17 };

// Starts from an empty layout, so no upper zone is ever active in the result.
juce::MPEZoneLayout lowerZoneLayout (int members, int perNoteRange)
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (members, perNoteRange, masterBendRange);
    return layout;
}
} // namespace

SynthInstrument::SynthInstrument (Owner& ownerToUse, const std::string& factorySourcesPath,
                                  const std::string& userSourcesPath, bool holdSourceReads)
    : owner (ownerToUse)
{
    tracker.setZoneLayout (lowerZoneLayout (memberChannels, initialPerNoteRange));
    // Comes after the zone layout because the last call decides the mode: the instrument starts in
    // plain MIDI.
    tracker.enableLegacyMode (masterBendRange, allChannels);
    tracker.setListener (this);
    engine = std::make_unique<Prism::MorphKit> (factorySourcesPath, userSourcesPath, holdSourceReads);
    voiceBank = std::make_unique<SynthVoiceBank> (*engine);
}

SynthInstrument::~SynthInstrument()
{
    // The bank was built on a reference to the engine, so it goes while the engine still exists.
    voiceBank.reset();
    tracker.setListener (nullptr);
}

void SynthInstrument::initParameters (juce::AudioProcessorValueTreeState& tree, MidiControllerMap& primary,
                                      MidiControllerMap& secondary)
{
    parameters = &tree;
    primaryControllerMap = &primary;
    for (int i = 0; i < SynthVoiceBank::numVoices; ++i)
        voiceBank->getVoice (i).init_parameters (tree, primary, secondary, {});
    // Parameter names count from 1, the array from 0: "EG1 legato" lands in slot 0.
    for (int n = 1; n <= SynthVoice::numModulators; ++n)
        legatoParameters[static_cast<std::size_t> (n - 1)] = tree.getParameter ("EG" + juce::String (n) + " legato");
    voiceBank->setPolyphonyMode (1);
}

void SynthInstrument::prepare (int blockSize, double sampleRate)
{
    engine->set_mix_freq (sampleRate);
    voiceBank->prepare (blockSize, sampleRate);
}

void SynthInstrument::allNotesOff() noexcept
{
    voiceBank->allNotesOff (-1);
}

//==============================================================================
const juce::MPEZoneLayout* SynthInstrument::bankLayout() const noexcept
{
    return tracker.isLegacyModeEnabled() ? nullptr : &tracker.getZoneLayout();
}

bool SynthInstrument::isZoneMasterChannel (int midiChannel) const noexcept
{
    // In plain MIDI no channel is a master, so a bend on channel 1 reaches the bank only through
    // the tracker's callbacks.
    if (tracker.isLegacyModeEnabled())
        return false;
    const auto& layout = tracker.getZoneLayout();
    return (layout.getLowerZone().isActive() && midiChannel == layout.getLowerZone().getMasterChannel())
        || (layout.getUpperZone().isActive() && midiChannel == layout.getUpperZone().getMasterChannel());
}

void SynthInstrument::handleMidiEvent (const juce::MidiMessage& message) noexcept
{
    // A master channel's bend moves every note of its zone: the bank keeps
    // it before the tracker reports the members' new totals.
    if (message.isPitchWheel() && isZoneMasterChannel (message.getChannel()))
        voiceBank->handlePitchBend (message.getChannel() - 1, message.getPitchWheelValue(), bankLayout());

    // The tracker sees every message, including those handled again below. Note-ons and note-offs
    // have no branch of their own here: they reach the bank only through noteAdded and
    // noteReleased.
    tracker.processNextMidiEvent (message);

    // All notes off and all sound off silence everything (voices and the
    // effects' tails) and reach neither the voice bank nor the controller map.
    if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        owner.resetAll();
        return;
    }
    if (message.isProgramChange())
    {
        owner.requestProgramChange (message.getProgramChangeNumber());
        return;
    }
    if (message.isAftertouch())
    {
        // JUCE numbers channels 1 to 16 and the bank 0 to 15, hence the - 1 here and in the other
        // calls.
        voiceBank->handlePolyAftertouch (message.getChannel() - 1, message.getNoteNumber(), message.getAfterTouchValue());
        return;
    }
    if (message.isController())
        handleController (message.getChannel(), message.getControllerNumber(), message.getControllerValue());
}

void SynthInstrument::handleController (int midiChannel, int controller, int value) noexcept
{
    juce::MidiRPNMessage rpn;
    // Controllers 99 = 9 and 98 = 71 only select the number, 9 * 128 + 71 = 1223, and still go on
    // to the bank. The data entry that follows completes the message and stops here. Its value is
    // not read, so a data entry of 0 sets the mark too.
    if (rpnDetector.parseControllerMessage (midiChannel, controller, value, rpn))
    {
        // Only the touch keyboard's tie mark means something here; the MPE
        // set-up RPNs went to the tracker.
        if (rpn.isNRPN && rpn.parameterNumber == tiedNoteNrpn)
            tiedNotePending = true;
        return;
    }

    if (controller == bankSelectController)
        owner.requestBankSelect (value);
    else
        voiceBank->handleController (midiChannel - 1, controller, value, bankLayout());

    // Checked after either branch above, so one controller can act on the bank and also move a
    // mapped parameter. The map is null until initParameters.
    if (primaryControllerMap != nullptr && primaryControllerMap->getParameterId (controller).isNotEmpty())
        owner.mappedControllerMoved (controller, value);
}

void SynthInstrument::renderVoices (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    voiceBank->render (buffer, start, count);
}

void SynthInstrument::updateEngine() noexcept
{
    engine->update_synth();
}

//==============================================================================
void SynthInstrument::noteAdded (juce::MPENote note)
{
    const int channel = note.midiChannel - 1;
    const auto* layout = bankLayout();
    // Bend, timbre and pressure go in before noteOn, so the bank has this note's values for the
    // channel when the voice starts.
    voiceBank->handlePitchBend (channel, note.pitchbend.as14BitInt(), layout);
    // A timbre at its centre reaches the bank as 0, not 64.
    const int timbre = note.timbre == juce::MPEValue::centreValue() ? 0 : note.timbre.as7BitInt();
    voiceBank->handleController (channel, timbreController, timbre, layout);
    voiceBank->handleChannelPressure (channel, note.pressure.as7BitInt());
    voiceBank->noteOn (channel, note.initialNote, note.noteOnVelocity.as7BitInt(), tiedNotePending);
    // One mark ties one note: of two note-ons in a row, only the first is tied.
    tiedNotePending = false;
}

void SynthInstrument::notePressureChanged (juce::MPENote note)
{
    voiceBank->handleChannelPressure (note.midiChannel - 1, note.pressure.as7BitInt());
}

void SynthInstrument::notePitchbendChanged (juce::MPENote note)
{
    voiceBank->handlePitchBend (note.midiChannel - 1, note.pitchbend.as14BitInt(), bankLayout());
}

void SynthInstrument::noteTimbreChanged (juce::MPENote note)
{
    // The timbre is passed as it stands; the centre is turned into 0 only when a note starts.
    voiceBank->handleController (note.midiChannel - 1, timbreController, note.timbre.as7BitInt(), bankLayout());
}

void SynthInstrument::noteKeyStateChanged (juce::MPENote)
{
    // The sustain pedal reaches the bank as controller 64.
}

void SynthInstrument::noteReleased (juce::MPENote note)
{
    // The mark stays: the note-off just before a tied note-on carries it too.
    voiceBank->noteOff (note.midiChannel - 1, note.initialNote, note.noteOffVelocity.as7BitInt(), tiedNotePending);
}

//==============================================================================
void SynthInstrument::setBendRanges (int down, int up) noexcept
{
    // Both limited values are kept in either mode, because setMidiMode reads them again when the
    // mode changes.
    bendDownRange = std::clamp (down, 0, 96);
    bendUpRange = std::clamp (up, 0, 96);

    if (tracker.isLegacyModeEnabled())
    {
        // The tracker takes a single range, so it gets the upward one; the bank gets both.
        tracker.setLegacyModePitchbendRange (bendUpRange);
        voiceBank->setBendRanges (bendDownRange, bendUpRange);
        return;
    }

    auto layout = tracker.getZoneLayout();
    // The member count is read back from the current layout, so a zone with a count other than
    // memberChannels keeps it.
    layout.setLowerZone (layout.getLowerZone().numMemberChannels, bendDownRange, masterBendRange);
    tracker.setZoneLayoutKeepingNotes (layout);
    voiceBank->setBendRanges (bendDownRange, bendDownRange);
}

void SynthInstrument::setPolyphony (int mode) noexcept
{
    voiceBank->setPolyphonyMode (mode);
}

void SynthInstrument::switchEnvelopeLegatoOff()
{
    for (auto* legato : legatoParameters)
        if (legato != nullptr)
            legato->setValueNotifyingHost (0.0f);
}

void SynthInstrument::setMidiMode (bool mpe) noexcept
{
    if (mpe)
    {
        tracker.setZoneLayout (lowerZoneLayout (memberChannels, bendDownRange));
        // Read back from the tracker, so that the bank bends by the range the layout really holds.
        const int perNoteRange = tracker.getZoneLayout().getLowerZone().perNotePitchbendRange;
        voiceBank->setBendRanges (perNoteRange, perNoteRange);
        return;
    }

    tracker.enableLegacyMode (masterBendRange, allChannels);
    voiceBank->setBendRanges (bendDownRange, bendUpRange);
}

void SynthInstrument::resetVoices() noexcept
{
    // The tracker goes first: note-offs it reports through noteReleased reach the bank before the
    // bank's own reset, which then has the last word.
    tracker.releaseAllNotes();
    tiedNotePending = false;
    voiceBank->reset();
}

void SynthInstrument::updateVoiceModels()
{
    if (parameters == nullptr)
        return;
    // getValue is normalised to 0 .. 1; convertFrom0to1 gives the parameter's own value, and the
    // cast drops any fraction.
    if (auto* models = parameters->getParameter ("models"))
        voiceBank->setSourceCount (static_cast<int> (models->convertFrom0to1 (models->getValue())));
}

void SynthInstrument::reloadSources()
{
    engine->reload_sources();
}

} // namespace vost
