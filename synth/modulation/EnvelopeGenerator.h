#pragma once

#include "synth/modulation/ModulationSlots.h"
#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"
#include "synth/modulation/NearlyEqual.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace vost
{

class MidiControllerMap;
class ModulationMatrix;

// One of a voice's four envelopes ("EG1" .. "EG4"): attack, decay, a sustain
// hold and release, played by a segment runner. Its times stretch by
// 1 - (matrix amount) of its destinations, its sustain level glides by the
// sustain destination, and each step writes its output (0 .. 1) into its
// source slot of the voice's matrix.
//
// Threads. The audio thread owns the running state: process, the note events,
// prepare and updateSegmentLengths. Parameter changes (any thread) and the
// setters hand their values over as atomics, which the audio thread applies
// at its next step; curve shapes from the editor or presets (message thread)
// go through a pending slot that the audio thread takes with a single try of
// the lock. The audio thread never waits.
class Envelope_generator : public juce::AudioProcessorValueTreeState::Listener
{
public:
    using Curve = MultiSegmentEnvelopeGenerator::Curve;

    enum Segment
    {
        attackSegment,
        decaySegment,
        sustainSegment, // a hold until the note-off
        releaseSegment,
        numSegments
    };

    explicit Envelope_generator(int envelopeIndex);
    ~Envelope_generator() override;

    Envelope_generator(const Envelope_generator&) = delete;
    Envelope_generator& operator=(const Envelope_generator&) = delete;

    // Wiring set by the voice after construction, before the first step:
    // matrix, the destinations and sourceSlot (below, with the state a step
    // reads).

    // Message thread, once per envelope while the voice sets up its
    // parameters: the first envelope of a prefix creates its five parameters;
    // every one takes their values and listens to them. The controller map and
    // number are not used.
    void init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                         const juce::String& prefix, int number);

    // Any thread.
    void parameterChanged(const juce::String& parameterId, float newValue) override;

    // Any thread: times in milliseconds (attack at least 1), level 0 .. 1.
    void setAttack(double milliseconds);
    void setDecay(double milliseconds);
    void setSustain(double level);
    void setRelease(double milliseconds);

    // Audio thread (or with rendering stopped). Ramps: the sustain glides over
    // blockSize samples, a kill fades over 25 ms.
    void prepare(int blockSize, double sampleRate);
    // Recomputes the segment lengths from the times; the voice's reset.
    void updateSegmentLengths();

    // Audio thread. Starts the attack from 0, unless legato is on and the
    // envelope is running and not releasing: then it goes on, restarted is
    // set to false and the result is true. Otherwise restarted is set to true
    // when report is, and the result is report.
    bool noteOn(bool report, bool& restarted);
    // Audio thread: whether noteOn would go on instead of restarting (legato
    // on, running and not releasing).
    bool continuesOnNoteOn() const noexcept;
    // Audio thread. Moves into the release, which falls from the level reached.
    void noteOff();
    // Audio thread. From the next step the envelope fades to 0 and stops.
    void kill();
    // Audio thread. One sample; also written into the matrix's source slot.
    // Takes any settings or shape handed over since the last step first.
    float process() noexcept
    {
        if (changesPending())
            applyPendingChanges();
        return processInBlock();
    }

    // Audio thread, at each block or sub-block start: takes the settings and
    // the shape handed over since the last call. A caller that calls it at
    // every block start may step the block's samples with processInBlock.
    void beginBlock() noexcept;
    // Audio thread. One sample like process, without looking for handed-over
    // changes (they wait for the next beginBlock or process).
    float processInBlock() noexcept;

    // Audio thread, between steps: true when the steps up to the next
    // beginBlock would change nothing, as long as the destination amounts it
    // reads hold still: an idle envelope, or a held sustain at its level,
    // whose output is already in the matrix. Such steps may be left out.
    bool holdsStill() const noexcept;

    // Any thread: running or fading out (not idle).
    bool isRunning() const noexcept;

    // Message thread. The four segments: the shape last given, the sustain
    // level and the lengths in samples that the parameters give at the
    // current sample rate (without any modulation stretch).
    Curve getCurve() const;

    // Message thread. Takes the shape of the first four segments (start and end
    // values, curvatures) from the next segment start on, and turns the
    // lengths and the sustain level into the attack, decay, sustain and release
    // parameters, which keep owning them. From a preset (editorWidth < 1) the
    // lengths are samples at curveSampleRate; from the editor they are pixels
    // of an editor editorWidth wide. A curve of fewer than four segments, with
    // values that are not finite, or from a preset without a positive sample
    // rate is refused: nothing changes and the result is false.
    bool setCurve(const Curve& curve, int editorWidth, double curveSampleRate);
    // Message thread. The shape alone (start and end values, curvatures of
    // the first four segments), from the next segment start on; lengths and
    // sustain level stay with their parameters, which are not touched. The
    // undo of an edit puts a shape back this way while the parameter tree
    // puts back its own values. Refused (false) like setCurve.
    bool setShape(const Curve& curve);

private:
    // A linear glide over a fixed number of steps: juce::SmoothedValue's
    // linear ramp, its arithmetic the same, with its state in the open for
    // Together's lanes.
    struct Glide
    {
        explicit Glide(double initial) noexcept
            : current(initial), target(initial)
        {
        }
        bool isSmoothing() const noexcept { return countdown > 0; }
        // Later targets glide over steps; the current value jumps to the target.
        void reset(int numberOfSteps) noexcept
        {
            steps = numberOfSteps;
            setCurrentAndTarget(target);
        }
        void setCurrentAndTarget(double value) noexcept
        {
            current = target = value;
            countdown = 0;
        }
        double getTargetValue() const noexcept { return target; }
        void setTargetValue(double value) noexcept
        {
            if (value == target)
                return;
            if (steps <= 0)
            {
                setCurrentAndTarget(value);
                return;
            }
            target = value;
            countdown = steps;
            step = (target - current) / static_cast<double>(countdown);
        }
        void next() noexcept
        {
            if (countdown <= 0)
                return;
            --countdown;
            current = countdown > 0 ? current + step : target;
        }

        double current;
        double target;
        double step = 0.0;
        int countdown = 0;
        int steps = 0;
    };

public:
    // Envelopes of many voices stepped side by side while each holds its
    // sustain, its times and sustain level still modulated. begin starts the
    // list; take lists an envelope of a voice (voices numbered 0 .. in the
    // order they are taken) if it holds a sustain, and says whether it did;
    // step is processInBlock of every listed envelope, given a bit (1 << voice)
    // for each voice whose matrix's last pass 0 changed a destination (the
    // amounts of the others are as they were); end hands each envelope its
    // state back, before any other call on them. A held sustain stays held
    // until a note event or kill, which come between runs. Audio thread.
    class Together
    {
    public:
        static constexpr int maximumTogether = 64;
        static constexpr int maximumVoices = 32;
        void begin() noexcept;
        bool take(Envelope_generator& envelope, int voice) noexcept;
        void step(std::uint32_t movedVoices) noexcept;
        void end() noexcept;

    private:
        // What an envelope's amounts were when it last followed them.
        struct Followed
        {
            std::uint64_t attack = 0, decay = 0, release = 0; // bits
            double sustain = 0.0;
        };
        void follow(std::size_t lane) noexcept;

        // Glides in lanes, one per envelope.
        struct GlideLanes
        {
            // Lane k takes the glide's state; set after step, it glides on
            // from there.
            void set(std::size_t k, const Glide& glide) noexcept;
            // The glide takes lane k's state (its number of steps stays).
            void get(std::size_t k, Glide& glide) const noexcept;
            // Glide::next of each of the first lanes.
            void step(std::size_t lanes) noexcept;

            std::array<double, maximumTogether> currents {}, targets {}, steps {};
            // Whole numbers, at least 0, held as doubles for the lanes.
            std::array<double, maximumTogether> countdowns {};
            // Steps until every lane has arrived: then step leaves them.
            int stepsLeft = 0;
        };

        std::array<Envelope_generator*, maximumTogether> envelopes {};
        std::array<Followed, maximumTogether> followed {};
        std::size_t count = 0;
        // Each voice's lanes: voiceStarts[v] .. voiceStarts[v + 1].
        std::array<std::uint8_t, maximumVoices + 1> voiceStarts {};
        int voiceCount = 0;
        bool stepped = false;
        // The two glides of each lane, its output and where it goes.
        GlideLanes levels, modulations;
        std::array<float, maximumTogether> outputs {};
        std::array<double*, maximumTogether> sourceValues {};
    };

private:
    enum State : int
    {
        idle = 0,
        running = 1,
        fadingOut = 3
    };

    bool changesPending() const noexcept
    {
        return shapePending.load(std::memory_order_acquire)
            || settingsVersion.load(std::memory_order_acquire) != appliedSettingsVersion;
    }
    void applyPendingChanges() noexcept;
    // True when the amounts are those the last step followed. The times
    // compare bit patterns: the same bits give the same factor, NaN
    // included. The sustain compares values, so that a NaN amount keeps
    // restarting the glide as it always did.
    bool amountsUnchanged(const std::array<double, numDestinations>& amounts) const noexcept
    {
        return bitsOf(amounts[static_cast<std::size_t>(attackDestination)]) == bitsOf(attackAmount)
            && bitsOf(amounts[static_cast<std::size_t>(decayDestination)]) == bitsOf(decayAmount)
            && bitsOf(amounts[static_cast<std::size_t>(releaseDestination)]) == bitsOf(releaseAmount)
            && amounts[static_cast<std::size_t>(sustainDestination)] == sustainAmount;
    }
    void refreshHeldSustain() noexcept
    {
        heldSustain = static_cast<float>(sustainModulation.current + sustainLevel.current);
    }
    // Brings fadeOut up to the output it stands for (see fadeOutFollowsOutput).
    void syncFadeOut() noexcept
    {
        if (fadeOutFollowsOutput)
        {
            fadeOut.setCurrentAndTargetValue(output);
            fadeOutFollowsOutput = false;
        }
    }
    void followModulation() noexcept;
    void followTimeModulation(int destination, double& lastAmount, double& factor, int segment) noexcept;
    float stepMoving() noexcept;
    void setState(int newState) noexcept;
    void applySustain(double level) noexcept;
    void refreshLength(int segment) noexcept;
    void refreshLengths() noexcept;
    float segmentLength(double milliseconds, double factor) const noexcept;
    void applyTimeModulation(int destination, double& factor, int segment) noexcept;
    void notifySettingsChanged() noexcept;

    int envelopeIndex;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::array<juce::String, 5> ids; // attack, decay, sustain, release, legato
    std::array<juce::RangedAudioParameter*, 4> timeAndLevelParameters {}; // attack, decay, sustain, release

    // Handed over by any thread.
    std::atomic<double> attackTimeSetting { 1000.0 };
    std::atomic<double> decayTimeSetting { 1000.0 };
    std::atomic<double> releaseTimeSetting { 1000.0 };
    std::atomic<double> sustainSetting { 1.0 };
    std::atomic<bool> legato { false };
    std::atomic<double> sampleRateSetting { 44100.0 }; // read by getCurve and setCurve

    // Guarded by lock (message thread, and the audio thread's one try).
    mutable juce::SpinLock lock;
    std::array<SegmentDescriptor, numSegments> shape {};
    std::array<SegmentDescriptor, numSegments> pendingShape {};

    // From here on what every block and step reads, in two cache lines for
    // a held sustain (in a host a block starts from cold caches): the flags
    // the other threads raise, the state, the wiring, the amounts followed
    // and the runner's segment; the glides and the rest after them.
    alignas(64) std::atomic<std::uint32_t> settingsVersion { 0 };
    std::atomic<bool> shapePending { false };

    // Audio thread.
    bool killRequested = false;
    // While true, fadeOut stands for the output (both values, no ramp): a held
    // sustain sets this flag instead of fadeOut, which syncFadeOut brings up to
    // date before anything else reads it or changes the output.
    bool fadeOutFollowsOutput = false;
    // While true neither glide below moves (isSmoothing is false for both),
    // so a step need not look at them; whatever may start one clears it.
    bool glidesRest = false;

    // Written by the audio thread, read by isRunning on any thread.
    std::atomic<int> state { idle };
    int currentState = idle; // the audio thread's copy of state (audio thread)

public:
    // Wiring set by the voice after construction, before the first step: its
    // matrix (not owned), the destinations that stretch the times and offset
    // the sustain level (destinationNone for none), and the source slot
    // written.
    ModulationMatrix* matrix = nullptr;
    int attackDestination = destinationNone;
    int decayDestination = destinationNone;
    int sustainDestination = destinationNone;
    int releaseDestination = destinationNone;
    int sourceSlot = sourceEg1;

private:
    // Audio thread. What every step reads, next to the wiring.
    std::uint32_t appliedSettingsVersion = 0;
    float output = 0.0f;
    // The sustain level heard: the sum of the two smoothers' current values,
    // refreshed wherever either moves.
    float heldSustain = 1.0f;
    // The destination amounts the time factors and the sustain target were
    // last brought up to date with. A step whose amounts equal them exactly
    // has nothing to update; NaN (never equal) forces the first update.
    double attackAmount = std::numeric_limits<double>::quiet_NaN();
    double decayAmount = std::numeric_limits<double>::quiet_NaN();
    double sustainAmount = std::numeric_limits<double>::quiet_NaN();
    double releaseAmount = std::numeric_limits<double>::quiet_NaN();
    MultiSegmentEnvelopeGenerator runner;
    Glide sustainLevel { 1.0 };
    Glide sustainModulation { 0.0 };
    juce::SmoothedValue<float> fadeOut { 0.0f };
    double sampleRate = 44100.0;
    int blockSize = 0;
    double attackTime = 1000.0, decayTime = 1000.0, releaseTime = 1000.0; // ms
    double attackFactor = 1.0, decayFactor = 1.0, releaseFactor = 1.0;
    Curve curve; // always four segments; the runner points into it
};

} // namespace vost
