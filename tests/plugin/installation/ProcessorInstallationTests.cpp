// The processor installs the factory content itself, so a host without the
// editor plays the factory sounds on a fresh machine: after its first
// prepare (never in the constructor), on a worker thread started from the
// message thread, then the sources reload and the default preset loads unless
// a document was applied. The runner has the built archive beside it, as the
// plug-in's bundle and the standalone program do.

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "plugin/LogFile.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PitchEstimate.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace
{
using vost::FactoryInstaller;
using vost::PresetManager;

constexpr int installTimeoutMs = 60000;

class ProcessorInstallation : public testing::Test
{
protected:
    vost::test::TemporaryHome home; // fresh: no Music folder, no content
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<CalveronAudioProcessor> processor = std::make_unique<CalveronAudioProcessor> (0);

    void TearDown() override
    {
        processor.reset();
        vost::LogFile::deleteInstance();
    }

    void prepare (CalveronAudioProcessor& p) const
    {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
    }

    bool waitForTheInstallation (CalveronAudioProcessor& p) const
    {
        return vost::test::runMessagesUntil ([&p] { return p.isFactoryContentReady(); }, installTimeoutMs);
    }

    // A new instance made and prepared on the message thread or on a host's
    // thread of its own, on a fresh home (everything in it deleted first) or
    // on the content already there.
    std::unique_ptr<CalveronAudioProcessor> startInstance (bool freshHome, bool hostThread) const
    {
        if (freshHome)
            for (const auto& child : home.folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
                child.deleteRecursively();
        std::unique_ptr<CalveronAudioProcessor> instance;
        const auto start = [this, &instance] {
            instance = std::make_unique<CalveronAudioProcessor> (0);
            prepare (*instance);
        };
        if (hostThread)
            std::thread (start).join();
        else
            start();
        return instance;
    }

    static bool userFoldersExist() { return juce::File (PresetManager::getUserSourcesPath()).exists(); }

    static float plain (CalveronAudioProcessor& p, const juce::String& id)
    {
        auto* parameter = p.getValueTreeState()->getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    static void setPlain (CalveronAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState()->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
};

TEST_F(ProcessorInstallation, NothingIsInstalledBeforeTheFirstPrepareThenANoteSoundsFromTheFactorySources)
{
    vost::test::runMessagesUntil ([] { return false; }, 100);
    EXPECT_FALSE (userFoldersExist());
    EXPECT_FALSE (FactoryInstaller::isInstalled());
    EXPECT_TRUE (PresetManager::getAllSourceFiles (false).isEmpty());

    prepare (*processor);
    ASSERT_TRUE (waitForTheInstallation (*processor));
    EXPECT_TRUE (FactoryInstaller::isInstalled());
    EXPECT_TRUE (juce::File (PresetManager::getUserLoopsPath()).getChildFile ("tabla.mp3").existsAsFile());
    EXPECT_GE (PresetManager::getAllSourceFiles (false).size(), 16); // reloaded on the message thread
    // Then the default preset, whose sources are factory sources.
    EXPECT_EQ (processor->presetManager->getCurrentBank(), CalveronAudioProcessor::defaultFactoryBank);
    EXPECT_EQ (processor->presetManager->getCurrentPresetName(), CalveronAudioProcessor::defaultFactoryPreset);
    EXPECT_EQ (processor->getValueTreeState()->getParameter ("model1")->getCurrentValueAsText(), "/Synth/Saw Lead");

    vost::EventPlayer player (*processor, 48000.0, 512);
    player.addMidi (juce::MidiMessage::noteOn (1, 69, juce::uint8 (100)), 0);
    const auto audio = player.render (24000);
    const int from = 4800, length = 14400;
    EXPECT_GT (audio.getRMSLevel (0, from, length), 0.003f);
    EXPECT_NEAR (vost::test::pitchOf (audio.getReadPointer (0) + from, std::size_t (length), 48000.0, 100.0), 440.0, 4.0);
}

TEST_F(ProcessorInstallation, APrepareOffTheMessageThreadLeavesTheStartToTheMessageThread)
{
    std::thread host ([this] { prepare (*processor); });
    host.join();
    juce::Thread::sleep (50);
    EXPECT_FALSE (userFoldersExist()); // posted, not started
    ASSERT_TRUE (waitForTheInstallation (*processor));
    EXPECT_TRUE (FactoryInstaller::isInstalled());
}

TEST_F(ProcessorInstallation, TheDefaultPresetLoadsAfterwardsUnlessADocumentWasApplied)
{
    juce::MemoryBlock stateAt90;
    setPlain (*processor, "bpm", 90.0f);
    processor->getStateInformation (stateAt90);

    // A state restored before the installation ends keeps its sound.
    auto restored = std::make_unique<CalveronAudioProcessor> (0);
    restored->setStateInformation (stateAt90.getData(), int (stateAt90.getSize()));
    prepare (*restored);
    ASSERT_TRUE (waitForTheInstallation (*restored));
    EXPECT_EQ (plain (*restored, "bpm"), 90.0f);
    EXPECT_NE (restored->presetManager->getCurrentPresetName(), CalveronAudioProcessor::defaultFactoryPreset);

    // A host that sets a parameter before the installation ends keeps it.
    restored.reset();
    auto automated = std::make_unique<CalveronAudioProcessor> (0);
    prepare (*automated);
    setPlain (*automated, "bpm", 77.0f);
    ASSERT_TRUE (waitForTheInstallation (*automated));
    EXPECT_EQ (plain (*automated, "bpm"), 77.0f);
    EXPECT_NE (automated->presetManager->getCurrentPresetName(), CalveronAudioProcessor::defaultFactoryPreset);
    automated.reset();

    // Without the default preset in the factory bank: the first preset of the first bank.
    const juce::File bank (PresetManager::getLocalPresetsPath() + CalveronAudioProcessor::defaultFactoryBank);
    for (const auto& file : bank.findChildFiles (juce::File::findFiles, true, juce::String (CalveronAudioProcessor::defaultFactoryPreset) + ".*"))
        ASSERT_TRUE (file.deleteFile());
    auto fresh = std::make_unique<CalveronAudioProcessor> (0);
    prepare (*fresh);
    ASSERT_TRUE (waitForTheInstallation (*fresh));
    const auto first = PresetManager::findPresetFiles (PresetManager::getBankNames()[0], "All");
    ASSERT_FALSE (first.isEmpty());
    EXPECT_EQ (fresh->presetManager->getCurrentPresetFile(), first[0]);
}

// Every fresh instance plays the default preset, on a fresh home (unpacking
// first) and on a warm one, whether the host creates and prepares it on the
// message thread or on a thread of its own (as an LV2 host does: the
// reverbs then share their settings later, from the timer). What the
// instrument changes itself while starting is not a host's change.
TEST_F(ProcessorInstallation, EveryFreshInstanceLoadsTheDefaultPresetOnFreshAndWarmHomes)
{
    processor.reset();
    for (int round = 0; round < 8; ++round)
    {
        const bool freshHome = round % 4 < 2;
        const bool hostThread = round % 2 == 1;
        SCOPED_TRACE ((freshHome ? "fresh home, " : "warm home, ") + std::string (hostThread ? "host thread" : "message thread"));
        auto instance = startInstance (freshHome, hostThread);
        ASSERT_TRUE (waitForTheInstallation (*instance));
        EXPECT_EQ (instance->presetManager->getCurrentPresetName(), CalveronAudioProcessor::defaultFactoryPreset);
        EXPECT_EQ (instance->getValueTreeState()->getParameter ("model1")->getCurrentValueAsText(), "/Synth/Saw Lead");
        instance.reset();
        vost::LogFile::deleteInstance();
    }
}

// Three instances started together on a fresh home: the first to get there
// unpacks, the others wait for it; none reads a source before the content is
// in place (no missing-content line in the log, no failed read on standard
// output), and all three end in the same sound.
TEST_F(ProcessorInstallation, InstancesStartedTogetherOnAFreshHomeReadNoSourceBeforeTheContentIsThere)
{
    processor.reset();
    testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<CalveronAudioProcessor>> instances;
    for (int i = 0; i < 3; ++i)
        instances.push_back (std::make_unique<CalveronAudioProcessor> (0));
    for (auto& instance : instances)
        prepare (*instance);
    ASSERT_TRUE (vost::test::runMessagesUntil ([&instances] {
        return std::all_of (instances.begin(), instances.end(), [] (const auto& p) { return p->isFactoryContentReady(); });
    }, installTimeoutMs));

    std::vector<float> levels;
    for (auto& instance : instances)
    {
        EXPECT_EQ (instance->presetManager->getCurrentPresetName(), CalveronAudioProcessor::defaultFactoryPreset);
        vost::EventPlayer player (*instance, 48000.0, 512);
        player.addMidi (juce::MidiMessage::noteOn (1, 69, juce::uint8 (100)), 0);
        const auto audio = player.render (36000);
        levels.push_back (juce::Decibels::gainToDecibels (audio.getRMSLevel (0, 12000, 24000)));
        EXPECT_NEAR (vost::test::pitchOf (audio.getReadPointer (0) + 12000, 24000, 48000.0, 100.0), 440.0, 4.0);
    }
    const auto printed = testing::internal::GetCapturedStdout();
    // Instances of one process start from different random phases (up to
    // 1.5 dB apart here); one playing without a layer is 7 dB down.
    for (const auto level : levels)
        EXPECT_NEAR (level, levels[0], 3.0f) << "the levels: " << levels[0] << ", " << levels[1] << ", " << levels[2] << " dBFS";

    instances.clear();
    const auto log = vost::LogFile::getLogFile().loadFileAsString();
    EXPECT_FALSE (log.contains ("missing content")) << log;
    EXPECT_FALSE (juce::String (printed).contains ("failed to read")) << printed;
}

// What an instance saves does not hang on whether the factory content was
// there when it started, nor on the thread the host made it on: every start
// ends in the default preset, whose reverb mix (0.18) the plate shares into
// the mist reverb. A share left over from the instance's construction on a
// host's thread must not land over the preset.
TEST_F(ProcessorInstallation, AnInstanceStartedOnAFreshHomeSavesWhatOneStartedOnInstalledContentSaves)
{
    processor.reset();
    std::map<juce::String, std::map<juce::String, juce::String>> saved;
    for (const bool freshHome : { true, false })
        for (const bool hostThread : { false, true })
        {
            const auto how = juce::String (freshHome ? "fresh home, " : "installed content, ") + (hostThread ? "host thread" : "message thread");
            SCOPED_TRACE (how);
            auto instance = startInstance (freshHome, hostThread);
            ASSERT_TRUE (waitForTheInstallation (*instance));
            // The timer's later work (shares handed over from the host's thread) included.
            vost::test::runMessagesUntil ([] { return false; }, 200);

            juce::MemoryBlock state;
            instance->getStateInformation (state);
            instance.reset();
            vost::LogFile::deleteInstance();
            auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), int (state.getSize()));
            ASSERT_NE (xml, nullptr);
            for (const auto* param : xml->getChildWithTagNameIterator ("param"))
                saved[how][param->getStringAttribute ("id")] = param->getStringAttribute ("value");
            EXPECT_EQ (saved[how]["MFX_RVB mix"], "0.18");
            EXPECT_EQ (saved[how]["MFX_SHM mix"], "0.18");
        }
    const auto& first = saved.begin()->second;
    for (const auto& [how, values] : saved)
        for (const auto& [id, value] : first)
            EXPECT_EQ (values.count (id) > 0 ? values.at (id) : juce::String ("(none)"), value) << id << ", " << how;
}

// A host that sets parameters on its own thread while the default preset is
// being applied (here: once the preset has written "EG1 attack", before it
// writes "bpm" and "vector x") keeps them; the rest is the default preset.
TEST_F(ProcessorInstallation, AParameterAHostSetsWhileTheDefaultPresetLoadsKeepsTheHostsValue)
{
    struct HostMidPreset : juce::AudioProcessorValueTreeState::Listener
    {
        CalveronAudioProcessor* processor = nullptr;
        bool done = false;
        void parameterChanged (const juce::String&, float) override
        {
            if (done || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
                return;
            done = true;
            std::thread host ([this] {
                setPlain (*processor, "bpm", 77.0f);
                setPlain (*processor, "vector x", 0.9f);
            });
            host.join();
        }
    } hostMidPreset;
    hostMidPreset.processor = processor.get();
    processor->getValueTreeState()->addParameterListener ("EG1 attack", &hostMidPreset);

    prepare (*processor);
    ASSERT_TRUE (waitForTheInstallation (*processor));
    processor->getValueTreeState()->removeParameterListener ("EG1 attack", &hostMidPreset);
    ASSERT_TRUE (hostMidPreset.done) << "the default preset changed \"EG1 attack\"";
    EXPECT_EQ (processor->presetManager->getCurrentPresetName(), CalveronAudioProcessor::defaultFactoryPreset);
    EXPECT_NEAR (plain (*processor, "EG1 attack"), 15.0f, 1.0e-4f);
    EXPECT_EQ (plain (*processor, "bpm"), 77.0f);
    EXPECT_NEAR (plain (*processor, "vector x"), 0.9f, 1.0e-6f);
}

// A program change (and bank selection) the MIDI brings before the factory
// content is there finds no preset on a fresh machine: it is loaded when the
// content is ready, in place of the default preset.
TEST_F(ProcessorInstallation, AProgramChangeBeforeTheContentIsThereLoadsWhenItIs)
{
    prepare (*processor);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
    midi.addEvent (juce::MidiMessage::programChange (1, 2), 1);
    processor->processBlock (buffer, midi);
    processor->handleMessageThreadWork();
    ASSERT_FALSE (processor->isFactoryContentReady()) << "the content was installed before the program change";

    ASSERT_TRUE (waitForTheInstallation (*processor));
    const auto bank = PresetManager::getBankNames()[0];
    const auto presets = PresetManager::findPresetFiles (bank, "All");
    ASSERT_GT (presets.size(), 2);
    EXPECT_EQ (processor->presetManager->getCurrentBank(), bank);
    EXPECT_EQ (processor->presetManager->getCurrentPresetFile(), presets[2]);
}

TEST_F(ProcessorInstallation, AProcessorDestroyedDuringTheInstallationLeavesNoHalfTree)
{
    prepare (*processor);
    processor.reset(); // stops the unpacking wherever it is
    vost::test::runMessagesUntil ([] { return false; }, 50); // late messages find no processor
    const juce::File root (PresetManager::getLocalRootPath());
    EXPECT_TRUE (root.getParentDirectory().findChildFiles (juce::File::findDirectories, false, ".*").isEmpty());
    EXPECT_EQ (root.getChildFile ("sources").isDirectory(), FactoryInstaller::isInstalled());
}

} // namespace
