// The controller map: entries, replacement, and a lookup that the audio
// thread may make.

#include "plugin/AllocationChecker.h"
#include "synth/params/MidiControllerMap.h"

#include <gtest/gtest.h>

namespace
{
// Entries are added to a controller map and looked up in both directions, from controller number
// to parameter id and back. An absent entry gives an empty string one way and -1 the other. Adding
// an entry removes older ones that share its controller or its id, so the two directions stay in
// step.
TEST(MidiControllerMap, LookupWithoutEntryIsEmpty)
{
    vost::MidiControllerMap map;
    EXPECT_TRUE (map.getParameterId (113).isEmpty());
    EXPECT_EQ (map.getControllerNumber ("vector x"), -1);

    map.add (113, "vector x");
    EXPECT_TRUE (map.getParameterId (114).isEmpty());
    EXPECT_EQ (map.getParameterId (113), "vector x");
    EXPECT_EQ (map.getControllerNumber ("vector x"), 113);
}

TEST(MidiControllerMap, EachControllerNamesOneIdAndEachIdOneController)
{
    vost::MidiControllerMap map;
    map.add (113, "vector x");
    map.add (113, "vector y"); // the controller moves to another id
    EXPECT_EQ (map.getParameterId (113), "vector y");
    EXPECT_EQ (map.getControllerNumber ("vector x"), -1);

    // Two older facts meet here: 113 must lose its entry because its id has moved to 20.
    map.add (20, "vector y"); // the id moves to another controller
    EXPECT_TRUE (map.getParameterId (113).isEmpty());
    EXPECT_EQ (map.getParameterId (20), "vector y");
    EXPECT_EQ (map.getControllerNumber ("vector y"), 20);
}

TEST(MidiControllerMap, AudioThreadLookupDoesNotAllocate)
{
    vost::MidiControllerMap map;
    map.add (113, "vector x");
    map.add (114, "vector y");

    bool threw = false;
    // The results live outside the checked block, so the assertions, which may allocate, can run
    // after the check has ended. Assigning a juce::String shares its text instead of copying it.
    juce::String found, missing;
    {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            found = map.getParameterId (114);
            missing = map.getParameterId (1);
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_FALSE (threw);
    EXPECT_EQ (found, "vector y");
    EXPECT_TRUE (missing.isEmpty());
}
} // namespace
