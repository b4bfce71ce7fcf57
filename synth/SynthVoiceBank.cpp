/*
 * Turns MIDI events into voice starts, releases and modulation values, and mixes the voices into
 * the output block. Two pairs of lists carry the state: note entries move between idleNotes and
 * soundingNotes, voice nodes between freeVoices and activeVoices, with the newest start at the
 * front. An entry's ownsVoice says whether firstVoice still belongs to it. Controller, bend and
 * pressure values are kept per channel, so a starting voice can load them and voices already on
 * the channel can follow. setPolyphonyMode has to run before the first note, because it links the
 * voices; prepare binds them to the engine before rendering.
 */
#include "synth/SynthVoiceBank.h"

#include "engine/morph_kit.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
// 1 / 127, so that 7-bit values 0 .. 127 become 0 .. 1.
constexpr double inverse127 = 0.007874015748031496;
// Note 0 in equal temperament with note 69 at 440 Hz: 440 * 2^(-69 / 12). noteFrequency scales the
// tuning's ratios by it.
constexpr double midiNoteZeroHz = 8.17579891564371;
constexpr int sustainController = 64;
constexpr int resetAllControllersController = 121;
constexpr float coarseTuneLimit = 12.0f; // semitones
constexpr float fineTuneLimit = 50.0f;   // cents

// The bank's tuning: twelve-tone equal temperament on the default mapping
// (note 60 at 261.63 Hz, note 69 at 440 Hz).
const char* const twelveToneEqualTemperament = "! 12-TET.scl\n"
                                               "!\n"
                                               "12 Tone Equal Temperament | ED2-12 - Equal division of harmonic 2 into 12 parts\n"
                                               " 12\n"
                                               "!\n"
                                               " 100.00000\n 200.00000\n 300.00000\n 400.00000\n 500.00000\n 600.00000\n"
                                               " 700.00000\n 800.00000\n 900.00000\n 1000.00000\n 1100.00000\n 2/1\n";

int channelIn (int channel) noexcept { return std::clamp (channel, 0, SynthVoiceBank::numChannels - 1); }
int sevenBit (int value) noexcept { return std::clamp (value, 0, 127); }

// NaN needs its own test: std::clamp compares false both ways and would pass it through, and every
// frequency computed from the stored tune would be NaN as well.
float limitedTune (float value, float limit) noexcept
{
    return std::isnan (value) ? 0.0f : std::clamp (value, -limit, limit);
}
} // namespace

// Puts every note entry into idleNotes but links no voice node, so startNote finds no voice and
// returns until setPolyphonyMode has built the voice lists.
SynthVoiceBank::SynthVoiceBank (Prism::MorphKit& engine)
    : tuning (Tunings::readScaleText (twelveToneEqualTemperament), Tunings::KeyboardMapping(), false),
      noteEntries (static_cast<std::size_t> (numChannels * numNotes))
{
    for (int i = 0; i < numVoices; ++i)
        voices[static_cast<std::size_t> (i)] = std::make_unique<SynthVoice> (i, &engine.project->morph_plan(), &engine.arena);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int note = 0; note < numNotes; ++note)
        {
            auto& entry = entryOf (channel, note);
            entry.note = note;
            idleNotes.moveToBack (entry);
        }
}

SynthVoiceBank::~SynthVoiceBank() = default;

// Entries lie channel by channel: with 128 notes per channel, channel 2 and note 60 give 2 * 128 +
// 60 = 316. Both arguments are clamped here, so the index stays in range for unclamped callers
// such as noteOff.
SynthVoiceBank::NoteEntry& SynthVoiceBank::entryOf (int channel, int note) noexcept
{
    return noteEntries[static_cast<std::size_t> (channelIn (channel) * numNotes + sevenBit (note))];
}

// Call with rendering stopped, since binding and preparing change what render uses and preparing
// allocates. Voice i is paired with engine voice i.
void SynthVoiceBank::prepare (int blockSize, double sampleRate)
{
    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = getVoice (i);
        voice.bindEngineVoice (i);
        voice.prepare (blockSize, sampleRate);
    }
}

// The table holds ratios to note 0, and noteOffset shifts its index. Note 69 has ratio 2^(69 /
// 12), about 53.817, which gives 440 Hz; a coarse tune of 12 doubles that to 880 Hz, and a fine
// tune of 50 cents multiplies by 2^(0.5 / 12), about 1.0293. A tune of 0 skips exp2 and leaves the
// factor at exactly 1. startNote reads this once per start, so a sounding note keeps the tune it
// began with.
double SynthVoiceBank::noteFrequency (int note) const noexcept
{
    const float coarse = coarseTune.load (std::memory_order_relaxed);
    const float fineSemitones = fineTune.load (std::memory_order_relaxed) * 0.01f;
    const double coarseRatio = coarse == 0.0f ? 1.0 : std::exp2 (coarse / 12.0);
    const double fineRatio = fineSemitones == 0.0f ? 1.0 : std::exp2 (fineSemitones / 12.0);
    return tuning.ratioTable[static_cast<std::size_t> (sevenBit (note) + Tunings::Tuning::noteOffset)] * midiNoteZeroHz
         * coarseRatio * fineRatio;
}

//==============================================================================
void SynthVoiceBank::noteOn (int channel, int note, int velocity, bool tied) noexcept
{
    // Velocity 0 is a start here, not a release. The third kind, pitchOnly, is reserved for the
    // mono returns inside the bank.
    startNote (channelIn (channel), sevenBit (note), sevenBit (velocity), tied ? NoteStart::tied : NoteStart::normal);
}

// Common path of new notes and mono returns: choose a voice, move its ownership to this note, load
// the channel's modulation values, set the glide origin, start, then update the lists. Arguments
// must already be in range, because they index the per-channel tables directly.
void SynthVoiceBank::startNote (int channel, int note, int velocity, NoteStart kind) noexcept
{
    const double frequency = noteFrequency (note);
    auto& entry = entryOf (channel, note);

    // A repeated note takes back its own voice, even one still releasing, so it does not sound
    // twice. Otherwise the back of freeVoices is the voice unused or released for longest. With
    // none free, the back of activeVoices, the voice started longest ago, is taken from its note.
    VoiceNode* node = entry.ownsVoice ? entry.firstVoice : freeVoices.back();
    if (node == nullptr)
        node = activeVoices.back();
    if (node == nullptr)
        return; // no voice is linked before the first setPolyphonyMode

    // A note of -1 marks a node not used since the lists were rebuilt. The previous note loses the
    // voice, so its later note-off cannot release the new note. Clearing comes before setting,
    // because on a repeated note both entries are the same one.
    if (node->note >= 0)
        entryOf (node->channel, node->note).ownsVoice = false;
    entry.ownsVoice = true;
    entry.firstVoice = node;

    auto& voice = voiceOf (*node);
    auto& sources = voice.getMatrix().sourceValues;
    const auto ccRows = voice.getMatrix().getCcRowControllers();
    // The matrix may still hold values from another channel, as handleController updates just the
    // voices on the channel it receives. Each controller's stored value is therefore copied into
    // the source slots it feeds, before the start, so the first modulation step already uses them.
    for (int controller = 0; controller < numNotes; ++controller)
    {
        const auto fed = controllerSources (controller, ccRows);
        for (int i = 0; i < fed.count; ++i)
            sources[static_cast<std::size_t> (fed.slots[static_cast<std::size_t> (i)])]
                = controllerValues[static_cast<std::size_t> (channel)][static_cast<std::size_t> (controller)];
    }
    sources[sourceAftertouch] = keyPressure[static_cast<std::size_t> (channel)][static_cast<std::size_t> (note)];
    sources[sourcePitchBend] = pitchBend[static_cast<std::size_t> (channel)];
    sources[sourcePressure] = channelPressure[static_cast<std::size_t> (channel)];

    // Must come before the start: in mono mode the previous voice is this same voice, and starting
    // it would overwrite the frequency the glide has to begin from.
    voice.setGlideOrigin (lastStartedVoice, frequency);
    lastStartedVoice = &voice;

    switch (kind)
    {
        // Changes pitch without using the velocity, which is why the mono returns pass 0.
        case NoteStart::pitchOnly: voice.changePitch (note, frequency); break;
        case NoteStart::tied:      voice.startTiedNote (channel, note, velocity, frequency); break;
        case NoteStart::normal:    voice.startNote (channel, note, velocity, frequency); break;
    }

    // The node remembers its note so that the next startNote to take this voice can find the entry
    // that has to give it up.
    node->note = note;
    node->channel = channel;
    soundingNotes.moveToFront (entry);
    entry.held = true;
    entry.channel = channel;
    activeVoices.moveToFront (*node);
}

// Call only while entry.ownsVoice is true. Ownership stays set, so a repeat of the note can take
// the voice back as long as no other note has. The front of freeVoices is the last place startNote
// takes from, which gives the release the longest time to fade.
void SynthVoiceBank::releaseVoiceOf (NoteEntry& entry, int releaseVelocity, bool tied) noexcept
{
    voiceOf (*entry.firstVoice).releaseNote (releaseVelocity, tied);
    freeVoices.moveToFront (*entry.firstVoice);
}

void SynthVoiceBank::noteOff (int channel, int note, int releaseVelocity, bool tied) noexcept
{
    channel = channelIn (channel);
    auto& entry = entryOf (channel, note);

    // The entry stays in soundingNotes with held false; that combination is what setSustain looks
    // for when the pedal comes up.
    if (sustainPedal[static_cast<std::size_t> (channel)])
    {
        entry.held = false; // the pedal keeps it sounding
        return;
    }
    // Ignores a second note-off and one for a note that was not started.
    if (! entry.held)
        return;

    entry.held = false;
    // The entry has to leave soundingNotes before the mono branch below reads the front, or the
    // note would return to itself.
    idleNotes.moveToFront (entry);
    // In mono mode this is an older key let go under a newer one: the pitch stays where it is.
    if (! entry.ownsVoice)
        return; // its voice went to another note

    if (polyphonic)
    {
        releaseVoiceOf (entry, sevenBit (releaseVelocity), false);
        return;
    }

    // Mono: with 60 held and then 64 played, releasing 64 leaves 60 at the front, so the voice
    // goes back to 60 without restarting its envelopes. Once no note is left the voice is
    // released, and here alone does tied matter.
    if (auto* newest = soundingNotes.front())
        startNote (newest->channel, newest->note, 0, NoteStart::pitchOnly);
    else
        releaseVoiceOf (entry, sevenBit (releaseVelocity), tied);
}

//==============================================================================
template <typename Action>
void SynthVoiceBank::forEveryVoice (Action&& action)
{
    // Includes voices that mono mode leaves unlinked, so their settings are already right when the
    // bank turns polyphonic.
    for (auto& voice : voices)
        action (*voice);
}

template <typename Action>
void SynthVoiceBank::forEachVoiceOnChannel (int channel, Action&& action) noexcept
{
    // A voice that has had no note yet reports channel -1 and is passed over.
    forEveryVoice ([channel, &action] (SynthVoice& voice) {
        if (voice.getChannel() == channel)
            action (voice);
    });
}

void SynthVoiceBank::handleController (int channel, int controller, int value, const juce::MPEZoneLayout* layout) noexcept
{
    channel = channelIn (channel);
    controller = sevenBit (controller);
    if (controller == resetAllControllersController)
        return; // pedals, controllers and bends keep their values

    // The value is stored even when no voice is on the channel, because later starts read it.
    const double normalised = sevenBit (value) * inverse127;
    controllerValues[static_cast<std::size_t> (channel)][static_cast<std::size_t> (controller)] = normalised;
    const bool pedalDown = value >= 64;

    if (controller == sustainController && layout != nullptr)
    {
        // MPE: a pedal on a zone's master channel holds every member channel.
        const auto zone = channel == 0 ? layout->getLowerZone() : layout->getUpperZone();
        const int members = zone.numMemberChannels;
        if (members <= 0)
            return;
        // Channels count from 0: five members are channels 1 .. 5 in the lower zone and 14 down to
        // 10 in the upper one. The masters, 0 and 15, are not set.
        if (zone.isLowerZone())
            for (int c = 1; c <= members; ++c)
                setSustain (c, pedalDown);
        else
            for (int c = 14; c >= 15 - members; --c)
                setSustain (c, pedalDown);
        // Leaves before the matrix update below, so in MPE the pedal's stored value reaches a
        // voice when a note starts on this channel.
        return;
    }

    // Voice 0 can answer for all, since setModulationSources gives every voice the same rows.
    const auto fed = controllerSources (controller, voices[0]->getMatrix().getCcRowControllers());
    forEachVoiceOnChannel (channel, [&fed, normalised] (SynthVoice& voice) {
        for (int i = 0; i < fed.count; ++i)
            voice.getMatrix().sourceValues[static_cast<std::size_t> (fed.slots[static_cast<std::size_t> (i)])] = normalised;
    });
    if (controller == sustainController)
        setSustain (channel, pedalDown);
}

// Pedal down just records the state. Pedal up ends the notes whose keys were let go meanwhile,
// which are the entries in soundingNotes with held false.
void SynthVoiceBank::setSustain (int channel, bool on) noexcept
{
    sustainPedal[static_cast<std::size_t> (channel)] = on;
    if (on || soundingNotes.isEmpty())
        return;

    if (! polyphonic)
    {
        releaseSustainedMono();
        return;
    }

    // Every note the pedal held, on any channel, oldest first.
    for (auto* entry = soundingNotes.back(); entry != nullptr;)
    {
        // Fetched before the entry can move to idleNotes, which relinks it and would lead the walk
        // into the other list.
        auto* newer = soundingNotes.before (entry);
        if (! entry->held)
        {
            if (entry->ownsVoice)
                releaseVoiceOf (*entry, 0, false);
            idleNotes.moveToFront (*entry);
        }
        entry = newer;
    }
}

// All mono notes share one voice, so the pedal's notes are removed first and the voice is dealt
// with once. If 60 is still held and 64 was let go under the pedal, 64 leaves, the front changes
// to 60 and the pitch returns there. If the front is unchanged, nothing is restarted.
void SynthVoiceBank::releaseSustainedMono() noexcept
{
    // The sounding note, kept for comparison after the sweep. Moving an entry between lists leaves
    // the pointer valid, as entries live in noteEntries.
    auto* first = soundingNotes.front();
    for (auto* entry = soundingNotes.back(); entry != nullptr;)
    {
        auto* newer = soundingNotes.before (entry);
        if (! entry->held)
            idleNotes.moveToFront (*entry);
        entry = newer;
    }

    if (soundingNotes.isEmpty())
    {
        if (first != nullptr && first->ownsVoice)
            releaseVoiceOf (*first, 0, false);
    }
    else if (soundingNotes.front() != first)
    {
        const auto* newest = soundingNotes.front();
        startNote (newest->channel, newest->note, 0, NoteStart::pitchOnly);
    }
}

//==============================================================================
bool SynthVoiceBank::mpeBend (int channel, int value, const juce::MPEZoneLayout& layout, double& bend) const noexcept
{
    // Scales each half separately so both ends reach full range: 0 gives -1, 8192 gives 0 and
    // 16383 gives about 1, although there are 8192 steps below the centre and 8191 above it.
    const double n = value <= 8191 ? value / 8192.0 - 1.0
                                   : static_cast<double> (static_cast<float> (value) * 0.00012208521366119385f - 1.0001220703125f);
    const auto lower = layout.getLowerZone();
    const auto upper = layout.getUpperZone();

    // The zone supplies the bend range, and its master the bend a member adds. With a per-note
    // range of 48, value 4096 gives -24; a master at +2 makes that -22 semitones.
    juce::MPEZone zone;
    int master = 0;
    // Master and members form one run: with five members, channels 0 .. 5 here and 10 .. 15 for
    // the upper zone below.
    if (lower.isActive() && channel <= lower.numMemberChannels)
    {
        zone = lower;
        master = 0;
    }
    else if (upper.isActive() && channel >= 15 - upper.numMemberChannels)
    {
        zone = upper;
        master = 15;
    }
    else
    {
        return false;
    }

    // The master channel keeps its bend in semitones; each member adds it
    // to its own.
    if (channel == master)
        bend = zone.masterPitchbendRange * n;
    else
        bend = zone.perNotePitchbendRange * n + pitchBend[static_cast<std::size_t> (master)];
    return true;
}

void SynthVoiceBank::handlePitchBend (int channel, int value, const juce::MPEZoneLayout* layout) noexcept
{
    channel = channelIn (channel);
    value = std::clamp (value, 0, 16383);

    double bend = 0.0;
    if (layout != nullptr)
    {
        if (! mpeBend (channel, value, *layout, bend))
            return; // a channel outside every zone
    }
    else if (value <= 8191)
    {
        // The two directions have their own ranges: with bendRangeDown at 2, value 4096 gives 2 *
        // (0.5 - 1) = -1 semitone.
        bend = bendRangeDown * (value / 8192.0 - 1.0);
    }
    else
    {
        bend = bendRangeUp * static_cast<double> (static_cast<float> (value) * 0.00012208521366119385f - 1.0001220703125f);
    }

    pitchBend[static_cast<std::size_t> (channel)] = bend;
    forEachVoiceOnChannel (channel, [bend] (SynthVoice& voice) { voice.getMatrix().sourceValues[sourcePitchBend] = bend; });
}

void SynthVoiceBank::handleChannelPressure (int channel, int value) noexcept
{
    channel = channelIn (channel);
    const double pressure = sevenBit (value) * inverse127;
    channelPressure[static_cast<std::size_t> (channel)] = pressure;
    forEachVoiceOnChannel (channel, [pressure] (SynthVoice& voice) { voice.getMatrix().sourceValues[sourcePressure] = pressure; });
}

// The pressure is kept even if the note has no voice, and its next start loads it. ownsVoice
// outlasts the release, so a voice still fading continues to respond until another note takes it.
void SynthVoiceBank::handlePolyAftertouch (int channel, int note, int value) noexcept
{
    channel = channelIn (channel);
    note = sevenBit (note);
    const double pressure = sevenBit (value) * inverse127;
    keyPressure[static_cast<std::size_t> (channel)][static_cast<std::size_t> (note)] = pressure;

    auto& entry = entryOf (channel, note);
    if (entry.ownsVoice)
        voiceOf (*entry.firstVoice).getMatrix().sourceValues[sourceAftertouch] = pressure;
}

//==============================================================================
void SynthVoiceBank::allNotesOff (int channel) noexcept
{
    // A negative channel means all channels; one above the range is clamped to the last.
    if (channel >= 0)
    {
        releaseChannel (channelIn (channel));
        return;
    }
    for (int c = 0; c < numChannels; ++c)
        releaseChannel (c);
}

// With the pedal down the notes merely lose held and sound on until setSustain ends them, just as
// after ordinary note-offs.
void SynthVoiceBank::releaseChannel (int channel) noexcept
{
    const bool pedalDown = sustainPedal[static_cast<std::size_t> (channel)];
    for (auto* entry = soundingNotes.back(); entry != nullptr;)
    {
        auto* newer = soundingNotes.before (entry);
        if (entry->channel == channel)
        {
            entry->held = false;
            if (! pedalDown)
            {
                if (entry->ownsVoice)
                    releaseVoiceOf (*entry, 0, false);
                idleNotes.moveToFront (*entry);
            }
        }
        entry = newer;
    }
}

void SynthVoiceBank::reset() noexcept
{
    // Pedals first: with one still down, releaseChannel would leave its notes sounding.
    sustainPedal.fill (false);
    allNotesOff (-1);
    forEveryVoice ([] (SynthVoice& voice) { voice.killEnvelopes(); });
    rebuildVoiceLists();
}

// Mode 0 is mono, any other value polyphonic. Also needed once at start-up, and it ends whatever
// sounds.
void SynthVoiceBank::setPolyphonyMode (int mode) noexcept
{
    polyphonyMode = mode;
    reset();
}

void SynthVoiceBank::rebuildVoiceLists() noexcept
{
    polyphonic = polyphonyMode != 0;

    while (auto* entry = soundingNotes.front())
    {
        entry->held = false;
        idleNotes.moveToFront (*entry);
    }
    // Released notes can still own a voice. A leftover claim would let startNote pick a voice past
    // the lists, even one that mono mode does not link.
    for (auto& entry : noteEntries)
        entry.ownsVoice = false;

    activeVoices.clear();
    freeVoices.clear();
    // Mono links voice 0 alone, so each start lands on the same voice and legato and pitch returns
    // work on it.
    const int linked = polyphonic ? numVoices : 1;
    for (int i = 0; i < linked; ++i)
    {
        auto& node = voiceNodes[static_cast<std::size_t> (i)];
        node.voiceIndex = i;
        node.note = -1;
        node.channel = 0;
        // startNote takes from the back, so after a rebuild the highest linked voice is used
        // first.
        freeVoices.moveToBack (node);
    }

    pitchBend.fill (0.0);
    for (auto& channelValues : controllerValues)
        channelValues.fill (0.0);
    // Without a previous voice, the next note starts at its own frequency instead of gliding.
    lastStartedVoice = nullptr;
}

void SynthVoiceBank::setBendRanges (int down, int up) noexcept
{
    bendRangeDown = std::clamp (down, 0, 96);
    bendRangeUp = std::clamp (up, 0, 96);
}

// The voice started last, else the one released last, else voice 0 when no list has been built
// yet.
ModulationMatrix& SynthVoiceBank::getModulationLeader() noexcept
{
    if (auto* node = activeVoices.front())
        return voiceOf (*node).getMatrix();
    if (auto* node = freeVoices.front())
        return voiceOf (*node).getMatrix();
    return getVoice (0).getMatrix();
}

void SynthVoiceBank::setTempo (double beatsPerMinute) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setTempo (beatsPerMinute); });
}

//==============================================================================
void SynthVoiceBank::setCoarseTune (float semitones) noexcept
{
    coarseTune.store (limitedTune (semitones, coarseTuneLimit), std::memory_order_relaxed);
}

void SynthVoiceBank::setFineTune (float cents) noexcept
{
    fineTune.store (limitedTune (cents, fineTuneLimit), std::memory_order_relaxed);
}

void SynthVoiceBank::setSourceLevel (int source, double level) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setSourceLevel (source, level); });
}

void SynthVoiceBank::setSourceSolo (int source, double value) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setSourceSolo (source, value); });
}

void SynthVoiceBank::setPortamentoTime (double milliseconds) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setPortamentoTime (milliseconds); });
}

void SynthVoiceBank::setPortamentoControl (double value) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setPortamentoControl (value); });
}

void SynthVoiceBank::setMorphLinear (double value) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setMorphLinear (value); });
}

void SynthVoiceBank::setVectorX (double position) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setVectorX (position); });
}

void SynthVoiceBank::setVectorY (double position) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setVectorY (position); });
}

void SynthVoiceBank::setSourceCount (int count) noexcept
{
    forEveryVoice ([=] (SynthVoice& voice) { voice.setSourceCount (count); });
}

//==============================================================================
ModulationMatrix::SourceRows SynthVoiceBank::getModulationSources() const
{
    // The setters below write to all voices alike, so reading voice 0 is enough for this and the
    // curve getters.
    return voices[0]->getMatrix().getModulationSources();
}

void SynthVoiceBank::setModulationSources (const ModulationMatrix::SourceRows& rows)
{
    forEveryVoice ([&] (SynthVoice& voice) { voice.getMatrix().setModulationSources (rows); });
}

SynthVoiceBank::Curve SynthVoiceBank::getTransformCurve (int row) const
{
    if (row < 0 || row >= numSources)
        return {};
    return voices[0]->getMatrix().getTransformCurve (row);
}

void SynthVoiceBank::setTransformCurve (int row, const Curve& curve)
{
    if (row < 0 || row >= numSources)
        return;
    forEveryVoice ([&] (SynthVoice& voice) { voice.getMatrix().setTransformCurve (row, curve); });
}

SynthVoiceBank::Curve SynthVoiceBank::getEnvelopeCurve (int envelope) const
{
    // Checked here because SynthVoice::getEnvelope indexes its array without a check; an invalid
    // index yields an empty curve.
    if (envelope < 0 || envelope >= SynthVoice::numModulators)
        return {};
    return voices[0]->getEnvelope (envelope).getCurve();
}

void SynthVoiceBank::setEnvelopeCurve (int envelope, const Curve& curve, int editorWidth, double curveSampleRate)
{
    if (envelope < 0 || envelope >= SynthVoice::numModulators)
        return;
    forEveryVoice ([&] (SynthVoice& voice) { voice.getEnvelope (envelope).setCurve (curve, editorWidth, curveSampleRate); });
}

void SynthVoiceBank::setEnvelopeShape (int envelope, const Curve& curve)
{
    if (envelope < 0 || envelope >= SynthVoice::numModulators)
        return;
    forEveryVoice ([&] (SynthVoice& voice) { voice.getEnvelope (envelope).setShape (curve); });
}

SynthVoiceBank::Curve SynthVoiceBank::getLfoCurve (int lfo) const
{
    if (lfo < 0 || lfo >= SynthVoice::numModulators)
        return {};
    return voices[0]->getLfo (lfo).getCurve();
}

void SynthVoiceBank::setLfoCurve (int lfo, const Curve& curve)
{
    if (lfo < 0 || lfo >= SynthVoice::numModulators)
        return;
    forEveryVoice ([&] (SynthVoice& voice) { voice.getLfo (lfo).setCurve (curve); });
}

// Allocates, so it does not belong on the audio thread. The bank keeps ownership of the voices,
// and one in the list may fall silent at any moment afterwards.
std::vector<SynthVoice*> SynthVoiceBank::getActiveVoices() const
{
    std::vector<SynthVoice*> active;
    for (const auto& voice : voices)
        if (voice->isActive())
            active.push_back (voice.get());
    return active;
}

// Runs in stages across all voices, so that filters and modulation can be processed side by side:
// engine samples into each scratch, filters, amplifiers, then adding to the output. Each loop goes
// from the last voice to the first; the order of adding affects the rounding of the sum.
void SynthVoiceBank::render (juce::AudioBuffer<float>& output, int start, int count) noexcept
{
    std::array<Filter*, numVoices> filters {};
    std::array<float*, numVoices> buffers {};
    std::array<bool, numVoices> sounding {};
    int filtered = 0;
    int rendered = 0;
    for (int i = numVoices; --i >= 0;)
    {
        auto& voice = getVoice (i);
        const int n = voice.renderSource (count);
        if (n == 0)
            continue;
        rendered = n; // the same for every voice: count, limited
        sounding[static_cast<std::size_t> (i)] = true;
        // Packed without gaps: if voices 9 and 3 sound, they take lanes 0 and 1.
        filters[static_cast<std::size_t> (filtered)] = &voice.getFilter();
        buffers[static_cast<std::size_t> (filtered)] = voice.getScratch();
        ++filtered;
    }
    static_assert (numVoices <= Filter::maximumFiltersTogether, "one lane per voice");
    Filter::processTogether (filters.data(), buffers.data(), filtered, rendered);

    // The amplifiers and the modulation they step, the voices side by side
    // at every sample; each voice's values (random draws included) are those
    // of rendering it alone, and the voices add into the output in the same
    // order.
    static_assert (numVoices <= VoiceModulation::SideBySide::maximumVoices, "one lane per voice");
    std::array<SynthVoice*, numVoices> stepped {};
    std::array<VoiceModulation*, numVoices> modulations {};
    int steppedCount = 0;
    for (int i = numVoices; --i >= 0;)
        if (sounding[static_cast<std::size_t> (i)] && getVoice (i).beginAmplifier (rendered))
        {
            stepped[static_cast<std::size_t> (steppedCount)] = &getVoice (i);
            modulations[static_cast<std::size_t> (steppedCount)] = &getVoice (i).getModulation();
            ++steppedCount;
        }
    if (steppedCount > 0)
    {
        sideBySide.begin (modulations.data(), steppedCount);
        // Starts at 1 because beginAmplifier has done sample 0 and its step. For 4 samples the
        // loop does 1 .. 3, each amplified with the values of the step before it.
        for (int sample = 1; sample < rendered; ++sample)
        {
            for (int k = 0; k < steppedCount; ++k)
                stepped[static_cast<std::size_t> (k)]->amplifySample (sample);
            sideBySide.step();
        }
        sideBySide.end();
    }
    // The LFOs that the runs bring up to date at their end, of every voice
    // side by side, then each voice's end of its run.
    static_assert (numVoices * VoiceModulation::numModulators <= static_cast<int> (Lfo::maxCoasting), "one lane per LFO");
    // Gathers all sounding voices again, since those for which beginAmplifier returned false are
    // missing from modulations but still need their run ended.
    std::array<VoiceModulation*, numVoices> ending {};
    int endingCount = 0;
    for (int i = numVoices; --i >= 0;)
        if (sounding[static_cast<std::size_t> (i)])
            ending[static_cast<std::size_t> (endingCount++)] = &getVoice (i).getModulation();
    VoiceModulation::coastTogether (ending.data(), endingCount, rendered);
    for (int i = numVoices; --i >= 0;)
        if (sounding[static_cast<std::size_t> (i)])
            getVoice (i).endAmplifier (output, start, rendered);

    // The notes that voices were taken from fade out under the new ones.
    const int tailCount = std::clamp (count, 0, SynthVoice::maximumRenderSize);
    // Silent voices are included, as a tail may outlast its voice. rendered cannot serve as the
    // length: it is 0 when no voice sounds.
    for (int i = numVoices; --i >= 0;)
        getVoice (i).addFadingTail (output, start, tailCount);
}

} // namespace vost
