// The synth object: the host order of its parameters, preparation, the
// channel layouts of the render, the modulation hand-over and the handlers
// of the global parameters.

#include "tests/synth/SynthTestRig.h"

#include "tests/engine/listening.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using vost::SynthVoiceBank;
using vost::test::noteOff;
using vost::test::noteOn;
using vost::test::SynthRig;

// The owner family of a parameter id: "MM", "LFO1", "ARP", "MFX_DS" ..., or
// "globals" for the global parameters.
juce::String familyOf (const juce::String& id, const juce::StringArray& globals)
{
    if (globals.contains (id))
        return "globals";
    return id.upToFirstOccurrenceOf (" ", false, false).trimCharactersAtEnd ("0123456789").replace ("MM", "MM")
               == "MM"
             ? "MM"
             : id.upToFirstOccurrenceOf (" ", false, false);
}

TEST (SynthObject, CreatesEveryParameterInTheHostsOrder)
{
    SynthRig rig;
    juce::StringArray globals;
    for (const auto& id : rig.synth->getSynthParams().getParameterIds())
        globals.add (id);

    juce::StringArray families;
    for (auto* parameter : rig.host.getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        const auto family = familyOf (id, globals);
        if (families.isEmpty() || families[families.size() - 1] != family)
            families.add (family);
    }
    EXPECT_EQ (families.joinIntoString (","),
               "MM,LFO1,EG1,LFO2,EG2,LFO3,EG3,LFO4,EG4,FLT1,globals,ARP,MFX_DS,MFX_CHR,MFX_DLY,MFX_SHM,MFX_RVB");
}

// The level target is 0 until "MASTER level" is handled, and -100 dB or
// less gives that gain again; creating the parameters handles the level.
TEST (SynthObject, IsSilentAtAMasterLevelOfMinus100Decibels)
{
    SynthRig rig (48000.0, 512);
    rig.synth->setMasterLevel (-100.0f);
    auto out = rig.play ({ { 0, noteOn (1, 69) } }, 9600, 512);
    EXPECT_EQ (listening::rms (out.left.data() + 4800, 4800), 0.0); // after the 25 ms ramp

    rig.synth->setMasterLevel (0.0f);
    out = rig.play ({}, 9600, 512);
    EXPECT_GT (listening::rms_db (out.left.data() + 4800, 4800), -40.0);
}

TEST (SynthObject, PreparingAgainWithTheSameSettingsChangesNothing)
{
    SynthRig rig;
    rig.play ({ { 0, noteOn (1, 60) } }, 512, 512);
    rig.synth->prepare (512, 48000.0);
    EXPECT_TRUE (rig.bank().getVoice (15).isActive());

    rig.synth->prepare (256, 48000.0); // a new block size releases every note
    rig.play ({}, 48000, 512);
    EXPECT_FALSE (rig.bank().getVoice (15).isActive());
}

TEST (SynthObject, ResetSilencesTheNextBlock)
{
    SynthRig rig;
    rig.bypassEffects(); // a reverb would carry the voices' 25 ms fade-out on
    rig.play ({ { 0, noteOn (1, 60) } }, 4800, 512);
    rig.synth->reset();
    const auto out = rig.play ({}, 14400, 512);
    // The voices fade out over 25 ms; the tone stage's 5 Hz high-pass rings
    // on far below hearing for a while.
    EXPECT_LT (listening::rms_db (out.left.data() + 9600, 4800), -90.0);
}

TEST (SynthObject, MonoAndThreeChannelBuffersTakeTheirOwnPaths)
{
    const auto steadyLevel = [] (int channels) {
        SynthRig rig;
        rig.bypassEffects();
        const auto out = rig.playChannels ({ { 0, noteOn (1, 69) } }, 24000, 512, channels);
        return listening::rms_db (out[0].data() + 12000, 12000);
    };
    const double stereo = steadyLevel (2);
    const double mono = steadyLevel (1);
    const double three = steadyLevel (3);

    // Mono: no master pan (0.7078 at the centre, -3.0 dB).
    EXPECT_NEAR (mono - stereo, -20.0 * std::log10 (vost::panGains (0.0).left), 0.05);
    // More channels: the voices alone, without the limiter's 0.8 (-1.94 dB).
    EXPECT_NEAR (three - mono, -20.0 * std::log10 (vost::limiterOutputGain), 0.05);

    SynthRig rig;
    const auto out = rig.playChannels ({ { 0, noteOn (1, 69) } }, 4800, 512, 3);
    EXPECT_EQ (listening::rms (out[1].data(), 4800), 0.0);
    EXPECT_EQ (listening::rms (out[2].data(), 4800), 0.0);
}

TEST (SynthObject, ReverbTypeRunsThePlateBelowHalfAndTheMistFromHalf)
{
    const auto tailLevel = [] (float reverbType) {
        SynthRig rig;
        rig.host.setPlainValue ("MFX_RVB mix", 1.0f);    // copied into the mist's mix
        rig.host.setPlainValue ("MFX_SHM enable", 0.0f); // the mist alone switched off
        rig.host.setPlainValue ("MFX reverb type", reverbType);
        const auto out = rig.play ({ { 0, noteOn (1, 69) }, { 4800, noteOff (1, 69) } }, 48000, 512);
        return listening::rms_db (out.left.data() + 24000, 24000);
    };
    EXPECT_GT (tailLevel (0.49f), -70.0); // the plate's tail
    EXPECT_LT (tailLevel (0.5f), -90.0);  // the mist, silent while off
}

TEST (SynthObject, LeadingVoiceDrivesTheArpeggiatorsModulation)
{
    SynthRig rig;
    rig.play ({ { 0, noteOn (1, 60) }, { 100, noteOn (1, 64) } }, 512, 512);
    EXPECT_EQ (rig.synth->getArpeggiator().modulationMatrix, &rig.bank().getVoice (14).getMatrix());
}

TEST (SynthObject, PolyphonySwitchesLegatoOffOnlyWhenItBecomesPoly)
{
    SynthRig rig;
    const auto legatoOn = [&rig] {
        int on = 0;
        for (int n = 1; n <= 4; ++n)
            on += rig.host.getPlainValue ("EG" + juce::String (n) + " legato") > 0.5f ? 1 : 0;
        return on;
    };
    for (int n = 1; n <= 4; ++n)
        rig.host.setPlainValue ("EG" + juce::String (n) + " legato", 1.0f);

    rig.synth->setPolyphony (0.0f);
    EXPECT_EQ (legatoOn(), 4);
    EXPECT_EQ (rig.synth->getRibbonRouter().getPolyMode(), 0);

    rig.synth->setPolyphony (1.0f);
    EXPECT_EQ (legatoOn(), 0);
    EXPECT_EQ (rig.synth->getRibbonRouter().getPolyMode(), 2);
}

TEST (SynthObject, RibbonSettingsReachThePitchMapperAndScale)
{
    SynthRig rig;
    auto& synth = *rig.synth;
    auto& mapper = synth.getRibbonPitchMapper();

    // The global parameters' start-up values, in their table order.
    synth.setRibbonOctave (4.0f);
    synth.setRibbonSnap (1.0f);
    synth.setRibbonPitchLock (0.0f);
    synth.setRibbonAutoOctave (0.0f);
    synth.setRibbonScale (0.0f);
    synth.setRibbonRootNote (0.0f);
    synth.setRibbonBaseNote (11.0f);
    synth.setRibbonSpeed (32.0f / 127.0f);
    synth.setRibbonWidth (13.0f);
    synth.setRibbonHeight (1.0f);
    EXPECT_EQ (mapper.getBaseNote(), 59);
    EXPECT_FLOAT_EQ (mapper.getWidth(), 13.0f);
    EXPECT_FLOAT_EQ (mapper.getHeight(), 1.0f);
    EXPECT_FLOAT_EQ (mapper.getSnapRate(), 32.0f / 127.0f);

    synth.setRibbonOctave (5.0f);
    EXPECT_EQ (mapper.getBaseNote(), 71);
    synth.setRibbonOctave (3.0f);
    EXPECT_EQ (mapper.getBaseNote(), 47);

    synth.setRibbonPitchLock (1.0f);
    synth.setRibbonSpeed (0.5f);
    EXPECT_FLOAT_EQ (mapper.getSnapRate(), 1.0f);
    synth.setRibbonPitchLock (0.0f);
    EXPECT_FLOAT_EQ (mapper.getSnapRate(), 0.5f * 127.0f / 128.0f);
    synth.setRibbonSnap (0.0f);
    EXPECT_FLOAT_EQ (mapper.getSnapRate(), 0.0f);
}

TEST (SynthObject, RibbonOctaveFollowsTheMappersOwnOctaveShift)
{
    SynthRig rig;
    rig.synth->onRibbonOctaveChanged (72);
    EXPECT_FLOAT_EQ (rig.host.getPlainValue ("ribbon octave"), 6.0f);
}

TEST (SynthObject, AnAutomaticOctaveShiftMovesTheBaseNoteOnce)
{
    // Start-up: octave 4, base note B, so the mapper stands at 59.
    SynthRig rig;
    auto& mapper = rig.synth->getRibbonPitchMapper();
    ASSERT_EQ (mapper.getBaseNote(), 59);

    // The mapper shifts itself up an octave and reports its new base note.
    mapper.resetBaseNote (71);
    rig.synth->onRibbonOctaveChanged (71);
    EXPECT_EQ (mapper.getBaseNote(), 71);
    EXPECT_FLOAT_EQ (rig.host.getPlainValue ("ribbon octave"), 5.0f);

    // The octave parameter goes on moving the base note from there.
    rig.host.setPlainValue ("ribbon octave", 4.0f);
    EXPECT_EQ (mapper.getBaseNote(), 59);
    rig.host.setPlainValue ("ribbon octave", 6.0f);
    EXPECT_EQ (mapper.getBaseNote(), 83);
}

} // namespace
