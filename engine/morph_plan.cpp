#include "engine/morph_plan.h"

#include "engine/utils.h"
#include "engine/wav_set.h"

#include <algorithm>
#include <random>

namespace Prism
{
namespace
{
constexpr std::size_t kIdLength = 20;
constexpr char kIdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:,;/&%$*+@?!#|{}()[]<>=^";
// "Prism::Morph", cut from a type text to name its kind.
constexpr std::size_t kTypePrefixLength = 12;

} // namespace

// --- MorphOperator ----------------------------------------------------------

MorphOperator::MorphOperator(MorphPlan* plan) : plan_(plan) {}

MorphOperator::~MorphOperator() = default;

void MorphOperator::signal_changed()
{
    plan_->changed.emit();
}

void MorphOperator::set_label(const std::string& label)
{
    if (!label_available(label))
        return;
    label_ = label;
    signal_changed();
}

bool MorphOperator::label_available(const std::string& label) const
{
    if (label.empty())
        return false;
    for (const auto& op : plan_->operator_list())
        if (op.get() != this && op->label() == label)
            return false;
    return true;
}

void MorphOperator::set_mark(bool mark)
{
    mark_ = mark;
    signal_changed();
}

std::string MorphOperator::kind_name() const
{
    const std::string text = type();
    return text.size() > kTypePrefixLength ? text.substr(kTypePrefixLength) : std::string();
}

std::unique_ptr<MorphOperator> make_operator(const std::string& type, MorphPlan* plan)
{
    if (type == "Prism::MorphGrid")
        return std::make_unique<MorphGrid>(plan);
    if (type == "Prism::MorphOutput")
        return std::make_unique<MorphOutput>(plan);
    return nullptr;
}

// --- MorphGrid --------------------------------------------------------------

MorphGrid::MorphGrid(MorphPlan* plan) : MorphOperator(plan)
{
    connect(plan->op_removed, this, &MorphGrid::forget_operator);
    resize_nodes();
}

std::vector<MorphOperator*> MorphGrid::dependencies() const
{
    std::vector<MorphOperator*> result;
    for (const auto& column : config_.nodes)
        for (const GridNode& node : column)
            result.push_back(node.op);
    return result;
}

std::unique_ptr<MorphOperatorConfig> MorphGrid::clone_config() const
{
    auto config = std::make_unique<Config>(config_);
    for (auto& column : config->nodes)
        for (GridNode& node : column)
            if (!node.path.empty())
                node.set = plan_->wav_set_cache().find_or_load(node.path);
    return config;
}

void MorphGrid::set_width(int width)
{
    config_.width = width;
    resize_nodes();
    signal_changed();
}

void MorphGrid::set_height(int height)
{
    config_.height = height;
    resize_nodes();
    signal_changed();
}

void MorphGrid::resize_nodes()
{
    // A negative size holds no nodes.
    config_.nodes.resize(static_cast<std::size_t>(std::max(config_.width, 0)));
    for (auto& column : config_.nodes)
        column.resize(static_cast<std::size_t>(std::max(config_.height, 0)));
}

GridNode MorphGrid::input_node(int x, int y) const
{
    if (x < 0 || y < 0 || x >= config_.width || y >= config_.height)
        return GridNode{};
    return config_.nodes[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
}

void MorphGrid::set_input_node(int x, int y, const GridNode& node)
{
    if (x < 0 || y < 0 || x >= config_.width || y >= config_.height)
        return;
    if (node.op != nullptr && !node.path.empty())
        return;
    config_.nodes[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = node;
    signal_changed();
}

void MorphGrid::forget_operator(MorphOperator* op)
{
    for (auto& column : config_.nodes)
        for (GridNode& node : column)
            if (node.op == op)
                node.op = nullptr;
}

// --- MorphOutput ------------------------------------------------------------

MorphOutput::MorphOutput(MorphPlan* plan) : MorphOperator(plan)
{
    connect(plan->op_removed, this, &MorphOutput::forget_operator);
}

std::vector<MorphOperator*> MorphOutput::dependencies() const
{
    return {config_.channels.begin(), config_.channels.end()};
}

std::unique_ptr<MorphOperatorConfig> MorphOutput::clone_config() const
{
    return std::make_unique<Config>(config_);
}

void MorphOutput::set_channel_op(int ch, MorphOperator* op)
{
    if (ch < 0 || ch >= kChannels)
        return;
    config_.channels[static_cast<std::size_t>(ch)] = op;
    signal_changed();
}

MorphOperator* MorphOutput::channel_op(int ch) const
{
    if (ch < 0 || ch >= kChannels)
        return nullptr;
    return config_.channels[static_cast<std::size_t>(ch)];
}

void MorphOutput::forget_operator(MorphOperator* op)
{
    for (MorphOperator*& channel : config_.channels)
        if (channel == op)
            channel = nullptr;
}

// --- MorphPlan --------------------------------------------------------------

MorphPlan::MorphPlan(Project* project)
    : project_(project), id_(generate_id()), wav_set_cache_(std::make_unique<WavSetCache>())
{
}

MorphPlan::~MorphPlan()
{
    // As drop_all, without drawing a new id from the system's random device.
    operators_.clear();
}

void MorphPlan::add_operator(std::unique_ptr<MorphOperator> op, bool append, const std::string& label,
                             const std::string& uid, bool mark)
{
    MorphOperator* added = op.get();
    if (!label.empty())
        added->set_label(label);
    else
        for (int n = 1;; ++n)
        {
            const std::string candidate = format_text("%s #%d", added->kind_name().c_str(), n);
            const bool used = std::any_of(operators_.begin(), operators_.end(),
                                          [&](const auto& other) { return other->label() == candidate; });
            if (!used)
            {
                added->set_label(candidate);
                break;
            }
        }
    added->set_uid(uid.empty() ? generate_id() : uid);
    added->set_mark(mark);

    auto position = operators_.end();
    if (!append)
    {
        // Right after the last operator whose key is not above the new one's.
        position = operators_.begin();
        for (auto it = operators_.begin(); it != operators_.end(); ++it)
            if ((*it)->order_key() <= added->order_key())
                position = it + 1;
    }
    operators_.insert(position, std::move(op));

    op_added.emit(added);
    structure_changed.emit();
    changed.emit();
}

void MorphPlan::erase_operator(MorphOperator* op)
{
    structure_changed.emit();
    op_removed.emit(op);
    auto it = std::find_if(operators_.begin(), operators_.end(), [op](const auto& o) { return o.get() == op; });
    if (it != operators_.end())
        operators_.erase(it);
    changed.emit();
}

void MorphPlan::reorder_operator(MorphOperator* op, MorphOperator* before)
{
    structure_changed.emit();
    auto from = std::find_if(operators_.begin(), operators_.end(), [op](const auto& o) { return o.get() == op; });
    if (from != operators_.end() && op != before)
    {
        std::unique_ptr<MorphOperator> moved = std::move(*from);
        operators_.erase(from);
        auto to = std::find_if(operators_.begin(), operators_.end(),
                               [before](const auto& o) { return o.get() == before; });
        operators_.insert(to, std::move(moved));
    }
    changed.emit();
}

void MorphPlan::drop_all()
{
    operators_.clear();
    id_ = generate_id();
}

void MorphPlan::reload_sets()
{
    wav_set_cache_->reload_all();
    changed.emit();
}

std::string MorphPlan::generate_id()
{
    std::random_device device("/dev/urandom");
    std::mt19937 generator(device());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kIdAlphabet) - 2);
    std::string id(kIdLength, ' ');
    for (char& c : id)
        c = kIdAlphabet[pick(generator)];
    return id;
}

} // namespace Prism
