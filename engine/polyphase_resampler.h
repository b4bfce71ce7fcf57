#pragma once

#include <array>
#include <cstddef>

namespace Prism {

// Reads a sample buffer between samples with a 64-phase, 14-tap
// Kaiser-windowed sinc (beta 7.3). One table shared by every decoder;
// read-only after its thread-safe creation.
class PolyphaseResampler
{
public:
    static constexpr int kPhases = 64;
    static constexpr int kTaps = 14;
    // Samples read before and after a position: interpolate() reads
    // x[i - 6] .. x[i + 7], and callers keep this margin on each side.
    static constexpr int kMargin = 16;

    // Any thread; the first call builds the table (call it off the audio thread).
    static const PolyphaseResampler& instance();

    // Audio thread. x[(int)pos - 6] .. x[(int)pos + 7] must be readable.
    double interpolate(const float* x, double pos) const;

    static int margin() { return kMargin; }

    // Tap k of phase p (0 .. 64).
    float tap(int phase, int k) const { return table_[static_cast<std::size_t>(phase * kTaps + k)]; }

private:
    PolyphaseResampler();

    std::array<float, (kPhases + 1) * kTaps> table_{};
};

} // namespace Prism
