// Seeded mutation run over Scala texts: whatever the bytes, reading a scale
// and building a tuning from it either succeed or throw TuningError. Run
// under the sanitizer build this also proves no read out of bounds.
// VESSIK_FUZZ_ITERATIONS raises the count (default a short run for CI).

#include "synth/params/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
using namespace Tunings;

const std::string seeds[] = {
    "! equal\n!\n12 tone\n 12\n!\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n",
    "pythagorean\r\n7\r\n9/8\r\n81/64\r\n4/3\r\n3/2\r\n27/16\r\n243/128\r\n2/1",
    "! c\rquarter\r4\r\r! gap\r 25.0 cents\r50.\r75.5\r3\r",
};

// Characters the reader treats specially, plus plain noise.
const char interesting[] = { '\n', '\r', '!', '/', '.', '-', '+', ' ', '0', '9', 'e', '\0', '\xff' };

std::string mutate (std::string text, std::mt19937& random)
{
    std::uniform_int_distribution<int> operationOf (0, 5);
    const int count = 1 + static_cast<int> (random() % 8);
    for (int i = 0; i < count; ++i)
    {
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        const char noise = (random() % 2 == 0) ? interesting[random() % sizeof (interesting)]
                                               : static_cast<char> (random() % 256);
        switch (operationOf (random))
        {
            case 0: text.insert (at, 1, noise); break;
            case 1: if (at < text.size()) text[at] = noise; break;
            case 2: if (at < text.size()) text.erase (at, 1 + random() % 6); break;
            case 3: text = text.substr (0, at); break;
            case 4: text.insert (at, std::to_string (static_cast<long long> (random()) - 2147483648LL)); break;
            default: if (! text.empty()) text.insert (at, text.substr (random() % text.size(), 1 + random() % 12)); break;
        }
    }
    return text;
}

TEST(TuningFuzz, MutatedScaleTextsNeverEscapeTheirError)
{
    int iterations = 3000;
    if (const char* requested = std::getenv ("VESSIK_FUZZ_ITERATIONS"))
        iterations = std::max (1, std::atoi (requested));

    std::mt19937 random (20261216);
    int tuned = 0, refused = 0;
    for (int i = 0; i < iterations; ++i)
    {
        const std::string text = mutate (seeds[static_cast<std::size_t> (i) % std::size (seeds)], random);
        try
        {
            const Scale scale = readScaleText (text);
            ASSERT_EQ (static_cast<int> (scale.tones.size()), scale.noteCount) << text;
            const Tuning tuning (scale, KeyboardMapping(), false);
            ++tuned;
            ASSERT_NEAR (tuning.log2Table[60 + Tuning::noteOffset], 5.0, 1.0e-12) << text;
            for (int note = 0; note < Tuning::tableSize; ++note)
                ASSERT_TRUE (std::isfinite (tuning.ratioTable[note]) && tuning.ratioTable[note] > 0.0
                             && std::isfinite (tuning.log2Table[note]))
                    << "note " << note - Tuning::noteOffset << " of\n" << text;
        }
        catch (const TuningError&)
        {
            ++refused;
        }
    }
    // Both outcomes were reached, so the mutations explore more than one path.
    EXPECT_GT (tuned, 0);
    EXPECT_GT (refused, 0);
    EXPECT_EQ (tuned + refused, iterations);
}
} // namespace
