/*
 * Turns audio files into mono sample records and writes a selected part back out as a WAV file.
 * The stream overload of readSample opens a reader and passes it to the other one, which checks
 * the format, takes notes and markers from the metadata, decodes, mixes down and then brings the
 * markers into range. setDefaultLoop fills in a loop where the file gave none. The remaining
 * functions are independent helpers for snapping, cropping and naming.
 */
#include "editor/analysis/SampleFiles.h"

#include "content/CheckedFiles.h"
#include "content/PathNames.h"
#include "content/PresetDocument.h"

#include <algorithm>
#include <cmath>

namespace vost::sampleFiles
{

namespace sampleFilesDetail
{

// A metadata value as a whole number; text that is no number counts as 0,
// numbers beyond int are held at its ends.
int metadataInt (const juce::StringPairArray& values, const char* key)
{
    // A missing key reads as empty text and so also gives 0. "3000000000" gives 2147483647.
    const auto value = values[key].trim().getLargeIntValue();
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

bool hasPair (const juce::StringPairArray& values, const char* first, const char* second)
{
    return values.containsKey (first) && values.containsKey (second);
}

} // namespace sampleFilesDetail

void registerFormats (juce::AudioFormatManager& formats)
{
    audioInput::registerFormats (formats);
}

juce::String chooserPatterns (const juce::AudioFormatManager& formats)
{
    return formats.getWildcardForAllFormats();
}

bool isAudioFileName (const juce::AudioFormatManager& formats, const juce::String& fileName)
{
    // The added slash makes the bare name a full path, from which File can take the extension:
    // "Kick.WAV" gives ".wav", dot included, as in the formats' own lists.
    const auto extension = juce::File::createFileWithoutCheckingPath ("/" + fileName).getFileExtension().toLowerCase();
    if (extension.isEmpty())
        return false;
    for (auto* format : formats)
        for (auto& known : format->getFileExtensions())
            if (known.toLowerCase() == extension)
                return true;
    return false;
}

ReadResult readSample (juce::AudioFormatReader& reader, const juce::String& name)
{
    using namespace sampleFilesDetail;
    ReadResult result;
    const auto frames = reader.lengthInSamples;
    if (reader.numChannels < 1)
    {
        result.error = "The file holds no audio channel.";
        return result;
    }
    // The finite test is needed because NaN compares false with both limits and would pass them.
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < minSampleRate || reader.sampleRate > maxSampleRate)
    {
        result.error = "The file's sample rate is not between 8 kHz and 768 kHz.";
        return result;
    }
    if (frames < 1)
    {
        result.error = "The file holds no audio.";
        return result;
    }
    // Must come before the frame count is narrowed to int below.
    if (frames > maxSampleFrames)
    {
        result.error = "The file is too long to become a source.";
        return result;
    }

    auto record = std::make_unique<SampleRecord>();
    record->name = name;
    record->category = "Synth";
    record->sampleRate = (float) reader.sampleRate;
    record->bitsPerSample = (int) reader.bitsPerSample;
    // 69 is A3 in the naming of getNoteName. It stays unless the file states a root note.
    record->rootNote = 69;
    record->loopMode = SampleRecord::loopReverse;

    const auto& values = reader.metadataValues;
    // Asks for the key first, since a missing one would read as note 0 and replace the default.
    if (values.containsKey ("MidiUnityNote"))
        record->rootNote = juce::jlimit (0, 127, metadataInt (values, "MidiUnityNote"));
    if (values.containsKey ("LowNote"))
        record->lowNote = juce::jlimit (0, 127, metadataInt (values, "LowNote"));
    if (values.containsKey ("HighNote"))
        record->highNote = juce::jlimit (0, 127, metadataInt (values, "HighNote"));
    // Without these keys both are 0; an end of 0 is later taken as the end of the sample.
    int start = metadataInt (values, "Start");
    int end = metadataInt (values, "End");
    record->gain = (float) metadataInt (values, "Gain");

    // In order of preference: the first row with both keys present wins, even if its values are 0.
    // A file with LoopStart but no LoopEnd falls through to the next row.
    static constexpr const char* loopKeys[][2] = { { "LoopStart", "LoopEnd" },
                                                   { "Loop0Start", "Loop0End" },
                                                   { "Loop1Start", "Loop1End" },
                                                   { "Cue0Offset", "Cue1Offset" },
                                                   { "Cue1Offset", "Cue2Offset" } };
    int loopStart = 0, loopEnd = 0;
    for (auto& pair : loopKeys)
    {
        if (hasPair (values, pair[0], pair[1]))
        {
            loopStart = metadataInt (values, pair[0]);
            loopEnd = metadataInt (values, pair[1]);
            break;
        }
    }

    const int count = (int) frames;
    // Stereo is decoded as two channels and mixed below; any other channel count is decoded as
    // one.
    auto decoded = audioInput::decodeAll (reader, reader.numChannels == 2 ? 2 : 1, true);
    if (! decoded.ok())
    {
        result.error = decoded.refusal;
        return result;
    }
    const auto& read = decoded.audio;
    record->samples.setSize (1, count);
    if (read.getNumChannels() == 2)
    {
        auto* mono = record->samples.getWritePointer (0);
        const auto* left = read.getReadPointer (0);
        const auto* right = read.getReadPointer (1);
        for (int i = 0; i < count; ++i)
            mono[i] = 0.5f * left[i] + 0.5f * right[i]; // halves first: no overflow near the float limit
    }
    else
    {
        record->samples.copyFrom (0, 0, read, 0, 0, count);
    }
    record->channels = 1;
    record->sampleCount = count;

    // Markers the file states beyond the sample are held inside it: the
    // preview player reads them on the audio thread.
    start = juce::jlimit (0, count, start);
    // After these steps 0 <= start < end <= count holds. With 1000 frames, start 900 and end 500
    // become 0 and 500; an end of 0 becomes 1000.
    end = juce::jlimit (0, count, end);
    if (end == 0)
        end = count;
    if (start >= end)
        start = 0;
    record->start = start;
    record->end = end;
    // Loop points are frame indexes, so they stop at count - 1, while end may equal count.
    record->loopStart = juce::jlimit (0, count - 1, loopStart);
    record->loopEnd = juce::jlimit (0, count - 1, loopEnd);
    // Needs sampleCount and the limited loop points, so it comes after both. A pair that was
    // limited to 0 and 0 gets the default loop too.
    setDefaultLoop (*record);
    result.record = std::move (record);
    return result;
}

ReadResult readSample (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    auto opened = audioInput::openReader (std::move (stream), name, maxSampleFrames);
    // A file that is no audio at all (or cannot be read) just failed to load;
    // an audio file that is refused says why.
    if (! opened)
        return { nullptr, opened.ofAKindRead ? opened.refusal : juce::String ("Failed to load") };
    return readSample (*opened.reader, name);
}

void setDefaultLoop (SampleRecord& record)
{
    // Both points at 0 count as no loop. 1000 frames then get a loop from 200 to 800.
    if (record.loopStart.load() == 0 && record.loopEnd.load() == 0)
    {
        record.loopStart = (int) ((float) record.sampleCount * 0.2f);
        record.loopEnd = (int) ((float) record.sampleCount * 0.8f);
    }
}

// Returns the nearer of the zero crossings before and after the position; a tie goes to the later
// one. For -0.4, 0.1, 0.5, 0.6, -0.2 and position 2, the walk back ends at frame 1, the walk
// forward at frame 4, and 1 is returned. A frame that is exactly 0 is its own answer.
int zeroCrossingSnap (const float* q, int count, int position)
{
    if (count < 1)
        return 0;
    const int last = count - 1;
    // A negative position gives the first frame, one past the end gives the last.
    if (position < 0 || position > last)
        return position < last - position ? 0 : last;
    // The edge cases below read a neighbouring frame, which a single-frame sample does not have.
    if (count == 1)
        return 0;

    int previous;
    if (position == 0)
    {
        // Nothing lies before frame 0, so the quieter of the first two frames is taken. At a
        // distance of 0 or -1 it cannot lose to a later crossing.
        previous = std::abs (q[1]) < std::abs (q[0]) ? 1 : 0;
    }
    else
    {
        int b = position;
        if (q[b] > 0.0f)
            while (b > 0 && q[b] > 0.0f)
                --b;
        else if (q[b] < 0.0f)
            while (b > 0 && q[b] < 0.0f)
                --b;
        // The walk stops on the first frame that is 0 or of the other sign, or at frame 0. Of the
        // two frames around the crossing the quieter one is kept.
        if (b < last && std::abs (q[b + 1]) < std::abs (q[b]))
            ++b;
        previous = b;
    }

    int next;
    if (position == last)
    {
        next = std::abs (q[last - 1]) < std::abs (q[last]) ? last - 1 : last;
    }
    else
    {
        int c = position;
        if (q[c] > 0.0f)
            while (c < last && q[c] > 0.0f)
                ++c;
        else if (q[c] < 0.0f)
            while (c < last && q[c] < 0.0f)
                ++c;
        if (c > 0 && std::abs (q[c - 1]) < std::abs (q[c]))
            --c;
        next = c;
    }
    return position - previous < next - position ? previous : next;
}

LoopPoints croppedLoop (int loopStart, int loopEnd, int sampleStart)
{
    // Moves the points to the crop's own frame count: a loop of 500 to 900 cropped at 200 becomes
    // 300 to 700. A point before the crop becomes 0.
    return { std::max (loopStart - sampleStart, 0), std::max (loopEnd - sampleStart, 0) };
}

juce::Result writeCrop (const SampleRecord& record, const juce::File& file)
{
    const int start = juce::jlimit (0, record.sampleCount, record.start.load());
    // With start as the lower limit, an end before it collapses to an empty selection, which is
    // refused below before any output is created.
    const int end = juce::jlimit (start, record.sampleCount, record.end.load());
    if (end <= start || record.samples.getNumChannels() < 1)
        return juce::Result::fail ("the selection is empty");

    // A new file only: an existing one of that name is never replaced.
    contentfiles::FileWriter output (file, contentfiles::Placement::createNew);
    auto stream = output.createStream();
    juce::WavAudioFormat wav;
    // The writer takes the stream over only when it is created. On failure `stream` still owns it
    // and frees it on return, which is why release() comes after the null check.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), record.sampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("its sample rate cannot be written as a WAV file");
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (record.samples, start, end - start);
    writer.reset(); // writes the header through the file writer
    return output.commit();
}

juce::String sourceName (const juce::String& path)
{
    // Backslashes become slashes first, so that Windows paths are split at their folders on every
    // platform.
    auto name = getFileBaseName (path.replaceCharacter ('\\', '/'));
    // Removes all leading dots, so "..kick" becomes "kick"; a name of dots alone ends up empty.
    while (name.startsWithChar ('.'))
        name = name.substring (1);
    return presetdoc::legalFileName (name);
}

} // namespace vost::sampleFiles

namespace vost
{

juce::String getNoteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (note < 0 || note > 127)
        return {};
    // Octaves start at -2: note 0 is C-2, 60 is C3 and 127 is G8. Notes outside 0 to 127 have
    // given an empty string above.
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

} // namespace vost
