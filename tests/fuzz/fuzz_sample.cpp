// Audio files for the sample editor: an input is an audio file (any format
// the editor reads: WAV, AIFF, FLAC, Ogg Vorbis, MP3), read into a sample
// record as "Open" reads it. A record that is read keeps its count, rate and
// every marker inside its limits, since the preview player reads the markers
// on the audio thread, and holds only finite samples; a refusal says why.
//
// The name ends in ".mp3" so that bytes of no known kind still reach the MP3
// decoder (the only format told by its name); every other kind is told by
// its first bytes.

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
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    const auto read = vost::sampleFiles::readSample (std::move (stream), "/music/Fuzz.mp3");
    if (read.record == nullptr)
        return read.error.isEmpty() ? (std::abort(), 0) : 0;

    const auto& r = *read.record;
    const bool inside = r.sampleCount > 0 && r.sampleCount <= vost::sampleFiles::maxSampleFrames
                        && r.samples.getNumChannels() == 1 && r.samples.getNumSamples() == r.sampleCount
                        && r.start >= 0 && r.start < r.end && r.end <= r.sampleCount
                        && r.loopStart >= 0 && r.loopStart < r.sampleCount
                        && r.loopEnd >= 0 && r.loopEnd < r.sampleCount
                        && r.sampleRate >= vost::sampleFiles::minSampleRate
                        && r.sampleRate <= vost::sampleFiles::maxSampleRate
                        && vost::audioInput::isFinite (r.samples);
    if (! inside)
        std::abort();
    return 0;
}
