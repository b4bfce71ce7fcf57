#pragma once

#include <cmath>

namespace vost
{

// The plate reverb's tone filter: two identical one-pole stages in series,
// each y = (c / 2) (x + previous x) + (1 - c) previous y, read as a low-pass
// or, subtracted from the input, as a high-pass. c follows an amount 0 .. 1
// (scaled down above 44.1 kHz): c = 3.6 k - 1.6 k^2 with
// k = (amount x min (1, 44100 / rate))^2, so amount 1 at 44.1 kHz passes
// the input unchanged (c = 2) and amount 0 holds the last output (c = 0).
//
// Threads: setSampleRate and clear under the synth's lock, process on the
// audio thread.
class ReverbToneFilter
{
public:
    // The state stays.
    void setSampleRate (double sampleRate) noexcept;
    // State and coefficients; the rate scale stays.
    void clear() noexcept;

    // Filters the sample in place; recomputes the coefficients when the
    // amount changed.
    void process (double& sample, bool highPass, double amount) noexcept
    {
        if (! nearlyEqual (amount, lastAmount))
        {
            lastAmount = amount;
            const double scaled = amount * rateScale;
            setCoefficient (scaled * scaled);
        }
        step (sample, highPass);
    }

    // process (samples[i], false, amount) for `count` samples: the amount
    // is compared with the last one once.
    void processLowPassBlock (double* samples, int count, double amount) noexcept;

    // k = the squared, rate-scaled amount; sets both coefficients from it.
    void setCoefficient (double k) noexcept;

    double getInputCoefficient() const noexcept { return inputCoefficient; } // b0 = c / 2

private:
    // One sample with the coefficients as they stand.
    void step (double& sample, bool highPass) noexcept
    {
        const double u = sample;
        const double s1 = (stage1PreviousInput + u) * inputCoefficient - stage1Output * feedbackCoefficient;
        const double s2 = (stage2PreviousInput + s1) * inputCoefficient - feedbackCoefficient * stage2Output;
        // A state that is not finite would hold forever at c = 0: it restarts
        // from silence instead.
        stage1Output = std::isfinite (s1) ? s1 : 0.0;
        stage2Output = std::isfinite (s2) ? s2 : 0.0;
        stage1PreviousInput = std::isfinite (u) ? u : 0.0;
        stage2PreviousInput = stage1Output;
        sample = highPass ? u - s2 : s2;
    }

    // The same within the rounding of the larger magnitude (or both tinier
    // than the smallest normal number).
    static bool nearlyEqual (double a, double b) noexcept;

    double scaledAmount = 0.0;
    double feedbackCoefficient = 0.0;
    double inputCoefficient = 0.0;
    double stage1Output = 0.0, stage2Output = 0.0;
    double stage1PreviousInput = 0.0, stage2PreviousInput = 0.0;
    double lastAmount = -1.0; // -1: the next step computes the coefficients
    double rateScale = 0.0;   // 44100 / rate, at most 1; 0 until the first setSampleRate
};

} // namespace vost
