// How long the editor takes to open and close on a loaded processor: built
// (every panel, the matrix editor's LFO panels and transform rows included)
// and destroyed, and the same with its first picture drawn at 1150 x 740.
// The processor is built once, in a temporary home whose Music folder holds
// the built factory sources; the factory installer and the default preset's
// load are left out (they belong to the content, not to the editor).
//
//   xvfb-run -a build/bench/editor/editor_open_bench

#include "editor/framework/Colours.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "editor/shell/ContentHooks.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// JUCE's own dispatch step (juce_events); not in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

class Session
{
public:
    static Session& get()
    {
        static Session session;
        return session;
    }

    CalveronAudioProcessor& processor() { return *instrument; }

private:
    Session()
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (home.getChildFile ("Music"), true);
        juce::initialiseJuce_GUI();
        auto& hooks = vost::editorContentHooks();
        hooks.installFactoryContent = [] (CalveronAudioProcessor&) { return false; };
        hooks.documentWasApplied = [] (CalveronAudioProcessor&) { return true; };
        hooks.loadDefaultPreset = [] (CalveronAudioProcessor&) {};
        instrument.reset (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
    }

    ~Session()
    {
        instrument.reset();
        vost::LogFile::deleteInstance();
        juce::shutdownJuce_GUI();
        home.deleteRecursively();
    }

    juce::File home { juce::File::createTempFile ("vessik-editor-bench") };
    std::unique_ptr<CalveronAudioProcessor> instrument;
};

// Lets the editor's messages run (modal loops are off: the queue is turned
// here).
void settle()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void openAndClose (benchmark::State& state)
{
    auto& processor = Session::get().processor();
    for (auto _ : state)
    {
        auto editor = std::make_unique<CalveronAudioProcessorEditor> (processor);
        benchmark::DoNotOptimize (editor.get());
        editor.reset();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}

void openDrawAndClose (benchmark::State& state)
{
    auto& processor = Session::get().processor();
    for (auto _ : state)
    {
        auto editor = std::make_unique<CalveronAudioProcessorEditor> (processor);
        editor->getMainComponent()->setVisible (true);
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        benchmark::DoNotOptimize (picture.getWidth());
        editor.reset();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK (openAndClose)->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK (openDrawAndClose)->Unit (benchmark::kMillisecond)->MinTime (3.0);
