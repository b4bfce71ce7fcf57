#include "effects/WavetableLfo.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
    // Scales a table so that its largest value is 1.
    template <typename Table>
    void normalise (Table& table)
    {
        float largest = 0.0f;
        for (float v : table)
            largest = std::max (largest, v);
        if (largest > 0.0f)
            for (float& v : table)
                v /= largest;
    }
}

WavetableLfo::WavetableLfo()
{
    constexpr float twoPi = 6.28318530717958647692f;
    constexpr int half = tableSize / 2;
    constexpr int threeQuarters = 3 * quarterCycle;

    for (int k = 0; k < tableSize; ++k)
    {
        const float x = twoPi * (float) k / (float) tableSize;
        const float fk = (float) k;

        tables[sineTable][(size_t) k] = std::sin (x);
        tables[sawTable][(size_t) k] = k < half ? fk / half : (fk - (half - 1)) / half - 1.0f;
        tables[triangleTable][(size_t) k] = k < quarterCycle    ? fk / quarterCycle
                                            : k < threeQuarters ? 1.0f - (fk - quarterCycle) / quarterCycle
                                                                : (fk - threeQuarters) / quarterCycle - 1.0f;
        tables[squareTable][(size_t) k] = k < half ? 1.0f : -1.0f;

        tables[bandLimitedSawTable][(size_t) k] = std::sin (x) - std::sin (2 * x) / 2 + std::sin (3 * x) / 3
                                                  - std::sin (4 * x) / 4 + std::sin (5 * x) / 5;
        tables[bandLimitedTriangleTable][(size_t) k] =
            std::sin (x) - std::sin (3 * x) / 9 + std::sin (5 * x) / 25 - std::sin (7 * x) / 49;
        tables[bandLimitedSquareTable][(size_t) k] = std::sin (x) + std::sin (3 * x) / 3 + std::sin (5 * x) / 5;
    }

    // Entry 0 of every table but the square's is exactly 0.
    tables[sineTable][0] = 0.0f;
    for (int t = bandLimitedSawTable; t < numberOfTables; ++t)
        tables[(size_t) t][0] = 0.0f;

    normalise (tables[bandLimitedSawTable]);
    normalise (tables[bandLimitedTriangleTable]);
    normalise (tables[bandLimitedSquareTable]);
}

void WavetableLfo::prepare (int newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0f;
    quadraturePhase = (float) quarterCycle;
    updateIncrement();
}

void WavetableLfo::updateIncrement() noexcept
{
    increment = sampleRate > 0 ? rate * (float) tableSize / (float) sampleRate : 0.0f;

    // Less than one cycle per sample and never backwards, so one wrap per
    // step keeps the phases inside the table.
    if (! (increment >= 0.0f))
        increment = 0.0f;
    increment = std::min (increment, (float) (tableSize - 1));
}

const WavetableLfo::Table& WavetableLfo::currentTable() const noexcept
{
    switch (waveform)
    {
        case saw: return tables[bandLimited != 0 ? bandLimitedSawTable : sawTable];
        case triangle: return tables[bandLimited != 0 ? bandLimitedTriangleTable : triangleTable];
        case square: return tables[bandLimited != 0 ? bandLimitedSquareTable : squareTable];
        default: return tables[sineTable];
    }
}

namespace
{
    // Both phases of an LFO, one increment on per step, each wrapping once at
    // the table's end.
    struct WavetablePhases
    {
        float phase, quadraturePhase;

        void advance (float increment) noexcept
        {
            constexpr auto size = (float) WavetableLfo::tableSize;
            phase += increment;
            if (phase >= size)
                phase -= size;
            quadraturePhase += increment;
            if (quadraturePhase >= size)
                quadraturePhase -= size;
        }
    };
} // namespace

void WavetableLfo::getNextValues (float& first, float& second) noexcept
{
    if (! running)
    {
        first = second = 0.0f;
        return;
    }

    const Table& table = currentTable();
    const int i = (int) phase;
    const int j = (i + 1) & (tableSize - 1);
    const float fraction = phase - (float) i;
    first = shaped (table[(size_t) i] + (table[(size_t) j] - table[(size_t) i]) * fraction);

    const int qi = (int) quadraturePhase;
    const int qj = (qi + 1) & (tableSize - 1);
    second = shaped (table[(size_t) qi] + (table[(size_t) qj] - table[(size_t) qi]) * fraction);

    WavetablePhases phases { phase, quadraturePhase };
    phases.advance (increment);
    phase = phases.phase;
    quadraturePhase = phases.quadraturePhase;
}

void WavetableLfo::getNextValues (float* first, int numSteps) noexcept
{
    if (! running)
    {
        std::fill (first, first + numSteps, 0.0f);
        return;
    }

    // The phases first (a running sum, kept in a copy: first might alias
    // the members), then the table reads, which depend on nothing but their
    // own phase.
#if defined(__SSE2__)
    // Both phases side by side in one vector (the first in the low lane),
    // each step as WavetablePhases::advance takes it: a phase that reaches
    // the table's end loses the table's size, the other loses 0.
    const __m128 size = _mm_set1_ps ((float) tableSize);
    const __m128 step = _mm_set1_ps (increment);
    __m128 both = _mm_setr_ps (phase, quadraturePhase, 0.0f, 0.0f);
    for (int k = 0; k < numSteps; ++k)
    {
        first[k] = _mm_cvtss_f32 (both);
        both = _mm_add_ps (both, step);
        both = _mm_sub_ps (both, _mm_and_ps (_mm_cmpge_ps (both, size), size));
    }
    phase = _mm_cvtss_f32 (both);
    quadraturePhase = _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
#else
    WavetablePhases phases { phase, quadraturePhase };
    for (int k = 0; k < numSteps; ++k)
    {
        first[k] = phases.phase;
        phases.advance (increment);
    }
    phase = phases.phase;
    quadraturePhase = phases.quadraturePhase;
#endif
    const float* table = currentTable().data();
    for (int k = 0; k < numSteps; ++k)
    {
        const float at = first[k];
        const int i = (int) at;
        const int j = (i + 1) & (tableSize - 1);
        first[k] = shaped (table[i] + (table[j] - table[i]) * (at - (float) i));
    }
}

} // namespace vost
