// What the chain does through silence: its stages sleep once their tails
// have died away below -120 dBFS, so the output becomes exact silence, and
// they wake for the next note without a click or a change of sound; an
// effect that still holds something due (an echo) stays awake.

#include "tests/synth/SynthTestRig.h"

#include "tests/engine/listening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using vost::test::noteOff;
using vost::test::noteOn;
using vost::test::StereoOutput;
using vost::test::SynthRig;

constexpr int rate = 48000;

double levelOf (const std::vector<float>& x, int from, int count)
{
    return listening::rms_db (x.data() + from, static_cast<std::size_t> (count));
}

bool exactlySilent (const std::vector<float>& x, int from, int count)
{
    return std::all_of (x.begin() + from, x.begin() + from + count, [] (float v) { return v == 0.0f; });
}

// Every effect on, their tails long: chorus, delay with feedback, the plate.
void everyEffectOn (SynthRig& rig)
{
    rig.host.setPlainValue ("EG1 release", 50.0f);
    for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_RVB enable" })
        rig.host.setPlainValue (enable, 1.0f);
    rig.host.setPlainValue ("MFX_DS mix", 0.2f);
    rig.host.setPlainValue ("MFX_CHR mix", 0.5f);
    rig.host.setPlainValue ("MFX_DLY mix", 0.4f);
    rig.host.setPlainValue ("MFX_DLY feedback", 50.0f);
    rig.host.setPlainValue ("MFX_RVB mix", 0.4f);
}

// A note, a long silence, the same note again (14 s later).
constexpr int secondNote = 14 * rate;
StereoOutput noteSilenceNote (SynthRig& rig)
{
    return rig.play ({ { 0, noteOn (1, 69) }, { rate / 2, noteOff (1, 69) },
                       { secondNote, noteOn (1, 69) }, { secondNote + rate / 2, noteOff (1, 69) } },
                     secondNote + rate, 128);
}

TEST (SynthIdle, TailsDieIntoExactSilence)
{
    for (const float reverbType : { 0.0f, 1.0f }) // the plate, the mist
    {
        SCOPED_TRACE (reverbType == 0.0f ? "plate" : "mist");
        SynthRig rig;
        everyEffectOn (rig);
        rig.host.setPlainValue ("MFX reverb type", reverbType);
        const StereoOutput out = noteSilenceNote (rig);
        ASSERT_TRUE (listening::all_finite (out.left) && listening::all_finite (out.right));

        // The tails are heard after the release, then silence is exact:
        // nothing below -120 dBFS keeps the effects running.
        EXPECT_GT (levelOf (out.left, rate, rate / 2), -90.0);
        EXPECT_TRUE (exactlySilent (out.left, secondNote - 2 * rate, 2 * rate));
        EXPECT_TRUE (exactlySilent (out.right, secondNote - 2 * rate, 2 * rate));
        // And the next note wakes the chain.
        EXPECT_GT (levelOf (out.left, secondNote + 4800, rate / 4), -40.0);
    }
}

TEST (SynthIdle, TheNoteAfterSilenceSoundsAsTheFirstWithoutAClick)
{
    // Without the chorus and the plate, whose sweeps have moved on by the
    // second note and would move its pitch and stereo picture.
    SynthRig rig;
    everyEffectOn (rig);
    rig.host.setPlainValue ("MFX_CHR enable", 0.0f);
    rig.host.setPlainValue ("MFX_RVB enable", 0.0f);
    const StereoOutput out = noteSilenceNote (rig);
    ASSERT_TRUE (exactlySilent (out.left, secondNote - rate, rate));

    const int window = rate / 4;
    for (const auto* channel : { &out.left, &out.right })
    {
        EXPECT_NEAR (listening::frequency (channel->data() + secondNote + 4800, window, rate),
                     listening::frequency (channel->data() + 4800, window, rate), 0.5);
        EXPECT_NEAR (levelOf (*channel, secondNote + 4800, window), levelOf (*channel, 4800, window), 0.5);
        EXPECT_LE (listening::largest_step (channel->data() + secondNote, 480),
                   1.1 * listening::largest_step (channel->data(), 480) + 1.0e-5);
    }
}

TEST (SynthIdle, TheToneStageFallsSilentSoonAfterANoteEndsAbruptly)
{
    // A note cut off mid-cycle leaves the tone stage's 5 Hz high-pass a step
    // to ring out; it must not ring on by itself at a few hertz below
    // hearing, which would keep the stage awake for seconds.
    for (const float release : { 1.0f, 5.0f, 30.0f })
    {
        SCOPED_TRACE (release);
        SynthRig rig;
        rig.bypassEffects();
        rig.host.setPlainValue ("EG1 release", release);
        const int noteEnd = rate / 5;
        const StereoOutput out = rig.play ({ { 0, noteOn (1, 69) }, { noteEnd, noteOff (1, 69) } }, 3 * rate, 128);

        EXPECT_GT (levelOf (out.left, 0, noteEnd), -40.0);
        EXPECT_TRUE (exactlySilent (out.left, noteEnd + rate, 2 * rate - noteEnd));
        EXPECT_TRUE (exactlySilent (out.right, noteEnd + rate, 2 * rate - noteEnd));
    }
}

TEST (SynthIdle, AnEchoDueAfterALongQuietStretchStillSounds)
{
    // A short note and the delay's longest time: between the note and its
    // echo the output is silent for almost two seconds, yet the echo sounds.
    SynthRig rig;
    rig.bypassEffects();
    rig.host.setPlainValue ("EG1 release", 5.0f);
    rig.host.setPlainValue ("MFX_DLY enable", 1.0f);
    rig.host.setPlainValue ("MFX_DLY mix", 0.5f);
    rig.host.setPlainValue ("MFX_DLY feedback", 0.0f);
    rig.host.setPlainValue ("MFX_DLY delay left", 2000.0f);
    rig.host.setPlainValue ("MFX_DLY delay right", 2000.0f);
    const StereoOutput out = rig.play ({ { 0, noteOn (1, 69) }, { rate / 20, noteOff (1, 69) } }, 3 * rate, 128);

    const double note = levelOf (out.left, 0, rate / 20);
    EXPECT_LT (levelOf (out.left, rate / 2, rate), -100.0);
    const double echo = levelOf (out.left, 2 * rate, rate / 20);
    EXPECT_GT (echo, note - 12.0);
    EXPECT_NEAR (listening::frequency (out.left.data() + 2 * rate + 240, 1600, rate), 440.0, 2.0);
}

} // namespace
