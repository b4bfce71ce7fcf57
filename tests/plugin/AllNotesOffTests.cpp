// All notes off (controller 123) and all sound off (120), as hosts send them
// when the transport stops and on panic, heard through the instrument with
// every factory preset: a held chord and everything the effects hold of it
// fall silent within a tenth of a second, without a click, and the
// instrument plays on afterwards.

#include "tests/plugin/FactoryPresetInstrument.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vost::test::FactoryPresetInstrument;
using TimedMidi = FactoryPresetInstrument::TimedMidi;

constexpr double rate = 48000.0;

// "Category/Name" of every preset of the factory bank.
std::vector<std::string> factoryPresetNames()
{
    std::vector<std::string> names;
    for (const auto& file : vost::test::factoryPresets.findChildFiles (juce::File::findFiles, true, "*.tevarind2preset"))
        names.push_back ((file.getParentDirectory().getFileName() + "/" + file.getFileNameWithoutExtension()).toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

// Sixteen notes from C2 up in minor thirds on channel 1, struck at sample 0.
std::vector<TimedMidi> chord()
{
    std::vector<TimedMidi> events;
    for (int i = 0; i < 16; ++i)
        events.emplace_back (juce::MidiMessage::noteOn (1, 36 + 3 * i, juce::uint8 (100)), 0);
    return events;
}

// Each of the controllers (value 0) on all 16 channels at sample at, in order.
void addOnEveryChannel (std::vector<TimedMidi>& events, const std::vector<int>& controllers, int at)
{
    for (const int controller : controllers)
        for (int channel = 1; channel <= 16; ++channel)
            events.emplace_back (juce::MidiMessage::controllerEvent (channel, controller, 0), at);
}

double decibels (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -400.0;
}

// The largest |x| over samples from .. to - 1 of every channel.
double peakOf (const juce::AudioBuffer<float>& audio, int from, int to)
{
    double peak = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, double (audio.getMagnitude (channel, from, to - from)));
    return peak;
}

// The largest step |x[i] - x[i - 1]| over samples from .. to - 1 of every channel.
double peakStep (const juce::AudioBuffer<float>& audio, int from, int to)
{
    double peak = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const float* x = audio.getReadPointer (channel);
        for (int i = std::max (from, 1); i < to; ++i)
            peak = std::max (peak, std::abs (double (x[i]) - x[i - 1]));
    }
    return peak;
}

// ---- Silence after the controllers -------------------------------------------

class AllNotesOff : public testing::TestWithParam<std::string>
{
};

// A 16-note chord held for a second, then the controllers on every channel
// (no note-off): from 0.1 s after them the output is at or below -90 dBFS,
// the delay's echoes and the reverbs' tails included. Where the chord still
// sounds, the fade to silence steps from sample to sample at most 1.5 times
// as far as the chord itself did in the 140 ms before (the fade measures 0.4
// to 1.0 times; cutting an effect's tail off at once, 1.5 to 3 times).
TEST_P (AllNotesOff, SilencesTheChordAndEveryTailWithinATenthOfASecond)
{
    const auto& preset = GetParam();
    constexpr int blockSize = 256;
    FactoryPresetInstrument instrument (preset, rate, blockSize);
    ASSERT_TRUE (instrument.loaded) << preset;

    const int at = int (1.0 * rate);
    const int quietFrom = at + int (0.1 * rate);
    const int length = at + int (0.6 * rate);
    const int passage = int (0.14 * rate);

    const std::vector<std::vector<int>> controllerSets { { 123, 120 }, { 123 }, { 120 } };
    for (const auto& controllers : controllerSets)
    {
        auto events = chord();
        addOnEveryChannel (events, controllers, at);
        const auto audio = instrument.play (events, length, rate, blockSize);
        const std::string sent = controllers.size() == 2 ? "123 and 120" : std::to_string (controllers[0]);

        EXPECT_LE (decibels (peakOf (audio, quietFrom, length)), -90.0)
            << preset << ", " << sent << ": still sounding 0.1 s to 0.6 s after";

        const double before = peakOf (audio, at - passage, at);
        if (decibels (before) > -60.0)
        {
            const double fade = peakStep (audio, at, quietFrom);
            const double held = peakStep (audio, at - passage, at);
            EXPECT_LE (fade, 1.5 * held) << preset << ", " << sent << ": a click, a step of " << fade
                                   << " where the chord steps by " << held;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, AllNotesOff, testing::ValuesIn (factoryPresetNames()),
                          [] (const testing::TestParamInfo<std::string>& c) { return vost::test::caseName (c.param); });

TEST (AllNotesOffBank, TheWholeFactoryBankIsHeard)
{
    EXPECT_GE (factoryPresetNames().size(), 19u);
}

// Every effect on, loud, the mist reverb in place of the plate (no factory
// preset uses it), at the smallest and the largest blocks a host gives: the
// same silence within 0.1 s, and no click.
TEST (AllNotesOffBlocks, EveryEffectAndTheMistReverbFallSilentAtAnyBlockSize)
{
    for (const int blockSize : { 32, 4096 })
    {
        FactoryPresetInstrument instrument ("Leads/Bright Saw", rate, blockSize);
        ASSERT_TRUE (instrument.loaded);
        auto& tree = *instrument.processor->getValueTreeState();
        for (const auto& [id, plain] : std::vector<std::pair<const char*, float>> {
                 { "MFX_DS enable", 1.0f }, { "MFX_DS mix", 0.3f }, { "MFX_CHR enable", 1.0f }, { "MFX_CHR mix", 0.5f },
                 { "MFX_DLY enable", 1.0f }, { "MFX_DLY mix", 0.4f }, { "MFX_DLY feedback", 60.0f }, { "MFX reverb type", 1.0f },
                 { "MFX_RVB enable", 1.0f }, { "MFX_RVB mix", 0.5f }, { "MFX_SHM enable", 1.0f }, { "MFX_SHM mix", 0.5f } })
        {
            auto* parameter = tree.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }

        const int at = int (1.0 * rate), quietFrom = at + int (0.1 * rate), length = at + int (0.6 * rate);
        auto events = chord();
        addOnEveryChannel (events, { 123, 120 }, at);
        const auto audio = instrument.play (events, length, rate, blockSize);

        EXPECT_GT (decibels (peakOf (audio, at - int (0.14 * rate), at)), -30.0) << "block " << blockSize;
        EXPECT_LE (decibels (peakOf (audio, quietFrom, length)), -90.0) << "block " << blockSize;
        EXPECT_LE (peakStep (audio, at, quietFrom), 1.5 * peakStep (audio, at - int (0.14 * rate), at)) << "block " << blockSize;
    }
}

// ---- Playing on -------------------------------------------------------------

// After the silence the instrument plays as before, with its effects: a note
// struck 0.2 s after a panic sounds as loud as the same note from a fresh
// start (within 1 dB over its first half second, echoes included: the
// modulation's free-running phases differ that much), at block sizes 64 and
// 1024.
TEST (AllNotesOffThenPlaying, ANoteAfterThePanicSoundsAsFromAFreshStart)
{
    for (const int blockSize : { 64, 1024 })
    {
        FactoryPresetInstrument instrument ("FX/Harp Echo", rate, blockSize);
        ASSERT_TRUE (instrument.loaded);
        const int at = int (0.5 * rate), noteAt = at + int (0.2 * rate), length = noteAt + int (0.5 * rate);

        auto afterPanic = chord();
        addOnEveryChannel (afterPanic, { 123, 120 }, at);
        afterPanic.emplace_back (juce::MidiMessage::noteOn (1, 60, juce::uint8 (100)), noteAt);
        const auto panicked = instrument.play (afterPanic, length, rate, blockSize);
        const auto fresh = instrument.play ({ { juce::MidiMessage::noteOn (1, 60, juce::uint8 (100)), noteAt } }, length, rate, blockSize);

        const auto rms = [&] (const juce::AudioBuffer<float>& audio) {
            return decibels (std::hypot (audio.getRMSLevel (0, noteAt, length - noteAt), audio.getRMSLevel (1, noteAt, length - noteAt)));
        };
        EXPECT_GT (rms (fresh), -40.0) << "block " << blockSize << ": the note sounds";
        EXPECT_NEAR (rms (panicked), rms (fresh), 1.0) << "block " << blockSize;
        EXPECT_LE (decibels (peakOf (panicked, at + int (0.1 * rate), noteAt)), -90.0) << "block " << blockSize;
    }
}

} // namespace
