#include "synth/modulation/Lfo.h"

#include "synth/modulation/CurveRendering.h"
#include "synth/modulation/ModulationMatrix.h"
#include "synth/modulation/ModulationRates.h"
#include "synth/modulation/ParameterListening.h"
#include "synth/params/ParameterConvention.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vost
{

namespace
{
constexpr float freqInterval = 1.0f / 128.0f;

enum ParameterSlot
{
    freqId,
    freqSyncId,
    syncId,
    resetId
};

#if defined(__SSE2__)
// positions[k] += increments[k], additions times over, for four or eight
// lanes held in registers for the whole stretch.
template <int pairs>
inline void addRepeatedly(double* positions, const double* increments, int additions) noexcept
{
    __m128d p[pairs], d[pairs];
    for (int j = 0; j < pairs; ++j)
    {
        p[j] = _mm_loadu_pd(positions + 2 * j);
        d[j] = _mm_loadu_pd(increments + 2 * j);
    }
    int step = 0;
    for (; step + 2 <= additions; step += 2)
    {
        for (int j = 0; j < pairs; ++j)
            p[j] = _mm_add_pd(p[j], d[j]);
        for (int j = 0; j < pairs; ++j)
            p[j] = _mm_add_pd(p[j], d[j]);
    }
    if (step < additions)
        for (int j = 0; j < pairs; ++j)
            p[j] = _mm_add_pd(p[j], d[j]);
    for (int j = 0; j < pairs; ++j)
        _mm_storeu_pd(positions + 2 * j, p[j]);
}
#endif

// positions[k] += increments[k], additions times over, for lanes (a
// multiple of four) in groups that stay in registers.
void addRepeatedly(double* positions, const double* increments, std::size_t lanes, int additions) noexcept
{
#if defined(__SSE2__)
    std::size_t k = 0;
    for (; k + 8 <= lanes; k += 8)
        addRepeatedly<4>(positions + k, increments + k, additions);
    if (k < lanes)
        addRepeatedly<2>(positions + k, increments + k, additions);
#else
    for (std::size_t k = 0; k < lanes; ++k)
        for (int step = 0; step < additions; ++step)
            positions[k] += increments[k];
#endif
}
} // namespace

Lfo::Lfo(int index)
    : lfoIndex(index), curve(defaultCurve())
{
}

Lfo::~Lfo()
{
    if (parameters != nullptr)
        for (const auto& id : ids)
            parameters->removeParameterListener(id, this);
}

Lfo::Curve Lfo::defaultCurve()
{
    return { { 0.5f, 1.0f, 2.0f, 97.0f },
             { 1.0f, 0.5f, -2.0f, 110.0f },
             { 0.5f, 0.0f, 2.0f, 106.0f },
             { 0.0f, 0.5f, -2.0f, 97.0f } };
}

void Lfo::init_parameters(juce::AudioProcessorValueTreeState* tree, MidiControllerMap&, MidiControllerMap&,
                          const juce::String& prefix, int)
{
    parameters = tree;
    ids = { prefix + " freq", prefix + " freq sync", prefix + " sync", prefix + " reset" };
    createParameter(*tree, { ids[freqId], prefix + " Rate", "Hz",
                             juce::NormalisableRange<float>(0.0f, 1.0f, freqInterval), 0.5f,
                             exponentialRateConversion(), false, true });
    createParameter(*tree, { ids[freqSyncId], prefix + " Rate Sync", {}, choiceRange(lfoSyncNames), 0.0f,
                             choiceConversion(lfoSyncNames), false, true });
    createParameter(*tree, { ids[syncId], prefix + " Sync", {}, choiceRange(offOnNames), 0.0f,
                             choiceConversion(offOnNames), false, true });
    createParameter(*tree, { ids[resetId], prefix + " Reset", {}, choiceRange(offOnNames), 0.0f,
                             choiceConversion(offOnNames), false, true });
    for (const auto& id : ids)
        listenFromCurrentValue(*tree, id, *this);
}

void Lfo::parameterChanged(const juce::String& parameterId, float newValue)
{
    if (parameterId == ids[freqId])
        freq.store(newValue, std::memory_order_relaxed);
    else if (parameterId == ids[freqSyncId])
        syncIndex.store(newValue, std::memory_order_relaxed);
    else if (parameterId == ids[syncId])
        sync.store(newValue >= 0.5f, std::memory_order_relaxed);
    else if (parameterId == ids[resetId])
    {
        resetOnNote.store(newValue >= 0.5f, std::memory_order_relaxed);
        return;
    }
    else
        return;
    settingsVersion.fetch_add(1, std::memory_order_release);
}

void Lfo::refreshRate() noexcept
{
    appliedSettingsVersion = settingsVersion.load(std::memory_order_acquire);
    if (sync.load(std::memory_order_relaxed))
        rate = syncedRate(syncIndex.load(std::memory_order_relaxed), tempo);
    else
        rate = freeRunningRate(static_cast<float>(freq.load(std::memory_order_relaxed)));
}

void Lfo::setBpm(double beatsPerMinute)
{
    tempo = beatsPerMinute;
    refreshRate();
}

Lfo::SharedTable Lfo::renderTable(const Curve& stretched, int length)
{
    // The sixteen voices' LFO n play the same curve: one table, read by all,
    // keeps the tables of a whole voice bank in the cache while they render.
    // Tables are immutable, so sharing them (also between plug-in instances)
    // changes nothing but memory. Entries expire with their last user.
    struct Entry
    {
        Curve curve;
        std::weak_ptr<const Table> table;
    };
    static std::mutex mutex;
    static std::vector<Entry> entries;

    const auto sameCurve = [&stretched](const Curve& other) {
        return std::equal(stretched.begin(), stretched.end(), other.begin(), other.end(),
                          [](const SegmentDescriptor& a, const SegmentDescriptor& b) {
                              return a.initialValue == b.initialValue && a.finalValue == b.finalValue
                                  && a.curvature == b.curvature && a.lengthSamples == b.lengthSamples;
                          });
    };
    const std::lock_guard<std::mutex> hold(mutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.table.expired(); }),
                  entries.end());
    for (const auto& entry : entries)
        if (sameCurve(entry.curve))
            if (auto shared = entry.table.lock(); shared != nullptr && shared->length == length)
                return shared;

    auto rendered = std::make_shared<Table>();
    rendered->length = length;
    rendered->values.resize(static_cast<std::size_t>(length) + 1);
    renderCurve(stretched, rendered->values.data(), length);
    rendered->values[static_cast<std::size_t>(length)] = rendered->values.front();
    entries.push_back({ stretched, rendered });
    return rendered;
}

void Lfo::prepare(double sampleRate)
{
    const int length = std::max(1, static_cast<int>(sampleRate));
    Curve stretched;
    std::uint64_t version = 0;
    SharedTable stale;
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        tableLength = length;
        stretched = curve;
        version = curveVersion;
        // A table rendered for the old length must not be taken.
        stale = std::move(pendingTable);
        tablePending.store(false, std::memory_order_relaxed);
    }
    stretchCurveLengths(stretched, length);
    table = renderTable(stretched, length);
    takeTableEntries();
    {
        // A curve set meanwhile was rendered for the new length and waits in
        // the pending slot; it stands.
        const juce::SpinLock::ScopedLockType hold(lock);
        if (version == curveVersion)
            curve.swap(stretched);
    }
    phase = 0.0;
    refreshRate();
}

bool Lfo::setCurve(const Curve& given)
{
    if (!canStretchCurve(given))
        return false;
    // Rendered off the lock; a prepare for another sample rate in between
    // makes the table useless, so render again for the new length.
    for (;;)
    {
        int length = 0;
        {
            const juce::SpinLock::ScopedLockType hold(lock);
            length = tableLength;
        }
        Curve stretched = given;
        SharedTable rendered;
        if (length > 0)
        {
            stretchCurveLengths(stretched, length);
            rendered = renderTable(stretched, length);
        }
        const juce::SpinLock::ScopedLockType hold(lock);
        if (length != tableLength)
            continue;
        curve.swap(stretched);
        ++curveVersion;
        if (rendered != nullptr)
        {
            pendingTable.swap(rendered);
            tablePending.store(true, std::memory_order_release);
        }
        return true;
    }
}

Lfo::Curve Lfo::getCurve() const
{
    const juce::SpinLock::ScopedLockType hold(lock);
    return curve;
}

void Lfo::takePendingTable() noexcept
{
    if (!lock.tryEnter())
        return; // a new table is being handed over: read the current one and try again next sample
    if (pendingTable != nullptr && table != nullptr && pendingTable->length == table->length)
    {
        table.swap(pendingTable); // the old table is freed by the next setCurve or prepare
        takeTableEntries();
    }
    tablePending.store(false, std::memory_order_relaxed);
    lock.exit();
}

void Lfo::noteOn()
{
    if (resetOnNote.load(std::memory_order_relaxed))
        phase = 0.0;
}

void Lfo::resetPhase()
{
    phase = 0.0;
}

void Lfo::beginBlock() noexcept
{
    if (tablePending.load(std::memory_order_acquire))
        takePendingTable();
    if (settingsVersion.load(std::memory_order_relaxed) != appliedSettingsVersion)
        refreshRate();

    rateAmount = matrix != nullptr && rateDestination != destinationNone
                   ? &matrix->destinationValues[static_cast<std::size_t>(rateDestination)]
                   : nullptr;
    output = matrix != nullptr ? &matrix->sourceValues[static_cast<std::size_t>(sourceSlot)] : &unconnectedOutput;
}

void Lfo::coastTogether(Lfo* const* lfos, std::uint32_t lfoCount, int count) noexcept
{
    if (count <= 0)
        return;

    // The phases in lanes side by side, so that their additions do not wait
    // for one another. Mostly no phase reaches the end of its cycle within
    // the stretch: those lanes are plain additions, the same ones advanced()
    // makes (the margin covers the additions' rounding many times over); the
    // others advance as step() advances them. Unused lanes turn over a
    // phase of their own.
    struct Lanes // filled up to count (and the group of four it ends in)
    {
        std::array<Lfo*, maxCoasting> lfos;
        std::array<double, maxCoasting> positions;
        std::array<double, maxCoasting> increments;
        std::array<double, maxCoasting> lengths;
        std::size_t count = 0;
    };
    Lanes plain, wrapping;
    const int additions = count - 1;
    for (std::uint32_t i = 0; i < std::min(lfoCount, maxCoasting); ++i)
    {
        Lfo* lfo = lfos[i];
        if (lfo->values == nullptr)
            continue;
        lfo->followRateAmount();
        const double position = lfo->phase;
        const double increment = lfo->rate + lfo->rateBoost;
        const double reach = position + increment * static_cast<double>(additions);
        const bool wraps = !(position >= 0.0 && increment >= 0.0 && reach < lfo->length * (1.0 - 1.0e-9));
        Lanes& lanes = wraps ? wrapping : plain;
        const std::size_t k = lanes.count++;
        lanes.lfos[k] = lfo;
        lanes.positions[k] = position;
        lanes.increments[k] = increment;
        lanes.lengths[k] = lfo->length;
    }

    // Whole groups of four lanes, for the compiler's vectors.
    const auto rounded = [](std::size_t n) { return (n + 3) & ~std::size_t { 3 }; };
    for (auto* lanes : { &plain, &wrapping })
        for (std::size_t k = lanes->count; k < rounded(lanes->count); ++k)
        {
            lanes->positions[k] = 0.0;
            lanes->increments[k] = 0.0;
            lanes->lengths[k] = 1.0;
        }
    addRepeatedly(plain.positions.data(), plain.increments.data(), rounded(plain.count), additions);
    if (wrapping.count > 0)
    {
        const std::size_t n = rounded(wrapping.count);
        auto& positions = wrapping.positions;
        for (int step = 0; step < additions; ++step)
            for (std::size_t k = 0; k < n; ++k)
                positions[k] = advanced(positions[k], wrapping.increments[k], wrapping.lengths[k]);
    }

    for (const auto* lanes : { &plain, &wrapping })
        for (std::size_t k = 0; k < lanes->count; ++k)
        {
            Lfo& lfo = *lanes->lfos[k];
            const float value = lfo.valueAt(lanes->positions[k]);
            lfo.phase = advanced(lanes->positions[k], lanes->increments[k], lanes->lengths[k]);
            *lfo.output = value;
        }
}

void Lfo::Together::begin(Lfo* const* list, int listed) noexcept
{
    static constexpr double noRateAmount = 0.0;
    count = 0;
    for (int i = 0; i < std::min(listed, maximumTogether); ++i)
    {
        Lfo* lfo = list[i];
        if (lfo->values == nullptr)
            continue;
        const std::size_t k = count++;
        lfos[k] = lfo;
        phases[k] = lfo->phase;
        lengths[k] = lfo->length;
        tables[k] = lfo->values;
        outputs[k] = lfo->output;
        rateAmounts[k] = lfo->rateAmount != nullptr ? lfo->rateAmount : &noRateAmount;
        lastAmounts[k] = lfo->rateAmount != nullptr ? lfo->lastRateAmount : noRateAmount;
        increments[k] = lfo->rate + lfo->rateBoost;
    }
}

void Lfo::Together::step() noexcept
{
    const std::size_t lanes = count;
    // A rate amount that moved (rarely: the rows' tables move it in steps)
    // brings its LFO's boost up to date, as step() would.
    bool amountsMoved = false;
    for (std::size_t k = 0; k < lanes; ++k)
        amountsMoved |= *rateAmounts[k] != lastAmounts[k];
    if (amountsMoved)
        for (std::size_t k = 0; k < lanes; ++k)
        {
            const double amount = *rateAmounts[k];
            if (amount == lastAmounts[k])
                continue;
            Lfo& lfo = *lfos[k];
            lfo.takeRateAmount(amount);
            lastAmounts[k] = amount;
            increments[k] = lfo.rate + lfo.rateBoost;
        }

    // valueAt and advanced, a step at a time across the lanes.
    for (std::size_t k = 0; k < lanes; ++k)
    {
        indices[k] = indexAt(phases[k]);
        fractions[k] = fractionAt(phases[k], indices[k]);
    }
    for (std::size_t k = 0; k < lanes; ++k)
    {
        lows[k] = tables[k][indices[k]];
        highs[k] = tables[k][indices[k] + 1];
    }
    for (std::size_t k = 0; k < lanes; ++k)
        steppedValues[k] = valueBetween(lows[k], highs[k], fractions[k]);
    for (std::size_t k = 0; k < lanes; ++k)
        phases[k] = advanced(phases[k], increments[k], lengths[k]);
    for (std::size_t k = 0; k < lanes; ++k)
        *outputs[k] = steppedValues[k];
}

void Lfo::Together::end() noexcept
{
    for (std::size_t k = 0; k < count; ++k)
        lfos[k]->phase = phases[k];
    count = 0;
}

void Lfo::takeRateAmount(double amount) noexcept
{
    lastRateAmount = amount;
    rateBoost = rateModulationBoost(static_cast<float>(amount));
}

} // namespace vost
