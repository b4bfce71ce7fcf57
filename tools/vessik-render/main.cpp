// vessik-render: a headless host for the instrument. Creates the processor
// through the plug-in entry point, prepares it, plays one note or a MIDI
// file, and writes the output as a 32-bit float stereo WAV.
//
//   vessik-render [--rate R] [--block B] [--tail T] [--preset FILE | --state FILE]
//                 [--param "ID=VALUE"]... [--music DIR]
//                 [--note N --seconds S [--velocity V] | --midi FILE.mid] OUT.wav
//   vessik-render --help
//
//   --rate R        sample rate in Hz (48000)
//   --block B       block size in samples (512)
//   --note N        MIDI note N (0 .. 127) held for S seconds, velocity V (1 .. 127, 100)
//   --midi FILE     every track of a standard MIDI file, on its channels
//   --tail T        seconds rendered after the last event (3)
//   --preset FILE   applies a preset file (".tevarind2preset") before playing
//   --state FILE    applies a saved plug-in state (the bytes the host keeps)
//   --param ID=V    sets a parameter to the plain value V before playing (any
//                   number of times; after the preset or state)
//   --music DIR     the folder that stands for the Music folder, holding
//                   "Brisko/Tevarind Vessik/sources" (default: the factory
//                   sources built with this program)
//
// The instrument runs in a temporary home folder (its log and settings go
// there and are removed afterwards), whose Music folder points at DIR.
// Prints the audio length, the time taken, the real-time factor and the
// peak memory. --help (or -h) prints the usage with the options explained and
// exits 0. Exits 0 on success, 2 on a wrong command line, 1 on any other
// error.

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "tools/common/MusicHome.h"
#include "tools/common/WavFiles.h"

#include "content/PresetDocument.h"
#include "engine/streams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace
{

constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

const char* const usage =
    "usage: vessik-render [--rate R] [--block B] [--tail T] [--preset FILE | --state FILE]\n"
    "                     [--param \"ID=VALUE\"]... [--music DIR]\n"
    "                     [--note N --seconds S [--velocity V] | --midi FILE.mid] OUT.wav\n"
    "       vessik-render --help\n";

const char* const optionsHelp =
    "Plays one note or a MIDI file through the instrument and writes a 32-bit float stereo WAV.\n"
    "  --rate R        sample rate in Hz (48000)\n"
    "  --block B       block size in samples (512)\n"
    "  --note N        MIDI note N (0 .. 127) held for S seconds (--seconds S), velocity V (--velocity V, 100)\n"
    "  --midi FILE     every track of a standard MIDI file, on its channels\n"
    "  --tail T        seconds rendered after the last event (3)\n"
    "  --preset FILE   applies a preset file (.tevarind2preset) before playing\n"
    "  --state FILE    applies a saved plug-in state (the bytes a host keeps)\n"
    "  --param ID=V    sets a parameter to the plain value V (any number of times; after the preset or state)\n"
    "  --music DIR     the folder standing for the Music folder, holding \"Brisko/Tevarind Vessik/sources\"\n"
    "                  (default: the factory content built with this program)\n"
    "  --help, -h      prints this and exits\n"
    "Exits 0 on success, 2 on a wrong command line, 1 on any other error.\n";

struct Options
{
    double rate = 48000.0;
    int block = 512;
    double tail = 3.0;
    std::optional<int> note;
    double seconds = 0.0;
    int velocity = 100;
    juce::String midiFile;
    juce::StringArray parameters; // "ID=VALUE"
    juce::String preset;
    juce::String state;
    juce::String music = VESSIK_FACTORY_MUSIC_DIR;
    juce::String output;
    bool help = false;
};

std::optional<double> number (const char* text)
{
    const juce::String s (text);
    if (s.isEmpty() || ! s.containsOnly ("0123456789.-+eE"))
        return std::nullopt;
    return vost::presetdoc::readNumber (s);
}

int usageError (const juce::String& message)
{
    std::fprintf (stderr, "vessik-render: %s\n%s", message.toRawUTF8(), usage);
    return exitUsage;
}

int failed (const juce::String& message)
{
    std::fprintf (stderr, "vessik-render: %s\n", message.toRawUTF8());
    return exitFailed;
}

// A numeric option: its range, whether it must be whole, what it takes (for
// the error) and where it goes.
struct NumberOption
{
    const char* name;
    double low, high;
    bool whole;
    const char* takes;
    std::function<void (double)> store;
};

// Fills options from the command line; an empty text means success.
juce::String parse (int argc, char* argv[], Options& options)
{
    bool haveSeconds = false;
    const NumberOption numbers[] = {
        { "--rate", 8000, 384000, false, "a sample rate from 8000 to 384000 Hz", [&] (double n) { options.rate = n; } },
        { "--block", 1, 65536, true, "a whole number of samples from 1 to 65536", [&] (double n) { options.block = int (n); } },
        { "--tail", 0, 600, false, "seconds from 0 to 600", [&] (double n) { options.tail = n; } },
        { "--note", 0, 127, true, "a MIDI note from 0 to 127", [&] (double n) { options.note = int (n); } },
        { "--seconds", 0, 3600, false, "seconds from 0 to 3600", [&] (double n) { options.seconds = n; haveSeconds = true; } },
        { "--velocity", 1, 127, true, "a velocity from 1 to 127", [&] (double n) { options.velocity = int (n); } },
    };

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const auto* option = std::find_if (std::begin (numbers), std::end (numbers),
                                           [&arg] (const NumberOption& o) { return arg == o.name; });
        if (option != std::end (numbers))
        {
            const auto n = value != nullptr ? number (value) : std::nullopt;
            if (! n || *n < option->low || *n > option->high || (option->whole && *n != std::floor (*n)))
                return juce::String (option->name) + " takes " + option->takes;
            option->store (*n);
            ++i;
        }
        else if (arg == "--midi" || arg == "--param" || arg == "--music" || arg == "--preset" || arg == "--state")
        {
            if (value == nullptr)
                return juce::String (arg) + " needs a value";
            const auto text = juce::String::fromUTF8 (value);
            if (arg == "--midi")
                options.midiFile = text;
            else if (arg == "--param")
                options.parameters.add (text);
            else if (arg == "--preset")
                options.preset = text;
            else if (arg == "--state")
                options.state = text;
            else
                options.music = text;
            ++i;
        }
        else if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            return {}; // nothing else is looked at
        }
        else if (! arg.empty() && arg[0] == '-')
        {
            return "unknown option " + juce::String (arg);
        }
        else if (options.output.isEmpty())
        {
            options.output = juce::String::fromUTF8 (argv[i]);
        }
        else
        {
            return "only one output file";
        }
    }
    if (options.output.isEmpty())
        return "no output file";
    if (options.note.has_value() == options.midiFile.isNotEmpty())
        return "give either --note N --seconds S or --midi FILE";
    if (options.note && ! haveSeconds)
        return "--note needs --seconds";
    if (options.preset.isNotEmpty() && options.state.isNotEmpty())
        return "give either --preset or --state";
    return {};
}

juce::File absolute (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// The preset file or saved state of the options, if any; an error text when
// it is not applied.
juce::String applySound (juce::AudioProcessor& processor, const Options& options)
{
    auto* instrument = dynamic_cast<CalveronAudioProcessor*> (&processor);
    if (instrument == nullptr)
        return "not the instrument's processor";
    if (options.preset.isNotEmpty())
    {
        const auto file = absolute (options.preset);
        if (! instrument->presetManager->loadPresetFile (file))
            return "can't apply the preset '" + file.getFullPathName() + "'";
    }
    if (options.state.isNotEmpty())
    {
        const auto file = absolute (options.state);
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return "can't read '" + file.getFullPathName() + "'";
        instrument->setStateInformation (bytes.getData(), int (bytes.getSize()));
        if (! instrument->lastStateRestored())
            return "'" + file.getFullPathName() + "' is not a saved state of this instrument";
    }
    return {};
}

juce::String applyParameters (juce::AudioProcessor& processor, const juce::StringArray& assignments)
{
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToLastOccurrenceOf ("=", false, false).trim();
        const auto valueText = assignment.fromLastOccurrenceOf ("=", false, false).trim();
        const auto value = number (valueText.toRawUTF8());
        if (! assignment.contains ("=") || ! value)
            return "--param takes ID=VALUE with a number, not '" + assignment + "'";
        juce::RangedAudioParameter* found = nullptr;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
                found = ranged;
        if (found == nullptr)
            return "no parameter '" + id + "'";
        found->setValueNotifyingHost (found->convertTo0to1 (float (*value)));
    }
    return {};
}

std::optional<juce::MidiMessageSequence> readMidiFile (const juce::File& file, juce::String& error)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom (stream))
    {
        error = "can't read the MIDI file '" + file.getFullPathName() + "'";
        return std::nullopt;
    }
    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence all;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        all.addSequence (*midi.getTrack (t), 0.0);
    all.updateMatchedPairs();
    return all;
}

double peakMemoryMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return double (usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

} // namespace

// The content files the instrument did not find while it rendered: each
// goes to the log (as in the plug-in) and the count to standard error, in
// one line, at the end. Stops listening when it goes.
class MissingContent
{
public:
    MissingContent() = default;
    ~MissingContent() { Prism::set_missing_file_reporter ({}); }

    void listen()
    {
        Prism::set_missing_file_reporter ([this] (const std::string& path) {
            juce::Logger::writeToLog ("missing content: " + juce::String::fromUTF8 (path.c_str()));
            const std::lock_guard<std::mutex> hold (lock);
            if (count++ == 0)
                first = path;
        });
    }

    void report()
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (count > 0)
            std::fprintf (stderr, "vessik-render: %d content file%s missing (the first: %s); see the log\n", count,
                          count == 1 ? " is" : "s are", first.c_str());
    }

private:
    std::mutex lock;
    int count = 0;
    std::string first;
};

int main (int argc, char* argv[])
{
    Options options;
    if (const auto error = parse (argc, argv, options); error.isNotEmpty())
        return usageError (error);
    if (options.help)
    {
        std::printf ("%s%s", usage, optionsHelp);
        return 0;
    }

    const auto music = absolute (options.music);
    if (! music.getChildFile ("Brisko/Tevarind Vessik/sources").isDirectory())
        return failed ("no sources under '" + music.getFullPathName() + "/Brisko/Tevarind Vessik/sources'");
    juce::MidiMessageSequence events;
    if (options.midiFile.isNotEmpty())
    {
        juce::String error;
        const auto sequence = readMidiFile (absolute (options.midiFile), error);
        if (! sequence)
            return failed (error);
        events = *sequence;
    }
    else
    {
        events.addEvent (juce::MidiMessage::noteOn (1, *options.note, juce::uint8 (options.velocity)).withTimeStamp (0.0));
        events.addEvent (juce::MidiMessage::noteOff (1, *options.note).withTimeStamp (options.seconds));
    }
    const juce::File output = absolute (options.output);

    // The instrument's home for this run: its "Music" is the chosen content.
    const vost::tools::MusicHome home (music);
    if (! home.isValid())
        return failed ("can't make a temporary home folder");
    const juce::ScopedJuceInitialiser_GUI juce;
    // Missing content (a source a preset names, say) goes to the log once
    // per file, as in the plug-in, and is summed up in one line at the end.
    MissingContent missing;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    missing.listen();
    if (const auto error = applySound (*processor, options); error.isNotEmpty())
        return failed (error);
    if (const auto error = applyParameters (*processor, options.parameters); error.isNotEmpty())
        return usageError (error);

    vost::EventPlayer player (*processor, options.rate, options.block);
    player.addSequence (events);
    const double length = events.getEndTime() + options.tail;
    const auto numSamples = juce::int64 (std::ceil (length * options.rate));

    const auto started = std::chrono::steady_clock::now();
    const auto audio = player.render (numSamples);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    processor->releaseResources();

    if (! vost::writeWavFile (output, audio, options.rate, 32))
        return failed ("can't write '" + output.getFullPathName() + "'");
    std::printf ("rendered %.2f s in %.3f s: %.1f x real time, peak memory %.1f MB\n", length, took.count(),
                 took.count() > 0.0 ? length / took.count() : 0.0, peakMemoryMegabytes());
    missing.report();
    return 0;
}
