// The synth renders on one thread while another plays the editor and the
// host: it moves parameters, calls the global parameters' handlers (MIDI
// mode, polyphony, bend ranges, level, tempo ...), edits curves and source
// rows and drains the program requests. Run under ThreadSanitizer by the
// "threads" label. VESSIK_STRESS_SECONDS lengthens the run (default half a
// second).

#include "tests/support/RunLength.h"
#include "tests/synth/SynthTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{

using Curve = vost::MultiSegmentEnvelopeGenerator::Curve;

double stressSeconds()
{
    return vost::test::secondsFromEnvironment ("VESSIK_STRESS_SECONDS", 0.5);
}

// The lambda plays the audio thread with its own buffer and MIDI, while the test thread makes the
// changes. The three atomics carry the stop signal and results between them, so the expectations
// run on the test thread.
TEST (SynthThreads, RendersWhileAnotherThreadChangesEverything)
{
    // The buffer size, event positions and sample check below all use this block length of 128, so
    // change them together.
    vost::test::SynthRig rig (48000.0, 128);
    auto& synth = *rig.synth;
    // Gathered once, before the audio thread starts. The list must not be empty, because the loop
    // below picks an index modulo its size.
    std::vector<juce::AudioProcessorParameter*> automatable;
    for (auto* parameter : rig.host.getParameters())
        if (parameter->isAutomatable())
            automatable.push_back (parameter);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (int block = 0; ! stop.load(); ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1 + block % 3, 48 + block % 24, 0.7f), block % 128);
            // Releases the note started 12 blocks earlier, on the same channel since 12 is a
            // multiple of 3: block 0 starts note 48 on channel 1, and block 12 ends it.
            midi.addEvent (juce::MidiMessage::noteOff (1 + block % 3, 48 + (block + 12) % 24), 64);
            // The modulo keeps the bend in the 14-bit range: block 49 sends 16219, block 50 wraps
            // to 166.
            midi.addEvent (juce::MidiMessage::pitchWheel (2, (block * 331) % 16384), 100);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, block % 2 == 0 ? 113 : 74, block % 128), 32);
            if (block % 50 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, block % 128), 0);
            if (block % 400 == 0)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            // The tempo is also set from the test thread in the switch below, so both threads
            // write it.
            synth.setBpm (100.0 + block % 40);
            rig.renderBlock (buffer, midi);
            // The flag only ever goes to false, so one bad sample in any block fails the test.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite.store (false);
            blocksRendered.fetch_add (1);
        }
    });

    // The fixed seed repeats the sequence of values, but the number of rounds and their timing
    // against the audio thread still vary.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (stressSeconds());
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round)
    {
        for (int i = 0; i < 8; ++i)
            automatable[static_cast<std::size_t> (random() % automatable.size())]->setValueNotifyingHost (unit (random));

        switch (round % 8)
        {
            case 0: synth.setMidiMode (unit (random)); break;
            // Rounds 1, 17, 33 pass 0 and rounds 9, 25, 41 pass 1, so each call switches the
            // setting over.
            case 1: synth.setPolyphony (round % 16 == 1 ? 0.0f : 1.0f); break;
            case 2: synth.setBendUp (97.0f * unit (random)); synth.setBendDown (97.0f * unit (random)); break;
            case 3: synth.setMasterLevel (-30.0f * unit (random)); synth.setMasterPan (2.0f * unit (random) - 1.0f); break;
            case 4: synth.setCoarseTune (24.0f * unit (random) - 12.0f); synth.setVectorX (unit (random)); break;
            case 5:
                synth.setEnvelopeCurve (round % 4, synth.getEnvelopeCurve (round % 4), 0, 48000.0);
                synth.setLfoCurve (round % 4, synth.getLfoCurve (round % 4));
                break;
            case 6: synth.setModulationSources (synth.getModulationSources()); break;
            default: synth.setBpm (60.0 + 120.0 * unit (random)); synth.setRibbonOctave (9.0f * unit (random)); break;
        }

        vost::ProgramRequestQueue::Request request;
        while (synth.popProgramRequest (request))
        {
        }
        // At 200 microseconds or more a round, the default half second allows about 2500 rounds at
        // most.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // The thread uses this function's locals by reference, so it must be joined before they go.
    stop.store (true);
    audio.join();
    // Without a rendered block the finite flag would still hold its initial true and prove
    // nothing.
    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_TRUE (finite.load());
}

} // namespace
