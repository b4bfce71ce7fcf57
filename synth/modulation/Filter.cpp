/*
 * Filters audio with either a two-pole state-variable structure or a four-stage ladder whose first
 * stage saturates, both with an output that morphs between responses. Parameter callbacks leave
 * values in atomics; at the start of a block these and the matrix amounts become smoother targets,
 * from which the coefficients are computed once for a resting block or once per sample during a
 * glide. A block then runs for one filter, or for several side by side in vector lanes with the
 * same arithmetic. The lane code works on copies of the states and hands them back at the end. A
 * new sample rate must go through prepare first.
 */
#include "synth/modulation/Filter.h"

#include "synth/modulation/ModulationMatrix.h"
#include "synth/modulation/NearlyEqual.h"
#include "synth/modulation/ParameterListening.h"
#include "engine/vector_clones.h"
#include "synth/params/ParameterConvention.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(VOST_VECTOR_VERSIONS)
#include <immintrin.h>
#endif

namespace vost
{

namespace
{
// Indexes into ids. The order must match the list that init_parameters assigns, since
// parameterChanged tells the parameters apart by these positions.
enum ParameterSlot
{
    modeId,
    bandpassId,
    fourPoleId,
    cutoffId,
    resonanceId
};

constexpr double pi = 3.141592653589793;
constexpr double lowestCutoff = 20.0;                  // Hz at cutoff value 0
constexpr float cutoffOctaves = 9.965782165527344f;    // log2(20000 / 20)
constexpr double cutoffValuePerOctave = 0.1003433532251088; // 1 / cutoffOctaves
// The cutoff stays below this share of the sample rate, where the tangent of
// the filters' frequency warping is still far from its pole at pi / 2.
constexpr double nyquistShare = 0.49;
// The saturating first ladder stage is tuned at this rate.
constexpr double saturationReferenceRate = 44000.0;
// The two scales are reciprocals (their product is 1), so a small state passes the arctangent
// almost unchanged, while a large one is held below pi / 2 * 45.36, about 71.3, at the reference
// rate.
constexpr double saturationInputScale = 0.022045454545454545;
constexpr double saturationOutputScale = 45.36082474226804;
// Feedback at full resonance. It stays below 4, where an ideal ladder of four equal stages starts
// to oscillate by itself.
constexpr double maximumLadderFeedback = 3.5;
// The ladder's output gain grows with its feedback to make up for the level
// the resonance takes.
constexpr double ladderMakeUp = 0.45;

// The arctangent of the ladder's saturating stage, within an ulp of the C
// library's, without branches, so that lanes of filters compute it side by
// side: the argument reduced to |t| <= 0.66, where a rational approximation
// in t^2 holds (Cephes' coefficients), then pi / 4 or pi / 2 added back with
// the bits that they lose. Not a number stays one.
inline double saturationAtan(double x) noexcept
{
    constexpr double tanThreePiOverEight = 2.41421356237309504880;
    constexpr double halfPi = 1.57079632679489661923;
    constexpr double quarterPi = 7.85398163397448309616e-1;
    constexpr double halfPiLowBits = 6.123233995736765886130e-17;
    const double a = std::fabs(x);
    // Both comparisons are false for not a number, so it takes the last branch of each choice
    // below and passes through to the result.
    const bool beyond = a > tanThreePiOverEight;
    const bool middle = !beyond && a > 0.66;
    const double offset = beyond ? halfPi : middle ? quarterPi : 0.0;
    const double lowBits = beyond ? halfPiLowBits : middle ? 0.5 * halfPiLowBits : 0.0;
    // Uses atan(a) = pi / 2 + atan(-1 / a) and atan(a) = pi / 4 + atan((a - 1) / (a + 1)). For a =
    // 3, t is -1/3, whose arctangent -0.3217 plus 1.5708 gives 1.2491; for a = 1, t is 0 and the
    // offset pi / 4 is the whole result.
    const double t = beyond ? -1.0 / a : middle ? (a - 1.0) / (a + 1.0) : a;
    const double z = t * t;
    const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z
                      - 1.228866684490136173410e2)
                       * z
                   - 6.485021904942025371773e1;
    const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z
                      + 4.853903996359136964868e2)
                       * z
                   + 1.945506571482613964425e2;
    const double reduced = t * (z * p / q) + t;
    const double result = offset + (reduced + lowBits);
    // The arctangent is odd, so the work is done on the absolute value and the sign is put back
    // here.
    return x < 0.0 ? -result : result;
}

double limitUnit(double value) noexcept
{
    return std::max(0.0, std::min(1.0, value));
}

template <typename To, typename From>
To bitCast(From from) noexcept
{
    // The bytes are copied as they are, so both types must have the same size; memcpy avoids the
    // undefined behaviour of reading one type through a pointer to another.
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof(To));
    return to;
}

// 2^p in single precision without a library call (about 5 significant digits).
float fastPowerOfTwo(float p) noexcept
{
    // The exponent field of a normal float cannot go below 1, which is 2^-126. There is no upper
    // limit here: p must stay below 128, and the caller passes at most cutoffOctaves.
    const float clipped = std::max(p, -126.0f);
    // The part above the next lower whole number: p = -1.25 gives -0.25 + 1 = 0.75. A negative
    // whole number gives 1 instead of 0, which the approximation also handles.
    const float fraction = clipped - std::trunc(clipped) + (p < 0.0f ? 1.0f : 0.0f);
    // Builds the float's bits directly: the sum approximates p + 127, the biased exponent with the
    // mantissa as its fraction, and 8388608 = 2^23 moves it into place. For p = 0 it is 121.274 +
    // 27.728 / 4.8425 = 127.0, the bits of 1.0.
    const auto bits = static_cast<std::int32_t>(
        (fraction * -1.4901291f + (clipped + 121.274055f) + 27.728024f / (4.8425255f - fraction)) * 8388608.0f);
    return bitCast<float>(bits);
}

// The 2-pole structure's step: on one double (FilterCore::tickTwoPole) or
// in each lane of a vector of doubles (__m128d, or __m256d within AVX2
// code), the same operations in the same order. The damping shrinks as the
// first state grows, limiting the resonance.
template <bool bandpassOn, typename Lanes>
__attribute__((always_inline)) inline void tickTwoPoleLanes(const Lanes& x, Lanes& s1, Lanes& s2, const Lanes& gain,
                                                            const Lanes& damping, const Lanes& t, Lanes& out) noexcept
{
    // The limiter is a polynomial that is 0 at s1 = 0 and is added to the damping. For s1 = 10, u
    // is 0.876 and the limiter about 0.198, so a loud band-pass state is damped more than a quiet
    // one.
    const Lanes u = 0.0876 * s1;
    const Lanes limiter = (((0.00090746592 * s1 + 0.00920833) * u + 0.185) * u + 0.05) * u;
    const Lanes r = damping + limiter;
    // The feedback loop solved for the high-pass output in closed form, so no sample of delay sits
    // in the loop. This works because the limiter depends only on the state from before this
    // sample and is a constant here.
    const Lanes highPass = (x - (2.0 * r + gain) * s1 - s2) / ((2.0 * r + gain) * gain + 1.0);
    const Lanes bandPass = s1 + gain * highPass;
    const Lanes lowPass = s2 + gain * bandPass;
    // Trapezoidal integrators keep their output plus the gain times their input. Both outputs are
    // computed above from the old states, so the states may be overwritten only from here on.
    s1 = bandPass + gain * highPass;
    s2 = lowPass + gain * bandPass;
    // Without band-pass, t = 0 is low-pass, 0.5 an equal mix of low- and high-pass, and 1
    // high-pass. With it, t = 0.5 is pure band-pass, and t = 0.25 gives half low-pass and half
    // band-pass. In vectors the choice selects lane by lane, so lanes may sit on different sides
    // of 0.5.
    if constexpr (!bandpassOn)
        out = lowPass + (highPass - lowPass) * t;
    else
        out = t < 0.5 ? 2.0 * (bandPass * t + lowPass * (0.5 - t)) : 2.0 * ((t - 0.5) * highPass + bandPass * (1.0 - t));
}

// log2(x) in single precision without a library call; x > 0.
float fastLogTwo(float x) noexcept
{
    // Read as an integer, a positive float's bits are roughly its logarithm scaled by 2^23, plus
    // the exponent bias; the mantissa terms below correct the rest.
    const auto bits = bitCast<std::int32_t>(x);
    // Keeps the mantissa bits and sets the exponent so that the value lies in 0.5 .. 1. For x = 1
    // it is 0.5, and the sum below is 127 - 124.2255 - 0.7490 - 2.0255, which is 0 within
    // rounding.
    const float mantissa = bitCast<float>((bits & 0x7FFFFF) | 0x3F000000);
    return static_cast<float>(bits) * 1.1920929e-7f - 124.22552f - 1.4980303f * mantissa
         - 1.72588f / (0.35208872f + mantissa);
}
} // namespace

// Clears the states and puts the settings at neutral values. The ladder tap and fraction are left
// alone; Filter::advance writes them with the other settings before a sample is processed.
void FilterCore::reset(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reciprocalSampleRate = 1.0 / newSampleRate;
    morph = 0.0;
    s1 = s2 = s3 = s4 = 0.0;
    damping = 1.0;
    ladderFeedback = 0.0;
    // Is 1 at 44000 Hz and 0.5 at 176000 Hz. Input gain is multiplied and output gain divided by
    // it, so their product stays 1 at every rate and only the level where saturation sets in
    // moves.
    const double rateScale = std::sqrt(saturationReferenceRate / newSampleRate);
    saturationInputGain = saturationInputScale * rateScale;
    saturationOutputGain = saturationOutputScale / rateScale;
}

// One sample. The band-pass choice is a template argument so that the step itself has no branch
// for it, and the single filter shares its formula with the vector lanes.
double FilterCore::tickTwoPole(double input, double gain) noexcept
{
    double out;
    if (bandpass)
        tickTwoPoleLanes<true>(input, s1, s2, gain, damping, morph, out);
    else
        tickTwoPoleLanes<false>(input, s1, s2, gain, damping, morph, out);
    return out;
}

double FilterCore::tickLadder(double input, double gain) noexcept
{
    const double b = 1.0 / (gain + 1.0);
    // Each stage gives y = stageGain * x + b * s, a one-pole low-pass with trapezoidal
    // integration.
    const double stageGain = gain * b;
    const double k = ladderFeedback;
    // The part of the last stage's output that comes from the old states, still without its factor
    // b. Stage 1 passes three more stages and so carries stageGain cubed, while stage 4 carries
    // none.
    const double feedbackSum = ((stageGain * s1 + s2) * stageGain + s3) * stageGain + s4;
    const double g2 = stageGain * stageGain;
    // Solves u = input - k * y4 with y4 = stageGain^4 * u + b * feedbackSum, so the feedback takes
    // effect within the same sample. The saturation is not part of this equation.
    const double u = (input - b * k * feedbackSum) / (g2 * g2 * k + 1.0);

    const double d1 = (u - s1) * stageGain;
    const double y1 = s1 + d1;
    // Only the stored state is saturated; y1, already computed from the old state, goes on to
    // stage 2 unsaturated. The louder stage 1 gets, the less of it is carried into the next
    // sample.
    s1 = saturationAtan((d1 + y1) * saturationInputGain) * saturationOutputGain;
    const double d2 = (y1 - s2) * stageGain;
    const double y2 = s2 + d2;
    const double d3 = (y2 - s3) * stageGain;
    const double y3 = s3 + d3;
    s2 = d2 + y2;
    s3 = d3 + y3;
    const double d4 = (y3 - s4) * stageGain;
    const double y4 = s4 + d4;
    s4 = d4 + y4;

    const double f = ladderFraction;
    double tap = y1;
    // The tap blends neighbouring stages. Morph 0 gives y4, the steepest slope, and morph 1 gives
    // y1; at morph 0.5 advance sets tap 1 and fraction 0.5, halfway between y3 and y2.
    switch (ladderTap)
    {
        case 0: tap = y4 + (y3 - y4) * f; break;
        case 1: tap = y3 + (y2 - y3) * f; break;
        case 2: tap = y2 + (y1 - y2) * f; break;
        default: break; // morph 1: the first stage
    }
    // At full feedback the gain is 1 + 0.45 * 3.5 = 2.575; without feedback it is 1.
    return (1.0 + ladderMakeUp * k) * tap;
}

// During silence the states decay towards zero and would reach subnormal numbers, which many
// processors compute slowly. Once per block is enough, as the states are far above that range when
// they cross the threshold.
void FilterCore::flushTinyStates() noexcept
{
    constexpr double inaudible = 1e-20; // -400 dB
    for (double* state : { &s1, &s2, &s3, &s4 })
        if (std::abs(*state) < inaudible)
            *state = 0.0;
}

Filter::Filter()
{
    // Gives the core and the cutoff ceiling usable values before prepare sets both for the actual
    // rate.
    core.reset(sampleRate);
    maximumCutoff = nyquistShare * sampleRate;
}

Filter::~Filter()
{
    // parameters is null when init_parameters was never called. Otherwise the tree must still
    // exist here, and removing the listener keeps it from calling a destroyed filter.
    if (parameters != nullptr)
        for (const auto& id : ids)
            parameters->removeParameterListener(id, this);
}

// Maps 0 .. 1 to about 20 .. 20000 Hz with equal steps per octave: 0.5 gives about 632 Hz. Values
// outside the range are limited first.
float Filter::cutoffFromValue(float value) noexcept
{
    return static_cast<float>(lowestCutoff) * fastPowerOfTwo(static_cast<float>(limitUnit(value)) * cutoffOctaves);
}

float Filter::valueFromCutoff(float hertz) noexcept
{
    const auto ratio = static_cast<float>(hertz / lowestCutoff);
    // Written as a negation so that not a number is caught together with zero and negative input;
    // the logarithm needs a positive argument.
    if (!(ratio > 0.0f))
        return 0.0f;
    // The inverse of cutoffFromValue, up to the error of the two approximations: 40 Hz is one
    // octave above the lowest and gives about 0.1003. The result is not limited, so 10 Hz gives
    // about -0.1003.
    return static_cast<float>(fastLogTwo(ratio) * cutoffValuePerOctave);
}

void Filter::init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap&, const juce::String& prefix)
{
    parameters = tree;
    // Same order as ParameterSlot. The names must be in place before the listening below starts,
    // because parameterChanged compares against them.
    ids = { prefix + " mode", prefix + " bp", prefix + " 4pole", prefix + " cutoff", prefix + " res" };
    const juce::NormalisableRange<float> unit(0.0f, 1.0f);
    // The parameter itself runs from 0 to 1; only its text is in hertz, rounded to a whole number,
    // and typed text is converted back the same way.
    const ValueTextConversion cutoffConversion {
        [](float value) { return wholeNumberRoundedText(cutoffFromValue(value)); },
        [](const juce::String& text) { return valueFromCutoff(numberValue(text)); }
    };
    createParameter(*tree, { ids[modeId], prefix + " Multi", "%", unit, 0.0f, twoDecimalsConversion(), false, true });
    createParameter(*tree, { ids[bandpassId], prefix + " BP", {}, choiceRange(offOnNames), 0.0f,
                             choiceConversion(offOnNames), false, true });
    createParameter(*tree, { ids[fourPoleId], prefix + " 24dB", {}, choiceRange(offOnNames), 0.0f,
                             choiceConversion(offOnNames), false, true });
    // The default of 1 opens the low-pass to about 20 kHz. With mode, resonance and both switches
    // at 0, an untouched filter is a nearly open two-pole low-pass.
    createParameter(*tree, { ids[cutoffId], prefix + " Cutoff", "Hz", unit, 1.0f, cutoffConversion, false, true });
    createParameter(*tree, { ids[resonanceId], prefix + " Res", "%", unit, 0.0f, twoDecimalsConversion(), false, true });
    for (const auto& id : ids)
        listenFromCurrentValue(*tree, id, *this);
}

// Only stores atomics; takeTargets picks them up at the next block, so the smoothers and
// coefficients are never touched from the calling thread. Relaxed order is enough because no value
// depends on another having arrived.
void Filter::parameterChanged(const juce::String& parameterId, float newValue)
{
    const auto unit = static_cast<float>(limitUnit(newValue));
    if (parameterId == ids[modeId])
        modeTarget.store(unit, std::memory_order_relaxed);
    else if (parameterId == ids[bandpassId])
        bandpass.store(newValue >= 0.5f, std::memory_order_relaxed);
    else if (parameterId == ids[fourPoleId])
        fourPole.store(newValue >= 0.5f, std::memory_order_relaxed);
    else if (parameterId == ids[cutoffId])
        cutoffTarget.store(unit, std::memory_order_relaxed);
    else if (parameterId == ids[resonanceId])
        resonanceTarget.store(unit, std::memory_order_relaxed);
}

void Filter::prepare(int blockSize, double newSampleRate)
{
    sampleRate = newSampleRate;
    maximumCutoff = nyquistShare * sampleRate;
    // Must come before the smoothers are reset: a reset makes each one jump to its target, so the
    // first block starts at the present settings instead of gliding to them.
    takeTargets();
    for (auto* smoother : { &mode, &cutoffValue, &resonance, &modeModulation, &cutoffModulation, &resonanceModulation })
        smoother->reset(blockSize);
    // No cutoff that advance computes at a real sample rate is 0, so this forces a new tangent
    // even if the cutoff in hertz is the same as at the old rate.
    g = 0.0;
    cutoff = 0.0;
    reset();
}

// Silences the filter without touching the smoothers, g or cutoff. Those two remain valid because
// the sample rate is unchanged.
void Filter::reset()
{
    core.reset(sampleRate);
    resting = false; // the coefficients are back at their defaults
}

void Filter::takeTargets() noexcept
{
    const std::array<float, 3> targets { modeTarget.load(std::memory_order_relaxed),
                                         cutoffTarget.load(std::memory_order_relaxed),
                                         resonanceTarget.load(std::memory_order_relaxed) };
    // Switches at once, without a glide, and stands before the early return below so that a change
    // is taken even when every other setting holds still.
    core.bandpass = bandpass.load(std::memory_order_relaxed);
    std::array<double, 3> modulations {};
    if (matrix != nullptr)
        modulations = { matrix->destinationValues[destinationFilterMulti],
                        matrix->destinationValues[destinationFilterCutoff],
                        matrix->destinationValues[destinationFilterResonance] };
    // Targets equal to those taken last (not a number never is) leave every
    // smoother's target as it is: each is already nearly the target.
    if (resting && targets == takenTargets && modulations == takenAmounts)
        return;
    // Clears the shortcut, so that isGliding looks at the smoothers again and the coefficients are
    // computed at least once more.
    resting = false;
    takenTargets = targets;
    takenAmounts = modulations;
    // The parameter and its modulation have separate smoothers, which advance adds up; a change in
    // one therefore does not restart the glide of the other.
    setTargetIfChanged(mode, static_cast<double>(targets[0]));
    setTargetIfChanged(cutoffValue, static_cast<double>(targets[1]));
    setTargetIfChanged(resonance, static_cast<double>(targets[2]));
    if (matrix != nullptr)
    {
        setTargetIfChanged(modeModulation, modulations[0]);
        setTargetIfChanged(cutoffModulation, modulations[1]);
        setTargetIfChanged(resonanceModulation, modulations[2]);
    }
}

// Meaningful after takeTargets, which clears resting when a target has moved. While resting is
// set, no smoother needs to be looked at.
bool Filter::isGliding() const noexcept
{
    if (resting)
        return false;
    return mode.isSmoothing() || cutoffValue.isSmoothing() || resonance.isSmoothing() || modeModulation.isSmoothing()
        || cutoffModulation.isSmoothing() || resonanceModulation.isSmoothing();
}

// Call it only when isGliding is false: it marks the coefficients as final, and setting the mark
// during a glide would freeze the filter partway.
void Filter::advanceResting() noexcept
{
    // With every smoother at rest advance() reads their targets and gives
    // the same coefficients each time.
    if (resting)
        return;
    advance();
    resting = true;
}

// Moves every smoother one step and derives the coefficients, so during a glide it must run
// exactly once per sample for the glide to last its intended time.
void Filter::advance() noexcept
{
    const double morph = limitUnit(mode.getNextValue() + modeModulation.getNextValue());
    // The sum is limited, not each part: a value of 0.9 with a modulation of 0.3 gives 1, and a
    // negative modulation can bring it down again.
    const double cutoffSum = limitUnit(cutoffValue.getNextValue() + cutoffModulation.getNextValue());
    const double r = limitUnit(resonance.getNextValue() + resonanceModulation.getNextValue());

    core.morph = morph;
    const double taps = 3.0 * morph;
    // Truncation splits the position into a whole tap and a fraction: morph 0.5 gives 1.5, tap 1
    // and fraction 0.5. Morph 1 gives tap 3 with fraction 0.
    core.ladderTap = static_cast<std::int32_t>(taps);
    core.ladderFraction = taps - core.ladderTap;
    core.damping = 1.0 - r;
    core.ladderFeedback = maximumLadderFeedback * r;

    // At 32000 Hz the ceiling is 15680 Hz, so the top of the cutoff range has no further effect
    // there; at 44100 Hz it is 21609 Hz and out of reach. It keeps g at or below about 31.8.
    const double hertz = std::min(maximumCutoff, static_cast<double>(cutoffFromValue(static_cast<float>(cutoffSum))));
    // The tangent is the costly part and is skipped while only the mode or the resonance glides.
    if (hertz != cutoff)
    {
        cutoff = hertz;
        g = std::tan(pi * cutoff * core.reciprocalSampleRate);
    }
}

// One block of one filter. Input and output may be the same array, as processTogether uses it,
// because each sample is read before its place is written.
template <typename Sample>
void Filter::processSamples(const Sample* input, Sample* output, int count) noexcept
{
    takeTargets();
    // Read once, so the structure cannot change in the middle of a block. Both structures share s1
    // and s2.
    const bool ladder = fourPole.load(std::memory_order_relaxed);
    // Without a glide the settings hold for the whole call.
    const bool gliding = isGliding();
    if (!gliding)
        advanceResting();
    for (int i = 0; i < count; ++i)
    {
        // A glide that ends within the block keeps calling advance to the end, which only repeats
        // the final coefficients; the next block then settles through advanceResting.
        if (gliding)
            advance();
        const double x = static_cast<double>(input[i]);
        output[i] = static_cast<Sample>(ladder ? core.tickLadder(x, g) : core.tickTwoPole(x, g));
    }
    core.flushTinyStates();
}

namespace
{
// The states and coefficients of up to Filter::maximumFiltersTogether
// ladders, one lane each, for the sample loop that steps them side by side.
// Every lane's arithmetic is FilterCore's, operation for operation.
struct FilterLanes
{
    static constexpr int size = Filter::maximumFiltersTogether;
    double s1[size], s2[size], s3[size], s4[size];
    double g[size], feedback[size], fraction[size];
    double inputGain[size], outputGain[size];
    double tap[size]; // the ladder tap 0 .. 3, as a double to select lanes by
    double x[size], y[size], saturated[size];

    // Copies only what a glide can change. States and saturation gains are copied once per block
    // by processTogether; reloading the states here would undo the samples already processed.
    void load(int k, const FilterCore& core, double gain) noexcept
    {
        g[k] = gain;
        feedback[k] = core.ladderFeedback;
        fraction[k] = core.ladderFraction;
        tap[k] = static_cast<double>(core.ladderTap);
    }

    // One sample of every lane. The arctangent has a loop of its own, so that each loop stays a
    // plain run over the lanes that the compiler can vectorise.
    void tickLadder(int lanes) noexcept
    {
        for (int k = 0; k < lanes; ++k)
        {
            const double b = 1.0 / (g[k] + 1.0);
            const double stageGain = g[k] * b;
            const double fb = feedback[k];
            const double feedbackSum = ((stageGain * s1[k] + s2[k]) * stageGain + s3[k]) * stageGain + s4[k];
            const double g2 = stageGain * stageGain;
            const double u = (x[k] - b * fb * feedbackSum) / (g2 * g2 * fb + 1.0);

            const double d1 = (u - s1[k]) * stageGain;
            const double y1 = s1[k] + d1;
            saturated[k] = (d1 + y1) * inputGain[k];
            const double d2 = (y1 - s2[k]) * stageGain;
            const double y2 = s2[k] + d2;
            const double d3 = (y2 - s3[k]) * stageGain;
            const double y3 = s3[k] + d3;
            s2[k] = d2 + y2;
            s3[k] = d3 + y3;
            const double d4 = (y3 - s4[k]) * stageGain;
            const double y4 = s4[k] + d4;
            s4[k] = d4 + y4;

            const double f = fraction[k];
            const double tap0 = y4 + (y3 - y4) * f;
            const double tap1 = y3 + (y2 - y3) * f;
            const double tap2 = y2 + (y1 - y2) * f;
            const double t = tap[k];
            // The switch of FilterCore::tickLadder as nested selections: all taps are computed and
            // one is picked, since lanes may use different taps.
            const double upper = t == 2.0 ? tap2 : y1;
            const double middle = t == 1.0 ? tap1 : upper;
            const double tapped = t == 0.0 ? tap0 : middle;
            y[k] = (1.0 + ladderMakeUp * fb) * tapped;
        }
        for (int k = 0; k < lanes; ++k)
            s1[k] = saturationAtan(saturated[k]) * outputGain[k];
    }
};
} // namespace

#if defined(__SSE2__)
namespace
{
template <bool bandpassOn>
__attribute__((always_inline)) inline __m128d tickTwoPolePair(__m128d x, __m128d& s1, __m128d& s2, __m128d gain, __m128d damping, __m128d t) noexcept
{
    __m128d y;
    tickTwoPoleLanes<bandpassOn>(x, s1, s2, gain, damping, t, y);
    return y;
}
} // namespace
#endif

namespace
{
// The states, settings and sample arrays of 2-pole filters side by side.
struct TwoPoleLanes
{
    static constexpr int size = Filter::maximumFiltersTogether;
    // Aligned loads of four doubles need 32-byte alignment. The lane count is a multiple of four,
    // so every group of four within an array starts on such a boundary.
    alignas(32) double s1[size], s2[size], gains[size], dampings[size], morphs[size];
    float* samples[size];
};

#if defined(VOST_VECTOR_VERSIONS)
#pragma GCC push_options
#pragma GCC target("avx2")
// tickTwoPolePair in four lanes.
template <bool bandpassOn>
inline __m256d tickTwoPoleQuad(__m256d x, __m256d& s1, __m256d& s2, __m256d gain, __m256d damping, __m256d t) noexcept
{
    __m256d y;
    tickTwoPoleLanes<bandpassOn>(x, s1, s2, gain, damping, t, y);
    return y;
}

// Samples of runTwoPoleQuads' lanes in its scratch at a time.
constexpr int quadStretch = 128;

// Resting filters, four lanes to a vector. Every sample steps all the
// quads, whose recursions (each sample waits for the one before) are
// independent and overlap. The samples go through a scratch of
// quadStretch samples, sample-major: four samples of four lanes are read
// (and written) at a time and turned around by a 4 x 4 transpose. A lane
// past the filters repeats the last one: it reads that filter's samples
// and gives the same ones, written before that filter's own.
template <int quads, bool bandpassOn>
void runTwoPoleQuads(TwoPoleLanes& group, int count) noexcept
{
    // The states live in local vectors during the whole run and are written back once at the end,
    // after the last stretch.
    __m256d state1[quads], state2[quads];
    for (int q = 0; q < quads; ++q)
    {
        state1[q] = _mm256_load_pd(group.s1 + 4 * q);
        state2[q] = _mm256_load_pd(group.s2 + 4 * q);
    }
    // A row holds whole groups of four floats, so every group in it is 16-byte aligned as the
    // aligned loads and stores require.
    alignas(16) float scratch[quadStretch][4 * quads];
    float* const* samples = group.samples;
    for (int start = 0; start < count; start += quadStretch)
    {
        const int n = std::min(quadStretch, count - start);
        // Rounds down to a multiple of four; the remainder is copied singly. A count of 298 runs
        // as 128, 128 and 42, the last with 40 transposed and 2 single samples.
        const int whole = n & ~3;
        for (int q = 0; q < quads; ++q)
        {
            float* const* lane = samples + 4 * q;
            for (int i = 0; i < whole; i += 4)
            {
                __m128 r0 = _mm_loadu_ps(lane[0] + start + i);
                __m128 r1 = _mm_loadu_ps(lane[1] + start + i);
                __m128 r2 = _mm_loadu_ps(lane[2] + start + i);
                __m128 r3 = _mm_loadu_ps(lane[3] + start + i);
                // Before it r0 holds four samples of lane 0; after it r0 holds sample i of all
                // four lanes, the layout that one vector step needs.
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_store_ps(scratch[i] + 4 * q, r0);
                _mm_store_ps(scratch[i + 1] + 4 * q, r1);
                _mm_store_ps(scratch[i + 2] + 4 * q, r2);
                _mm_store_ps(scratch[i + 3] + 4 * q, r3);
            }
            for (int i = whole; i < n; ++i)
                for (int k = 0; k < 4; ++k)
                    scratch[i][4 * q + k] = lane[k][start + i];
        }
        for (int i = 0; i < n; ++i)
            for (int q = 0; q < quads; ++q)
            {
                const __m256d x = _mm256_cvtps_pd(_mm_load_ps(scratch[i] + 4 * q));
                // The settings from memory (L1), leaving the registers to the states.
                const __m256d y = tickTwoPoleQuad<bandpassOn>(x, state1[q], state2[q], _mm256_load_pd(group.gains + 4 * q),
                                                              _mm256_load_pd(group.dampings + 4 * q), _mm256_load_pd(group.morphs + 4 * q));
                _mm_store_ps(scratch[i] + 4 * q, _mm256_cvtpd_ps(y));
            }
        for (int q = 0; q < quads; ++q)
        {
            float* const* lane = samples + 4 * q;
            for (int i = 0; i < whole; i += 4)
            {
                __m128 r0 = _mm_load_ps(scratch[i] + 4 * q);
                __m128 r1 = _mm_load_ps(scratch[i + 1] + 4 * q);
                __m128 r2 = _mm_load_ps(scratch[i + 2] + 4 * q);
                __m128 r3 = _mm_load_ps(scratch[i + 3] + 4 * q);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                // Lanes are written from last to first, so where a repeated lane shares a buffer
                // with its filter, the filter's own samples land last.
                _mm_storeu_ps(lane[3] + start + i, r3);
                _mm_storeu_ps(lane[2] + start + i, r2);
                _mm_storeu_ps(lane[1] + start + i, r1);
                _mm_storeu_ps(lane[0] + start + i, r0);
            }
            for (int i = whole; i < n; ++i)
                for (int k = 4; --k >= 0;)
                    lane[k][start + i] = scratch[i][4 * q + k];
        }
    }
    for (int q = 0; q < quads; ++q)
    {
        _mm256_store_pd(group.s1 + 4 * q, state1[q]);
        _mm256_store_pd(group.s2 + 4 * q, state2[q]);
    }
}
#pragma GCC pop_options

// Resting filters in quads of four lanes; only where the processor has
// AVX2 (restingQuadsAvailable, chosen at load time).
__attribute__((target("avx2"))) void runRestingInQuads(TwoPoleLanes& group, int quads, bool bandpassOn, int count) noexcept
{
    // Turns the run-time number of quads into a template argument, so the loops over the quads
    // have a fixed length and can be unrolled.
    const auto run = [&](auto quadCount) {
        constexpr int n = decltype(quadCount)::value;
        bandpassOn ? runTwoPoleQuads<n, true>(group, count) : runTwoPoleQuads<n, false>(group, count);
    };
    switch (quads)
    {
        case 1: run(std::integral_constant<int, 1> {}); break;
        case 2: run(std::integral_constant<int, 2> {}); break;
        case 3: run(std::integral_constant<int, 3> {}); break;
        default: run(std::integral_constant<int, 4> {}); break;
    }
}

// Two functions of one name: the avx2 one is selected on processors that support it, the default
// one elsewhere, so the return value says whether the quad code may run.
__attribute__((target("avx2"))) bool restingQuadsAvailable() noexcept
{
    return true;
}

__attribute__((target("default"))) bool restingQuadsAvailable() noexcept
{
    return false;
}
#else
// Only satisfies the call in processRestingInQuads, which returns before it because
// restingQuadsAvailable is false in this build.
void runRestingInQuads(TwoPoleLanes&, int, bool, int) noexcept {}

bool restingQuadsAvailable() noexcept
{
    return false;
}
#endif
} // namespace

// Returns false before changing any filter, so the caller can process the same filters another
// way. The targets must have been taken already, as isGliding relies on it.
bool Filter::processRestingInQuads(Filter* const* filters, float* const* buffers, int filterCount, bool bandpassOn,
                                   int count) noexcept
{
    // One or two filters fit a single pair of lanes, so a quad would be at least half repeats.
    if (filterCount <= 2 || !restingQuadsAvailable())
        return false;
    for (int k = 0; k < filterCount; ++k)
        if (filters[k]->isGliding())
            return false;
    static_assert(maximumFiltersTogether % 4 == 0, "whole quads");
    TwoPoleLanes lanes;
    // Rounds up: five filters take two quads, and lanes 5 to 7 repeat filter 4.
    const int quads = (filterCount + 3) / 4;
    for (int k = 0; k < 4 * quads; ++k)
    {
        const int owner = std::min(k, filterCount - 1);
        Filter& filter = *filters[owner];
        // Runs before the coefficients are copied, and a filter's own lane comes before its
        // repeats, so the repeats copy settled values too.
        if (k < filterCount)
            filter.advanceResting();
        lanes.s1[k] = filter.core.s1;
        lanes.s2[k] = filter.core.s2;
        lanes.gains[k] = filter.g;
        lanes.dampings[k] = filter.core.damping;
        lanes.morphs[k] = filter.core.morph;
        lanes.samples[k] = buffers[owner];
    }
    runRestingInQuads(lanes, quads, bandpassOn, count);
    for (int k = 0; k < filterCount; ++k)
    {
        FilterCore& core = filters[k]->core;
        core.s1 = lanes.s1[k];
        core.s2 = lanes.s2[k];
        core.flushTinyStates();
    }
    return true;
}

// Handles 2 * pairs filters or one fewer, gliding or not. Fixed template arguments keep the loop
// over the pairs and the band-pass choice free of run-time tests.
template <int pairs, bool bandpassOn>
VOST_VECTOR_CLONES void Filter::processTwoPoleGroup(Filter* const* filters, float* const* buffers, int filterCount, int count) noexcept
{
    // Lanes 2 j and 2 j + 1 hold filters[2 j] and filters[2 j + 1]; a lane
    // past filterCount repeats the filter beside it on a copy of its state
    // and keeps nothing: it writes its samples first, and that filter's own
    // samples over them.
    constexpr int lanes = 2 * pairs;
    TwoPoleLanes group;
    double* const s1 = group.s1;
    double* const s2 = group.s2;
    double* const gains = group.gains;
    double* const dampings = group.dampings;
    double* const morphs = group.morphs;
    float** const samples = group.samples;
    bool gliding[lanes] {};
    bool anyGliding = false;
    for (int k = 0; k < lanes; ++k)
    {
        const int owner = std::min(k, filterCount - 1);
        Filter& filter = *filters[owner];
        if (k < filterCount)
        {
            gliding[k] = filter.isGliding();
            anyGliding = anyGliding || gliding[k];
            if (!gliding[k])
                filter.advanceResting();
        }
        s1[k] = filter.core.s1;
        s2[k] = filter.core.s2;
        gains[k] = filter.g;
        dampings[k] = filter.core.damping;
        morphs[k] = filter.core.morph;
        samples[k] = buffers[owner];
    }

#if defined(__SSE2__)
    __m128d state1[pairs], state2[pairs];
    for (int j = 0; j < pairs; ++j)
    {
        state1[j] = _mm_load_pd(s1 + 2 * j);
        state2[j] = _mm_load_pd(s2 + 2 * j);
    }
    const auto tick = [&](int i, int j, __m128d gain, __m128d damping, __m128d morph) {
        const __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(samples[2 * j] + i), _mm_load_ss(samples[2 * j + 1] + i)));
        const __m128 y = _mm_cvtpd_ps(tickTwoPolePair<bandpassOn>(x, state1[j], state2[j], gain, damping, morph));
        // Both inputs are loaded before either store, and the odd lane is stored first: if it is a
        // repeat sharing the buffer, the even lane then overwrites it with the filter's own
        // sample.
        _mm_store_ss(samples[2 * j + 1] + i, _mm_shuffle_ps(y, y, 1));
        _mm_store_ss(samples[2 * j] + i, y);
    };
    if (!anyGliding)
    {
        __m128d gain[pairs], damping[pairs], morph[pairs];
        for (int j = 0; j < pairs; ++j)
        {
            gain[j] = _mm_load_pd(gains + 2 * j);
            damping[j] = _mm_load_pd(dampings + 2 * j);
            morph[j] = _mm_load_pd(morphs + 2 * j);
        }
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < pairs; ++j)
                tick(i, j, gain[j], damping[j], morph[j]);
    }
    else
        for (int i = 0; i < count; ++i)
        {
            // Only gliding filters advance; the other lanes keep the settings loaded above. A
            // repeated lane also keeps its first settings, which does no harm since its output is
            // overwritten and its state dropped.
            for (int k = 0; k < filterCount; ++k)
                if (gliding[k])
                {
                    Filter& filter = *filters[k];
                    filter.advance();
                    gains[k] = filter.g;
                    dampings[k] = filter.core.damping;
                    morphs[k] = filter.core.morph;
                }
            for (int j = 0; j < pairs; ++j)
                tick(i, j, _mm_load_pd(gains + 2 * j), _mm_load_pd(dampings + 2 * j), _mm_load_pd(morphs + 2 * j));
        }
    for (int j = 0; j < pairs; ++j)
    {
        _mm_store_pd(s1 + 2 * j, state1[j]);
        _mm_store_pd(s2 + 2 * j, state2[j]);
    }
#else
    for (int k = 0; k < filterCount; ++k)
    {
        FilterCore& core = filters[k]->core;
        for (int i = 0; i < count; ++i)
        {
            if (gliding[k])
                filters[k]->advance();
            buffers[k][i] = static_cast<float>(core.tickTwoPole(static_cast<double>(buffers[k][i]), filters[k]->g));
        }
        // Without SSE2 the cores are stepped directly. Copying their states into the arrays keeps
        // the shared loop below from putting back the states from before the block.
        s1[k] = core.s1;
        s2[k] = core.s2;
    }
#endif

    for (int k = 0; k < filterCount; ++k)
    {
        FilterCore& core = filters[k]->core;
        core.s1 = s1[k];
        core.s2 = s2[k];
        core.flushTinyStates();
    }
}

// Filters each buffer in place with the filter of the same index. The lanes need one common
// structure and band-pass setting; cutoff, resonance and mode may differ from filter to filter.
void Filter::processTogether(Filter* const* filters, float* const* buffers, int filterCount, int count) noexcept
{
    if (filterCount <= 0)
        return;
    // More filters than there are lanes also count as mismatched here and take the one-by-one path
    // below.
    bool sameStructure = filterCount <= maximumFiltersTogether;
    bool ladder = false;
    bool bandpassOn = false;
    for (int k = 0; k < filterCount && sameStructure; ++k)
    {
        Filter& filter = *filters[k];
        // Must precede the read of core.bandpass, which it updates, and the later isGliding calls.
        // A filter that ends up in processSamples takes its targets again there.
        filter.takeTargets();
        const bool fourPoleOn = filter.fourPole.load(std::memory_order_relaxed);
        if (k == 0)
        {
            ladder = fourPoleOn;
            bandpassOn = filter.core.bandpass;
        }
        sameStructure = fourPoleOn == ladder && filter.core.bandpass == bandpassOn;
    }
    if (!sameStructure)
    {
        // Filters switched between the structures part-way (a parameter
        // change racing the block): each on its own.
        for (int k = 0; k < filterCount; ++k)
            filters[k]->processSamples(buffers[k], buffers[k], count);
        return;
    }

    if (!ladder)
    {
        // All at once in quads where they can, else groups of up to eight:
        // a resting group in quads, or in pairs of lanes.
        if (processRestingInQuads(filters, buffers, filterCount, bandpassOn, count))
            return;
        for (int first = 0; first < filterCount; first += twoPoleGroupLanes)
        {
            const int n = std::min(twoPoleGroupLanes, filterCount - first);
            // Tried again per group because one gliding filter rules out quads for the whole set;
            // this way only its own group falls back to pairs.
            if (processRestingInQuads(filters + first, buffers + first, n, bandpassOn, count))
                continue;
            const auto group = [&](auto pairs) {
                if (bandpassOn)
                    processTwoPoleGroup<decltype(pairs)::value, true>(filters + first, buffers + first, n, count);
                else
                    processTwoPoleGroup<decltype(pairs)::value, false>(filters + first, buffers + first, n, count);
            };
            // Rounds up to pairs: five filters take three, the last one with a repeated lane.
            switch ((n + 1) / 2)
            {
                case 1: group(std::integral_constant<int, 1> {}); break;
                case 2: group(std::integral_constant<int, 2> {}); break;
                case 3: group(std::integral_constant<int, 3> {}); break;
                default: group(std::integral_constant<int, 4> {}); break;
            }
        }
        return;
    }

    FilterLanes lanes;
    bool gliding[FilterLanes::size];
    int glidingCount = 0;
    for (int k = 0; k < filterCount; ++k)
    {
        Filter& filter = *filters[k];
        gliding[k] = filter.isGliding();
        glidingCount += gliding[k] ? 1 : 0;
        // Has to come before the load below, or a resting lane would run the block with
        // coefficients from before the latest change.
        if (!gliding[k])
            filter.advanceResting();
        const FilterCore& core = filter.core;
        lanes.s1[k] = core.s1;
        lanes.s2[k] = core.s2;
        lanes.s3[k] = core.s3;
        lanes.s4[k] = core.s4;
        lanes.inputGain[k] = core.saturationInputGain;
        lanes.outputGain[k] = core.saturationOutputGain;
        lanes.load(k, core, filter.g);
    }

    for (int i = 0; i < count; ++i)
    {
        // Advancing comes before the sample is processed, as in processSamples, so a filter
        // follows the same glide alone or in a group.
        if (glidingCount > 0)
            for (int k = 0; k < filterCount; ++k)
                if (gliding[k])
                {
                    filters[k]->advance();
                    lanes.load(k, filters[k]->core, filters[k]->g);
                }
        for (int k = 0; k < filterCount; ++k)
            lanes.x[k] = static_cast<double>(buffers[k][i]);
        lanes.tickLadder(filterCount);
        for (int k = 0; k < filterCount; ++k)
            buffers[k][i] = static_cast<float>(lanes.y[k]);
    }

    // Until here the cores still hold the states from before the block; the lanes' states must be
    // handed back for the next block to continue without a jump.
    for (int k = 0; k < filterCount; ++k)
    {
        FilterCore& core = filters[k]->core;
        core.s1 = lanes.s1[k];
        core.s2 = lanes.s2[k];
        core.s3 = lanes.s3[k];
        core.s4 = lanes.s4[k];
        core.flushTinyStates();
    }
}

void Filter::process(const float* input, float* output, int count) noexcept
{
    processSamples(input, output, count);
}

// Double samples run through the same code without rounding to single precision on the way in or
// out.
void Filter::process(const double* input, double* output, int count) noexcept
{
    processSamples(input, output, count);
}

} // namespace vost
