// tvset-encode: turns a WAV file into a ".tvset" source of one wave, the way
// the sample editor encodes, so factory sources can be built from the
// command line.
//
//   tvset-encode [--note N] [--loop START END] [--no-normalize] IN.wav OUT.tvset
//
// Without --note the pitch is detected (and the model tuned onto it); a
// recording without a clear pitch is refused with a request for --note. A
// source has one channel: as the sample editor does, a stereo file is mixed
// down to mono (the mean of left and right), a file of more channels gives
// its first. Prints "note: N" and exits 0 on success; any error prints a
// message on standard error and exits non-zero without writing OUT.

#include "content/AudioInput.h"
#include "engine/encoder/encode_wav_set.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

constexpr int exit_failed = 1; // the input could not be read or encoded
constexpr int exit_usage = 2;  // the command line is wrong
constexpr int highest_midi_note = 127;
// Least share of a recording's analysed sound at its detected pitch for the
// pitch to count as found (see Prism::estimate_midi_note): pitched
// recordings (a decaying pluck, a tone with vibrato and breath) come above
// 0.9; noise and inharmonic clusters stay below 0.1.
constexpr double min_pitch_clarity = 0.25;

const char* const usage = "usage: tvset-encode [--note N] [--loop START END] [--no-normalize] IN.wav OUT.tvset\n"
                          "  --note N          the sample's MIDI note (0 to 127); without it the pitch is detected\n"
                          "  --loop START END  a forward loop over the samples START to END (indices, END included)\n"
                          "  --no-normalize    keep the sample's level instead of normalising the source\n"
                          "A stereo file is mixed down to mono (the mean of left and right) before it is analysed;\n"
                          "a file of more channels is analysed by its first channel.\n";

struct Options
{
    std::optional<int> note;
    bool loop = false;
    long long loop_start = -1;
    long long loop_end = -1;
    bool normalise = true;
    std::string input;
    std::string output;
};

// A whole decimal integer, nothing else.
std::optional<long long> parse_integer(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "tvset-encode: %s\n%s", message.c_str(), usage);
    return exit_usage;
}

int failed(const std::string& message)
{
    std::fprintf(stderr, "tvset-encode: %s\n", message.c_str());
    return exit_failed;
}

// The whole file as one channel.
struct Sample
{
    std::vector<float> samples;
    int channels = 0;
    int bits_per_sample = 0;
    double rate = 0;
    long long length = 0; // samples per channel
};

std::optional<Sample> read_wav(const std::string& path, std::string& error)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
    {
        error = "can't open '" + path + "'";
        return std::nullopt;
    }
    // The gate every audio file from outside passes; this tool reads WAV.
    auto opened = vost::audioInput::openReader(std::move(stream), juce::String(path),
                                               juce::int64(Prism::max_encode_samples));
    if (!opened)
    {
        error = "'" + path + "' can't be read: " + opened.refusal.toStdString();
        return std::nullopt;
    }
    auto& reader = opened.reader;
    if (reader->getFormatName() != "WAV file")
    {
        error = "'" + path + "' is not a WAV file this tool can read";
        return std::nullopt;
    }
    Sample sample;
    sample.channels = int(reader->numChannels);
    sample.bits_per_sample = int(reader->bitsPerSample);
    sample.rate = reader->sampleRate;
    sample.length = reader->lengthInSamples;
    const auto decoded = vost::audioInput::decodeAll(*reader, sample.channels == 2 ? 2 : 1, true);
    if (!decoded.ok())
    {
        error = "can't read the samples of '" + path + "': " + decoded.refusal.toStdString();
        return std::nullopt;
    }
    const auto& buffer = decoded.audio;
    // The mono mix-down of the sample editor: one channel as it is, two as
    // their mean, more by the first.
    sample.samples.resize(std::size_t(sample.length));
    const float* left = buffer.getReadPointer(0);
    const float* right = sample.channels == 2 ? buffer.getReadPointer(1) : nullptr;
    for (long long i = 0; i < sample.length; ++i)
        sample.samples[std::size_t(i)] = right != nullptr ? 0.5f * left[i] + 0.5f * right[i] : left[i]; // no overflow
    sample.channels = 1;
    return sample;
}

int encode_file(const Options& options)
{
    std::string error;
    const auto sample = read_wav(options.input, error);
    if (!sample)
        return failed(error);
    if (options.loop && options.loop_end >= sample->length)
        return failed("the loop ends at sample " + std::to_string(options.loop_end) + ", but '" + options.input
                      + "' has " + std::to_string(sample->length) + " samples");

    const Prism::PcmBuffer buffer(sample->samples, sample->channels, float(sample->rate), sample->bits_per_sample);
    const Prism::EncodeResult checked = Prism::check_sample(buffer, options.loop ? 1 : 0);
    if (!checked.ok())
        return failed(checked.message);

    Prism::PitchChoice pitch;
    if (options.note)
        pitch = Prism::fixed_pitch(*options.note);
    else
    {
        pitch = Prism::detect_pitch(buffer, {});
        if (pitch.note < 0)
            return failed("the pitch of '" + options.input + "' could not be detected; give it with --note N");
        if (pitch.clarity < min_pitch_clarity)
            return failed("'" + options.input + "' has no clear pitch (it sounds like noise or an unpitched "
                          "instrument); give its note with --note N");
    }

    Prism::EncodeOptions encode;
    encode.start = 0;
    encode.end = int(sample->length); // the whole sample, as the sample editor passes it
    if (options.loop)
    {
        encode.loop_type = 1; // forward
        encode.loop_start = int(options.loop_start);
        encode.loop_end = int(options.loop_end);
    }
    encode.normalise = options.normalise;
    encode.auto_tune = !options.note;
    encode.name = juce::File::getCurrentWorkingDirectory()
                      .getChildFile(juce::String(options.output))
                      .getFileNameWithoutExtension()
                      .toStdString();
    encode.path = options.output;
    float norm_db = 0;
    const Prism::EncodeResult result = Prism::encode_sample(buffer, pitch, encode, &norm_db);
    if (!result.ok())
        return failed(result.message);
    std::printf("note: %d\n", pitch.note);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--note")
        {
            if (i + 1 >= argc)
                return usage_error("--note needs a note number");
            const auto note = parse_integer(argv[++i]);
            if (!note || *note < 0 || *note > highest_midi_note)
                return usage_error(std::string("--note takes a MIDI note from 0 to 127, not '") + argv[i] + "'");
            options.note = int(*note);
        }
        else if (arg == "--loop")
        {
            if (i + 2 >= argc)
                return usage_error("--loop needs a start and an end sample");
            const auto start = parse_integer(argv[i + 1]);
            const auto end = parse_integer(argv[i + 2]);
            if (!start || !end || *start < 0 || *end < *start)
                return usage_error(std::string("--loop takes two sample indices, START <= END, not '") + argv[i + 1]
                                   + " " + argv[i + 2] + "'");
            options.loop = true;
            options.loop_start = *start;
            options.loop_end = *end;
            i += 2;
        }
        else if (arg == "--no-normalize")
            options.normalise = false;
        else if (arg == "--help" || arg == "-h")
        {
            std::fputs(usage, stdout);
            return 0;
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + arg + "'");
        else
            files.push_back(arg);
    }
    if (files.size() != 2)
        return usage_error("give one input WAV file and one output file");
    options.input = files[0];
    options.output = files[1];

    try
    {
        return encode_file(options);
    }
    catch (const std::bad_alloc&)
    {
        // The analysis holds every frame's spectrum: a long recording can
        // need more memory than the machine has.
        return failed("not enough memory to encode '" + options.input + "'");
    }
}
