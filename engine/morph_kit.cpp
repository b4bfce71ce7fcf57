/*
 * Joins a synth to the spectral morph engine. Producer calls edit the project's morph plan under
 * one mutex, and the edits wait there until update_synth installs them for the voices. A voice
 * handle has to be bound before it does anything; after that it passes notes and control values to
 * its engine voice. Each render goes through the arena's voice output first and is then added to
 * the caller's buffer in blocks, so handles sharing an arena must render one after another.
 */
#include "engine/morph_kit.h"

#include "engine/decode_tables.h"
#include "engine/live_decoder.h"
#include "engine/morph_modules.h"
#include "engine/utils.h"
#include "engine/wav_set.h"

#include <algorithm>
#include <cmath>

namespace Prism
{
namespace
{
constexpr double kDefaultMixFreq = 48000;
const char* const kDefaultSetPath = "/Synth/Sine.tvset";

struct NodePosition
{
    int x;
    int y;
};

// Grid node of source k: A (0, 1), B (0, 0), C (1, 1), D (1, 0).
NodePosition node_of_source(int k)
{
    // A k outside 1 to 4 lands on the same node as source 2, so calling set_source with k = 7
    // replaces the path of source 2.
    switch (k)
    {
    case 1: return {0, 1};
    case 2: return {0, 0};
    case 3: return {1, 1};
    case 4: return {1, 0};
    default: return {0, 0};
    }
}

} // namespace

// The order matters. Both source folders and the optional hold on reads have to be in place before
// create_default_plan names a set, because giving a node its path can load the file at once; a
// hold set afterwards would come too late.
MorphKit::MorphKit(const std::string& factory_sources, const std::string& user_sources, bool hold_reads)
{
    set_factory_sources_folder(factory_sources);
    set_user_sources_folder(user_sources);
    DecodeTables::init();
    project = std::make_unique<Project>();
    if (hold_reads)
        project->morph_plan().wav_set_cache().hold_reads();
    project->set_mix_freq(kDefaultMixFreq);
    create_default_plan();
    // No render exists yet: install what building the plan queued.
    project->try_update_synth();
}

// Builds the grid before the output, since the output's channel 0 needs a pointer to it. Moving
// grid_op into the plan hands over ownership but leaves the object where it is, so the raw pointer
// still serves for the connection below.
void MorphKit::create_default_plan()
{
    MorphPlan& plan = project->morph_plan();
    std::unique_ptr<MorphOperator> grid_op = make_operator("Prism::MorphGrid", &plan);
    auto* grid = static_cast<MorphGrid*>(grid_op.get());
    grid->set_width(2);
    grid->set_height(2);
    grid->set_x_morphing(0.0);
    grid->set_y_morphing(0.0);
    GridNode node;
    node.path = kDefaultSetPath;
    for (const NodePosition p : {NodePosition{0, 0}, NodePosition{1, 0}, NodePosition{0, 1}, NodePosition{1, 1}})
        grid->set_input_node(p.x, p.y, node);
    plan.add_operator(std::move(grid_op), true, "", "", false);

    std::unique_ptr<MorphOperator> output_op = make_operator("Prism::MorphOutput", &plan);
    static_cast<MorphOutput*>(output_op.get())->set_channel_op(0, grid);
    plan.add_operator(std::move(output_op), true, "", "", false);
}

std::uint64_t MorphKit::latency_samples(double mix_freq)
{
    return LiveDecoder::block_size_for(float(mix_freq)) / 2;
}

void MorphKit::set_mix_freq(double mix_freq)
{
    std::lock_guard<std::mutex> lock(producer_mutex_);
    project->set_mix_freq(mix_freq);
}

void MorphKit::set_source(int k, const std::string& path)
{
    std::lock_guard<std::mutex> lock(producer_mutex_);
    MorphPlan& plan = project->morph_plan();
    const NodePosition p = node_of_source(k);
    // Applies to every grid operator in the plan. The node is copied out, given the new path and
    // stored back, so its other fields survive. In a 1 x 1 layout only node (0, 0) passes the size
    // test: source 3, at (1, 1), stores nothing and merely emits the change signal.
    for (const auto& op : plan.operator_list())
    {
        if (op->type() != "Prism::MorphGrid")
            continue;
        auto* grid = static_cast<MorphGrid*>(op.get());
        if (p.x < grid->width() && p.y < grid->height())
        {
            GridNode node = grid->input_node(p.x, p.y);
            node.path = path;
            grid->set_input_node(p.x, p.y, node);
        }
        else
            plan.changed.emit(); // a hidden node still counts as a change
    }
}

void MorphKit::set_grid_layout(float m)
{
    std::lock_guard<std::mutex> lock(producer_mutex_);
    int width = 1;
    int height = 1;
    // The tolerance scales with m and is about 2.4e-7 at 2, so the next float above 2 still gives
    // 1 x 2, while 2.001 gives 1 x 1. Values just under 2 never reach this test: 1.9999 takes the
    // first branch and gives 2 x 2. A NaN fails every comparison and ends as 1 x 1.
    const float distance = std::fabs(m - 2.0f);
    if (m < 2)
    {
        width = 2;
        height = 2;
    }
    else if (distance <= 1.1920929e-7f * m || distance <= 1.17549435e-38f) // 2 within float precision
        height = 2;

    for (const auto& op : project->morph_plan().operator_list())
    {
        if (op->type() != "Prism::MorphGrid")
            continue;
        auto* grid = static_cast<MorphGrid*>(op.get());
        grid->set_width(width);
        grid->set_height(height);
        // Re-store every node that still fits, so the change is signalled.
        for (int k = 1; k <= 4; ++k)
        {
            const NodePosition p = node_of_source(k);
            grid->set_input_node(p.x, p.y, grid->input_node(p.x, p.y));
        }
    }
}

void MorphKit::reload_sources()
{
    std::lock_guard<std::mutex> lock(producer_mutex_);
    project->morph_plan().reload_sets();
}

EncodeResult MorphKit::encode_wav_set(const std::vector<float>& samples, int channels, int bit_depth, int start,
                                      int end, float mix_freq, int loop_type, int loop_start, int loop_end,
                                      bool normalise, float* norm_db, bool auto_pitch, const std::string& name,
                                      const std::string& path, int* midi_note, std::function<bool()> cancel)
{
    // The namespace qualifier is essential: without it the name would resolve to this member,
    // which would call itself forever.
    return Prism::encode_wav_set(samples, channels, bit_depth, start, end, mix_freq, loop_type, loop_start, loop_end,
                                 normalise, norm_db, auto_pitch, name, path, midi_note, std::move(cancel));
}

bool MorphKit::update_synth()
{
    // Takes no producer_mutex_, so the audio thread never waits behind a producer call that is
    // loading a file.
    return project->try_update_synth();
}

// --- MorphKitVoice ----------------------------------------------------------

MorphKitVoice::MorphKitVoice(MorphPlan* plan, ScratchArena* arena)
    : plan_(plan), arena_(arena)
{
}

void MorphKitVoice::bind_voice(std::uint64_t i)
{
    voice_ = plan_->project()->synth_host().synth().voice(i);
}

void MorphKitVoice::note_on(std::int8_t velocity, std::uint8_t restart, float freq)
{
    if (voice_ == nullptr || voice_->output_module() == nullptr)
        return;
    // Only the position inputs are reset here. The source levels, inputs 2 to 5, are left to the
    // next set_control_inputs call.
    voice_->output_module()->retrigger(0, velocity, restart, freq);
    voice_->set_control_input(0, 0.0);
    voice_->set_control_input(1, 0.0);
}

void MorphKitVoice::set_control_inputs(double x, double y, double a, double b, double c, double d)
{
    if (voice_ == nullptr)
        return;
    // The array order is the input numbering: x and y are 0 and 1, the four levels 2 to 5. kValues
    // must not exceed these six entries.
    const double values[] = {x, y, a, b, c, d};
    for (int i = 0; i < MorphPlanVoice::kValues; ++i)
        voice_->set_control_input(i, values[i]);
}

// n must not exceed kMaxBlock, the capacity of the arena's voice output; render_add and
// render_add_double split longer requests. The result stays in the arena only until the next
// render overwrites it, so callers add it to their own buffer straight away.
bool MorphKitVoice::render(std::uint64_t n, double freq)
{
    MorphOutputModule* output = voice_ != nullptr ? voice_->output_module() : nullptr;
    if (output == nullptr)
        return false;
    // The decoder writes nothing before its first rate; that must read as silence.
    float* samples = arena_->voice_output();
    std::fill(samples, samples + n, 0.0f);
    float* channels[] = {samples};
    output->process_steady(arena_, n, channels, float(freq));
    return true;
}

void MorphKitVoice::render_add(float* out, std::uint64_t n, double freq)
{
    do
    {
        // Taking the minimum keeps the unsigned n from wrapping below zero. A request of kMaxBlock
        // + 10 samples runs as two passes, kMaxBlock and then 10. If render fails, out keeps what
        // it held.
        const std::uint64_t count = std::min(n, kMaxBlock);
        if (!render(count, freq))
            return;
        const float* samples = arena_->voice_output();
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] += samples[i];
        out += count;
        n -= count;
    } while (n > 0);
}

void MorphKitVoice::render_add_double(double* out, std::uint64_t n, double freq)
{
    do
    {
        const std::uint64_t count = std::min(n, kMaxBlock);
        if (!render(count, freq))
            return;
        const float* samples = arena_->voice_output();
        // Widening each sample before the addition keeps the sum in double precision.
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] += double(samples[i]);
        out += count;
        n -= count;
    } while (n > 0);
}

void MorphKitVoice::get_node_levels(float* a, float* b, float* c, float* d) const
{
    // While bound, all four pointers are written without a test, so each must be valid.
    if (voice_ == nullptr)
        return;
    *a = float(voice_->output_value(0));
    *b = float(voice_->output_value(1));
    *c = float(voice_->output_value(2));
    *d = float(voice_->output_value(3));
}

} // namespace Prism
