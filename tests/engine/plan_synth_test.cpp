// The plan synth: full and cheap updates, the voices' modules and their
// control inputs.

#include "engine/morph_modules.h"
#include "engine/morph_plan.h"
#include "engine/plan_synth.h"

#include <gtest/gtest.h>

using Prism::MorphPlanSynth;

namespace
{

// The tests drive MorphPlanSynth by hand: prepare_update builds an update from a plan, and
// apply_update exchanges its contents with what the voices hold. This fixture supplies the
// smallest plan used here, a grid feeding channel 0 of an output. The last two tests need no plan
// and check the bounds of voice lookup and the mapping from control type to input.
struct TwoOperatorPlan
{
    TwoOperatorPlan()
    {
        add();
    }

    // The raw grid pointer is taken before ownership moves into the plan. Calling this again after
    // drop_all points it at the new grid.
    void add(const std::string& grid_uid = "", const std::string& output_uid = "")
    {
        auto grid_op = Prism::make_operator("Prism::MorphGrid", &plan);
        grid = grid_op.get();
        plan.add_operator(std::move(grid_op), true, "", grid_uid, false);
        auto output_op = Prism::make_operator("Prism::MorphOutput", &plan);
        static_cast<Prism::MorphOutput*>(output_op.get())->set_channel_op(0, grid);
        plan.add_operator(std::move(output_op), true, "", output_uid, false);
    }

    Prism::MorphPlan plan{nullptr};
    Prism::MorphOperator* grid = nullptr;
};

TEST(MorphPlanSynth, OnlyANewSetOfOperatorsBuildsNewModules)
{
    TwoOperatorPlan p;
    MorphPlanSynth synth(2);
    synth.set_mix_freq(48000);

    auto first = synth.prepare_update(p.plan);
    EXPECT_FALSE(first->cheap);
    synth.apply_update(first);
    Prism::MorphPlanVoice* voice = synth.voice(1);
    Prism::MorphOutputModule* output = voice->output_module();
    ASSERT_NE(output, nullptr);
    ASSERT_NE(voice->find_module(p.grid), nullptr);
    EXPECT_EQ(output->decoder().block_size(), 1024u) << "new modules are prepared for the rate";

    auto second = synth.prepare_update(p.plan);
    EXPECT_TRUE(second->cheap);
    synth.apply_update(second);
    EXPECT_EQ(voice->output_module(), output) << "a cheap update keeps every module";
    EXPECT_FALSE(second->snapshots.empty()) << "the update took the snapshots installed before";

    // Same uids, but a new plan id after drop_all: a full update.
    const std::string grid_uid = p.grid->uid();
    // Copied out before drop_all, while the operators can still be asked. The output is the last
    // in the list because add puts the grid in first.
    const std::string output_uid = p.plan.operator_list().back()->uid();
    p.plan.drop_all();
    p.add(grid_uid, output_uid);
    auto third = synth.prepare_update(p.plan);
    EXPECT_FALSE(third->cheap);
    synth.apply_update(third);
    EXPECT_NE(voice->output_module(), output);
    // Index 1 matches synth.voice(1). As the update still holds the old module, its address cannot
    // have been reused, which makes the pointer comparison above meaningful.
    EXPECT_EQ(third->voice_modules[1].output_module, output) << "old modules go back in the update";
}

TEST(MorphPlanSynth, VoicesPastTheLastAreNone)
{
    MorphPlanSynth synth(16);
    EXPECT_NE(synth.voice(15), nullptr);
    EXPECT_EQ(synth.voice(16), nullptr);
}

TEST(MorphPlanVoice, ControlTypesReadTheirInputs)
{
    MorphPlanSynth synth(1);
    Prism::MorphPlanVoice& voice = *synth.voice(0);
    // Input i holds 10 + i, so each value tells which input was read.
    for (int i = 0; i < Prism::MorphPlanVoice::kValues; ++i)
        voice.set_control_input(i, 10.0 + i);
    // Type 1 returns the caller's own value, 99. Types 2 and 3 read inputs 0 and 1, and types 5 to
    // 8 read inputs 2 to 5. Type 4 gives 0, as do 0 and 9.
    const std::pair<int, double> cases[] = {{1, 99.0}, {2, 10}, {3, 11}, {4, 0}, {5, 12}, {6, 13},
                                            {7, 14},   {8, 15}, {0, 0},  {9, 0}};
    for (auto [type, expected] : cases)
        EXPECT_EQ(voice.control_input(type, 99.0), expected) << type;
}

} // namespace
