#pragma once

#include "effects/RandomModulator.h"
#include "effects/ReverbAllpass.h"
#include "effects/ReverbComb.h"
#include "effects/ReverbToneFilter.h"

#include <array>

namespace vost
{

// The sound of the "Plate Reverb", one sample at a time in double precision:
// a predelay line of up to one second, the tone filter (low-pass), four
// feedback combs per side whose delays drift under slow random modulators,
// their sum through five allpasses per side. In mono only the left side runs.
//
// Threads: construction with the synth; setSampleRate and clear under the
// synth's lock; the setters and the steps on the audio thread.
class PlateReverbEngine
{
public:
    static constexpr int numberOfCombs = 4;     // per side
    static constexpr int numberOfAllpasses = 5; // per side
    static constexpr int tableSize = 9;
    static constexpr double predelayMilliseconds = 1000.0;
    static constexpr double allpassGain = 0.68;
    // Below this tone amount the filter's stages would nearly hold their
    // last output: the wet signal would go silent or keep a constant
    // offset. At 44.1 kHz it leaves each stage a low-pass near 500 Hz.
    static constexpr double minimumToneAmount = 0.1387;

    // Builds every block (their buffers sized for 192 kHz); each modulator
    // draws its seed. Throws std::bad_alloc.
    PlateReverbEngine();

    // Under the synth's lock: every delay block's length for the rate (they
    // are emptied; they allocate only above 192 kHz) and the tone filter's
    // rate scale (its state stays). The modulators count samples and are not
    // told the rate.
    void setSampleRate (double sampleRate);

    // t 0 .. 1 each; each mapping is computed only when t changes, and its
    // ends are exact (predelay 1 is the line's whole length).
    // Comb feedback and delay: 0.99 x (20 - 20^(1 - t)) / 19, 0 .. 0.99.
    void setDecay (double t) noexcept;
    // Predelay position: (20^t - 1) / 19, 0 .. 1 (1: the predelay line's
    // full length, 44101 samples at 44.1 kHz).
    void setPredelay (double t) noexcept;
    // Tone amount: (20^(1 - t) - 1) / 19, 1 at t = 0 (bright) falling with t,
    // but never below minimumToneAmount.
    void setLowCut (double t) noexcept;

    // Empties every delay block and the tone filter; ramps and modulators stay.
    void clear() noexcept;
    // Every delay block's ramp heads for its switch; the tone filter is emptied.
    void refreshTargets() noexcept;
    // Every delay block's ramp heads for 0; the tone filter is emptied.
    void fadeOut() noexcept;
    // Every delay block's switch (25 ms ramps).
    void setEnabled (bool on) noexcept;

    // The wet sample of one mono sample, in place.
    void process (double& sample) noexcept;
    // The wet pair of one stereo pair, in place. The two sides share the
    // predelay line and the tone filter, fed a quarter of the two inputs'
    // sum, and each side's comb sum includes that filtered input.
    void process (double& left, double& right) noexcept;

    // The stereo step in two stages, for up to blockLength pairs: push
    // each pair's mono feed (in order, between parameter changes as they
    // come), then finishStereo runs the combs and allpasses over the pushed
    // pairs block-wise. Each pair comes out exactly as process (left, right)
    // would give it.
    static constexpr int blockLength = ReverbComb::maximumTogether;
    void pushStereo (double left, double right) noexcept
    {
        pendingFeed[(size_t) pending] = predelayAndTone ((right + left) * 0.25);
        pendingGain[(size_t) pending] = decayCoefficient * feedbackScale;
        ++pending;
    }
    // pushStereo for `count` pairs (up to what the block has room for) with
    // the settings as they stand, the predelay line and the tone filter run
    // over the pairs at once.
    void pushStereoBlock (const double* left, const double* right, int count) noexcept;
    // Writes the wet pairs of everything pushed since the last call. The
    // eight combs run side by side, the allpasses over the block; whether
    // the loops stay finite is checked once per block: a side whose wet
    // block is not finite is emptied and gives silence for that block.
    void finishStereo (double* left, double* right) noexcept;
    bool blockFull() const noexcept { return pending == blockLength; }

    const ReverbComb& getPredelayLine() const noexcept { return predelayLine; }
    const ReverbComb& getComb (bool left, int k) const noexcept { return (left ? combsLeft : combsRight)[(size_t) k]; }
    const ReverbAllpass& getAllpass (bool left, int i) const noexcept
    {
        return (left ? allpassesLeft : allpassesRight)[(size_t) i];
    }

private:
    // Row j: delay 82 x 2^(-(8 - j) / 9) ms and gain 2^(-delay / 82).
    static std::array<double, tableSize> makeDelayTable() noexcept;
    static std::array<double, tableSize> makeGainTable (const std::array<double, tableSize>& delays) noexcept;

    // Comb loop gain = decay coefficient x this; at decay 1 it is 0.98802.
    static constexpr double feedbackScale = 0.998;
    // How far the modulators move a comb's read position (share of its length).
    static constexpr double modulationDepth = 0.012;

    template <typename Step>
    void forEachDelayBlock (Step step) noexcept;
    // The four combs of a side on input v with loop gain f, summed as
    // (y2 + (y0 + direct)) - (y3 + y1).
    static double combSum (std::array<ReverbComb, numberOfCombs>& combs,
                           std::array<RandomModulator, numberOfCombs>& modulators, double v, double f,
                           double direct) noexcept;
    // Five allpasses in series.
    static double allpassChain (std::array<ReverbAllpass, numberOfAllpasses>& allpasses, double x) noexcept;
    double predelayAndTone (double input) noexcept;

    // One side of finishStereo after its combs: the comb outputs y[k] summed
    // with the feed, through the allpasses, checked.
    void finishSide (const double* const* y, std::array<ReverbComb, numberOfCombs>& combs,
                     std::array<ReverbAllpass, numberOfAllpasses>& allpasses, double* wet) noexcept;

    std::array<double, blockLength> pendingFeed {};
    std::array<double, blockLength> pendingGain {};
    int pending = 0;

    std::array<double, tableSize> delays;
    std::array<double, tableSize> gains;
    ReverbComb predelayLine;
    std::array<ReverbComb, numberOfCombs> combsLeft, combsRight;
    std::array<RandomModulator, numberOfCombs> modulatorsLeft, modulatorsRight;
    std::array<ReverbAllpass, numberOfAllpasses> allpassesLeft, allpassesRight;
    ReverbToneFilter toneFilter;

    double decayCoefficient = 0.5;
    double predelayPosition = 0.0;
    double toneAmount = 0.0;
    // The settings the three values above were computed from; not a number
    // until the first call, so that call always computes.
    double decaySetting, predelaySetting, lowCutSetting;
};

} // namespace vost
