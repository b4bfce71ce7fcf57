// What a listener hears from the whole synth: pitch, level, silence after a
// release, no runaway with every voice playing, and the same sound whatever
// the host's block size.

#include "tests/synth/SynthTestRig.h"

#include "tests/engine/listening.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace
{

using vost::test::noteOff;
using vost::test::noteOn;
using vost::test::SynthRig;
using vost::test::TimedMidi;

constexpr double rate = 48000.0;

double frequencyOf (const std::vector<float>& x, int from, int count)
{
    return listening::frequency (x.data() + from, static_cast<std::size_t> (count), rate);
}

double levelOf (const std::vector<float>& x, int from, int count)
{
    return listening::rms_db (x.data() + from, static_cast<std::size_t> (count));
}

TEST (SynthRender, Note69SoundsAt440Hz)
{
    SynthRig rig;
    const auto out = rig.play ({ { 0, noteOn (1, 69) } }, 48000, 512);
    EXPECT_NEAR (frequencyOf (out.left, 24000, 24000), 440.0, 0.2);
    EXPECT_NEAR (frequencyOf (out.right, 24000, 24000), 440.0, 0.2);
    EXPECT_GT (levelOf (out.left, 24000, 24000), -40.0);
}

TEST (SynthRender, AnEncodedRecordingPlaysAtTheNotesPitch)
{
    // A second of a 220 Hz tone with two overtones, encoded the way the
    // sample editor does (pitch detected), played as note 69 from the grid
    // corner that "vector y" 0 selects ("model2").
    SynthRig rig;
    std::vector<float> samples (44100);
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const double phase = 2.0 * M_PI * 220.0 * static_cast<double> (i) / 44100.0;
        samples[i] = static_cast<float> (0.5 * std::sin (phase) + 0.1 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase));
    }
    const std::string path = (vost::PresetManager::getUserSourcesPath() + "Tone.tvset").toStdString();
    juce::File (path).getParentDirectory().createDirectory();
    int note = -2;
    testing::internal::CaptureStdout(); // the pitch detection reports what it found
    const auto result = Prism::MorphKit::encode_wav_set (samples, 1, 16, 0, static_cast<int> (samples.size()) - 1, 44100.0f, 0,
                                                         -1, -1, false, nullptr, true, "Tone", path, &note, {});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE (result.ok()) << result.message;
    EXPECT_EQ (note, 57);

    rig.synth->getInstrument().getEngine().set_source (2, "sources/Tone.tvset");
    const auto out = rig.play ({ { 0, noteOn (1, 69) } }, 24000, 512);
    EXPECT_NEAR (frequencyOf (out.left, 9600, 14400), 440.0, 0.5);
    EXPECT_GT (levelOf (out.left, 9600, 14400), -40.0);
}

TEST (SynthRender, CoarseTuneTransposesTheNextNote)
{
    SynthRig rig;
    rig.synth->setCoarseTune (12.0f);
    const auto out = rig.play ({ { 0, noteOn (1, 57) } }, 24000, 512);
    EXPECT_NEAR (frequencyOf (out.left, 12000, 12000), 440.0, 0.3);
}

TEST (SynthRender, SixteenNotesStayFiniteAndBelowTheCeiling)
{
    SynthRig rig;
    rig.useFourSources();
    std::vector<TimedMidi> events;
    for (int i = 0; i < 16; ++i)
        events.push_back ({ i * 37, noteOn (1 + i % 4, 36 + 5 * i, 127) });
    const auto out = rig.play (events, 96000, 256);

    EXPECT_TRUE (listening::all_finite (out.left));
    EXPECT_TRUE (listening::all_finite (out.right));
    EXPECT_EQ (rig.bank().getActiveVoices().size(), 16u);
    // The limiter follows an envelope (it is no brick wall): past the first
    // 50 ms a chord this loud overshoots full scale only on rare crests,
    // by less than 1 dB, and settles around its ceiling of 0.8.
    float peak = 0.0f;
    int beyondFullScale = 0;
    for (std::size_t i = 2400; i < out.left.size(); ++i)
        for (float x : { out.left[i], out.right[i] })
        {
            peak = std::max (peak, std::abs (x));
            beyondFullScale += std::abs (x) > 1.0f ? 1 : 0;
        }
    EXPECT_LT (peak, 1.12f);
    EXPECT_LT (beyondFullScale, 20); // of 187200 samples
    EXPECT_GT (levelOf (out.left, 48000, 48000), -30.0);
}

TEST (SynthRender, QuietPassagesDoNotSlowTheRenderDown)
{
    // Subnormal numbers in a filter or delay state make every operation on
    // them many times slower. Render a loud passage and its fading tail and
    // compare the cost of the two halves.
    SynthRig rig (rate, 256);
    rig.useFourSources();
    rig.host.setPlainValue ("MFX_DLY mix", 0.5f);
    rig.host.setPlainValue ("MFX_CHR mix", 0.5f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    for (int i = 0; i < 16; ++i)
        midi.addEvent (noteOn (1, 40 + 3 * i), 0);

    const auto timeBlocks = [&] (int blocks) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            rig.renderBlock (buffer, midi);
            midi.clear();
        }
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    const double loud = timeBlocks (400);
    for (int i = 0; i < 16; ++i)
        midi.addEvent (noteOff (1, 40 + 3 * i), 0);
    timeBlocks (200);
    const double tail = timeBlocks (400);
    // The tail runs the effects only; it must never cost more than the
    // loud part, which also ran 16 voices.
    EXPECT_LT (tail, loud);
}

TEST (SynthRender, ReleaseEndsInSilence)
{
    // The default chain: the plate reverb's tail follows the voice's release
    // and dies away within a few seconds.
    SynthRig rig;
    rig.host.setPlainValue ("EG1 release", 50.0f);
    const auto out = rig.play ({ { 0, noteOn (1, 60) }, { 9600, noteOff (1, 60) } }, 4 * 48000, 512);
    EXPECT_GT (levelOf (out.left, 4800, 4800), -40.0);
    EXPECT_TRUE (rig.bank().getActiveVoices().empty());
    double previous = 0.0;
    for (int second = 1; second < 4; ++second)
    {
        const double level = levelOf (out.left, second * 48000, 48000);
        EXPECT_LT (level, previous - 10.0) << "second " << second;
        previous = level;
    }
    EXPECT_LT (previous, -95.0);
}

TEST (SynthRender, HostBlockSizeChangesNeitherPitchNorLevel)
{
    // A note's sustain and release, then an attack at an odd sample.
    const std::vector<TimedMidi> events { { 0, noteOn (1, 69) }, { 14000, noteOff (1, 69) }, { 30011, noteOn (1, 64) } };
    struct Measure
    {
        double sustain, release, attack, pitch;
    };
    const auto measure = [&events] (int hostBlock) {
        SynthRig rig;
        rig.host.setPlainValue ("EG1 attack", 30.0f);
        rig.host.setPlainValue ("EG1 release", 300.0f);
        const auto out = rig.play (events, 48000, hostBlock);
        return Measure { levelOf (out.left, 4800, 7200), levelOf (out.left, 14000 + 2400, 4800),
                         levelOf (out.left, 30011 + 480, 720), frequencyOf (out.left, 36000, 12000) };
    };

    const auto reference = measure (512);
    EXPECT_NEAR (reference.pitch, 329.63, 0.2);
    for (int hostBlock : { 16, 128, 1024, 4096 })
    {
        const auto m = measure (hostBlock);
        EXPECT_NEAR (m.sustain, reference.sustain, 0.1) << "block " << hostBlock;
        EXPECT_NEAR (m.release, reference.release, 0.1) << "block " << hostBlock;
        EXPECT_NEAR (m.attack, reference.attack, 0.1) << "block " << hostBlock;
        EXPECT_NEAR (m.pitch, reference.pitch, 0.05) << "block " << hostBlock;
    }
}

TEST (SynthRender, GlideTakesItsTimeWhateverTheBlockSize)
{
    const auto pitchMidGlide = [] (int hostBlock) {
        SynthRig rig;
        rig.synth->setPolyphony (0.0f);
        rig.synth->setPortamentoTime (200.0f);
        rig.synth->setPortamentoControl (1.0f);
        const auto out = rig.play ({ { 0, noteOn (1, 57) }, { 4800, noteOn (1, 69) } }, 24000, hostBlock);
        return std::array<double, 3> { frequencyOf (out.left, 4800 + 4320, 960), frequencyOf (out.left, 19200, 4800),
                                       frequencyOf (out.left, 2400, 2400) };
    };

    const auto fine = pitchMidGlide (16);
    const auto coarse = pitchMidGlide (1024);
    EXPECT_NEAR (fine[2], 220.0, 0.5);            // before the glide
    EXPECT_NEAR (fine[1], 440.0, 0.5);            // after it
    EXPECT_GT (fine[0], 260.0);                   // halfway (100 ms): about 311 Hz
    EXPECT_LT (fine[0], 370.0);
    EXPECT_NEAR (coarse[0], fine[0], fine[0] * 0.03);
}

// A note that starts on a voice that still sounds (here the one voice of
// mono mode, without legato) fades the old note out over a few milliseconds
// under its own start, instead of cutting it off: no sample steps further
// than the old note's own steepest step, at any host block size and rate,
// and the old note is gone 5 ms later.
TEST (SynthRender, ANoteOnASoundingVoiceFadesTheOldNoteOut)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        const int ms = static_cast<int> (sampleRate / 1000.0);
        const int restart = 187 * ms + 7; // inside a block
        const auto render = [&] (int hostBlock) {
            SynthRig rig (sampleRate, 512);
            rig.bypassEffects();
            rig.synth->setPolyphony (0.0f);
            return rig.play ({ { 0, noteOn (1, 57) }, { restart, noteOn (1, 81) } }, restart + 90 * ms, hostBlock).left;
        };
        const auto steepest = [] (const std::vector<float>& x, int from, int to) {
            float step = 0.0f;
            for (int i = from; i < to; ++i)
                step = std::max (step, std::abs (x[static_cast<std::size_t> (i)] - x[static_cast<std::size_t> (i - 1)]));
            return step;
        };

        const auto out = render (32);
        const float before = steepest (out, restart - 20 * ms, restart);
        ASSERT_GT (before, 1.0e-3f) << "the old note sounds";
        EXPECT_LE (steepest (out, restart, restart + 2 * ms), before) << sampleRate << " Hz";
        // Then the old note is gone: 220 Hz at least 40 dB down on before.
        const auto at220 = [&out, sampleRate, ms] (int from) {
            return listening::amplitude_at (out.data() + from, static_cast<std::size_t> (40 * ms), 220.0, sampleRate);
        };
        EXPECT_LT (at220 (restart + 6 * ms), 0.01 * at220 (restart - 40 * ms)) << sampleRate << " Hz";

        const auto coarse = render (4096);
        for (int i = restart - ms; i < restart + 10 * ms; ++i)
            ASSERT_NEAR (coarse[static_cast<std::size_t> (i)], out[static_cast<std::size_t> (i)], 1.0e-6f) << "sample " << i;
    }
}

TEST (SynthRender, SoloOfASourceSilencesIt)
{
    // "morph linear" On at "vector y" 0 plays the corner of "model2" alone.
    SynthRig rig;
    rig.synth->setSourceSolo (1, 1.0f);
    const auto silent = rig.play ({ { 0, noteOn (1, 69) } }, 9600, 512);
    EXPECT_LT (levelOf (silent.left, 4800, 4800), -90.0);

    rig.synth->setSourceSolo (1, 0.0f);
    const auto heard = rig.play ({ { 0, noteOn (1, 69) } }, 9600, 512);
    EXPECT_GT (levelOf (heard.left, 4800, 4800), -40.0);
}

TEST (SynthRender, PitchModulationIsLimitedToTheHighestNote)
{
    // Note 100 bent up by 96 semitones (the default routes send the bend to
    // "Pitch") would ask for 675 kHz: the voice plays 12543.85 Hz instead.
    SynthRig rig;
    rig.synth->setBendUp (96.0f);
    rig.bypassEffects();
    const auto out = rig.play ({ { 0, juce::MidiMessage::pitchWheel (1, 16383) }, { 0, noteOn (1, 100) } }, 24000, 512);
    EXPECT_TRUE (listening::all_finite (out.left));
    EXPECT_NEAR (frequencyOf (out.left, 12000, 12000), vost::SynthVoice::maximumFrequency, 5.0);
}

TEST (SynthRender, VcaPanModulatedFullyRightLeavesTheLeftSilent)
{
    // The bend row (semitones, not shaped) sent to "VCA Pan" alone: a full
    // bend up saturates the pan at +1.
    SynthRig rig;
    rig.bypassEffects();
    auto rows = rig.synth->getModulationSources();
    rows[vost::sourcePitchBend].destinations = { { vost::destinationVcaPan, 1.0, true, true } };
    rig.synth->setModulationSources (rows);

    const auto out = rig.play ({ { 0, juce::MidiMessage::pitchWheel (1, 16383) }, { 0, noteOn (1, 69) } }, 24000, 512);
    EXPECT_EQ (rig.bank().getVoice (15).getMatrix().destinationValues[vost::destinationVcaPan], 1.0);
    EXPECT_LT (levelOf (out.left, 12000, 12000), -100.0);
    EXPECT_GT (levelOf (out.right, 12000, 12000), -40.0);
}

struct MorphCase
{
    float vectorY;
    float x, y;
};

class MorphLinear : public ::testing::TestWithParam<MorphCase>
{
};

TEST_P (MorphLinear, WalksTheGridsEdgesWithOneValue)
{
    SynthRig rig;
    rig.synth->setVectorY (GetParam().vectorY);
    rig.play ({ { 0, noteOn (1, 69) } }, 1024, 512);
    const auto& voice = rig.bank().getVoice (15);
    EXPECT_NEAR (voice.displayX.load(), GetParam().x, 1e-3);
    EXPECT_NEAR (voice.displayY.load(), GetParam().y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Positions, MorphLinear,
                          ::testing::Values (MorphCase { 0.0f, 0.0f, 0.0f }, MorphCase { 0.2f, 0.6061f, 0.0f },
                                             MorphCase { 0.5f, 1.0f, 0.5152f }, MorphCase { 1.0f, 0.0f, 1.0f }),
                          [] (const ::testing::TestParamInfo<MorphCase>& c) { return vost::test::caseName ("vector_y", c.param.vectorY); });

TEST (SynthRender, MasterPanAndLevelShapeTheOutput)
{
    SynthRig rig;
    rig.synth->setMasterPan (-1.0);
    rig.synth->setMasterLevel (-6.0f);
    const auto out = rig.play ({ { 0, noteOn (1, 69) } }, 24000, 512);
    EXPECT_LT (levelOf (out.right, 12000, 12000), -100.0);

    SynthRig centred;
    const auto reference = centred.play ({ { 0, noteOn (1, 69) } }, 24000, 512);
    // Full left is +3 dB over the centre (gain 1 against 0.7078), less 6 dB of level.
    EXPECT_NEAR (levelOf (out.left, 12000, 12000) - levelOf (reference.left, 12000, 12000), 3.0 - 6.0, 0.1);
}

} // namespace
