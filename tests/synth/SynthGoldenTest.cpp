// Golden renders: short passages through the whole synth, compared with
// references stored in tests/data/golden/. They guard the sound while the
// rendering code is reorganised for speed: a change must keep every passage
// within its tolerance (the difference at least 100 dB below the signal),
// which no listener can hear.
//
// Regenerating the references, on purpose only (after a change that is meant
// to alter the sound):
//
//     VESSIK_REGENERATE_GOLDEN=1 build/tests/synth/synth_tests --gtest_filter='Golden*'
//
// A reference holds the left and right channels interleaved as little-endian
// 32-bit floats, 48 kHz.

#include "tests/synth/SynthTestRig.h"

#include "tests/engine/listening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace
{

using vost::test::noteOff;
using vost::test::noteOn;
using vost::test::StereoOutput;
using vost::test::SynthRig;
using vost::test::TimedMidi;
using Curve = vost::Synth::Curve;

constexpr int hostBlock = 128;
// The difference may not exceed the signal's energy less this (dB).
constexpr double toleranceDb = -100.0;

std::string goldenPath (const std::string& name)
{
    return std::string (VESSIK_TEST_DATA_DIR) + "/golden/" + name + ".f32";
}

bool regenerating()
{
    const char* value = std::getenv ("VESSIK_REGENERATE_GOLDEN");
    // Unset, empty and exactly 0 mean off; any other text, even "no", turns regeneration on.
    return value != nullptr && *value != '\0' && std::strcmp (value, "0") != 0;
}

// The right channel is read at the left channel's indices, so it must be at least as long. A
// passage of 9600 samples gives 19200 floats, or 76800 bytes on disk.
std::vector<float> interleave (const StereoOutput& out)
{
    std::vector<float> samples;
    samples.reserve (2 * out.left.size());
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        samples.push_back (out.left[i]);
        samples.push_back (out.right[i]);
    }
    return samples;
}

void write (const std::string& path, const std::vector<float>& samples)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (samples.data()), static_cast<std::streamsize> (samples.size() * sizeof (float)));
    // A file that failed to open leaves the stream bad, so this catches that as well as a failed
    // write. ASSERT_TRUE needs a void function, and its failure leaves only this one.
    ASSERT_TRUE (file.good()) << path;
}

std::vector<float> read (const std::string& path)
{
    // A file that cannot be opened yields no bytes and so an empty vector; the size check in the
    // test turns that into a failure.
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

// Notes 0 .. 3 of a chord on channels 1 .. 4, started 37 samples apart.
std::vector<TimedMidi> chord (std::initializer_list<int> notes, int releaseAt)
{
    std::vector<TimedMidi> events;
    int k = 0;
    for (int note : notes)
    {
        // Velocities climb 90, 98, 106, 114; a sixth note would reach 130, past MIDI's 127. Each
        // release follows its own start in the list, so the events are not sorted by time.
        events.push_back ({ 37 * k, noteOn (1 + k % 4, note, 90 + 8 * k) });
        // Zero leaves the notes held to the end of the passage.
        if (releaseAt > 0)
            events.push_back ({ releaseAt + 53 * k, noteOff (1 + k % 4, note) });
        ++k;
    }
    return events;
}

// Curves of every kind a segment can have: rising and falling, straight,
// bending either way, held, and a jump between segments.
Curve lfoShape (int lfo)
{
    switch (lfo)
    {
        case 0: return { { 0.0f, 1.0f, 0.0f, 100.0f }, { 1.0f, 0.0f, 0.0f, 100.0f } };                       // triangle
        case 1: return { { 1.0f, 1.0f, 0.0f, 100.0f }, { 0.0f, 0.0f, 0.0f, 100.0f } };                       // square
        case 2: return { { 0.0f, 1.0f, 3.0f, 150.0f }, { 1.0f, 0.2f, -4.0f, 50.0f } };                       // bent ramps
        // Each entry reads as start, end, bend and length. The flat last segment carries a bend
        // too, and the value jumps from 0 to 0.3 before it and from 0.3 to 0.5 when the shape
        // repeats.
        default: return { { 0.5f, 1.0f, 2.0f, 97.0f }, { 1.0f, 0.0f, -2.0f, 110.0f }, { 0.3f, 0.3f, 5.0f, 60.0f } }; // with a flat step
    }
}

Curve envelopeShape (int envelope)
{
    // Envelopes 0 and 2 get 3, envelopes 1 and 3 get -3. The second segment takes the opposite
    // sign, so each envelope contains both bends.
    const float bend = envelope % 2 == 0 ? 3.0f : -3.0f;
    return { { 0.0f, 1.0f, bend, 71.0f }, { 1.0f, 0.5f, -bend, 39.0f }, { 0.5f, 0.5f, 0.0f, -1.0f }, { 0.5f, 0.0f, bend, 56.0f } };
}

void setEnvelopeTimes (SynthRig& rig, float attack, float decay, float sustain, float release)
{
    for (int i = 1; i <= 4; ++i)
    {
        const juce::String prefix = "EG" + juce::String (i);
        // Only the attack is scaled: 15 becomes 15, 30, 45 and 60 for EG1 to EG4, which keeps the
        // four envelopes apart.
        rig.host.setPlainValue (prefix + " attack", attack * static_cast<float> (i));
        rig.host.setPlainValue (prefix + " decay", decay);
        rig.host.setPlainValue (prefix + " sustain", sustain);
        rig.host.setPlainValue (prefix + " release", release);
    }
}

// Every row but the random one (its generator is shared by the whole process,
// so its values depend on what ran before) routed to four destinations.
vost::ModulationMatrix::SourceRows everyRowRouted()
{
    auto rows = vost::ModulationMatrix::makeDefaultSources();
    // Rows from sourceOtherController on, like the skipped random row, stay as makeDefaultSources
    // built them.
    for (int row = 0; row < vost::sourceOtherController; ++row)
    {
        if (row == vost::sourceRandom)
            continue;
        auto& routes = rows[static_cast<std::size_t> (row)].destinations;
        routes.clear();
        for (int k = 0; k < 4; ++k)
        {
            // Spread over every destination; the first route keeps the VCA open.
            const int destination = k == 0 ? vost::destinationVcaLevel : 1 + (row * 4 + k) % 62;
            // Destinations stay within 1 to 62 and wrap: row 0 gets 2, 3 and 4, while a row 15
            // would get 62, 1 and 2. Their amounts are -0.15, 0.15 and -0.15, against 0.5 for the
            // VCA route.
            routes.push_back ({ destination, k == 0 ? 0.5 : 0.15 * (k % 2 == 0 ? 1 : -1), true, true });
        }
    }
    return rows;
}

struct Passage
{
    std::vector<TimedMidi> events;
    // In samples: 9600 is 0.2 s at the rig's 48 kHz.
    int length;
};

// Controllers and bends spread over a passage, for the rows that read them.
void addPerformance (std::vector<TimedMidi>& events, int length)
{
    // A passage of 9600 samples gets 15 rounds. The small offsets differ per message, so no two
    // changes in a round share a sample.
    for (int t = 0, k = 0; t < length; t += 640, ++k)
    {
        // Steps of 37 wrap within 0 to 127: k = 3 gives 111, k = 4 gives 148 - 128 = 20.
        const int value = (k * 37) % 128;
        events.push_back ({ t + 5, juce::MidiMessage::controllerEvent (1, 1, value) });
        events.push_back ({ t + 11, juce::MidiMessage::controllerEvent (1, 11, 127 - value) });
        events.push_back ({ t + 17, juce::MidiMessage::controllerEvent (1, 74, value / 2) });
        events.push_back ({ t + 23, juce::MidiMessage::controllerEvent (1, 14 + k % 4, value) });
        events.push_back ({ t + 29, juce::MidiMessage::channelPressureChange (1, value) });
        events.push_back ({ t + 31, juce::MidiMessage::aftertouchChange (1, 60, 127 - value) });
        // The bend alternates around the centre and widens by 40 a round: k = 13 gives 7672 and k
        // = 14 gives 8752. It would leave the 14-bit range only from k = 205 on.
        events.push_back ({ t + 41, juce::MidiMessage::pitchWheel (1, 8192 + (k % 2 == 0 ? 1 : -1) * 40 * k) });
    }
}

struct GoldenCase
{
    // Used as the reference's file name and as the test name, so renaming a case means renaming
    // its file, and only letters, digits and underscores fit.
    const char* name;
    std::function<Passage (SynthRig&)> setUp;
};

const GoldenCase goldenCases[] = {
    { "default_state",
      [] (SynthRig&) {
          return Passage { chord ({ 60, 64, 67 }, 6000), 9600 };
      } },
    { "every_row_every_shape",
      [] (SynthRig& rig) {
          rig.bypassEffects();
          rig.useFourSources();
          rig.synth->setModulationSources (everyRowRouted());
          for (int i = 0; i < 4; ++i)
          {
              rig.synth->setLfoCurve (i, lfoShape (i));
              rig.synth->setEnvelopeCurve (i, envelopeShape (i), 0, 48000.0);
              rig.host.setPlainValue ("LFO" + juce::String (i + 1) + " freq", 0.55f + 0.1f * static_cast<float> (i));
          }
          setEnvelopeTimes (rig, 15.0f, 40.0f, 0.6f, 30.0f);
          Passage passage { chord ({ 48, 55, 62, 69 }, 6400), 9600 };
          addPerformance (passage.events, passage.length);
          return passage;
      } },
    { "two_pole_filter",
      [] (SynthRig& rig) {
          rig.bypassEffects();
          rig.useFourSources();
          rig.host.setPlainValue ("FLT1 4pole", 0.0f);
          rig.host.setPlainValue ("FLT1 cutoff", 0.45f);
          rig.host.setPlainValue ("FLT1 res", 0.8f);
          // A working copy: the edits below replace the destination lists of single rows, the
          // other rows keep theirs, and the set goes back to the synth through
          // setModulationSources.
          auto rows = rig.synth->getModulationSources();
          rows[vost::sourceLfo1].destinations = { { vost::destinationFilterCutoff, 0.4, true, true } };
          rows[vost::sourceEg2].destinations = { { vost::destinationFilterCutoff, 0.5, true, true },
                                                 { vost::destinationFilterResonance, -0.3, true, true } };
          rows[vost::sourceModWheel].destinations = { { vost::destinationFilterMulti, 1.0, true, true } };
          rig.synth->setModulationSources (rows);
          rig.host.setPlainValue ("LFO1 freq", 0.7f);
          setEnvelopeTimes (rig, 10.0f, 60.0f, 0.4f, 30.0f);
          Passage passage { chord ({ 40, 52, 59, 64 }, 6400), 9600 };
          // Controller 1 feeds the mod wheel row with eight values: 0 to 120 in steps of 30, then
          // 150 - 128 = 22, 52 and 82.
          for (int t = 0, k = 0; t < passage.length; t += 1200, ++k)
              passage.events.push_back ({ t + 3, juce::MidiMessage::controllerEvent (1, 1, (k * 30) % 128) });
          return passage;
      } },
    { "four_pole_filter",
      [] (SynthRig& rig) {
          rig.bypassEffects();
          rig.useFourSources();
          rig.host.setPlainValue ("FLT1 4pole", 1.0f);
          rig.host.setPlainValue ("FLT1 cutoff", 0.4f);
          rig.host.setPlainValue ("FLT1 res", 0.85f);
          auto rows = rig.synth->getModulationSources();
          rows[vost::sourceLfo2].destinations = { { vost::destinationFilterCutoff, 0.5, true, true },
                                                  { vost::destinationFilterResonance, 0.2, true, true } };
          rows[vost::sourceEg3].destinations = { { vost::destinationFilterCutoff, -0.4, true, true } };
          rig.synth->setModulationSources (rows);
          rig.host.setPlainValue ("LFO2 freq", 0.65f);
          setEnvelopeTimes (rig, 8.0f, 50.0f, 0.5f, 30.0f);
          return Passage { chord ({ 36, 48, 55, 67 }, 6400), 9600 };
      } },
    { "glide_and_bend",
      [] (SynthRig& rig) {
          rig.bypassEffects();
          rig.synth->setPolyphony (0.0f);
          rig.synth->setPortamentoTime (40.0f);
          rig.synth->setPortamentoControl (1.0f);
          rig.synth->setBendUp (7.0f);
          rig.synth->setBendDown (12.0f);
          // No note-offs: each key is still down when the next one arrives, 2400 samples (50 ms)
          // later.
          std::vector<TimedMidi> events { { 0, noteOn (1, 57) }, { 2400, noteOn (1, 69) }, { 4800, noteOn (1, 64) } };
          // k % 7 - 3 runs from -3 to 3, so the wheel moves between 2792 and 13592, inside the
          // clamp's limits. Both bend directions are used, each with its own range, 7 up and 12
          // down.
          for (int t = 3000, k = 0; t < 9600; t += 256, ++k)
              events.push_back ({ t, juce::MidiMessage::pitchWheel (1, std::clamp (8192 + 1800 * (k % 7 - 3), 0, 16383)) });
          return Passage { events, 9600 };
      } },
    { "morph_sweep",
      [] (SynthRig& rig) {
          rig.bypassEffects();
          rig.useFourSources();
          auto rows = rig.synth->getModulationSources();
          rows[vost::sourceLfo1].destinations = { { vost::destinationMorphVectorX, 1.0, true, true } };
          rows[vost::sourceLfo2].destinations = { { vost::destinationMorphVectorY, 1.0, true, true } };
          rows[vost::sourceEg2].destinations = { { vost::destinationSourceAVol, -0.6, true, true },
                                                 { vost::destinationSourceCVol, 0.4, true, true } };
          rig.synth->setModulationSources (rows);
          rig.host.setPlainValue ("LFO1 freq", 0.6f);
          rig.host.setPlainValue ("LFO2 freq", 0.5f);
          rig.synth->setSourceLevel (1, -6.0f);
          rig.synth->setSourceLevel (3, 3.0f);
          setEnvelopeTimes (rig, 5.0f, 80.0f, 0.3f, 30.0f);
          return Passage { chord ({ 45, 57, 64, 72 }, 0), 12000 };
      } },
    { "effects_with_plate",
      [] (SynthRig& rig) {
          // No bypassEffects here, since the effects are what this passage is about. The chord
          // starts to release at 4800, which leaves about 7200 samples for their tails.
          rig.useFourSources();
          for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_RVB enable" })
              rig.host.setPlainValue (enable, 1.0f);
          rig.host.setPlainValue ("MFX_DS mix", 0.6f);
          rig.host.setPlainValue ("MFX_DS mode", 3.0f);
          rig.host.setPlainValue ("MFX_CHR mix", 0.5f);
          rig.host.setPlainValue ("MFX_DLY mix", 0.4f);
          rig.host.setPlainValue ("MFX_RVB mix", 0.5f);
          rig.host.setPlainValue ("MFX reverb type", 0.0f);
          return Passage { chord ({ 50, 57, 62, 66 }, 4800), 12000 };
      } },
    { "effects_with_mist",
      [] (SynthRig& rig) {
          rig.useFourSources();
          for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_RVB enable", "MFX_SHM enable" })
              rig.host.setPlainValue (enable, 1.0f);
          rig.host.setPlainValue ("MFX_DS mix", 0.4f);
          rig.host.setPlainValue ("MFX_DS mode", 7.0f);
          rig.host.setPlainValue ("MFX_CHR mix", 0.3f);
          rig.host.setPlainValue ("MFX_DLY mix", 0.3f);
          rig.host.setPlainValue ("MFX_SHM mix", 0.6f);
          rig.host.setPlainValue ("MFX reverb type", 0.75f);
          return Passage { chord ({ 50, 57, 62, 66 }, 4800), 12000 };
      } },
    { "arpeggiator",
      [] (SynthRig& rig) {
          rig.bypassEffects();
          // At 240 beats a minute a beat lasts 0.25 s, the whole 12000 samples of the passage. The
          // chord is not released, so its keys stay down throughout.
          rig.synth->setBpm (240.0);
          rig.host.setPlainValue ("ARP enabled", 1.0f);
          rig.host.setPlainValue ("EG1 release", 20.0f);
          return Passage { chord ({ 60, 63, 67 }, 0), 12000 };
      } },
};

class Golden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P (Golden, RenderMatchesItsReference)
{
    // A fresh rig per passage keeps one case's settings out of the next.
    SynthRig rig (48000.0, hostBlock);
    const Passage passage = GetParam().setUp (rig);
    const auto rendered = interleave (rig.play (passage.events, passage.length, hostBlock));
    const std::string path = goldenPath (GetParam().name);
    // Regeneration writes before any comparison and then skips, so such a run is not reported as a
    // pass and no earlier reference has to exist.
    if (regenerating())
    {
        juce::File (path).getParentDirectory().createDirectory();
        write (path, rendered);
        GTEST_SKIP() << "wrote " << path;
    }

    // Needed for the comparison below: a NaN sample would make error NaN, "error > 0.0" false and
    // the difference minus infinity, which passes.
    ASSERT_TRUE (listening::all_finite (rendered));
    const auto reference = read (path);
    // Must come before the loop, which indexes both vectors by the rendered size.
    ASSERT_EQ (reference.size(), rendered.size()) << "missing or stale reference " << path;
    double signal = 0.0, error = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < rendered.size(); ++i)
    {
        const double difference = static_cast<double> (rendered[i]) - static_cast<double> (reference[i]);
        signal += static_cast<double> (reference[i]) * reference[i];
        error += difference * difference;
        largest = std::max (largest, std::abs (difference));
    }
    // A passage that renders silence would compare equal to anything silent.
    ASSERT_GT (signal / static_cast<double> (rendered.size()), 1e-6) << "the passage is (nearly) silent";
    // These are energies, hence 10 and not 20: -100 dB is an energy ratio of 1e-10, or 1e-5 in
    // amplitude. A signal of 200 with an error of 1e-8 gives about -103 dB and passes. Identical
    // renders bypass the logarithm of zero.
    const double differenceDb = error > 0.0 ? 10.0 * std::log10 (error / signal) : -std::numeric_limits<double>::infinity();
    EXPECT_LT (differenceDb, toleranceDb) << "largest difference " << largest;
    RecordProperty ("difference_db", std::to_string (differenceDb));
    if (error > 0.0)
        std::cout << GetParam().name << ": difference " << differenceDb << " dB, largest " << largest << "\n";
}

INSTANTIATE_TEST_SUITE_P (Passages, Golden, ::testing::ValuesIn (goldenCases),
                          [] (const ::testing::TestParamInfo<GoldenCase>& passage) { return std::string (passage.param.name); });

} // namespace
