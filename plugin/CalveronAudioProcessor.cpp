#include "plugin/CalveronAudioProcessor.h"

#include "content/MessageThreadCall.h"
#include "content/PresetDocument.h"
#include "plugin/LogFile.h"
#include "plugin/QuitSignals.h"
#include "ribbon/Ribbon.h"
#include "synth/params/Vocabulary.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <pthread.h>
#include <sched.h>
#include <type_traits>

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

// A plug-in host makes the processor on a thread of its own while the
// plug-in's message thread runs (JUCE's LV2 wrapper does): that thread's
// timers, the parameter tree's among them (it walks the parameters and their
// tree ten times a second, without a lock against their being added), must
// not run while the processor is being made. The hold waits at most
// maxWait for the message thread: one that is itself waiting for this
// thread (a program that makes the processor on a thread and joins it)
// runs no timer either, and the processor is then made without the hold.
class MessageThreadHold
{
public:
    static constexpr auto maxWait = std::chrono::seconds (1);

    MessageThreadHold()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr || messageManager->isThisTheMessageThread()
            || messageManager->currentThreadHasLockedMessageManager())
            return;
        std::mutex mutex;
        std::condition_variable settledOrLate;
        bool settled = false;
        std::thread watchdog ([&] {
            std::unique_lock<std::mutex> guard (mutex);
            if (! settledOrLate.wait_for (guard, maxWait, [&] { return settled; }))
                lock.abort(); // tryEnter gives up
        });
        held = lock.tryEnter();
        {
            const std::lock_guard<std::mutex> guard (mutex);
            settled = true;
        }
        settledOrLate.notify_one();
        watchdog.join();
    }

    ~MessageThreadHold()
    {
        if (held)
            lock.exit();
    }

    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

private:
    juce::MessageManager::Lock lock;
    bool held = false;
};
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
    const MessageThreadHold messageThreadHeld;
    if (auto* log = vost::LogFile::getInstance())
        log->logSystemInfo();
    logLine ("Tevarind 2: " + getVersionString());
    logLine ("Component: " + juce::String (componentType));

    presetManager = std::make_unique<vost::PresetManager> (this);
    handedOverState.allocate (handedOverStateCapacity, false);
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager);
    spectrum = std::make_unique<vost::SpectrumAnalyser>();
    recorder = std::make_unique<vost::InputRecorder>();
    // On a fresh machine the factory sources arrive with the installation
    // after the first prepare: until it has finished the engine reads none
    // (each would be a missing file, and the layer would stay silent), then
    // all. Without a message manager no installation ever runs, so nothing
    // is held back.
    sourceReadsHeld = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                      && ! juce::File (vost::PresetManager::getLocalSourcesPath()).isDirectory();
    synth = std::make_unique<vost::Synth> (*valueTreeState, sourceReadsHeld);
    synth->getSynthParams().setHost (this);
    synth->initParameters();

    valueTreeState->state = juce::ValueTree ("tevarind2SynthParameters");
    synth->shareReverbMixAndSwitch();
    hostChanges.watch (getParameters());
    startTimerHz (messageThreadPollsPerSecond);

    // The standalone program saves its sound when a signal ends it, as when
    // its window closes.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        vost::quitOnTerminationSignals();
}

CalveronAudioProcessor::~CalveronAudioProcessor()
{
    stopTimer();
    hostChanges.unwatch();
    factoryInstaller.reset(); // an unpacking in progress is abandoned, nothing placed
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
    // Every note sounds this late (the engine's overlap-add): a host that
    // compensates latency lines recorded notes up with the others.
    setLatencySamples (synth->getLatencySamples());

    if (! factoryInstallationRequested.exchange (true))
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager != nullptr && messageManager->isThisTheMessageThread())
            startFactoryInstallation();
        else if (messageManager != nullptr)
            juce::MessageManager::callAsync ([self = juce::WeakReference<CalveronAudioProcessor> (this)] {
                if (self != nullptr)
                    self->startFactoryInstallation();
            });
    }
}

void CalveronAudioProcessor::startFactoryInstallation()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (factoryInstaller != nullptr && factoryInstaller->isRunning())
        return;
    factoryInstaller = std::make_unique<vost::FactoryInstallerThread>();
    factoryContentFinished.store (false);

    // The installer thread's object guards its callbacks: none runs after it
    // (and so after this processor) is gone.
    factoryInstaller->start (
        false,
        [this] (const vost::FactoryInstaller::Report&) {
            // The reload moves the source slots: that is still the start-up sound.
            const vost::HostChangeWatch::OwnChanges own;
            reloadSources();
        },
        [this] (const vost::FactoryInstaller::Report& report) {
            // The content another installer (in this process or another)
            // put there while this instance waited: read it now, as after an
            // unpacking of our own.
            if (sourceReadsHeld)
            {
                const vost::HostChangeWatch::OwnChanges own;
                installationOver = true;
                reloadSources();
            }
            factoryContentReady (report);
        });
}

void CalveronAudioProcessor::factoryContentReady (const vost::FactoryInstaller::Report& report)
{
    if (programBeforeContent >= 0 && ! presetManager->hasAppliedDocument())
    {
        // A host's program change that found no preset to load: there is
        // one now.
        if (bankBeforeContent >= 0)
            presetManager->selectBank (bankBeforeContent);
        presetManager->changeProgram (programBeforeContent);
    }
    else
    {
        loadStartUpPreset();
        if (bankBeforeContent >= 0)
            presetManager->selectBank (bankBeforeContent); // the bank a host chose stays chosen
    }
    programBeforeContent = bankBeforeContent = -1;
    // Logged last: the line means the instrument is ready to play.
    logLine (report.message.isNotEmpty() ? report.message : juce::String ("Factory content checked"));
    factoryContentFinished.store (true);
}

bool CalveronAudioProcessor::loadStartUpPreset (bool evenWhenTouched)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A host (or a user) that has set any parameter keeps its sound: the
    // default preset only replaces the start-up sound, with whatever the
    // instrument changed itself while starting (a source reload moving the
    // source slots, the reverbs sharing their mix).
    if (presetManager->hasAppliedDocument() || (hostChanges.anyChange() && ! evenWhenTouched))
        return false;
    // A value a host sets while the preset is being applied (on its audio
    // thread, say) is a host's change too: it stays.
    const vost::HostChangeWatch::OwnChanges own;
    if (! presetManager->selectPresetByName (defaultFactoryBank, defaultFactoryPreset))
    {
        presetManager->selectBank (0);
        presetManager->changeProgram (0);
    }
    hostChanges.keepHostValues();
    return true;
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
    handleMessageThreadWork();
}

void CalveronAudioProcessor::handleMessageThreadWork()
{
    synth->getSynthParams().applyPendingChanges();

    // Program changes and bank selections that came with the MIDI (or a
    // host's program call on the audio thread), in arrival order.
    vost::ProgramRequestQueue::Request request;
    const bool contentReady = factoryContentFinished.load();
    while (synth->popProgramRequest (request))
    {
        if (request.kind == vost::ProgramRequestQueue::Request::Kind::bankSelect)
        {
            presetManager->selectBank (request.index);
            if (! contentReady)
                bankBeforeContent = request.index;
        }
        else
        {
            presetManager->changeProgram (request.index);
            if (! contentReady)
                programBeforeContent = request.index;
        }
    }

    applyHandedOverState();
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
        // A slot whose file is gone, or that named nothing because no source
        // was there at all (a fresh machine before the factory content was
        // installed), takes the default source.
        const bool named = index >= 0 && index < previous.size();
        const int moved = vost::PresetManager::remapSourceIndex (index);
        const int target = moved >= 0 ? moved : ((named || previous.isEmpty()) ? defaultSource : index);
        if (target != index)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (float (target)));
    }
    // A reload before the factory content is there (a document applied
    // meanwhile) keeps the engine's factory reads held.
    if (sourceReadsHeld && ! installationOver && ! juce::File (vost::PresetManager::getLocalSourcesPath()).isDirectory())
        return;
    synth->reloadSources();
    sourceReadsHeld = false;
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
    if (createInstrumentEditor != nullptr)
        return createInstrumentEditor (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

bool CalveronAudioProcessor::isAudioThread() const noexcept
{
    // The thread that renders, when it runs with real-time scheduling (as a
    // host's audio thread does). A host that renders and saves on one
    // ordinary thread (an offline renderer, a test host) is not held back.
    const auto* id = audioThreadId.load (std::memory_order_relaxed);
    if (id == nullptr || id != juce::Thread::getCurrentThreadId())
        return false;
    int policy = 0;
    sched_param parameters {};
    if (pthread_getschedparam (pthread_self(), &policy, &parameters) != 0)
        return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

int CalveronAudioProcessor::getCurrentProgram()
{
    return presetManager->getCurrentProgram();
}

void CalveronAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0)
        return;
    if (isAudioThread())
        synth->pushProgramRequest ({ vost::ProgramRequestQueue::Request::Kind::programChange, index });
    else
        presetManager->changeProgram (index);
}

const juce::String CalveronAudioProcessor::getProgramName (int index)
{
    if (index < 0 || isAudioThread())
        return {};
    return vost::PresetManager::getProgramName (index / 128, index % 128);
}

void CalveronAudioProcessor::changeProgramName (int, const juce::String&)
{
}


void CalveronAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (isAudioThread())
        return; // building a document allocates and reads files
    vost::runOnMessageThread ([this, &destData] {
        const auto document = createDocument (presetManager->getCurrentPresetName(), true);
        if (document != nullptr)
            copyXmlToBinary (*document, destData);
    });
}

void CalveronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (isAudioThread())
    {
        // Handed over without waiting or allocating; the timer applies it.
        int expected = 0;
        if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > handedOverStateCapacity
            || ! handedOverStateStage.compare_exchange_strong (expected, 1))
        {
            handedOverStateDropped.store (true);
            return;
        }
        std::memcpy (handedOverState.get(), data, size_t (sizeInBytes));
        handedOverStateSize.store (sizeInBytes);
        handedOverStateStage.store (2, std::memory_order_release);
        return;
    }
    bool restored = false;
    vost::runOnMessageThread ([this, data, sizeInBytes, &restored] { restored = restoreState (data, sizeInBytes); });
    stateRestored.store (restored);
}

bool CalveronAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    const auto outcome = vost::documentgate::readHostState (data, size_t (sizeInBytes));
    if (! outcome)
    {
        logLine ("Plug-in state refused: " + outcome.refusal);
        return false;
    }
    return presetManager->loadStateXml (*outcome.document);
}

void CalveronAudioProcessor::applyHandedOverState()
{
    if (handedOverStateDropped.exchange (false))
        logLine ("Plug-in state from the audio thread not applied: busy or larger than 1 MiB");
    int expected = 2;
    if (! handedOverStateStage.compare_exchange_strong (expected, 3, std::memory_order_acquire))
        return;
    stateRestored.store (restoreState (handedOverState.get(), handedOverStateSize.load()));
    handedOverStateStage.store (0, std::memory_order_release);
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
    audioThreadId.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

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
