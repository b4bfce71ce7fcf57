// The factory installer: an input is the factory archive, installed (forced)
// into the factory tree, which is cleared after each run.

#include "content/FactoryInstaller.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vost::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto file = vost::fuzz::writeInput (data, size, "Tevarind Vessik.zip");
    vost::FactoryInstaller::install (true, file);
    vost::fuzz::clearHome();
    return 0;
}
