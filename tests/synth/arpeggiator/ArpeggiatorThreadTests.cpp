// Parameter changes from another thread while the audio thread runs blocks.

#include "ArpeggiatorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using vost::test::ArpeggiatorRig;

TEST (ArpeggiatorThreads, ChangesFromAnotherThreadReachTheAudioThreadWhole)
{
    ArpeggiatorRig rig;
    rig.noteOn (0, 60);
    rig.noteOn (0, 64);
    rig.noteOn (0, 67);
    // The notes are taken in and the walk is running before the writer starts.
    rig.run (512);

    const std::vector<juce::String> ids { "ARP direction", "ARP octave", "ARP division", "ARP ratchet",
                                          "ARP chance", "ARP length", "ARP Duration 3", "ARP Pitch 5" };
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        // A fixed seed repeats the same sequence of changes on every run. Different bits pick the
        // ID and a value from 0 to 4.
        unsigned seed = 7;
        while (! stop.load())
        {
            seed = seed * 1664525u + 1013904223u;
            rig.arpeggiator.parameterChanged (ids[(seed >> 8) % ids.size()], static_cast<float> ((seed >> 16) % 5));
        }
        // Last word: "Down", one octave, "1/16", no ratchets, 16 steps, no pitch offset.
        rig.arpeggiator.parameterChanged ("ARP direction", 1.0f);
        rig.arpeggiator.parameterChanged ("ARP octave", 0.0f);
        rig.arpeggiator.parameterChanged ("ARP division", 2.0f);
        rig.arpeggiator.parameterChanged ("ARP ratchet", 0.0f);
        rig.arpeggiator.parameterChanged ("ARP length", 16.0f);
        rig.arpeggiator.parameterChanged ("ARP Pitch 5", 0.0f);
    });

    // The arpeggiator is called directly, so nothing is recorded and the rig's position stays at
    // 512, where the later events are stamped.
    for (int block = 0; block < 20000; ++block)
    {
        rig.midi.clear();
        rig.arpeggiator.processMidi (256, rig.midi);
    }
    stop = true;
    // Once the writer is joined, its last changes are complete and no more can arrive during the
    // checks.
    writer.join();

    // A new run picks up the final settings.
    for (int note : { 60, 64, 67 })
        rig.noteOff (rig.now, note);
    rig.run (512);
    // Drops the notes played under the changing settings, so only the new run is compared.
    rig.output.clear();
    for (int note : { 60, 64, 67 })
        rig.noteOn (rig.now, note);
    rig.run (2 * 1500 + 1);

    EXPECT_EQ (rig.notesPlayed(), (std::vector<int> { 67, 64, 60 }));
}

} // namespace
