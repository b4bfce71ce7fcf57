#include "engine/live_decoder.h"

#include "engine/decode_tables.h"
#include "engine/sine_bank_synth.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace Prism
{
namespace
{
constexpr double kTwoPi = 2 * M_PI;
// Partials above this fraction of the rate (20/49) fade out linearly in dB...
constexpr double kFadeStart = 0.40816326530612246;
// ...over the 256 attenuation steps up to half the rate: 256 / (0.5 - 20/49),
// and the step index at the fade's start, 20/49 of that.
constexpr double kFadeStepsPerRate = 2787.5555555555557;
constexpr double kFadeStepOffset = 1137.2777777777778;
// Attenuation table: 256 steps of 0.234375 dB (step 255 is about -59.8 dB).
constexpr double kFadeStepDb = 0.234375;
// Re-rendered partials must stay below this fraction of the rate.
constexpr double kRerenderLimit = 0.495;
// The pitch ratio may drift this much (relative) before the previous frame
// is re-rendered at the new ratio.
constexpr float kRatioTolerance = 0.0005f;
// The synth's frequency grid: 1/256 of a bin.
constexpr double kSubBins = 256;
// A fractional read position drifts back onto whole samples by this much per sample.
constexpr float kFracDrift = 0.0005f;

const std::array<float, 256>& attenuation_table()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = float(std::pow(10.0, -kFadeStepDb * double(i) / 20));
        return t;
    }();
    return table;
}

// std::trunc by additions and selections, which compilers vectorise on
// every x86-64 (the rounding instruction needs SSE4.1): the same value for
// every double, signed zeros and NaN included.
double truncated(double x)
{
    constexpr double kWhole = 4503599627370496.0; // 2^52: every double from here on is whole
    const double magnitude = std::fabs(x);
    double t = (magnitude + kWhole) - kWhole; // rounded to the nearest whole number
    // Quiet comparisons: the compiler may then select instead of branching.
    t -= std::isgreater(t, magnitude) ? 1.0 : 0.0;
    t = std::copysign(t, x);
    return std::isless(magnitude, kWhole) ? t : x;
}

double wrap_phase(double x)
{
    const double turns = x / kTwoPi;
    return (turns - truncated(turns)) * kTwoPi;
}

// A frequency the decoder can use: finite and not negative, else 0 (silence
// without runaway read positions).
float usable_freq(float freq)
{
    return (freq >= 0 && freq <= FLT_MAX) ? freq : 0.0f;
}

// Truncates a non-negative double to an index; NaN gives 0, huge values saturate.
std::uint64_t to_index(double value)
{
    if (!(value >= 0))
        return 0;
    if (value >= 1.8e19)
        return UINT64_MAX;
    return std::uint64_t(value);
}

// Continued phases: each phase (radians) advanced by half a block at the
// frequency it was rendered with, freqs[k] (Hz) times ratio; grid: Hz to
// 1/256 bins.
VOST_VECTOR_CLONES void advance_phases(const float* freqs, float* phases, std::size_t count, double ratio,
                                        double grid)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        const double r = truncated(ratio * double(freqs[k]) * grid + 0.5);
        phases[k] = float(wrap_phase(double(phases[k]) + M_PI * r / kSubBins));
    }
}

// Re-rendered phases (radians) moved from the grid position of freqs[k]
// (Hz) times old_ratio to that of freqs[k] times new_ratio.
VOST_VECTOR_CLONES void move_phases(const float* freqs, double* phases, std::size_t count, float old_ratio,
                                     float new_ratio, double grid)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        const double r_old = truncated(double(freqs[k] * old_ratio) * grid + 0.5);
        const double r_new = truncated(double(freqs[k] * new_ratio) * grid + 0.5);
        phases[k] = wrap_phase(phases[k] + M_PI * (r_old - r_new) / kSubBins);
    }
}

// Adds the partials to the sine bank at the pitch ratio r. Out of line:
// inlined into render_frame, with its many live values, the loop would load
// the bank's constants from the stack for every partial.
VOST_VECTOR_CLONES __attribute__((noinline)) void render_at_ratio(SineBankSynth& synth,
                                                                   const LiveDecoder::Partial* partials,
                                                                   std::size_t count, float r)
{
    synth.render_partials(count, [partials, r](std::size_t k) {
        return SineBankSynth::PartialValues{double(partials[k].freq * r), double(partials[k].mag),
                                            double(partials[k].phase)};
    });
}

} // namespace

LiveDecoder::LiveDecoder(float mix_freq)
    : resampler_(PolyphaseResampler::instance()), note_freq_(mix_freq), mix_freq_(mix_freq)
{
    attenuation_table();
    for (PartialList& list : lists_)
    {
        list.partials.resize(kMaxFramePartials + 1);
        list.wide_freqs.resize(kMaxFramePartials + 1);
    }
}

LiveDecoder::~LiveDecoder() = default;

LiveDecoder::Workspace::Workspace(float mix_freq)
    : mix_freq_(mix_freq),
      sine_synth_(std::make_unique<SineBankSynth>(block_size_for(mix_freq), true, double(mix_freq)))
{
    continued_.index.resize(kMaxFramePartials);
    continued_.freq.resize(kMaxFramePartials);
    continued_.phase.resize(kMaxFramePartials);
    continued_.moved_phase.resize(kMaxFramePartials);
}

LiveDecoder::Workspace::~Workspace() = default;

void LiveDecoder::set_source(LiveDecoderSource* source)
{
    if (source == source_)
        return;
    source_ = source;
    header_ = nullptr;
}

std::uint64_t LiveDecoder::block_size_for(float mix_freq)
{
    if (!(mix_freq > 0 && mix_freq <= FLT_MAX))
        return 0;
    // 40 ms: two blocks of hop at least 10 ms each side of a frame's centre.
    const double seconds_per_sample = 1.0 / double(mix_freq);
    std::uint64_t b = 1;
    while (double(2 * b) * seconds_per_sample < 0.04)
        b *= 2;
    return b;
}

void LiveDecoder::set_mix_freq(float mix_freq, Workspace* shared)
{
    mix_freq_ = mix_freq;
    if (source_ != nullptr)
        source_->set_mix_freq(mix_freq);
    const std::uint64_t block_size = block_size_for(mix_freq);
    if (block_size == 0)
    {
        workspace_ = nullptr;
        own_workspace_.reset();
        samples_.clear();
        return;
    }
    block_size_ = block_size;
    if (shared != nullptr && shared->mix_freq() == mix_freq)
    {
        workspace_ = shared;
        own_workspace_.reset();
    }
    else
    {
        if (own_workspace_ == nullptr || own_workspace_->mix_freq() != mix_freq)
            own_workspace_ = std::make_unique<Workspace>(mix_freq);
        workspace_ = own_workspace_.get();
    }
    samples_.assign(block_size_ + block_size_ / 2, 0.0f);
}

void LiveDecoder::retrigger(int channel, int velocity, std::uint8_t restart, float freq)
{
    if (source_ != nullptr)
    {
        source_->retrigger(channel, velocity, restart, freq);
        header_ = source_->header();
    }
    if (header_ != nullptr && !samples_.empty())
    {
        frame_step_ = double(header_->frame_step_ms * 0.001f * mix_freq_);
        skip_count_ = to_index(double(float(header_->zero_values_at_start) * mix_freq_ / header_->mix_freq));
        std::fill(samples_.begin(), samples_.end(), 0.0f);
        half_block_pos_ = block_size_ / 2;
        read_pos_ = double(block_size_ / 2);
        time_pos_ = 0;
        frame_index_ = 0;
        ratio_ = 1;
        lists_[0].count = 0;
        lists_[1].count = 0;
        previous_ = &lists_[0];
    }
    note_freq_ = usable_freq(freq);
}

bool LiveDecoder::begin_process(ScratchArena* arena, std::uint64_t n, float* out)
{
    if (source_ != nullptr)
        header_ = source_->header();
    if (header_ == nullptr)
    {
        std::fill(out, out + n, 0.0f);
        return false;
    }
    arena_ = arena;
    return true;
}

void LiveDecoder::process(ScratchArena* arena, std::uint64_t n, const float* freq_in, float* out)
{
    if (freq_in == nullptr)
    {
        process_steady(arena, n, note_freq_, out);
        return;
    }
    if (!begin_process(arena, n, out))
        return;
    while (n > 0 && workspace_ != nullptr && !samples_.empty())
    {
        const std::uint64_t k = std::min(n, kChunk);
        for (std::uint64_t j = 0; j < k; ++j)
            chunk_freqs_[j] = usable_freq(freq_in[j]);
        render_chunk(k, false, out);
        out += k;
        freq_in += k;
        n -= k;
    }
    arena_ = nullptr;
}

void LiveDecoder::process_steady(ScratchArena* arena, std::uint64_t n, float freq, float* out)
{
    if (!begin_process(arena, n, out))
        return;
    std::fill(std::begin(chunk_freqs_), std::end(chunk_freqs_), usable_freq(freq));
    while (n > 0 && workspace_ != nullptr && !samples_.empty())
    {
        const std::uint64_t k = std::min(n, kChunk);
        render_chunk(k, true, out);
        out += k;
        n -= k;
    }
    arena_ = nullptr;
}

void LiveDecoder::render_chunk(std::uint64_t k, bool steady, float* out)
{
    const std::uint64_t half_block = block_size_ / 2;
    std::uint64_t i = 0;
    while (i < k)
    {
        if (read_pos_ >= double(half_block))
            render_frame(chunk_freqs_[i]);
        if (half_block_pos_ == half_block)
            half_block_pos_ = 0;
        if (time_pos_ < double(skip_count_))
        {
            read_pos_ += 1;
            time_pos_ += 1;
            half_block_pos_ += 1;
            continue;
        }
        i += write_samples(k - i, out + i, chunk_freqs_ + i, steady);
    }
}

void LiveDecoder::end_of_source()
{
    read_pos_ = 0;
    std::fill(samples_.begin(), samples_.end(), 0.0f);
    arena_->reset();
}

VOST_VECTOR_CLONES void LiveDecoder::render_frame(float requested_freq)
{
    const std::uint64_t half_block = block_size_ / 2;
    if (!(frame_step_ > 0))
    {
        end_of_source(); // not retriggered yet: there is no timeline to read
        return;
    }
    std::uint64_t index = to_index(time_pos_ / frame_step_);
    if (header_->loop_type == Audio::LoopFrameForward || header_->loop_type == Audio::LoopFramePingPong)
        index = loop_frame(index, *header_);
    frame_index_ = index;

    FrameView view(arena_);
    if (!source_->fetch_frame(index, view))
    {
        end_of_source();
        return;
    }

    PartialList& next = previous_ == &lists_[0] ? lists_[1] : lists_[0];
    const PartialList& prev = *previous_;
    Partial* partials = next.partials.data();
    double* wide_freqs = next.wide_freqs.data();

    // More partials than the lists hold: keep the loudest (in frequency
    // order). Without room for the selection's counters the first ones stay.
    const std::size_t count = view.partial_count();
    std::optional<LoudestPartials> loudest;
    if (count > kMaxFramePartials)
    {
        arena_->count_cut_frame();
        if (auto* histogram = arena_->alloc_array<std::uint32_t>(256))
            loudest.emplace(view.mags.data, count, kMaxFramePartials, histogram);
    }

    // Selection, decoding and the fade near the band limit; and for each
    // partial the previous frame's partial nearest in frequency (the search
    // moves forward only: both lists ascend), which it continues when it
    // lies within 5 %. The continued partials are gathered on the way (their
    // index, and the frequency and phase they continue), so that their
    // phase arithmetic below runs several partials at a time.
    Workspace::Continued& continued = workspace_->continued_;
    std::int32_t* gathered = continued.index.data();
    float* freqs = continued.freq.data();
    float* phases = continued.phase.data();
    std::size_t runs = 0;
    const auto& attenuation = attenuation_table();
    const double mix_freq = mix_freq_;
    const double af = requested_freq;
    const double note_freq = note_freq_;
    const Partial* before = prev.partials.data();
    // Without a previous frame the search runs on a list of only its end
    // (+inf Hz, twice: a step reads one beyond the candidate), which no
    // partial continues.
    static constexpr double kNoPartials[2] = {std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::infinity()};
    const double* before_freqs = prev.count > 0 ? prev.wide_freqs.data() : kNoPartials;
    std::size_t produced = 0;
    std::size_t t = 0;
    // Decodes partial i as the next one produced; false at the band limit,
    // beyond which the frame's ascending partials are all left out.
    const auto decode = [&](std::size_t i) {
        const double ff = DecodeTables::decode_freq(view.freqs.data[i]);
        double m = DecodeTables::decode_mag(view.mags.data[i]);
        if (ff * af > mix_freq * kFadeStart)
        {
            const double w = ff * af / mix_freq;
            if (w > 0.5)
                return false;
            const int j = int(w * kFadeStepsPerRate - kFadeStepOffset);
            if (j >= 0)
                m = j > 255 ? 0.0 : m * attenuation[static_cast<std::size_t>(j)];
        }
        const double f = ff * note_freq;
        // The distance of the current candidate is carried along, so each
        // step computes one new distance; two steps per round, each
        // comparing with the distance the other computed, so none is
        // copied. The list ends in a partial at +inf Hz, whose distance is
        // never smaller: the search stops there without counting.
        std::size_t j = t;
        double distance = std::fabs(before_freqs[j] - f);
        for (;;)
        {
            const double next_distance = std::fabs(before_freqs[j + 1] - f);
            if (!(next_distance < distance))
                break;
            ++j;
            distance = std::fabs(before_freqs[j + 1] - f);
            if (!(distance < next_distance))
                break;
            ++j;
        }
        t = j;
        const double d = before_freqs[t];
        if (0.95 * d < f && f < 1.05 * d)
        {
            gathered[runs] = std::int32_t(produced);
            freqs[runs] = before[t].freq;
            phases[runs] = before[t].phase;
            ++runs;
        }
        const float rendered_freq = float(f);
        partials[produced] = Partial{rendered_freq, float(m), 0.0f};
        wide_freqs[produced] = double(rendered_freq);
        ++produced;
        return true;
    };
    if (loudest)
    {
        for (std::size_t i = 0; i < count && produced < kMaxFramePartials; ++i)
            if (loudest->keeps(view.mags.data[i]) && !decode(i))
                break;
    }
    else
    {
        // Without a selection every partial up to the cap is decoded.
        const std::size_t last = std::min(count, kMaxFramePartials);
        for (std::size_t i = 0; i < last; ++i)
            if (!decode(i))
                break;
    }
    next.count = produced;
    partials[produced] = Partial{std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    wide_freqs[produced] = std::numeric_limits<double>::infinity();

    // The continued phases: the previous phase advanced by half a block at
    // the frequency it was rendered with.
    const double phase_grid = kSubBins * double(block_size_) / mix_freq; // Hz to 1/256 bins
    advance_phases(freqs, phases, runs, double(ratio_), phase_grid);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < runs; ++k)
        partials[static_cast<std::size_t>(gathered[k])].phase = phases[k];

    const float r = note_freq_ > 0 ? float(af) / note_freq_ : 1.0f;
    if (std::fabs(ratio_ / r - 1) > kRatioTolerance)
        rerender_previous(r);
    else
        std::memmove(samples_.data() + half_block - PolyphaseResampler::kMargin,
                     samples_.data() + block_size_ - PolyphaseResampler::kMargin,
                     (half_block + PolyphaseResampler::kMargin) * sizeof(float));

    std::fill(samples_.begin() + std::ptrdiff_t(block_size_), samples_.end(), 0.0f);
    SineBankSynth& sine_synth = *workspace_->sine_synth_;
    sine_synth.clear();
    render_at_ratio(sine_synth, partials, produced, r);
    sine_synth.get_samples(samples_.data() + half_block, SineBankSynth::Mode::Add);

    previous_ = &next;
    read_pos_ -= double(half_block);
    if (std::isfinite(r) && std::fabs(r) > FLT_MIN)
    {
        read_pos_ *= double(ratio_ / r);
        ratio_ = r;
    }
    else
        ratio_ = 1;
    // Only absurd pitch jumps leave the position outside the half block that
    // is read next; keep the reads inside the buffer.
    if (!(read_pos_ >= 0))
        read_pos_ = 0;
    else if (read_pos_ >= double(half_block))
        read_pos_ = double(half_block - 1);
    arena_->reset();
}

void LiveDecoder::rerender_previous(float new_ratio)
{
    const double grid = kSubBins * double(block_size_) / double(mix_freq_);
    const double limit = double(mix_freq_) * kRerenderLimit;
    // The partials that stay below the limit gathered, their phases moved
    // from the old frequency's grid to the new one several at a time, then
    // rendered.
    const Partial* partials = previous_->partials.data();
    Workspace::Continued& continued = workspace_->continued_;
    std::int32_t* gathered = continued.index.data();
    float* freqs = continued.freq.data();
    double* phases = continued.moved_phase.data();
    std::size_t kept = 0;
    for (std::size_t k = 0; k < previous_->count; ++k)
    {
        if (!(double(partials[k].freq * new_ratio) <= limit))
            continue;
        gathered[kept] = std::int32_t(k);
        freqs[kept] = partials[k].freq;
        phases[kept] = double(partials[k].phase);
        ++kept;
    }
    move_phases(freqs, phases, kept, ratio_, new_ratio, grid);
    SineBankSynth& sine_synth = *workspace_->sine_synth_;
    sine_synth.clear();
    sine_synth.render_partials(kept, [=](std::size_t k) {
        return SineBankSynth::PartialValues{double(freqs[k] * new_ratio),
                                            double(partials[static_cast<std::size_t>(gathered[k])].mag), phases[k]};
    });
    sine_synth.get_samples(samples_.data(), SineBankSynth::Mode::Replace);
}

std::uint64_t LiveDecoder::write_samples(std::uint64_t count, float* out, const float* freqs, bool steady)
{
    const std::uint64_t half_block = block_size_ / 2;
    const float* samples = samples_.data();
    const float product = ratio_ * note_freq_;
    float step = std::isnormal(ratio_) ? 1.0f / product : 1.0f;
    if (!std::isfinite(step))
        step = 0; // a note at 0 Hz holds still instead of racing through the buffer

    // Whether the frequency moves within the run (never for a steady one):
    // every value is compared (no early exit), so that the comparisons run
    // several at a time.
    const float first = freqs[0];
    std::int32_t moves = 0; // as wide as a float, for the compiler's vectors
    if (!steady)
        for (std::uint64_t i = 1; i < count; ++i)
        {
            const float difference = std::fabs(freqs[i] - first);
            const float tolerance = std::max(std::fabs(freqs[i]), std::fabs(first)) * FLT_EPSILON;
            moves |= (difference > FLT_MIN && difference > tolerance) ? 1 : 0;
        }
    const bool varying = moves != 0;

    const std::uint64_t room = half_block - half_block_pos_;
    std::uint64_t written = 0;
    if (varying || std::fabs(freqs[0] * step - 1) >= kRatioTolerance)
    {
        // The position in a local: the resampler's call would otherwise
        // make the compiler store and reload it every sample.
        const std::uint64_t limit = std::min(room, count);
        const auto& resampler = resampler_;
        double position = read_pos_;
        while (written < limit)
        {
            out[written] = float(resampler.interpolate(samples, double(half_block) + position));
            position += double(freqs[written] * step);
            ++written;
            if (position >= double(half_block))
                break;
        }
        read_pos_ = position;
    }
    else
    {
        const auto ipos = std::uint64_t(read_pos_);
        written = std::min({room, half_block - ipos, count});
        float frac = float(read_pos_) - float(ipos);
        if (frac >= kFracDrift)
        {
            const auto& resampler = resampler_;
            double position = read_pos_;
            for (std::uint64_t j = 0; j < written; ++j)
            {
                out[j] = float(resampler.interpolate(samples, double(half_block) + position));
                frac = std::max(frac - kFracDrift, 0.0f);
                position = double(float(int(position) + 1) + frac);
            }
            read_pos_ = position;
        }
        else
        {
            std::memcpy(out, samples + half_block + ipos, written * sizeof(float));
            read_pos_ += double(written);
        }
    }
    half_block_pos_ += written;
    time_pos_ += double(written);
    return written;
}

} // namespace Prism
