// The factory bank as a sound designer hears it, every preset played at
// velocity 100 through the instrument with its master stage and limiter,
// each in a fresh instance: a C-major triad (C4 E4 G4 held 2 s, 3 s in all)
// must peak at -3 dBFS or lower and its integrated loudness (BS.1770) lie
// within 2 LU of the bank's median; a 16-note chord C2 .. C6 (held 2 s, from
// three random starts of the engine) must peak at -1 dBFS or lower; the
// single notes C2, C4 and C6 (played without the effects) must sound within
// 5 cents of their pitch, unless every source of the preset is unpitched. A
// held C4 without the effects and the LFOs' routes shows how the level
// moves: its pulse (50 ms RMS about its trend) and its decay over 2 s. The
// measured table goes to factory-bank.md beside the runner (the content
// README shows it). Every factory source, played alone at its own note,
// sounds within 1.5 cents of it, its second and third partials within 1.5
// cents of the harmonic series, and a looped one holds its level without
// pulsing (factory-sources.md). And the sounds differ: no two presets on the
// same sources, the basses on bass sources of their own, "Bright Saw"
// clearly brighter than "Default", "Pluck Bass" a pluck with a harmonic body
// that lasts, "Tine Piano" dying away while held, the "Saw Lead" source
// centred on its note.

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "plugin/LogFile.h"
#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "engine/random_state.h"
#include "engine/streams.h"
#include "engine/wav_set.h"
#include "tests/support/SoundMeasures.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
// Sources whose partials above the fundamental are not harmonics (a bell's
// and a marimba bar's modes).
const std::set<juce::String> inharmonicSources { "/Textures/Bell", "/Keys/Mallet" };
// Looped sources whose level moves by design: the glass's partials beat
// with their pairs, the wind's band sweeps up and down.
const std::set<juce::String> movingSources { "/Textures/Glass", "/Textures/Wind" };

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

// The preset's document with every route from an LFO switched off, so a
// held note shows how its sources and envelopes move the level.
std::unique_ptr<juce::XmlElement> withoutLfoRoutes (const juce::File& preset)
{
    auto document = vost::presetdoc::parseFile (preset);
    auto* matrix = document != nullptr ? document->getChildByName ("mod_matrix") : nullptr;
    if (matrix == nullptr)
        return nullptr;
    for (auto* source : matrix->getChildWithTagNameIterator ("mod_source"))
        if (source->getIntAttribute ("source") < 4) // LFO 1 .. 4
            if (auto* destinations = source->getChildByName ("destinations"))
                for (auto* destination : destinations->getChildWithTagNameIterator ("destination"))
                    destination->setAttribute ("enabled", "0");
    return document;
}

// How the level of a held note moves.
struct HeldLevel
{
    double pulse = 0.0; // dB: 50 ms RMS every 25 ms over 1.2 .. 3.2 s, highest minus lowest about its trend
    bool dies = false;  // the note falls by more than 20 dB over those two seconds: no pulse to speak of
    double decay = 0.0; // dB: the RMS over 0.1 .. 0.3 s less that over 2.1 .. 2.3 s
};

HeldLevel heldLevel (const juce::AudioBuffer<float>& audio)
{
    const auto* left = audio.getReadPointer (0);
    const auto at = [] (double seconds) { return int (seconds * rate); };
    const auto levels = levelSeries (left + at (1.2), at (2.0), at (0.05), at (0.025));
    HeldLevel level;
    level.pulse = levelSwing (levels);
    level.dies = levels.front() - levels.back() > 20.0;
    level.decay = gainToDecibels (audio.getRMSLevel (0, at (0.1), at (0.2))) - gainToDecibels (audio.getRMSLevel (0, at (2.1), at (0.2)));
    return level;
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
        // The reverb's modulators take their seeds from std::rand: every
        // instrument here starts from the same ones, whatever ran before.
        std::srand (1);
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

    // Every corner of the grid plays the source at this index of the list of all sources.
    static void playOnly (CalveronAudioProcessor& processor, int index)
    {
        for (int slot = 1; slot <= 4; ++slot)
        {
            auto* model = processor.getValueTreeState()->getParameter ("model" + juce::String (slot));
            model->setValueNotifyingHost (model->convertTo0to1 (float (index)));
        }
    }
};

// What one preset did.
struct PresetSound
{
    juce::String name; // "<Category>/<Name>"
    bool pitched = true;
    double triadPeak = 0.0, chordPeak = 0.0, loudness = 0.0, centroid = 0.0;
    std::map<int, double> cents; // single note -> its deviation
    HeldLevel held;              // C4 held, without the effects and the LFOs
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
    table << "| preset | triad peak (dBFS) | chord peak (dBFS) | triad loudness (LUFS) | centroid (Hz) | C2 / C4 / C6 (cents) "
             "| held pulse (dB) | decay over 2 s (dB) |\n"
          << "|---|---:|---:|---:|---:|---|---:|---:|\n";
    for (const auto& s : sounds)
        table << "| " << s.name << " | " << juce::String (s.triadPeak, 1) << " | " << juce::String (s.chordPeak, 1) << " | "
              << juce::String (s.loudness, 1) << " | " << juce::String (juce::roundToInt (s.centroid)) << " | "
              << (s.pitched ? juce::String (s.cents.at (36), 1) + " / " + juce::String (s.cents.at (60), 1) + " / "
                                  + juce::String (s.cents.at (84), 1)
                            : juce::String ("unpitched"))
              << " | " << (s.held.dies ? juce::String ("dies") : juce::String (s.held.pulse, 1)) << " | "
              << juce::String (s.held.decay, 1) << " |\n";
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
        // decibel or so: the highest of three starts, each held long enough
        // for a source's loop to come round twice.
        sound.chordPeak = -200.0;
        for (const std::uint16_t start : { startRandomState, std::uint16_t (0x5a5a), std::uint16_t (0xc0de) })
        {
            Prism::randomState.store (start);
            sound.chordPeak = std::max (sound.chordPeak, peakDecibels (play (*processor, sixteenNoteChord, 2.0, 2.2)));
        }
        // The single notes in an instrument of their own: where a preset's
        // LFOs stand when a note starts (they run on from note to note)
        // then does not hang on how long the chords above were held.
        auto plain = instrumentWith (file);
        switchEffectsOff (*plain);
        Prism::randomState.store (startRandomState);
        for (const int note : { 36, 60, 84 })
        {
            const double pitch = pitchOfNote (*plain, note);
            sound.cents[note] = pitch > 0.0 ? centsBetween (pitch, noteFrequency (note)) : 1200.0;
        }
        auto still = instrument();
        const auto document = withoutLfoRoutes (file);
        ASSERT_TRUE (document != nullptr && still->applyPreset (*document)) << sound.name;
        switchEffectsOff (*still);
        Prism::randomState.store (startRandomState);
        sound.held = heldLevel (play (*still, { 60 }, 3.2, 3.2));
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
        // A lead holds its level; a tine dies away while held.
        if (sound.name == "Leads/Bright Saw")
        {
            EXPECT_FALSE (sound.held.dies);
            EXPECT_LE (sound.held.pulse, 4.0);
        }
        if (sound.name == "Keyboards/Tine Piano")
        {
            EXPECT_GE (sound.held.decay, 10.0);
        }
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

// One factory source played alone at its own note, held without the
// effects.
struct SourceSound
{
    juce::String name; // its path text, "/<Category>/<Name>"
    bool looped = false;
    std::map<int, double> cents; // partial 1, 2, 3 -> its distance from k x the note (partials not present left out)
    double pulse = 0.0;          // dB, as for a held preset note
};

// What a source's set file says of it: its note and its loop.
struct SourceHeader
{
    int note = -1;
    bool looped = false;
    double loopSeconds = 0.0; // the frames the loop plays, end included
};

SourceHeader headerOf (const juce::File& file)
{
    Prism::WavSet set;
    auto stream = Prism::GenericIn::open_path (file.getFullPathName().toStdString());
    if (stream == nullptr || set.load (stream.get()) != Prism::FileStatus::Ok || set.waves.empty() || set.waves[0].audio == nullptr)
        return {};
    const auto& model = *set.waves[0].audio;
    return { set.waves[0].midi_note, model.loop_type != Prism::Audio::LoopNone,
             (model.loop_end - model.loop_start + 1) * double (model.frame_step_ms) / 1000.0 };
}

void writeSourceTable (const std::vector<SourceSound>& sounds)
{
    const auto cell = [] (const SourceSound& s, int k) {
        return s.cents.count (k) != 0 ? juce::String (s.cents.at (k), 1) : juce::String ("-");
    };
    juce::String table;
    table << "| source | fundamental (cents) | 2nd partial (cents) | 3rd partial (cents) | held pulse (dB) |\n"
          << "|---|---:|---:|---:|---:|\n";
    for (const auto& s : sounds)
        table << "| " << s.name << " | " << cell (s, 1) << " | " << cell (s, 2) << " | " << cell (s, 3) << " | "
              << (s.looped ? juce::String (s.pulse, 1) : juce::String ("one shot")) << " |\n";
    juce::File (VESSIK_BANK_TABLE).getSiblingFile ("factory-sources.md").replaceWithText (table);
}

// Each pitched source at its own note: the fundamental within 1.5 cents of
// it, the second and third partials, where the source has them (within
// 30 dB of the fundamental) and is harmonic, within 1.5 cents of twice and
// three times the note. A one-shot source is measured over its first
// second, a looped one over four seconds after its attack, four periods of
// a loop of one second or two of two (a unison's partials sway in pitch as
// their copies beat, about their centre). A looped source's level moves by
// 4 dB at most about its trend (a unison whose beats line up pulses),
// unless it moves by design; and its loop plays whole seconds, the period
// the sources repeat in (a frame more stumbles once a pass).
TEST_F(FactoryBank, EverySourceIsInTuneHarmonicAndSteadyAtItsOwnNote)
{
    auto processor = instrument();
    switchEffectsOff (*processor);
    const auto files = vost::PresetManager::getAllSourceFiles (false);
    std::vector<SourceSound> sounds;
    for (int index = 0; index < files.size(); ++index)
    {
        SourceSound sound;
        sound.name = vost::getSourcePathText (files[index]);
        SCOPED_TRACE (sound.name);
        const auto header = headerOf (files[index]);
        const int note = header.note;
        const bool looped = header.looped;
        ASSERT_GE (note, 0);
        sound.looped = looped;
        if (looped)
        {
            EXPECT_GE (header.loopSeconds, 1.0);
            EXPECT_NEAR (header.loopSeconds, std::round (header.loopSeconds), 1e-6);
        }
        playOnly (*processor, index);
        Prism::randomState.store (startRandomState);
        const auto audio = play (*processor, { note }, looped ? 5.2 : 1.2, looped ? 5.2 : 1.2);
        if (looped)
            sound.pulse = heldLevel (audio).pulse;
        if (unpitchedSources.count (sound.name) == 0)
        {
            const auto spectrum = looped ? fineSpectrum (audio.getReadPointer (0) + int (1.2 * rate), int (4.0 * rate), rate,
                                                         SpectrumWindow::sine)
                                         : fineSpectrum (audio.getReadPointer (0) + int (0.2 * rate), int (1.0 * rate), rate);
            const auto fundamental = partialNear (spectrum, noteFrequency (note), 1);
            for (const int k : { 1, 2, 3 })
            {
                const auto partial = partialNear (spectrum, noteFrequency (note), k);
                if (k == 1 || (inharmonicSources.count (sound.name) == 0 && partial.power > fundamental.power * 1e-3))
                    sound.cents[k] = centsBetween (partial.frequency, k * noteFrequency (note));
            }
        }
        sounds.push_back (sound);
    }
    ASSERT_GE (sounds.size(), 20u);
    writeSourceTable (sounds);
    for (const auto& sound : sounds)
    {
        SCOPED_TRACE (sound.name);
        for (const auto& [k, cents] : sound.cents)
            EXPECT_NEAR (cents, 0.0, 1.5) << "partial " << k;
        if (sound.looped && movingSources.count (sound.name) == 0)
        {
            EXPECT_LE (sound.pulse, 4.0);
        }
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
    playOnly (*processor, index);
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
