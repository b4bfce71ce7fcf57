/*
 * Checks how vost::splitIntoSubBlocks cuts a block around its MIDI events. split runs one
 * SplitCase and logs both callbacks into a single list, so a case fails on a wrong order as well
 * as on wrong positions. The table then runs every case through the same comparison.
 */
#include "synth/SubBlockSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct SplitCase
{
    const char* name;
    int startSample;
    int numSamples;
    // Counted from the start of the MIDI buffer, not from startSample: with start 100 and 64
    // samples, 90 and 170 fall outside 100 to 163 and are not handed over.
    std::vector<int> eventPositions;
    bool strict;
    // "R<start>+<count>" for a rendered sub-block, "E<position>" for an event
    // handed to the instrument, in call order.
    std::vector<std::string> expected;
};

std::vector<std::string> split (const SplitCase& c)
{
    juce::MidiBuffer midi;
    for (int position : c.eventPositions)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), position);

    std::vector<std::string> calls;
    vost::SubBlockRule rule;
    rule.strict = c.strict;
    vost::splitIntoSubBlocks (
        midi, c.startSample, c.numSamples, rule,
        [&] (const juce::MidiMessageMetadata& event) { calls.push_back ("E" + std::to_string (event.samplePosition)); },
        [&] (int start, int count) { calls.push_back ("R" + std::to_string (start) + "+" + std::to_string (count)); });
    return calls;
}

class SubBlockSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (SubBlockSplit, RendersAndAppliesEventsInTheRightOrder)
{
    EXPECT_EQ (split (GetParam()), GetParam().expected);
}

// Without strict, the first event after the start splits wherever it falls; later splits need 32
// samples since the last one. With events at 40, 50 and 100, 50 is 10 past the split and is
// applied at once, while 100 is 60 past it and splits again. Strict asks for the 32 samples the
// first time too, so the event at 1 comes before R0+40.
INSTANTIATE_TEST_SUITE_P (
    Cases, SubBlockSplit,
    ::testing::Values (
        SplitCase { "NoEventsIsOneSubBlock", 0, 128, {}, false, { "R0+128" } },
        SplitCase { "CloseEventTakesEffectAtThePreviousSplit", 0, 64, { 10, 20 }, false, { "R0+10", "E10", "E20", "R10+54" } },
        SplitCase { "SplitsNeed32SamplesAfterTheFirst", 0, 256, { 40, 50, 100 }, false,
                    { "R0+40", "E40", "E50", "R40+60", "E100", "R100+156" } },
        SplitCase { "EventAtSampleOneGivesAOneSampleSubBlock", 0, 64, { 1 }, false, { "R0+1", "E1", "R1+63" } },
        SplitCase { "EventAtTheStartComesFirst", 0, 64, { 0 }, false, { "E0", "R0+64" } },
        SplitCase { "EventAtTheEndIsNotHandled", 0, 64, { 64, 70 }, false, { "R0+64" } },
        SplitCase { "LongBlockRendersInPassesOf4096", 0, 6000, {}, false, { "R0+4096", "R4096+1904" } },
        SplitCase { "PassesAroundAnEvent", 0, 10000, { 5000 }, false,
                    { "R0+4096", "R4096+904", "E5000", "R5000+4096", "R9096+904" } },
        SplitCase { "StrictFirstSplitNeedsTheMinimumToo", 0, 64, { 1, 40 }, true, { "E1", "R0+40", "E40", "R40+24" } },
        SplitCase { "RangeStartingInsideTheBuffer", 100, 64, { 90, 110, 170 }, false, { "R100+10", "E110", "R110+54" } },
        SplitCase { "EventsAtOnePositionAllApplyBeforeTheirSubBlock", 0, 64, { 33, 33, 33 }, false,
                    { "R0+33", "E33", "E33", "E33", "R33+31" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
