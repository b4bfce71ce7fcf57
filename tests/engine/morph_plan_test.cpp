// The morph plan: operator names, ids, order, node matrix and the signals
// every change sends.

#include "engine/morph_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using Prism::GridNode;
using Prism::MorphGrid;
using Prism::MorphOperator;
using Prism::MorphOutput;
using Prism::MorphPlan;

namespace
{

// Counts the plan's signals.
struct PlanSignals : Prism::SignalReceiver
{
    // Counts only what happens after it is connected, so a test places it before or after the
    // setup depending on whether the additions should count. Declared after the plan, it is also
    // destroyed before it.
    explicit PlanSignals(MorphPlan& plan)
    {
        connect(plan.changed, this, &PlanSignals::on_changed);
        connect(plan.structure_changed, this, &PlanSignals::on_structure);
    }
    void on_changed() { ++changed; }
    void on_structure() { ++structure; }
    int changed = 0;
    int structure = 0;
};

// Returns a plain pointer taken before ownership moves to the plan; it is valid until the operator
// is erased or the plan is emptied. With append the grid goes to the end, otherwise to the place
// its order key gives it. An empty label asks for an automatic one.
MorphGrid* add_grid(MorphPlan& plan, bool append = true, const std::string& label = "")
{
    auto op = Prism::make_operator("Prism::MorphGrid", &plan);
    auto* grid = static_cast<MorphGrid*>(op.get());
    plan.add_operator(std::move(op), append, label, "", false);
    return grid;
}

MorphOutput* add_output(MorphPlan& plan, bool append = true)
{
    auto op = Prism::make_operator("Prism::MorphOutput", &plan);
    auto* output = static_cast<MorphOutput*>(op.get());
    plan.add_operator(std::move(op), append, "", "", false);
    return output;
}

// Labels in list order, so one comparison checks both names and order.
std::vector<std::string> labels(const MorphPlan& plan)
{
    std::vector<std::string> result;
    for (const auto& op : plan.operator_list())
        result.push_back(op->label());
    return result;
}

TEST(MorphPlan, NamesOperatorsByKindAndFirstFreeNumber)
{
    MorphPlan plan(nullptr);
    MorphGrid* first = add_grid(plan);
    MorphGrid* second = add_grid(plan);
    add_output(plan);
    EXPECT_EQ(labels(plan), (std::vector<std::string>{"Grid #1", "Grid #2", "Output #1"}));
    EXPECT_EQ(first->kind_name(), "Grid");

    // The second grid already has this label, so the call changes nothing.
    first->set_label("Grid #2");
    EXPECT_EQ(first->label(), "Grid #1") << "a label in use is refused";
    // An empty label asks for an automatic name. Number 1 is taken by the first grid, and the
    // second's own label does not stand in its way, so it gets number 2 again.
    second->set_label("");
    EXPECT_EQ(second->label(), "Grid #2");
    first->set_label("Lead");
    // Renaming the first grid to Lead freed number 1. The new grid takes that gap instead of going
    // on to 3.
    EXPECT_EQ(add_grid(plan)->label(), "Grid #1") << "freed numbers are reused";
}

TEST(MorphPlan, IdsAreTwentyCharactersOfTheAlphabet)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:,;/&%$*+@?!#|{}()[]<>=^";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        const std::string id = MorphPlan::generate_id();
        EXPECT_EQ(id.size(), 20u);
        EXPECT_EQ(id.find_first_not_of(alphabet), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);

    MorphPlan plan(nullptr);
    MorphGrid* grid = add_grid(plan);
    EXPECT_EQ(grid->uid().size(), 20u);
    // A copy, because drop_all gives the plan a new id. It also destroys the grid, so that pointer
    // must not be used afterwards.
    const std::string plan_id = plan.id();
    plan.drop_all();
    EXPECT_NE(plan.id(), plan_id);
    EXPECT_TRUE(plan.operator_list().empty());
}

TEST(MorphPlan, InsertionByOrderKeyKeepsGridsAheadOfOutputs)
{
    MorphPlan plan(nullptr);
    add_output(plan, false);
    add_grid(plan, false);
    add_output(plan, false);
    // The grid was added second but comes first; the two outputs stay in the order they were
    // added.
    EXPECT_EQ(labels(plan), (std::vector<std::string>{"Grid #1", "Output #1", "Output #2"}));
}

TEST(MorphPlan, EveryAdditionAndEditSignalsAChange)
{
    MorphPlan plan(nullptr);
    PlanSignals signals(plan);
    MorphGrid* grid = add_grid(plan);
    // set_label, set_mark, then the addition itself.
    EXPECT_EQ(signals.changed, 3);
    EXPECT_EQ(signals.structure, 1);

    grid->set_width(3);
    grid->set_height(2);
    // A new grid is 2 by 1, so node (2, 1) exists only after the two size changes above.
    grid->set_input_node(2, 1, GridNode{nullptr, "/Synth/Sine.tvset", nullptr});
    grid->set_uid("kept quiet");
    grid->set_x_morphing(0.5);
    // The two size changes and the node add three to the first three. The id and the morph
    // position are set without a signal.
    EXPECT_EQ(signals.changed, 6);

    // With a width of 3 the last column is 2. Both refused calls leave the node as it was and send
    // nothing.
    grid->set_input_node(3, 0, GridNode{nullptr, "/x.tvset", nullptr});         // outside
    grid->set_input_node(0, 0, GridNode{grid, "/both.tvset", nullptr});         // operator and path
    EXPECT_EQ(signals.changed, 6);
    EXPECT_TRUE(grid->input_node(0, 0).path.empty());
}

TEST(MorphPlan, ReorderingAnOperatorBeforeItselfStillSignals)
{
    MorphPlan plan(nullptr);
    MorphGrid* grid = add_grid(plan);
    add_output(plan);
    MorphGrid* last = add_grid(plan);
    // Connected after the additions, so the counts below belong to the reordering alone.
    PlanSignals signals(plan);
    plan.reorder_operator(grid, grid);
    EXPECT_EQ(labels(plan), (std::vector<std::string>{"Grid #1", "Output #1", "Grid #2"}));
    EXPECT_EQ(signals.structure, 1);
    EXPECT_EQ(signals.changed, 1);
    plan.reorder_operator(last, grid);
    EXPECT_EQ(labels(plan), (std::vector<std::string>{"Grid #2", "Grid #1", "Output #1"}));
    // With no operator to go before, the moved one goes to the end of the list.
    plan.reorder_operator(last, nullptr);
    EXPECT_EQ(labels(plan), (std::vector<std::string>{"Grid #1", "Output #1", "Grid #2"}));
}

TEST(MorphPlan, ErasingAnOperatorClearsEveryReferenceToIt)
{
    MorphPlan plan(nullptr);
    MorphGrid* source = add_grid(plan);
    MorphGrid* reader = add_grid(plan);
    MorphOutput* output = add_output(plan);
    output->set_channel_op(0, source);
    reader->set_input_node(1, 0, GridNode{source, "", nullptr});
    // One entry per node, empty ones included: the reader is 2 by 1 and only its second node has
    // an operator.
    EXPECT_EQ(reader->dependencies(), (std::vector<MorphOperator*>{nullptr, source}));

    // Both readers must let go of the grid, since the plan owned it and the source pointer is now
    // dangling. The other operators keep their labels, so Grid #2 is not renumbered.
    plan.erase_operator(source);
    EXPECT_EQ(output->channel_op(0), nullptr);
    EXPECT_EQ(reader->input_node(1, 0).op, nullptr);
    EXPECT_EQ(labels(plan), (std::vector<std::string>{"Grid #2", "Output #1"}));
}

TEST(MorphGrid, ShrinkingAndGrowingLeavesTheAddedNodesEmpty)
{
    MorphPlan plan(nullptr);
    MorphGrid* grid = add_grid(plan);
    grid->set_height(2);
    // Each path spells out its node's x and y, so a node that ended up in the wrong place would be
    // recognised.
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            grid->set_input_node(x, y, GridNode{nullptr, "/n" + std::to_string(x) + std::to_string(y), nullptr});
    grid->set_width(1);
    EXPECT_TRUE(grid->input_node(1, 0).path.empty()) << "outside reads as empty";
    grid->set_width(2);
    EXPECT_EQ(grid->input_node(0, 0).path, "/n00");
    EXPECT_EQ(grid->input_node(0, 1).path, "/n01");
    // What the narrower grid dropped does not come back on growing; column 0 keeps both its paths.
    EXPECT_TRUE(grid->input_node(1, 0).path.empty());
    EXPECT_TRUE(grid->input_node(1, 1).path.empty());
}

TEST(MorphPlan, OnlyTheTwoOperatorTypesExist)
{
    MorphPlan plan(nullptr);
    EXPECT_EQ(Prism::make_operator("Prism::MorphLfo", &plan), nullptr);
    // The type name has to match exactly: a single trailing space is enough to get no operator.
    EXPECT_EQ(Prism::make_operator("Prism::MorphGrid ", &plan), nullptr);
    auto grid = Prism::make_operator("Prism::MorphGrid", &plan);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->type(), "Prism::MorphGrid");
    // On its own a grid starts with two nodes in one row; the 2 by 2 of the default plan is set up
    // by the facade.
    EXPECT_EQ(static_cast<MorphGrid*>(grid.get())->width(), 2);
    EXPECT_EQ(static_cast<MorphGrid*>(grid.get())->height(), 1);
}

} // namespace
