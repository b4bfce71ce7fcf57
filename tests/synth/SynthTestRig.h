#pragma once

// The headless event player of the synth's tests and benchmarks: a synth on
// a parameter tree, with sources in a temporary content tree, driven the way
// the processor drives it (arpeggiator, then render, block by block) with
// sample-stamped MIDI.
//
//     vost::test::SynthRig rig;                 // 48 kHz, blocks of 512
//     auto out = rig.play ({ { 0, noteOn (1, 69, 100) }, { 24000, noteOff (1, 69) } }, 48000, 128);
//     listening::frequency (out.left.data(), 48000, 48000.0);

#include "synth/Synth.h"

#include "content/PresetManager.h"
#include "tests/engine/morph_test_sets.h"
#include "tests/support/ParameterTreeHost.h"
#include "tests/support/TemporaryHome.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vost::test
{

struct TimedMidi
{
    int sample;
    juce::MidiMessage message;
};

struct StereoOutput
{
    std::vector<float> left, right;
};

inline juce::MidiMessage noteOn (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
}

inline juce::MidiMessage noteOff (int channel, int note)
{
    return juce::MidiMessage::noteOff (channel, note);
}

// The sources the rig installs under the factory "sources" folder, as engine
// paths. The engine's default plan plays "Synth/Sine.tvset" on every corner.
inline const char* const sineSource = "Synth/Sine.tvset";
inline const char* const sawSource = "Synth/Saw.tvset";
inline const char* const squareSource = "Synth/Square.tvset";
inline const char* const organSource = "Synth/Organ.tvset";

class SynthRig
{
public:
    // The global parameters' handlers give the synth its start-up values as
    // the parameters are created; "model1" .. "model4" then name the default
    // source, "Synth/Sine", which the tests expect on every corner (set again
    // here, so a change of the start-up value shows in these tests).
    explicit SynthRig (double sampleRateToUse = 48000.0, int blockSizeToUse = 512)
        : sampleRate (sampleRateToUse), blockSize (blockSizeToUse)
    {
        writeSources();
        // The plate reverb seeds its modulators from std::rand: every rig
        // sounds the same.
        std::srand (1);
        synth = std::make_unique<Synth> (host.tree);
        synth->initParameters();
        host.finishCreation();
        synth->shareReverbMixAndSwitch();
        for (int k = 1; k <= 4; ++k)
            host.setPlainValue ("model" + juce::String (k), float (PresetManager::getDefaultSourceIndex()));
        synth->prepare (blockSize, sampleRate);
        synth->reset();
        reserveMidi();
        // The host's first block: the arpeggiator takes up its parameters'
        // values (and with them stops every voice) here, not in a test's
        // first block.
        play ({}, blockSize, blockSize);
    }

    ~SynthRig() { synth.reset(); }

    // Every effect off (the reverbs share one switch): the voices through
    // the tone stage, pan, level and limiter only.
    void bypassEffects()
    {
        for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_RVB enable" })
            host.setPlainValue (enable, 0.0f);
    }

    // Sources 1 .. 4 of the grid play four different sets.
    void useFourSources()
    {
        const char* paths[] = { sineSource, sawSource, squareSource, organSource };
        for (int k = 1; k <= 4; ++k)
            synth->getInstrument().getEngine().set_source (k, paths[k - 1]);
        synth->setMorphLinear (0.0f);
        synth->setVectorX (0.5f);
        synth->setVectorY (0.5f);
    }

    // Renders `length` samples in host blocks, events at their samples (those
    // at or after `length` are dropped). Channels: 1, 2 or more.
    std::vector<std::vector<float>> playChannels (const std::vector<TimedMidi>& events, int length, int hostBlock,
                                                  int channels = 2)
    {
        std::vector<std::vector<float>> out (static_cast<std::size_t> (channels),
                                             std::vector<float> (static_cast<std::size_t> (length)));
        juce::AudioBuffer<float> buffer (channels, hostBlock);
        for (int start = 0; start < length; start += hostBlock)
        {
            const int count = std::min (hostBlock, length - start);
            midi.clear();
            for (const auto& event : events)
                if (event.sample >= start && event.sample < start + count)
                    midi.addEvent (event.message, event.sample - start);

            buffer.setSize (channels, count, false, false, true);
            buffer.clear();
            synth->processArpeggiator (buffer, midi);
            synth->render (buffer, midi, 0, count);
            for (int c = 0; c < channels; ++c)
                std::copy_n (buffer.getReadPointer (c), count, out[static_cast<std::size_t> (c)].begin() + start);
        }
        return out;
    }

    StereoOutput play (const std::vector<TimedMidi>& events, int length, int hostBlock)
    {
        auto channels = playChannels (events, length, hostBlock, 2);
        return { std::move (channels[0]), std::move (channels[1]) };
    }

    // One block of 2 channels with the given MIDI, for allocation and timing
    // loops (nothing is copied or allocated once the buffer has its size).
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& blockMidi)
    {
        buffer.clear();
        synth->processArpeggiator (buffer, blockMidi);
        synth->render (buffer, blockMidi, 0, buffer.getNumSamples());
    }

    SynthVoiceBank& bank() { return synth->getInstrument().getVoiceBank(); }

    const double sampleRate;
    const int blockSize;
    TemporaryHome home;       // first: the content folders live in it
    ParameterTreeHost host;   // before the synth, which unregisters from it
    std::unique_ptr<Synth> synth;
    juce::MidiBuffer midi;

private:
    void writeSources()
    {
        const std::string folder = PresetManager::getLocalSourcesPath().toStdString();
        const auto write = [&folder] (const char* name, const std::vector<morph_test::Partial>& partials) {
            juce::File (folder + name).getParentDirectory().createDirectory();
            morph_test::one_wave_set (morph_test::steady_model (partials))->save (folder + name, true);
        };
        write (sineSource, { { 1.0, 0.5 } });
        write (sawSource, morph_test::harmonics (24, 0.5));
        std::vector<morph_test::Partial> odd;
        for (int h = 1; h <= 23; h += 2)
            odd.push_back ({ static_cast<double> (h), 0.5 / h });
        write (squareSource, odd);
        write (organSource, { { 1.0, 0.3 }, { 2.0, 0.2 }, { 3.0, 0.15 }, { 4.0, 0.1 }, { 6.0, 0.08 }, { 8.0, 0.05 } });
    }

    void reserveMidi()
    {
        // The arpeggiator swaps its output into the buffer it is given; a
        // buffer with room keeps the loops allocation free.
        midi.ensureSize (4096);
    }
};

} // namespace vost::test
