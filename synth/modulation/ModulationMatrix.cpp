#include "synth/modulation/ModulationMatrix.h"

#include "synth/modulation/CurveRendering.h"
#include "synth/modulation/ModulationRates.h"
#include "synth/modulation/NearlyEqual.h"
#include "synth/modulation/ParameterListening.h"
#include "synth/params/ParameterConvention.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vost
{

namespace
{
// The random source's generator state, shared by every matrix in the process
// (and so by every plug-in instance); each step is one atomic update.
std::atomic<std::uint32_t> randomSeed { static_cast<std::uint32_t>(std::rand()) };

// Numerical Recipes' linear congruential generator.
constexpr std::uint32_t randomMultiplier = 1664525u;
constexpr std::uint32_t randomIncrement = 1013904223u;

// Steps of a transform curve after stretching (its table holds one more entry,
// which repeats the last step).
constexpr int transformCurveSteps = ModulationMatrix::tableSize - 1;
constexpr float lastTableIndex = static_cast<float>(ModulationMatrix::tableSize - 1);
// "NOTE" reads the table three entries above the note number.
constexpr int noteTableOffset = 3;
constexpr double pitchSemitonesPerUnit = 12.0;

// Table index of a value 0 .. 1, truncated in single precision; values outside
// (and values that are not numbers) read the nearest end.
// In two steps, which the compiler vectorises as separate loops.
double unitLimited(double value) noexcept
{
    return std::max(0.0, std::min(1.0, value));
}
int tableIndexOfLimited(double limited) noexcept
{
    return static_cast<int>(static_cast<float>(limited) * lastTableIndex);
}
int unitTableIndex(double value) noexcept
{
    return tableIndexOfLimited(unitLimited(value));
}


double bipolarFromTable(float entry) noexcept
{
    // In double precision, where the comparison is the same, so that lanes
    // of entries convert side by side.
    const double value = entry;
    return value < 1.0 ? 2.0 * value - 1.0 : 1.0;
}

// A row's bit in the masks of rows whose shaped value moved; everySum is in
// every sum's mask, so that a mask with it makes every sum evaluate again.
constexpr std::uint32_t rowBit(int row) noexcept
{
    return 1u << static_cast<unsigned>(row);
}
constexpr std::uint32_t everySum = 1u << 31;
static_assert(numSources < 31, "a bit per row and one for every sum");
static_assert(numDestinations <= 64, "a bit per destination");

// How a row's transform reads its value: the LFOs' bipolar values, the
// unipolar values of the envelopes and the random source, which move from
// sample to sample; the note number, the bend (not transformed), and the
// unipolar values of the rest, which only move between render calls (MIDI
// events and note starts).
enum RowKind
{
    bipolarRow,
    unipolarRow,
    noteRow,
    bendRow,
    heldUnipolarRow,
    numRowKinds
};

RowKind rowKind(int row) noexcept
{
    if (row <= sourceLfo4)
        return bipolarRow;
    if (row <= sourceRandom)
        return unipolarRow;
    if (row == sourceNote)
        return noteRow;
    return row == sourcePitchBend ? bendRow : heldUnipolarRow;
}

// The rows of the kinds that move from sample to sample (rowKind's first two).
constexpr std::uint32_t movingRows = (rowBit(sourceRandom) << 1) - 1;
static_assert(sourceLfo1 == 0 && sourceEg1 > sourceLfo1 && sourceRandom > sourceEg4, "the moving rows come first");

void renderRow(ModulationMatrix::ModSource& row)
{
    if (!stretchCurveLengths(row.curve, transformCurveSteps))
    {
        row.curve = ModulationMatrix::defaultTransformCurve();
        stretchCurveLengths(row.curve, transformCurveSteps);
    }
    renderCurve(row.curve, row.table.data(), ModulationMatrix::tableSize);
}
} // namespace

// What the audio thread evaluates, built off the lock from a copy of the
// rows: for each pass, the rows that have routes in it and those routes, in
// evaluation order (row by row, each row's routes in order), laid out one
// after the other.
struct ModulationMatrix::Evaluation
{
    // The rows a pass shapes, by the kind of their transform: of(kind)
    // holds count(kind) rows, in row order. Held inline, so that the lists
    // a block reads lie in a cache line or two.
    struct RowList
    {
        std::array<std::uint8_t, numRowKinds + 1> start {};
        std::array<std::int8_t, numSources> rows {};

        std::size_t count(RowKind kind) const noexcept
        {
            return static_cast<std::size_t>(start[static_cast<std::size_t>(kind) + 1] - start[static_cast<std::size_t>(kind)]);
        }
        const std::int8_t* of(RowKind kind) const noexcept { return rows.data() + start[static_cast<std::size_t>(kind)]; }
        // Lists the rows in order, each of kind kindOf(row).
        template <typename KindOf>
        void assign(const std::int8_t* listed, std::size_t listedCount, KindOf&& kindOf) noexcept
        {
            std::array<std::uint8_t, numRowKinds> counts {};
            for (std::size_t k = 0; k < listedCount; ++k)
                ++counts[static_cast<std::size_t>(kindOf(listed[k]))];
            std::array<std::uint8_t, numRowKinds> next {};
            start[0] = 0;
            for (std::size_t kind = 0; kind < numRowKinds; ++kind)
            {
                next[kind] = start[kind];
                start[kind + 1] = static_cast<std::uint8_t>(start[kind] + counts[kind]);
            }
            for (std::size_t k = 0; k < listedCount; ++k)
                rows[next[static_cast<std::size_t>(kindOf(listed[k]))]++] = listed[k];
        }
    };

    // What the audio thread reads at every block, first and together (in a
    // host a block starts from cold caches).
    // Moved by every route change made in place (under the matrix's lock).
    alignas(64) std::atomic<std::uint32_t> routesVersion { 0 };
    std::uint32_t listedVersion = 0; // audio thread
    bool listed = false;             // audio thread
    std::array<std::uint32_t, 2> activeSumCount {};
    // Of the listed routes: the rows pass 0's sums read (rowBit), and the
    // destinations (a bit each) into which a route reads a row that moves
    // from sample to sample.
    std::uint32_t pass0ReadRows = 0;
    std::uint64_t movingDestinations = 0;
    // rowsReadBy's last answer, until the routes are listed again.
    mutable std::uint64_t rowsReadFor = 0;
    mutable std::uint32_t rowsRead = 0;
    mutable bool rowsReadKnown = false;
    // Each pass's rows to shape, and pass 0's within a run (those of the
    // moving kinds only).
    std::array<RowList, 2> activeRows {};
    RowList runRows {};

    struct Route
    {
        std::int32_t row = 0;
        std::int32_t destination = destinationNone;
        bool panning = false;            // into VCA Pan: reads the row's panning value
        double scale = 1.0;              // 12 semitones per unit into Pitch, but not from the bend
        bool scales = false;             // velocity scales what earlier rows routed to the destination
        double lowest = -1.0;            // every destination but Pitch is limited to -1 .. 1
        double highest = 1.0;
        // Parameters change these in place, under the matrix's lock.
        std::atomic<bool> enabled { false };
        std::atomic<double> intensity { 0.0 };
    };

    struct PassRow
    {
        std::int32_t row = 0;
        std::int32_t firstRoute = 0; // into routes of the pass
        std::int32_t routeCount = 0;
    };

    explicit Evaluation(const SourceRows& rows)
    {
        const auto evaluated = [](int row, int destination) {
            // The unnamed last row and "None" are never applied, nor are
            // destinations this matrix does not have.
            return row != sourceOtherController && destination > destinationNone && destination < numDestinations;
        };
        const auto passOf = [](int destination) -> std::size_t { return destination < destinationMorphVectorX ? 0 : 1; };

        std::array<std::size_t, 2> counts {};
        std::size_t allRoutes = 0;
        for (std::int32_t row = 0; row < numSources; ++row)
            for (const auto& destination : rows[static_cast<std::size_t>(row)].destinations)
            {
                ++allRoutes;
                if (evaluated(row, destination.destination))
                    ++counts[passOf(destination.destination)];
            }
        for (std::size_t pass = 0; pass < 2; ++pass)
            routes[pass] = std::vector<Route>(counts[pass]);
        routeOf.assign(allRoutes, nullptr);

        std::array<std::size_t, 2> filled {};
        std::size_t next = 0;
        for (std::int32_t row = 0; row < numSources; ++row)
        {
            const auto& source = rows[static_cast<std::size_t>(row)];
            rowStart[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(next);
            tables[static_cast<std::size_t>(row)] = source.table;
            std::array<PassRow, 2> passRow {};
            for (std::size_t pass = 0; pass < 2; ++pass)
                passRow[pass] = { row, static_cast<std::int32_t>(filled[pass]), 0 };
            for (const auto& destination : source.destinations)
            {
                const std::int32_t d = destination.destination;
                if (evaluated(row, d))
                {
                    const std::size_t pass = passOf(d);
                    auto& route = routes[pass][filled[pass]++];
                    ++passRow[pass].routeCount;
                    route.row = row;
                    route.destination = d;
                    route.panning = d == destinationVcaPan;
                    route.scale = d == destinationPitch && row != sourcePitchBend ? pitchSemitonesPerUnit : 1.0;
                    route.scales = row == sourceVelocity && d != destinationPitch;
                    if (d == destinationPitch)
                    {
                        route.lowest = -std::numeric_limits<double>::infinity();
                        route.highest = std::numeric_limits<double>::infinity();
                    }
                    route.enabled.store(destination.enabled, std::memory_order_relaxed);
                    route.intensity.store(destination.intensity, std::memory_order_relaxed);
                    routeOf[next] = &route;
                }
                ++next;
            }
            for (std::size_t pass = 0; pass < 2; ++pass)
                if (passRow[pass].routeCount > 0)
                    passRows[pass].push_back(passRow[pass]);
        }
        rowStart[numSources] = static_cast<std::int32_t>(next);

        for (std::size_t pass = 0; pass < 2; ++pass)
        {
            for (const auto& route : routes[pass])
                passDestinations[pass].push_back(route.destination);
            auto& list = passDestinations[pass];
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());

            // The routes of each destination in evaluation order, destination
            // after destination; and room for the audio thread's lists, so
            // that filling them never allocates.
            for (const auto destination : list)
                for (auto& route : routes[pass])
                    if (route.destination == destination)
                        byDestination[pass].push_back(&route);
            activeRoutes[pass].resize(routes[pass].size());
            sums[pass].resize(list.size());
        }
    }

    // Audio thread: lists, for each pass, the routes that are on with their
    // current settings, gathered by destination, and the rows they read,
    // by the kind of their transform.
    void listActiveRoutes(RowShapes& shapes) noexcept
    {
        listedVersion = routesVersion.load(std::memory_order_acquire);
        listed = true;
        for (std::size_t pass = 0; pass < 2; ++pass)
        {
            std::array<bool, numSources> rowUsed {};
            std::size_t routeCount = 0;
            std::size_t sumCount = 0;
            const auto* route = byDestination[pass].data();
            const auto* end = route + byDestination[pass].size();
            while (route != end)
            {
                const std::int32_t destination = (*route)->destination;
                auto& sum = sums[pass][sumCount++];
                sum.destination = destination;
                sum.routeCount = 0;
                sum.rows = everySum;
                for (; route != end && (*route)->destination == destination; ++route)
                {
                    const Route& given = **route;
                    if (!given.enabled.load(std::memory_order_relaxed))
                        continue;
                    const auto row = static_cast<std::size_t>(given.row);
                    auto& active = activeRoutes[pass][routeCount++];
                    active.x = &shapes.reads[row][given.panning ? 1 : 0];
                    active.row = given.row;
                    active.panning = given.panning ? 1 : 0;
                    active.scale = given.scale;
                    active.intensity = given.intensity.load(std::memory_order_relaxed);
                    active.lowest = given.lowest;
                    active.highest = given.highest;
                    active.scales = given.scales;
                    ++sum.routeCount;
                    sum.rows |= rowBit(given.row);
                    rowUsed[row] = true;
                }
            }
            activeSumCount[pass] = static_cast<std::uint32_t>(sumCount);

            std::array<std::int8_t, numSources> used {};
            std::size_t usedCount = 0;
            for (const auto& passRow : passRows[pass])
                if (rowUsed[static_cast<std::size_t>(passRow.row)])
                    used[usedCount++] = static_cast<std::int8_t>(passRow.row);
            activeRows[pass].assign(used.data(), usedCount, rowKind);
        }

        // Pass 0's moving rows that pass 1 does not shape, and the random
        // source, which pass 0 itself may move.
        std::uint32_t shapedInPass1 = 0;
        for (const auto kind : { bipolarRow, unipolarRow })
            for (std::size_t k = 0; k < activeRows[1].count(kind); ++k)
                shapedInPass1 |= rowBit(activeRows[1].of(kind)[k]);
        std::array<std::int8_t, numSources> run {};
        std::size_t runCount = 0;
        for (const auto kind : { bipolarRow, unipolarRow })
            for (std::size_t k = 0; k < activeRows[0].count(kind); ++k)
            {
                const std::int8_t row = activeRows[0].of(kind)[k];
                if ((shapedInPass1 & rowBit(row)) == 0 || row == sourceRandom)
                    run[runCount++] = row;
            }
        runRows = {};
        runRows.assign(run.data(), runCount, rowKind);
        rowsReadKnown = false;

        pass0ReadRows = 0;
        movingDestinations = 0;
        for (std::size_t pass = 0; pass < 2; ++pass)
        {
            for (std::size_t k = 0; k < activeSumCount[pass]; ++k)
            {
                const auto& sum = sums[pass][k];
                const std::uint32_t rows = sum.rows & ~everySum;
                if (pass == 0)
                    pass0ReadRows |= rows;
                if ((rows & movingRows) != 0)
                    movingDestinations |= std::uint64_t { 1 } << static_cast<unsigned>(sum.destination);
            }
        }
    }

    // Audio thread: whether the listed routes and sums are those of other,
    // with the same settings.
    bool sumsLike(const Evaluation& other) const noexcept
    {
        for (std::size_t pass = 0; pass < 2; ++pass)
        {
            const std::size_t sumCount = activeSumCount[pass];
            if (sumCount != other.activeSumCount[pass])
                return false;
            std::size_t routeCount = 0;
            for (std::size_t k = 0; k < sumCount; ++k)
            {
                const Sum& a = sums[pass][k];
                const Sum& b = other.sums[pass][k];
                if (a.destination != b.destination || a.routeCount != b.routeCount || a.rows != b.rows)
                    return false;
                routeCount += static_cast<std::size_t>(a.routeCount);
            }
            for (std::size_t k = 0; k < routeCount; ++k)
            {
                const ActiveRoute& a = activeRoutes[pass][k];
                const ActiveRoute& b = other.activeRoutes[pass][k];
                if (a.row != b.row || a.panning != b.panning || a.scale != b.scale || a.intensity != b.intensity
                    || a.lowest != b.lowest || a.highest != b.highest || a.scales != b.scales)
                    return false;
            }
        }
        return true;
    }

    // The rows of the pass to shape at a step (for the moving kinds; the
    // others as activeRows lists them). Within a run, the moving rows that
    // pass 1 shapes hold from there to the next pass 0 (only the modules
    // between the passes move them), so pass 0 shapes only the others.
    const RowList& movingRowsOf(std::size_t pass, bool inRun) const noexcept
    {
        return pass == 0 && inRun ? runRows : activeRows[pass];
    }

    // Audio thread: whether the routes changed since they were listed.
    bool routesMoved() const noexcept
    {
        return !listed || routesVersion.load(std::memory_order_acquire) != listedVersion;
    }

    // Route index of a row, or null when the route is not evaluated.
    Route* findRoute(int row, int index) noexcept
    {
        const auto position = rowStart[static_cast<std::size_t>(row)] + index;
        return position < rowStart[static_cast<std::size_t>(row) + 1] ? routeOf[static_cast<std::size_t>(position)]
                                                                       : nullptr;
    }

    std::array<std::vector<Route>, 2> routes;
    std::array<std::vector<PassRow>, 2> passRows;
    std::array<std::vector<std::int32_t>, 2> passDestinations; // each routed destination once
    std::vector<Route*> routeOf; // every route of every row, row by row
    std::array<std::int32_t, numSources + 1> rowStart {};
    std::array<std::array<float, tableSize>, numSources> tables {};

    // A route that is on, as the audio thread evaluates it until the next list.
    struct ActiveRoute
    {
        const double* x = nullptr; // the row's shaped value (or its panning value into VCA Pan)
        std::int32_t row = 0;      // what x points to: RowShapes::reads[row][panning]
        std::int32_t panning = 0;
        double scale = 1.0;
        double intensity = 0.0;
        double lowest = -1.0;
        double highest = 1.0;
        bool scales = false;

        // A sum's total after this route adds (or scales by) what it reads.
        double added(double total, double read) const noexcept
        {
            const double contribution = read * scale * intensity;
            const double product = contribution * total;
            total = scales ? product : total + contribution;
            // Limited after every contribution, so the order of rows and
            // routes decides where a sum saturates; also turns a sum that is
            // not a number into the upper limit.
            return std::max(lowest, std::min(highest, total));
        }
    };
    // A destination of the pass and how many of the routes that follow (in
    // activeRoutes) are on into it; a destination whose routes are all off
    // still rests at 0.
    struct Sum
    {
        std::int32_t destination = destinationNone;
        std::int32_t routeCount = 0;
        std::uint32_t rows = 0; // the rows it reads (rowBit), and everySum

        // Whether a pass sums it again: a row it reads moved (moved, a bit
        // per row) and its destination is not left out (skipped, a bit each).
        bool summedFor(std::uint32_t moved, std::uint64_t skipped) const noexcept
        {
            return (rows & moved) != 0 && (skipped >> static_cast<unsigned>(destination) & 1u) == 0;
        }
    };
    std::array<std::vector<Route*>, 2> byDestination;
    std::array<std::vector<ActiveRoute>, 2> activeRoutes;
    std::array<std::vector<Sum>, 2> sums;

    // The rows read by pass 0's sums and by pass 1's sums into the
    // destinations in readAtEveryStep (a bit each). Kept for the last
    // readAtEveryStep until the routes are listed again.
    std::uint32_t rowsReadBy(std::uint64_t readAtEveryStep) const noexcept
    {
        if (rowsReadKnown && rowsReadFor == readAtEveryStep)
            return rowsRead;
        std::uint32_t rows = pass0ReadRows;
        for (std::size_t k = 0; k < activeSumCount[1]; ++k)
        {
            const auto& sum = sums[1][k];
            if ((readAtEveryStep >> static_cast<unsigned>(sum.destination) & 1u) != 0)
                rows |= sum.rows & ~everySum;
        }
        rowsReadFor = readAtEveryStep;
        rowsRead = rows;
        rowsReadKnown = true;
        return rows;
    }
};

ModulationMatrix::ModulationMatrix()
{
    // Here, as the rows are declared after it.
    liveEvaluation = std::make_unique<Evaluation>(sources);
    forgetRowShapes();
}

void ModulationMatrix::forgetRowShapes() noexcept
{
    // Not a number never equals a source value, so every row is looked up
    // afresh, and every sum evaluated.
    rowShapes.values.fill(std::numeric_limits<double>::quiet_NaN());
    rowShapes.entries.fill(noEntry);
    movedRows = { everyRow, everyRow };
}

ModulationMatrix::~ModulationMatrix()
{
    for (const auto& id : listenedIds)
        parameters->removeParameterListener(id, this);
}

MultiSegmentEnvelopeGenerator::Curve ModulationMatrix::defaultTransformCurve()
{
    return { { 0.0f, 1.0f, 0.0f, static_cast<float>(tableSize) } };
}

ModulationMatrix::SourceRows ModulationMatrix::makeDefaultSources()
{
    SourceRows rows;
    // Rendered as they stand, without stretching to 127 steps: entry k of the
    // default table is k / 128.
    for (int row = 0; row < sourceOtherController; ++row)
    {
        auto& source = rows[static_cast<std::size_t>(row)];
        source.curve = defaultTransformCurve();
        if (row == sourceSlide)
            source.curve = { { 0.0f, 0.0f, 0.0f, 20.0f }, { 0.0f, 1.0f, 0.0f, 88.0f }, { 1.0f, 1.0f, 0.0f, 20.0f } };
        renderCurve(source.curve, source.table.data(), tableSize);
    }

    const auto route = [&rows](Sources source, Destinations destination, bool editable) {
        rows[source].destinations.push_back({ destination, 1.0, true, editable });
    };
    route(sourceEg1, destinationVcaLevel, false);
    route(sourceVelocity, destinationVcaLevel, false);
    route(sourcePitchBend, destinationPitch, false);
    route(sourcePressure, destinationMorphVectorY, true);
    route(sourceModWheel, destinationMorphVectorY, true);
    route(sourceSlide, destinationMorphVectorY, true);
    return rows;
}

void ModulationMatrix::init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap&,
                                       const juce::String& prefix)
{
    parameters = tree;
    selectedRow.store(1, std::memory_order_relaxed);
    // Installed as rendered, without stretching their curves to 127 steps.
    editSources([](SourceRows& rows) { rows = makeDefaultSources(); });

    rowId = prefix + " row";
    for (std::size_t i = 0; i < enableIds.size(); ++i)
    {
        const juce::String route = prefix + juce::String(static_cast<int>(i));
        enableIds[i] = route + " enable";
        destinationIds[i] = route + " destination";
        intensityIds[i] = route + " intensity";
    }
    for (std::size_t k = 0; k < ccIds.size(); ++k)
        ccIds[k] = prefix + juce::String(static_cast<int>(k)) + " cc";
    freqId = prefix + " freq";
    freqSyncId = prefix + " freq sync";
    syncId = prefix + " sync";

    // Only the first matrix creates them (createParameter refuses an existing
    // id); the route, row and cc parameters are not automatable.
    const bool automatable = true;
    const auto stepped = [](float end) { return juce::NormalisableRange<float>(0.0f, end, 1.0f); };
    createParameter(*tree, { rowId, prefix + " Row", {}, stepped(static_cast<float>(lastSelectableRow)), 1.0f,
                             plainNumberConversion(), false, !automatable });
    for (std::size_t i = 0; i < enableIds.size(); ++i)
    {
        const juce::String number(static_cast<int>(i));
        createParameter(*tree, { enableIds[i], prefix + number + " Enable " + number, {}, choiceRange(offOnNames), 1.0f,
                                 choiceConversion(offOnNames), false, !automatable });
        createParameter(*tree, { destinationIds[i], prefix + number + " Destination " + number, {},
                                 choiceRange(modDestinationNames), 0.0f, choiceConversion(modDestinationNames), false,
                                 !automatable });
        createParameter(*tree, { intensityIds[i], prefix + number + " Intensity " + number, {},
                                 juce::NormalisableRange<float>(-1.0f, 1.0f), 0.0f, twoDecimalsConversion(), false,
                                 !automatable });
    }
    for (std::size_t k = 0; k < ccIds.size(); ++k)
    {
        const juce::String number(static_cast<int>(k));
        createParameter(*tree, { ccIds[k], prefix + number + " CC " + number, {}, stepped(127.0f),
                                 static_cast<float>(defaultCcRowControllers[k]),
                                 twoDecimalsConversion(), false, !automatable });
    }
    createParameter(*tree, { freqId, prefix + " Rate", "Hz", juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f / 128.0f),
                             0.5f, exponentialRateConversion(), false, automatable });
    createParameter(*tree, { freqSyncId, prefix + " Rate Sync", {}, choiceRange(lfoSyncNames), 0.0f,
                             choiceConversion(lfoSyncNames), false, automatable });
    createParameter(*tree, { syncId, prefix + " Sync", {}, choiceRange(offOnNames), 0.0f, choiceConversion(offOnNames),
                             false, automatable });

    // The row last, so that the route values reach the default selected row.
    for (std::size_t i = 0; i < enableIds.size(); ++i)
        for (const auto* id : { &enableIds[i], &destinationIds[i], &intensityIds[i] })
            listenTo(*id);
    for (const auto& id : ccIds)
        listenTo(id);
    for (const auto* id : { &freqId, &freqSyncId, &syncId, &rowId })
        listenTo(*id);
}

void ModulationMatrix::listenTo(const juce::String& id)
{
    listenFromCurrentValue(*parameters, id, *this);
    listenedIds.push_back(id);
}

ModulationMatrix::SourcesVersion ModulationMatrix::copySources(SourceRows& copy) const
{
    // Sized off the lock and filled under it, so that the lock is never held
    // while allocating; a change in between starts the copy again.
    for (;;)
    {
        std::array<std::size_t, numSources> routeCounts {};
        std::array<std::size_t, numSources> curveSizes {};
        SourcesVersion version = 0;
        {
            const juce::SpinLock::ScopedLockType hold(lock);
            version = sourcesVersion;
            for (std::size_t row = 0; row < numSources; ++row)
            {
                routeCounts[row] = sources[row].destinations.size();
                curveSizes[row] = sources[row].curve.size();
            }
        }
        for (std::size_t row = 0; row < numSources; ++row)
        {
            copy[row].destinations.reserve(routeCounts[row]);
            copy[row].curve.reserve(curveSizes[row]);
        }
        const juce::SpinLock::ScopedLockType hold(lock);
        if (version != sourcesVersion)
            continue;
        for (std::size_t row = 0; row < numSources; ++row)
        {
            copy[row].destinations.assign(sources[row].destinations.begin(), sources[row].destinations.end());
            copy[row].curve.assign(sources[row].curve.begin(), sources[row].curve.end());
            copy[row].table = sources[row].table;
        }
        return version;
    }
}

template <typename Edit>
void ModulationMatrix::editSources(Edit&& edit)
{
    for (;;)
    {
        // Everything that allocates happens before the lock is taken; what the
        // swaps retire is freed after it is released (reverse declaration order).
        auto rows = std::make_unique<SourceRows>();
        const auto version = copySources(*rows);
        edit(*rows);
        auto evaluation = std::make_unique<Evaluation>(*rows);
        const juce::SpinLock::ScopedLockType hold(lock);
        if (version != sourcesVersion)
            continue; // a parameter changed a route meanwhile: edit the newer rows
        std::swap(sources, *rows);
        ++sourcesVersion;
        std::swap(pendingEvaluation, evaluation);
        evaluationPending.store(true, std::memory_order_release);
        // Route changes that arrived while this edit was prepared apply to
        // the new rows.
        applyWaitingRouteEdits();
        return;
    }
}

ModulationMatrix::SourceRows ModulationMatrix::getModulationSources() const
{
    SourceRows copy;
    copySources(copy);
    return copy;
}

void ModulationMatrix::setModulationSources(const SourceRows& rows)
{
    editSources([&rows](SourceRows& current) {
        current = rows;
        for (auto& row : current)
        {
            for (auto& route : row.destinations)
                if (!std::isfinite(route.intensity))
                {
                    route.intensity = 0.0;
                    route.enabled = false;
                }
            renderRow(row);
        }
    });
}

MultiSegmentEnvelopeGenerator::Curve ModulationMatrix::getTransformCurve(int row) const
{
    if (row < 0 || row >= numSources)
        return {};
    SourceRows copy;
    copySources(copy);
    return std::move(copy[static_cast<std::size_t>(row)].curve);
}

void ModulationMatrix::setTransformCurve(int row, const MultiSegmentEnvelopeGenerator::Curve& curve)
{
    if (row < 0 || row >= numSources)
        return;
    editSources([row, &curve](SourceRows& current) {
        auto& source = current[static_cast<std::size_t>(row)];
        source.curve = curve;
        renderRow(source);
    });
}

int ModulationMatrix::getSelectedRow() const
{
    return selectedRow.load(std::memory_order_relaxed);
}

double ModulationMatrix::getRandomRate() const noexcept
{
    if (syncEnabled.load(std::memory_order_relaxed))
        return syncedRate(syncIndex.load(std::memory_order_relaxed), bpm.load(std::memory_order_relaxed));
    return freeRunningRate(static_cast<float>(rateValue.load(std::memory_order_relaxed)));
}

bool ModulationMatrix::mayWaitForLock() noexcept
{
    return isMessageThread();
}

void ModulationMatrix::editRoute(int routeIndex, RouteField field, double value)
{
    const int row = selectedRow.load(std::memory_order_relaxed);
    if (mayWaitForLock())
    {
        lock.enter();
    }
    else if (!lock.tryEnter())
    {
        // The message thread holds the lock for a copy or a swap: the value
        // waits, and whoever takes the lock next applies it.
        auto& waiting = waitingRouteEdits[static_cast<std::size_t>(routeIndex)][static_cast<std::size_t>(field)];
        waiting.value.store(value, std::memory_order_relaxed);
        waiting.row.store(row, std::memory_order_release);
        routeEditsWaiting.store(true, std::memory_order_release);
        return;
    }
    applyWaitingRouteEdits(); // older than this one
    applyRouteEdit(row, routeIndex, field, value);
    lock.exit();
}

void ModulationMatrix::applyRouteEdit(int row, int routeIndex, RouteField field, double value) noexcept
{
    auto& routes = sources[static_cast<std::size_t>(row)].destinations;
    if (routeIndex >= static_cast<int>(routes.size()))
        return;
    auto& route = routes[static_cast<std::size_t>(routeIndex)];
    if (field == routeEnabled)
        route.enabled = value != 0.0;
    else
        route.intensity = value;
    ++sourcesVersion;

    // The newest evaluation mirrors the rows' layout; the audio thread cannot
    // swap it while the lock is held.
    auto& evaluation = evaluationPending.load(std::memory_order_relaxed) ? *pendingEvaluation : *liveEvaluation;
    if (auto* live = evaluation.findRoute(row, routeIndex))
    {
        live->enabled.store(route.enabled, std::memory_order_relaxed);
        live->intensity.store(route.intensity, std::memory_order_relaxed);
        evaluation.routesVersion.fetch_add(1, std::memory_order_release);
    }
}

void ModulationMatrix::applyWaitingRouteEdits() noexcept
{
    if (!routeEditsWaiting.exchange(false, std::memory_order_acquire))
        return;
    for (int routeIndex = 0; routeIndex < static_cast<int>(waitingRouteEdits.size()); ++routeIndex)
        for (int field = 0; field < numRouteFields; ++field)
        {
            auto& waiting = waitingRouteEdits[static_cast<std::size_t>(routeIndex)][static_cast<std::size_t>(field)];
            const int row = waiting.row.exchange(-1, std::memory_order_acquire);
            if (row >= 0)
                applyRouteEdit(row, routeIndex, static_cast<RouteField>(field),
                               waiting.value.load(std::memory_order_relaxed));
        }
}

void ModulationMatrix::tryWaitingRouteEdits() noexcept
{
    if (!lock.tryEnter())
        return; // still busy: the next pass tries again
    applyWaitingRouteEdits();
    lock.exit();
}

void ModulationMatrix::parameterChanged(const juce::String& parameterId, float newValue)
{
    const auto bump = [this] { rateVersion.fetch_add(1, std::memory_order_release); };
    if (parameterId == rowId)
    {
        // Truncated: 22.9 selects row 22.
        selectedRow.store(newValue >= 0.0f ? static_cast<int>(std::min(newValue, static_cast<float>(lastSelectableRow))) : 0,
                          std::memory_order_relaxed);
        return;
    }
    for (int i = 0; i < static_cast<int>(enableIds.size()); ++i)
    {
        if (parameterId == enableIds[static_cast<std::size_t>(i)])
            return editRoute(i, routeEnabled, newValue);
        if (parameterId == intensityIds[static_cast<std::size_t>(i)])
            return editRoute(i, routeIntensity, newValue);
    }
    for (std::size_t k = 0; k < ccIds.size(); ++k)
        if (parameterId == ccIds[k])
            return ccRowControllers[k].store(static_cast<int>(newValue), std::memory_order_relaxed);
    if (parameterId == freqId)
    {
        rateValue.store(newValue, std::memory_order_relaxed);
        bump();
    }
    else if (parameterId == freqSyncId)
    {
        syncIndex.store(newValue, std::memory_order_relaxed);
        bump();
    }
    else if (parameterId == syncId)
    {
        syncEnabled.store(newValue >= 0.5f, std::memory_order_relaxed);
        bump();
    }
    // The destination parameters only carry values for the editor and
    // presets.
}

CcRowControllers ModulationMatrix::getCcRowControllers() const noexcept
{
    CcRowControllers numbers {};
    for (std::size_t k = 0; k < numbers.size(); ++k)
        numbers[k] = ccRowControllers[k].load(std::memory_order_relaxed);
    return numbers;
}

void ModulationMatrix::prepare(int newBlockSize, double newSampleRate)
{
    blockSize = newBlockSize;
    sampleRate = newSampleRate;
    resetValues();
    refreshRandomPeriod();
}

void ModulationMatrix::resetValues()
{
    // The pitch-bend slot holds semitones, so its rest value is 0.
    std::fill(sourceValues.begin(), sourceValues.begin() + sourceOtherController, 0.0);
}

void ModulationMatrix::setBpm(double beatsPerMinute)
{
    bpm.store(beatsPerMinute, std::memory_order_relaxed);
    rateVersion.fetch_add(1, std::memory_order_release);
}

void ModulationMatrix::restartRandom()
{
    randomCounter = 0.0;
}

void ModulationMatrix::takePendingEvaluation() noexcept
{
    if (!lock.tryEnter())
        return; // an edit is being published: evaluate the current one and try again next pass
    std::swap(liveEvaluation, pendingEvaluation);
    evaluationPending.store(false, std::memory_order_relaxed);
    lock.exit();
    forgetRowShapes();
    // A destination that the new routes no longer reach is not modulated any more.
    std::fill(destinationValues.begin(), destinationValues.end(), 0.0);
}

void ModulationMatrix::refreshRandomPeriod() noexcept
{
    appliedRateVersion = rateVersion.load(std::memory_order_acquire);
    randomPeriod = sampleRate / getRandomRate();
}

void ModulationMatrix::stepRandomSource() noexcept
{
    randomCounter += 1.0;
    if (!(randomCounter >= randomPeriod))
        return;
    randomCounter = 0.0;
    drawRandomValue();
}

void ModulationMatrix::drawRandomValue() noexcept
{
    std::uint32_t next = 0;
    if (reservedDraws > 0)
    {
        next = reservedState * randomMultiplier + randomIncrement;
        reservedState = next;
        --reservedDraws;
    }
    else
    {
        std::uint32_t state = randomSeed.load(std::memory_order_relaxed);
        do
            next = state * randomMultiplier + randomIncrement;
        while (!randomSeed.compare_exchange_weak(state, next, std::memory_order_relaxed));
    }
    const double r = static_cast<double>(next) / 4294967295.0;
    sourceValues[sourceRandom] = r < 1.0 ? 2.0 * r - 1.0 : 1.0;
}

template <typename Draw>
void ModulationMatrix::countPasses(double& counter, double period, int count, Draw&& draw) noexcept
{
    // The counter holds a whole number of passes (it starts at 0 and counts
    // by 1), so a stretch without a draw adds up exactly at once; only the
    // passes that draw step on their own, as stepRandomSource steps them.
    while (count > 0)
    {
        const double untilDraw = period - counter; // not a number: never draws
        if (!(untilDraw <= static_cast<double>(count)))
        {
            counter += static_cast<double>(count);
            return;
        }
        const int before = untilDraw <= 1.0 ? 0 : static_cast<int>(std::ceil(untilDraw)) - 1;
        counter += static_cast<double>(before) + 1.0;
        if (counter >= period)
        {
            counter = 0.0;
            draw();
        }
        count -= before + 1;
    }
}

void ModulationMatrix::reserveDraws(int passes) noexcept
{
    // Draws still reserved belong to passes that never ran: dropped.
    reservedDraws = 0;
    double counter = randomCounter;
    int more = 0;
    countPasses(counter, randomPeriod, passes, [&more] { ++more; });
    if (more == 0)
        return;

    // The generator's step is x -> a x + c (modulo 2^32); `more` steps of it
    // are x -> A x + C, composed by squaring.
    std::uint32_t a = randomMultiplier, c = randomIncrement;
    std::uint32_t jumpA = 1, jumpC = 0;
    for (auto steps = static_cast<unsigned>(more); steps != 0; steps >>= 1)
    {
        if ((steps & 1u) != 0)
        {
            jumpA *= a;
            jumpC = jumpC * a + c;
        }
        c = c * a + c;
        a *= a;
    }
    std::uint32_t state = randomSeed.load(std::memory_order_relaxed);
    while (!randomSeed.compare_exchange_weak(state, state * jumpA + jumpC, std::memory_order_relaxed))
    {
    }
    reservedState = state;
    reservedDraws = more;
}

void ModulationMatrix::beginBlock() noexcept
{
    // Left-out sums belong to the routes of the block that ends here, and
    // reserved draws to its passes.
    endRun();
    reservedDraws = 0;
    if (evaluationPending.load(std::memory_order_acquire))
        takePendingEvaluation();
    if (routeEditsWaiting.load(std::memory_order_relaxed))
        tryWaitingRouteEdits();
    if (rateVersion.load(std::memory_order_relaxed) != appliedRateVersion)
        refreshRandomPeriod();
    if (liveEvaluation->routesMoved())
    {
        liveEvaluation->listActiveRoutes(rowShapes);
        movedRows = { everyRow, everyRow };
    }

    // The rows that hold still until the next call are looked up here, once.
    const std::uint32_t moved = shapeRows(0, true) | shapeRows(1, true);
    movedRows[0] |= moved;
    movedRows[1] |= moved;
}

bool ModulationMatrix::destinationMovesWithinBlock(int destination) const noexcept
{
    return destination > destinationNone && destination < numDestinations
        && (liveEvaluation->movingDestinations >> static_cast<unsigned>(destination) & 1u) != 0;
}

std::uint32_t ModulationMatrix::rowsReadWithinRun(std::uint64_t readAtEveryStep) const noexcept
{
    return liveEvaluation->rowsReadBy(readAtEveryStep);
}

bool ModulationMatrix::holdsStill(std::uint32_t stillRows, std::uint64_t readAtEveryStep) const noexcept
{
    // Sums that are read only at the run's end wait for endRun whatever
    // their rows do; the others stand while the rows they read stand.
    const std::uint32_t read = rowsReadWithinRun(readAtEveryStep);
    return (read & movingRows & ~stillRows) == 0 && ((movedRows[0] | movedRows[1]) & read) == 0;
}

void ModulationMatrix::skipPasses(int count) noexcept
{
    countPasses(randomCounter, randomPeriod, count, [this] { drawRandomValue(); });
}

std::uint32_t ModulationMatrix::shapeRows(std::size_t which, bool held) noexcept
{
    // A row's transform is looked up again only when its value moves: what
    // routes read (shaped), and what VCA Pan reads (bipolar for the unipolar
    // rows). The row moved only when it reads another entry of its table.
    std::uint32_t moved = 0;
    const Evaluation& evaluation = *liveEvaluation;
    const Evaluation::RowList& rows = evaluation.movingRowsOf(which, inRun && !held);
    // Rows of one kind whose value moved: what they read is looked up again
    // from the entry that entryOf gives.
    const auto shapeMoved = [&](RowKind kind, auto&& entryOf, auto&& reads) {
        const std::int8_t* ofKind = rows.of(kind);
        for (std::size_t k = 0, count = rows.count(kind); k < count; ++k)
        {
            const auto row = static_cast<std::size_t>(ofKind[k]);
            const double value = sourceValues[row];
            if (value == rowShapes.values[row])
                continue;
            rowShapes.values[row] = value;
            const float entry = entryOf(value, evaluation.tables[row]);
            const std::uint32_t bits = bitsOf(entry);
            if (bits == rowShapes.entries[row])
                continue;
            moved |= rowBit(static_cast<int>(row));
            rowShapes.entries[row] = bits;
            rowShapes.reads[row] = reads(entry);
        }
    };
    const auto unipolar = [&](RowKind kind) {
        shapeMoved(
            kind, [](double value, const auto& table) { return table[static_cast<std::size_t>(unitTableIndex(value))]; },
            [](float entry) { return std::array<double, 2> { entry, bipolarFromTable(entry) }; });
    };

    if (!held)
    {
        shapeMoved(
            bipolarRow,
            [](double value, const auto& table) {
                return table[static_cast<std::size_t>(unitTableIndex(0.5 * value + 0.5))];
            },
            [](float entry) { return std::array<double, 2> { bipolarFromTable(entry), bipolarFromTable(entry) }; });
        unipolar(unipolarRow);
        return moved;
    }

    unipolar(heldUnipolarRow);
    if (rows.count(noteRow) > 0)
    {
        const double value = sourceValues[sourceNote];
        if (!(value == rowShapes.values[sourceNote]))
        {
            rowShapes.values[sourceNote] = value;
            const double note = std::max(0.0, std::min(127.0, value));
            const float entry = evaluation.tables[sourceNote][static_cast<std::size_t>(
                std::min(static_cast<int>(note) + noteTableOffset, tableSize - 1))];
            if (bitsOf(entry) != rowShapes.entries[sourceNote])
            {
                moved |= rowBit(sourceNote);
                rowShapes.entries[sourceNote] = bitsOf(entry);
                rowShapes.reads[sourceNote] = { entry, entry };
            }
        }
    }
    if (rows.count(bendRow) > 0)
    {
        const double value = sourceValues[sourcePitchBend];
        if (!(value == rowShapes.values[sourcePitchBend]))
        {
            moved |= rowBit(sourcePitchBend);
            rowShapes.values[sourcePitchBend] = value;
            rowShapes.reads[sourcePitchBend] = { value, value };
        }
    }
    return moved;
}

std::uint32_t ModulationMatrix::notePassMoved(std::size_t which, std::uint32_t moved) noexcept
{
    // Rows moved since each pass last summed; the other pass reads them next.
    movedRows[0] |= moved;
    movedRows[1] |= moved;
    const std::uint32_t movedForPass = movedRows[which];
    movedRows[which] = 0;
    if (which == 1)
        leftOutMoved |= movedForPass; // for the sums a run leaves out, if any
    return movedForPass;
}

bool ModulationMatrix::step(int pass) noexcept
{
    const std::size_t which = pass == 0 ? 0 : 1;
    stepRandomSource();
    const std::uint32_t moved = notePassMoved(which, shapeRows(which, false));
    passChanged = sumPass(which, moved, which == 1 ? leftOutDestinations : 0);
    return passChanged;
}

bool ModulationMatrix::sumsLike(const ModulationMatrix& other) const noexcept
{
    return leftOutDestinations == other.leftOutDestinations && liveEvaluation->sumsLike(*other.liveEvaluation);
}

void ModulationMatrix::Together::begin(ModulationMatrix* const* list, int listed) noexcept
{
    count = static_cast<std::size_t>(std::max(0, std::min(listed, maximumTogether)));
    std::copy(list, list + count, matrices.begin());
    for (std::size_t k = 0; k < count; ++k)
        tables[k] = matrices[k]->liveEvaluation->tables.data();
    touchedRows = 0;
    lookedUpRows = 0;
    for (std::size_t row = 0; row < numSources; ++row)
        for (std::size_t k = 0; k < count; ++k)
        {
            const RowShapes& shapes = matrices[k]->rowShapes;
            shapedValues[row][k] = shapes.values[row];
            shapedEntries[row][k] = shapes.entries[row];
            reads[row][0][k] = shapes.reads[row][0];
            reads[row][1][k] = shapes.reads[row][1];
            shapedIndices[row][k] = -1; // none yet
        }
}

void ModulationMatrix::Together::end() noexcept
{
    // Back into each matrix's own shapes, as its shapeRows would have left them.
    for (std::size_t row = 0; row < numSources; ++row)
    {
        if ((touchedRows & rowBit(static_cast<int>(row))) == 0)
            continue;
        for (std::size_t k = 0; k < count; ++k)
        {
            RowShapes& shapes = matrices[k]->rowShapes;
            shapes.values[row] = shapedValues[row][k];
            shapes.entries[row] = shapedEntries[row][k];
            shapes.reads[row] = { reads[row][0][k], reads[row][1][k] };
        }
    }
    touchedRows = 0;
    count = 0;
}

void ModulationMatrix::Together::shapeRows(const std::int8_t* rows, std::size_t rowCount, bool bipolar,
                                           std::array<std::uint32_t, maximumTogether>& moved) noexcept
{
    // shapeRows's lookups, matrix by matrix, into the lanes until end. A row
    // is looked up again only when one of the matrices reads another index
    // of its table than at its last lookup here (the tables stand until
    // end); then in every matrix, for a row whose index holds reads the
    // same again.
    const std::size_t lanes = count;
    auto& [values, limited, indices, entries, entryBits] = lookUps;
    for (std::size_t r = 0; r < rowCount; ++r)
    {
        const auto row = static_cast<std::size_t>(rows[r]);
        for (std::size_t k = 0; k < lanes; ++k)
            values[k] = matrices[k]->sourceValues[row];
        // Values that all stand (a held sustain, a random step held) index
        // their tables as they did. A stepped LFO moves at every step, so
        // its rows are not compared.
        const std::uint32_t bit = rowBit(static_cast<int>(row));
        const bool lfoRow = row >= static_cast<std::size_t>(sourceLfo1) && row <= static_cast<std::size_t>(sourceLfo4);
        if (!lfoRow)
        {
            auto& lookedUp = lookedUpValues[row];
            if ((lookedUpRows & bit) != 0)
            {
                std::uint64_t differs = 0;
                for (std::size_t k = 0; k < lanes; ++k)
                    differs |= bitsOf(values[k]) ^ lookedUp[k];
                if (differs == 0)
                    continue;
            }
            for (std::size_t k = 0; k < lanes; ++k)
                lookedUp[k] = bitsOf(values[k]);
            lookedUpRows |= bit;
        }
        if (bipolar)
            for (std::size_t k = 0; k < lanes; ++k)
                limited[k] = unitLimited(0.5 * values[k] + 0.5);
        else
            for (std::size_t k = 0; k < lanes; ++k)
                limited[k] = unitLimited(values[k]);
        for (std::size_t k = 0; k < lanes; ++k)
            indices[k] = tableIndexOfLimited(limited[k]);
        auto& lastIndices = shapedIndices[row];
        int changed = 0;
        for (std::size_t k = 0; k < lanes; ++k)
        {
            changed |= indices[k] ^ lastIndices[k];
            lastIndices[k] = indices[k];
        }
        if (changed == 0)
            continue;
        for (std::size_t k = 0; k < lanes; ++k)
        {
            entries[k] = tables[k][row][static_cast<std::size_t>(indices[k])];
            entryBits[k] = bitsOf(entries[k]);
        }
        auto& read = reads[row];
        if (bipolar)
            for (std::size_t k = 0; k < lanes; ++k)
            {
                read[0][k] = bipolarFromTable(entries[k]);
                read[1][k] = read[0][k];
            }
        else
            for (std::size_t k = 0; k < lanes; ++k)
            {
                read[0][k] = entries[k];
                read[1][k] = bipolarFromTable(entries[k]);
            }
        auto& shaped = shapedEntries[row];
        for (std::size_t k = 0; k < lanes; ++k)
        {
            moved[k] |= entryBits[k] == shaped[k] ? 0u : bit;
            shaped[k] = entryBits[k];
        }
        auto& shapedValue = shapedValues[row];
        for (std::size_t k = 0; k < lanes; ++k)
            shapedValue[k] = values[k];
        touchedRows |= bit;
    }
}

bool ModulationMatrix::Together::step(int pass) noexcept
{
    if (count == 0)
        return false;
    const std::size_t which = pass == 0 ? 0 : 1;

    // A sum evaluated again from rows that did not move comes out as it
    // stands, so a sum is evaluated only when its rows moved for a matrix.
    const ModulationMatrix& first = *matrices[0];
    const Evaluation& evaluation = *first.liveEvaluation;
    for (std::size_t k = 0; k < count; ++k)
        matrices[k]->stepRandomSource();
    // The rows the matrices shape in the pass are the same for all.
    const Evaluation::RowList& rows = evaluation.movingRowsOf(which, first.inRun);
    std::array<std::uint32_t, maximumTogether> shaped {};
    shapeRows(rows.of(bipolarRow), rows.count(bipolarRow), true, shaped);
    shapeRows(rows.of(unipolarRow), rows.count(unipolarRow), false, shaped);
    std::uint32_t moved = 0;
    std::array<std::uint32_t, maximumTogether> movedFor {}; // each matrix's
    for (std::size_t k = 0; k < count; ++k)
    {
        movedFor[k] = matrices[k]->notePassMoved(which, shaped[k]);
        moved |= movedFor[k];
        matrices[k]->passChanged = false;
    }
    if (moved == 0)
        return false; // every sum stands
    const std::uint64_t skipped = which == 1 ? first.leftOutDestinations : 0;
    const auto* route = evaluation.activeRoutes[which].data();
    const auto* sums = evaluation.sums[which].data();
    // Each matrix's sum is its own chain of routes, as in sumPass; the
    // chains of the matrices run side by side, or, when the rows moved for
    // only a few of the matrices, one after the other for those alone (a
    // sum none of whose rows moved comes out as it stands).
    constexpr int fewMatrices = 4;
    std::array<double, maximumTogether> totals {};
    const std::size_t lanes = count;
    std::array<std::uint8_t, maximumTogether> changed {};
    const auto write = [this, &changed](std::size_t k, std::size_t destination, double total) {
        double& value = matrices[k]->destinationValues[destination];
        changed[k] |= bitsOf(value) != bitsOf(total) ? 1 : 0;
        value = total;
    };
    for (const auto* sum = sums, *end = sums + evaluation.activeSumCount[which]; sum != end; ++sum)
    {
        if (!sum->summedFor(moved, skipped))
        {
            route += sum->routeCount;
            continue;
        }
        const auto destination = static_cast<std::size_t>(sum->destination);
        std::uint32_t movedLanes = 0;
        for (std::size_t k = 0; k < lanes; ++k)
            movedLanes |= (movedFor[k] & sum->rows) != 0 ? 1u << k : 0u;
        if (__builtin_popcount(movedLanes) <= fewMatrices)
        {
            const auto* last = route + sum->routeCount;
            for (std::size_t k = 0; k < lanes; ++k)
            {
                if ((movedLanes >> k & 1u) == 0)
                    continue;
                double total = 0.0;
                for (const auto* r = route; r != last; ++r)
                    total = r->added(total, reads[static_cast<std::size_t>(r->row)][static_cast<std::size_t>(r->panning)][k]);
                write(k, destination, total);
            }
            route = last;
            continue;
        }
        std::fill(totals.begin(), totals.end(), 0.0);
        for (const auto* last = route + sum->routeCount; route != last; ++route)
        {
            const double* x = reads[static_cast<std::size_t>(route->row)][static_cast<std::size_t>(route->panning)].data();
            const auto routeStep = *route; // a copy: the lanes cannot write it
            for (std::size_t k = 0; k < lanes; ++k)
                totals[k] = routeStep.added(totals[k], x[k]);
        }
        for (std::size_t k = 0; k < lanes; ++k)
            write(k, destination, totals[k]);
    }
    bool anyChanged = false;
    for (std::size_t k = 0; k < lanes; ++k)
    {
        matrices[k]->passChanged = changed[k] != 0;
        anyChanged = anyChanged || changed[k] != 0;
    }
    return anyChanged;
}

bool ModulationMatrix::sumPass(std::size_t which, std::uint32_t moved, std::uint64_t skipped) noexcept
{
    // Each destination of the pass sums its routes from 0, in the order of
    // rows and routes; destinations that no route of the pass reaches stay
    // as they are: 0 for those nothing routes to, the other pass's results
    // for the others. Only the matrix writes the destinations it sums, so a
    // sum none of whose rows moved still holds.
    if (moved == 0)
        return false;
    const Evaluation& evaluation = *liveEvaluation;
    const auto* route = evaluation.activeRoutes[which].data();
    const auto* sums = evaluation.sums[which].data();
    bool changed = false;
    for (const auto* sum = sums, *end = sums + evaluation.activeSumCount[which]; sum != end; ++sum)
    {
        if (!sum->summedFor(moved, skipped))
        {
            route += sum->routeCount;
            continue;
        }
        double total = 0.0;
        for (const auto* last = route + sum->routeCount; route != last; ++route)
            total = route->added(total, *route->x);
        double& value = destinationValues[static_cast<std::size_t>(sum->destination)];
        changed = changed || bitsOf(value) != bitsOf(total);
        value = total;
    }
    return changed;
}

void ModulationMatrix::beginRun(std::uint64_t readAtEveryStep) noexcept
{
    inRun = true;
    // Called after a step: every sum is up to date.
    leftOutDestinations = ~readAtEveryStep;
    leftOutMoved = 0;
}

void ModulationMatrix::endRun() noexcept
{
    inRun = false;
    if (leftOutDestinations == 0)
        return;
    // Rows that only the left-out sums read may have moved since the last
    // pass 1 (an LFO brought up to date at the run's end, or every row when
    // the run left its passes out): shaped as that pass would shape them,
    // the sums come out as it would have left them.
    notePassMoved(1, shapeRows(1, false));
    sumPass(1, leftOutMoved, ~leftOutDestinations);
    leftOutDestinations = 0;
    leftOutMoved = 0;
}

} // namespace vost
