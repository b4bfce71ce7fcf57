// The editor inside JUCE's standalone window, built as the standalone program
// builds it (its window, plug-in holder and hooks): no "input is muted" strip
// above the editor, and the audio input reaches the recorder.
//
// Kept out of the unity build: this file is compiled as the standalone
// program (JucePlugin_Build_Standalone), which no other test file is.

#define JucePlugin_Build_Standalone 1
#define JucePlugin_Enable_IAA 0

#include "StandaloneProgram.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/InputRecorder.h"
#include "plugin/StandaloneProgramHooks.h"

#include <cmath>
#include <utility>

namespace standaloneWindowTests
{

// A device that never plays by itself: the test hands the window's device
// manager blocks of its own. 48 kHz, 256 frames, two inputs and two outputs.
class BlockByBlockDevice : public juce::AudioIODevice
{
public:
    BlockByBlockDevice() : juce::AudioIODevice ("block by block", "Block by block") {}
    ~BlockByBlockDevice() override { stop(); }

    // One block through whatever the device manager feeds.
    void play (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(),
                                                        output.getArrayOfWritePointers(), output.getNumChannels(),
                                                        output.getNumSamples(), {});
    }

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override { stop(); }
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        callback = newCallback;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
    }
    void stop() override
    {
        if (auto* stopped = std::exchange (callback, nullptr))
            stopped->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::AudioIODeviceCallback* callback = nullptr;
};

class BlockByBlockType : public juce::AudioIODeviceType
{
public:
    BlockByBlockType() : juce::AudioIODeviceType ("Block by block") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "block by block" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new BlockByBlockDevice(); }
};

// Every visible label inside the component, at any depth, whose text holds
// the given words.
int visibleLabelsSaying (juce::Component& component, const juce::String& words)
{
    int found = 0;
    for (auto* child : component.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (auto* label = dynamic_cast<juce::Label*> (child))
            found += label->getText().containsIgnoreCase (words) ? 1 : 0;
        found += visibleLabelsSaying (*child, words);
    }
    return found;
}

class StandaloneWindow : public vost::test::StandaloneEditorFixture
{
protected:
    juce::PropertySet windowSettings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;

    void SetUp() override
    {
        StandaloneEditorFixture::SetUp();
        vost::installStandaloneProgramHooks();
        program = std::make_unique<vost::test::ScopedStandaloneProgram> (juce::StringArray { "--no-keyboard" });
        window = std::make_unique<juce::StandaloneFilterWindow> ("Tevarind Vessik", juce::Colours::black, &windowSettings,
                                                                 false);
        // Nothing but the test plays blocks into the window.
        window->getPluginHolder()->deviceManager.closeAudioDevice();
    }

    void TearDown() override
    {
        window.reset();
        vost::test::dispatchPending();
        vost::standaloneHooks() = {};
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        StandaloneEditorFixture::TearDown();
    }

    juce::AudioProcessorEditor* windowEditor()
    {
        for (auto* child : window->getContentComponent()->getChildren())
            if (auto* found = dynamic_cast<juce::AudioProcessorEditor*> (child))
                return found;
        return nullptr;
    }
};

} // namespace standaloneWindowTests

using namespace standaloneWindowTests;

TEST_F (StandaloneWindow, ShowsNoMutedInputStripAboveTheEditor)
{
    auto* shown = windowEditor();
    ASSERT_NE (shown, nullptr);
    vost::test::dispatchPending();
    EXPECT_EQ (shown->getY(), 0);
    EXPECT_EQ (window->getContentComponent()->getHeight(), shown->getHeight());
    EXPECT_EQ (visibleLabelsSaying (*window->getContentComponent(), "muted"), 0);
    // Nor a mute switch in its audio settings: there is no loop to guard.
    EXPECT_FALSE (window->getPluginHolder()->getProcessorHasPotentialFeedbackLoop());
}

TEST_F (StandaloneWindow, RecordingTakesTheAudioInput)
{
    auto& holder = *window->getPluginHolder();
    vost::test::dispatchPending(); // the mute switch's listeners
    auto* instrument = dynamic_cast<CalveronAudioProcessor*> (holder.processor.get());
    ASSERT_NE (instrument, nullptr);

    auto& devices = holder.deviceManager;
    devices.addAudioDeviceType (std::make_unique<BlockByBlockType>());
    devices.setCurrentAudioDeviceType ("Block by block", true);
    auto* device = dynamic_cast<BlockByBlockDevice*> (devices.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->isPlaying());

    auto& recorder = *instrument->recorder;
    recorder.sampleRate = 48000.0;
    recorder.reserveLastInput (2, 256);
    const auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (recorder.startRecording (file));

    // A 440 Hz sine of amplitude 0.5 at the input, block by block.
    juce::AudioBuffer<float> input (2, 256), output (2, 256);
    float outputPeak = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                input.setSample (ch, i,
                                 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) (block * 256 + i)
                                                  / 48000.0f));
        output.clear();
        device->play (input, output);
        outputPeak = juce::jmax (outputPeak, output.getMagnitude (0, 256));
    }
    juce::AudioBuffer<float> last;
    recorder.copyLastInput (last);
    recorder.stopRecording();
    devices.closeAudioDevice();
    file.deleteFile();

    ASSERT_GT (last.getNumSamples(), 0);
    EXPECT_NEAR (last.getRMSLevel (0, 0, last.getNumSamples()), 0.5f / std::sqrt (2.0f), 0.02f);
    EXPECT_EQ (recorder.samplesWritten.load(), 8 * 256);
    // While recording, the instrument is silent: nothing of the input comes back out.
    EXPECT_EQ (outputPeak, 0.0f);
}
