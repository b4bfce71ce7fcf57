// vessik-start-together: several processes start the instrument at the same
// moment on one fresh home, as a host does when it opens a session with
// several instances for the first time. Each process makes a processor,
// prepares it (which installs the factory content from the archive beside
// this program, or waits for another process doing so), waits for its
// start-up to end and plays A4 at velocity 100 through the default preset.
//
//   vessik-start-together ROUNDS [PROCESSES]
//
// ROUNDS times, on a fresh home each time, PROCESSES (4) processes start
// together; then every one must have loaded the default preset and play
// 440 Hz within a decibel of the others, the factory tree must hold every
// file of the archive whole, and the log and the programs' output no line
// about missing content, content not installed, or a folder not created.
// Exits 0 when every round holds, 1 otherwise (each failure printed).
//
//   vessik-start-together --instance START_MS
//
// One of those processes (started by the above): waits for the wall clock
// to reach START_MS (milliseconds since the epoch), then starts; prints
// "preset=<name> level=<dBFS> pitch=<Hz>".

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "plugin/LogFile.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PitchEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int startUpTimeoutMs = 60000;

int runInstance (juce::int64 startAtMs)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    while (juce::Time::currentTimeMillis() < startAtMs)
        juce::Thread::sleep (1);

    auto processor = std::make_unique<CalveronAudioProcessor> (0);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    if (! vost::test::runMessagesUntil ([&processor] { return processor->isFactoryContentReady(); }, startUpTimeoutMs))
    {
        std::printf ("start-up did not end\n");
        return 1;
    }

    vost::EventPlayer player (*processor, sampleRate, blockSize);
    player.addMidi (juce::MidiMessage::noteOn (1, 69, juce::uint8 (100)), 0);
    const auto audio = player.render (juce::int64 (sampleRate));
    // Half a second of the held note, after its attack.
    const int from = int (sampleRate / 4), length = int (sampleRate / 2);
    const float rms = audio.getRMSLevel (0, from, length);
    const double pitch = vost::test::pitchOf (audio.getReadPointer (0) + from, std::size_t (length), sampleRate, 100.0);
    std::printf ("preset=%s level=%.2f pitch=%.2f\n", processor->presetManager->getCurrentPresetName().toRawUTF8(),
                 double (juce::Decibels::gainToDecibels (rms, -200.0f)), pitch);
    std::fflush (stdout);
    processor.reset();
    vost::LogFile::deleteInstance();
    return 0;
}

struct Played
{
    juce::String preset;
    double level = -200.0, pitch = 0.0;
};

bool parse (const juce::String& output, Played& played)
{
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith ("preset="))
            continue;
        played.preset = line.fromFirstOccurrenceOf ("preset=", false, false).upToFirstOccurrenceOf (" level=", false, false);
        played.level = line.fromFirstOccurrenceOf (" level=", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        played.pitch = line.fromFirstOccurrenceOf (" pitch=", false, false).getDoubleValue();
        return true;
    }
    return false;
}

// The lines that say content went missing or was not put in place.
juce::StringArray troubleLines (const juce::String& text)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (text))
        for (const char* sign : { "missing content", "failed to read", "not installed", "cannot create", "cannot move" })
            if (line.containsIgnoreCase (sign))
            {
                found.add (line);
                break;
            }
    return found;
}

// Files of the archive missing from the factory tree or of another size.
juce::StringArray filesNotWhole (const juce::File& archive, const juce::File& root)
{
    juce::StringArray wrong;
    juce::ZipFile zip (archive);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry->filename.endsWithChar ('/') || entry->filename.startsWith ("loops/"))
            continue;
        const auto file = root.getChildFile (entry->filename);
        if (file.getSize() != entry->uncompressedSize)
            wrong.add (entry->filename + " (" + juce::String (file.getSize()) + " of " + juce::String (entry->uncompressedSize) + " bytes)");
    }
    return wrong;
}

bool runRound (int round, int processes)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto archive = self.getSiblingFile ("Tevarind Vessik.zip");
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vessik-start-together", "");
    if (! home.createDirectory() || ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1) != 0)
    {
        std::printf ("round %d: cannot make a home folder\n", round);
        return false;
    }

    const auto startAt = juce::Time::currentTimeMillis() + 300;
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    for (int i = 0; i < processes; ++i)
    {
        auto child = std::make_unique<juce::ChildProcess>();
        if (! child->start (juce::StringArray { self.getFullPathName(), "--instance", juce::String (startAt) }))
        {
            std::printf ("round %d: cannot start process %d\n", round, i);
            return false;
        }
        children.push_back (std::move (child));
    }

    bool ok = true;
    const auto fail = [&] (const juce::String& text) {
        std::printf ("round %d: %s\n", round, text.toRawUTF8());
        ok = false;
    };
    std::vector<Played> played;
    juce::String outputs;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        const auto output = children[i]->readAllProcessOutput();
        outputs << output;
        Played one;
        if (children[i]->getExitCode() != 0 || ! parse (output, one))
            fail ("process " + juce::String (int (i)) + " did not play: " + output.trim());
        else
            played.push_back (one);
    }

    if (! played.empty())
    {
        std::vector<double> levels;
        for (const auto& one : played)
            levels.push_back (one.level);
        std::sort (levels.begin(), levels.end());
        const double median = levels[levels.size() / 2];
        for (const auto& one : played)
        {
            const auto what = "preset \"" + one.preset + "\" at " + juce::String (one.level, 2) + " dBFS, " + juce::String (one.pitch, 2) + " Hz";
            if (one.preset != CalveronAudioProcessor::defaultFactoryPreset)
                fail ("not the default preset: " + what);
            if (std::abs (one.level - median) > 1.0 || one.level < -60.0)
                fail ("level apart from the others (median " + juce::String (median, 2) + " dBFS): " + what);
            if (std::abs (one.pitch - 440.0) > 4.0)
                fail ("not at 440 Hz: " + what);
        }
    }

    const juce::File root (home.getChildFile ("Music/Brisko/Tevarind Vessik"));
    for (const auto& file : filesNotWhole (archive, root))
        fail ("factory file not whole: " + file);
    const auto log = home.getChildFile (".config/Tevarind Vessik/tevarind2Log.txt");
    if (! log.existsAsFile())
        fail ("no log at " + log.getFullPathName());
    for (const auto& line : troubleLines (log.loadFileAsString()))
        fail ("log: " + line);
    for (const auto& line : troubleLines (outputs))
        fail ("output: " + line);

    if (ok)
        home.deleteRecursively();
    else
        std::printf ("round %d: home kept at %s\n", round, home.getFullPathName().toRawUTF8());
    return ok;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 3 && juce::String (argv[1]) == "--instance")
        return runInstance (juce::String (argv[2]).getLargeIntValue());
    if (argc != 2 && argc != 3)
    {
        std::fprintf (stderr, "usage: vessik-start-together ROUNDS [PROCESSES]\n");
        return 2;
    }
    const int rounds = std::max (1, std::atoi (argv[1]));
    const int processes = argc == 3 ? std::max (1, std::atoi (argv[2])) : 4;
    int failed = 0;
    for (int round = 0; round < rounds; ++round)
        failed += runRound (round, processes) ? 0 : 1;
    std::printf ("%d of %d rounds of %d processes passed\n", rounds - failed, rounds, processes);
    return failed == 0 ? 0 : 1;
}
