// The project's queue of control events: order, running once, and freeing
// on the producer side (the try-lock is shown through the facade); and its
// list of sample sets.

#include "engine/morph_modules.h"
#include "engine/project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// What the events did, in order: "run 1", "free 1", ...
struct Log
{
    std::vector<std::string> lines;
};

void queue(Prism::Project& project, Log& log, int n)
{
    struct Data
    {
        Log* log;
        int n;
        ~Data() { log->lines.push_back("free " + std::to_string(n)); }
    };
    project.synth_interface()->send_control_event(
        [&log, n](Prism::Project*) { log.lines.push_back("run " + std::to_string(n)); }, new Data{&log, n});
}

TEST(Project, OneTryRunsEveryQueuedEventOnceInOrder)
{
    Log log; // outlives the project, whose events write to it when freed
    Prism::Project project;
    queue(project, log, 1);
    queue(project, log, 2);
    queue(project, log, 3);
    EXPECT_TRUE(project.try_update_synth());
    EXPECT_FALSE(project.try_update_synth()) << "the events have run";
    EXPECT_EQ(log.lines, (std::vector<std::string>{"run 1", "run 2", "run 3"})) << "nothing is freed by running";

    // The next event queued frees those that ran, last queued first.
    queue(project, log, 4);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"run 1", "run 2", "run 3", "free 3", "free 2", "free 1"}));
    EXPECT_TRUE(project.try_update_synth());
    EXPECT_EQ(log.lines.back(), "run 4");
}

TEST(Project, ARateChangeDropsPendingEventsUnrun)
{
    Log log; // outlives the project, whose events write to it when freed
    Prism::Project project;
    queue(project, log, 1);
    project.set_mix_freq(44100);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"free 1"}));
    EXPECT_FALSE(project.try_update_synth());
    EXPECT_EQ(project.mix_freq(), 44100);
}

TEST(Project, ARateChangeKeepsOperatorsAddedByDroppedUpdates)
{
    // Adding operators queues full updates (new modules); a rate change
    // drops them before they run, and its fresh update must still bring the
    // voices modules for those operators.
    Prism::Project project;
    Prism::MorphPlan& plan = project.morph_plan();
    auto grid = Prism::make_operator("Prism::MorphGrid", &plan);
    Prism::MorphOperator* grid_op = grid.get();
    plan.add_operator(std::move(grid), true, "", "", false);
    auto output = Prism::make_operator("Prism::MorphOutput", &plan);
    static_cast<Prism::MorphOutput*>(output.get())->set_channel_op(0, grid_op);
    plan.add_operator(std::move(output), true, "", "", false);

    project.set_mix_freq(48000);
    for (std::uint64_t i = 0; i < Prism::Project::kVoices; ++i)
    {
        Prism::MorphPlanVoice* voice = project.synth_host().synth().voice(i);
        EXPECT_NE(voice->output_module(), nullptr) << i;
        EXPECT_NE(voice->find_module(grid_op), nullptr) << i;
    }
}

TEST(Project, UnrunEventsAreFreedWithTheProject)
{
    Log log;
    {
        Prism::Project project;
        queue(project, log, 1);
        queue(project, log, 2);
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{"free 2", "free 1"}));
}

TEST(Project, SampleSetListGrowsWithEmptyHandles)
{
    Prism::Project project;
    EXPECT_EQ(project.wav_set(0), nullptr);
    auto* set = new Prism::WavSet;
    project.set_wav_set(5, set);
    EXPECT_EQ(project.wav_set(5).get(), set);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(project.wav_set(i), nullptr) << i;
    EXPECT_EQ(project.wav_set(6), nullptr);
    EXPECT_EQ(project.wav_set(-1), nullptr);
    project.clear_wav_sets();
    EXPECT_EQ(project.wav_set(5), nullptr);
}

} // namespace
