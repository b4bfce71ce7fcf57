#include "effects/ReverbComb.h"

namespace vost
{

ReverbComb::ReverbComb (double delayMilliseconds, double damping)
    : ReverbDelayBlock (delayMilliseconds), dampingScale (damping)
{
}

void ReverbComb::setSampleRate (double sampleRate)
{
    setLength (reverbPrimeLength (samplesAt (sampleRate)), sampleRate);
    dampingState = 0.0;
}

} // namespace vost
