#pragma once

// Rendering of one sinusoidal partial into a float buffer, sample by sample;
// SineBlockParams also tells the encoder's stages which partials count.
// Runs on the encoding thread; no state.

#include <cstddef>

namespace Prism
{

// What render_sine and render_sine_cosine draw. A partial is renderable when
// mix_freq > 0, freq > 0, phase > -99 and mag > 0; a phase of -99 or less
// means the partial has no phase. Anything else renders nothing.
struct SineBlockParams
{
    enum Mode
    {
        Add = 1,     // add to the buffer's values
        Replace = 2, // overwrite the buffer's values
    };

    double mix_freq = 0; // Hz
    double freq = 0;     // Hz
    double phase = 0;    // radians, at the first sample
    double mag = 0;      // linear amplitude
    int mode = 0;        // Mode; any other value renders nothing

    bool renderable() const;
};

// mag x sin(w k + phase) for k = 0 .. end - begin - 1, w = 2 pi freq / mix_freq,
// by a rotation recurrence in double precision that is resynchronised every
// 256 samples.
void render_sine(const SineBlockParams& params, float* begin, float* end);

// The same sine into [sin_begin, sin_end) and mag x cos(w k + phase) into the
// range of equal length starting at cos_begin.
void render_sine_cosine(const SineBlockParams& params, float* sin_begin, float* sin_end, float* cos_begin);

// sin(w k) and cos(w k) for k = 0 .. 127 (w in radians per sample): the
// table from which block rendering makes every 128-sample block of a partial.
struct SineTable
{
    static constexpr std::size_t size = 128;
    float sin[size];
    float cos[size];
    double block_sin; // sin(w x 128): the phase step from one block to the next
    double block_cos; // cos(w x 128)
};
void make_sine_table(double w, SineTable& table);

// Block rendering of the same sine (and, when cos_out is not null, cosine)
// into n samples: block j of 128 samples is the table rotated to the phase
// w x 128 j + phase, a loop the compiler vectorises. Equal to render_sine up
// to float rounding; the form used for whole frames and blocks.
void render_sine_blocks(const SineBlockParams& params, float* out, float* cos_out, std::size_t n);

} // namespace Prism
