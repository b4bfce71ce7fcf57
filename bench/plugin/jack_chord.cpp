// vessik-jack-chord: holds a chord on a JACK client's MIDI inputs, for the
// host-cost script (bench/host_cost.sh).
//
//   vessik-jack-chord --target CLIENT --notes N [--wait S]
//
// Connects its MIDI output to every MIDI input of CLIENT (waiting up to S
// seconds, 20 by default, for them to appear and accept), sends note-on for
// N notes (36, 39, 42 ... on channel 1, velocity 100) in one period, prints
// "holding" and holds them until it is stopped (SIGTERM or SIGINT), when it
// sends their note-offs and leaves. Connecting the audio outputs is not its
// business: the host plays into the dummy driver's ports or nowhere.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::atomic<bool> stopRequested { false };

void requestStop (int) { stopRequested.store (true); }

struct Chord
{
    jack_port_t* out = nullptr;
    int notes = 0;
    std::atomic<int> state { 0 }; // 0 waiting, 1 send on, 2 holding, 3 send off, 4 done
};

int process (jack_nframes_t frames, void* arg)
{
    auto& chord = *static_cast<Chord*> (arg);
    void* buffer = jack_port_get_buffer (chord.out, frames);
    jack_midi_clear_buffer (buffer);
    const int state = chord.state.load();
    if (state == 1 || state == 3)
    {
        for (int i = 0; i < chord.notes; ++i)
        {
            const unsigned char message[3] = { static_cast<unsigned char> (state == 1 ? 0x90 : 0x80),
                                               static_cast<unsigned char> ((36 + 3 * i) & 0x7f), 100 };
            jack_midi_event_write (buffer, 0, message, sizeof (message));
        }
        chord.state.store (state + 1);
    }
    return 0;
}

std::vector<std::string> midiInputsOf (jack_client_t* client, const std::string& target)
{
    std::vector<std::string> names;
    const std::string pattern = "^" + target + ":";
    if (const char** ports = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.emplace_back (ports[i]);
        jack_free (ports);
    }
    return names;
}

int fail (const char* message)
{
    std::fprintf (stderr, "vessik-jack-chord: %s\n", message);
    return 1;
}

} // namespace

int main (int argc, char* argv[])
{
    std::string target;
    int notes = 16;
    double waitSeconds = 20.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        if (arg == "--target")
            target = argv[i + 1];
        else if (arg == "--notes")
            notes = std::atoi (argv[i + 1]);
        else if (arg == "--wait")
            waitSeconds = std::atof (argv[i + 1]);
        else
            return fail ("usage: vessik-jack-chord --target CLIENT --notes N [--wait S]");
    }
    if (target.empty() || notes < 1 || notes > 30)
        return fail ("usage: vessik-jack-chord --target CLIENT --notes N (1 .. 30) [--wait S]");

    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);

    Chord chord;
    chord.notes = notes;
    jack_client_t* client = jack_client_open ("vessik-chord", JackNoStartServer, nullptr);
    if (client == nullptr)
        return fail ("no JACK server to connect to");
    chord.out = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, &chord);
    if (chord.out == nullptr || jack_activate (client) != 0)
        return fail ("could not start the JACK client");

    // The target's ports may appear before it accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (waitSeconds);
    for (;;)
    {
        const auto inputs = midiInputsOf (client, target);
        bool connected = ! inputs.empty();
        for (const auto& port : inputs)
        {
            const int result = jack_connect (client, jack_port_name (chord.out), port.c_str());
            connected = connected && (result == 0 || result == EEXIST);
        }
        if (connected)
            break;
        if (std::chrono::steady_clock::now() > deadline || stopRequested.load())
        {
            jack_client_close (client);
            return fail ("the target's MIDI input never accepted a connection");
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    chord.state.store (1);
    while (chord.state.load() < 2 && ! stopRequested.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::printf ("holding\n");
    std::fflush (stdout);

    while (! stopRequested.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    chord.state.store (3);
    for (int i = 0; i < 100 && chord.state.load() < 4; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    jack_client_close (client);
    return 0;
}
