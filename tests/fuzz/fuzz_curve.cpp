// Curve files: an input is a curve file, read as the curve lists read it and
// imported into the user curves folder, which is cleared after each run.

#include "content/CurvePresets.h"
#include "tests/fuzz/FuzzHome.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vost::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto file = vost::fuzz::writeInput (data, size, "Curve.tevarind2curve");
    if (const auto curve = vost::CurvePresets::readCurveFile (file))
    {
        // A curve that is read is one the runner can play: its values and
        // the differences between them stay finite.
        for (const auto& segment : *curve)
            if (! std::isfinite (segment.finalValue - segment.initialValue))
                std::abort();
    }
    vost::CurvePresets::importCurve (juce::URL (file));
    vost::fuzz::clearHome();
    return 0;
}
