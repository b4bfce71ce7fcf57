#pragma once

#include "synth/modulation/ModulationSlots.h"
#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vost
{

class MidiControllerMap;
class ModulationMatrix;

// One of a voice's four LFOs ("LFO1" .. "LFO4"). Its waveform is a drawn curve
// (values 0 .. 1) rendered into a table holding exactly one cycle of
// sample-rate entries; it reads the table at its rate in Hz (free-running, or
// a tempo division times the host tempo), faster by the matrix's modulation of
// its rate destination, and writes a bipolar value (-1 .. 1) into its source
// slot of the voice's matrix every sample.
//
// Threads. The audio thread owns the phase and the table it reads (process,
// noteOn, resetPhase, setBpm, prepare). setCurve renders a new table on the
// message thread, off the lock, and leaves it in a pending slot that the
// audio thread takes with a single try of the lock; it never waits.
// Parameter changes (any thread) hand their values over as atomics.
class Lfo : public juce::AudioProcessorValueTreeState::Listener
{
public:
    using Curve = MultiSegmentEnvelopeGenerator::Curve;

    explicit Lfo(int lfoIndex);
    ~Lfo() override;

    Lfo(const Lfo&) = delete;
    Lfo& operator=(const Lfo&) = delete;

    // Wiring set by the voice after construction: matrix, rateDestination
    // and sourceSlot (below, with the state a block reads).

    // Message thread, once per LFO while the voice sets up its parameters: the
    // first LFO of a prefix creates its four parameters; every one takes their
    // values and listens to them. The maps and the number are not used.
    void init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap& firstControllers,
                         MidiControllerMap& secondControllers, const juce::String& prefix, int number);

    // Any thread.
    void parameterChanged(const juce::String& parameterId, float newValue) override;

    // Audio thread: the host tempo in beats per minute.
    void setBpm(double beatsPerMinute);

    // Audio thread with rendering stopped (allocates): one cycle becomes
    // sampleRate table entries, rendered from the curve; the phase restarts.
    void prepare(double sampleRate);

    // Message thread. Replaces the waveform, stretching its lengths to one
    // cycle; the audio thread takes the new table at its next step. A curve
    // that is empty, has values that are not finite, or several segments whose
    // lengths add up to 0 or less is refused: nothing changes and the result
    // is false.
    bool setCurve(const Curve& curve);

    // Message thread. A copy of the waveform, its lengths as stretched by the
    // last rendering.
    Curve getCurve() const;

    // Audio thread: a note starts; restarts the phase when reset is on.
    void noteOn();
    // Audio thread: the voice's reset.
    void resetPhase();

    // Audio thread, at the start of every render call: takes a new table and
    // new settings, and fixes where the LFO reads its rate modulation and
    // writes its value, for the steps up to the next call. Set the wiring
    // above before the first call.
    void beginBlock() noexcept;

    // Audio thread: one sample into the matrix, with what the last
    // beginBlock took. Needs a prepared LFO.
    void step() noexcept
    {
        if (values == nullptr)
            return;

        followRateAmount();
        const float value = valueAt(phase);
        phase = advanced(phase, rate + rateBoost, length);
        *output = value;
    }

    // Audio thread: count steps of each of the given LFOs (at most
    // maxCoasting: those of many voices) of which only the last one's value
    // is written, every phase moving exactly as count calls of step() move
    // it. For stretches where nothing reads the LFOs' source slots and their
    // rate modulation holds still, with what the last beginBlock took. The
    // LFOs' phases advance side by side.
    static constexpr std::uint32_t maxCoasting = 64;
    static void coastTogether(Lfo* const* lfos, std::uint32_t lfoCount, int count) noexcept;

    // LFOs stepped side by side (those of many voices): begin lists them
    // (count at most maximumTogether, each after its beginBlock; those
    // without a table are left out), step is step() of each, end hands each
    // LFO its phase back, before any other call on the LFOs. Audio thread.
    class Together
    {
    public:
        static constexpr int maximumTogether = 64;
        void begin(Lfo* const* lfos, int count) noexcept;
        void step() noexcept;
        void end() noexcept;

    private:
        std::array<Lfo*, maximumTogether> lfos {};
        std::size_t count = 0;
        // Each LFO's phase, increment (rate and boost), cycle length and
        // table; the rate modulation it reads (or a fixed 0 when nothing
        // speeds it up) and the amount its boost follows; its output.
        std::array<double, maximumTogether> phases {};
        std::array<double, maximumTogether> increments {};
        std::array<double, maximumTogether> lengths {};
        std::array<const float*, maximumTogether> tables {};
        std::array<const double*, maximumTogether> rateAmounts {};
        std::array<double, maximumTogether> lastAmounts {};
        std::array<double*, maximumTogether> outputs {};
        // step's working lanes: where each LFO reads its table, and what.
        std::array<std::int32_t, maximumTogether> indices {};
        std::array<float, maximumTogether> fractions {};
        std::array<float, maximumTogether> lows {};
        std::array<float, maximumTogether> highs {};
        std::array<float, maximumTogether> steppedValues {};
    };

    // Audio thread: beginBlock and one step, for callers that step one sample
    // at a time. Needs a prepared LFO.
    void process() noexcept
    {
        beginBlock();
        step();
    }

    // Audio thread: table entries per sample without modulation, i.e. Hz.
    double getRate() const noexcept { return rate; }

    // The waveform a new LFO starts with: a smooth, sine-like cycle.
    static Curve defaultCurve();

private:
    // One cycle of `length` entries plus one that repeats the first, so the
    // interpolation across the end of the cycle wraps without a glitch.
    // Immutable once rendered; the LFOs of all voices that play the same curve
    // at the same length share one (see renderTable).
    struct Table
    {
        int length = 0;
        std::vector<float> values;
    };
    using SharedTable = std::shared_ptr<const Table>;

    void followRateAmount() noexcept
    {
        if (rateAmount != nullptr)
        {
            const double amount = *rateAmount;
            if (amount != lastRateAmount)
                takeRateAmount(amount);
        }
    }

    // The bipolar value at a phase within 0 .. length, in three steps that
    // lanes of LFOs take side by side: where the phase reads the table, the
    // two entries read, and the value between them.
    float valueAt(double position) const noexcept
    {
        const auto index = indexAt(position);
        return valueBetween(values[index], values[index + 1], fractionAt(position, index));
    }
    static std::int32_t indexAt(double position) noexcept
    {
        // The phase stays within 0 .. length, so a signed conversion holds it
        // (and needs no range check, as one to std::size_t does). A cycle
        // has as many entries as a second has samples: far fewer than 2^31.
        return static_cast<std::int32_t>(position);
    }
    static float fractionAt(double position, std::int32_t index) noexcept
    {
        return static_cast<float>(position - static_cast<double>(index));
    }
    static float valueBetween(float low, float high, float fraction) noexcept
    {
        const double value = low + static_cast<double>(high - low) * fraction;
        return value < 1.0 ? static_cast<float>(2.0 * value - 1.0) : 1.0f;
    }

    // The phase one step on, in a cycle of cycleLength entries.
    static double advanced(double position, double increment, double cycleLength) noexcept
    {
        // Selects, not branches, so that lanes of LFOs advance side by side.
        position += increment;
        // Wrapping keeps the fraction, so a synced LFO stays on the beat.
        position = position >= cycleLength ? position - cycleLength : position;
        // A rate that is negative, not a number or more than a cycle per sample.
        return position >= 0.0 && position < cycleLength ? position : 0.0;
    }

    // Message thread or prepare: the table of a stretched curve.
    static SharedTable renderTable(const Curve& stretched, int length);
    void takePendingTable() noexcept;
    // Audio thread (or with rendering stopped), when table changed: the
    // entries and length the steps read.
    void takeTableEntries() noexcept
    {
        values = table != nullptr ? table->values.data() : nullptr;
        length = table != nullptr ? static_cast<double>(table->length) : 0.0;
    }
    void refreshRate() noexcept;
    void takeRateAmount(double amount) noexcept;

    int lfoIndex;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::array<juce::String, 4> ids; // freq, freq sync, sync, reset

    // Handed over by any thread.
    std::atomic<double> freq { 0.0 };
    std::atomic<double> syncIndex { 0.0 };
    std::atomic<bool> sync { false };
    std::atomic<bool> resetOnNote { false };

    // Guarded by lock.
    mutable juce::SpinLock lock;
    Curve curve;
    std::uint64_t curveVersion = 0;
    int tableLength = 0; // entries per cycle; 0 before prepare
    // Holds a table on its way to the audio thread, or the one it replaced,
    // which is released here, off the audio thread, at the next hand-over.
    SharedTable pendingTable;

    // Audio thread; swapped with pendingTable, never released here.
    SharedTable table;
    double tempo = 120.0;
    double unconnectedOutput = 0.0;

    // What every block and step reads, together in two cache lines (a
    // block starts from cold caches in a host): the flags the other threads
    // raise, the wiring, then the stepping state. The table's entries (null
    // while there is none) and its length, taken when the table changes;
    // the rate modulation read (null when nothing speeds the LFO up) and the
    // value written (a scratch value when there is no matrix), taken by
    // beginBlock.
    alignas(64) std::atomic<std::uint32_t> settingsVersion { 0 };
    std::atomic<bool> tablePending { false };
    std::uint32_t appliedSettingsVersion = 0;

public:
    // Wiring set by the voice after construction: its matrix (not owned), the
    // destination that speeds the LFO up (destinationNone for none) and the
    // source slot written.
    int rateDestination = destinationNone;
    int sourceSlot = sourceLfo1;
    ModulationMatrix* matrix = nullptr;

private:
    double phase = 0.0;
    double rate = 1.0;
    double rateBoost = 0.0;
    double lastRateAmount = 0.0;
    const float* values = nullptr;
    double length = 0.0;
    const double* rateAmount = nullptr;
    double* output = &unconnectedOutput;
};

} // namespace vost
