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

// One voice's modulation matrix: 24 source slots, each routed to any number of
// destinations through its transform curve, summed into 63 destination values.
//
// Threads. The audio thread owns sourceValues, destinationValues and the
// evaluation (process, prepare, resetValues, setBpm, restartRandom). The
// message thread edits the source rows (setModulationSources,
// setTransformCurve) and the parameters may change on any thread. Edits are
// prepared off the lock into a complete evaluation that the audio thread
// takes over at its next pass, trying the lock once and never waiting; the
// lock is held only for swaps and copies that do not allocate. A route
// parameter changed off the message thread (a host automating on its audio
// thread) only tries the lock too: when it is busy the value waits in a
// per-route slot, and the next pass, the next route change or the message
// thread's next edit completes it.
class ModulationMatrix : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int tableSize = 128;
    // Rows "MM row" can select; the unnamed last row cannot be.
    static constexpr int lastSelectableRow = numSources - 2;

    // One route.
    struct Destination
    {
        std::int32_t destination = destinationNone; // a vost::Destinations value
        double intensity = 0.0;                      // -1 .. 1 from the parameters
        bool enabled = false;                        // only enabled routes are evaluated
        bool editable = false;                       // for the editor's route display only
    };

    // One source row: its routes in evaluation order, its transform curve and
    // the table rendered from it.
    struct ModSource
    {
        std::vector<Destination> destinations;
        std::array<float, tableSize> table {};
        MultiSegmentEnvelopeGenerator::Curve curve;
    };
    using SourceRows = std::array<ModSource, numSources>;

    ModulationMatrix();
    ~ModulationMatrix() override;

    ModulationMatrix(const ModulationMatrix&) = delete;
    ModulationMatrix& operator=(const ModulationMatrix&) = delete;

    // Current value of each source slot, indexed by vost::Sources. Written by
    // the voice, its LFOs and envelopes, the voice bank and the matrix itself
    // (the random source), on the audio thread. Between two beginBlock calls
    // only the LFO, envelope and random slots move; the others change before
    // a beginBlock (or a process) to take effect.
    std::array<double, numSources> sourceValues {};

    // Modulation amount of each destination, indexed by vost::Destinations:
    // -1 .. 1, except destinationPitch in semitones; 0 for those nothing
    // routes to. Pass 0 of process() computes entries 1 .. 28 (read by the
    // LFOs and envelopes before pass 1), pass 1 the others. Read by the voice,
    // its LFOs, envelopes and filter, the effects and the arpeggiator, on the
    // audio thread.
    std::array<double, numDestinations> destinationValues {};

    // Message thread, once per matrix while the voice sets up its parameters.
    // The first matrix creates the 23 parameters of the prefix ("MM"); every
    // matrix installs the default rows, takes the parameters' values and
    // listens to them. The controller map is not used.
    void init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                         const juce::String& prefix);

    // Any thread: a change of one of the prefix's parameters.
    void parameterChanged(const juce::String& parameterId, float newValue) override;

    // Audio thread (or with rendering stopped).
    void prepare(int blockSize, double sampleRate);
    // Source slots 0 .. 22 back to 0. Audio thread.
    void resetValues();
    // Tempo for the random source's synced rate. Audio thread.
    void setBpm(double beatsPerMinute);
    // The random source counts its period from the next pass on. Audio thread.
    void restartRandom();
    // Audio thread, at the start of every render call: takes edited rows,
    // waiting route changes and the random source's settings, and lists the
    // routes that are on for the steps up to the next call. No allocation, no
    // waiting.
    void beginBlock() noexcept;
    // One evaluation pass with what the last beginBlock took: pass 0 computes
    // the destinations the LFOs and envelopes read (1 .. 28), pass 1 the
    // others. False when every destination kept its value, bit for bit.
    // Audio thread; no allocation, no waiting.
    bool step(int pass) noexcept;
    // Audio thread: what the last step (alone or Together) returned for
    // this matrix.
    bool passChangedDestinations() const noexcept { return passChanged; }
    // Audio thread, after beginBlock, until the next one: whether the
    // destination (a vost::Destinations value) may take another value from
    // one step to the next once the block's first step has summed it: a
    // route that is on into it reads a row that moves from sample to sample
    // (the LFOs, the envelopes, the random source). The others change only
    // at the first step after a beginBlock.
    bool destinationMovesWithinBlock(int destination) const noexcept;
    // Audio thread, after beginBlock, until the next one: the rows (a bit
    // 1 << row each, of vost::Sources) that a run's steps read, with
    // readAtEveryStep as beginRun takes it: those of pass 0's sums (the
    // LFOs and envelopes read them between the passes) and of pass 1's
    // sums into the destinations read at every step. Every row with
    // everyDestination.
    static constexpr std::uint64_t everyDestination = ~std::uint64_t { 0 };
    std::uint32_t rowsReadWithinRun(std::uint64_t readAtEveryStep) const noexcept;
    // Audio thread, after a step, until the next beginBlock: whether the
    // passes of a run with readAtEveryStep would leave every destination
    // read within it as it is while the rows in stillRows (a bit 1 << row
    // each, of vost::Sources) hold their values: no sum read within the run
    // reads another row that moves from sample to sample, or a row that
    // moved since a pass last summed. The run's other sums wait for endRun.
    bool holdsStill(std::uint32_t stillRows, std::uint64_t readAtEveryStep = everyDestination) const noexcept;
    // Audio thread: count passes that evaluate nothing (for stretches where
    // holdsStill is true); the random source steps as count passes step it.
    void skipPasses(int count) noexcept;
    // Audio thread: a run of steps, from a step to endRun (or the next
    // beginBlock), in which only the steps write the rows that move from
    // sample to sample (the modules between the passes and the random
    // source): pass 0 shapes only what may have moved since pass 1. Pass 1
    // leaves out its sums into the destinations outside readAtEveryStep (a
    // bit 1 << destination each, of vost::Destinations) until endRun, which
    // gives them the values the steps would have left: a sum depends only
    // on the rows' current values, which endRun shapes again (the rows only
    // those sums read may have moved since the last pass 1, when the run
    // skipped its passes or brought their modules up to date at its end).
    // Pass 0 sums every destination, as the LFOs and envelopes read them
    // between the passes.
    void beginRun(std::uint64_t readAtEveryStep) noexcept;
    void endRun() noexcept;
    // Audio thread: takes from the generator that every matrix shares the
    // draws the random source makes in the next passes (both passes of a
    // step count), so that they come out as if those passes ran now, one
    // after the other, whatever other matrices draw meanwhile. Draws left
    // at the next beginBlock (or the next reserveDraws) are dropped.
    void reserveDraws(int passes) noexcept;

    // Most matrices stepped side by side.
    static constexpr int maximumTogether = 16;
    // Audio thread, after beginBlock: whether the matrix sums the same
    // routes with the same settings as other, so that Together may sum
    // them side by side (until the next beginBlock of either, and as long
    // as both leave out the same sums).
    bool sumsLike(const ModulationMatrix& other) const noexcept;
    // Matrices stepped side by side, each with its own values: begin lists
    // them (count at most maximumTogether, each after its beginBlock and any
    // beginRun, each summing like the first); step(pass) is step(pass) of
    // each in turn, the sums computed side by side (false when every
    // matrix's destinations kept their values); end hands each matrix
    // its rows' shapes back, before any other step, endRun or beginBlock of
    // the matrices. Audio thread.
    class Together
    {
    public:
        void begin(ModulationMatrix* const* matrices, int count) noexcept;
        bool step(int pass) noexcept;
        void end() noexcept;

    private:
        // Each matrix's shapeRows of the rows of a moving kind, also into
        // reads; adds the rows whose values moved to each matrix's bits.
        void shapeRows(const std::int8_t* rows, std::size_t rowCount, bool bipolar,
                       std::array<std::uint32_t, maximumTogether>& moved) noexcept;

        std::array<ModulationMatrix*, maximumTogether> matrices {};
        std::array<const std::array<float, tableSize>*, maximumTogether> tables {}; // each matrix's, by row
        std::size_t count = 0;
        // shapeRows's working lanes.
        struct LookUps
        {
            std::array<double, maximumTogether> values;
            std::array<double, maximumTogether> limited;
            std::array<int, maximumTogether> indices;
            std::array<float, maximumTogether> entries;
            std::array<std::uint32_t, maximumTogether> entryBits;
        };
        LookUps lookUps {};
        // Each row's RowShape, matrix by matrix, between begin and end: its
        // value, its entry and what routes read; and the rows (a bit each)
        // shaped.
        std::array<std::array<double, maximumTogether>, numSources> shapedValues {};
        std::array<std::array<std::uint32_t, maximumTogether>, numSources> shapedEntries {};
        std::array<std::array<int, maximumTogether>, numSources> shapedIndices {}; // of the last lookups
        // The source values (their bits) those lookups were of, for the rows
        // in lookedUpRows (a bit each): values that stand give the same
        // indices, so a row none of whose values moved is not looked up.
        std::array<std::array<std::uint64_t, maximumTogether>, numSources> lookedUpValues {};
        std::uint32_t lookedUpRows = 0;
        std::array<std::array<std::array<double, maximumTogether>, 2>, numSources> reads {};
        std::uint32_t touchedRows = 0;
    };

    // beginBlock and one pass, for callers that step one pass at a time
    // (and may set destination values themselves): every sum of the pass is
    // evaluated afresh.
    void process(int pass) noexcept
    {
        beginBlock();
        movedRows[pass == 0 ? 0 : 1] = everyRow;
        step(pass);
    }

    // Message thread. A copy of the 24 rows (the caller owns it).
    SourceRows getModulationSources() const;
    // Message thread. Replaces the 24 rows and renders every table. A curve
    // that is empty, has non-finite values or lengths that add up to 0 or less
    // is replaced by the default curve; a route whose intensity is not finite
    // is kept in place, disabled, with intensity 0.
    void setModulationSources(const SourceRows& rows);
    // Message thread. A copy of one row's transform curve.
    MultiSegmentEnvelopeGenerator::Curve getTransformCurve(int row) const;
    // Message thread. Stores, stretches to 127 steps and renders one row's
    // curve (the default curve in place of an unusable one). Rows outside
    // 0 .. 23 are ignored.
    void setTransformCurve(int row, const MultiSegmentEnvelopeGenerator::Curve& curve);

    // The rows a new voice starts with: EG 1 and VEL into VCA Lev, PB into
    // Pitch, PRES, MW and SLIDE into Morph Vector Y.
    static SourceRows makeDefaultSources();

    // The curve put in place of a missing or unusable transform curve.
    static MultiSegmentEnvelopeGenerator::Curve defaultTransformCurve();

    // Any thread.
    int getSelectedRow() const;
    // Any thread: the controller numbers of the CC rows ("MM0 cc" ..
    // "MM3 cc"), as controllerSources takes them.
    CcRowControllers getCcRowControllers() const noexcept;
    // Steps per second of the random source from the current settings. Any thread.
    double getRandomRate() const noexcept;

private:
    friend struct ModulationMatrixTestAccess; // tests hold the lock to show that the audio thread never waits
    struct Evaluation;

    using SourcesVersion = std::uint64_t;
    SourcesVersion copySources(SourceRows& copy) const;
    template <typename Edit>
    void editSources(Edit&& edit);
    // Route edits: 0 the on/off switch, 1 the intensity.
    enum RouteField { routeEnabled = 0, routeIntensity = 1, numRouteFields = 2 };
    void editRoute(int routeIndex, RouteField field, double value);
    // Lock held: one route edit on a given row / every waiting one.
    void applyRouteEdit(int row, int routeIndex, RouteField field, double value) noexcept;
    void applyWaitingRouteEdits() noexcept;
    // Audio thread: completes waiting route edits if the lock is free.
    void tryWaitingRouteEdits() noexcept;
    // Whether the calling thread may wait for the lock: the message thread
    // (or any thread when there is no message manager).
    static bool mayWaitForLock() noexcept;
    // Takes the parameter's current value and listens to it.
    void listenTo(const juce::String& id);
    void takePendingEvaluation() noexcept;
    void refreshRandomPeriod() noexcept;
    void stepRandomSource() noexcept;
    // The random source's next value, from the draws reserved or the shared
    // generator.
    void drawRandomValue() noexcept;
    // Counts count passes on the random source's counter, as stepRandomSource
    // would one at a time, calling draw() where a pass draws.
    template <typename Draw>
    static void countPasses(double& counter, double period, int count, Draw&& draw) noexcept;
    // A pass's bookkeeping of the rows its shaping moved (a bit each):
    // returns the rows moved since the pass last summed.
    std::uint32_t notePassMoved(std::size_t pass, std::uint32_t moved) noexcept;
    void forgetRowShapes() noexcept;
    // Looks up the transforms of the pass's rows whose values moved: those
    // that move from sample to sample, or (held) the others. Returns their
    // bits (a bit per row).
    std::uint32_t shapeRows(std::size_t pass, bool held) noexcept;
    // Evaluates the pass's sums that read a row in moved (a bit per row),
    // but not those into destinations in skipped (a bit each). False when
    // every destination kept its value.
    bool sumPass(std::size_t pass, std::uint32_t moved, std::uint64_t skipped) noexcept;

    // What a block reads, first and together in one cache line (in a host
    // a block starts from cold caches), then the rows' shapes: the flags
    // other threads raise, and the audio thread's evaluation and stepping
    // state.
    // Set under lock when pendingEvaluation holds a newer evaluation.
    alignas(64) std::atomic<bool> evaluationPending { false };
    std::atomic<bool> routeEditsWaiting { false }; // see waitingRouteEdits
    bool inRun = false;
    bool passChanged = false; // see passChangedDestinations
    // Moved by any thread when the random source's settings change; the
    // audio thread derives its period from them when the version moves.
    std::atomic<std::uint32_t> rateVersion { 1 };
    std::uint32_t appliedRateVersion = 0; // audio thread
    // Draws taken from the shared generator for this matrix alone: how many
    // are left, and the generator state before the next. Audio thread.
    int reservedDraws = 0;
    // Audio thread; replaced only under lock.
    std::unique_ptr<Evaluation> liveEvaluation;
    double randomPeriod = 0.0;  // passes per random step; audio thread
    double randomCounter = 0.0; // audio thread
    std::uint32_t reservedState = 0;
    // Pass 1's destinations whose sums a run leaves out (a bit each), and
    // the rows that moved since they were last summed. Audio thread.
    std::uint32_t leftOutMoved = 0;
    std::uint64_t leftOutDestinations = 0;
    // Per pass, the rows (a bit each) whose shaped values moved since the
    // pass last summed: a row whose value moves within the same table entry
    // reads the same, so a sum none of whose rows moved comes out as it
    // stands and is not evaluated again. All bits: every sum. Audio thread.
    static constexpr std::uint32_t everyRow = ~0u;
    std::array<std::uint32_t, 2> movedRows { everyRow, everyRow };

    // Each row's source value after its transform, kept while the value
    // holds: what routes read (shaped), and what VCA Pan reads (bipolar for
    // the unipolar rows), both from one entry of the row's table (a row's
    // kind decides how), whose bits are kept too. The values apart, in
    // three lines, as a block compares every row's but looks up only those
    // that moved. Audio thread.
    struct RowShapes
    {
        std::array<double, numSources> values {};
        std::array<std::uint32_t, numSources> entries {};
        std::array<std::array<double, 2>, numSources> reads {}; // [0] shaped, [1] panning
    };
    // No table entry has these bits (a NaN that arithmetic never makes).
    static constexpr std::uint32_t noEntry = ~0u;
    alignas(64) RowShapes rowShapes {};

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    double sampleRate = 44100.0;
    int blockSize = 0;

    // The row "MM row" selects: the row the route parameters edit. Any thread.
    std::atomic<int> selectedRow { 0 };
    // "MM0 cc" .. "MM3 cc". Any thread.
    std::array<std::atomic<int>, numCcRows> ccRowControllers { defaultCcRowControllers[0], defaultCcRowControllers[1],
                                                               defaultCcRowControllers[2], defaultCcRowControllers[3] };

    // Guarded by lock.
    mutable juce::SpinLock lock;
    SourceRows sources;
    SourcesVersion sourcesVersion = 0;
    std::unique_ptr<Evaluation> pendingEvaluation;

    // Random source settings, written by any thread (then rateVersion moves).
    std::atomic<double> rateValue { 0.0 };
    std::atomic<double> syncIndex { 0.0 };
    std::atomic<bool> syncEnabled { false };
    std::atomic<double> bpm { 120.0 };

    juce::String rowId;
    std::array<juce::String, 5> enableIds, destinationIds, intensityIds;
    std::array<juce::String, 4> ccIds;
    juce::String freqId, freqSyncId, syncId;
    std::vector<juce::String> listenedIds;

    // Route edits that found the lock busy: per route and field the row it
    // was meant for (-1: none waits) and the value. Any thread writes, the
    // holder of the lock takes.
    struct WaitingRouteEdit
    {
        std::atomic<int> row { -1 };
        std::atomic<double> value { 0.0 };
    };
    std::array<std::array<WaitingRouteEdit, numRouteFields>, 5> waitingRouteEdits;
};

} // namespace vost
