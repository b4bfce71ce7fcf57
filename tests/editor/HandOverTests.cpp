// The parameter hand-over's limit: one hand-over follows at most 64
// parameters and refuses a 65th in every build; a group spreads any number
// over several and still delivers a change from another thread without
// allocating there, through the shared timer, which looks at the hand-overs
// only while such a change waits.

#include "EditorTestSupport.h"

#include "editor/framework/ParameterHandOver.h"
#include "plugin/AllocationChecker.h"

#include <stdexcept>
#include <thread>
#include <vector>

namespace handOverTests
{

struct Received : juce::MessageListener
{
    struct Change : juce::Message
    {
        Change (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    void handleMessage (const juce::Message& message) override
    {
        if (const auto* change = dynamic_cast<const Change*> (&message))
            changes.emplace_back (change->parameterIndex, change->newValue);
    }

    std::vector<std::pair<int, float>> changes;
};

class HandOvers : public vost::test::ProcessorFixture
{
protected:
    Received owner;
};

TEST_F (HandOvers, ASixtyFifthParameterOnOneHandOverIsRefused)
{
    vost::ParameterHandOver<Received::Change> handOver (owner);
    const auto& parameters = processor->getParameters();
    ASSERT_GT (parameters.size(), 65);
    for (int i = 0; i < vost::ParameterHandOverBase::maximumParameters; ++i)
        handOver.watch (*parameters[i]);
    EXPECT_TRUE (handOver.isFull());
    EXPECT_THROW (handOver.watch (*parameters[64]), std::length_error);
}

TEST_F (HandOvers, AGroupSpreadsParametersAndDeliversTheLastFromAnotherThread)
{
    vost::ParameterHandOverGroup<Received::Change> group (owner);
    const auto& parameters = processor->getParameters();
    ASSERT_GT (parameters.size(), 130);
    for (int i = 0; i < 130; ++i)
        group.watch (*parameters[i]);
    EXPECT_EQ (group.size(), 3u);

    auto* last = parameters[129];
    std::atomic<int> violations { -1 };
    std::thread host ([&] {
        vost::ScopedAllocationCheck noAllocation (0);
        group.changed (last->getParameterIndex(), 0.25f);
        group.changed (parameters[200]->getParameterIndex(), 0.5f);   // not watched: ignored
        violations = noAllocation.getViolations();
    });
    host.join();
    EXPECT_EQ (violations.load(), 0);
    EXPECT_TRUE (owner.changes.empty());   // not before the message thread takes it
    EXPECT_TRUE (vost::ParameterHandOverBase::anyChangePending());

    ASSERT_TRUE (vost::test::pumpUntil ([&] { return ! owner.changes.empty(); }, 1000));
    vost::test::pumpFor (50);
    // Delivered: the shared timer's ticks pass the hand-overs by again.
    EXPECT_FALSE (vost::ParameterHandOverBase::anyChangePending());
    ASSERT_EQ (owner.changes.size(), 1u);
    EXPECT_EQ (owner.changes[0].first, last->getParameterIndex());
    EXPECT_EQ (owner.changes[0].second, last->getValue());   // the value when it is delivered

    // On the message thread a change arrives at once.
    group.changed (parameters[70]->getParameterIndex(), 0.75f);
    ASSERT_EQ (owner.changes.size(), 2u);
    EXPECT_EQ (owner.changes[1], std::make_pair (parameters[70]->getParameterIndex(), 0.75f));
}

} // namespace handOverTests
