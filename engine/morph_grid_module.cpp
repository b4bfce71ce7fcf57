#include "engine/morph_grid_module.h"

#include "engine/decode_tables.h"
#include "engine/grid_morph_memo.h"
#include "engine/plan_synth.h"
#include "engine/wav_set.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Prism
{
namespace
{
// Magnitude codes: 1/64 dB per step, 32768 = 1.0, 1e-25 the smallest value.
constexpr double kCodesPerDecade = 1280;
constexpr double kSmallestMag = 1e-25;
constexpr double kLargestMag = 1e25;
// Paired partials interpolate in dB with each side floored here (-96 dB).
constexpr double kPairFloorCode = 26624;
// Partials pair only within half a harmonic spacing.
constexpr float kPairDistance = 0.5f;
// Source levels at or below this (dB) silence their node.
constexpr double kSilentLevelDb = -12;
// Node weights: positions scaled to -128 .. 127, weights from their products
// over 64500, and weights below 0.01 count as 0.
constexpr double kWeightScale = 127;
constexpr double kWeightNorm = 64500;
constexpr double kSmallestWeight = 0.01;

// Truncated to a 16-bit code (not a number gives 0).
std::uint16_t clamp_code(double code)
{
    code = code > 0 ? code : 0;
    code = code < 65535 ? code : 65535;
    return static_cast<std::uint16_t>(int(code));
}

double decode_mag(std::uint16_t code)
{
    return double(DecodeTables::decode_mag(code));
}

// mag_to_code(decode_mag(code) * factor) for one factor and many codes,
// mostly without a logarithm per code. A code decodes (two float table
// entries and their float product) to 10^((code - 32768) / 1280) within a
// relative 2e-7, so the encoded value before truncation lies within 1.1e-4
// of code + 1280 log10(factor) + 0.5. Where that estimate lies clear of a
// whole number and of the clamps, it truncates to the same code; elsewhere,
// and for a factor without a logarithm, the code is encoded the slow way.
class MagnitudeScale
{
public:
    explicit MagnitudeScale(double factor)
        : factor_(factor),
          offset_(factor > 0 && factor <= DBL_MAX ? std::log10(factor) * kCodesPerDecade + 0.5
                                                  : std::numeric_limits<double>::quiet_NaN())
    {
        // code + offset rounds to a double within 2e-10 of the exact sum
        // (|sum| < 2^20 for an offset above -1e6), whose fraction is the
        // offset's: with that fraction clear of the margin by more, every
        // estimate in range truncates to code + floor(offset), and lies in
        // range exactly when that whole number lies within 770 .. 65533.
        const double whole = std::floor(offset_);
        const double fraction = offset_ - whole;
        constexpr double kRounding = 1e-9;
        whole_step_ = fraction > kMargin + kRounding && fraction < 1 - kMargin - kRounding && whole > -1e6;
        step_ = whole_step_ ? int(whole) : 0;
    }

    std::uint16_t operator()(std::uint16_t code) const
    {
        if (whole_step_)
        {
            const int shifted = int(code) + step_;
            if (shifted >= 770 && shifted <= 65533)
                return static_cast<std::uint16_t>(shifted);
            return mag_to_code(decode_mag(code) * factor_);
        }
        const double estimate = double(code) + offset_;
        // Above the smallest magnitude's code (768.5) and below the top
        // code, with room; not a number fails.
        if (estimate > 770 && estimate < 65534)
        {
            const int whole = int(estimate);
            const double fraction = estimate - double(whole);
            if (fraction > kMargin && fraction < 1 - kMargin)
                return static_cast<std::uint16_t>(whole);
        }
        return mag_to_code(decode_mag(code) * factor_);
    }

private:
    static constexpr double kMargin = 1e-3; // ten times the estimate's error
    double factor_;
    double offset_; // 1280 log10(factor) + 0.5
    bool whole_step_ = false; // every code in range moves by step_
    int step_ = 0;
};

// Added to magnitude codes, multiplies the magnitudes by factor (0 .. 1e25).
int code_offset(double factor)
{
    return mag_code_offset(std::min(factor, kLargestMag));
}

void add_to_codes(FrameCodes& codes, int delta)
{
    if (delta == 0)
        return; // a level of 0 dB, the usual case
    // Code plus delta clamped to 0 .. 65535, as saturating 16-bit additions
    // or subtractions: a sum that wrapped past 65535 lies below the code, a
    // difference that wrapped past 0 above it. In 16-bit lanes the compiler
    // runs eight codes at a time.
    const auto step = static_cast<std::uint16_t>(std::min(std::abs(delta), 65535));
    std::uint16_t* data = codes.data;
    if (delta > 0)
        for (std::size_t i = 0; i < codes.count; ++i)
        {
            const std::uint16_t sum = static_cast<std::uint16_t>(data[i] + step);
            data[i] = sum < data[i] ? std::uint16_t{65535} : sum;
        }
    else
        for (std::size_t i = 0; i < codes.count; ++i)
        {
            const std::uint16_t difference = static_cast<std::uint16_t>(data[i] - step);
            data[i] = difference > data[i] ? std::uint16_t{0} : difference;
        }
}

// Squared magnitude of a code in double precision, 10^(2 (c / 1280 - 25.6)),
// as the product of two table entries (high and low byte of the code).
struct SquaredMagnitudes
{
    double high[256];
    double low[256];

    SquaredMagnitudes()
    {
        for (int j = 0; j < 256; ++j)
        {
            high[j] = std::pow(10.0, 2 * ((256 * j) / kCodesPerDecade - 25.6));
            low[j] = std::pow(10.0, 2 * (j / kCodesPerDecade));
        }
    }
};

const SquaredMagnitudes& squared_magnitudes()
{
    static const SquaredMagnitudes tables;
    return tables;
}

// Root mean square of the partial magnitudes; 0 without partials.
double loudness(const FrameView& view)
{
    const std::size_t count = view.partial_count();
    if (count == 0)
        return 0;
    const SquaredMagnitudes& squares = squared_magnitudes();
    double sum = 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint16_t c = view.mags.data[i];
        sum += squares.high[c >> 8] * squares.low[c & 255];
    }
    return std::sqrt(sum / double(count));
}

// Where a control value v (-1 .. 1) falls on an axis of `size` nodes: the
// two nodes around it and the morph value between them (-1 .. 1).
struct AxisPosition
{
    int lo;
    int hi;
    double m;
};

AxisPosition axis_position(int size, double v)
{
    const double d = (size - 1) * (v * 0.5 + 0.5);
    AxisPosition p{};
    if (!(d >= 1)) // truncates to 0 or below, or not a number
        p.lo = 0;
    else if (d >= size)
        p.lo = size - 1;
    else
        p.lo = int(d);
    p.hi = std::min(p.lo + 1, size - 1);
    const double distance = std::fabs(d - p.hi);
    if (distance <= DBL_MIN || distance <= std::max(std::fabs(d), double(p.hi)) * DBL_EPSILON)
        p.m = p.hi;
    else
        p.m = 2 * std::clamp(d - p.lo, 0.0, 1.0) - 1;
    return p;
}

// Scales a lone frame: noise codes by code offset, partials exactly.
void fade_frame(FrameView& view, double w)
{
    add_to_codes(view.noise, code_offset(w));
    const MagnitudeScale scale(w);
    for (std::size_t i = 0; i < view.mags.count; ++i)
        view.mags.data[i] = scale(view.mags.data[i]);
}

// Where a partial's search for its pairing partner in the other frame
// lies: from `low`, the first partial less than kPairDistance below it (or
// exactly that far), with `at` the first partial not below it.
struct PairingWindow
{
    std::uint32_t low;
    std::uint32_t at;
};

// The windows of every partial of `own` in `other`, both ascending in
// factor and finite, by one merge pass. other[other_count] must be +inf:
// the scans stop there without counting.
void pairing_windows(const float* own, std::size_t own_count, const float* other, PairingWindow* windows)
{
    std::size_t low = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < own_count; ++i)
    {
        const float below = own[i] - kPairDistance;
        while (other[low] < below)
            ++low;
        at = std::max(at, low);
        while (other[at] < own[i])
            ++at;
        windows[i] = PairingWindow{std::uint32_t(low), std::uint32_t(at)};
    }
}

// The unpaired partial of `other` nearest to factor g within the window (the
// first of equally near ones), or other_count when there is none. Distances
// grow away from g on both sides, so the candidates are the last unpaired
// partial below g and the first unpaired one at or above it.
std::size_t nearest_unpaired(float g, const PairingWindow& window, const float* other, std::size_t other_count,
                             const std::uint8_t* paired)
{
    std::size_t below = other_count;
    for (std::size_t j = window.at; j > window.low; --j)
        if (!paired[j - 1])
        {
            below = j - 1;
            break;
        }
    // Of equal factors the first one counts.
    if (below != other_count)
        for (std::size_t j = below; j > window.low && other[j - 1] == other[below]; --j)
            if (!paired[j - 1])
                below = j - 1;

    const float high = g + kPairDistance;
    std::size_t above = other_count;
    for (std::size_t j = window.at; j < other_count && other[j] < high; ++j)
        if (!paired[j])
        {
            above = j;
            break;
        }

    if (below == other_count)
        return above;
    if (above == other_count)
        return below;
    return g - other[below] <= other[above] - g ? below : above;
}

enum Corner
{
    LowXLowY,
    HighXLowY,
    LowXHighY,
    HighXHighY,
    kCorners
};

} // namespace

// --- FrameMorph -------------------------------------------------------------

bool FrameMorph::morph(FrameView& out, bool have_a, const FrameView& a, bool have_b, const FrameView& b, double m)
{
    // Within 0 .. 1 (not a number counts as all a), so every code stays in range.
    double v = m * 0.5 + 0.5;
    v = v > 1 ? 1.0 : (v >= 0 ? v : 0.0);
    if (!have_a && !have_b)
        return false;
    if (!have_a || !have_b)
    {
        out.assign(have_a ? a : b);
        fade_frame(out, have_a ? 1 - v : v);
        return true;
    }

    ScratchArena& arena = *out.arena;
    // The sort keys hold the index into a's and then b's partials in 16 bits;
    // frames stay far below (kMaxFramePartials, and twice that after a morph).
    constexpr std::size_t kMaxPartials = 0x7fff;
    const std::size_t na = std::min(a.partial_count(), kMaxPartials);
    const std::size_t nb = std::min(b.partial_count(), kMaxPartials);
    const std::size_t n = na + nb;
    auto* keys = arena.alloc_array<std::uint32_t>(n);
    auto* temp = arena.alloc_array<std::uint32_t>(n);
    auto* result = arena.alloc_array<std::uint32_t>(n);       // frequency code << 16 | magnitude code
    auto* histogram = arena.alloc_array<std::uint32_t>(kSortHistogramSize);
    auto* factors = arena.alloc_array<float>(n + 2);          // a's, +inf, b's, +inf
    auto* windows = arena.alloc_array<PairingWindow>(n);      // a's (into b), then b's (into a)
    auto* paired = arena.alloc_array<std::uint8_t>(n);        // a's, then b's
    if (n > 0 && (keys == nullptr || temp == nullptr || result == nullptr || histogram == nullptr ||
                  factors == nullptr || windows == nullptr || paired == nullptr))
        return false; // only when the arena ran out (counted there)

    // Sort keys: magnitude code << 16 | index (a's partials, then b's).
    // (Without partials the factors may be missing; nothing reads them then.)
    float sentinels[2];
    float* factors_a = factors != nullptr ? factors : sentinels;
    float* factors_b = factors != nullptr ? factors + na + 1 : sentinels + 1;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < na; ++i)
    {
        keys[i] = (std::uint32_t{a.mags.data[i]} << 16) | std::uint32_t(i);
        factors_a[i] = DecodeTables::decode_freq(a.freqs.data[i]);
    }
#pragma GCC unroll 4
    for (std::size_t i = 0; i < nb; ++i)
    {
        keys[na + i] = (std::uint32_t{b.mags.data[i]} << 16) | std::uint32_t(na + i);
        factors_b[i] = DecodeTables::decode_freq(b.freqs.data[i]);
    }
    factors_a[na] = std::numeric_limits<float>::infinity();
    factors_b[nb] = std::numeric_limits<float>::infinity();
    std::fill(paired, paired + n, std::uint8_t{0});
    sort_by_upper_half(keys, temp, n, histogram, true);
    pairing_windows(factors_a, na, factors_b, windows);
    pairing_windows(factors_b, nb, factors_a, windows + na);

    std::size_t produced = 0;
    auto emit = [&](std::uint16_t freq, std::uint16_t mag) {
        result[produced++] = (std::uint32_t{freq} << 16) | mag;
    };
    auto emit_pair = [&](std::size_t ia, std::size_t ib) {
        const double fa = a.freqs.data[ia];
        const double fb = b.freqs.data[ib];
        const std::uint16_t ca = a.mags.data[ia];
        const std::uint16_t cb = b.mags.data[ib];
        const double ma = decode_mag(ca);
        const double mb = decode_mag(cb);
        // Log-frequency interpolation from the louder partial, in which the
        // quieter one pulls less: fa + (fb - fa) v mb / ma when a is louder,
        // else fb + (fa - fb) (1 - v) ma / mb. Selects, not branches: which
        // side is louder is a coin toss.
        const bool a_louder = ca > cb;
        const double from = a_louder ? fa : fb;
        const double to = a_louder ? fb : fa;
        const double weight = a_louder ? v : 1 - v;
        const double quieter = a_louder ? mb : ma;
        const double louder = a_louder ? ma : mb;
        const double freq = from + (to - from) * weight * quieter / louder;
        const double mag = std::max(double(ca), kPairFloorCode) * (1 - v) + std::max(double(cb), kPairFloorCode) * v;
        emit(clamp_code(freq), clamp_code(mag + 0.5));
    };

    // Loudest first: each unpaired partial takes the nearest unpaired partial
    // of the other frame that lies less than half a harmonic away.
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t own = keys[k] & 0xffff;
        if (paired[own])
            continue;
        const bool from_b = own >= na;
        const float g = from_b ? factors_b[own - na] : factors_a[own];
        const float* other = from_b ? factors_a : factors_b;
        const std::size_t other_count = from_b ? na : nb;
        std::uint8_t* other_paired = from_b ? paired : paired + na;
        const std::size_t best = nearest_unpaired(g, windows[own], other, other_count, other_paired);
        if (best == other_count || !(std::fabs(g - other[best]) < kPairDistance))
            continue;
        paired[own] = 1;
        other_paired[best] = 1;
        if (from_b)
            emit_pair(best, own - na);
        else
            emit_pair(own, best);
    }
    const MagnitudeScale scale_a(1 - v);
    const MagnitudeScale scale_b(v);
    for (std::size_t i = 0; i < na; ++i)
        if (!paired[i])
            emit(a.freqs.data[i], scale_a(a.mags.data[i]));
    for (std::size_t i = 0; i < nb; ++i)
        if (!paired[na + i])
            emit(b.freqs.data[i], scale_b(b.mags.data[i]));

    // In frequency order (ties in any order).
    sort_by_upper_half(result, temp, produced, histogram, false);
    const bool room_for_freqs = out.reserve(out.freqs, produced);
    const bool room_for_mags = out.reserve(out.mags, produced);
    if (room_for_freqs && room_for_mags)
    {
        // Unpacked without appends, so the compiler runs several at a time.
        std::uint16_t* freqs = out.freqs.data;
        std::uint16_t* mags = out.mags.data;
        for (std::size_t i = 0; i < produced; ++i)
        {
            freqs[i] = std::uint16_t(result[i] >> 16);
            mags[i] = std::uint16_t(result[i] & 0xffff);
        }
        out.freqs.count = out.mags.count = produced;
    }
    else
        for (std::size_t i = 0; i < produced; ++i)
        {
            out.freqs.append(std::uint16_t(result[i] >> 16));
            out.mags.append(std::uint16_t(result[i] & 0xffff));
        }

    out.reserve(out.noise, a.noise.count);
    for (std::size_t k = 0; k < a.noise.count; ++k)
    {
        const double from_b = k < b.noise.count ? decode_mag(b.noise.data[k]) : 0.0;
        out.noise.append(mag_to_code(decode_mag(a.noise.data[k]) * (1 - v) + from_b * v));
    }
    return true;
}

// --- node fetch -------------------------------------------------------------

bool fetch_frame_at_time(LiveDecoderSource* source, FrameView& out, double t)
{
    if (source == nullptr)
        return false;
    const Audio* header = source->header();
    if (header == nullptr || !(header->frame_step_ms > 0))
        return false;
    // Nearest frame; times past the last representable frame stay there.
    const double nearest = t / double(header->frame_step_ms) + 0.5;
    const std::int32_t frame = nearest < 2147483647.0 ? std::int32_t(nearest) : INT32_MAX;
    std::uint64_t index = frame >= 0 ? std::uint64_t(frame) : 0;
    if (header->loop_type == Audio::LoopFrameForward || header->loop_type == Audio::LoopFramePingPong)
        index = loop_frame(index, *header);
    return source->fetch_frame(index, out);
}

// --- MorphGridModule --------------------------------------------------------

MorphGridModule::MorphGridModule(MorphPlanVoice* voice) : MorphOperatorModule(voice), source_(this)
{
    header_.fundamental_freq = 440;
    header_.mix_freq = 48000;
    header_.frame_size_ms = 1;
    header_.frame_step_ms = 1;
    header_.zeropad = 4;
}

void MorphGridModule::set_config(const MorphOperatorConfig* config)
{
    config_ = dynamic_cast<const MorphGrid::Config*>(config);
    width_ = 0;
    height_ = 0;
    if (config_ != nullptr)
    {
        width_ = std::clamp(std::min(config_->width, int(config_->nodes.size())), 0, kSize);
        height_ = std::clamp(config_->height, 0, kSize);
        for (int x = 0; x < width_; ++x)
            height_ = std::min(height_, int(config_->nodes[static_cast<std::size_t>(x)].size()));
    }
    // Every node with a set forgets its chosen wave, so notes playing now
    // find no frame from their next request on. Slots that are not played
    // drop their references: the snapshots they came from may be freed.
    for (int x = 0; x < kSize; ++x)
        for (int y = 0; y < kSize; ++y)
        {
            Node& slot = node(x, y);
            const GridNode* from = x < width_ && y < height_
                                       ? &config_->nodes[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]
                                       : nullptr;
            slot.module = from != nullptr && from->op != nullptr ? voice_->find_module(from->op) : nullptr;
            slot.has_set = from != nullptr && from->set != nullptr;
            slot.set_source.set_set(slot.has_set ? from->set.get() : nullptr);
        }
}

LiveDecoderSource* MorphGridModule::node_source(int x, int y)
{
    Node& slot = node(x, y);
    if (slot.module != nullptr)
        return slot.module->source();
    return slot.has_set ? &slot.set_source : nullptr;
}

void MorphGridModule::MySource::retrigger(int channel, int velocity, std::uint8_t restart, float freq)
{
    MorphGridModule& m = *module_;
    if (m.config_ == nullptr)
        return;
    for (int x = 0; x < m.width_; ++x)
        for (int y = 0; y < m.height_; ++y)
        {
            Node& slot = m.node(x, y);
            if (slot.module != nullptr)
                if (LiveDecoderSource* s = slot.module->source())
                    s->retrigger(channel, velocity, restart, freq);
            if (slot.has_set)
                slot.set_source.retrigger(channel, velocity, restart, freq);
        }
}

bool MorphGridModule::MySource::fetch_frame(std::uint64_t index, FrameView& out)
{
    return module_->fetch_frame(index, out);
}

int MorphGridModule::LevelOffset::of(double level_db)
{
    // A level usually holds from frame to frame: its offset is worked out
    // again only when it changed (not a number never matches).
    if (!(level_db == level_db_))
    {
        const double factor = level_db > kSilentLevelDb ? std::pow(10.0, level_db / 20) : kSmallestMag;
        level_db_ = level_db;
        offset_ = code_offset(factor);
    }
    return offset_;
}

bool MorphGridModule::fetch_corner(int x, int y, LevelOffset& level, double level_db, std::uint64_t index,
                                   FrameView& view)
{
    const bool found = fetch_frame_at_time(node_source(x, y), view, double(index));
    const int delta = level.of(level_db);
    add_to_codes(view.mags, delta);
    add_to_codes(view.noise, delta);
    return found;
}

bool MorphGridModule::fetch_frame(std::uint64_t index, FrameView& out)
{
    if (config_ == nullptr || width_ < 1 || height_ < 1)
        return false;
    ScratchArena* arena = out.arena;
    const double x = voice_->control_input(2, 0);
    const double y = voice_->control_input(3, 0);
    std::array<double, kCorners> level{};
    level[LowXLowY] = voice_->control_input(6, 0);
    level[HighXLowY] = voice_->control_input(8, 0);
    level[LowXHighY] = voice_->control_input(5, 0);
    level[HighXHighY] = voice_->control_input(7, 0);

    std::array<double, kCorners> loud{};
    bool result = true;
    if (width_ == 1)
    {
        const AxisPosition py = height_ > 1 ? axis_position(height_, y) : AxisPosition{0, 0, 1.0};
        FrameView low(arena);
        const bool have_low = fetch_corner(0, py.lo, level_offsets_[LowXLowY], level[LowXLowY], index, low);
        loud[LowXLowY] = loudness(low);
        if (height_ == 1)
            FrameMorph::morph(out, false, low, true, low, 1.0);
        else
        {
            FrameView high(arena);
            const bool have_high = fetch_corner(0, py.hi, level_offsets_[LowXHighY], level[LowXHighY], index, high);
            loud[LowXHighY] = loudness(high);
            FrameMorph::morph(out, have_low, low, have_high, high, py.m);
        }
    }
    else
    {
        const AxisPosition px = axis_position(width_, x);
        const AxisPosition py = axis_position(height_, y);
        std::array<FrameView, kCorners> corner{FrameView(arena), FrameView(arena), FrameView(arena), FrameView(arena)};
        std::array<bool, kCorners> have{};
        have[LowXLowY] = fetch_corner(px.lo, py.lo, level_offsets_[LowXLowY], level[LowXLowY], index, corner[LowXLowY]);
        have[HighXLowY] = fetch_corner(px.hi, py.lo, level_offsets_[HighXLowY], level[HighXLowY], index, corner[HighXLowY]);
        have[LowXHighY] = fetch_corner(px.lo, py.hi, level_offsets_[LowXHighY], level[LowXHighY], index, corner[LowXHighY]);
        have[HighXHighY] = fetch_corner(px.hi, py.hi, level_offsets_[HighXHighY], level[HighXHighY], index, corner[HighXHighY]);

        // The same corners at the same position morph to the same frame:
        // take it from another voice or an earlier frame when there is one.
        GridMorphMemo& memo = arena->grid_morph_memo();
        const GridMorphMemo::Request request{corner, have, px.m, py.m};
        GridMorphMemo::Result memorised;
        if (memo.recall(request, out, memorised))
        {
            write_node_weights(x, y, memorised.loudness);
            return memorised.found;
        }
        const std::uint64_t overflows = arena->overflow_count();

        FrameView low_row(arena);
        FrameView high_row(arena);
        const bool have_low_row = FrameMorph::morph(low_row, have[LowXLowY], corner[LowXLowY], have[HighXLowY],
                                                    corner[HighXLowY], px.m);
        const bool have_high_row = FrameMorph::morph(high_row, have[LowXHighY], corner[LowXHighY],
                                                     have[HighXHighY], corner[HighXHighY], px.m);
        result = FrameMorph::morph(out, have_low_row, low_row, have_high_row, high_row, py.m);
        if (result)
            for (int c = 0; c < kCorners; ++c)
                loud[static_cast<std::size_t>(c)] = loudness(corner[static_cast<std::size_t>(c)]);
        // A morph cut short by a full arena is not kept.
        if (arena->overflow_count() == overflows)
            memo.keep(request, out, GridMorphMemo::Result{result, loud});
    }
    write_node_weights(x, y, loud);
    return result;
}

void MorphGridModule::write_node_weights(double x, double y, const std::array<double, 4>& loud)
{
    auto scaled = [](double v) {
        const double s = kWeightScale * v;
        return s >= -128 ? std::min(s, 127.0) : -128.0; // not a number gives -128
    };
    const double sx = scaled(x);
    const double sy = scaled(y);
    double w_hh = 0.25;
    double w_ll = 0.25;
    double w_hl = 0.25;
    double w_lh = 0.25;
    if (sx != 0 || sy != 0)
    {
        const double hh = (sx + 127) * (sy + 127);
        const double hl = (sx + 127) * (128 - sy);
        const double ll = (128 - sx) * (128 - sy);
        auto weight = [](double w) {
            w = std::clamp(w, 0.0, 1.0);
            return w < kSmallestWeight ? 0.0 : w;
        };
        w_hh = weight(hh / kWeightNorm);
        w_ll = weight(ll / kWeightNorm);
        w_hl = weight(hl / kWeightNorm);
        w_lh = weight(1 - (hh + hl + ll) / kWeightNorm);
    }
    // Output value order: sources A, C, D, B on the default grid.
    voice_->set_output_value(0, w_lh * loud[LowXHighY]);
    voice_->set_output_value(1, w_hh * loud[HighXHighY]);
    voice_->set_output_value(2, w_hl * loud[HighXLowY]);
    voice_->set_output_value(3, w_ll * loud[LowXLowY]);
}

} // namespace Prism
