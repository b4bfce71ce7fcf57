#include "effects/ReverbAllpass.h"

namespace vost
{

ReverbAllpass::ReverbAllpass (double delayMilliseconds, double allpassGain)
    : ReverbDelayBlock (delayMilliseconds), gain (allpassGain)
{
}

void ReverbAllpass::setSampleRate (double sampleRate)
{
    // Up to 192 kHz the length is used as it comes; above, it is raised to a
    // prime like the combs'.
    const int samples = samplesAt (sampleRate);
    setLength (sampleRate > constructionSampleRate ? reverbPrimeLength (samples) : samples, sampleRate);
}

double ReverbAllpass::processModulated (bool invert, double input, double position, double gainScale) noexcept
{
    const float w = nextRampValue();
    const double y = readBetweenTaps (input, position, w);
    const double sg = gainScale * gain;
    const double m = y * sg;
    const double v = storable (invert ? m - input : m + input);
    buffer[writeIndex] = v;
    advanceWriteIndex();
    const double allpassed = invert ? y + sg * v : y - sg * v;
    return (double) w * allpassed + (double) (1.0f - w) * input;
}

} // namespace vost
