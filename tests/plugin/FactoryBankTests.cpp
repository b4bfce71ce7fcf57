// The factory bank as a sound designer hears it, every preset played at
// velocity 100 through the instrument with its master stage and limiter,
// each in a fresh instance: a C-major triad (C4 E4 G4 held 2 s, 3 s in all)
// must peak at -3 dBFS or lower and its integrated loudness (BS.1770) lie
// within 2 LU of the bank's median; a 16-note chord C2 .. C6 (held 1 s,
// from three random starts of the engine) must peak at -1 dBFS or lower; the single notes C2, C4 and C6 (played without the
// effects) must sound within 5 cents of their pitch, unless every source of
// the preset is unpitched. The measured table goes to factory-bank.md beside
// the runner (the content README shows it). And the sounds differ: no two
// presets on the same sources, the basses on bass sources of their own,
// "Bright Saw" clearly brighter than "Default", "Pluck Bass" a pluck with a
// harmonic body that lasts, the "Saw Lead" source centred on its note.

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "plugin/LogFile.h"
#include "content/PresetManager.h"
#include "engine/random_state.h"
#include "tests/support/SoundMeasures.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
using namespace vost::test;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const juce::File factoryRoot { VESSIK_FACTORY_ROOT_DIR };

const std::vector<int> triad { 60, 64, 67 };
constexpr std::uint16_t startRandomState = 0x0021; // the engine's at program start
const std::vector<int> sixteenNoteChord { 36, 40, 43, 46, 48, 52, 55, 58, 60, 64, 67, 70, 72, 76, 79, 84 };

double noteFrequency (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

// Sources that carry no pitch: a preset playing only these has none.
const std::set<juce::String> unpitchedSources { "/Textures/Wind", "/Winds/Breath" };

juce::File presetFile (const juce::String& name)
{
    return factoryRoot.getChildFile ("presets/Brisko/" + name + ".tevarind2preset");
}

juce::Array<juce::File> allPresetFiles()
{
    auto files = factoryRoot.getChildFile ("presets").findChildFiles (juce::File::findFiles, true, "*.tevarind2preset");
    files.sort();
    return files;
}

juce::String presetName (const juce::File& file)
{
    return file.getParentDirectory().getFileName() + "/" + file.getFileNameWithoutExtension();
}

// Pitches are measured without the effects: a delay's or a reverb's copies
// ripple the spectrum and a chorus bends the pitch to and fro, around the
// note the voice plays.
void switchEffectsOff (CalveronAudioProcessor& processor)
{
    for (const auto* effect : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_SHM enable", "MFX_RVB enable" })
        processor.getValueTreeState()->getParameter (effect)->setValueNotifyingHost (0.0f);
}

// A home whose Music folder holds the built factory content, and a fresh
// instrument in it for each sound.
class FactoryBank : public testing::Test
{
protected:
    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    FactoryBank() { juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (home.folder.getChildFile ("Music"), true); }
    ~FactoryBank() override { vost::LogFile::deleteInstance(); }

    static std::unique_ptr<CalveronAudioProcessor> instrument()
    {
        std::unique_ptr<CalveronAudioProcessor> processor (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        return processor;
    }

    // A fresh instrument playing the preset; fails the test when it does not load.
    static std::unique_ptr<CalveronAudioProcessor> instrumentWith (const juce::File& preset)
    {
        auto processor = instrument();
        EXPECT_TRUE (processor->presetManager->loadPresetFile (preset)) << preset.getFullPathName();
        return processor;
    }

    static juce::AudioBuffer<float> play (CalveronAudioProcessor& processor, const std::vector<int>& notes, double holdSeconds,
                                          double totalSeconds)
    {
        processor.reset();
        vost::EventPlayer player (processor, rate, blockSize);
        for (const int note : notes)
        {
            player.addMidi (juce::MidiMessage::noteOn (1, note, juce::uint8 (100)), 0);
            player.addMidi (juce::MidiMessage::noteOff (1, note), int (holdSeconds * rate));
        }
        return player.render (int (totalSeconds * rate));
    }

    // The pitch of one note held for 1.2 s, measured over its last second.
    static double pitchOfNote (CalveronAudioProcessor& processor, int note)
    {
        const auto audio = play (processor, { note }, 1.2, 1.2);
        return refinedPitch (audio.getReadPointer (0) + int (0.2 * rate), int (1.0 * rate), rate);
    }

    static std::set<juce::String> sourcesOf (CalveronAudioProcessor& processor)
    {
        auto* tree = processor.getValueTreeState();
        auto* models = tree->getParameter ("models");
        const int count = juce::roundToInt (models->convertFrom0to1 (models->getValue()));
        std::set<juce::String> sources;
        for (int slot = 1; slot <= std::max (1, count); ++slot)
            sources.insert (tree->getParameter ("model" + juce::String (slot))->getCurrentValueAsText());
        return sources;
    }
};

// What one preset did.
struct PresetSound
{
    juce::String name; // "<Category>/<Name>"
    bool pitched = true;
    double triadPeak = 0.0, chordPeak = 0.0, loudness = 0.0, centroid = 0.0;
    std::map<int, double> cents; // single note -> its deviation
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// The measured table, as Markdown.
void writeTable (const std::vector<PresetSound>& sounds, double medianLoudness)
{
    juce::String table;
    table << "| preset | triad peak (dBFS) | chord peak (dBFS) | triad loudness (LUFS) | centroid (Hz) | C2 / C4 / C6 (cents) |\n"
          << "|---|---:|---:|---:|---:|---|\n";
    for (const auto& s : sounds)
        table << "| " << s.name << " | " << juce::String (s.triadPeak, 1) << " | " << juce::String (s.chordPeak, 1) << " | "
              << juce::String (s.loudness, 1) << " | " << juce::String (juce::roundToInt (s.centroid)) << " | "
              << (s.pitched ? juce::String (s.cents.at (36), 1) + " / " + juce::String (s.cents.at (60), 1) + " / "
                                  + juce::String (s.cents.at (84), 1)
                            : juce::String ("unpitched"))
              << " |\n";
    table << "\nMedian triad loudness " << juce::String (medianLoudness, 1) << " LUFS.\n";
    juce::File (VESSIK_BANK_TABLE).replaceWithText (table);
}

// The whole bank rendered once: peaks, loudness and tuning together.
TEST_F(FactoryBank, EveryPresetStaysBelowTheCeilingsAtOneLoudnessAndInTune)
{
    std::vector<PresetSound> sounds;
    for (const auto& file : allPresetFiles())
    {
        PresetSound sound;
        sound.name = presetName (file);
        auto processor = instrumentWith (file);
        const auto sources = sourcesOf (*processor);
        sound.pitched = ! std::all_of (sources.begin(), sources.end(), [] (const juce::String& s) { return unpitchedSources.count (s) != 0; });

        // Each preset from the random state a process starts with, so no
        // preset's measures depend on the ones before it.
        Prism::randomState.store (startRandomState);
        const auto phrase = play (*processor, triad, 2.0, 3.0);
        sound.triadPeak = peakDecibels (phrase);
        sound.loudness = integratedLoudness (phrase, rate);
        sound.centroid = spectralCentroid (phrase, rate, int (0.1 * rate), int (1.9 * rate));
        // The engine's random start values move the chord's peak by a
        // decibel or so: the highest of three starts.
        sound.chordPeak = -200.0;
        for (const std::uint16_t start : { startRandomState, std::uint16_t (0x5a5a), std::uint16_t (0xc0de) })
        {
            Prism::randomState.store (start);
            sound.chordPeak = std::max (sound.chordPeak, peakDecibels (play (*processor, sixteenNoteChord, 1.0, 1.2)));
        }
        switchEffectsOff (*processor);
        for (const int note : { 36, 60, 84 })
        {
            const double pitch = pitchOfNote (*processor, note);
            sound.cents[note] = pitch > 0.0 ? centsBetween (pitch, noteFrequency (note)) : 1200.0;
        }
        sounds.push_back (sound);
    }
    ASSERT_GE (sounds.size(), 18u);

    std::vector<double> loudness;
    for (const auto& sound : sounds)
        loudness.push_back (sound.loudness);
    const double middle = median (loudness);
    writeTable (sounds, middle);

    EXPECT_GT (middle, -30.0);
    for (const auto& sound : sounds)
    {
        SCOPED_TRACE (sound.name);
        EXPECT_LE (sound.triadPeak, -3.0);
        EXPECT_LE (sound.chordPeak, -1.0);
        EXPECT_NEAR (sound.loudness, middle, 2.0);
        if (! sound.pitched)
            continue;
        for (const auto& [note, cents] : sound.cents)
            EXPECT_NEAR (cents, 0.0, 5.0) << "note " << note;
    }
}

TEST_F(FactoryBank, NoTwoPresetsPlayTheSameSourcesAndTheBassesHaveTheirOwn)
{
    std::vector<std::pair<juce::String, std::set<juce::String>>> presets;
    auto processor = instrument();
    for (const auto& file : allPresetFiles())
    {
        ASSERT_TRUE (processor->presetManager->loadPresetFile (file));
        presets.emplace_back (presetName (file), sourcesOf (*processor));
    }
    std::set<juce::String> playedOutsideBass;
    for (const auto& [name, sources] : presets)
        if (! name.startsWith ("Bass/"))
            playedOutsideBass.insert (sources.begin(), sources.end());
    for (std::size_t a = 0; a < presets.size(); ++a)
    {
        for (std::size_t b = a + 1; b < presets.size(); ++b)
            EXPECT_NE (presets[a].second, presets[b].second) << presets[a].first << " and " << presets[b].first;
        if (! presets[a].first.startsWith ("Bass/"))
            continue;
        for (const auto& source : presets[a].second)
            EXPECT_EQ (playedOutsideBass.count (source), 0u) << presets[a].first << " shares " << source;
    }
}

// The triads' spectral centroids: at least one and a half times Default's.
TEST_F(FactoryBank, BrightSawIsClearlyBrighterThanDefault)
{
    const auto centroidOf = [this] (const juce::String& name) {
        auto processor = instrumentWith (presetFile (name));
        return spectralCentroid (play (*processor, triad, 2.0, 2.0), rate, int (0.1 * rate), int (1.9 * rate));
    };
    EXPECT_GT (centroidOf ("Leads/Bright Saw"), 1.5 * centroidOf ("Synth/Default"));
}

// At C2, in its first 100 ms, the second and third harmonics within 10 dB of
// the fundamental; 0.3 s on, still within 20 dB of that start.
TEST_F(FactoryBank, PluckBassHasAHarmonicBodyAndLasts)
{
    auto processor = instrumentWith (presetFile ("Bass/Pluck Bass"));
    const auto audio = play (*processor, { 36 }, 1.0, 1.0);
    const int start = int (0.1 * rate);
    for (const int k : { 2, 3 })
        EXPECT_GT (harmonicLevel (audio.getReadPointer (0), start, rate, noteFrequency (36), k), -10.0) << "harmonic " << k;
    const double early = gainToDecibels (audio.getRMSLevel (0, 0, start));
    const double later = gainToDecibels (audio.getRMSLevel (0, int (0.3 * rate), start));
    EXPECT_GT (later, early - 20.0);
}

// The saw lead's detuned saws lie either side of its note, so it sounds
// centred on it: within 1.5 cents at its own note (A3) and a third above.
TEST_F(FactoryBank, TheSawLeadSourceIsCentredOnItsNote)
{
    auto processor = instrument();
    const auto files = vost::PresetManager::getAllSourceFiles (false);
    int index = -1;
    for (int i = 0; i < files.size(); ++i)
        if (vost::getSourcePathText (files[i]) == "/Synth/Saw Lead")
            index = i;
    ASSERT_GE (index, 0);
    for (int slot = 1; slot <= 4; ++slot)
    {
        auto* model = processor->getValueTreeState()->getParameter ("model" + juce::String (slot));
        model->setValueNotifyingHost (model->convertTo0to1 (float (index)));
    }
    switchEffectsOff (*processor);
    for (const int note : { 57, 61 })
        EXPECT_NEAR (centsBetween (pitchOfNote (*processor, note), noteFrequency (note)), 0.0, 1.5) << "note " << note;
}

// The measurement itself: a 997 Hz sine at full scale in one channel reads
// -3.01 LUFS (the standard's calibration), and silence gates out.
TEST(SoundMeasures, LoudnessReadsTheCalibrationToneAndGatesSilence)
{
    juce::AudioBuffer<float> tone (2, int (3 * rate));
    tone.clear();
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, float (std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / rate)));
    EXPECT_NEAR (integratedLoudness (tone, rate), -3.01, 0.05);
    tone.clear();
    EXPECT_LE (integratedLoudness (tone, rate), -70.0);
}

} // namespace
