// The start-up preset against a host that sets parameters at the same time
// on its own thread: whatever the interleaving, the host's values stay and
// the parameters no host touched keep the preset's. The interleavings that
// lose a value are made on purpose (a host's store held between the value
// and its report); an unpaced host runs against the preset many times.
// Run under ThreadSanitizer too (label threads).

#include "plugin/HostChangeWatch.h"
#include "tests/support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using vost::HostChangeWatch;

// A parameter with a hook between its value's store and its report to the
// listeners (JUCE calls valueChanged right after the store), so a test can
// hold a host's change there.
class HookedParameter : public juce::AudioParameterFloat
{
public:
    HookedParameter (const juce::String& id, juce::NormalisableRange<float> range)
        : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, id, range, range.start)
    {
    }

    std::function<void()> afterStore;

protected:
    void valueChanged (float) override
    {
        if (afterStore)
            afterStore();
    }
};

// A one-shot signal between two threads.
class Signal
{
public:
    void raise()
    {
        const std::lock_guard<std::mutex> guard (lock);
        raised = true;
        condition.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        condition.wait (guard, [this] { return raised; });
    }

private:
    std::mutex lock;
    std::condition_variable condition;
    bool raised = false;
};

class StartUpAgainstAHost : public testing::Test
{
protected:
    StartUpAgainstAHost()
    {
        // Parameters tell their listeners their place in a processor's list.
        for (int i = 0; i < 4; ++i)
            owner.addParameter (new HookedParameter ("p" + juce::String (i), { 0.0f, 100.0f }));
        // A stepped one: four choices, 0 .. 3.
        owner.addParameter (new HookedParameter ("choice", { 0.0f, 3.0f, 1.0f }));
        list = owner.getParameters();
        watch.watch (list);
    }

    ~StartUpAgainstAHost() override { watch.unwatch(); }

    HookedParameter& parameter (int i) { return *static_cast<HookedParameter*> (list[i]); }
    float plain (int i) { return parameter (i).get(); }
    float normalised (int i) { return list[i]->getValue(); }

    // The preset writes its values as the instrument's own changes.
    void applyPreset (const std::vector<float>& plainValues, const std::function<void (int)>& between = {})
    {
        const HostChangeWatch::OwnChanges own;
        for (int i = 0; i < int (plainValues.size()); ++i)
        {
            if (between)
                between (i);
            parameter (i).setValueNotifyingHost (parameter (i).convertTo0to1 (plainValues[std::size_t (i)]));
        }
        watch.keepHostValues();
    }

    vost::test::ParameterTreeHost owner;
    juce::Array<juce::AudioProcessorParameter*> list;
    HostChangeWatch watch;
    std::atomic<std::thread::id> hostThread {};
};

TEST_F (StartUpAgainstAHost, OwnChangesAreNoHostsAndAHostsChangeIsSeen)
{
    applyPreset ({ 10.0f, 20.0f, 30.0f, 40.0f, 2.0f });
    EXPECT_FALSE (watch.anyChange());
    EXPECT_FLOAT_EQ (plain (2), 30.0f);

    std::thread host ([this] { parameter (1).setValueNotifyingHost (0.5f); });
    host.join();
    EXPECT_TRUE (watch.anyChange());
    EXPECT_FLOAT_EQ (plain (1), 50.0f);
}

// The host sets parameter 3 (and the stepped one) from its thread while the
// preset has written the first ones but not those yet: the preset's later
// write is taken back; the others keep the preset's values.
TEST_F (StartUpAgainstAHost, AHostValueSetWhileThePresetIsAppliedStays)
{
    applyPreset ({ 10.0f, 20.0f, 30.0f, 40.0f, 2.0f }, [this] (int i) {
        if (i != 2)
            return;
        std::thread host ([this] {
            parameter (3).setValueNotifyingHost (0.77f);
            parameter (4).setValueNotifyingHost (0.3f); // between steps: choice 1
        });
        host.join();
    });
    EXPECT_FLOAT_EQ (plain (3), 77.0f);
    EXPECT_FLOAT_EQ (plain (4), 1.0f);
    EXPECT_FLOAT_EQ (plain (0), 10.0f);
    EXPECT_FLOAT_EQ (plain (2), 30.0f);
    EXPECT_TRUE (watch.anyChange());
}

// The hardest order: the host's value is stored, then the preset writes the
// same parameter and finishes (looking for host values before the host has
// reported its change), and only then the host reports. The report puts the
// host's value back. Also for a value between the steps of a stepped
// parameter, whose report differs from what the parameter holds.
TEST_F (StartUpAgainstAHost, AHostValueStoredBeforeThePresetsWriteButReportedAfterItsEndStays)
{
    for (const int target : { 1, 4 })
    {
        SCOPED_TRACE (target);
        const float hostValue = target == 4 ? 0.3f : 0.25f;
        Signal stored, presetDone;
        parameter (target).afterStore = [&] {
            if (std::this_thread::get_id() == hostThread.load())
            {
                stored.raise();
                presetDone.wait();
            }
        };
        std::thread host ([&] {
            hostThread = std::this_thread::get_id();
            parameter (target).setValueNotifyingHost (hostValue);
        });
        stored.wait();
        applyPreset ({ 10.0f, 20.0f, 30.0f, 40.0f, 2.0f });
        presetDone.raise();
        host.join();
        parameter (target).afterStore = nullptr;
        hostThread = std::thread::id();

        EXPECT_EQ (normalised (target), parameter (target).convertTo0to1 (parameter (target).convertFrom0to1 (hostValue)));
        EXPECT_FLOAT_EQ (plain (2), 30.0f);
    }
}

// An unpaced host sets every parameter over and over on its thread while
// the start-up preset writes them again and again (a long preset load) and
// goes on writing after the host has stopped; then the start-up ends. Many
// times over: every parameter holds the host's last value each time.
TEST_F (StartUpAgainstAHost, AnUnpacedHostKeepsItsLastValuesEveryTime)
{
    for (int round = 0; round < 200; ++round)
    {
        HostChangeWatch fresh;
        watch.unwatch();
        fresh.watch (list);
        const int lastStep = 20 + round % 13;
        const auto hostValue = [round] (int step, int i) { return float ((step * 7 + i * 3 + round) % 97) / 100.0f; };
        std::atomic<bool> hostDone { false };
        std::thread host ([&] {
            for (int step = 0; step <= lastStep; ++step)
                for (int i = 0; i < 4; ++i)
                    parameter (i).setValueNotifyingHost (hostValue (step, i));
            hostDone = true;
        });
        {
            const HostChangeWatch::OwnChanges own;
            for (int writes = 0; writes < 4 || ! hostDone.load(); ++writes)
                for (int i = 0; i < 4; ++i)
                    parameter (i).setValueNotifyingHost (0.99f - 0.01f * float (writes % 2));
            fresh.keepHostValues();
        }
        host.join();
        for (int i = 0; i < 4; ++i)
            ASSERT_FLOAT_EQ (normalised (i), hostValue (lastStep, i)) << "round " << round << ", parameter " << i;
        EXPECT_TRUE (fresh.anyChange());
        fresh.unwatch();
        watch.watch (list);
    }
}

} // namespace
