// A JACK client that plays one note into another client and records what
// that client sends back: the listening half of the real-host test.
//
//   vessik-jack-probe --target CLIENT --note N --hold S --record R
//                     --expect-hz F --tolerance T OUT.wav
//
// Connects its MIDI output to CLIENT's MIDI inputs and CLIENT's first two
// audio outputs to its inputs, waits (up to 30 s) for those ports and for
// the connections to hold, sends note-on N (velocity 100) at once and
// note-off after S seconds, records R seconds, writes them as a float WAV
// and checks the recording: the held note must sound at F Hz within T Hz,
// and the end must have fallen silent. Prints what it measured; exits 0
// when the checks pass, 1 otherwise.
//
//   vessik-jack-probe --wait-server SECONDS
//
// Waits until a JACK server accepts clients; exits 1 if none does in time.

#include "tests/effects/AudioMeasure.h"
#include "tests/support/PitchEstimate.h"
#include "tools/common/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr double portWaitSeconds = 30.0;
constexpr double silenceDecibels = -70.0; // the recording's last 0.25 s must stay below

struct Probe
{
    jack_client_t* client = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn[2] {};
    int note = 69;
    jack_nframes_t noteOffAt = 0;        // frames after the note-on
    std::vector<float> recorded[2];      // preallocated
    std::atomic<bool> started { false }; // ports connected: play
    std::atomic<bool> done { false };
    jack_nframes_t position = 0;         // frames since the note-on (process thread only)
    bool noteOnSent = false, noteOffSent = false;
};

int process (jack_nframes_t frames, void* argument)
{
    auto& probe = *static_cast<Probe*> (argument);
    void* midi = jack_port_get_buffer (probe.midiOut, frames);
    jack_midi_clear_buffer (midi);
    if (! probe.started.load() || probe.done.load())
        return 0;

    if (! probe.noteOnSent)
    {
        const unsigned char on[] = { 0x90, static_cast<unsigned char> (probe.note), 100 };
        jack_midi_event_write (midi, 0, on, sizeof (on));
        probe.noteOnSent = true;
    }
    if (! probe.noteOffSent && probe.position + frames > probe.noteOffAt)
    {
        const unsigned char off[] = { 0x80, static_cast<unsigned char> (probe.note), 0 };
        jack_midi_event_write (midi, probe.noteOffAt - probe.position, off, sizeof (off));
        probe.noteOffSent = true;
    }

    const auto capacity = probe.recorded[0].size();
    for (int c = 0; c < 2; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.audioIn[c], frames));
        for (jack_nframes_t i = 0; i < frames && probe.position + i < capacity; ++i)
            probe.recorded[c][probe.position + i] = in[i];
    }
    probe.position += frames;
    if (probe.position >= capacity)
        probe.done.store (true);
    return 0;
}

// Names of the target's ports of a type and direction (empty until they exist).
std::vector<std::string> targetPorts (jack_client_t* client, const std::string& target, const char* type, unsigned long flags)
{
    std::vector<std::string> names;
    const std::string pattern = "^" + target + ":";
    if (const char** ports = jack_get_ports (client, pattern.c_str(), type, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.emplace_back (ports[i]);
        jack_free (ports);
    }
    return names;
}

int fail (const char* message)
{
    std::fprintf (stderr, "vessik-jack-probe: %s\n", message);
    return 1;
}

// Succeeds once a JACK server accepts a client (the server is starting up).
int waitForServer (double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double> (seconds))
    {
        jack_status_t status {};
        if (auto* client = jack_client_open ("vessik-probe-wait", JackNoStartServer, &status))
        {
            jack_client_close (client);
            return 0;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return fail ("no JACK server came up");
}

bool writeWav (const juce::File& file, const std::vector<float>* channels, double rate)
{
    return vost::writeWavFile (file, { channels[0], channels[1] }, rate, 32);
}

} // namespace

int main (int argc, char* argv[])
{
    std::string target, output;
    double hold = 1.0, record = 3.0, expectHz = 440.0, tolerance = 1.0, waitServer = 0.0;
    Probe probe;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool takesValue = arg.size() > 2 && arg.compare (0, 2, "--") == 0;
        if (takesValue && value == nullptr)
            return fail ("an option lacks its value");
        if (takesValue)
            ++i;
        if (arg == "--target") target = value;
        else if (arg == "--note") probe.note = std::atoi (value);
        else if (arg == "--hold") hold = std::atof (value);
        else if (arg == "--record") record = std::atof (value);
        else if (arg == "--expect-hz") expectHz = std::atof (value);
        else if (arg == "--tolerance") tolerance = std::atof (value);
        else if (arg == "--wait-server") waitServer = std::atof (value);
        else if (! takesValue) output = arg;
        else return fail (("unknown option " + arg).c_str());
    }

    if (waitServer > 0.0)
        return waitForServer (waitServer);
    if (target.empty() || output.empty() || hold <= 0.0 || record <= hold)
        return fail ("usage: vessik-jack-probe --target CLIENT --note N --hold S --record R --expect-hz F --tolerance T OUT.wav\n"
                     "       vessik-jack-probe --wait-server SECONDS");

    jack_status_t status {};
    probe.client = jack_client_open ("vessik-probe", JackNoStartServer, &status);
    if (probe.client == nullptr)
        return fail ("no JACK server to connect to");
    const double rate = jack_get_sample_rate (probe.client);
    probe.noteOffAt = jack_nframes_t (hold * rate);
    for (auto& channel : probe.recorded)
        channel.assign (std::size_t (record * rate), 0.0f);
    probe.midiOut = jack_port_register (probe.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    probe.audioIn[0] = jack_port_register (probe.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    probe.audioIn[1] = jack_port_register (probe.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (probe.client, process, &probe);
    if (jack_activate (probe.client) != 0)
        return fail ("can't activate the JACK client");

    // The target's ports appear once its plug-in is instantiated.
    const auto waitStart = std::chrono::steady_clock::now();
    std::vector<std::string> midiIns, audioOuts;
    for (;;)
    {
        midiIns = targetPorts (probe.client, target, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        audioOuts = targetPorts (probe.client, target, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (! midiIns.empty() && audioOuts.size() >= 2)
            break;
        if (std::chrono::steady_clock::now() - waitStart > std::chrono::duration<double> (portWaitSeconds))
            return fail ("the target's MIDI input and two audio outputs never appeared");
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    // The ports exist before their client is active, and JACK refuses to
    // connect an inactive client's ports (a host restoring a saved state on
    // a loaded machine activates late): try again until every connection
    // holds.
    const auto connect = [&probe] (const std::string& from, const std::string& to) {
        const int result = jack_connect (probe.client, from.c_str(), to.c_str());
        return result == 0 || result == EEXIST;
    };
    for (;;)
    {
        bool connected = true;
        for (const auto& port : midiIns)
            connected = connect (jack_port_name (probe.midiOut), port) && connected;
        for (int c = 0; c < 2; ++c)
            connected = connect (audioOuts[std::size_t (c)], jack_port_name (probe.audioIn[c])) && connected;
        if (connected)
            break;
        if (std::chrono::steady_clock::now() - waitStart > std::chrono::duration<double> (portWaitSeconds))
            return fail ("the target's ports never accepted a connection");
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (200)); // let the connections settle
    probe.started.store (true);

    const auto recordStart = std::chrono::steady_clock::now();
    while (! probe.done.load())
    {
        if (std::chrono::steady_clock::now() - recordStart > std::chrono::duration<double> (record * 4 + 10))
            return fail ("the JACK server stopped calling back");
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    jack_deactivate (probe.client);
    jack_client_close (probe.client);

    if (! writeWav (juce::File (output), probe.recorded, rate))
        return fail ("can't write the recording");

    // The held note, after its attack: pitch and level. The end: silence.
    // The pitch (by autocorrelation, so a rich sound such as the default
    // preset's reads right) is the median over 0.1 s windows, so that a cycle the
    // server dropped on a loaded machine moves one window, not the result.
    const auto& left = probe.recorded[0];
    const auto heldFrom = std::size_t (0.3 * rate), heldTo = std::size_t (hold * rate);
    const std::vector<float> held (left.begin() + std::ptrdiff_t (heldFrom), left.begin() + std::ptrdiff_t (heldTo));
    const auto window = std::size_t (0.1 * rate);
    std::vector<double> estimates;
    for (std::size_t start = 0; start + window <= held.size(); start += window)
        estimates.push_back (vost::test::pitchOf (held.data() + start, window, rate, 100.0));
    std::nth_element (estimates.begin(), estimates.begin() + std::ptrdiff_t (estimates.size() / 2), estimates.end());
    const double frequency = estimates.empty() ? 0.0 : estimates[estimates.size() / 2];
    const double heldDecibels = vost::test::decibelsOf (vost::test::rmsOf (held) + 1e-12);
    const double endDecibels = vost::test::decibelsOf (vost::test::rmsOf (left, left.size() - std::size_t (0.25 * rate)) + 1e-12);
    std::printf ("measured %.3f Hz at %.1f dB while held, %.1f dB at the end\n", frequency, heldDecibels, endDecibels);

    if (std::abs (frequency - expectHz) > tolerance)
        return fail ("wrong pitch");
    if (heldDecibels < -40.0)
        return fail ("the note is not heard");
    if (endDecibels > silenceDecibels)
        return fail ("the note did not end in silence");
    return 0;
}
