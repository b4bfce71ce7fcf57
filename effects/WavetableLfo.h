#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vost
{

// A table-reading LFO with a second output a quarter cycle ahead. The chorus
// runs two of them (the right one inverted) on the sine table, unipolar.
//
// Built on the message thread (the tables are filled in the constructor);
// prepare and every step run on the audio thread.
class WavetableLfo
{
public:
    static constexpr int tableSize = 1024;
    static constexpr int quarterCycle = tableSize / 4;

    enum Waveform
    {
        sine = 0,
        saw = 1,
        triangle = 2,
        square = 3
    };

    WavetableLfo();

    // Starts both phases (the second a quarter cycle ahead) and sets the
    // increment from rate; the LFO runs from here on.
    void prepare (int newSampleRate) noexcept;
    // Table entries per sample from rate (Hz) and the sample rate.
    void updateIncrement() noexcept;
    // One step: the value at the phase and at the quarter-cycle phase, linearly
    // interpolated. A stopped LFO gives 0 and 0 and does not advance.
    void getNextValues (float& first, float& second) noexcept;
    // numSteps steps (each as getNextValues) keeping only the first output.
    void getNextValues (float* first, int numSteps) noexcept;
    // numSteps steps of two LFOs, each keeping only its first output, as
    // each one's getNextValues (float*, int) gives them. Two that run at the
    // same phases and increment on the same table (the chorus's pair, one
    // of them inverted) step and read the table once. aFirst and bFirst
    // must not overlap.
    static void getNextValues (WavetableLfo& a, float* aFirst, WavetableLfo& b, float* bFirst, int numSteps) noexcept;

    float getPhase() const noexcept { return phase; }
    float getIncrement() const noexcept { return increment; }

    float rate = 0.0f;       // Hz
    int32_t waveform = sine; // any value outside 0 .. 3 reads the sine
    int32_t bandLimited = 0; // non-zero: the band-limited tables for waveforms 1 .. 3
    int32_t unipolar = 0;    // 1: outputs mapped from -1 .. 1 to 0 .. 1
    bool invert = false;     // negates both outputs
    bool running = false;

private:
    // One entry more than a cycle: the last repeats the first, so that an
    // entry's successor always follows it.
    using Table = std::array<float, tableSize + 1>;
    enum TableIndex
    {
        sineTable,
        sawTable,
        triangleTable,
        squareTable,
        bandLimitedSawTable,
        bandLimitedTriangleTable,
        bandLimitedSquareTable,
        numberOfTables
    };

    TableIndex currentTableIndex() const noexcept;
    const Table& currentTable() const noexcept { return tables[(std::size_t) currentTableIndex()]; }
    // Whether b steps and reads exactly as this LFO does, its shaping aside
    // (every LFO fills its tables alike).
    bool movesAs (const WavetableLfo& b) const noexcept;
    // Advances the phases numSteps times, putting each step's phase (before
    // the step) into phases.
    void stepPhases (float* phases, int numSteps) noexcept;
    // The table values at the phases, linearly interpolated (phases may be
    // values).
    static void readTable (const float* table, const float* phases, float* values, int numSteps) noexcept;
    // shaped for numSteps values (values may be shapedValues).
    void shapeAll (const float* values, float* shapedValues, int numSteps) const noexcept;
    // A table value inverted and mapped as the settings say.
    float shaped (float value) const noexcept
    {
        value = invert ? -value : value;
        return unipolar == 1 ? value * 0.5f + 0.5f : value;
    }

    int32_t sampleRate = 0;
    std::array<Table, numberOfTables> tables;
    float phase = 0.0f;           // table entries, 0 up to 1024
    float quadraturePhase = 0.0f; // a quarter cycle ahead of phase
    float increment = 0.0f;       // table entries per sample
};

} // namespace vost
