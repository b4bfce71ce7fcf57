#include "effects/MasterToneFilter.h"

#include "effects/SampleGuard.h"
#include "synth/modulation/VectorClones.h"

#include <cmath>

namespace vost
{

void MasterToneFilter::setSampleRate (double newSampleRate)
{
    if (! (newSampleRate > 0.0 && std::isfinite (newSampleRate)))
        return;

    sampleRate = newSampleRate;
    reset();
}

void MasterToneFilter::reset()
{
    if (sampleRate <= 0.0)
    {
        shelfLeft = shelfRight = highPassLeft = highPassRight = Biquad();
        return;
    }

    shelfLeft = Biquad (Biquad::highShelf, shelfFrequencyHz / sampleRate, shelfQ, shelfGainDb);
    shelfRight = shelfLeft;
    highPassLeft = Biquad (Biquad::highPass, highPassFrequencyHz / sampleRate, highPassQ, highPassGainDb);
    highPassRight = highPassLeft;
}

VOST_VECTOR_CLONES void MasterToneFilter::processStereo (const float* inLeft, const float* inRight, float* outLeft,
                                      float* outRight, int numSamples) noexcept
{
    // The two channels' chains run side by side.
    BiquadPair shelf (shelfLeft, shelfRight), highPass (highPassLeft, highPassRight);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = highPass.process (shelf.process (
            BiquadPair::lanes (finiteOrZero (inLeft[i]), finiteOrZero (inRight[i]))));
        outLeft[i] = (float) BiquadPair::left (y);
        outRight[i] = (float) BiquadPair::right (y);
    }
}

void MasterToneFilter::processMono (const float* input, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = (float) highPassLeft.process (shelfLeft.process (finiteOrZero (input[i])));
}

} // namespace vost
