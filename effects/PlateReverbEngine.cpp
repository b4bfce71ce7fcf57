#include "effects/PlateReverbEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vost
{

namespace
{
    // Comb k of a side: the delay of row k, stretched by 1.008 on the left
    // for k = 0 and 2 and on the right for k = 1 and 3, so that the two
    // sides never share a length; the row's gain is its damping scale.
    std::array<ReverbComb, PlateReverbEngine::numberOfCombs> makeCombs (const std::array<double, 9>& delays,
                                                                       const std::array<double, 9>& gains,
                                                                       bool left)
    {
        constexpr double stretch = 1.008;
        auto comb = [&] (int k) {
            const bool stretched = (k % 2 == 0) == left;
            return ReverbComb (delays[(size_t) k] * (stretched ? stretch : 1.0), gains[(size_t) k]);
        };
        return { comb (0), comb (1), comb (2), comb (3) };
    }

    // Allpass i of a side: the delay of row 3 + i, shortened to a tenth
    // (10.5 % on the left).
    std::array<ReverbAllpass, PlateReverbEngine::numberOfAllpasses> makeAllpasses (const std::array<double, 9>& delays,
                                                                                 bool left)
    {
        const double scale = left ? 0.105 : 0.1;
        auto allpass = [&] (int i) {
            return ReverbAllpass (delays[(size_t) (3 + i)] * scale, PlateReverbEngine::allpassGain);
        };
        return { allpass (0), allpass (1), allpass (2), allpass (3), allpass (4) };
    }
} // namespace

std::array<double, PlateReverbEngine::tableSize> PlateReverbEngine::makeDelayTable() noexcept
{
    std::array<double, tableSize> table {};
    for (int j = 0; j < tableSize; ++j)
        table[(size_t) j] = 82.0 * std::pow (2.0, -(double) (tableSize - 1 - j) / 9.0);
    return table;
}

std::array<double, PlateReverbEngine::tableSize>
    PlateReverbEngine::makeGainTable (const std::array<double, tableSize>& delayTable) noexcept
{
    constexpr double log10of2 = 0.3010299956639812;
    std::array<double, tableSize> table {};
    for (size_t j = 0; j < table.size(); ++j)
        table[j] = std::pow (10.0, -log10of2 * delayTable[j] / 82.0);
    return table;
}

PlateReverbEngine::PlateReverbEngine()
    : delays (makeDelayTable()),
      gains (makeGainTable (delays)),
      predelayLine (predelayMilliseconds, 0.0),
      combsLeft (makeCombs (delays, gains, true)),
      combsRight (makeCombs (delays, gains, false)),
      allpassesLeft (makeAllpasses (delays, true)),
      allpassesRight (makeAllpasses (delays, false)),
      decaySetting (std::numeric_limits<double>::quiet_NaN()),
      predelaySetting (std::numeric_limits<double>::quiet_NaN()),
      lowCutSetting (std::numeric_limits<double>::quiet_NaN())
{
}

template <typename Step>
void PlateReverbEngine::forEachDelayBlock (Step step) noexcept
{
    step (predelayLine);
    for (size_t k = 0; k < combsLeft.size(); ++k)
    {
        step (combsLeft[k]);
        step (combsRight[k]);
    }
    for (size_t i = 0; i < allpassesLeft.size(); ++i)
    {
        step (allpassesLeft[i]);
        step (allpassesRight[i]);
    }
}

void PlateReverbEngine::setSampleRate (double sampleRate)
{
    forEachDelayBlock ([sampleRate] (auto& block) { block.setSampleRate (sampleRate); });
    toneFilter.setSampleRate (sampleRate);
}

void PlateReverbEngine::setDecay (double t) noexcept
{
    if (t == decaySetting)
        return;
    decaySetting = t;
    decayCoefficient = 0.99 * (20.0 - std::pow (20.0, 1.0 - t)) / 19.0;
}

void PlateReverbEngine::setPredelay (double t) noexcept
{
    if (t == predelaySetting)
        return;
    predelaySetting = t;
    predelayPosition = (std::pow (20.0, t) - 1.0) / 19.0;
}

void PlateReverbEngine::setLowCut (double t) noexcept
{
    if (t == lowCutSetting)
        return;
    lowCutSetting = t;
    toneAmount = std::max ((std::pow (20.0, 1.0 - t) - 1.0) / 19.0, minimumToneAmount);
}

void PlateReverbEngine::clear() noexcept
{
    forEachDelayBlock ([] (auto& block) { block.clear(); });
    toneFilter.clear();
}

void PlateReverbEngine::refreshTargets() noexcept
{
    forEachDelayBlock ([] (auto& block) { block.refreshTarget(); });
    toneFilter.clear();
}

void PlateReverbEngine::fadeOut() noexcept
{
    forEachDelayBlock ([] (auto& block) { block.fadeOut(); });
    toneFilter.clear();
}

void PlateReverbEngine::setEnabled (bool on) noexcept
{
    forEachDelayBlock ([on] (auto& block) { block.setEnabled (on); });
}

double PlateReverbEngine::predelayAndTone (double input) noexcept
{
    double v = predelayLine.processPlain (input, 0.0, 0.0, predelayPosition);
    toneFilter.process (v, false, toneAmount);
    return v;
}

double PlateReverbEngine::combSum (std::array<ReverbComb, numberOfCombs>& combs,
                                   std::array<RandomModulator, numberOfCombs>& modulators, double v, double f,
                                   double direct) noexcept
{
    // The loop gain also sets the read position: a longer decay is a longer
    // comb as well as a stronger feedback.
    double y[numberOfCombs];
    for (size_t k = 0; k < combs.size(); ++k)
        y[k] = combs[k].process (v, 0.0, f, f + modulationDepth * modulators[k].next());
    return (y[2] + (y[0] + direct)) - (y[3] + y[1]);
}

double PlateReverbEngine::allpassChain (std::array<ReverbAllpass, numberOfAllpasses>& allpasses, double x) noexcept
{
    for (auto& allpass : allpasses)
        x = allpass.process (x);
    return x;
}

void PlateReverbEngine::process (double& sample) noexcept
{
    const double v = predelayAndTone (sample);
    const double f = decayCoefficient * feedbackScale;
    sample = allpassChain (allpassesLeft, combSum (combsLeft, modulatorsLeft, v, f, 0.0));
}

void PlateReverbEngine::process (double& left, double& right) noexcept
{
    const double v = predelayAndTone ((right + left) * 0.25);
    const double f = decayCoefficient * feedbackScale;
    left = allpassChain (allpassesLeft, combSum (combsLeft, modulatorsLeft, v, f, v));
    right = allpassChain (allpassesRight, combSum (combsRight, modulatorsRight, v, f, v));
}

void PlateReverbEngine::pushStereoBlock (const double* left, const double* right, int count) noexcept
{
    count = std::clamp (count, 0, blockLength - pending);
    double* const feed = pendingFeed.data() + pending;
    for (int i = 0; i < count; ++i)
        feed[i] = (right[i] + left[i]) * 0.25;
    predelayLine.processPlainBlock (feed, predelayPosition, feed, count);
    toneFilter.processLowPassBlock (feed, count, toneAmount);
    std::fill (pendingGain.data() + pending, pendingGain.data() + pending + count, decayCoefficient * feedbackScale);
    pending += count;
}

namespace
{
    // Whether every value is finite: x - x is 0 for a finite x and not a
    // number otherwise. Four sums, so that the adds need not wait for each other.
    VOST_VECTOR_CLONES
    bool allFinite (const double* x, int count) noexcept
    {
        double sums[4] = { 0.0, 0.0, 0.0, 0.0 };
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int j = 0; j < 4; ++j)
                sums[j] += x[i + j] - x[i + j];
        for (; i < count; ++i)
            sums[0] += x[i] - x[i];
        return (sums[0] + sums[1]) + (sums[2] + sums[3]) == 0.0;
    }

    // A side's four comb outputs and the feed, as combSum adds them.
    VOST_VECTOR_CLONES
    void sumCombs (const double* __restrict y0, const double* __restrict y1, const double* __restrict y2,
                   const double* __restrict y3, const double* __restrict feed, double* __restrict wet, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            wet[i] = (y2[i] + (y0[i] + feed[i])) - (y3[i] + y1[i]);
    }
} // namespace

void PlateReverbEngine::finishSide (const double* const* y, std::array<ReverbComb, numberOfCombs>& combs,
                                    std::array<ReverbAllpass, numberOfAllpasses>& allpasses, double* wet) noexcept
{
    sumCombs (y[0], y[1], y[2], y[3], pendingFeed.data(), wet, pending);
    ReverbAllpass::processChain (allpasses.data(), (int) allpasses.size(), wet, pending);

    // A value that is not finite in any comb or allpass of the side shows in
    // its wet block (a comb's stays in its output from where it appears, an
    // allpass's in the output of the sample that stores it): the side starts
    // again from silence rather than keep it in its loops.
    if (! allFinite (wet, pending))
    {
        for (auto& comb : combs)
            comb.clear();
        for (auto& allpass : allpasses)
            allpass.clear();
        std::fill (wet, wet + pending, 0.0);
    }
}

void PlateReverbEngine::finishStereo (double* left, double* right) noexcept
{
    constexpr int lanes = 2 * numberOfCombs;
    ReverbComb* combs[lanes];
    RandomModulator* modulators[lanes];
    for (int k = 0; k < numberOfCombs; ++k)
    {
        combs[k] = &combsLeft[(size_t) k];
        combs[numberOfCombs + k] = &combsRight[(size_t) k];
        modulators[k] = &modulatorsLeft[(size_t) k];
        modulators[numberOfCombs + k] = &modulatorsRight[(size_t) k];
    }
    alignas (64) double y[lanes][blockLength];
    const double* outputs[lanes];
    for (int k = 0; k < lanes; ++k)
        outputs[k] = y[k];
    ReverbComb::processTogether<lanes> (combs, modulators, pendingFeed.data(), pendingGain.data(), modulationDepth,
                                        &y[0][0], pending);

    finishSide (outputs, combsLeft, allpassesLeft, left);
    finishSide (outputs + numberOfCombs, combsRight, allpassesRight, right);
    pending = 0;
}

} // namespace vost
