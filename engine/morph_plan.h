#pragma once

// The morph plan: an ordered list of operators (grids and outputs) that says
// how a voice's sound is made. Producer side only (message thread, prepare
// step, content installer, one at a time): the audio thread never sees the
// plan, only the configuration snapshots taken from it (plan_synth.h).

#include "engine/signal.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Prism
{

class MorphPlan;
class Project;
class WavSet;
class WavSetCache;

// Base of the configuration snapshots; immutable once taken.
class MorphOperatorConfig
{
public:
    virtual ~MorphOperatorConfig() = default;
};

class MorphOperator : public SignalReceiver
{
public:
    explicit MorphOperator(MorphPlan* plan);
    ~MorphOperator() override;

    // "Prism::MorphGrid" or "Prism::MorphOutput".
    virtual std::string type() const = 0;
    // Insertion position key: operators go after those with a key not above theirs.
    virtual int order_key() const = 0;
    virtual int kind_code() const = 0;
    // The operators this one reads; entries may be null.
    virtual std::vector<MorphOperator*> dependencies() const { return {}; }
    // A snapshot of the settings, owned by the caller. May load sample sets
    // (through the plan's set cache) on the calling thread.
    virtual std::unique_ptr<MorphOperatorConfig> clone_config() const = 0;

    MorphPlan* morph_plan() const { return plan_; }

    const std::string& label() const { return label_; }
    // Refused (silently) when the text is empty or another operator has it.
    void set_label(const std::string& label);
    bool label_available(const std::string& label) const;

    const std::string& uid() const { return uid_; }
    void set_uid(const std::string& uid) { uid_ = uid; }

    bool mark() const { return mark_; }
    void set_mark(bool mark);

    // type() without "Prism::Morph": "Grid" or "Output".
    std::string kind_name() const;

protected:
    // Announces a settings change through the plan's `changed` signal.
    void signal_changed();

    MorphPlan* plan_;

private:
    std::string label_;
    std::string uid_;
    bool mark_ = false;
};

// A "Prism::MorphGrid" or "Prism::MorphOutput" operator for plan, not yet in
// it; null for any other type text.
std::unique_ptr<MorphOperator> make_operator(const std::string& type, MorphPlan* plan);

// One node of a grid: names an operator or a sample-set path, never both.
struct GridNode
{
    MorphOperator* op = nullptr;   // not owned
    std::string path;              // such as "/Synth/Sine.tvset"
    std::shared_ptr<WavSet> set;   // filled only in snapshots
};

class MorphGrid : public MorphOperator
{
public:
    // Sizes above this are stored but only their first rows and columns play.
    static constexpr int kMaxPlayedSize = 7;

    struct Config : MorphOperatorConfig
    {
        int width = 2;
        int height = 1;
        double x_morphing = 0;
        double y_morphing = 0;
        std::vector<std::vector<GridNode>> nodes; // [x][y]: width columns of height nodes
    };

    explicit MorphGrid(MorphPlan* plan);

    std::string type() const override { return "Prism::MorphGrid"; }
    int order_key() const override { return 700; }
    int kind_code() const override { return 1; }
    // Every node's operator, column by column, nulls included.
    std::vector<MorphOperator*> dependencies() const override;
    // Nodes with a path get their set from the plan's set cache (may read the file).
    std::unique_ptr<MorphOperatorConfig> clone_config() const override;

    int width() const { return config_.width; }
    int height() const { return config_.height; }
    // Store, resize the node matrix (keeping the nodes that still fit), signal.
    void set_width(int width);
    void set_height(int height);
    void set_x_morphing(double x) { config_.x_morphing = x; }
    void set_y_morphing(double y) { config_.y_morphing = y; }

    // A copy of node [x][y], or an empty node outside the grid.
    GridNode input_node(int x, int y) const;
    // Ignored outside the grid and for a node naming both an operator and a path.
    void set_input_node(int x, int y, const GridNode& node);

private:
    void forget_operator(MorphOperator* op);
    void resize_nodes();

    Config config_;
};

class MorphOutput : public MorphOperator
{
public:
    static constexpr int kChannels = 4;

    struct Config : MorphOperatorConfig
    {
        std::array<MorphOperator*, kChannels> channels{}; // not owned
    };

    explicit MorphOutput(MorphPlan* plan);

    std::string type() const override { return "Prism::MorphOutput"; }
    int order_key() const override { return 1000; }
    int kind_code() const override { return 0; }
    std::vector<MorphOperator*> dependencies() const override;
    std::unique_ptr<MorphOperatorConfig> clone_config() const override;

    // ch: 0 .. 3; other channels are ignored.
    void set_channel_op(int ch, MorphOperator* op);
    MorphOperator* channel_op(int ch) const;

private:
    void forget_operator(MorphOperator* op);

    Config config_;
};

class MorphPlan : public SignalReceiver
{
public:
    // Declared first so that they outlive the operators and the set cache.
    Signal<> changed;
    Signal<> structure_changed;
    Signal<MorphOperator*> op_removed;
    Signal<MorphOperator*> op_added;

    explicit MorphPlan(Project* project);
    ~MorphPlan() override;

    Project* project() const { return project_; }
    const std::vector<std::unique_ptr<MorphOperator>>& operator_list() const { return operators_; }
    const std::string& id() const { return id_; }
    WavSetCache& wav_set_cache() const { return *wav_set_cache_; }

    // Takes ownership. An empty label becomes "<kind> #<n>" with the first free
    // n, an empty uid a fresh id. append false inserts by order_key.
    void add_operator(std::unique_ptr<MorphOperator> op, bool append, const std::string& label,
                      const std::string& uid, bool mark);
    void erase_operator(MorphOperator* op);
    // Moves op right before `before` (to the end when null).
    void reorder_operator(MorphOperator* op, MorphOperator* before);
    // Deletes every operator and takes a fresh id; no signal.
    void drop_all();
    // Reads every cached sample set again from its file, then signals.
    void reload_sets();

    // 20 characters from a 63-character alphabet, from a generator seeded by
    // the system's random device.
    static std::string generate_id();

private:
    Project* project_;
    std::vector<std::unique_ptr<MorphOperator>> operators_;
    std::string id_;
    std::unique_ptr<WavSetCache> wav_set_cache_;
};

} // namespace Prism
