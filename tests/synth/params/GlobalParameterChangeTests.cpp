// What a change of a global parameter does: it reaches the synth's setters,
// the engine's grid and sources, the touch keyboard's objects and the
// processor's loop player; file and plan work waits for the message thread
// when the change comes from another one.

#include "plugin/AllocationChecker.h"
#include "content/PresetManager.h"
#include "synth/Synth.h"
#include "tests/support/ParameterTreeHost.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// The processor's part: records what reaches it.
struct RecordingHost : vost::SynthParams::Host
{
    bool isApplyingPreset() const noexcept override { return applyingPreset; }
    // This is also reached from the second thread in the test that forbids allocation, so it may
    // do no more than store the number.
    void setLoopLevelDecibels (float decibels) noexcept override { loopLevel = decibels; }

    bool applyingPreset = false;
    // No test expects 1000, so a level that never arrives cannot pass for one that did.
    float loopLevel = 1000.0f;
};

// Each test gets a new synth on its own parameter tree, with a temporary home folder and the
// recording host attached. Tests change parameters through the tree and then read the result from
// the synth, the grid or the host.
class GlobalParameterChanges : public testing::Test
{
protected:
    GlobalParameterChanges()
    {
        // The factory files are linked into the temporary home instead of copied. The link must
        // exist before the synth starts its parameters, because the start-up sources are looked up
        // among these files.
        juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (home.folder.getChildFile ("Music"), true);
        synth = std::make_unique<vost::Synth> (treeHost.tree);
        // The host has to be known before the parameters are initialised; otherwise the start-up
        // loop level would have nowhere to go and the recorded value would stay at 1000.
        synth->getSynthParams().setHost (&processor);
        synth->initParameters();
        treeHost.finishCreation();
    }

    // Takes the value in the parameter's own units, such as -20 for a level, not the normalised 0
    // to 1 value.
    void set (const juce::String& id, float plainValue) { treeHost.setPlainValue (id, plainValue); }

    // The index of a built factory source ("/Waves/Saw") in the list of all sources.
    static float indexOf (const juce::String& sourcePath)
    {
        const auto files = vost::PresetManager::getAllSourceFiles (false);
        for (int i = 0; i < files.size(); ++i)
            if (vost::getSourcePathText (files[i]) == sourcePath)
                return float (i);
        // Throwing names the absent source and ends the test, where a returned index would
        // silently select some other file or none.
        throw std::logic_error ("no source " + sourcePath.toStdString());
    }

    // Valid indices end one below this count, so the count itself is the smallest index beyond the
    // list.
    static float sourceCount() { return float (vost::PresetManager::getAllSourceFiles (false).size()); }

    vost::SynthParams& params() { return synth->getSynthParams(); }
    RibbonPitchMapper& mapper() { return synth->getRibbonPitchMapper(); }

    Prism::MorphGrid& grid()
    {
        // The plan is searched on every call and the grid is not kept, so a test sees whatever
        // grid the plan holds at that moment, also after a layout change.
        for (const auto& op : synth->getInstrument().getEngine().project->morph_plan().operator_list())
            if (auto* g = dynamic_cast<Prism::MorphGrid*> (op.get()))
                return *g;
        throw std::logic_error ("the plan has no grid");
    }

    // The set file at source k's corner (sources 1 .. 4 sit at (0, 1),
    // (0, 0), (1, 1) and (1, 0)); empty outside the grid.
    juce::String sourceOf (int k)
    {
        // Source numbers start at 1 and the table at 0, so source 3 reads row 2, the corner (1,
        // 1). Callers must pass 1 to 4, as nothing checks the range.
        static const int corners[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 1 }, { 1, 0 } };
        return grid().input_node (corners[k - 1][0], corners[k - 1][1]).path;
    }

    // Members are destroyed in reverse order, so the synth goes first, while the host it points
    // to, the parameter tree and the home folder still exist.
    vost::test::TemporaryHome home;
    vost::test::ParameterTreeHost treeHost;
    RecordingHost processor;
    std::unique_ptr<vost::Synth> synth;
};

TEST_F(GlobalParameterChanges, StartUpValuesReachTheTouchKeyboardAndTheLoopPlayer)
{
    // No parameter is set in this test: these values arrived while the fixture initialised the
    // parameters.
    EXPECT_EQ (mapper().getBaseNote(), 59); // "B" + 12 x octave 4
    EXPECT_EQ (mapper().getWidth(), 13.0f);
    EXPECT_EQ (mapper().getHeight(), 1.0f);
    EXPECT_NEAR (mapper().getSnapRate(), 32.0f / 127.0f, 1e-6f);
    EXPECT_EQ (processor.loopLevel, -6.0f);
}

TEST_F(GlobalParameterChanges, TouchKeyboardSettingsReachTheMapperAndScale)
{
    set ("ribbon octave", 5);
    // The base note "B" is 11, so octave 5 gives 11 + 60 = 71. The octave and the note are
    // separate parameters, and a change of either must use the stored value of the other.
    EXPECT_EQ (mapper().getBaseNote(), 71);
    set ("ribbon base note", 2);
    EXPECT_EQ (mapper().getBaseNote(), 62); // the note + 12 x octave 5
    set ("ribbon width", 24);
    set ("ribbon height", 3);
    EXPECT_EQ (mapper().getWidth(), 24.0f);
    EXPECT_EQ (mapper().getHeight(), 3.0f);
    set ("ribbon scale", 2);
    set ("ribbon root note", 7);
    EXPECT_EQ (synth->getRibbonScale().getScale(), 2);
    EXPECT_EQ (synth->getRibbonScale().getRootNote(), 7);
    set ("ribbon auto octave", 1);
    EXPECT_EQ (mapper().isAutoOctave(), 1);

    set ("ribbon speed", 0.5f);
    EXPECT_FLOAT_EQ (mapper().getSnapRate(), 0.5f);
    set ("ribbon pitch lock", 1);
    set ("ribbon speed", 0.25f);
    EXPECT_FLOAT_EQ (mapper().getSnapRate(), 1.0f); // locked: the speed does not move it
    set ("ribbon pitch lock", 0);
    // Releasing the lock takes up the speed stored while it was on, scaled by 127 / 128: 0.25
    // becomes 0.248047. The direct change to 0.5 above arrives unscaled.
    EXPECT_FLOAT_EQ (mapper().getSnapRate(), 127.0f * 0.25f / 128.0f);
    // Turning snap off forces the rate to 0, whatever speed is stored.
    set ("ribbon snap", 0);
    EXPECT_EQ (mapper().isSnapEnabled(), 0);
    EXPECT_EQ (mapper().getSnapRate(), 0.0f);
}

TEST_F(GlobalParameterChanges, ASourceIndexPutsThatFileAtItsCornerAndOneBeyondTheListEmptiesIt)
{
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ (sourceOf (k), "Synth/Sine.tvset") << k; // every "model" starts at the default source
    EXPECT_EQ (treeHost.getPlainValue ("model1"), indexOf ("/Synth/Sine"));

    // The three sources differ from each other and from the default, so a file that lands on the
    // wrong corner is noticed. The list's paths start with a slash and have no extension; the
    // grid's paths are the other way round.
    set ("model1", indexOf ("/Waves/Saw"));
    set ("model2", indexOf ("/Waves/Square"));
    set ("model4", indexOf ("/Textures/Breathy Pad"));
    EXPECT_EQ (sourceOf (1), "Waves/Saw.tvset");
    EXPECT_EQ (sourceOf (2), "Waves/Square.tvset");
    EXPECT_EQ (sourceOf (4), "Textures/Breathy Pad.tvset");

    set ("model3", sourceCount());
    EXPECT_EQ (sourceOf (3), "");
    EXPECT_EQ (treeHost.getPlainValue ("model3"), sourceCount()); // the parameter keeps its index
}

TEST_F(GlobalParameterChanges, TheMorphLayoutShrinksTheGridAndGrowingItRefillsEveryCorner)
{
    set ("model1", indexOf ("/Textures/Bell"));
    set ("model2", indexOf ("/Waves/Saw"));
    set ("model3", indexOf ("/Waves/Square"));
    set ("model4", indexOf ("/Textures/Breathy Pad"));

    // A grid of 1 x 1 has lost three of its four corners. When it grows back to 2 x 2, their files
    // can only come from the indices still held by the "model" parameters.
    set ("morph linear", 3); // "Single"
    EXPECT_EQ (grid().width(), 1);
    EXPECT_EQ (grid().height(), 1);
    set ("morph linear", 2); // "TwoWay"
    EXPECT_EQ (grid().width(), 1);
    EXPECT_EQ (grid().height(), 2);

    set ("morph linear", 1); // "On"
    EXPECT_EQ (grid().width(), 2);
    EXPECT_EQ (grid().height(), 2);
    EXPECT_EQ (sourceOf (1), "Textures/Bell.tvset");
    EXPECT_EQ (sourceOf (2), "Waves/Saw.tvset");
    EXPECT_EQ (sourceOf (3), "Waves/Square.tvset");
    EXPECT_EQ (sourceOf (4), "Textures/Breathy Pad.tvset");
}

TEST_F(GlobalParameterChanges, ChangesFromAnotherThreadOnlyStoreAndWaitForTheMessageThread)
{
    // What the audio thread will set, looked up beforehand (a lookup by id allocates).
    struct Change
    {
        juce::RangedAudioParameter* parameter;
        float normalised;
    };
    std::vector<Change> changes;
    for (const auto& [id, plain] : { std::pair<const char*, float> { "model2", indexOf ("/Waves/Square") }, { "morph linear", 3.0f },
                                     { "models", 3.0f }, { "loop level", -20.0f }, { "vector x", 0.75f } })
    {
        auto& p = treeHost.parameter (id);
        // The host call takes normalised values, so the conversion is done here. Filling the
        // vector allocates too, and must also be finished before the thread starts its check.
        changes.push_back ({ &p, p.convertTo0to1 (plain) });
    }

    bool threw = false;
    std::thread audio ([&] {
        // The check is created inside the thread so that it covers the parameter changes made
        // there; an allocation shows up as std::bad_alloc.
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            for (const auto& change : changes)
                change.parameter->setValueNotifyingHost (change.normalised);
        }
        catch (const std::bad_alloc&)
        {
            // The exception is turned into a flag because one that leaves a thread's function ends
            // the whole program.
            threw = true;
        }
    });
    // Joining makes the other thread's writes visible here, so the plain flag and the recorded
    // level can be read without a lock.
    audio.join();
    EXPECT_FALSE (threw);
    EXPECT_EQ (processor.loopLevel, -20.0f);      // a stored value reaches its owner at once
    EXPECT_EQ (grid().width(), 2);                 // the plan waits
    EXPECT_EQ (synth->getInstrument().getVoiceBank().getVoice (0).sourceCount.load(), 1);

    params().applyPendingChanges(); // the processor's timer, on the message thread
    EXPECT_EQ (grid().width(), 1);
    EXPECT_EQ (grid().height(), 1);
    EXPECT_EQ (synth->getInstrument().getVoiceBank().getVoice (0).sourceCount.load(), 3);
    set ("morph linear", 1);
    EXPECT_EQ (sourceOf (2), "Waves/Square.tvset"); // the source stored on the other thread
}

TEST_F(GlobalParameterChanges, TheSourceCountWaitsWhileAPresetIsApplied)
{
    processor.applyingPreset = true;
    set ("models", 4);
    // The count of 4 is held back while the host reports a preset in progress, so the voice keeps
    // its starting count of 1.
    EXPECT_EQ (synth->getInstrument().getVoiceBank().getVoice (5).sourceCount.load(), 1);
    processor.applyingPreset = false;
    set ("models", 2);
    EXPECT_EQ (synth->getInstrument().getVoiceBank().getVoice (5).sourceCount.load(), 2);
}

TEST_F(GlobalParameterChanges, PolyphonyOneTurnsTheEnvelopesLegatoOffAndZeroLeavesIt)
{
    const juce::StringArray legato { "EG1 legato", "EG2 legato", "EG3 legato", "EG4 legato" };
    for (const auto& id : legato)
        set (id, 1);
    // Zero is tried first, while all four legato switches are on. After a polyphony of 1 they
    // would already be off, and this check would prove nothing.
    set ("polyphony", 0);
    for (const auto& id : legato)
        EXPECT_EQ (treeHost.getPlainValue (id), 1.0f) << id;
    set ("polyphony", 1);
    // The parameters themselves drop to 0, so the change is visible in the tree and not just
    // inside the envelopes.
    for (const auto& id : legato)
        EXPECT_EQ (treeHost.getPlainValue (id), 0.0f) << id;
}

TEST_F(GlobalParameterChanges, LoopLevelAndReverbTypeAreHandedOver)
{
    set ("loop level", -96.0f);
    EXPECT_EQ (processor.loopLevel, -96.0f);
    set ("MFX reverb type", 0.5f);
    // An exact comparison works because 0.5 has an exact binary form in both float and double.
    EXPECT_EQ (params().reverbType.load(), 0.5);
}

} // namespace
