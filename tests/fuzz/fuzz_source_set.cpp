// Source files (".tvset" sets and the models inside them): an input is read
// as a set and as a model, from memory as the engine reads an embedded or
// imported source. Whatever loads must be one the player can use.

#include "engine/audio.h"
#include "engine/streams.h"
#include "engine/utils.h"
#include "engine/wav_set.h"
#include "tests/fuzz/FuzzHome.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A loaded model's frames hold as many magnitudes as frequencies, and
// phases for each or none.
void checkModel (const Prism::Audio& audio)
{
    for (const auto& frame : audio.frames)
        if (frame.mags.size() != frame.freqs.size()
            || (! frame.phases.empty() && frame.phases.size() != frame.freqs.size()))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vost::fuzz::setUp();
    Prism::set_factory_sources_folder (vost::fuzz::home().getFullPathName().toStdString() + "/");
    // The loaders name every unknown item on standard output; mutated files
    // have many.
    const int null = ::open ("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2 (null, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    {
        Prism::MMapIn in (data, data + size);
        Prism::WavSet set;
        if (set.load (&in).ok())
            for (const auto& wave : set.waves)
                if (wave.audio)
                    checkModel (*wave.audio);
    }
    {
        Prism::MMapIn in (data, data + size);
        Prism::Audio audio;
        if (audio.load (&in).ok())
            checkModel (audio);
    }
    return 0;
}
