// The vocabulary lists. Their texts are stored in presets, so every item and
// its position matter.

#include "synth/params/Vocabulary.h"

#include <gtest/gtest.h>

namespace
{
using List = std::vector<std::string>;

// Whole vectors are compared, so an added, missing, moved or respelled item fails. Changing an
// expected list here means that stored presets may no longer find their text.
TEST(Vocabulary, FixedListsWordForWord)
{
    // The order gives the parameter values: 0 is "mono" and 1 is "poly".
    EXPECT_EQ (vost::polyphonyNames, (List { "mono", "poly" }));
    EXPECT_EQ (vost::midiModeNames, (List { "MIDI", "MPE" }));
    EXPECT_EQ (vost::delaySyncNames, (List { "1/16.", "1/16", "1/8.", "1/16T", "1/8", "1/4.", "1/8T", "1/4", "1/2.",
                                             "1/4T", "1/2", "1/1.", "1/2T", "1/1", "2/1.", "1/1T", "2/1", "2/1T" }));
    // Exactly the reverse of the delay list: item i here is item 17 - i there. "1/4", for example,
    // is 10 here and 7 there, so an index must not be passed from one to the other.
    EXPECT_EQ (vost::lfoSyncNames, (List { "2/1T", "2/1", "1/1T", "2/1.", "1/1", "1/2T", "1/1.", "1/2", "1/4T",
                                           "1/2.", "1/4", "1/8T", "1/4.", "1/8", "1/16T", "1/8.", "1/16", "1/16." }));
    EXPECT_EQ (vost::arpDirectionNames, (List { "Up", "Down", "Up/Down", "Random", "Played", "Chord" }));
    EXPECT_EQ (vost::arpOctaveNames, (List { "1 OCT", "2 OCT", "3 OCT", "4 OCT" }));
    // Ordered by rising length, including the 3/8, 2/3 and 3/4 steps between the plain divisions.
    EXPECT_EQ (vost::arpDivisionNames, (List { "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4", "1/3", "3/8",
                                               "1/2", "2/3", "3/4", "1/1", "3/2", "2/1" }));
    // There is no "1", so from index 1 on the number shown is the index plus one: index 1 reads
    // "2".
    EXPECT_EQ (vost::arpRatchetNames, (List { "0", "2", "3", "4", "5", "6", "7", "8" }));
    EXPECT_EQ (vost::arpLatchNames, (List { "Lat Off", "Lat On" }));
    EXPECT_EQ (vost::distortionModeNames,
               (List { "Soft Clip", "Digital", "Distortion 1", "Distortion 2", "Hack", "Decimate", "Bit Saturator",
                       "WS Arctan", "WS Asym", "WS Asym2", "WS Pow", "WS Pow2", "WS Sine", "WS Quantize", "WS Zigzag",
                       "WS Limiter", "WS Up Lim", "WS Low Lim", "WS Inv Lim", "WS Clip", "WS Sigmoid" }));
    // The index is not the bit depth and the steps are uneven; index 3 means 6 bits.
    EXPECT_EQ (vost::bitDepthNames, (List { "2bit", "3bit", "4bit", "6bit", "8bit", "12bit", "16bit" }));
    EXPECT_EQ (vost::sampleRateNames, (List { "4K", "8K", "16K", "24K", "32K", "48K", "96K" }));
    EXPECT_EQ (vost::offOnNames, (List { "Off", "On" }));
    // Begins with the same two texts as the plain switch, so values 0 and 1 read alike in both
    // lists.
    EXPECT_EQ (vost::morphModeNames, (List { "Off", "On", "TwoWay", "Single" }));
    // Twelve entries from C at 0 to B at 11, the same span as the ribbon root and base note
    // parameters.
    EXPECT_EQ (vost::noteNames,
               (List { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" }));
    EXPECT_EQ (vost::modSourceShortNames,
               (List { "LFO 1", "LFO 2", "LFO 3", "LFO 4", "EG 1", "EG 2", "EG 3", "EG 4", "RAND", "NOTE", "VEL",
                       "R.VEL", "PRES", "AT", "MW", "VOL", "EXPR", "SLIDE", "CC14", "CC15", "CC16", "CC17", "PB" }));
}

TEST(Vocabulary, ModulationDestinationsWordForWord)
{
    // Sources are listed as A, D, B, C and not alphabetically. "Delay Left, Time" is a single item
    // whose text contains a comma.
    const List expected {
        "None", "LFO1 Rate", "LFO1 PW", "LFO1 Shape", "LFO2 Rate", "LFO2 PW", "LFO2 Shape", "LFO3 Rate", "LFO3 PW",
        "LFO3 Shape", "LFO4 Rate", "LFO4 PW", "LFO4 Shape", "EG1 Attack", "EG1 Decay", "EG1 Sustain", "EG1 Release",
        "EG2 Attack", "EG2 Decay", "EG2 Sustain", "EG2 Release", "EG3 Attack", "EG3 Decay", "EG3 Sustain",
        "EG3 Release", "EG4 Attack", "EG4 Decay", "EG4 Sustain", "EG4 Release", "Morph Vector X", "Morph Vector Y",
        "Pitch", "Source A Vol", "Source D Vol", "Source B Vol", "Source C Vol", "Filter Multi", "Filter Cutoff",
        "Filter Resonance", "VCA Lev", "VCA Pan", "Dist Mix", "Dist Overdrive", "Dist Saturation", "Dist Gain",
        "Chorus Mix", "Chorus Rate", "Chorus Depth", "Chorus Cross Mix", "Chorus Hi Cut", "Chorus Level",
        "Delay Mix", "Delay Left, Time", "Delay Right Time", "Delay Feedback", "Reverb Mix", "Reverb Low Cut",
        "Reverb Width", "Arp Tune", "Arp Velocity", "Arp Mod Wheel", "Arp Slide", "Arp Expr"
    };
    // Fatal, because the checks below index the list directly up to position 62.
    ASSERT_EQ (vost::modDestinationNames.size(), 63u);
    EXPECT_EQ (vost::modDestinationNames, expected);
    // Positions other modules index by number.
    EXPECT_EQ (vost::modDestinationNames[29], "Morph Vector X");
    // With the order A, D, B, C, source A is at 32 and C at 35, which leaves D at 33 and B at 34.
    // Code that adds a source number to 32 would pick the wrong one.
    EXPECT_EQ (vost::modDestinationNames[32], "Source A Vol");
    EXPECT_EQ (vost::modDestinationNames[35], "Source C Vol");
    EXPECT_EQ (vost::modDestinationNames[39], "VCA Lev");
    EXPECT_EQ (vost::modDestinationNames[62], "Arp Expr");
}

TEST(NameList, ReplaceIsWholeAndSnapshotsStayStable)
{
    vost::NameList list;
    EXPECT_EQ (list.size(), 0u);
    // An index past the end gives an empty string, even when the list has no items at all.
    EXPECT_EQ (list.item (0), "");

    list.replace ({ "/Synth/Sine", "/Synth/Saw" });
    // Taken before the second replace, so it must go on holding the old two items. A reader can
    // walk a snapshot while another list is put in place.
    const auto before = list.snapshot();
    list.replace ({ "/Bass/Sub" });

    EXPECT_EQ (*before, (List { "/Synth/Sine", "/Synth/Saw" }));
    EXPECT_EQ (list.size(), 1u);
    EXPECT_EQ (list.item (0), "/Bass/Sub");
    // Index 1 was valid before the replace. It now gives an empty string, so nothing of the longer
    // old list remains behind the new one.
    EXPECT_EQ (list.item (1), "");
}

} // namespace
