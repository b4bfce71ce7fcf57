/*
 * Plays an attack, decay, sustain and release curve step by step and fades it to silence at the
 * end or on a kill. Settings arrive as atomics with a version counter and a drawn shape under a
 * spin lock; both are merged into the runner's curve at block starts, note events and prepare.
 * Each step follows the matrix amounts, advances the sustain glides, then either reuses the held
 * level or steps the runner. Envelopes in a held sustain can instead be stepped as a group through
 * Together: begin, take, step as often as needed, then end, which hands their state back.
 */
#include "synth/modulation/EnvelopeGenerator.h"

#include "synth/modulation/CurveRendering.h"
#include "synth/modulation/ModulationMatrix.h"
#include "synth/modulation/NearlyEqual.h"
#include "synth/modulation/ParameterListening.h"
#include "synth/params/ParameterConvention.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
// A floor for the setting, not for the modulated time: a modulation factor of 0 still brings the
// attack's length to 0.
constexpr double minimumAttackMilliseconds = 1.0;
// The cap applies after modulation; at 48 kHz it is 1,440,000 samples.
constexpr double longestSegmentSeconds = 30.0;
// The kill fade's length in seconds (as the single-precision 0.025 reads).
constexpr double killFadeSeconds = 0.02500000037252903;
// An editor curve's lengths are pixels; this share of the editor's width is
// the whole travel of a time parameter.
constexpr double editorWidthShare = 0.245;
// Time parameters put 1000 ms at mid travel of 0 .. 30000 ms.
constexpr float timeSkew = 0.20379504561424255f;
constexpr float sustainInterval = 1.0f / 128.0f;

// The order must match the list of ids built in init_parameters. The first four must also follow
// the segment order, since setCurve finds a parameter by its segment number.
enum ParameterSlot
{
    attackId,
    decayId,
    sustainId,
    releaseId,
    legatoId
};

// The shape a new envelope starts with, before its parameters set the
// lengths and the sustain level.
std::array<SegmentDescriptor, Envelope_generator::numSegments> constructionShape()
{
    // Each row is start value, end value, curvature and length in samples. The sustain has no
    // length of its own and carries -1, as applySustain also writes.
    return { { { 0.0f, 1.0f, 0.0f, 71.0f },
               { 1.0f, 1.0f, 0.0f, 39.0f },
               { 1.0f, 1.0f, 0.0f, -1.0f },
               { 1.0f, 0.0f, 0.0f, 56.0f } } };
}
} // namespace

Envelope_generator::Envelope_generator(int index)
    : envelopeIndex(index)
{
    shape = constructionShape();
    curve.assign(shape.begin(), shape.end());
    // The runner gets the vector's address, so later changes are written into its existing
    // elements.
    runner.setSegments(&curve, attackSegment);
}

Envelope_generator::~Envelope_generator()
{
    // The tree holds this object as a listener, so it must still exist here. The pointer is null
    // when init_parameters was never called.
    if (parameters != nullptr)
        for (const auto& id : ids)
            parameters->removeParameterListener(id, this);
}

void Envelope_generator::init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap&,
                                         const juce::String& prefix, int)
{
    parameters = tree;
    ids = { prefix + " attack", prefix + " decay", prefix + " sustain", prefix + " release", prefix + " legato" };

    const juce::NormalisableRange<float> timeRange(0.0f, 30000.0f, 0.0f, timeSkew);
    const auto time = [&](int slot, const char* name, float defaultValue) {
        createParameter(*tree, { ids[static_cast<std::size_t>(slot)], prefix + name, "ms", timeRange, defaultValue,
                                 wholeNumberRoundedConversion(), false, true });
    };
    time(attackId, " Attack", 0.0f);
    time(decayId, " Decay", 0.0f);
    createParameter(*tree, { ids[sustainId], prefix + " Sustain", "%",
                             juce::NormalisableRange<float>(0.0f, 1.0f, sustainInterval), 1.0f,
                             twoDecimalsConversion(), false, true });
    time(releaseId, " Release", 100.0f);
    createParameter(*tree, { ids[legatoId], prefix + " Legato", {}, choiceRange(offOnNames), 0.0f,
                             choiceConversion(offOnNames), true, true });

    // The parameters exist from here on, so their pointers can be kept for setCurve, which would
    // otherwise have to look them up by id.
    for (std::size_t slot = 0; slot < timeAndLevelParameters.size(); ++slot)
        timeAndLevelParameters[slot] = tree->getParameter(ids[slot]);
    for (const auto& id : ids)
        listenFromCurrentValue(*tree, id, *this);
}

// Only stores values for the stepping code to pick up. Legato needs no version change because
// noteOn reads the flag directly.
void Envelope_generator::parameterChanged(const juce::String& parameterId, float newValue)
{
    if (parameterId == ids[attackId])
        setAttack(newValue);
    else if (parameterId == ids[decayId])
        setDecay(newValue);
    else if (parameterId == ids[sustainId])
        setSustain(newValue);
    else if (parameterId == ids[releaseId])
        setRelease(newValue);
    else if (parameterId == ids[legatoId])
        legato.store(newValue >= 0.5f, std::memory_order_relaxed);
}

void Envelope_generator::notifySettingsChanged() noexcept
{
    // The release increment comes after the relaxed store of the value, and applyPendingChanges
    // loads the version with acquire: whoever sees the new version also sees the value. Several
    // changes between two looks are applied as one.
    settingsVersion.fetch_add(1, std::memory_order_release);
}

void Envelope_generator::setAttack(double milliseconds)
{
    // The attack parameter's default of 0 ms is stored as 1 ms.
    attackTimeSetting.store(std::max(milliseconds, minimumAttackMilliseconds), std::memory_order_relaxed);
    notifySettingsChanged();
}

void Envelope_generator::setDecay(double milliseconds)
{
    decayTimeSetting.store(milliseconds, std::memory_order_relaxed);
    notifySettingsChanged();
}

void Envelope_generator::setSustain(double level)
{
    sustainSetting.store(level, std::memory_order_relaxed);
    notifySettingsChanged();
}

void Envelope_generator::setRelease(double milliseconds)
{
    releaseTimeSetting.store(milliseconds, std::memory_order_relaxed);
    notifySettingsChanged();
}

float Envelope_generator::segmentLength(double milliseconds, double factor) const noexcept
{
    // 100 ms with a factor of 0.5 at 48 kHz gives 0.5 x 0.001 x 100 x 48000 = 2400 samples.
    const auto stretched = static_cast<float>(factor * 0.001 * milliseconds * sampleRate);
    return std::min(static_cast<float>(longestSegmentSeconds * sampleRate), stretched);
}

void Envelope_generator::refreshLength(int segment) noexcept
{
    // Starts from the release's values, which the branches below replace for attack and decay. The
    // sustain must not be passed: it would be given the release's length.
    double milliseconds = releaseTime;
    double factor = releaseFactor;
    if (segment == attackSegment)
    {
        milliseconds = attackTime;
        factor = attackFactor;
    }
    else if (segment == decaySegment)
    {
        milliseconds = decayTime;
        factor = decayFactor;
    }
    const float length = segmentLength(milliseconds, factor);
    auto& stored = curve[static_cast<std::size_t>(segment)].lengthSamples;
    // An unchanged length leaves the runner undisturbed, so refreshing all segments is cheap when
    // nothing moved.
    if (length == stored)
        return;
    // Stored before the runner is told, since the runner reads the length from the curve. A
    // segment that is not running needs no more than this.
    stored = length;
    if (runner.getSegmentIndex() != segment)
        return;
    // Re-read the running segment: it keeps its progress and ends at the new
    // length. The release keeps the level it started from.
    if (segment == releaseSegment)
        runner.startSegmentFrom(runner.getStartValue());
    else
        runner.setSegments(&curve, segment);
}

void Envelope_generator::refreshLengths() noexcept
{
    refreshLength(attackSegment);
    refreshLength(decaySegment);
    refreshLength(releaseSegment);
}

void Envelope_generator::applySustain(double level) noexcept
{
    const auto value = static_cast<float>(level);
    // The level is the decay's end, both ends of the sustain and the release's start. All four
    // must change together or the curve would jump where segments meet.
    curve[decaySegment].finalValue = value;
    curve[sustainSegment].initialValue = value;
    curve[sustainSegment].finalValue = value;
    curve[sustainSegment].lengthSamples = -1.0f;
    curve[releaseSegment].initialValue = value;
    // The curve takes the new level at once, while the level heard glides to it. Clearing
    // glidesRest makes processInBlock look at the glides again.
    setTargetIfChanged(sustainLevel, level);
    glidesRest = false;
    refreshHeldSustain();
}

void Envelope_generator::applyPendingChanges() noexcept
{
    // tryEnter never waits: if setShape holds the lock, the flag stays set and a later call takes
    // the shape.
    if (shapePending.load(std::memory_order_acquire) && lock.tryEnter())
    {
        // The shape only; the parameters keep owning lengths and sustain level.
        for (std::size_t i = 0; i < curve.size(); ++i)
        {
            curve[i].initialValue = pendingShape[i].initialValue;
            curve[i].finalValue = pendingShape[i].finalValue;
            curve[i].curvature = pendingShape[i].curvature;
        }
        // Cleared while the lock is still held; after the exit, this could wipe out the flag of a
        // newer shape.
        shapePending.store(false, std::memory_order_relaxed);
        lock.exit();
        // The copied shape brought its own sustain values, so the current target is written over
        // them.
        applySustain(sustainLevel.target);
    }

    // The version is read before the values. A setting stored after this load changes the version
    // again and is picked up by the next call.
    const auto version = settingsVersion.load(std::memory_order_acquire);
    if (version == appliedSettingsVersion)
        return;
    appliedSettingsVersion = version;
    attackTime = std::max(attackTimeSetting.load(std::memory_order_relaxed), minimumAttackMilliseconds);
    decayTime = decayTimeSetting.load(std::memory_order_relaxed);
    releaseTime = releaseTimeSetting.load(std::memory_order_relaxed);
    applySustain(sustainSetting.load(std::memory_order_relaxed));
    refreshLengths();
}

void Envelope_generator::prepare(int newBlockSize, double newSampleRate)
{
    blockSize = newBlockSize;
    sampleRate = newSampleRate;
    sampleRateSetting.store(newSampleRate, std::memory_order_relaxed);
    applyPendingChanges();
    sustainLevel.reset(blockSize);
    sustainModulation.reset(blockSize);
    // The fade is a whole number of steps, rounded down: 1200 at 48 kHz, 1102 at 44.1 kHz.
    fadeOut.reset(static_cast<int>(std::floor(newSampleRate * killFadeSeconds)));
    fadeOut.setCurrentAndTargetValue(0.0f);
    fadeOutFollowsOutput = false;
    refreshHeldSustain();
    // A new sample rate changes every length although no setting changed, so the lengths are
    // computed again here regardless of the version.
    updateSegmentLengths();
}

void Envelope_generator::updateSegmentLengths()
{
    applyPendingChanges();
    refreshLengths();
}

bool Envelope_generator::continuesOnNoteOn() const noexcept
{
    // Legato carries on only through attack, decay or sustain; a note during the release or the
    // final fade starts afresh.
    return legato.load(std::memory_order_relaxed) && currentState == running
        && runner.getSegmentIndex() != releaseSegment;
}

// A legato continuation returns true with restarted false, whatever report says. A restart returns
// report and sets restarted only when report is true; otherwise the caller's variable keeps its
// value.
bool Envelope_generator::noteOn(bool report, bool& restarted)
{
    applyPendingChanges();
    if (continuesOnNoteOn())
    {
        restarted = false;
        return true;
    }
    refreshLengths();
    // From the attack's beginning, whatever progress the runner had.
    runner.startFromBeginning(&curve, attackSegment);
    // A held sustain only marks the fade's level as owed instead of writing it. It is settled
    // here, before output, the value it would follow, is overwritten.
    syncFadeOut();
    output = 0.0f;
    setState(running);
    // Drops a kill that no step has acted on yet, which would otherwise fade the new note at its
    // first step.
    killRequested = false;
    if (report)
        restarted = true;
    return report;
}

void Envelope_generator::noteOff()
{
    // Pending changes come first, so the release starts with the newest length and shape. In the
    // idle or fading state the runner's segment moves but the state does not, so no release is
    // heard.
    applyPendingChanges();
    if (currentState == running && runner.getSegmentIndex() == sustainSegment)
    {
        // From the level heard, which a sustain glide or modulation may have
        // moved away from the level the hold began at.
        runner.jumpToSegment(releaseSegment, output);
    }
    else
    {
        runner.jumpToSegment(releaseSegment);
    }
}

void Envelope_generator::kill()
{
    // Only a request: the next step starts the fade, from the level last put out.
    killRequested = true;
}

bool Envelope_generator::isRunning() const noexcept
{
    // Reads the atomic copy of the state. The final fade still counts as running.
    return state.load(std::memory_order_relaxed) != idle;
}

void Envelope_generator::applyTimeModulation(int destination, double& factor, int segment) noexcept
{
    // 1 - amount: 0.5 halves the time, -1 doubles it; never negative.
    const double modulated = std::max(0.0, 1.0 - matrix->destinationValues[static_cast<std::size_t>(destination)]);
    // factor keeps the value last applied, so small drifts are measured against it and take effect
    // once they add up to a real difference.
    if (nearlyEqual(modulated, factor))
        return;
    factor = modulated;
    refreshLength(segment);
}

void Envelope_generator::followTimeModulation(int destination, double& lastAmount, double& factor,
                                              int segment) noexcept
{
    const double amount = matrix->destinationValues[static_cast<std::size_t>(destination)];
    if (amount == lastAmount)
        return;
    // Remembered even without a destination, so that the slot's value counts as followed and does
    // not bring the caller back at every step.
    lastAmount = amount;
    if (destination != destinationNone)
        applyTimeModulation(destination, factor, segment);
}

void Envelope_generator::followModulation() noexcept
{
    // Attack, decay and release amounts scale times, which may rewrite a length under the running
    // segment. The sustain amount is added to the level instead, through a glide of its own.
    followTimeModulation(attackDestination, attackAmount, attackFactor, attackSegment);
    followTimeModulation(decayDestination, decayAmount, decayFactor, decaySegment);
    const double amount = matrix->destinationValues[static_cast<std::size_t>(sustainDestination)];
    if (amount != sustainAmount)
    {
        sustainAmount = amount;
        if (sustainDestination != destinationNone)
        {
            setTargetIfChanged(sustainModulation, amount);
            glidesRest = false;
            refreshHeldSustain();
        }
    }
    followTimeModulation(releaseDestination, releaseAmount, releaseFactor, releaseSegment);
}

void Envelope_generator::setState(int newState) noexcept
{
    // The stepping code reads the plain copy; the atomic one serves isRunning.
    currentState = newState;
    state.store(newState, std::memory_order_relaxed);
}

void Envelope_generator::beginBlock() noexcept
{
    // processInBlock does not look for new settings itself. Without this call they wait for the
    // next note event, prepare or length update.
    if (changesPending())
        applyPendingChanges();
}

float Envelope_generator::processInBlock() noexcept
{
    // Amounts equal to those of the last step leave the times and the
    // sustain target as they are.
    if (matrix != nullptr && !amountsUnchanged(matrix->destinationValues))
        followModulation();
    // Once both glides have arrived, the flag spares later steps the question. Whoever sets a new
    // target must clear it, or the glide never moves.
    if (!glidesRest)
    {
        if (sustainLevel.isSmoothing() || sustainModulation.isSmoothing())
        {
            sustainLevel.next();
            sustainModulation.next();
            refreshHeldSustain();
        }
        else
            glidesRest = true;
    }

    float result;
    // Tested first because the held and idle branches below do not look at the request.
    if (killRequested)
        result = stepMoving();
    else if (currentState == running && runner.getSegmentIndex() == sustainSegment && runner.isHolding())
    {
        // A held sustain: its level, without stepping the runner.
        output = heldSustain;
        // Stands in for writing the level into fadeOut at every held step; syncFadeOut catches up
        // when the envelope moves again.
        fadeOutFollowsOutput = true;
        result = output;
    }
    else if (currentState == idle)
        result = output;
    else
        result = stepMoving();

    if (matrix != nullptr)
        matrix->sourceValues[static_cast<std::size_t>(sourceSlot)] = result;
    return result;
}

// True when processInBlock would change nothing, so a caller may skip the step. Every condition
// mirrors something that function would act on.
bool Envelope_generator::holdsStill() const noexcept
{
    // Idle or in a held sustain: the cheapest test first, as stepping
    // envelopes ask at every step.
    const bool holding = currentState == running && runner.getSegmentIndex() == sustainSegment && runner.isHolding();
    if (!(currentState == idle || holding))
        return false;
    if (matrix == nullptr || killRequested
        || (!glidesRest && (sustainLevel.isSmoothing() || sustainModulation.isSmoothing()))
        || !amountsUnchanged(matrix->destinationValues))
        return false;
    // What processInBlock writes, already written (not a number never is).
    if (!(matrix->sourceValues[static_cast<std::size_t>(sourceSlot)] == static_cast<double>(output)))
        return false;
    // A sustain that has only just begun to hold needs one real step first, to put out the held
    // level and mark the fade as following it.
    return currentState == idle || (fadeOutFollowsOutput && output == heldSustain);
}

float Envelope_generator::stepMoving() noexcept
{
    syncFadeOut();
    // Gathered locally so that the atomic state is written at most once per step, and only on a
    // change.
    int nextState = currentState;
    if (killRequested)
    {
        // fadeOut already stands at the last level put out, so the fade starts without a jump.
        nextState = fadingOut;
        setTargetIfChanged(fadeOut, 0.0f);
        killRequested = false;
    }
    else if (nextState == running)
    {
        // wrapped means the release has run out. The runner writes its value straight into output.
        const bool wrapped = runner.getNextValue(output);
        if (runner.getSegmentIndex() == sustainSegment)
        {
            // In the sustain the runner's value is replaced by the two glides' sum, which settings
            // and modulation can move.
            output = static_cast<float>(sustainModulation.current + sustainLevel.current);
            fadeOut.setCurrentAndTargetValue(output);
        }
        else if (wrapped)
        {
            nextState = fadingOut;
            // fadeOut is not updated here, so it continues from the level of the step before; the
            // value the runner wrapped to is overwritten below.
            setTargetIfChanged(fadeOut, 0.0f);
        }
        else
        {
            fadeOut.setCurrentAndTargetValue(output);
        }
    }

    float result = output;
    // Tests nextState rather than currentState, so a fade gives its first value in the step that
    // started it.
    if (nextState == fadingOut)
    {
        // A release that already ended at 0 goes idle at once. A fade that reaches 0 puts that out
        // first and turns idle one step later.
        if (fadeOut.getCurrentValue() <= 0.0f)
        {
            nextState = idle;
            result = 0.0f;
        }
        else if (!fadeOut.isSmoothing())
            result = fadeOut.getTargetValue();
        else
            result = fadeOut.getNextValue();
        // Idle steps return output unchanged, so the 0 must be left in it.
        output = result;
    }
    if (nextState != currentState)
        setState(nextState);
    return result;
}

void Envelope_generator::Together::GlideLanes::set(std::size_t k, const Glide& glide) noexcept
{
    currents[k] = glide.current;
    targets[k] = glide.target;
    steps[k] = glide.step;
    countdowns[k] = glide.countdown;
    // The longest countdown of all lanes. A lane given a shorter glide later does not lower it,
    // which costs only steps that change nothing.
    stepsLeft = std::max(stepsLeft, glide.countdown);
}

void Envelope_generator::Together::GlideLanes::get(std::size_t k, Glide& glide) const noexcept
{
    glide.current = currents[k];
    glide.target = targets[k];
    glide.step = steps[k];
    glide.countdown = static_cast<int>(countdowns[k]);
}

void Envelope_generator::Together::GlideLanes::step(std::size_t lanes) noexcept
{
    // With no lane gliding, the whole group is skipped.
    if (stepsLeft == 0)
        return;
    --stepsLeft;
    // Glide::next, with selects for branches so that the lanes step side
    // by side (every value read first: a read on one side only would keep
    // the branch).
    for (std::size_t k = 0; k < lanes; ++k)
    {
        const double now = currents[k];
        const double left = countdowns[k];
        const double target = targets[k];
        const double step = steps[k];
        // The last step lands on the target itself, so no rounding error remains: from 0.2 to 0.4
        // in 2 steps of 0.1 it gives 0.3, then exactly the target, and holds.
        const double moved = left > 1.0 ? now + step : target;
        currents[k] = left > 0.0 ? moved : now;
        countdowns[k] = std::max(left - 1.0, 0.0);
    }
}

void Envelope_generator::Together::begin() noexcept
{
    count = 0;
    voiceCount = 0;
    voiceStarts[0] = 0;
    stepped = false;
    // set only ever raises stepsLeft, so it must start from 0 for each new group.
    levels.stepsLeft = 0;
    modulations.stepsLeft = 0;
}

// Accepts only an envelope in a held sustain with no kill waiting. Voices must come in ascending
// order, with all envelopes of one voice together. On false nothing has changed and the envelope
// still has to be stepped on its own.
bool Envelope_generator::Together::take(Envelope_generator& envelope, int voice) noexcept
{
    const bool holding = envelope.currentState == running && envelope.runner.getSegmentIndex() == sustainSegment
                      && envelope.runner.isHolding();
    if (!holding || envelope.killRequested || envelope.matrix == nullptr || count >= maximumTogether
        || voice < voiceCount - 1 || voice >= maximumVoices)
        return false;
    // Gives skipped voices an empty range: two envelopes of voice 0 and one of voice 2 leave the
    // starts 0, 2, 2, 3.
    for (; voiceCount <= voice; ++voiceCount)
        voiceStarts[static_cast<std::size_t>(voiceCount) + 1] = static_cast<std::uint8_t>(count);

    const std::size_t k = count++;
    voiceStarts[static_cast<std::size_t>(voiceCount)] = static_cast<std::uint8_t>(count);
    envelopes[k] = &envelope;
    followed[k] = { bitsOf(envelope.attackAmount), bitsOf(envelope.decayAmount), bitsOf(envelope.releaseAmount),
                    envelope.sustainAmount };
    // From here until end the lanes own the glides, and the envelope's own copies are out of date.
    levels.set(k, envelope.sustainLevel);
    modulations.set(k, envelope.sustainModulation);
    sourceValues[k] = &envelope.matrix->sourceValues[static_cast<std::size_t>(envelope.sourceSlot)];
    return true;
}

void Envelope_generator::Together::follow(std::size_t k) noexcept
{
    // followModulation, with the sustain glide in the lanes.
    Envelope_generator& envelope = *envelopes[k];
    const auto& amounts = envelope.matrix->destinationValues;
    const auto amount = [&amounts](int destination) { return amounts[static_cast<std::size_t>(destination)]; };
    Followed& last = followed[k];
    // One test of bit patterns covers all three times. A difference in bits alone, such as 0
    // against -0, is sorted out by followTimeModulation, which compares numbers.
    if (bitsOf(amount(envelope.attackDestination)) != last.attack
        || bitsOf(amount(envelope.decayDestination)) != last.decay
        || bitsOf(amount(envelope.releaseDestination)) != last.release)
    {
        envelope.followTimeModulation(envelope.attackDestination, envelope.attackAmount, envelope.attackFactor,
                                      attackSegment);
        envelope.followTimeModulation(envelope.decayDestination, envelope.decayAmount, envelope.decayFactor,
                                      decaySegment);
        envelope.followTimeModulation(envelope.releaseDestination, envelope.releaseAmount, envelope.releaseFactor,
                                      releaseSegment);
        last.attack = bitsOf(envelope.attackAmount);
        last.decay = bitsOf(envelope.decayAmount);
        last.release = bitsOf(envelope.releaseAmount);
    }
    const double sustain = amount(envelope.sustainDestination);
    if (sustain == last.sustain)
        return;
    // Kept here instead of in the envelope; end writes it back.
    last.sustain = sustain;
    if (envelope.sustainDestination == destinationNone)
        return;
    Glide glide = envelope.sustainModulation; // for its number of steps
    // Replaces the copy's moving parts with the lane's, so a new target starts from the level
    // reached so far, not from the one at take.
    modulations.get(k, glide);
    setTargetIfChanged(glide, sustain);
    modulations.set(k, glide);
}

void Envelope_generator::Together::step(std::uint32_t movedVoices) noexcept
{
    stepped = true;
    // Only the amounts of a voice whose destinations moved may have moved.
    // (processInBlock also follows amounts that are not a number at every
    // step; a listed envelope never has such: it has followed its amounts
    // at least once, and the matrix limits every sum to a number.)
    std::uint32_t following = movedVoices & static_cast<std::uint32_t>((std::uint64_t { 1 } << voiceCount) - 1);
    // Each pass clears the lowest set bit, so 1010 in binary visits voices 1 and 3. The mask
    // removed voices beyond the last one taken, whose starts are not set; its 64-bit shift stays
    // defined even for 32 voices.
    for (; following != 0; following &= following - 1)
    {
        const auto voice = static_cast<std::size_t>(__builtin_ctz(following));
        for (std::size_t k = voiceStarts[voice]; k < voiceStarts[voice + 1]; ++k)
            follow(k);
    }

    // The glides' next values and the level held, in lanes.
    const std::size_t lanes = count;
    // The glides move after the amounts were followed, as in processInBlock, so a new target
    // already counts in this step.
    levels.step(lanes);
    modulations.step(lanes);
    for (std::size_t k = 0; k < lanes; ++k)
        outputs[k] = static_cast<float>(modulations.currents[k] + levels.currents[k]);
    // Writing through the pointers has a loop of its own, which leaves the sums above free to run
    // side by side.
    for (std::size_t k = 0; k < lanes; ++k)
        *sourceValues[k] = outputs[k];
}

void Envelope_generator::Together::end() noexcept
{
    for (std::size_t k = 0; k < count; ++k)
    {
        Envelope_generator& envelope = *envelopes[k];
        levels.get(k, envelope.sustainLevel);
        modulations.get(k, envelope.sustainModulation);
        // Whether the glides have arrived is left for the envelope's next own step to find out.
        envelope.glidesRest = false;
        envelope.sustainAmount = followed[k].sustain;
        envelope.refreshHeldSustain();
        // Without a step the held level was never put out, so output and the fade mark stay as
        // they were at take.
        if (stepped)
        {
            // What a held sustain's step leaves.
            envelope.output = envelope.heldSustain;
            envelope.fadeOutFollowsOutput = true;
        }
    }
    count = 0;
    voiceCount = 0;
}

// Builds the curve from the stored settings instead of the playing curve, which the stepping code
// changes without a lock. Time and sustain modulation therefore do not show in it.
Envelope_generator::Curve Envelope_generator::getCurve() const
{
    Curve copy(numSegments);
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        std::copy(shape.begin(), shape.end(), copy.begin());
    }
    const double rate = sampleRateSetting.load(std::memory_order_relaxed);
    const auto length = [rate](double milliseconds) {
        // The same length and cap as segmentLength, with a factor of 1.
        return std::min(static_cast<float>(longestSegmentSeconds * rate), static_cast<float>(0.001 * milliseconds * rate));
    };
    copy[attackSegment].lengthSamples = length(attackTimeSetting.load(std::memory_order_relaxed));
    copy[decaySegment].lengthSamples = length(decayTimeSetting.load(std::memory_order_relaxed));
    copy[releaseSegment].lengthSamples = length(releaseTimeSetting.load(std::memory_order_relaxed));
    const auto sustain = static_cast<float>(sustainSetting.load(std::memory_order_relaxed));
    copy[decaySegment].finalValue = sustain;
    copy[sustainSegment] = { sustain, sustain, copy[sustainSegment].curvature, -1.0f };
    copy[releaseSegment].initialValue = sustain;
    return copy;
}

bool Envelope_generator::setShape(const Curve& given)
{
    // The size test must come first, as the range after it needs four segments. Segments beyond
    // the fourth are ignored.
    if (given.size() < numSegments || !hasFiniteSegments(Curve(given.begin(), given.begin() + numSegments)))
        return false;
    // Taken only after the checks, so the temporary curve is allocated outside the lock and the
    // stepping code finds it taken only briefly.
    const juce::SpinLock::ScopedLockType hold(lock);
    std::copy(given.begin(), given.begin() + numSegments, shape.begin());
    pendingShape = shape;
    shapePending.store(true, std::memory_order_release);
    return true;
}

bool Envelope_generator::setCurve(const Curve& given, int editorWidth, double curveSampleRate)
{
    if (given.size() < numSegments)
        return false;
    const Curve first(given.begin(), given.begin() + numSegments);
    // A width below 1 marks lengths in samples at curveSampleRate; otherwise they are editor
    // pixels and that rate is not used.
    const bool fromPreset = editorWidth < 1;
    if (fromPreset && !(curveSampleRate > 0.0 && std::isfinite(curveSampleRate)))
        return false;
    // Runs before any parameter is touched, so a rejected curve changes nothing.
    if (!setShape(first))
        return false;

    const float sustain = first[sustainSegment].initialValue;
    std::array<float, 4> normalised {};
    normalised[sustainSegment] = sustain;
    if (fromPreset)
    {
        const double rate = sampleRateSetting.load(std::memory_order_relaxed);
        for (const int segment : { attackSegment, decaySegment, releaseSegment })
        {
            // 4800 samples saved at 48 kHz become 4410 at 44.1 kHz, and the next line turns those
            // into 100 ms.
            const auto samplesHere = static_cast<float>(first[static_cast<std::size_t>(segment)].lengthSamples * rate
                                                        / curveSampleRate);
            const auto milliseconds = static_cast<float>(samplesHere * 1000.0 / rate);
            if (const auto* parameter = timeAndLevelParameters[static_cast<std::size_t>(segment)])
                normalised[static_cast<std::size_t>(segment)] = parameter->convertTo0to1(milliseconds);
        }
    }
    else
    {
        // An 800 pixel editor gives a travel of 196 pixels, so a 98 pixel segment sets its
        // parameter to 0.5, which the skew makes 1000 ms.
        const auto travel = static_cast<float>(editorWidth * editorWidthShare);
        for (const int segment : { attackSegment, decaySegment, releaseSegment })
            normalised[static_cast<std::size_t>(segment)] = first[static_cast<std::size_t>(segment)].lengthSamples / travel;
        setSustain(sustain);
    }
    if (const auto* parameter = timeAndLevelParameters[sustainSegment])
        normalised[sustainSegment] = parameter->convertTo0to1(sustain);

    // setShape passed on only the shape, so lengths and sustain travel through the parameters and
    // return by way of parameterChanged. Before init_parameters there are none, and the slots are
    // skipped.
    for (std::size_t slot = 0; slot < timeAndLevelParameters.size(); ++slot)
        if (auto* parameter = timeAndLevelParameters[slot])
            parameter->setValueNotifyingHost(normalised[slot]);
    return true;
}

} // namespace vost
