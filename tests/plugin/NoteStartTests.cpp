// How notes start, heard through the instrument with factory presets: a note
// that takes a sounding voice (a steal) is no louder a step than a note that
// starts on a free voice, and a fast preset's note is up within a few
// milliseconds of the latency the processor reports.

#include "engine/morph_kit.h"
#include "tests/plugin/FactoryPresetInstrument.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using vost::test::FactoryPresetInstrument;

// The largest second difference |x[i + 1] - 2 x[i] + x[i - 1]| over samples from .. to - 1.
double peakCurvature (const float* x, int from, int to)
{
    double peak = 0.0;
    for (int i = std::max (from, 1); i < to - 1; ++i)
        peak = std::max (peak, std::abs (double (x[i + 1]) - 2.0 * x[i] + x[i - 1]));
    return peak;
}

// How sharp an event at sample at is against what came before: the peak
// curvature from 1 ms before it to 20 ms after, over the peak of the 140 ms
// before that; the larger of the two channels.
double eventSharpness (const juce::AudioBuffer<float>& audio, int at, double rate)
{
    const int from = at - int (0.001 * rate), to = at + int (0.020 * rate), before = from - int (0.140 * rate);
    double sharpness = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const float* x = audio.getReadPointer (channel);
        sharpness = std::max (sharpness, peakCurvature (x, from, to) / std::max (peakCurvature (x, before, from), 1.0e-12));
    }
    return sharpness;
}

// ---- Steals ------------------------------------------------------------------

using StealCase = std::tuple<std::string, int>; // preset, block size

class VoiceSteal : public testing::TestWithParam<StealCase>
{
};

// Twenty notes held, one every quarter second: the 17th to the 20th take the
// voices of the first four, which still sound. The control plays the same
// passage without the first four notes, so its last four start on free
// voices at the same moments. A steal may be no sharper against the 140 ms
// before it than the control is there: over the four steals at most 1.5
// times as sharp, and none more than twice (the peaks of two different
// mixtures vary that much without any click; a cut-off note makes its
// moment 5 to 150 times as sharp).
TEST_P (VoiceSteal, IsNoSharperThanANoteOnAFreeVoice)
{
    const auto& [preset, blockSize] = GetParam();
    constexpr double rate = 48000.0;
    FactoryPresetInstrument instrument (preset, rate, blockSize);
    ASSERT_TRUE (instrument.loaded) << preset;

    const int spacing = int (0.25 * rate);
    std::vector<int> notes, starts;
    for (int i = 0; i < 20; ++i)
    {
        notes.push_back (30 + (i * 5) % 24); // F#1 .. F3: low notes, whose curvature is small
        starts.push_back (i * spacing);
    }
    const int length = 19 * spacing + int (0.05 * rate);
    const auto withSteals = instrument.play (notes, starts, length, rate, blockSize);
    const auto control = instrument.play ({ notes.begin() + 4, notes.end() }, { starts.begin() + 4, starts.end() }, length, rate, blockSize);

    double steals = 0.0, controls = 0.0;
    for (int k = 16; k < 20; ++k)
    {
        const int at = starts[std::size_t (k)];
        const double steal = eventSharpness (withSteals, at, rate);
        const double ordinary = eventSharpness (control, at, rate);
        EXPECT_LE (steal, 2.0 * ordinary) << "note " << k + 1 << ": the steal " << steal << ", a note on a free voice " << ordinary;
        steals += steal;
        controls += ordinary;
    }
    EXPECT_LE (steals, 1.5 * controls) << "the four steals " << steals / 4.0 << " on average, notes on free voices " << controls / 4.0;
    EXPECT_GT (withSteals.getRMSLevel (0, 15 * spacing, spacing), 0.005f) << "the passage sounds";
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, VoiceSteal,
                          testing::Combine (testing::Values ("Bass/Organ Bass", "Keyboards/Tine Piano", "Leads/Flute Lead", "Bass/Sub Saw",
                                                             "Synth/Default", "Synth/Morph Sweep"),
                                            testing::Values (64, 512)),
                          [] (const testing::TestParamInfo<StealCase>& c) {
                              return vost::test::caseName (std::get<0> (c.param), std::get<1> (c.param));
                          });

// ---- Onsets ------------------------------------------------------------------

using OnsetCase = std::tuple<std::string, double, int>; // preset, rate, block size

class NoteOnset : public testing::TestWithParam<OnsetCase>
{
};

// A fast preset's note (attack of a few milliseconds) rises above -60 dBFS
// at most 5 ms after the latency the processor reports, which is the
// engine's at the rate: a host that moves the instrument's output earlier
// by the latency hears the note start with its MIDI.
TEST_P (NoteOnset, AFastPresetStartsWithinFiveMillisecondsOfTheReportedLatency)
{
    const auto& [preset, rate, blockSize] = GetParam();
    FactoryPresetInstrument instrument (preset, rate, blockSize);
    ASSERT_TRUE (instrument.loaded) << preset;
    const int latency = instrument.processor->getLatencySamples();
    EXPECT_EQ (latency, int (Prism::MorphKit::latency_samples (rate)));
    EXPECT_GT (latency, 0);

    for (const int note : { 48, 72 })
    {
        const auto audio = instrument.play ({ note }, { 0 }, int (0.1 * rate), rate, blockSize);
        int onset = -1;
        for (int i = 0; i < audio.getNumSamples() && onset < 0; ++i)
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                if (std::abs (audio.getSample (channel, i)) > 0.001f) // -60 dBFS
                    onset = i;
        ASSERT_GE (onset, 0) << "note " << note << " is silent";
        EXPECT_LE (1000.0 * (onset - latency) / rate, 5.0)
            << "note " << note << " starts at " << 1000.0 * onset / rate << " ms, the latency is " << 1000.0 * latency / rate << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, NoteOnset,
                          testing::Combine (testing::Values ("Bass/Pluck Bass", "Bass/Organ Bass", "Bass/Sub Saw", "Keyboards/Tine Piano",
                                                             "Keyboards/Mallet Bells", "Synth/Morph Sweep"),
                                            testing::Values (44100.0, 48000.0, 96000.0), testing::Values (32, 2048)),
                          [] (const testing::TestParamInfo<OnsetCase>& c) {
                              return vost::test::caseName (std::get<0> (c.param), int (std::get<1> (c.param)),
                                                           std::get<2> (c.param));
                          });

} // namespace
