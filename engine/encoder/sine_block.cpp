/*
 * Draws one sinusoid by rotating a sine and cosine pair, so the maths library is not called for
 * each sample. The per-sample route behind render_sine and render_sine_cosine rotates in double
 * precision and restarts from exact values at intervals. The block route first has make_sine_table
 * compute one block at phase 0, then render_sine_blocks turns that table to each block's phase.
 * Both routes apply the same parameter checks before writing, and nothing is kept between calls.
 */
#include "engine/encoder/sine_block.h"

#include "engine/encoder/encoder_math.h"

#include <algorithm>
#include <cmath>

namespace Prism
{

using EncoderMath::two_pi;

namespace
{

// The recurrence is restarted from exact values after every this many samples.
constexpr std::size_t resync_interval = 256;

bool valid_mode(int mode)
{
    return mode == SineBlockParams::Add || mode == SineBlockParams::Replace;
}

inline void put(float* out, double value, bool add)
{
    if (add)
        *out += float(value);
    else
        *out = float(value);
}

// One recurrence for both public functions; cos_out may be null.
void render_recurrence(const SineBlockParams& p, float* out, float* cos_out, std::size_t n)
{
    // Rejected parameters leave the buffers as they were, even in Replace mode, so a caller must
    // not count on them being cleared.
    if (n == 0 || !p.renderable() || !valid_mode(p.mode))
        return;
    const bool add = p.mode == SineBlockParams::Add;
    const double w = two_pi * p.freq / p.mix_freq;
    const double cos_w = std::cos(w);
    const double sin_w = std::sin(w);
    double s = p.mag * std::sin(p.phase);
    double c = p.mag * std::cos(p.phase);
    for (std::size_t k = 0; k < n; ++k)
    {
        put(out + k, s, add);
        if (cos_out != nullptr)
            put(cos_out + k, c, add);
        // At k = 255 the pair for sample 256 comes from w x 256 + phase, so rounding errors build
        // up over at most 255 rotations.
        if (k % resync_interval == resync_interval - 1)
        {
            const double next_phase = w * double(k + 1) + p.phase;
            s = p.mag * std::sin(next_phase);
            c = p.mag * std::cos(next_phase);
        }
        else
        {
            // Held apart because the next line still needs the old s.
            const double rotated = s * cos_w + c * sin_w;
            c = c * cos_w - s * sin_w;
            s = rotated;
        }
    }
}

} // namespace

bool SineBlockParams::renderable() const
{
    // Comparisons with NaN are false, so a NaN in one of these fields also makes the partial
    // unrenderable.
    return mix_freq > 0 && freq > 0 && phase > -99 && mag > 0;
}

void render_sine(const SineBlockParams& params, float* begin, float* end)
{
    // A reversed range must stop here: its negative length would become a huge std::size_t.
    if (end > begin)
        render_recurrence(params, begin, nullptr, std::size_t(end - begin));
}

void render_sine_cosine(const SineBlockParams& params, float* sin_begin, float* sin_end, float* cos_begin)
{
    if (sin_end > sin_begin)
        render_recurrence(params, sin_begin, cos_begin, std::size_t(sin_end - sin_begin));
}

VOST_VECTOR_CLONES
void make_sine_table(double w, SineTable& table)
{
    // The first chunk (and one value beyond it) by the exact recurrence,
    // every later chunk as the previous one rotated by chunk x w: the
    // chunks' lanes are independent, so this vectorises, and the error grows
    // over 16 rotations only.
    constexpr std::size_t chunk = 8;
    constexpr std::size_t n = SineTable::size;
    // One chunk longer than the table, because entry n (128) supplies the step from block to
    // block.
    double s[n + chunk];
    double c[n + chunk];
    const double cos_w = std::cos(w);
    const double sin_w = std::sin(w);
    s[0] = 0;
    c[0] = 1;
    for (std::size_t k = 1; k <= chunk; ++k)
    {
        s[k] = s[k - 1] * cos_w + c[k - 1] * sin_w;
        c[k] = c[k - 1] * cos_w - s[k - 1] * sin_w;
    }
    const double cos_chunk = c[chunk];
    const double sin_chunk = s[chunk];
    // Entry 20 comes from entry 12, which came from entry 4. Entry 8 is written again with the
    // same value, since s[0] = 0 and c[0] = 1.
    for (std::size_t k = chunk; k < n + chunk; ++k)
    {
        s[k] = s[k - chunk] * cos_chunk + c[k - chunk] * sin_chunk;
        c[k] = c[k - chunk] * cos_chunk - s[k - chunk] * sin_chunk;
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        table.sin[k] = float(s[k]);
        table.cos[k] = float(c[k]);
    }
    // Kept in double, unlike the table, because render_sine_blocks multiplies by this pair again
    // for each block.
    table.block_sin = s[n];
    table.block_cos = c[n];
}

VOST_VECTOR_CLONES
void render_sine_blocks(const SineBlockParams& params, float* out, float* cos_out, std::size_t n)
{
    if (n == 0 || !params.renderable() || !valid_mode(params.mode))
        return;
    const bool add = params.mode == SineBlockParams::Add;

    const double w = two_pi * params.freq / params.mix_freq;
    SineTable table;
    make_sine_table(w, table);
    const float* sin_table = table.sin;
    const float* cos_table = table.cos;

    // (A sin th_j, A cos th_j) at the start of block j, rotated block by block.
    const double block_cos = table.block_cos;
    const double block_sin = table.block_sin;
    double a_sin = params.mag * std::sin(params.phase);
    double a_cos = params.mag * std::cos(params.phase);

    for (std::size_t pos = 0; pos < n; pos += SineTable::size)
    {
        // The last block may be short: n = 300 gives 128, 128 and 44 samples.
        const std::size_t count = std::min(SineTable::size, n - pos);
        // From sin(a + b) = sin a cos b + cos a sin b, these two factors shift the whole table to
        // this block's phase, with the magnitude already included.
        const float fc = float(a_cos);
        const float fs = float(a_sin);
        float* o = out + pos;
        if (add)
            for (std::size_t k = 0; k < count; ++k)
                o[k] += sin_table[k] * fc + cos_table[k] * fs;
        else
            for (std::size_t k = 0; k < count; ++k)
                o[k] = sin_table[k] * fc + cos_table[k] * fs;
        if (cos_out != nullptr)
        {
            float* co = cos_out + pos;
            if (add)
                for (std::size_t k = 0; k < count; ++k)
                    co[k] += cos_table[k] * fc - sin_table[k] * fs;
            else
                for (std::size_t k = 0; k < count; ++k)
                    co[k] = cos_table[k] * fc - sin_table[k] * fs;
        }
        // There is no resynchronisation here, but the error grows by only one double-precision
        // rotation per 128 samples.
        const double rotated = a_sin * block_cos + a_cos * block_sin;
        a_cos = a_cos * block_cos - a_sin * block_sin;
        a_sin = rotated;
    }
}

} // namespace Prism
