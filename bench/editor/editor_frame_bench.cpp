// What the editor's animated views cost per frame while a 16-note chord
// plays on "Synth/Default": the sources panel's and the scope's ticks (the
// oscilloscopes' refill and traces, the spectrum's transform and curve) and
// the editor's MIDI tick, then each scope's area drawn as the Linux window
// does it (the area cleared, then the editor painted clipped to it), into
// a 1150 x 740 ARGB picture. The audio (12.5 blocks of 128 frames between
// frames, 30 frames per second of audio) is rendered but not counted.
// Every scope's whole area is drawn each frame, so the saving of repainting
// only where a trace changed is not in these figures.
//
// Counter: ms of the thread's CPU per second of frames (30 frames).
// For instruction counts, count only drawOneFrame (one line):
//   xvfb-run -a valgrind --tool=callgrind --toggle-collect='*drawOneFrame*'
//   build/bench/editor/editor_frame_bench --benchmark_min_time=1x
//
//   xvfb-run -a build/bench/editor/editor_frame_bench

#include "editor/panels/Scope.h"
#include "editor/panels/Sources.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "editor/shell/ContentHooks.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"
#include "tools/common/MusicHome.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <time.h>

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

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int framesPerSecond = 30;
constexpr int samplesPerFrame = 48000 / framesPerSecond;

double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return double (now.tv_sec) + 1.0e-9 * double (now.tv_nsec);
}

template <typename Panel>
Panel* findPanel (juce::Component& root)
{
    if (auto* panel = dynamic_cast<Panel*> (&root))
        return panel;
    for (auto* child : root.getChildren())
        if (auto* found = findPanel<Panel> (*child))
            return found;
    return nullptr;
}

// One frame of the views: their ticks, then each scope's area redrawn.
__attribute__ ((noinline)) void drawOneFrame (CalveronAudioProcessorEditor& editor, vost::V2Sources& sources,
                                             vost::V2Scope& scope, juce::Image& window)
{
    sources.timerCallback();
    scope.timerCallback();
    editor.timerCallback();
    const auto draw = [&editor, &window] (juce::Component& view) {
        const auto area = editor.getLocalArea (&view, view.getLocalBounds());
        window.clear (area);
        juce::Graphics g (window);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, true);
    };
    for (auto& trace : sources.oscilloscopes)
        draw (*trace);
    draw (scope);
}

void editorFrames (benchmark::State& state)
{
    // The instrument's home for the run: its "Music" holds the built factory content.
    const vost::tools::MusicHome home (juce::File (VESSIK_FACTORY_MUSIC_DIR));
    if (! home.isValid())
    {
        state.SkipWithError ("no temporary home folder");
        return;
    }
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        auto& hooks = vost::editorContentHooks();
        hooks.installFactoryContent = [] (CalveronAudioProcessor&) { return false; };
        hooks.documentWasApplied = [] (CalveronAudioProcessor&) { return true; };
        hooks.loadDefaultPreset = [] (CalveronAudioProcessor&) {};
        std::unique_ptr<CalveronAudioProcessor> processor (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
        const auto preset = juce::File (VESSIK_FACTORY_MUSIC_DIR)
                                .getChildFile ("Brisko/Tevarind Vessik/presets/Brisko/Synth/Default.tevarind2preset");
        if (! processor->presetManager->loadPresetFile (preset))
        {
            state.SkipWithError ("the factory preset did not load");
            return;
        }
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        auto editor = std::make_unique<CalveronAudioProcessorEditor> (*processor);
        editor->getMainComponent()->setVisible (true);
        auto* sources = findPanel<vost::V2Sources> (*editor);
        auto* scope = findPanel<vost::V2Scope> (*editor);
        if (sources == nullptr || scope == nullptr)
        {
            state.SkipWithError ("no sources panel or scope on the editor's first page");
            return;
        }
        juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (window);
            editor->paintEntireComponent (g, true);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int v = 0; v < 16; ++v)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * v, juce::uint8 (100)), 0);
        std::int64_t rendered = 0, shown = 0;
        const auto renderUpTo = [&] (std::int64_t samples) {
            while (rendered < samples)
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
                midi.clear();
                rendered += blockSize;
            }
        };
        renderUpTo (2 * 48000); // the attacks over, the sustain held

        for (auto _ : state)
        {
            double spent = 0.0;
            for (int frame = 0; frame < framesPerSecond; ++frame)
            {
                shown += samplesPerFrame;
                renderUpTo (2 * 48000 + shown);
                const double started = threadSeconds();
                drawOneFrame (*editor, *sources, *scope, window);
                spent += threadSeconds() - started;
            }
            state.SetIterationTime (spent);
        }
        editor.reset();
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        processor.reset();
        vost::LogFile::deleteInstance();
    }
}

} // namespace

BENCHMARK (editorFrames)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
