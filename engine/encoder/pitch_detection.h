#pragma once

// Pitch detection: estimates the MIDI note of a recording as a fractional
// note number, before it is encoded. Runs on the caller's thread (the
// encoding thread); every call is independent.

#include "engine/pcm_buffer.h"

#include <functional>
#include <vector>

namespace Prism
{

// The fractional MIDI note (69 = 440 Hz) of the buffer, or -1 when no
// estimate is possible (silence, too short, no fundamental) or the cancel
// test answered true. Several channels are analysed laid end to end (all of
// channel 0, then all of channel 1, ...), not mixed. When clarity is given
// it receives how clearly the sound has that pitch: the share (0 .. 1) of the
// analysed blocks, weighted by their partials' amplitudes, whose own
// fundamental lies within a quarter tone of the estimate (0 without one).
// A pitched recording comes close to 1; noise, a cymbal or the sea far less.
double estimate_midi_note(const PcmBuffer& buffer, const std::function<bool()>& cancel, double* clarity = nullptr);

// The analysis itself, on a one-channel buffer.
double estimate_midi_note_mono(const PcmBuffer& buffer, const std::function<bool()>& cancel,
                               double* clarity = nullptr);

// One sinusoid found in an analysis block.
struct BlockPartial
{
    double freq = 0;  // Hz
    double amp = 0;   // linear amplitude
    double phase = 0; // radians, of a sine at the block's first sample
};

// The choice of one block's fundamental among candidates by a harmonic
// mismatch measure (lower is better). Exposed for tests.
class HarmonicMatch
{
public:
    // partials: the block's partials in ascending frequency. Only those within
    // 40 dB of the strongest take part.
    explicit HarmonicMatch(const std::vector<BlockPartial>& partials);

    // The mismatch between the kept partials and the harmonics of f0 (Hz).
    double mismatch(double f0) const;
    // Evaluates f0 and keeps it when its mismatch is strictly below the best
    // so far; true when it was kept.
    bool harmonic_mismatch(double f0);
    // Runs the whole candidate search; the best fundamental in Hz, 0 when the
    // block has no partial.
    double find_fundamental();

    double best_f0() const { return best_f0_; }
    double best_mismatch() const { return best_mismatch_; }

private:
    // mismatch(f0), or HUGE_VAL as soon as the result can no longer come out
    // below `limit`.
    double mismatch_below(double f0, double limit) const;

    // A kept partial with what every mismatch needs of it.
    struct Kept
    {
        double freq;
        double relative_amp;    // amp / the strongest amp
        double inv_sqrt_freq;   // 1 / sqrt(freq)
    };

    std::vector<Kept> kept_;
    double strongest_freq_ = 0; // of the first strongest kept partial
    double highest_freq_ = 0;   // of the kept partials
    double best_f0_ = 0;
    double best_mismatch_ = 1e300;
};

} // namespace Prism
