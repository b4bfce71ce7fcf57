/*
 * Fills seven one-cycle tables at construction and reads them at phases a quarter cycle apart. A
 * step interpolates in the table, inverts and maps the value as set, then moves both phases on by
 * increment. The block versions do this in passes over the output buffer: phases, table values,
 * shaping. They return no second output but still advance its phase, so single steps and blocks
 * can be mixed. A new rate counts only after updateIncrement, whereas the waveform and shaping
 * fields are read at each call. While running is false the outputs are 0 and the phases stand
 * still.
 */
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
        // Rises from 0 to 511/512 at entry 511, jumps to -511/512 at entry 512 and climbs back to
        // 0 at entry 1023.
        tables[sawTable][(size_t) k] = k < half ? fk / half : (fk - (half - 1)) / half - 1.0f;
        // Through 0, 1, 0 and -1 at entries 0, 256, 512 and 768; the last entry is -1/256, one
        // step short of the next cycle's 0.
        tables[triangleTable][(size_t) k] = k < quarterCycle    ? fk / quarterCycle
                                            : k < threeQuarters ? 1.0f - (fk - quarterCycle) / quarterCycle
                                                                : (fk - threeQuarters) / quarterCycle - 1.0f;
        tables[squareTable][(size_t) k] = k < half ? 1.0f : -1.0f;

        // The first five harmonics at 1/n. The alternating signs put the steep fall at half a
        // cycle, where sawTable has its jump.
        tables[bandLimitedSawTable][(size_t) k] = std::sin (x) - std::sin (2 * x) / 2 + std::sin (3 * x) / 3
                                                  - std::sin (4 * x) / 4 + std::sin (5 * x) / 5;
        // Odd harmonics at 1/n squared. With these signs they all peak together at the quarter
        // cycle, as triangleTable does, adding up to about 1.17 before scaling.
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

    // Copied last, so the extra entry matches the final entry 0. readTable relies on it as the
    // successor of entry 1023.
    for (Table& table : tables)
        table[tableSize] = table[0];
}

void WavetableLfo::prepare (int newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0f;
    // A quarter cycle is 256 whole entries, so both phases have the same fraction, rounding aside;
    // getNextValues uses the first one's for both.
    quadraturePhase = (float) quarterCycle;
    updateIncrement();
}

void WavetableLfo::updateIncrement() noexcept
{
    // At 2 Hz and 48000 samples per second this is 2 * 1024 / 48000, about 0.0427 entries, or
    // 24000 samples a cycle. Without a sample rate the phases stand still.
    increment = sampleRate > 0 ? rate * (float) tableSize / (float) sampleRate : 0.0f;

    // Less than one cycle per sample and never backwards, so one wrap per
    // step keeps the phases inside the table.
    if (! (increment >= 0.0f))
        increment = 0.0f;
    // The negated test above also turns a not-a-number into 0. With the cap, a phase of 1023.5
    // goes to 2046.5 at most, and one subtraction brings it back to 1022.5.
    increment = std::min (increment, (float) (tableSize - 1));
}

// The sine has a single table, so bandLimited makes no difference to it. The block versions ask
// once per call, so a waveform holds for a whole block.
WavetableLfo::TableIndex WavetableLfo::currentTableIndex() const noexcept
{
    switch (waveform)
    {
        case saw: return bandLimited != 0 ? bandLimitedSawTable : sawTable;
        case triangle: return bandLimited != 0 ? bandLimitedTriangleTable : triangleTable;
        case square: return bandLimited != 0 ? bandLimitedSquareTable : squareTable;
        default: return sineTable;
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
            // Comparing with >= sends a phase of exactly 1024 to 0, so its whole part never
            // exceeds 1023, the last entry with a successor.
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
    // tableSize is a power of two, so the mask turns 1024 into 0: entry 1023 is interpolated
    // towards entry 0.
    const int j = (i + 1) & (tableSize - 1);
    const float fraction = phase - (float) i;
    first = shaped (table[(size_t) i] + (table[(size_t) j] - table[(size_t) i]) * fraction);

    const int qi = (int) quadraturePhase;
    const int qj = (qi + 1) & (tableSize - 1);
    second = shaped (table[(size_t) qi] + (table[(size_t) qj] - table[(size_t) qi]) * fraction);

    // The phases move after the reading, so the first step after prepare reads entries 0 and 256.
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
    // The buffer holds the phases, then the table values, then the shaped output; each pass reads
    // an element before overwriting it.
    stepPhases (first, numSteps);
    readTable (currentTable().data(), first, first, numSteps);
    shapeAll (first, first, numSteps);
}

void WavetableLfo::getNextValues (WavetableLfo& a, float* aFirst, WavetableLfo& b, float* bFirst,
                                  int numSteps) noexcept
{
    // Two stopped LFOs can also satisfy movesAs, so running is tested by itself; their own calls
    // then write the zeros.
    if (! a.running || ! a.movesAs (b))
    {
        a.getNextValues (aFirst, numSteps);
        b.getNextValues (bFirst, numSteps);
        return;
    }
    a.stepPhases (aFirst, numSteps);
    // Equal phases and increments before the block mean equal phases after it, so b can take over
    // a's without stepping.
    b.phase = a.phase;
    b.quadraturePhase = a.quadraturePhase;
    readTable (a.currentTable().data(), aFirst, aFirst, numSteps);
    // b must be shaped first, while aFirst still holds the raw table values. For a raw 0.5, both
    // unipolar and b inverted, b gets 0.25 and a 0.75; in the other order b would get 0.125.
    b.shapeAll (aFirst, bFirst, numSteps);
    a.shapeAll (aFirst, aFirst, numSteps);
}

bool WavetableLfo::movesAs (const WavetableLfo& b) const noexcept
{
    // Exact comparison is intended: phases that differ at all would read different values.
    // Inversion and unipolar mapping are left out because shapeAll applies them for each LFO.
    return running == b.running && phase == b.phase && quadraturePhase == b.quadraturePhase
           && increment == b.increment && currentTableIndex() == b.currentTableIndex();
}

void WavetableLfo::stepPhases (float* phases, int numSteps) noexcept
{
    // A running sum, kept in a copy: phases might alias the members.
#if defined(__SSE2__)
    // Both phases side by side in one vector (the first in the low lane),
    // each step as WavetablePhases::advance takes it: a phase that reaches
    // the table's end loses the table's size, the other loses 0.
    const __m128 size = _mm_set1_ps ((float) tableSize);
    const __m128 step = _mm_set1_ps (increment);
    __m128 both = _mm_setr_ps (phase, quadraturePhase, 0.0f, 0.0f);
    for (int k = 0; k < numSteps; ++k)
    {
        phases[k] = _mm_cvtss_f32 (both);
        both = _mm_add_ps (both, step);
        // The comparison gives all ones or all zeros per lane, so the AND yields 1024 or 0:
        // 1024.25 becomes 0.25, while 300 stays. The two upper lanes step along but are not read.
        both = _mm_sub_ps (both, _mm_and_ps (_mm_cmpge_ps (both, size), size));
    }
    phase = _mm_cvtss_f32 (both);
    // The shuffle brings lane 1, the quadrature phase, down to the lane that can be extracted.
    quadraturePhase = _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
#else
    WavetablePhases both { phase, quadraturePhase };
    for (int k = 0; k < numSteps; ++k)
    {
        phases[k] = both.phase;
        both.advance (increment);
    }
    phase = both.phase;
    quadraturePhase = both.quadraturePhase;
#endif
}

void WavetableLfo::readTable (const float* table, const float* phases, float* values, int numSteps) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    // Four steps at a time: each entry and its successor in one 8-byte load,
    // [e0 n0 e1 n1] and [e2 n2 e3 n3].
    for (; k + 4 <= numSteps; k += 4)
    {
        const __m128 at = _mm_loadu_ps (phases + k);
        // Truncation equals rounding down here, as phases are never negative.
        const __m128i entries = _mm_cvttps_epi32 (at);
        const __m128 fraction = _mm_sub_ps (at, _mm_cvtepi32_ps (entries));
        alignas (16) int32_t i[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (i), entries);
        const auto pair = [table] (int32_t entry) {
            // Entry 1023 loads itself and the extra entry 1024, so the 8 bytes stay inside the
            // table.
            return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + entry));
        };
        const __m128 low = _mm_castsi128_ps (_mm_unpacklo_epi64 (pair (i[0]), pair (i[1])));
        const __m128 high = _mm_castsi128_ps (_mm_unpacklo_epi64 (pair (i[2]), pair (i[3])));
        // Lanes 0 and 2 of each half are the entries, lanes 1 and 3 their successors.
        const __m128 here = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 next = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
        // The four phases were loaded before this store, which is what lets values be the same
        // buffer as phases.
        _mm_storeu_ps (values + k, _mm_add_ps (here, _mm_mul_ps (_mm_sub_ps (next, here), fraction)));
    }
#endif
    // Takes what the vector loop leaves, 2 of 10 steps for example, or all steps without SSE2.
    for (; k < numSteps; ++k)
    {
        const float at = phases[k];
        const int i = (int) at;
        values[k] = table[i] + (table[i + 1] - table[i]) * (at - (float) i);
    }
}

// Inversion comes before the mapping, so a raw 1 becomes 0 when both are on. With neither, the
// values are copied only if the buffers differ.
void WavetableLfo::shapeAll (const float* values, float* shapedValues, int numSteps) const noexcept
{
    // One pass for each of shaped's four cases.
    if (unipolar == 1 && invert)
        for (int k = 0; k < numSteps; ++k)
            shapedValues[k] = -values[k] * 0.5f + 0.5f;
    else if (unipolar == 1)
        for (int k = 0; k < numSteps; ++k)
            shapedValues[k] = values[k] * 0.5f + 0.5f;
    else if (invert)
        for (int k = 0; k < numSteps; ++k)
            shapedValues[k] = -values[k];
    else if (shapedValues != values)
        std::copy (values, values + numSteps, shapedValues);
}

} // namespace vost
