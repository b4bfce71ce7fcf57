// The whole instrument as a host runs it: vessik-render plays a 30-second
// MIDI file that keeps 16 voices sounding (a new 16-note chord every two
// seconds, a controller sweep besides) at 48 kHz in blocks of 128, with every
// effect on, once with the plate reverb and once with the mist reverb; then
// the same MIDI on three factory presets whose modulation moves.
//
// Counters:
//   realtime_factor          audio seconds per second of rendering (the tool's own measure)
//   realtime_factor_process  the same over the whole process: start, loading, writing
//   peak_memory_MB           the tool's peak resident memory

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace
{

constexpr double lengthSeconds = 30.0;
constexpr double chordSeconds = 2.0;
constexpr int voices = 16;
constexpr double tailSeconds = 2.0;

// 16 notes per chord, spread over four octaves, moving every chord.
juce::File writeMidiFile (const juce::File& folder)
{
    juce::MidiMessageSequence track;
    int chord = 0;
    for (double t = 0.0; t < lengthSeconds; t += chordSeconds, ++chord)
    {
        for (int v = 0; v < voices; ++v)
        {
            const int note = 36 + (v * 5 + chord * 3) % 48;
            track.addEvent (juce::MidiMessage::noteOn (1, note, juce::uint8 (70 + v)).withTimeStamp (t));
            track.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (t + chordSeconds - 0.05));
        }
        for (int step = 0; step < 20; ++step) // modulation wheel sweep
            track.addEvent (juce::MidiMessage::controllerEvent (1, 1, (step * 6) % 128).withTimeStamp (t + step * 0.1));
    }
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setSmpteTimeFormat (25, 40); // time stamps in milliseconds
    juce::MidiMessageSequence inTicks;
    for (const auto* event : track)
        inTicks.addEvent (event->message.withTimeStamp (event->message.getTimeStamp() * 1000.0));
    midi.addTrack (inTicks);
    const auto file = folder.getChildFile ("sixteen-voices.mid");
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    midi.writeTo (out);
    return file;
}

struct Run
{
    int exitCode = -1;
    double wallSeconds = 0.0;
    double peakMegabytes = 0.0;
    std::string output;
};

Run runTool (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    int pipeFds[2];
    Run run;
    if (pipe (pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeFds[1]);
    if (spawned != 0)
    {
        close (pipeFds[0]);
        return run;
    }
    char buffer[512];
    for (ssize_t n; (n = read (pipeFds[0], buffer, sizeof (buffer))) > 0;)
        run.output.append (buffer, std::size_t (n));
    close (pipeFds[0]);

    int status = 0;
    rusage usage {};
    wait4 (pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.peakMegabytes = double (usage.ru_maxrss) / 1024.0; // KiB on Linux
    return run;
}

// Runs vessik-render once per iteration and reports its real-time factors
// (rendering alone, and the whole process) and its peak memory.
void measureRenders (benchmark::State& state, const std::vector<std::string>& arguments)
{
    double renderFactor = 0.0, processFactor = 0.0, peak = 0.0;
    for (auto _ : state)
    {
        const auto run = runTool (arguments);
        if (run.exitCode != 0)
        {
            state.SkipWithError ("vessik-render failed");
            break;
        }
        state.SetIterationTime (run.wallSeconds);
        double audioSeconds = 0.0, took = 0.0;
        std::sscanf (run.output.c_str(), "rendered %lf s in %lf s", &audioSeconds, &took);
        renderFactor = took > 0.0 ? audioSeconds / took : 0.0;
        processFactor = audioSeconds / run.wallSeconds;
        peak = std::max (peak, run.peakMegabytes);
    }
    state.counters["realtime_factor"] = renderFactor;
    state.counters["realtime_factor_process"] = processFactor;
    state.counters["peak_memory_MB"] = peak;
}

void renderSixteenVoices (benchmark::State& state)
{
    const bool mist = state.range (0) != 0;
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();
    const auto midi = writeMidiFile (folder);
    const auto wav = folder.getChildFile ("out.wav");

    const std::vector<std::string> arguments {
        VESSIK_RENDER_PATH, "--rate", "48000", "--block", "128", "--tail", std::to_string (tailSeconds),
        "--param", "MFX_DS enable=1", "--param", "MFX_CHR enable=1", "--param", "MFX_DLY enable=1",
        "--param", "MFX_RVB enable=1", "--param", mist ? "MFX reverb type=1" : "MFX reverb type=0",
        "--midi", midi.getFullPathName().toStdString(), wav.getFullPathName().toStdString(),
    };

    measureRenders (state, arguments);
    folder.deleteRecursively();
}

// The same MIDI on factory presets with moving modulation, their own effects.
void renderFactoryPreset (benchmark::State& state)
{
    const char* const presets[] = { "Synth/Default", "Synth/Morph Sweep", "Pads/Warm Pad" };
    const char* const preset = presets[state.range (0)];
    state.SetLabel (preset);
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();
    const auto midi = writeMidiFile (folder);
    const auto wav = folder.getChildFile ("out.wav");
    const auto presetFile = juce::File (VESSIK_FACTORY_MUSIC_DIR)
                                .getChildFile ("Brisko/Tevarind Vessik/presets/Brisko")
                                .getChildFile (juce::String (preset) + ".tevarind2preset");

    const std::vector<std::string> arguments {
        VESSIK_RENDER_PATH, "--rate", "48000", "--block", "128", "--tail", std::to_string (tailSeconds),
        "--preset", presetFile.getFullPathName().toStdString(),
        "--midi", midi.getFullPathName().toStdString(), wav.getFullPathName().toStdString(),
    };

    measureRenders (state, arguments);
    folder.deleteRecursively();
}

BENCHMARK (renderFactoryPreset)->ArgName ("preset")->DenseRange (0, 2)->UseManualTime()->Iterations (2)->Unit (benchmark::kSecond);

BENCHMARK (renderSixteenVoices)->ArgName ("mist_reverb")->Arg (0)->Arg (1)->UseManualTime()->Iterations (2)->Unit (benchmark::kSecond);

} // namespace
