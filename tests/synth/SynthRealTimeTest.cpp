// The audio thread's promise: ten seconds of the whole synth with 16 voices,
// every effect on, MIDI in every block and every automatable parameter
// moved every block (as a host that automates on the audio thread does)
// allocate and release nothing on the rendering thread.

#include "tests/synth/SynthTestRig.h"

#include "plugin/AllocationChecker.h"
#include "tests/support/RunLength.h"
#include "tests/engine/listening.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{

using vost::test::SynthRig;

constexpr int blockSize = 256;

// VESSIK_SOAK_SECONDS renders longer (or shorter) on request.
double secondsToRender()
{
    return vost::test::secondsFromEnvironment ("VESSIK_SOAK_SECONDS", 10.0);
}

TEST (SynthRealTime, RenderingAllocatesNothingWhileEverythingMoves)
{
    SynthRig rig (48000.0, blockSize);
    rig.useFourSources();
    for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable" })
        rig.host.setPlainValue (enable, 1.0f);

    // Parameters whose change stops every voice move within their "Off" step,
    // so that the voices keep sounding.
    std::vector<juce::AudioProcessorParameter*> automatable, staysOff;
    for (auto* parameter : rig.host.getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        if (id == "ARP enabled" || id == "ARP latch")
            staysOff.push_back (parameter);
        else if (parameter->isAutomatable())
            automatable.push_back (parameter);
    }
    ASSERT_GT (automatable.size(), 90u);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    const int blocks = static_cast<int> (secondsToRender() * 48000.0 / blockSize);
    bool finite = true;
    int violations = 0;
    bool threw = false;
    // The host's audio thread: changes of the sources and the morph layout
    // made there wait for the message thread (this one), so nothing on the
    // audio thread loads a file.
    std::thread audio ([&] {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (int block = 0; block < blocks; ++block)
            {
                for (auto* parameter : automatable)
                    parameter->setValueNotifyingHost (unit (rng));
                for (auto* parameter : staysOff)
                    parameter->setValueNotifyingHost (0.4f * unit (rng));

                // Sixteen held notes, one more that comes and goes (stealing),
                // bends, pressure and controllers.
                midi.clear();
                if (block == 0)
                    for (int i = 0; i < 16; ++i)
                        midi.addEvent (juce::MidiMessage::noteOn (1 + i, 40 + 2 * i, 0.8f), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 90 + block % 8, 0.8f), block % blockSize);
                midi.addEvent (juce::MidiMessage::noteOff (1, 90 + (block + 4) % 8), (block * 7) % blockSize);
                midi.addEvent (juce::MidiMessage::pitchWheel (1 + block % 16, (block * 97) % 16384), 64);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + block % 20, block % 128), 128);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 113 + block % 2, block % 128), 160); // mapped: "vector x", "vector y"
                midi.addEvent (juce::MidiMessage::channelPressureChange (2, block % 128), 200);
                if (block % 100 == 0)
                    midi.addEvent (juce::MidiMessage::programChange (1, block % 128), 10);
                // Now and then a panic (all notes off, all sound off on every
                // channel, the effects cleared once the output has faded),
                // and the chord struck again.
                if (block % 100 == 50)
                {
                    for (int channel = 1; channel <= 16; ++channel)
                    {
                        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 20);
                        midi.addEvent (juce::MidiMessage::allSoundOff (channel), 20);
                    }
                    for (int i = 0; i < 16; ++i)
                        midi.addEvent (juce::MidiMessage::noteOn (1 + i, 40 + 2 * i, 0.8f), 30);
                }

                rig.renderBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        finite = finite && std::isfinite (buffer.getSample (c, i));
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        violations = noAllocation.getViolations();
    });
    audio.join();
    EXPECT_EQ (rig.bank().getActiveVoices().size(), 16u);
    EXPECT_FALSE (threw);
    EXPECT_EQ (violations, 0);
    EXPECT_TRUE (finite);
}

} // namespace
