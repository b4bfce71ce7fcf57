// Parameters as a host changes them on its audio thread (JUCE's LV2 wrapper
// applies automation inside run()): every one of them, "polyphony" and the
// mapped controllers included, allocates nothing and takes no blocking lock
// of the instrument's; values that are not finite keep a parameter's last
// value and never reach the sound.

#include "tests/synth/SynthTestRig.h"

#include "plugin/AllocationChecker.h"
#include "tests/engine/listening.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <limits>
#include <pthread.h>
#include <random>
#include <thread>

namespace
{
// Blocking mutex locks taken by the calling thread while `countLocks` is set.
thread_local bool countLocks = false;
thread_local int blockingLocks = 0;

using MutexLock = int (*) (pthread_mutex_t*);
std::atomic<MutexLock> nextMutexLock { nullptr };
} // namespace

// Interposed for the whole test program: counts, then calls the C library's
// (or a sanitizer's) own. Try-locks are not counted: they never wait.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    auto next = nextMutexLock.load (std::memory_order_relaxed);
    if (next == nullptr)
    {
        next = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        nextMutexLock.store (next, std::memory_order_relaxed);
    }
    if (countLocks)
        ++blockingLocks;
    return next (mutex);
}

namespace
{

using vost::test::SynthRig;

constexpr int blockSize = 256;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Blocking locks the calling thread takes inside call.
template <typename Call>
int locksTakenBy (Call&& call)
{
    const int before = blockingLocks;
    countLocks = true;
    call();
    countLocks = false;
    return blockingLocks - before;
}

// A plain value from the host, the way JUCE's LV2 wrapper applies it.
void setFromHost (juce::RangedAudioParameter& parameter, float plainValue)
{
    const float normalised = parameter.convertTo0to1 (plainValue);
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost (normalised);
}

std::vector<juce::RangedAudioParameter*> everyParameter (SynthRig& rig)
{
    std::vector<juce::RangedAudioParameter*> all;
    for (auto* parameter : rig.host.getParameters())
        all.push_back (static_cast<juce::RangedAudioParameter*> (parameter));
    return all;
}

// The locks JUCE itself takes to change a parameter of a tree (the
// parameter's listener lock, the tree's listener lock), measured on a
// parameter whose listener does nothing.
int juceLocksPerChange()
{
    struct Quiet : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override {}
    } quiet;
    vost::test::ParameterTreeHost host;
    vost::createParameter (host.tree, { "probe", "Probe", {}, { 0.0f, 1.0f }, 0.0f, vost::twoDecimalsConversion() });
    host.finishCreation();
    host.tree.addParameterListener ("probe", &quiet);
    auto& probe = host.parameter ("probe");
    int most = 0;
    std::thread other ([&] {
        for (float value : { 0.25f, 0.5f, 0.75f })
            most = std::max (most, locksTakenBy ([&] { probe.setValueNotifyingHost (value); }));
    });
    other.join();
    host.tree.removeParameterListener ("probe", &quiet);
    return most;
}

TEST (SynthHostParameters, EveryParameterChangesOnTheAudioThreadWithoutAllocatingOrWaiting)
{
    const int juceLocks = juceLocksPerChange();
    ASSERT_GE (juceLocks, 1); // the counting wrapper sees JUCE's locks at all

    SynthRig rig (48000.0, blockSize);
    for (const char* enable : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable" })
        rig.host.setPlainValue (enable, 1.0f);
    for (int n = 1; n <= 4; ++n)
        rig.host.setPlainValue ("EG" + juce::String (n) + " legato", 1.0f);
    const auto all = everyParameter (rig);
    auto& polyphony = rig.host.parameter ("polyphony");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    std::mt19937 rng (19);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    constexpr int rounds = 24;
    bool threw = false;
    int violations = 0;
    int renderLocks = 0;
    int worstChangeLocks = 0;
    juce::String worstParameter;
    // The host's audio thread; this thread is the message thread.
    std::thread audio ([&] {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (int round = 0; round < rounds; ++round)
            {
                for (auto* parameter : all)
                {
                    const float value = round % 2 == 0 ? unit (rng) : 1.0f - parameter->getValue();
                    const int locks = locksTakenBy ([&] { parameter->setValueNotifyingHost (value); });
                    if (locks > worstChangeLocks)
                    {
                        worstChangeLocks = locks;
                        worstParameter = parameter->getParameterID(); // a shared copy: no allocation
                    }
                }
                // "polyphony" exactly 1 (poly, legato off on all four envelopes).
                worstChangeLocks = std::max (worstChangeLocks, locksTakenBy ([&] { setFromHost (polyphony, 1.0f); }));

                midi.clear();
                for (int i = 0; i < 8; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + i, 48 + 3 * i, 0.8f), i);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 113, round % 128), 64); // "vector x"
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 114, 127 - round % 128), 96); // "vector y"
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, round % 128), 128);
                midi.addEvent (juce::MidiMessage::pitchWheel (2, (round * 997) % 16384), 160);
                renderLocks += locksTakenBy ([&] { rig.renderBlock (buffer, midi); });
            }
            // The last controller values: the parameters learn them later.
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 113, 127), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 114, 0), 0);
            renderLocks += locksTakenBy ([&] { rig.renderBlock (buffer, midi); });
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        violations = noAllocation.getViolations();
    });
    audio.join();

    EXPECT_FALSE (threw);
    EXPECT_EQ (violations, 0);
    EXPECT_EQ (renderLocks, 0);
    EXPECT_LE (worstChangeLocks, juceLocks) << worstParameter << " takes a lock of its own";

    // The message thread's poll carries out what the audio thread handed over.
    rig.synth->getSynthParams().applyPendingChanges();
    EXPECT_FLOAT_EQ (rig.host.parameter ("vector x").getValue(), 1.0f);
    EXPECT_FLOAT_EQ (rig.host.parameter ("vector y").getValue(), 0.0f);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ (rig.host.getPlainValue ("EG" + juce::String (n) + " legato"), 0.0f) << n;
}

TEST (SynthHostParameters, ControllersMoveTheSoundAtOnceAndTheParameterFromTheMessageThread)
{
    // Two instruments play one note; the first hears controller 113 on an
    // audio thread, the second has "vector x" set at 1 by the host.
    const auto render = [] (bool byController, bool* parameterWaited) {
        SynthRig rig (48000.0, blockSize);
        rig.bypassEffects();
        rig.useFourSources();
        rig.host.setPlainValue ("vector x", byController ? 0.0f : 1.0f);
        std::vector<float> out;
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            if (byController)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 113, 127), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 1);
            for (int block = 0; block < 8; ++block)
            {
                rig.renderBlock (buffer, midi);
                midi.clear();
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }
        });
        audio.join();
        if (parameterWaited != nullptr)
        {
            *parameterWaited = rig.host.parameter ("vector x").getValue() == 0.0f;
            rig.synth->getSynthParams().applyPendingChanges();
            EXPECT_FLOAT_EQ (rig.host.parameter ("vector x").getValue(), 1.0f);
        }
        return out;
    };
    bool parameterWaited = false;
    const auto byController = render (true, &parameterWaited);
    const auto byParameter = render (false, nullptr);
    EXPECT_TRUE (parameterWaited);
    ASSERT_EQ (byController.size(), byParameter.size());
    float largestDifference = 0.0f, loudest = 0.0f;
    for (std::size_t i = 0; i < byController.size(); ++i)
    {
        largestDifference = std::max (largestDifference, std::abs (byController[i] - byParameter[i]));
        loudest = std::max (loudest, std::abs (byParameter[i]));
    }
    EXPECT_GT (loudest, 0.01f);
    EXPECT_LT (largestDifference, 1.0e-4f * std::max (1.0f, loudest));
}

float rms (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += static_cast<double> (buffer.getSample (c, i)) * buffer.getSample (c, i);
    return static_cast<float> (std::sqrt (sum / (buffer.getNumChannels() * buffer.getNumSamples())));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

TEST (SynthHostParameters, NonFiniteValuesKeepEveryParametersLastValue)
{
    SynthRig rig (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    // A handler may run again with the kept value (JUCE calls the listeners
    // on a parameter's first notification even without a change), and a few
    // ("polyphony", "midi mode") stop the notes then: every step starts its
    // note again and listens to its second block.
    const float quietest = 1.0e-3f; // about -60 dBFS: plainly audible
    int note = 60;
    int changed = 0;
    bool finite = true;
    float softest = 1.0f;
    juce::String softestParameter;
    for (auto* parameter : everyParameter (rig))
    {
        const float previous = parameter->getValue();
        for (const float bad : { nan, infinity, -infinity })
        {
            setFromHost (*parameter, bad);               // a plain value (LV2)
            if (std::isnan (bad))
                parameter->setValueNotifyingHost (bad);  // a normalised one
            if (! (parameter->getValue() == previous))
            {
                ++changed;
                ADD_FAILURE() << parameter->getParameterID() << " took " << bad;
            }
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            note = note == 60 ? 64 : 60;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 1);
            for (int block = 0; block < 2; ++block)
            {
                rig.renderBlock (buffer, midi);
                midi.clear();
                finite = finite && allFinite (buffer);
            }
            if (rms (buffer) < softest)
            {
                softest = rms (buffer);
                softestParameter = parameter->getParameterID();
            }
        }
    }
    EXPECT_EQ (changed, 0);
    EXPECT_TRUE (finite);
    EXPECT_GT (softest, quietest) << softestParameter;
}

TEST (SynthHostParameters, TreeStateAndTextsThatAreNotNumbersKeepTheLastValue)
{
    SynthRig rig (48000.0, blockSize);
    auto& overdrive = rig.host.parameter ("MFX_DS overdrive");
    rig.host.setPlainValue ("MFX_DS overdrive", 0.5f);
    const float before = overdrive.getValue();
    EXPECT_EQ (overdrive.getValueForText ("nan"), before);
    EXPECT_EQ (overdrive.getValueForText ("inf"), before);
    rig.host.tree.getParameterAsValue ("MFX_DS overdrive").setValue (nan);
    EXPECT_EQ (overdrive.getValue(), before);
    // Finite values still snap and limit as the range does.
    rig.host.setPlainValue ("MASTER coarse", 3.4f);
    EXPECT_EQ (rig.host.getPlainValue ("MASTER coarse"), 3.0f);
    setFromHost (rig.host.parameter ("MASTER coarse"), 40.0f);
    EXPECT_EQ (rig.host.getPlainValue ("MASTER coarse"), 12.0f);
}

} // namespace
