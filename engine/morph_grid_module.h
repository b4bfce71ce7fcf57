#pragma once

// The grid module: one per voice for the plan's grid operator. Its source
// answers each frame request of the voice's decoder with a morph of the
// frames of the grid nodes around the voice's position, each scaled by its
// source level, and writes the four node weights (times loudness) as the
// voice's output values 0 to 3. Audio thread, except set_config (where
// updates are installed).

#include "engine/morph_modules.h"

#include <array>
#include <limits>

namespace Prism
{

// Morphs two frames. Stateless; its working lists come from out's arena.
class FrameMorph
{
public:
    // m: -1 = all a, +1 = all b. out: a new, empty view. False (out
    // untouched) when neither frame is present. A lone frame fades linearly
    // in amplitude towards the far end; two frames pair their partials
    // (loudest first, within half a harmonic), interpolate paired magnitudes
    // in dB and frequencies on the log scale, and fade the unpaired ones.
    static bool morph(FrameView& out, bool have_a, const FrameView& a, bool have_b, const FrameView& b, double m);
};

// The frame of source nearest to t milliseconds (looped as its header says).
// False without a source, header or such frame.
bool fetch_frame_at_time(LiveDecoderSource* source, FrameView& out, double t);

class MorphGridModule : public MorphOperatorModule
{
public:
    explicit MorphGridModule(MorphPlanVoice* voice);

    void set_config(const MorphOperatorConfig* config) override;
    LiveDecoderSource* source() override { return &source_; }

private:
    class MySource : public LiveDecoderSource
    {
    public:
        explicit MySource(MorphGridModule* module) : module_(module) {}
        void set_mix_freq(float) override {}
        void retrigger(int channel, int velocity, std::uint8_t restart, float freq) override;
        const Audio* header() override { return &module_->header_; }
        bool fetch_frame(std::uint64_t index, FrameView& out) override;

    private:
        MorphGridModule* module_;
    };

    struct Node
    {
        MorphOperatorModule* module = nullptr; // of the operator the node names
        bool has_set = false;
        SimpleWavSetSource set_source;
    };

    static constexpr int kSize = MorphGrid::kMaxPlayedSize;

    Node& node(int x, int y) { return nodes_[static_cast<std::size_t>(x + kSize * y)]; }
    LiveDecoderSource* node_source(int x, int y);
    // The magnitude code offset of a corner's source level, remembered for
    // the level it was worked out for.
    class LevelOffset
    {
    public:
        int of(double level_db);

    private:
        double level_db_ = std::numeric_limits<double>::quiet_NaN();
        int offset_ = 0;
    };

    // A corner frame at its level (dB) on the current arena; false when absent.
    bool fetch_corner(int x, int y, LevelOffset& level, double level_db, std::uint64_t index, FrameView& view);
    void write_node_weights(double x, double y, const std::array<double, 4>& loudness);
    bool fetch_frame(std::uint64_t index, FrameView& out);

    const MorphGrid::Config* config_ = nullptr;
    int width_ = 0;  // played columns, at most kSize
    int height_ = 0; // played rows, at most kSize
    std::array<Node, kSize * kSize> nodes_;
    std::array<LevelOffset, 4> level_offsets_; // by corner: low x low y, high x low y, low x high y, high x high y
    Audio header_; // fixed: one frame per millisecond
    MySource source_;
};

} // namespace Prism
