#pragma once

// Measuring and adjusting a finished spectral model before it is stored:
// its average energy and the gain to a reference level, and the tuning
// factor that puts the fundamental partial on the model's fundamental_freq.
// Everything works on the model's 16-bit codes. Runs on the encoding thread,
// on a model that thread alone holds.

#include <vector>

namespace Prism
{

class Audio;
struct SpectralFrame;

namespace ModelTools
{

// Width in Hz of each of the 32 noise bands of a 4096-sample block at
// mix_freq: the band's bins times the bin spacing.
std::vector<float> band_widths(double mix_freq);

// Half the sum of the squared partial magnitudes plus the sum over noise
// bands of width x amplitude^2; 0 when the frame's noise count differs from
// the widths' count.
double frame_energy(const std::vector<float>& widths, const SpectralFrame& frame);

// Mean frame energy over the loop's frames (forward and ping-pong loops) or
// over all frames; not a number when the range is empty. Bands are weighted
// as at 48 kHz whatever the model's rate.
double average_energy(const Audio& audio);

// Multiplies every partial magnitude and noise value by factor (through a
// saturated code offset) and records the change in original_samples_norm_db.
void scale_amplitudes(Audio& audio, double factor);

// Brings the average energy `energy` (neither 0 nor NaN) to the reference
// level 0.05.
void normalise_level(Audio& audio, double energy);

// The factor that moves the magnitude-weighted mean ratio of the strongest
// partials near the fundamental (frames between 40 % and 60 % of the model)
// onto 1. False, with factor 1, when there is no such partial.
bool tuning_factor(const Audio& audio, double& factor);

// Multiplies every partial frequency by factor; fundamental_freq and the
// noise stay.
void retune(Audio& audio, double factor);

// Retunes frame by frame towards (amount 0 %) or keeping (amount 100 %) the
// local average of the per-frame fundamental estimates within window_ms.
void retune_smoothed(Audio& audio, int harmonics, double window_ms, double amount_percent);

} // namespace ModelTools
} // namespace Prism
