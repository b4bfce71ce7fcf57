// Bank import: an input is a bank file imported into the user tree, which is
// cleared after each run.

#include "content/PresetManager.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vost::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto file = vost::fuzz::writeInput (data, size, "Bank.tevarind2bank");
    {
        vost::PresetManager library;
        library.importBank (juce::URL (file));
    }
    vost::fuzz::clearHome();
    return 0;
}
