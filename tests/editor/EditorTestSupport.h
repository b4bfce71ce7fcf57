#pragma once

// Fixtures of the editor's tests: the message loop pumped by hand (the test
// thread is the message thread; modal loops are off, so the runner turns the
// queue itself), an editor on a processor in a temporary home, and snapshots
// written to build/snapshots/.

#include "editor/framework/Colours.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "editor/shell/ContentHooks.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace juce
{
// JUCE's own dispatch step (juce_events); not in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace vost::test
{

// Handles every message that is waiting, then returns.
inline void dispatchPending()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Turns the message loop until done() or the time is up; true when done.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

inline void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

// A home whose Music folder holds the built factory sources, made before the
// processor (whose synth loads its sources as it is built).
struct FactoryHome : TemporaryHome
{
    FactoryHome() { juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (folder.getChildFile ("Music"), true); }
};

// A processor with the editor's colour scheme built.
class ProcessorFixture : public testing::Test
{
protected:
    FactoryHome home;
    std::unique_ptr<CalveronAudioProcessor> processor { static_cast<CalveronAudioProcessor*> (createPluginFilter()) };

    void SetUp() override { vost::initColourScheme(); }

    void TearDown() override
    {
        processor.reset();
        vost::LogFile::deleteInstance();
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) const
    {
        return processor->getValueTreeState()->getParameter (id);
    }

    // A parameter's value in its own units.
    float plain (const char* id) const
    {
        auto* p = parameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const char* id, float value) const
    {
        auto* p = parameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Prepares the processor for 48 kHz and 256 samples, then plays blocks
    // (processBlocks).
    void playBlocks (std::initializer_list<juce::MidiMessage> first, int blocks) const
    {
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        processBlocks (first, blocks);
    }

    // Plays blocks of 256 samples through the processor as prepared, with
    // the given MIDI at the start of the first.
    void processBlocks (const std::vector<juce::MidiMessage>& first, int blocks) const
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& m : first)
                    midi.addEvent (m, 0);
            processor->processBlock (buffer, midi);
        }
    }

    // The first parameter whose range is exactly start..end in whole steps.
    juce::RangedAudioParameter* steppedParameter (float start, float end) const
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                const auto& range = ranged->getNormalisableRange();
                if (range.start == start && range.end == end && range.interval == 1.0f && range.skew == 1.0f)
                    return ranged;
            }
        return nullptr;
    }
};

// An editor on the processor; the installer's hooks are recorded.
class EditorFixture : public ProcessorFixture
{
protected:
    std::unique_ptr<CalveronAudioProcessorEditor> editor;
    std::atomic<int> installs { 0 };
    int defaultLoads = 0;
    bool documentApplied = false;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        auto& hooks = vost::editorContentHooks();
        hooks.installFactoryContent = [this] (CalveronAudioProcessor&) {
            ++installs;
            return false;
        };
        hooks.documentWasApplied = [this] (CalveronAudioProcessor&) { return documentApplied; };
        hooks.loadDefaultPreset = [this] (CalveronAudioProcessor&) { ++defaultLoads; };
    }

    void openEditor()
    {
        editor = std::make_unique<CalveronAudioProcessorEditor> (*processor);
    }

    // Opens the editor and lets the installer report.
    void openEditorAndWaitForInstaller()
    {
        openEditor();
        ASSERT_TRUE (pumpUntil ([this] { return editor->getMainComponent()->isVisible(); }));
    }

    void TearDown() override
    {
        editor.reset();
        dispatchPending();
        vost::editorContentHooks() = vost::EditorContentHooks::defaults();
        ProcessorFixture::TearDown();
    }
};

// How many pixels of the area lie within the tolerance of the colour.
inline int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 20)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

// Writes the component's picture at the given scale to
// build/snapshots/<name>.png and returns it.
inline juce::Image writeSnapshot (juce::Component& component, const juce::String& name, float scale = 1.0f)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    const auto file = juce::File (VESSIK_SNAPSHOT_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

} // namespace vost::test
