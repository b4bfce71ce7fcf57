#include "synth/Synth.h"

#include "content/PresetManager.h"
#include "synth/modulation/NearlyEqual.h"
#include "synth/params/Vocabulary.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
constexpr int ribbonChannelBase = 1;   // finger channels 1 .. 15, counted from 0
constexpr int ribbonChannelSpan = 15;
constexpr int ribbonBendRange = 48;    // semitones
constexpr int ribbonPerFingerPolyMode = 2;
constexpr double rampSeconds = 0.05;   // master level and pan ramps
constexpr float silenceDecibels = -100.0f;
constexpr int widestBendRange = 96;    // semitones; "bendup"/"benddown" reach 97
constexpr float snapRatePerSpeedUnit = 0.0078125f; // 1 / 128

// A parameter value as a whole number toward zero, limited to low .. high;
// not-a-number gives fallback.
int wholeIn (float value, int low, int high, int fallback) noexcept
{
    if (std::isnan (value))
        return fallback;
    return static_cast<int> (std::trunc (std::clamp (value, static_cast<float> (low), static_cast<float> (high))));
}

int wholeIn (float value, int low, int high) noexcept
{
    return wholeIn (value, low, high, low);
}

bool isOne (float value) noexcept
{
    return nearlyEqual (value, 1.0f);
}

// Bend ranges: whole semitones; anything outside 0 .. 95 plays 96.
int bendRangeOf (float semitones) noexcept
{
    const float whole = std::trunc (semitones);
    return whole >= 0.0f && whole < static_cast<float> (widestBendRange) ? static_cast<int> (whole) : widestBendRange;
}
} // namespace

Synth::Synth (juce::AudioProcessorValueTreeState& tree, bool holdSourceReads)
    : parameters (&tree),
      instrument (std::make_unique<SynthInstrument> (static_cast<SynthInstrument::Owner&> (*this), PresetManager::getLocalSourcesPath().toStdString(),
                                                     PresetManager::getUserSourcesPath().toStdString(), holdSourceReads)),
      synthParams (std::make_unique<SynthParams> (tree, this, instrument.get())),
      arpeggiator (static_cast<ArpeggiatorOwner&> (*this))
{
    pitchMapper = std::make_unique<RibbonPitchMapper> ([this] (int baseNote) { onRibbonOctaveChanged (baseNote); });
    ribbonState = new Ribbon_state;
    Ribbon_init (ribbonState);
    Ribbon_setChannelBase (ribbonState, ribbonChannelBase);
    Ribbon_setChannelSpan (ribbonState, ribbonChannelSpan);
    Ribbon_setBendRange (ribbonState, ribbonBendRange);
    ribbonScale = std::make_unique<RibbonScale> (*pitchMapper);
    ribbonRouter = std::make_unique<RibbonRouter> (*pitchMapper, ribbonState);
    ribbonRouter->setPolyMode (ribbonPerFingerPolyMode);
}

Synth::~Synth()
{
    ribbonRouter.reset();
    ribbonScale.reset();
    pitchMapper.reset();
    Ribbon_free (ribbonState);
    delete ribbonState;
    synthParams.reset();
    instrument.reset();
}

void Synth::initParameters()
{
    instrument->initParameters (*parameters, primaryControllerMap, secondaryControllerMap);
    synthParams->initParameters (primaryControllerMap, secondaryControllerMap);
    arpeggiator.init_parameters (parameters);
    distortion.init_parameters (parameters, primaryControllerMap, "MFX_DS");
    chorus.init_parameters (parameters, primaryControllerMap, "MFX_CHR");
    delay.init_parameters (parameters, primaryControllerMap, "MFX_DLY");
    // The mist first: the plate copies its mix and switch into the mist's.
    mistReverb.init_parameters (parameters, primaryControllerMap, "MFX_SHM");
    plateReverb.setMistReverb (&mistReverb);
    plateReverb.init_parameters (parameters, primaryControllerMap, "MFX_RVB");
}

void Synth::shareReverbMixAndSwitch()
{
    plateReverb.shareMixAndSwitch();
}

//==============================================================================
int Synth::getLatencySamples() const noexcept
{
    return static_cast<int> (Prism::MorphKit::latency_samples (preparedRate.load (std::memory_order_relaxed)));
}

void Synth::prepare (int newBlockSize, double newSampleRate)
{
    if (nearlyEqual (newSampleRate, sampleRate) && newBlockSize == blockSize)
        return;

    const juce::ScopedLock lock (renderLock);
    blockSize = newBlockSize;
    sampleRate = newSampleRate;
    preparedRate.store (newSampleRate, std::memory_order_relaxed);

    instrument->allNotesOff();
    instrument->prepare (newBlockSize, newSampleRate);
    arpeggiator.setSampleRate (newSampleRate);
    toneStage.setSampleRate (newSampleRate);
    distortion.prepare (newBlockSize);
    chorus.prepare (newBlockSize, newSampleRate);
    delay.prepare (newBlockSize, newSampleRate);
    plateReverb.prepare (newBlockSize, newSampleRate);
    mistReverb.prepare (newBlockSize, newSampleRate);
    const auto samples = [newSampleRate] (double seconds) { return static_cast<int> (std::ceil (seconds * newSampleRate)); };
    for (auto* gate : { &gates.chorus, &gates.delay, &gates.plateReverb, &gates.mistReverb })
        gate->setMemory (samples (effectMemorySeconds));
    gates.distortion.setMemory (samples (distortionMemorySeconds));
    gates.toneStage.setMemory (samples (toneStageMemorySeconds));
    silencing.prepare (newSampleRate);
    wakeChain();

    // Targets set before the first prepare take effect at once (the ramps
    // have no length yet); from here on changes ramp over 50 ms.
    applyHandedOverSettings();
    const int rampLength = static_cast<int> (std::floor (newSampleRate * rampSeconds));
    levelRamp.reset (rampLength);
    panRamp.reset (rampLength);
}

void Synth::reset()
{
    const juce::ScopedLock lock (renderLock);
    applyHandedOverSettings();
    instrument->resetVoices();
    arpeggiator.clearHeldNotes();
    arpeggiator.reset();
    chorus.reset();
    delay.reset();
    plateReverb.reset();
    mistReverb.reset();
    toneStage.reset();
    silencing.reset();
    tailStage = -1;
    wakeChain();
    limiterEnvelopeLeft = limiterRestingEnvelope;
    limiterEnvelopeRight = limiterRestingEnvelope;
}

void Synth::resetAll()
{
    const juce::ScopedLock lock (renderLock);
    instrument->resetVoices();
    arpeggiator.reset();
    // The effects are cleared once the output has faded out and the voices'
    // kill fade has ended (clearTails): cleared now, they would take in that
    // fade and repeat it (a delay's echoes, a reverb's tail).
    silencing.start();
}

void Synth::clearTails (int count) noexcept
{
    // In the chain's order, so that nothing still to be cleared feeds a
    // stage already cleared; one stage per 128 samples of the sub-block (at
    // least one), so that no short block carries every large memory's
    // clearing at once.
    for (int stages = 1 + count / 128; stages > 0 && tailStage >= 0; --stages)
    {
        switch (tailStage++)
        {
            case 0:
                distortion.fadeOut();
                distortion.restart();
                chorus.fadeOut();
                chorus.restart();
                break;
            case 1:
                delay.fadeOut();
                delay.restart();
                break;
            case 2:
                plateReverb.reset();
                plateReverb.restart();
                break;
            case 3:
                mistReverb.fadeOut();
                mistReverb.restart();
                break;
            default:
                toneStage.restart();
                limiterEnvelopeLeft = limiterRestingEnvelope;
                limiterEnvelopeRight = limiterRestingEnvelope;
                wakeChain();
                tailStage = -1;
                silencing.rise();
                break;
        }
    }
}

void Synth::resetVoices()
{
    instrument->resetVoices();
}

void Synth::reloadSources()
{
    instrument->reloadSources();
}

void Synth::requestProgramChange (int program)
{
    programRequests.push ({ ProgramRequestQueue::Request::Kind::programChange, program });
}

void Synth::requestBankSelect (int bank)
{
    programRequests.push ({ ProgramRequestQueue::Request::Kind::bankSelect, bank });
}

void Synth::mappedControllerMoved (int controller, int value)
{
    synthParams->controllerMoved (controller, value);
}

//==============================================================================
void Synth::readRibbonMidi (juce::MidiBuffer& midi, int startSample, int numSamples) noexcept
{
    if (ribbonState != nullptr)
        Ribbon_takeMidi (ribbonState, midi, startSample, numSamples);
}

void Synth::setBpm (double beatsPerMinute) noexcept
{
    if (std::isfinite (beatsPerMinute) && beatsPerMinute > 0.0)
        tempoTarget.store (beatsPerMinute, std::memory_order_relaxed);
}

void Synth::applyTempo() noexcept
{
    const double target = tempoTarget.load (std::memory_order_relaxed);
    if (nearlyEqual (target, bpm))
        return;
    bpm = target;
    arpeggiator.setBpm (bpm);
    delay.setTempo (bpm);
    instrument->getVoiceBank().setTempo (bpm);
}

void Synth::processArpeggiator (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedTryLock lock (renderLock);
    if (! lock.isLocked())
        return; // being prepared or reset: the MIDI passes unchanged
    applyHandedOverSettings();
    arpeggiator.process (buffer, midi);
}

void Synth::applyHandedOverSettings() noexcept
{
    if (polyphonyChanged.exchange (false, std::memory_order_acquire))
        instrument->setPolyphony (polyphonyMode.load (std::memory_order_relaxed));
    if (bendRangesChanged.exchange (false, std::memory_order_acquire))
        instrument->setBendRanges (bendDownRange.load (std::memory_order_relaxed), bendUpRange.load (std::memory_order_relaxed));
    if (midiModeChanged.exchange (false, std::memory_order_acquire))
        instrument->setMidiMode (mpeMode.load (std::memory_order_relaxed));
    applyTempo();
    setTargetIfChanged (levelRamp, levelTarget.load (std::memory_order_relaxed));
    setTargetIfChanged (panRamp, panTarget.load (std::memory_order_relaxed));
}

//==============================================================================
void Synth::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples) noexcept
{
    numSamples = std::clamp (numSamples, 0, std::max (0, buffer.getNumSamples() - startSample));
    if (startSample < 0 || numSamples == 0)
        return;

    // Only prepare and reset hold the lock besides this thread, and a host
    // does not call them while it renders. Should one overlap a block anyway,
    // the block stays silent rather than wait: both release every voice, so
    // no note sticks for the events passed over.
    const juce::ScopedTryLock lock (renderLock);
    if (! lock.isLocked())
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, startSample, numSamples);
        return;
    }
    const juce::ScopedNoDenormals noDenormals;

    // Before the block's first events: a MIDI mode set just now must see
    // them, and a note starting at sample 0 must not be silenced by an
    // engine plan installed right after it (installing silences the notes
    // sounding then).
    applyHandedOverSettings();
    instrument->updateEngine();

    splitIntoSubBlocks (
        midi, startSample, numSamples, subBlockRule,
        [this] (const juce::MidiMessageMetadata& event) {
            // Short messages only: a system-exclusive message is passed over
            // (a MidiMessage would copy it into allocated memory). Data bytes
            // are limited to 7 bits, so nothing out of range reaches a voice.
            if (event.numBytes < 1 || event.numBytes > 3 || event.data[0] < 0x80)
                return;
            juce::uint8 bytes[3] = { event.data[0], 0, 0 };
            for (int i = 1; i < event.numBytes; ++i)
                bytes[i] = static_cast<juce::uint8> (event.data[i] & 0x7f);
            instrument->handleMidiEvent (juce::MidiMessage (bytes, event.numBytes, event.samplePosition));
        },
        [this, &buffer] (int start, int count) { renderSubBlock (buffer, start, count); });
}

namespace
{
    // The largest of the channels' peaks; one that is not a number wins.
    // Only compared with the gates' threshold (and with 0): a peak above it
    // is only known to lie above it, so a sounding block reads a few samples.
    float peakOfChannels (float* const* channels, int numChannels, int count) noexcept
    {
        float peak = peakOf (channels[0], count, SilenceGate::threshold);
        if (numChannels > 1 && peak <= SilenceGate::threshold)
        {
            const float other = peakOf (channels[1], count, SilenceGate::threshold);
            peak = other <= peak ? peak : other;
        }
        return peak;
    }

    // One stage through its gate: passed over while it sleeps and its input
    // stays quiet, cleared as it falls asleep. Gives the peak of its output.
    // A stage whose output cannot hold anything its input has not given
    // within its memory (ringsOnItsOwn) sleeps on a quiet input alone.
    template <typename Stage, typename Clear>
    float runGated (Stage& stage, SilenceGate& gate, Clear&& clear, float* const* channels, int numChannels, int count,
                    float inputPeak, bool ringsOnItsOwn = false) noexcept
    {
        if (gate.passesOver (inputPeak))
            return inputPeak;
        if (numChannels == 2)
            stage.processStereo (channels[0], channels[1], channels[0], channels[1], count);
        else
            stage.processMono (channels[0], channels[0], count);
        const float outputPeak = peakOfChannels (channels, numChannels, count);
        if (gate.settles (inputPeak, ringsOnItsOwn ? 0.0f : outputPeak, count))
            clear();
        return outputPeak;
    }
}

void Synth::renderSubBlock (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    applyHandedOverSettings();
    instrument->updateEngine();
    instrument->renderVoices (buffer, start, count);

    // The voice that leads now (one started at this sub-block's start
    // included) drives the effects' and the arpeggiator's modulation.
    const auto& leader = instrument->getVoiceBank().getModulationLeader();
    arpeggiator.modulationMatrix = &leader;
    distortion.setModulation (&leader);
    chorus.setModulation (&leader);
    delay.setModulation (&leader);
    plateReverb.setModulation (&leader);
    mistReverb.setModulation (&leader);

    // One channel or two; other layouts pass the voices through unchanged.
    const int channels = buffer.getNumChannels();
    if (channels != 1 && channels != 2)
    {
        silence (buffer, start, count);
        return;
    }
    float* samples[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (channels - 1, start) };
    float peak = runChain (samples, channels, count, peakOfChannels (samples, channels, count));
    // After an all-notes-off: the output fades to silence, then the effects'
    // memories are cleared.
    if (! silencing.isAtRest())
    {
        silence (buffer, start, count);
        peak = peakOfChannels (samples, channels, count);
    }

    // Exact silence stays silence through pan, level and limiter: only the
    // ramps and the limiter's envelope move.
    const bool silent = peak == 0.0f;
    if (channels == 2)
    {
        if (! silent || panRamp.isSmoothing() || levelRamp.isSmoothing())
            applyPanAndLevel (samples[0], samples[1], count, panRamp, levelRamp);
    }
    else if (! silent || levelRamp.isSmoothing())
    {
        applyLevel (samples[0], count, levelRamp);
    }
    float* const envelopes[2] = { &limiterEnvelopeLeft, &limiterEnvelopeRight };
    if (channels == 2 && ! silent)
    {
        limitStereo (samples[0], samples[1], count, limiterEnvelopeLeft, limiterEnvelopeRight);
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        if (silent)
            limitSilence (count, *envelopes[c]);
        else
            limitChannel (samples[c], count, *envelopes[c]);
    }
}

float Synth::runChain (float* const* channels, int numChannels, int count, float peak) noexcept
{
    // Below 0.5 the plate; from 0.5 on, and for a value that is not a
    // number, the mist. The other reverb does not run.
    const bool plate = ! SynthParams::playsMistReverb (synthParams->reverbType.load (std::memory_order_relaxed));

    peak = runGated (distortion, gates.distortion, [] {}, channels, numChannels, count, peak);
    peak = runGated (chorus, gates.chorus, [this] { chorus.reset(); }, channels, numChannels, count, peak);
    peak = runGated (delay, gates.delay, [this] { delay.reset(); }, channels, numChannels, count, peak);
    if (plate)
        peak = runGated (plateReverb, gates.plateReverb, [this] { plateReverb.reset(); }, channels, numChannels, count, peak);
    else
        peak = runGated (mistReverb, gates.mistReverb, [this] { mistReverb.reset(); }, channels, numChannels, count, peak);
    // The tone stage's 5 Hz high-pass can ring on by itself, a few hertz
    // around -108 dBFS, long after its input fell silent: its sections clear
    // a tiny state near each zero crossing, which feeds that slow mode again.
    // Half a second after its input fell below -120 dBFS, whatever it still
    // gives is that ringing and no sound, so it sleeps on its input alone.
    return runGated (toneStage, gates.toneStage, [this] { toneStage.reset(); }, channels, numChannels, count, peak,
                     true);
}

void Synth::silence (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    if (silencing.process (buffer, start, count))
        tailStage = 0;
    if (tailStage >= 0)
        clearTails (count);
}

void Synth::wakeChain() noexcept
{
    for (auto* gate : { &gates.distortion, &gates.chorus, &gates.delay, &gates.plateReverb, &gates.mistReverb, &gates.toneStage })
        gate->wake();
}

//==============================================================================
void Synth::ribbonAllNotesOff()
{
    Ribbon_allNotesOff (ribbonState);
}

void Synth::onRibbonOctaveChanged (int note)
{
    // The mapper has already moved its base note by the octave: its move
    // stands. The octave is the whole part of note / 12 (the parameter's
    // own snapping would round a base note of B up an octave), stored first
    // so that the parameter's handler finds nothing left to move.
    const int whole = std::clamp (static_cast<int> (static_cast<float> (note) * 0.0833333358f), 0, 9);
    ribbonOctave.store (whole, std::memory_order_relaxed);
    if (auto* octave = parameters->getParameter ("ribbon octave"))
        octave->setValueNotifyingHost (octave->convertTo0to1 (static_cast<float> (whole)));
}

ModulationMatrix::SourceRows Synth::getModulationSources() const
{
    return instrument->getVoiceBank().getModulationSources();
}

void Synth::setModulationSources (const ModulationMatrix::SourceRows& rows)
{
    instrument->getVoiceBank().setModulationSources (rows);
}

Synth::Curve Synth::getTransformCurve (int row) const
{
    return instrument->getVoiceBank().getTransformCurve (row);
}

void Synth::setTransformCurve (int row, const Curve& curve)
{
    instrument->getVoiceBank().setTransformCurve (row, curve);
}

Synth::Curve Synth::getEnvelopeCurve (int index) const
{
    return instrument->getVoiceBank().getEnvelopeCurve (index);
}

void Synth::setEnvelopeCurve (int index, const Curve& curve, int editorWidth, double curveSampleRate)
{
    instrument->getVoiceBank().setEnvelopeCurve (index, curve, editorWidth, curveSampleRate);
}

void Synth::setEnvelopeShape (int index, const Curve& curve)
{
    instrument->getVoiceBank().setEnvelopeShape (index, curve);
}

Synth::Curve Synth::getLfoCurve (int index) const
{
    return instrument->getVoiceBank().getLfoCurve (index);
}

void Synth::setLfoCurve (int index, const Curve& curve)
{
    instrument->getVoiceBank().setLfoCurve (index, curve);
}

//==============================================================================
void Synth::setMasterLevel (float decibels) noexcept
{
    const float gain = decibels > silenceDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    levelTarget.store (std::isfinite (gain) ? gain : 0.0, std::memory_order_relaxed);
}

void Synth::setMasterPan (double pan) noexcept
{
    panTarget.store (std::isnan (pan) ? 0.0 : std::clamp (pan, -1.0, 1.0), std::memory_order_relaxed);
}

void Synth::setCoarseTune (float semitones) noexcept
{
    instrument->getVoiceBank().setCoarseTune (semitones);
}

void Synth::setFineTune (float cents) noexcept
{
    instrument->getVoiceBank().setFineTune (cents);
}

void Synth::setBendUp (float semitones) noexcept
{
    bendUpRange.store (bendRangeOf (semitones), std::memory_order_relaxed);
    bendRangesChanged.store (true, std::memory_order_release);
}

void Synth::setBendDown (float semitones) noexcept
{
    bendDownRange.store (bendRangeOf (semitones), std::memory_order_relaxed);
    bendRangesChanged.store (true, std::memory_order_release);
}

void Synth::setPolyphony (float mode) noexcept
{
    const int whole = wholeIn (mode, 0, 2, 1);
    polyphonyMode.store (whole, std::memory_order_relaxed);
    polyphonyChanged.store (true, std::memory_order_release);
    // Exactly 1 (the user's choice of poly, not the start-up value 2) also
    // turns legato off on all four envelopes: four more parameter changes,
    // which go through the message thread (a host may change "polyphony" on
    // its audio thread).
    if (isOne (mode))
    {
        if (SynthParams::onMessageThread())
            instrument->switchEnvelopeLegatoOff();
        else
            legatoOffPending.store (true, std::memory_order_release);
    }
    ribbonRouter->setPolyMode (isOne (mode) ? ribbonPerFingerPolyMode : whole);
}

void Synth::applyDeferredChanges()
{
    if (legatoOffPending.exchange (false, std::memory_order_acquire))
        instrument->switchEnvelopeLegatoOff();
    plateReverb.applyPendingCopies();
}

void Synth::setMidiMode (float value) noexcept
{
    mpeMode.store (value >= 0.5f, std::memory_order_relaxed);
    midiModeChanged.store (true, std::memory_order_release);
}

//==============================================================================
void Synth::setRibbonOctave (float octave) noexcept
{
    const int whole = wholeIn (octave, 0, 9);
    const int previous = ribbonOctave.exchange (whole, std::memory_order_relaxed);
    pitchMapper->resetBaseNote (pitchMapper->getBaseNote() + 12 * (whole - previous));
}

void Synth::setRibbonSnap (float value) noexcept
{
    pitchMapper->setSnapEnabled (wholeIn (value, 0, 1));
    pitchMapper->setSnapRate (value != 0.0f ? ribbonSpeed.load (std::memory_order_relaxed) * snapRatePerSpeedUnit : 0.0f);
}

void Synth::setRibbonPitchLock (float value) noexcept
{
    const bool locked = isOne (value);
    ribbonPitchLock.store (locked, std::memory_order_relaxed);
    if (locked)
        pitchMapper->setSnapRate (1.0f);
    else
        pitchMapper->setSnapRate (pitchMapper->isSnapEnabled() != 0
                                      ? ribbonSpeed.load (std::memory_order_relaxed) * snapRatePerSpeedUnit
                                      : 0.0f);
}

void Synth::setRibbonAutoOctave (float value) noexcept
{
    pitchMapper->setAutoOctave (wholeIn (value, 0, 1));
}

void Synth::setRibbonScale (float index) noexcept
{
    // RibbonScale ignores an index outside its table.
    ribbonScale->setScale (wholeIn (index, -1, RibbonScale::getNumScales(), -1));
}

void Synth::setRibbonRootNote (float note) noexcept
{
    pitchMapper->resetBaseNote (pitchMapper->getBaseNote());
    ribbonScale->setRootNote (wholeIn (note, 0, static_cast<int> (noteNames.size()) - 1));
}

void Synth::setRibbonBaseNote (float note) noexcept
{
    pitchMapper->setBaseNote (wholeIn (note, 0, 127) + 12 * ribbonOctave.load (std::memory_order_relaxed));
}

void Synth::setRibbonSpeed (float speed) noexcept
{
    speed = std::isnan (speed) ? 0.0f : std::clamp (speed, 0.0f, 1.0f);
    ribbonSpeed.store (127.0f * speed, std::memory_order_relaxed);
    if (! ribbonPitchLock.load (std::memory_order_relaxed))
        pitchMapper->setSnapRate (pitchMapper->isSnapEnabled() != 0 ? speed : 0.0f);
}

void Synth::setRibbonWidth (float notes) noexcept
{
    ribbonWidth.store (wholeIn (notes, 0, 127), std::memory_order_relaxed);
    pitchMapper->setWidth (std::isnan (notes) ? 0.0f : notes);
}

void Synth::setRibbonHeight (float rows) noexcept
{
    pitchMapper->setWidth (static_cast<float> (ribbonWidth.load (std::memory_order_relaxed)));
    pitchMapper->setHeight (std::isnan (rows) ? 1.0f : rows);
}

//==============================================================================
void Synth::setSourceLevel (int source, float level) noexcept
{
    instrument->getVoiceBank().setSourceLevel (source, std::isnan (level) ? 0.0 : std::clamp (static_cast<double> (level), -1.0, 1.0));
}

void Synth::setSourceSolo (int source, float value) noexcept
{
    instrument->getVoiceBank().setSourceSolo (source, std::isnan (value) ? 0.0 : std::clamp (static_cast<double> (value), 0.0, 1.0));
}

void Synth::setPortamentoTime (float milliseconds) noexcept
{
    instrument->getVoiceBank().setPortamentoTime (std::isnan (milliseconds) ? 0.0 : std::max (0.0, static_cast<double> (milliseconds)));
}

void Synth::setPortamentoControl (float value) noexcept
{
    instrument->getVoiceBank().setPortamentoControl (value);
}

void Synth::setMorphLinear (float value) noexcept
{
    instrument->getVoiceBank().setMorphLinear (wholeIn (value, 0, 3, 1));
}

void Synth::setVectorX (float position) noexcept
{
    instrument->getVoiceBank().setVectorX (std::isnan (position) ? 0.0 : std::clamp (static_cast<double> (position), 0.0, 1.0));
}

void Synth::setVectorY (float position) noexcept
{
    instrument->getVoiceBank().setVectorY (std::isnan (position) ? 0.0 : std::clamp (static_cast<double> (position), 0.0, 1.0));
}

} // namespace vost
