/*
 * Amplifies the input, shapes it with one of a set of distortion curves and blends the result with
 * the dry signal. Each block first applies pending parameters. If the effect is off and its fade
 * has ended, the input is copied through and only the ramps follow. Otherwise setUpBlock derives
 * the slower settings from the last ramp values, and then each frame steps the ramps, the counters
 * and the on/off fade once before its channels are shaped. The parameters must exist before
 * prepare, and prepare must run before the first block, whose set-up reads the values it leaves.
 */
#include "effects/DistortionProcessor.h"

#include "effects/SampleGuard.h"
#include "synth/modulation/ModulationMatrix.h"
#include "synth/params/Vocabulary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace vost
{

namespace
{
    constexpr double sixteenBitScale = 32767.0;

    // A drive the waveshaper can divide by: not zero, subnormal, infinite or NaN.
    bool isUsableDrive (double drive) noexcept
    {
        const double magnitude = std::abs (drive);
        // Infinity fails the second test, as both sides are then infinite, and NaN fails every
        // comparison.
        return magnitude > DBL_MIN && magnitude > magnitude * DBL_EPSILON;
    }
}

void DistortionProcessor::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap&,
                                           const juce::String& prefix)
{
    const juce::NormalisableRange<float> unit (0.0f, 1.0f, 0.0f, 1.0f);
    // The rows follow the parameter indices that applyParameter switches on, so the two must be
    // changed together.
    createParameters (tree, prefix,
                      {
                          { " mix", " Mix", "%", unit, 0.5f, twoDecimalsConversion() },
                          { " mode", " Mode", "", choiceRange (distortionModeNames), 0.0f,
                            choiceConversion (distortionModeNames) },
                          { " overdrive", " Overdrive", "%", unit, 0.0f, twoDecimalsConversion() },
                          { " saturation", " Saturation", "%", unit, 0.0f, twoDecimalsConversion() },
                          { " gain", " Gain", "", { 0.0f, 24.0f, 0.0078125f, 1.0f }, 0.0f, decibelConversion() },
                          { " enable", " Enable", "", choiceRange (offOnNames), 1.0f, choiceConversion (offOnNames) },
                      });
    // The limits are kept as plain numbers because updateParameters clamps with them at every
    // sample. The std::max keeps the upper limit from falling below the lower one, which jlimit
    // requires.
    const auto& range = getParameter (gainParameter)->getNormalisableRange();
    gainLowest = (double) range.start;
    gainHighest = (double) std::max (range.start, range.end);
}

void DistortionProcessor::applyParameter (int index, float value) noexcept
{
    // Set for every change, so that a switched-off effect runs updateParameters again even if no
    // ramp reports movement.
    updateDue = true;
    switch (index)
    {
        case mixParameter: mixSmoothed.setTargetValue (value); break;
        // The mode has no ramp: a new curve takes over at the block that applies the change.
        case modeParameter: mode = (int32_t) value; break;
        case overdriveParameter: overdriveSmoothed.setTargetValue (value); break;
        case saturationParameter: saturationSmoothed.setTargetValue (value); break;
        case gainParameter: gainSmoothed.setTargetValue (value); break;
        case enableParameter: setEnabled (value >= 0.5f); break;
        default: break;
    }
}

void DistortionProcessor::prepare (int rampLength)
{
    // Pending values are applied first, so that the ramps are reset with the current targets.
    applyPendingParameters();
    resetSmoothers (rampLength, { &mixSmoothed, &overdriveSmoothed, &saturationSmoothed, &gainSmoothed, &onOffRamp,
                                  &mixModSmoothed, &overdriveModSmoothed, &saturationModSmoothed,
                                  &gainModSmoothed });
    // The first block's set-up reads the settled values, not construction's.
    updateParameters();
}

// Leaves the enabled flag alone, which lets restart return to the state last set through
// setEnabled.
void DistortionProcessor::fadeOut() noexcept
{
    onOffRamp.setTargetValue (0.0);
}

void DistortionProcessor::restart() noexcept
{
    onOffRamp.setTargetValue (enabled ? 1.0 : 0.0);
}

void DistortionProcessor::setEnabled (bool on) noexcept
{
    enabled = on;
    onOffRamp.setTargetValue (on ? 1.0 : 0.0);
}

// Advances each base ramp by one sample and leaves the results in the value members. It is meant
// to run once per frame, not per channel, or the ramps would finish too early.
void DistortionProcessor::updateParameters() noexcept
{
    double m = mixSmoothed.getNextValue();
    double o = overdriveSmoothed.getNextValue();
    double s = saturationSmoothed.getNextValue();
    double g = gainSmoothed.getNextValue();
    updateDue = false;
    // Remembered so that parametersHoldStill notices when modulation is attached or removed, which
    // changes the values without moving a base ramp.
    updatedWithModulation = hasModulation();

    if (hasModulation())
    {
        mixModSmoothed.setTargetValue (modulationValue (destinationDistMix));
        overdriveModSmoothed.setTargetValue (modulationValue (destinationDistOverdrive));
        saturationModSmoothed.setTargetValue (modulationValue (destinationDistSaturation));
        gainModSmoothed.setTargetValue (modulationValue (destinationDistGain));

        // These three ranges are 0 to 1, so the modulation amount can be added as it is and the
        // sum clamped.
        m = juce::jlimit (0.0, 1.0, m + mixModSmoothed.getNextValue());
        o = juce::jlimit (0.0, 1.0, o + overdriveModSmoothed.getNextValue());
        s = juce::jlimit (0.0, 1.0, s + saturationModSmoothed.getNextValue());

        // Gain is in decibels, so its amount first passes through the parameter's range: 0.5
        // becomes 12 dB. A base of 6 dB then gives 18 dB, and a base of 18 dB stops at 24 dB. The
        // range starts at 0, so no start has to be subtracted.
        const double offset = plainValueAt (gainParameter, (float) juce::jlimit (0.0, 1.0, gainModSmoothed.getNextValue()),
                                            lastGainOffset);
        g = juce::jlimit (gainLowest, gainHighest, g + offset);
    }

    mixValue = m;
    overdriveValue = o;
    saturationValue = s;
    // The power is computed only when the decibels change, as this runs for every sample. 20 dB
    // gives a factor of 10, and -100 dB or less gives silence.
    if (g != gainFactorDecibels)
    {
        gainFactorDecibels = g;
        gainFactor = g > -100.0 ? std::pow (10.0, g / 20.0) : 0.0;
    }
}

// Works out what is too costly or too coarse to follow per sample. It runs before the block's
// first updateParameters, so it sees the overdrive and saturation of the previous update.
void DistortionProcessor::setUpBlock() noexcept
{
    const double d = overdriveValue;
    // Runs from 0.001 at no overdrive to 999.001 at full overdrive. It stays above zero, so its
    // arctangent can serve as a divisor.
    shaperState[0] = shaperState[1] = std::pow (10.0, 3.0 * d * d) - 0.999;
    digitalDivisor[0] = digitalDivisor[1] = std::atan (shaperState[0]);
    // NaN equals nothing, so the first waveshaped sample of the block must compute its divisor
    // afresh.
    divisorDrive = std::numeric_limits<double>::quiet_NaN(); // the mode may have changed
    crushScale = crushScaleBase * (10.0 * d + 0.5);
    // The threshold is about 1.09 at saturation 0 and 59.6 at 1. As the counter restarts at 1, a
    // sample is held for 2 frames and 60 frames respectively.
    holdThreshold = 0.02 * std::exp (4.0 * saturationValue + 4.0);

    const int lastRate = (int) sampleRateNames.size() - 1;
    const int lastDepth = (int) bitDepthNames.size() - 1;
    // More overdrive picks a lower index: 0 takes the last entry of each table and 1 the first.
    rateDivisor = rateDivisors[juce::jlimit (0, lastRate, (int) (lastRate * (1.0 - d)))];
    bitMask = bitMasks[juce::jlimit (0, lastDepth, (int) (lastDepth * (1.0 - d)))];
    // Brings the phase below the new divisor when that has shrunk: 7 with a divisor of 4 becomes
    // 3.
    decimatePhase %= rateDivisor;
}

bool DistortionProcessor::parametersHoldStill() const noexcept
{
    if (updateDue || updatedWithModulation != hasModulation())
        return false;
    for (const auto* smoother : { &mixSmoothed, &overdriveSmoothed, &saturationSmoothed, &gainSmoothed, &mixModSmoothed,
                                  &overdriveModSmoothed, &saturationModSmoothed, &gainModSmoothed })
        if (smoother->isSmoothing())
            return false;
    // The targets were last set in updateParameters, so they are compared with the matrix to find
    // a change made since then.
    return ! hasModulation()
        || (mixModSmoothed.getTargetValue() == modulationValue (destinationDistMix)
            && overdriveModSmoothed.getTargetValue() == modulationValue (destinationDistOverdrive)
            && saturationModSmoothed.getTargetValue() == modulationValue (destinationDistSaturation)
            && gainModSmoothed.getTargetValue() == modulationValue (destinationDistGain));
}

bool DistortionProcessor::isBypassed() const noexcept
{
    // Both tests are needed: with the target at 0 the fade-out may still be running.
    return onOffRamp.getTargetValue() <= 0.0 && ! onOffRamp.isSmoothing();
}

void DistortionProcessor::processMono (const float* input, float* output, int numSamples) noexcept
{
    const float* inputs[] = { input };
    float* outputs[] = { output };
    process<1> (inputs, outputs, numSamples);
}

void DistortionProcessor::processStereo (const float* inputLeft, const float* inputRight, float* outputLeft,
                                         float* outputRight, int numSamples) noexcept
{
    const float* inputs[] = { inputLeft, inputRight };
    float* outputs[] = { outputLeft, outputRight };
    process<2> (inputs, outputs, numSamples);
}

// One channel or two: both paths shape each channel alike, with one
// parameter update, one on/off step and one "Bit Saturator" counter per frame.
template <int numChannels>
void DistortionProcessor::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    applyPendingParameters();

    if (isBypassed())
    {
        for (int c = 0; c < numChannels; ++c)
            if (outputs[c] != inputs[c])
                std::copy (inputs[c], inputs[c] + numSamples, outputs[c]);
        // Switched off, the values follow their ramps and the modulation as
        // they would at every sample; once they hold still there is nothing to do.
        if (! parametersHoldStill())
            for (int i = 0; i < numSamples; ++i)
                updateParameters();
        return;
    }

    // Comes after the pending parameters, so that the cached divisor is dropped after a change of
    // mode.
    setUpBlock();

    for (int i = 0; i < numSamples; ++i)
    {
        updateParameters();
        const double k = overdriveValue;

        double x[numChannels], t[numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            x[c] = finiteOrZero (inputs[c][i]);
            // The gain applies to the signal being shaped only. The dry part of the mix keeps the
            // input level.
            t[c] = gainFactor * x[c];
        }

        bool keepSample = true;
        // The counters move here, ahead of the channel loop, so that both channels keep or hold
        // the same frames. With a divisor of 4, one frame passes and the next three do not.
        if (mode == decimate)
        {
            keepSample = decimatePhase == 0;
            decimatePhase = decimatePhase + 1 >= rateDivisor ? 0 : decimatePhase + 1;
        }
        else if (mode == bitSaturator)
        {
            // A counter of -1 forces a new sample to be taken whatever the threshold is.
            if (holdCounter == -1.0 || holdCounter > holdThreshold)
            {
                for (int c = 0; c < numChannels; ++c)
                    heldSample[c] = t[c];
                holdCounter = 1.0;
            }
            else
            {
                holdCounter += 1.0;
            }
        }

        const double e = (float) onOffRamp.getNextValue();
        const double w = mixValue;

        for (int c = 0; c < numChannels; ++c)
        {
            // The amplified sample is the result wherever no curve applies, such as an unknown
            // mode or a waveshaper without a usable drive.
            double y = t[c];
            switch (mode)
            {
                case softClip:
                {
                    // The cubic holds its peak beyond |u| = 1 instead of folding back.
                    const double u = juce::jlimit (-1.0, 1.0, k * t[c]);
                    // The curve meets its limits with zero slope: u = 0.5 gives 0.6875 and u = 1
                    // gives 1.
                    y = u * (1.5 - 0.5 * u * u);
                    break;
                }
                case digital:
                    // Dividing by the arctangent of the same factor maps an input of 1 to 1 at
                    // every overdrive setting.
                    y = std::atan (shaperState[c] * t[c]) / digitalDivisor[c];
                    break;
                case distortion1:
                {
                    double q = 1.0 - k;
                    if (std::abs (q) <= DBL_MIN)
                        q = 0.00000001;
                    const double a = 2.0 * k / q;
                    y = (1.0 + a) * t[c] / (1.0 + a * std::abs (t[c]));
                    break;
                }
                case distortion2:
                {
                    // Beyond |u| = 300 the curve is flat; the limit keeps exp finite.
                    const double u = juce::jlimit (-300.0, 300.0, 0.686306 * k * t[c]);
                    // The two halves differ: u = 1 gives about 0.81, but u = -1 about -1.29.
                    y = (std::exp (u) - std::exp (-(1.0 + std::exp (-0.75 * std::sqrt (std::abs (u)))) * u))
                        / (std::exp (-u) + std::exp (u));
                    break;
                }
                case hack:
                {
                    const double scaled = t[c] * sixteenBitScale;
                    // Converting a double outside the range of int32_t is undefined, so such
                    // values, and NaN, become 0 first.
                    const int32_t n = (scaled > -2147483648.0 && scaled < 2147483648.0) ? (int32_t) scaled : 0;
                    // Only the low 16 bits survive, read as signed, so loud input wraps around
                    // instead of clipping. If the mask keeps all of them, 1.5 scales to 49150,
                    // which reads as -16386, about -0.5.
                    const auto masked = (int16_t) (uint16_t) ((uint32_t) n & bitMask);
                    y = masked / sixteenBitScale;
                    break;
                }
                case decimate:
                    // Frames that are not kept are silent rather than repeating the last one.
                    y = keepSample ? t[c] : 0.0;
                    break;
                case bitSaturator:
                    y = bitSaturatorOutputScale
                        * juce::jlimit (-crushLimit, crushLimit, heldSample[c] * crushScale / 32768.0);
                    break;
                default:
                    if (mode >= wsArctan && mode <= wsSigmoid && isUsableDrive (k))
                    {
                        // Both channels share the drive, so the divisor is computed at most once
                        // per frame, and not at all while the drive rests.
                        if (! (k == divisorDrive))
                        {
                            divisorDrive = k;
                            divisor = shapeDivisor (mode, k);
                        }
                        y = shapeWithDrive (mode, t[c], k, divisor);
                    }
                    break;
            }

            const double dry = x[c];
            // For dry 0.2, y 1, w 0.5 and e 0.5, the mix is 0.6 and the output 0.3 + 0.1 = 0.4.
            outputs[c][i] = (float) (e * (dry + w * (y - dry))) + (float) ((1.0 - e) * dry);
        }
    }
}

// Overwrites state with the mode's curve of its old value, so a second call with the same variable
// maps an already mapped value. For an unknown mode or an unusable drive, x comes back and state
// is untouched.
double DistortionProcessor::waveshape (double& state, int shapeMode, double x, double drive) noexcept
{
    if (shapeMode < wsArctan || shapeMode > wsSigmoid || ! isUsableDrive (drive))
        return x;

    const double s = state;
    switch (shapeMode)
    {
        case wsArctan: state = std::pow (10.0, 3.0 * s * s) - 0.999; break;
        case wsAsym: state = 32.0 * s * s + 0.0001; break;
        case wsAsym2: state = 30.0 * s * s * s + 0.001; break;
        case wsPow: state = 20.0 * s * s * s + 0.0001; break;
        case wsPow2:
        case wsSine:
        case wsZigzag: state = 32.0 * s * s * s + 0.0001; break;
        case wsQuantize: state = s * s + 0.000001; break;
        case wsLimiter:
        case wsUpLim:
        case wsLowLim: state = std::pow (2.0, -8.0 * s * s); break;
        case wsInvLim: state = (std::pow (2.0, 6.0 * s) - 1.0) / 64.0; break;
        // The exponent's factor is the base-2 logarithm of 5, so a state of 1 becomes 5 - 1 = 4.
        case wsClip: state = std::pow (2.0, 2.321928094887362 * s * s) - 1.0; break;
        case wsSigmoid: state = 80.0 * s * s * s * s * s + 0.0001; break;
        default: break;
    }
    return shapeWithDrive (shapeMode, x, drive);
}

// Gives the level by which a curve is divided, so that small drives are not quieter. For wsSine it
// is the curve's value at x = 1 until the sine reaches its peak, then 1. Modes that need no such
// scaling get 1.
double DistortionProcessor::shapeDivisor (int shapeMode, double k) noexcept
{
    switch (shapeMode)
    {
        case wsArctan: return std::atan (k);
        case wsAsym: return k >= 1.0 ? 1.1 : std::sin (k) + 0.1;
        case wsAsym2: return k < 0.3 ? k : 1.0;
        case wsPow: return k < 1.0 ? k : 1.0;
        case wsPow2: return k < 1.0 ? 0.5 * k * (k + 1.0) : 1.0;
        case wsSine: return k >= 1.57 ? 1.0 : std::sin (k);
        case wsZigzag: return k >= 1.0 ? 1.0 : std::sin (k);
        case wsSigmoid: return k > 10.0 ? 1.0 : std::tanh (0.5 * k);
        default: return 1.0;
    }
}

double DistortionProcessor::zigzag (double a) noexcept
{
    // asin (sin (a)) is a folded into -pi/2 .. pi/2: a less the nearest
    // whole number of half turns, negated after an odd number of them. pi
    // in two parts (the first with 33 significant bits, so that its
    // product with the count of half turns is exact) keeps the precision of
    // the subtraction; beyond a million half turns the library folds it.
    constexpr double piHigh = 3.14159265346825122834;
    constexpr double piLow = 1.21542010130123844986e-10;
    constexpr double inversePi = 0.31830988618379067154;
    // Written as a negation so that NaN also takes the library's path.
    if (! (std::abs (a) < 1.0e6))
        return std::asin (std::sin (a));
    // For a = 3 the nearest count is 1, the remainder is 3 - pi = -0.1416, and the odd count turns
    // it into 0.1416, which is asin (sin (3)).
    const double turns = std::floor (a * inversePi + 0.5);
    const double folded = (a - turns * piHigh) - turns * piLow;
    return ((long long) turns & 1) == 0 ? folded : -folded;
}

double DistortionProcessor::shapeWithDrive (int shapeMode, double x, double k) noexcept
{
    // Computes the divisor on each call. The audio loop uses the other overload with its cached
    // one.
    return shapeWithDrive (shapeMode, x, k, shapeDivisor (shapeMode, k));
}

// The divisor must come from shapeDivisor for the same mode and k, and k must be a usable drive,
// since some curves divide by it.
double DistortionProcessor::shapeWithDrive (int shapeMode, double x, double k, double divisor) noexcept
{
    const double a = k * x;
    switch (shapeMode)
    {
        case wsArctan: return std::atan (a) / divisor;
        case wsAsym: return std::sin ((0.1 + k - a) * x) / divisor;
        case wsAsym2:
            // The cubic below is zero at a = -2 and a = 1, so returning 0 outside joins it without
            // a step.
            if (a <= -2.0 || a >= 1.0)
                return 0.0;
            return (a + 2.0) * a * (1.0 - a) / divisor;
        case wsPow:
        {
            if (std::abs (a) >= 1.0)
                return 0.0;
            const double y = 3.0 * (a - a * a * a);
            return y / divisor;
        }
        case wsPow2:
            // With a divisor of 1 both limits meet the curve: a = -1 gives -1 x 2 = -2, and a =
            // 1.618034 gives about -1.
            if (a <= -1.0)
                return -2.0;
            if (a >= 1.618034)
                return -1.0;
            return a * (1.0 - a) / divisor;
        case wsSine: return std::sin (a) / divisor;
        // Rounds x to the nearest multiple of k: with k = 0.25, 0.4 becomes 0.5.
        case wsQuantize: return std::floor (x / k + 0.5) * k;
        case wsZigzag: return zigzag (a) / divisor;
        case wsLimiter:
            // Below the threshold the signal is raised by 1 / k, so it reaches full level exactly
            // where the limit sets in: with k = 0.5, 0.25 becomes 0.5 and 0.8 becomes 1.
            if (std::abs (x) <= k)
                return x / k;
            return x < 0.0 ? -1.0 : 1.0;
        case wsUpLim: return 2.0 * (k < x ? k : x);
        case wsLowLim: return 2.0 * (-k > x ? -k : x);
        case wsInvLim:
            // Removes everything up to k and moves the rest towards zero, so there is no jump at
            // the threshold: with k = 0.2, 0.5 becomes 0.3.
            if (std::abs (x) <= k)
                return 0.0;
            return x >= 0.0 ? x - k : x + k;
        case wsClip:
        {
            const double v = 0.9999 * x * (k + 0.5);
            // Subtracting the nearest whole number wraps v into -0.5 to 0.5. With k = 1 and x =
            // 0.5, v is about 0.75 and the result about -0.25.
            return v - std::floor (v + 0.5);
        }
        case wsSigmoid:
        {
            // 0.5 - 1 / (1 + e^v) is 0.5 tanh (v / 2): written with tanh, a
            // small drive keeps its precision instead of dividing 0 by 0.
            const double c = juce::jlimit (-10.0, 10.0, a);
            // For drives up to 10 the divisor is tanh (0.5 k), so an input of 1 gives 1.
            return std::tanh (0.5 * c) / divisor;
        }
        default: return x;
    }
}

} // namespace vost
