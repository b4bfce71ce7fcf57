/*
 * Turns incoming MIDI into a list of sounding notes and tells one listener of each change. Every
 * message enters through processNextMidiEvent, which lets the zone layout read it first and then
 * routes it by type to the note, expression, pedal or reset handlers. These share the age-ordered
 * note list and the per-channel memories of expression and pedal state: a note-on copies its
 * starting values from those memories, and later messages update the memories and the notes they
 * apply to. Legacy mode answers the channel questions from one channel range, MPE mode from the
 * two zones. A note is given its new state before the listener hears of it, and leaves the list
 * only after its release has been reported.
 */
#include "synth/MpeNoteTracker.h"

#include <algorithm>

namespace vost
{

namespace
{
// The end is exclusive, so this covers channels 1 to 16.
const juce::Range<int> allChannels { 1, 17 };
constexpr int sustainController = 64;
constexpr int sostenutoController = 66;
constexpr int pressureMsbController = 70;
constexpr int timbreMsbController = 74;
constexpr int pressureLsbController = 102;
constexpr int timbreLsbController = 106;
// Stands in for a note-off velocity when a note is ended by a retrigger, a reset or a mode change
// rather than by its key.
const auto releaseVelocityOfForcedRelease = juce::MPEValue::from7BitInt (64);

// A note that only the pedal holds (sustained) does not count: its key is up, so it no longer
// receives its channel's expression.
bool isKeyDown (const juce::MPENote& note) noexcept
{
    return note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained;
}
} // namespace

// The reserve call takes storage for all 2048 possible notes, so that later note-ons never have to
// grow the vector. The memories start at the same neutral values that noteOff goes back to: no
// pressure, centred bend and centred timbre.
MpeNoteTracker::MpeNoteTracker()
{
    notes.reserve (maximumNotes);
    std::fill (std::begin (lastPressureLsb), std::end (lastPressureLsb), noLsbReceived);
    std::fill (std::begin (lastTimbreLsb), std::end (lastTimbreLsb), noLsbReceived);
    std::fill (std::begin (isMemberChannelSustained), std::end (isMemberChannelSustained), false);
    std::fill (std::begin (lastPressure), std::end (lastPressure), juce::MPEValue::minValue());
    std::fill (std::begin (lastPitchbend), std::end (lastPitchbend), juce::MPEValue::centreValue());
    std::fill (std::begin (lastTimbre), std::end (lastTimbre), juce::MPEValue::centreValue());
}

//==============================================================================
void MpeNoteTracker::setZoneLayout (const juce::MPEZoneLayout& newLayout) noexcept
{
    // Comes before the mode and the layout change, so the listener receives the releases while the
    // tracker still reports the old ones.
    releaseAllNotes();
    legacy.isEnabled = false;
    setZoneLayoutKeepingNotes (newLayout);
}

void MpeNoteTracker::setZoneLayoutKeepingNotes (const juce::MPEZoneLayout& newLayout) noexcept
{
    legacy.isEnabled = false;
    // An equal layout is not announced. After a real change, sounding notes keep the total bend
    // they had; it is worked out with the new ranges when their next bend is processed.
    if (zoneLayout != newLayout)
    {
        zoneLayout = newLayout;
        notifyLayoutChanged();
    }
}

void MpeNoteTracker::enableLegacyMode (int pitchbendRange, juce::Range<int> channelRange) noexcept
{
    // A repeated call leaves the notes, the range and the channels alone, even if its arguments
    // differ; a new bend range goes through setLegacyModePitchbendRange instead.
    if (legacy.isEnabled)
        return;

    releaseAllNotes();
    legacy.isEnabled = true;
    legacy.pitchbendRange = std::clamp (pitchbendRange, 0, 96);
    // constrainRange moves a range that sticks out rather than cutting it: channels 10 .. 20 (end
    // exclusive) become 7 .. 17, still ten channels long. A range of 16 channels or more becomes
    // all of them.
    legacy.channelRange = allChannels.constrainRange (channelRange);
    zoneLayout.clearAllZones();
    notifyLayoutChanged();
}

void MpeNoteTracker::setLegacyModePitchbendRange (int pitchbendRange) noexcept
{
    pitchbendRange = std::clamp (pitchbendRange, 0, 96);
    // The stored range is only a factor for later bends: a sounding note keeps its present total
    // until a bend of a different value reaches it.
    if (legacy.pitchbendRange != pitchbendRange)
    {
        legacy.pitchbendRange = pitchbendRange;
        notifyLayoutChanged();
    }
}

void MpeNoteTracker::notifyLayoutChanged() noexcept
{
    if (listener != nullptr)
        listener->zoneLayoutChanged();
}

//==============================================================================
void MpeNoteTracker::processNextMidiEvent (const juce::MidiMessage& message) noexcept
{
    // Runs ahead of the channel check and of the handlers below, so a layout change carried by RPN
    // messages is in force before the message is handled here.
    zoneLayout.processNextMidiEvent (message);

    const int channel = message.getChannel();
    // Messages without a channel, such as SysEx, report 0. The check also keeps every later use of
    // channel - 1 within the 16-element arrays.
    if (channel < 1 || channel > 16)
        return;

    if (message.isNoteOn (true))
    {
        // A note-on of velocity 0 is a note-off whose velocity is unknown: 64
        // by the MPE convention.
        if (message.getVelocity() == 0)
            noteOff (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (64));
        else
            noteOn (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getVelocity()));
    }
    else if (message.isNoteOff (false))
    {
        // isNoteOff (false) matches true note-off messages only; note-ons of velocity 0 were taken
        // by the branch above. The velocity is therefore the one that was really sent.
        noteOff (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getVelocity()));
    }
    else if (message.isResetAllControllers() || message.isAllNotesOff())
    {
        // Both messages end notes here, and on a member channel of an MPE zone neither has an
        // effect.
        resetAllControllers (channel);
    }
    else if (message.isPitchWheel())
    {
        updateDimension (channel, Dimension::pitchbend, juce::MPEValue::from14BitInt (message.getPitchWheelValue()));
    }
    else if (message.isChannelPressure())
    {
        updateDimension (channel, Dimension::pressure, juce::MPEValue::from7BitInt (message.getChannelPressureValue()));
    }
    else if (message.isController())
    {
        const int value = message.getControllerValue();
        switch (message.getControllerNumber())
        {
            case sustainController:   handleSustainOrSostenuto (channel, message.isSustainPedalOn(), false); break;
            case sostenutoController: handleSustainOrSostenuto (channel, message.isSostenutoPedalOn(), true); break;
            // A low byte is only stored; the note changes when the high byte arrives. A sender of
            // 14-bit values must therefore send the low byte first, and a stored one stays in use
            // for all later high bytes of that channel.
            case pressureLsbController: lastPressureLsb[channel - 1] = static_cast<std::uint8_t> (value); break;
            case timbreLsbController:   lastTimbreLsb[channel - 1] = static_cast<std::uint8_t> (value); break;
            case pressureMsbController:
            case timbreMsbController:
            {
                const bool pressure = message.getControllerNumber() == pressureMsbController;
                const auto lsb = pressure ? lastPressureLsb[channel - 1] : lastTimbreLsb[channel - 1];
                // A high byte of 64 with a stored low byte of 5 gives 5 + 64 * 128 = 8197 of
                // 16383. Without a low byte, the 64 is converted as a 7-bit value. The marker 0xff
                // cannot be mistaken for a low byte, since controller values end at 127.
                const auto combined = lsb == noLsbReceived ? juce::MPEValue::from7BitInt (value)
                                                           : juce::MPEValue::from14BitInt (lsb + (value << 7));
                updateDimension (channel, pressure ? Dimension::pressure : Dimension::timbre, combined);
                break;
            }
            default:
                break;
        }
    }
    else if (message.isAftertouch())
    {
        // Legacy mode has no master channel, so this message changes nothing there.
        if (isMasterChannel (channel))
            polyAftertouch (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getAfterTouchValue()));
    }
}

//==============================================================================
void MpeNoteTracker::noteOn (int channel, int noteNumber, juce::MPEValue velocity) noexcept
{
    if (! isUsingChannel (channel))
        return;

    // Built before an older note of the same key is removed. In MPE mode a retrigger of a key that
    // is still held therefore finds that key down, and starts with neutral expression rather than
    // with the old note's values. With the pedal already down, the note starts out sustained, so
    // its note-off will not end it.
    juce::MPENote newNote (channel, noteNumber, velocity,
                           initialValueForNewNote (channel, Dimension::pitchbend),
                           initialValueForNewNote (channel, Dimension::pressure),
                           initialValueForNewNote (channel, Dimension::timbre),
                           isMemberChannelSustained[channel - 1] ? juce::MPENote::keyDownAndSustained
                                                                 : juce::MPENote::keyDown);
    // The constructor is given the note's own bend only; the total also needs the bend range and,
    // in MPE mode, the master channel's bend.
    updateNoteTotalPitchbend (newNote);

    // A second note-on for a sounding note retriggers it.
    if (const int playing = findNote (channel, noteNumber); playing >= 0)
    {
        auto& old = notes[static_cast<std::size_t> (playing)];
        old.keyState = juce::MPENote::off;
        old.noteOffVelocity = releaseVelocityOfForcedRelease;
        if (listener != nullptr)
            listener->noteReleased (old);
        removeNote (playing);
    }

    // Keeps push_back within the reserved capacity, so it can never reallocate on the audio
    // thread.
    if (notes.size() >= static_cast<std::size_t> (maximumNotes))
        return; // cannot happen: one note per channel and number

    // Appending at the end is what keeps the list in order of age, which findLastNotePlayed relies
    // on.
    notes.push_back (newNote);
    if (listener != nullptr)
        listener->noteAdded (newNote);
}

void MpeNoteTracker::noteOff (int channel, int noteNumber, juce::MPEValue velocity) noexcept
{
    if (notes.empty() || ! isUsingChannel (channel))
        return;

    const int index = findNote (channel, noteNumber);
    if (index < 0)
        return;

    auto& note = notes[static_cast<std::size_t> (index)];
    // Set before the search below, so that this note no longer counts as held. With keys 60 and 64
    // down on one MPE channel, letting go of 60 leaves the channel's expression alone; letting go
    // of 64 as well resets it, even if the pedal keeps both notes sounding.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    note.noteOffVelocity = velocity;

    // In MPE mode a channel without a held key forgets its expression.
    if (! legacy.isEnabled && findLastNotePlayed (channel) < 0)
    {
        // Only the channel's memory returns to neutral. The note's own fields stay as they are, so
        // the listener still receives the final expression with the release.
        lastPressure[channel - 1] = juce::MPEValue::minValue();
        lastPitchbend[channel - 1] = juce::MPEValue::centreValue();
        lastTimbre[channel - 1] = juce::MPEValue::centreValue();
    }

    if (note.keyState == juce::MPENote::off)
    {
        if (listener != nullptr)
            listener->noteReleased (note);
        // Has to come last: erasing shifts the later notes down, after which the reference no
        // longer denotes this note.
        removeNote (index);
    }
    else if (listener != nullptr)
    {
        listener->noteKeyStateChanged (note);
    }
}

//==============================================================================
juce::MPEValue& MpeNoteTracker::valueOf (juce::MPENote& note, Dimension dimension) noexcept
{
    // Returns a reference so that callers can compare and overwrite the same field.
    switch (dimension)
    {
        case Dimension::pitchbend: return note.pitchbend;
        case Dimension::pressure:  return note.pressure;
        case Dimension::timbre:    break;
    }
    return note.timbre;
}

juce::MPEValue* MpeNoteTracker::lastValuesOf (Dimension dimension) noexcept
{
    switch (dimension)
    {
        case Dimension::pitchbend: return lastPitchbend;
        case Dimension::pressure:  return lastPressure;
        case Dimension::timbre:    break;
    }
    return lastTimbre;
}

juce::MPEValue MpeNoteTracker::initialValueForNewNote (int channel, Dimension dimension) noexcept
{
    // While an MPE channel has a key down, its remembered values belong to that key, so a further
    // note starts neutral. With no key down they were sent ahead of the note to come, which takes
    // them over. In legacy mode a new note takes them in both cases, so a bent wheel also bends
    // the next note.
    if (! legacy.isEnabled && findLastNotePlayed (channel) >= 0)
        return dimension == Dimension::pressure ? juce::MPEValue::minValue() : juce::MPEValue::centreValue();

    return lastValuesOf (dimension)[channel - 1];
}

void MpeNoteTracker::updateDimension (int channel, Dimension dimension, juce::MPEValue value) noexcept
{
    // Stored even when nothing sounds: later notes start from it, and updateNoteTotalPitchbend
    // reads the master channel's bend from here, so the store has to precede the calls below.
    lastValuesOf (dimension)[channel - 1] = value;

    if (notes.empty())
        return;

    // In legacy mode every channel of the range counts as a member channel. In both modes the
    // value thus reaches only the newest held key of the channel; older keys and notes held by the
    // pedal keep what they have.
    if (isMemberChannel (channel))
    {
        if (const int index = findLastNotePlayed (channel); index >= 0)
            updateDimensionForNote (notes[static_cast<std::size_t> (index)], dimension, value);
    }
    else if (isMasterChannel (channel))
    {
        // The lower zone's master is channel 1 and the upper zone's is 16, so this comparison
        // picks the zone.
        updateDimensionMaster (channel == 1, dimension, value);
    }
}

void MpeNoteTracker::updateDimensionMaster (bool isLowerZone, Dimension dimension, juce::MPEValue value) noexcept
{
    const auto zone = isLowerZone ? zoneLayout.getLowerZone() : zoneLayout.getUpperZone();
    if (! zone.isActive())
        return;

    for (int i = static_cast<int> (notes.size()); --i >= 0;)
    {
        auto& note = notes[static_cast<std::size_t> (i)];
        if (! zone.isUsing (note.midiChannel))
            continue;

        if (dimension == Dimension::pitchbend)
        {
            // A master bend leaves the note's own bend and moves its total.
            updateNoteTotalPitchbend (note);
            if (listener != nullptr)
                listener->notePitchbendChanged (note);
        }
        else if (valueOf (note, dimension) != value)
        {
            // Pressure and timbre from the master channel overwrite the note's own value, unlike a
            // bend, which is added to it.
            valueOf (note, dimension) = value;
            notifyDimensionChanged (note, dimension);
        }
    }
}

void MpeNoteTracker::updateDimensionForNote (juce::MPENote& note, Dimension dimension, juce::MPEValue value) noexcept
{
    if (valueOf (note, dimension) == value)
        return;

    valueOf (note, dimension) = value;
    // The total is brought up to date before the listener is called, so that it can read the new
    // pitch straight from the note.
    if (dimension == Dimension::pitchbend)
        updateNoteTotalPitchbend (note);
    notifyDimensionChanged (note, dimension);
}

void MpeNoteTracker::notifyDimensionChanged (const juce::MPENote& note, Dimension dimension) noexcept
{
    if (listener == nullptr)
        return;

    switch (dimension)
    {
        case Dimension::pitchbend: listener->notePitchbendChanged (note); break;
        case Dimension::pressure:  listener->notePressureChanged (note); break;
        case Dimension::timbre:    listener->noteTimbreChanged (note); break;
    }
}

void MpeNoteTracker::updateNoteTotalPitchbend (juce::MPENote& note) noexcept
{
    if (legacy.isEnabled)
    {
        // A half upward bend with a range of 2 gives 0.5 * 2 = 1 semitone.
        note.totalPitchbendInSemitones = note.pitchbend.asSignedFloat() * static_cast<float> (legacy.pitchbendRange);
        return;
    }

    auto zone = zoneLayout.getLowerZone();
    if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
    {
        const auto upperZone = zoneLayout.getUpperZone();
        if (! upperZone.isActive() || ! upperZone.isUsing (note.midiChannel))
            return; // a note outside every zone keeps its total
        zone = upperZone;
    }

    float notePitchbend = 0.0f;
    // A note played on the master channel itself has no bend of its own in the total; otherwise
    // the same wheel would count twice.
    if (zone.isUsingChannelAsMemberChannel (note.midiChannel))
        notePitchbend = note.pitchbend.asSignedFloat() * static_cast<float> (zone.perNotePitchbendRange);

    // Both parts are in semitones and simply add up: a note bend of 0.5 with a range of 48 gives
    // 24, a master bend of -1 with a range of 2 gives -2, and the total is 22.
    const float masterPitchbend = lastPitchbend[zone.getMasterChannel() - 1].asSignedFloat()
                                * static_cast<float> (zone.masterPitchbendRange);
    note.totalPitchbendInSemitones = notePitchbend + masterPitchbend;
}

void MpeNoteTracker::polyAftertouch (int channel, int noteNumber, juce::MPEValue value) noexcept
{
    for (int i = static_cast<int> (notes.size()); --i >= 0;)
    {
        auto& note = notes[static_cast<std::size_t> (i)];
        if (note.midiChannel == channel && note.initialNote == noteNumber && note.pressure != value)
        {
            note.pressure = value;
            notifyDimensionChanged (note, Dimension::pressure);
        }
    }
}

//==============================================================================
void MpeNoteTracker::handleSustainOrSostenuto (int channel, bool isDown, bool isSostenuto) noexcept
{
    // Plain MIDI: per channel of the range. MPE: per zone, on its master channel.
    if (legacy.isEnabled ? ! legacy.channelRange.contains (channel) : ! isMasterChannel (channel))
        return;

    // Used in MPE mode only; in legacy mode the notes are matched by channel alone.
    const auto zone = channel == 1 ? zoneLayout.getLowerZone() : zoneLayout.getUpperZone();

    // Runs from the newest note to the oldest because removeNote shifts what lies behind the
    // index; the lower indices still to be visited stay valid.
    for (int i = static_cast<int> (notes.size()); --i >= 0;)
    {
        auto& note = notes[static_cast<std::size_t> (i)];
        if (! (legacy.isEnabled ? note.midiChannel == channel : zone.isUsing (note.midiChannel)))
            continue;

        // A full cycle: pedal down turns keyDown into keyDownAndSustained, noteOff turns that into
        // sustained, and pedal up turns that into off. If the pedal comes up first, the note goes
        // back to keyDown and sounds on. Notes whose state the pedal does not change are reported
        // to the listener too.
        if (note.keyState == juce::MPENote::keyDown && isDown)
            note.keyState = juce::MPENote::keyDownAndSustained;
        else if (note.keyState == juce::MPENote::sustained && ! isDown)
            note.keyState = juce::MPENote::off;
        else if (note.keyState == juce::MPENote::keyDownAndSustained && ! isDown)
            note.keyState = juce::MPENote::keyDown;

        if (note.keyState == juce::MPENote::off)
        {
            if (listener != nullptr)
                listener->noteReleased (note);
            removeNote (i);
        }
        else if (listener != nullptr)
        {
            listener->noteKeyStateChanged (note);
        }
    }

    // Sostenuto holds only the notes that were down when it was pressed. The flags below would
    // make later note-ons sustained as well, so it must not set them.
    if (isSostenuto)
        return;

    isMemberChannelSustained[channel - 1] = isDown;
    if (legacy.isEnabled)
        return;

    // Member channels are numbered upward from channel 2 in the lower zone and downward from 15 in
    // the upper, hence the two loop directions. noteOn looks up the flag by the note's own
    // channel, so the master's pedal has to be copied to each member.
    if (zone.isLowerZone())
        for (int c = zone.getFirstMemberChannel(); c <= zone.getLastMemberChannel(); ++c)
            isMemberChannelSustained[c - 1] = isDown;
    else
        for (int c = zone.getFirstMemberChannel(); c >= zone.getLastMemberChannel(); --c)
            isMemberChannelSustained[c - 1] = isDown;
}

void MpeNoteTracker::resetAllControllers (int channel) noexcept
{
    // Plain MIDI: the notes of that channel. MPE: the notes of the zone whose
    // master channel it is.
    if (legacy.isEnabled && legacy.channelRange.contains (channel))
    {
        for (int i = static_cast<int> (notes.size()); --i >= 0;)
            if (notes[static_cast<std::size_t> (i)].midiChannel == channel)
                releaseNoteAt (i);
    }
    else if (isMasterChannel (channel))
    {
        const auto zone = channel == 1 ? zoneLayout.getLowerZone() : zoneLayout.getUpperZone();
        for (int i = static_cast<int> (notes.size()); --i >= 0;)
            if (zone.isUsing (notes[static_cast<std::size_t> (i)].midiChannel))
                releaseNoteAt (i);
    }
}

void MpeNoteTracker::releaseAllNotes() noexcept
{
    // Nothing is erased inside the loop, so during these callbacks the list still has its full
    // length, with the notes already reported marked off.
    for (int i = static_cast<int> (notes.size()); --i >= 0;)
    {
        auto& note = notes[static_cast<std::size_t> (i)];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = releaseVelocityOfForcedRelease;
        if (listener != nullptr)
            listener->noteReleased (note);
    }
    notes.clear(); // keeps the reserved storage
}

// Erases one entry, so callers that loop over the list must go from the end to the start.
void MpeNoteTracker::releaseNoteAt (int index) noexcept
{
    auto& note = notes[static_cast<std::size_t> (index)];
    note.keyState = juce::MPENote::off;
    note.noteOffVelocity = releaseVelocityOfForcedRelease;
    if (listener != nullptr)
        listener->noteReleased (note);
    removeNote (index);
}

//==============================================================================
bool MpeNoteTracker::isMemberChannel (int channel) const noexcept
{
    if (legacy.isEnabled)
        return legacy.channelRange.contains (channel);

    return zoneLayout.getLowerZone().isUsingChannelAsMemberChannel (channel)
        || zoneLayout.getUpperZone().isUsingChannelAsMemberChannel (channel);
}

bool MpeNoteTracker::isMasterChannel (int channel) const noexcept
{
    // Without this, the zone layout, which goes on reading messages in legacy mode, would decide
    // here.
    if (legacy.isEnabled)
        return false;

    const auto lowerZone = zoneLayout.getLowerZone();
    const auto upperZone = zoneLayout.getUpperZone();
    return (lowerZone.isActive() && channel == lowerZone.getMasterChannel())
        || (upperZone.isActive() && channel == upperZone.getMasterChannel());
}

// True for member and master channels alike; noteOn and noteOff ignore notes on other channels.
bool MpeNoteTracker::isUsingChannel (int channel) const noexcept
{
    if (legacy.isEnabled)
        return legacy.channelRange.contains (channel);

    return zoneLayout.getLowerZone().isUsing (channel) || zoneLayout.getUpperZone().isUsing (channel);
}

// The first match is the only one, because noteOn removes a sounding note of the same channel and
// key before it adds the new one.
int MpeNoteTracker::findNote (int channel, int noteNumber) const noexcept
{
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i].midiChannel == channel && notes[i].initialNote == noteNumber)
            return static_cast<int> (i);
    return -1;
}

int MpeNoteTracker::findLastNotePlayed (int channel) const noexcept
{
    // Searching from the end finds the newest note first. When that key is let go, the next older
    // held key of the channel becomes the one that follows the expression.
    for (int i = static_cast<int> (notes.size()); --i >= 0;)
    {
        const auto& note = notes[static_cast<std::size_t> (i)];
        if (note.midiChannel == channel && isKeyDown (note))
            return i;
    }
    return -1;
}

void MpeNoteTracker::removeNote (int index) noexcept
{
    // Erasing in place, rather than swapping in the last note, preserves the order of age.
    notes.erase (notes.begin() + index); // shifts; never reallocates
}

} // namespace vost
