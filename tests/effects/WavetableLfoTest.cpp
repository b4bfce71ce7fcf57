// The chorus's table LFO: blocks of steps, alone or two LFOs together, give
// the values of single steps bit for bit.

#include "effects/WavetableLfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using vost::WavetableLfo;

// One LFO's setup as plain values, so that the same LFO can be built afresh for each block size
// and for the reference.
struct Settings
{
    float rate;        // Hz
    int32_t waveform;
    int32_t bandLimited;
    int32_t unipolar;
    bool invert;
    bool running;
    int stepsAhead; // single steps taken before the comparison starts
};

WavetableLfo makeLfo (const Settings& settings)
{
    WavetableLfo lfo;
    lfo.rate = settings.rate;
    lfo.waveform = settings.waveform;
    lfo.bandLimited = settings.bandLimited;
    lfo.unipolar = settings.unipolar;
    lfo.invert = settings.invert;
    lfo.prepare (48000);
    // Set after prepare, so the value from the settings is the one that holds, whatever prepare
    // leaves there.
    lfo.running = settings.running;
    // Moves the phase on, so that a pair can start with its two LFOs at different places.
    for (int k = 0; k < settings.stepsAhead; ++k)
    {
        float first = 0.0f, second = 0.0f;
        lfo.getNextValues (first, second);
    }
    return lfo;
}

// Each step's first value as single steps give it.
std::vector<float> singleSteps (WavetableLfo lfo, size_t length)
{
    // The LFO came in by value, so stepping it here leaves the caller's own where it was.
    std::vector<float> values (length);
    for (float& value : values)
    {
        float second = 0.0f;
        lfo.getNextValues (value, second);
    }
    return values;
}

// Bit for bit: a zero's sign counts.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The sizes are compared first, since memcmp reads as many bytes from b as a holds.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (WavetableLfo, BlocksAloneAndInPairsGiveTheValuesOfSingleSteps)
{
    // 311 Hz steps 6.63 entries a sample, so the phases cross the table's end
    // (its last entry read against its first) many times.
    const Settings chorusLeft { 311.0f, WavetableLfo::sine, 0, 1, false, true, 0 };
    struct Case
    {
        const char* name;
        Settings a, b;
    };
    // The pairs differ in one or more of phase, rate, table, polarity and running state, and
    // either one may be stopped. At 311 Hz, 3000 steps are 3000 * 311 / 48000 = 19.4 cycles, while
    // at 0.7 Hz the phase covers only about 0.04 of one.
    const Case cases[] = {
        { "the chorus's pair", chorusLeft, { 311.0f, WavetableLfo::sine, 0, 1, true, true, 0 } },
        { "the same LFO twice", chorusLeft, chorusLeft },
        { "one a step ahead", chorusLeft, { 311.0f, WavetableLfo::sine, 0, 1, true, true, 1 } },
        { "another rate", chorusLeft, { 0.7f, WavetableLfo::sine, 0, 1, true, true, 0 } },
        { "another table", chorusLeft, { 311.0f, WavetableLfo::saw, 0, 1, false, true, 0 } },
        { "band-limited", { 311.0f, WavetableLfo::square, 0, 0, false, true, 0 },
          { 311.0f, WavetableLfo::square, 1, 0, false, true, 0 } },
        { "bipolar beside unipolar", chorusLeft, { 311.0f, WavetableLfo::sine, 0, 0, true, true, 0 } },
        { "the second stopped", chorusLeft, { 311.0f, WavetableLfo::sine, 0, 1, false, false, 0 } },
        { "the first stopped", { 311.0f, WavetableLfo::sine, 0, 1, false, false, 0 }, chorusLeft },
        { "a square's jump", { 311.0f, WavetableLfo::square, 0, 1, false, true, 0 },
          { 311.0f, WavetableLfo::square, 0, 1, true, true, 0 } },
    };
    const size_t length = 3000;
    for (const Case& c : cases)
    {
        const auto expectedA = singleSteps (makeLfo (c.a), length);
        const auto expectedB = singleSteps (makeLfo (c.b), length);
        // 2 and 3 divide 3000 evenly; 97 and 128 leave shorter last blocks of 90 and 56 steps.
        for (const int blockSize : { 2, 3, 97, 128 })
        {
            // Built anew for each block size so that all start from the same phase. The third
            // repeats the first one's settings but runs alone, which tells a fault of the pair
            // step from one of the block step.
            auto a = makeLfo (c.a), b = makeLfo (c.b), alone = makeLfo (c.a);
            std::vector<float> pairedA (length), pairedB (length), aloneA (length);
            for (size_t start = 0; start < length; start += (size_t) blockSize)
            {
                const int n = (int) std::min ((size_t) blockSize, length - start);
                WavetableLfo::getNextValues (a, pairedA.data() + start, b, pairedB.data() + start, n);
                alone.getNextValues (aloneA.data() + start, n);
            }
            EXPECT_TRUE (sameBits (pairedA, expectedA)) << c.name << ", blocks of " << blockSize;
            EXPECT_TRUE (sameBits (pairedB, expectedB)) << c.name << ", blocks of " << blockSize;
            EXPECT_TRUE (sameBits (aloneA, expectedA)) << c.name << ", blocks of " << blockSize;
            // Both phases go on from where single steps leave them.
            for (auto* lfo : { &a, &b })
            {
                const Settings& settings = lfo == &a ? c.a : c.b;
                // Takes the same 3000 steps singly, then one more beside the LFO that ran in
                // blocks. A phase that ended even slightly off would show in that step.
                auto reference = makeLfo (settings);
                for (size_t k = 0; k < length; ++k)
                {
                    float first = 0.0f, second = 0.0f;
                    reference.getNextValues (first, second);
                }
                float expected[2], got[2];
                // The blocks return only each step's first value, so the second one is compared
                // here.
                reference.getNextValues (expected[0], expected[1]);
                lfo->getNextValues (got[0], got[1]);
                EXPECT_EQ (std::memcmp (expected, got, sizeof (got)), 0) << c.name << ", blocks of " << blockSize;
            }
        }
    }
}

} // namespace
