#include "effects/ReverbToneFilter.h"

#include "effects/ReverbDelayBlock.h"

#include <algorithm>
#include <limits>

namespace vost
{

void ReverbToneFilter::setSampleRate (double sampleRate) noexcept
{
    constexpr double referenceRate = 44100.0; // the rate at which amount 1 passes everything
    rateScale = sampleRate > 0.0 ? std::min (referenceRate / sampleRate, 1.0) : 1.0;
}

void ReverbToneFilter::clear() noexcept
{
    scaledAmount = feedbackCoefficient = inputCoefficient = 0.0;
    stage1Output = stage2Output = stage1PreviousInput = stage2PreviousInput = 0.0;
    lastAmount = -1.0;
}

void ReverbToneFilter::setCoefficient (double k) noexcept
{
    scaledAmount = k;
    const double c = k * k * -1.6 + 3.6 * k;
    feedbackCoefficient = c - 1.0;
    inputCoefficient = 0.5 * c;
}

VOST_VECTOR_CLONES
void ReverbToneFilter::processLowPassBlock (double* samples, int count, double amount) noexcept
{
    if (count <= 0)
        return;
    process (samples[0], false, amount);
    // Then a run at a time, the state in registers.
    constexpr int most = 64;
    const double b = inputCoefficient, a = feedbackCoefficient;
    for (int done = 1; done < count; done += most)
    {
        double* const x = samples + done;
        const int run = std::min (count - done, most);
        double input[most];
        std::copy (x, x + run, input);

        // While every value stays finite, step's checks change nothing: the
        // run goes without them first. A value that is not finite in the
        // input or in the first stage reaches the second stage's output
        // (the state and the coefficients being finite), so when every
        // output is finite, so was everything else. The second stage runs
        // one sample behind the first, the two side by side: lane 0 holds
        // the first stage at sample i, lane 1 the second at i - 1 (the same
        // operations, a x output2 being output2 x a).
        using Pair = double __attribute__ ((vector_size (16)));
        const double first = (stage1PreviousInput + input[0]) * b - stage1Output * a;
        Pair previous = { input[0], stage2PreviousInput };
        Pair outputs = { first, stage2Output };
        Pair checks = { 0.0, 0.0 };
        for (int i = 1; i < run; ++i)
        {
            const Pair in = { input[i], outputs[0] };
            const Pair r = (previous + in) * b - outputs * a;
            x[i - 1] = r[1];
            checks += r - r; // 0 while finite, else not a number
            previous = in;
            outputs = r;
        }
        // The last sample's second stage.
        const double last = (previous[1] + outputs[0]) * b - a * outputs[1];
        x[run - 1] = last;
        const double check = (last - last) + (checks[0] + checks[1]);
        if (check == 0.0)
        {
            stage1Output = outputs[0];
            stage2Output = last;
            stage1PreviousInput = previous[0];
            stage2PreviousInput = outputs[0];
        }
        else
        {
            // Again from the run's start (the state has not moved), with the checks.
            for (int i = 0; i < run; ++i)
            {
                double v = input[i];
                step (v, false);
                x[i] = v;
            }
        }
    }
}

bool ReverbToneFilter::nearlyEqual (double a, double b) noexcept
{
    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

} // namespace vost
