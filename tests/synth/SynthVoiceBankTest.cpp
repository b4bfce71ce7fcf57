// Which voice plays which note, pedals, bends, pressures and controllers
// reaching the voices, and the bank's tuning. The bank is driven directly,
// as the instrument drives it; render() lets envelopes run their course.

#include "tests/engine/listening.h"
#include "tests/synth/SynthTestRig.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using vost::SynthVoiceBank;
using vost::test::SynthRig;

constexpr int releaseMilliseconds = 20; // "EG1" .. "EG4 release" in these tests

class VoiceBankTest : public ::testing::Test
{
protected:
    VoiceBankTest()
    {
        for (int n = 1; n <= 4; ++n)
            rig.host.setPlainValue ("EG" + juce::String (n) + " release", static_cast<float> (releaseMilliseconds));
    }

    // The voice whose current note is this one, or -1.
    int voiceOf (int channel, int note)
    {
        for (int i = 0; i < SynthVoiceBank::numVoices; ++i)
            if (bank.getVoice (i).isActive() && bank.getVoice (i).getChannel() == channel && bank.getVoice (i).getNote() == note)
                return i;
        return -1;
    }

    // Lets every envelope run for a while (long enough for a release to end).
    void render (int milliseconds = 4 * releaseMilliseconds)
    {
        rig.play ({}, milliseconds * 48, 256);
    }

    double source (int voice, int slot) { return bank.getVoice (voice).getMatrix().sourceValues[static_cast<std::size_t> (slot)]; }

    SynthRig rig;
    SynthVoiceBank& bank = rig.bank();
};

TEST_F (VoiceBankTest, FreshNotesTakeVoicesFromTheTopAndReleasedVoicesGoLast)
{
    bank.noteOn (0, 60, 100, false);
    bank.noteOn (0, 62, 100, false);
    bank.noteOn (0, 64, 100, false);
    EXPECT_EQ (voiceOf (0, 60), 15);
    EXPECT_EQ (voiceOf (0, 62), 14);
    EXPECT_EQ (voiceOf (0, 64), 13);

    bank.noteOff (0, 62, 0, false);
    bank.noteOn (0, 65, 100, false);
    EXPECT_EQ (voiceOf (0, 65), 12); // the voice free longest, not the one just released
}

TEST_F (VoiceBankTest, SeventeenthNoteStealsTheOldestAndItsNoteOffChangesNothing)
{
    for (int i = 0; i < SynthVoiceBank::numVoices; ++i)
        bank.noteOn (0, 40 + i, 100, false);
    EXPECT_EQ (voiceOf (0, 40), 15);

    bank.noteOn (0, 70, 100, false);
    EXPECT_EQ (voiceOf (0, 70), 15);
    EXPECT_EQ (voiceOf (0, 40), -1);

    bank.noteOff (0, 40, 0, false);
    render();
    EXPECT_EQ (voiceOf (0, 70), 15); // still sounding: the stolen note's release did not reach it

    bank.noteOff (0, 70, 0, false);
    render();
    EXPECT_FALSE (bank.getVoice (15).isActive());
}

TEST_F (VoiceBankTest, RepeatedNoteTakesItsOwnVoiceAgain)
{
    bank.noteOn (0, 60, 100, false);
    bank.noteOn (0, 62, 100, false);
    bank.noteOff (0, 60, 0, false);

    bank.noteOn (0, 61, 100, false);
    EXPECT_EQ (voiceOf (0, 61), 13);
    bank.noteOn (0, 60, 100, false);
    EXPECT_EQ (voiceOf (0, 60), 15);

    // While it sounds too: a second note-on restarts the same voice.
    bank.noteOn (0, 60, 90, false);
    EXPECT_EQ (voiceOf (0, 60), 15);
}

TEST_F (VoiceBankTest, MonoReturnsToTheHeldNoteWithoutRestartingTheEnvelopes)
{
    bank.setPolyphonyMode (0);
    bank.noteOn (0, 60, 100, false);
    render (10);
    bank.noteOn (0, 64, 100, false);
    render (10);
    EXPECT_EQ (voiceOf (0, 64), 0);
    EXPECT_NEAR (bank.getVoice (0).getFrequency(), bank.noteFrequency (64), 1e-9);

    bank.noteOff (0, 64, 0, false);
    EXPECT_NEAR (bank.getVoice (0).getFrequency(), bank.noteFrequency (60), 1e-9);
    render (2);
    EXPECT_GT (source (0, vost::sourceEg1), 0.9); // no release, no new attack from 0

    bank.noteOff (0, 60, 0, false);
    render();
    EXPECT_FALSE (bank.getVoice (0).isActive());
    for (int i = 1; i < SynthVoiceBank::numVoices; ++i)
        EXPECT_FALSE (bank.getVoice (i).isActive()) << "mono plays voice 0 only";
}

TEST_F (VoiceBankTest, MonoPedalKeepsTheLastNoteAndReturnsToAHeldKeyWhenLifted)
{
    bank.setPolyphonyMode (0);
    bank.handleController (0, 64, 127, nullptr);
    bank.noteOn (0, 60, 100, false);
    bank.noteOn (0, 64, 100, false);
    bank.noteOff (0, 64, 0, false);
    render();
    EXPECT_EQ (voiceOf (0, 64), 0); // released key, held by the pedal

    bank.handleController (0, 64, 0, nullptr);
    EXPECT_NEAR (bank.getVoice (0).getFrequency(), bank.noteFrequency (60), 1e-9); // 60 is still down

    bank.noteOff (0, 60, 0, false);
    render();
    EXPECT_FALSE (bank.getVoice (0).isActive());
}

TEST_F (VoiceBankTest, LiftingOnePedalReleasesPedalHeldNotesOnEveryChannel)
{
    bank.handleController (0, 64, 127, nullptr);
    bank.handleController (1, 64, 127, nullptr);
    bank.noteOn (0, 60, 100, false);
    bank.noteOn (1, 67, 100, false);
    bank.noteOff (0, 60, 0, false);
    bank.noteOff (1, 67, 0, false);
    render();
    EXPECT_NE (voiceOf (0, 60), -1);
    EXPECT_NE (voiceOf (1, 67), -1);

    bank.handleController (1, 64, 0, nullptr);
    render();
    EXPECT_EQ (voiceOf (0, 60), -1);
    EXPECT_EQ (voiceOf (1, 67), -1);
}

TEST_F (VoiceBankTest, PedalPressedBeforeAnyNoteHoldsTheFirstNotes)
{
    bank.handleController (0, 64, 127, nullptr);
    bank.noteOn (0, 60, 100, false);
    bank.noteOff (0, 60, 0, false);
    render();
    EXPECT_NE (voiceOf (0, 60), -1);
}

TEST_F (VoiceBankTest, MpePedalOnTheMasterChannelHoldsEveryMemberChannel)
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (15, 48, 2);
    bank.handleController (0, 64, 127, &layout);
    bank.noteOn (3, 60, 100, false);
    bank.noteOff (3, 60, 0, false);
    render();
    EXPECT_NE (voiceOf (3, 60), -1);

    // On a member channel the pedal is only a controller value.
    bank.handleController (0, 64, 0, &layout);
    bank.handleController (5, 64, 127, &layout);
    bank.noteOn (5, 62, 100, false);
    bank.noteOff (5, 62, 0, false);
    render();
    EXPECT_EQ (voiceOf (3, 60), -1);
    EXPECT_EQ (voiceOf (5, 62), -1);
}

struct BendCase
{
    int value;
    double semitones;
};

class PlainMidiBend : public VoiceBankTest, public ::testing::WithParamInterface<BendCase>
{
};

TEST_P (PlainMidiBend, UsesTheDownAndUpRanges)
{
    bank.setBendRanges (12, 2);
    bank.noteOn (2, 60, 100, false);
    bank.handlePitchBend (2, GetParam().value, nullptr);
    EXPECT_NEAR (source (voiceOf (2, 60), vost::sourcePitchBend), GetParam().semitones, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Values, PlainMidiBend,
                          ::testing::Values (BendCase { 0, -12.0 }, BendCase { 4096, -6.0 }, BendCase { 8192, 0.0 },
                                             BendCase { 16383, 2.0 }),
                          [] (const ::testing::TestParamInfo<BendCase>& c) { return vost::test::caseName ("bend", c.param.value); });

TEST_F (VoiceBankTest, MpeBendReachesOnlyItsChannelAndAddsTheMasterBend)
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (15, 24, 2);
    bank.noteOn (1, 60, 100, false);
    bank.noteOn (2, 64, 100, false);

    bank.handlePitchBend (1, 16383, &layout);
    EXPECT_NEAR (source (voiceOf (1, 60), vost::sourcePitchBend), 24.0, 1e-3);
    EXPECT_EQ (source (voiceOf (2, 64), vost::sourcePitchBend), 0.0);

    bank.handlePitchBend (0, 0, &layout);   // master down by its range of 2
    bank.handlePitchBend (2, 8192, &layout); // the tracker's report for the member
    EXPECT_NEAR (source (voiceOf (2, 64), vost::sourcePitchBend), -2.0, 1e-3);
}

TEST_F (VoiceBankTest, ControllersReachTheChannelsVoicesAndNewNotesUntilReset)
{
    bank.noteOn (3, 60, 100, false);
    bank.noteOn (4, 62, 100, false);
    bank.handleController (3, 1, 127, nullptr);
    EXPECT_EQ (source (voiceOf (3, 60), vost::sourceModWheel), 1.0);
    EXPECT_EQ (source (voiceOf (4, 62), vost::sourceModWheel), 0.0);

    bank.noteOn (3, 65, 100, false);
    EXPECT_EQ (source (voiceOf (3, 65), vost::sourceModWheel), 1.0);

    bank.reset();
    bank.noteOn (3, 67, 100, false);
    EXPECT_EQ (source (voiceOf (3, 67), vost::sourceModWheel), 0.0);
}

TEST_F (VoiceBankTest, KeyPressureBeforeTheNoteIsItsAftertouchAtStart)
{
    bank.handlePolyAftertouch (0, 60, 127);
    bank.noteOn (0, 60, 100, false);
    EXPECT_EQ (source (voiceOf (0, 60), vost::sourceAftertouch), 1.0);
    bank.handlePolyAftertouch (0, 60, 0);
    EXPECT_EQ (source (voiceOf (0, 60), vost::sourceAftertouch), 0.0);
}

TEST_F (VoiceBankTest, OutOfRangeMidiValuesAreLimited)
{
    bank.noteOn (99, 300, 500, false);
    EXPECT_EQ (voiceOf (15, 127), 15);
    bank.handleController (-4, 400, -7, nullptr);
    bank.handlePitchBend (20, 99999, nullptr);
    EXPECT_NEAR (source (15, vost::sourcePitchBend), 48.0, 1e-3);
}

struct TuneCase
{
    float coarse;
    float fine;
    int note;
    double hertz;
};

class Tuning : public VoiceBankTest, public ::testing::WithParamInterface<TuneCase>
{
};

TEST_P (Tuning, GivesTheNoteItsFrequency)
{
    bank.setCoarseTune (GetParam().coarse);
    bank.setFineTune (GetParam().fine);
    EXPECT_NEAR (bank.noteFrequency (GetParam().note), GetParam().hertz, 1e-6 * GetParam().hertz);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, Tuning,
    ::testing::Values (TuneCase { 0.0f, 0.0f, 69, 440.0 }, TuneCase { 0.0f, 0.0f, 60, 261.6255653005986 },
                       TuneCase { 12.0f, 0.0f, 57, 440.0 }, TuneCase { 0.0f, 50.0f, 69, 452.8929841231365 },
                       TuneCase { 0.0f, 0.0f, 0, 8.17579891564371 },
                       TuneCase { 40.0f, std::numeric_limits<float>::quiet_NaN(), 57, 440.0 }), // limited to +12, NaN as 0
    [] (const ::testing::TestParamInfo<TuneCase>& c) { return vost::test::caseName ("coarse", c.param.coarse, "fine", c.param.fine, "note", c.param.note); });

TEST_F (VoiceBankTest, ModulationLeaderIsTheNewestVoiceElseTheLastReleased)
{
    EXPECT_EQ (&bank.getModulationLeader(), &bank.getVoice (0).getMatrix());
    bank.noteOn (0, 60, 100, false);
    bank.noteOn (0, 62, 100, false);
    EXPECT_EQ (&bank.getModulationLeader(), &bank.getVoice (14).getMatrix());
    bank.noteOff (0, 62, 0, false);
    bank.noteOff (0, 60, 0, false);
    EXPECT_EQ (&bank.getModulationLeader(), &bank.getVoice (15).getMatrix());
}

// The voice's scope ring (the editor's oscilloscope reads it) holds its
// latest amplified samples in order, ending where it writes next: read from
// there round the ring, a sine note is one smooth sine, over host blocks
// that do not divide the ring, while the envelope attacks (the modulation
// stepped sample by sample) and while it holds its sustain (plain loops).
TEST_F (VoiceBankTest, ScopeRingHoldsTheLatestSamplesInOrder)
{
    rig.host.setPlainValue ("EG1 attack", 200.0f);
    bank.noteOn (0, 69, 100, false);
    auto& voice = bank.getVoice (15);
    for (const int milliseconds : { 30, 300 })
    {
        SCOPED_TRACE (milliseconds);
        rig.play ({}, milliseconds * 48, 100);
        const int length = voice.scopeLength.load();
        const int position = voice.scopeWritePos.load();
        ASSERT_GT (length, 1000);
        std::vector<float> ring;
        for (int i = 0; i < length; ++i)
            ring.push_back (voice.scope[static_cast<std::size_t> ((position + i) % length)].load());
        // The newest samples: those of the attack (the ring holds older
        // silence), then the whole ring, wrapped several times over.
        const std::size_t checked = milliseconds == 30 ? 600 : ring.size();
        const std::vector<float> newest (ring.end() - static_cast<std::ptrdiff_t> (checked), ring.end());
        const double level = listening::rms (newest.data(), newest.size()) * std::sqrt (2.0);
        ASSERT_GT (level, 1.0e-3);
        EXPECT_NEAR (listening::frequency (newest.data(), newest.size(), 48000.0), 440.0, 2.0);
        // A sine's steepest step between samples, with room for the attack.
        const double steepest = 2.0 * level * 2.0 * M_PI * 440.0 / 48000.0;
        for (std::size_t i = ring.size() - checked + 1; i < ring.size(); ++i)
            ASSERT_LT (std::abs (ring[i] - ring[i - 1]), steepest) << "sample " << i << " of the ring";
    }
}

TEST_F (VoiceBankTest, ActiveVoicesAreThoseWhoseEnvelopesRun)
{
    bank.noteOn (0, 60, 100, false);
    bank.noteOn (0, 62, 100, false);
    const auto active = bank.getActiveVoices();
    ASSERT_EQ (active.size(), 2u);
    EXPECT_EQ (active[0], &bank.getVoice (14));
    EXPECT_EQ (active[1], &bank.getVoice (15));

    bank.noteOff (0, 60, 0, false);
    bank.noteOff (0, 62, 0, false);
    render();
    EXPECT_TRUE (bank.getActiveVoices().empty());
}

} // namespace
