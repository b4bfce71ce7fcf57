// Audio files for the sample editor: an input is an audio file (any format
// the editor reads), read into a sample record as "Open" reads it. A record
// that is read keeps its count, rate and every marker inside its limits,
// since the preview player reads the markers on the audio thread.

#include "editor/analysis/SampleFiles.h"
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
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        vost::sampleFiles::registerFormats (formats);

    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    const auto read = vost::sampleFiles::readSample (formats, std::move (stream), "/music/Fuzz.wav");
    if (read.record == nullptr)
        return read.error.isEmpty() ? (std::abort(), 0) : 0;

    const auto& r = *read.record;
    const bool inside = r.sampleCount > 0 && r.sampleCount <= vost::sampleFiles::maxSampleFrames
                        && r.samples.getNumChannels() == 1 && r.samples.getNumSamples() == r.sampleCount
                        && r.start >= 0 && r.start < r.end && r.end <= r.sampleCount
                        && r.loopStart >= 0 && r.loopStart < r.sampleCount
                        && r.loopEnd >= 0 && r.loopEnd < r.sampleCount
                        && r.sampleRate >= vost::sampleFiles::minSampleRate
                        && r.sampleRate <= vost::sampleFiles::maxSampleRate;
    if (! inside)
        std::abort();
    return 0;
}
