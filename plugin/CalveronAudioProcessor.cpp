#include "plugin/CalveronAudioProcessor.h"

#include "plugin/LogFile.h"
#include "ribbon/Ribbon.h"
#include "synth/params/Vocabulary.h"

namespace
{
// The four-character code of an instrument component: output bus only.
constexpr int musicDeviceComponentType = ('a' << 24) | ('u' << 16) | ('m' << 8) | 'u';

// How often the timer looks for work handed to the message thread.
constexpr int messageThreadPollsPerSecond = 20;

// Room for one block's touch keyboard MIDI: the most messages one take hands
// over, each a 3-byte message plus the buffer's position and size fields.
constexpr int ribbonMidiReserveBytes = Ribbon_state::maxMessagesPerTake * 16;

void logLine (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}
} // namespace

juce::AudioProcessor::BusesProperties CalveronAudioProcessor::busLayoutFor (int componentType)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    if (componentType == musicDeviceComponentType)
        return BusesProperties().withOutput ("Output", stereo, true);
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);
    return BusesProperties().withOutput ("Output", stereo, true).withInput ("Sidechain", stereo, true);
}

CalveronAudioProcessor::CalveronAudioProcessor (int componentType)
    : juce::AudioProcessor (busLayoutFor (componentType))
{
    if (auto* log = vost::LogFile::getInstance())
        log->logSystemInfo();
    logLine ("Tevarind 2: " + getVersionString());
    logLine ("Component: " + juce::String (componentType));

    presetManager = std::make_unique<vost::PresetManager>();
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager);
    spectrum = std::make_unique<vost::SpectrumAnalyser>();
    recorder = std::make_unique<vost::InputRecorder>();
    synth = std::make_unique<vost::Synth> (*valueTreeState);
    synth->getSynthParams().setHost (this);
    synth->initParameters();

    valueTreeState->state = juce::ValueTree ("tevarind2SynthParameters");
    synth->shareReverbMixAndSwitch();
    startTimerHz (messageThreadPollsPerSecond);
}

CalveronAudioProcessor::~CalveronAudioProcessor()
{
    stopTimer();
}

juce::String CalveronAudioProcessor::getVersionString()
{
    return juce::String ("1.1.4") + "." + "e4f77bb" + " REL";
}

const juce::String CalveronAudioProcessor::getName() const
{
    return "Tevarind Vessik";
}

void CalveronAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumExpectedSamplesPerBlock;
    previewPlayer.prepare (maximumExpectedSamplesPerBlock, sampleRate);
    loopPlayer.prepare (sampleRate);
    ribbonMidi.ensureSize (ribbonMidiReserveBytes);
    recorder->reserveLastInput (juce::jmax (1, getMainBusNumInputChannels()), maximumExpectedSamplesPerBlock);
    synth->prepare (maximumExpectedSamplesPerBlock, sampleRate);
    synth->reset();
}

void CalveronAudioProcessor::releaseResources()
{
    synth->reset();
}

void CalveronAudioProcessor::reset()
{
    synth->reset();
}

void CalveronAudioProcessor::timerCallback()
{
    synth->getSynthParams().applyPendingChanges();

    // Program changes and bank selections load presets, which the preset
    // library will do; until it exists they are taken off the queue so that
    // it never fills.
    vost::ProgramRequestQueue::Request request;
    while (synth->popProgramRequest (request))
        juce::ignoreUnused (request);
}

void CalveronAudioProcessor::reloadSources()
{
    const auto previous = vost::PresetManager::getAllSourceFiles (false);
    vost::refreshNameLists();
    const int defaultSource = vost::PresetManager::getDefaultSourceIndex();
    for (int slot = 1; slot <= 4; ++slot)
    {
        auto* parameter = valueTreeState->getParameter ("model" + juce::String (slot));
        if (parameter == nullptr)
            continue;
        const int index = juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));
        const bool named = index >= 0 && index < previous.size();
        const int moved = vost::PresetManager::remapSourceIndex (index);
        const int target = moved >= 0 ? moved : (named ? defaultSource : index);
        if (target != index)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (float (target)));
    }
    synth->reloadSources();
}

bool CalveronAudioProcessor::canAddBus (bool) const
{
    return true;
}

bool CalveronAudioProcessor::canRemoveBus (bool) const
{
    return true;
}

juce::AudioProcessorEditor* CalveronAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void CalveronAudioProcessor::setCurrentProgram (int)
{
}

const juce::String CalveronAudioProcessor::getProgramName (int)
{
    return {};
}

void CalveronAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void CalveronAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void CalveronAudioProcessor::setStateInformation (const void*, int)
{
}

bool CalveronAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();
    const auto mainInput = layouts.getMainInputChannelSet();
    const bool outputOk = mainOutput == juce::AudioChannelSet::stereo() || mainOutput.isDisabled();
    const bool inputOk = mainInput == juce::AudioChannelSet::stereo() || mainInput == juce::AudioChannelSet::mono()
                         || mainInput.isDisabled();
    return outputOk && inputOk;
}

void CalveronAudioProcessor::setSuspended (bool shouldBeSuspended)
{
    suspendProcessing (shouldBeSuspended);
}

void CalveronAudioProcessor::pushMidiForEditor (const juce::MidiBuffer& midi) noexcept
{
    editorMidiQueue.push (midi);
}

void CalveronAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    processingStarted.store (true, std::memory_order_relaxed);

    const auto* outputBus = getBus (false, 0);
    if (outputBus == nullptr || ! outputBus->isEnabled())
        return;
    const int outputChannels = outputBus->getNumberOfChannels();
    if (outputChannels != 1 && outputChannels != 2)
        return;

    const int n = buffer.getNumSamples();
    auto output = getBusBuffer (buffer, false, 0);
    const auto* inputBus = getBus (true, 0);
    auto input = inputBus != nullptr ? getBusBuffer (buffer, true, 0) : juce::AudioBuffer<float>();

    if (recorder != nullptr && recorder->isRecording())
    {
        if (input.getNumChannels() > 0)
            recorder->writeBlock (input.getArrayOfReadPointers(), input.getNumChannels(), n);
        output.clear();
        return; // the host's MIDI passes through
    }

    if (previewPlayer.hasSample())
    {
        input.clear();
        output.clear();
        previewPlayer.render (output);
        return; // the host's MIDI passes through
    }

    // Playing path. The touch keyboard's MIDI joins the host's; the block's
    // MIDI output is the touch keyboard's MIDI alone. The plug-in has no
    // keyboard view, but what the library queued (its bend-range set-up, an
    // all-notes-off) still reaches the synth here instead of waiting forever.
    ribbonMidi.clear();
    synth->readRibbonMidi (ribbonMidi, 0, n);
    midiMessages.addEvents (ribbonMidi, 0, n, 0);
    input.clear();
    output.clear();
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto tempo = position->getBpm())
                synth->setBpm (*tempo);
    synth->processArpeggiator (output, midiMessages);
    pushMidiForEditor (midiMessages);
    synth->render (output, midiMessages, 0, n);
    loopPlayer.render (output);
    if (spectrum != nullptr)
        spectrum->pushSamples (output);

    // Copied rather than swapped, so that neither buffer's memory changes
    // hands: the host's buffer already held these events this block.
    midiMessages.clear();
    if (! ribbonMidi.isEmpty())
        midiMessages.addEvents (ribbonMidi, 0, n, 0);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CalveronAudioProcessor (0);
}
