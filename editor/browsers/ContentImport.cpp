#include "editor/browsers/ContentImport.h"

#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/PresetManager.h"
#include "editor/analysis/SampleFiles.h"
#include "engine/streams.h"
#include "engine/wav_set.h"

namespace vost::contentImport
{

namespace contentImportFiles
{

juce::AudioFormatManager& basicFormats()
{
    // Built once on first use; only read afterwards.
    static juce::AudioFormatManager* formats = [] {
        auto* manager = new juce::AudioFormatManager();
        manager->registerBasicFormats();
        return manager;
    }();
    return *formats;
}

// The chosen file's bytes, when it is a local regular file of a size we
// read (a pipe, a device or a link to one is refused without waiting).
juce::Result readLocal (const juce::URL& url, juce::File& file, juce::MemoryBlock& bytes)
{
    if (! url.isLocalFile())
        return juce::Result::fail ("Only files on this computer can be imported.");
    file = url.getLocalFile();
    if (const auto refusal = contentfiles::readFile (file, maxImportBytes, bytes); refusal.isNotEmpty())
        return juce::Result::fail ("'" + file.getFileName() + "' was not imported: " + refusal + ".");
    return juce::Result::ok();
}

juce::Result writeCopy (const juce::File& folder, const juce::File& chosen, const juce::String& extension,
                        const juce::MemoryBlock& bytes, juce::File& written)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " could not be made.");
    const auto result = contentfiles::writeUnderFreeName (folder, chosen.getFileNameWithoutExtension(), extension, bytes);
    if (! result.written)
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': " + result.failure + ".");
    written = result.file;
    return juce::Result::ok();
}

bool isPlayable (const juce::AudioFormatReader* reader)
{
    return reader != nullptr && reader->numChannels >= 1 && reader->lengthInSamples >= 1
           && reader->lengthInSamples <= maxLoopSamples && reader->sampleRate >= 1.0 && reader->sampleRate <= 384000.0;
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), buffer.getNumSamples());
        if (! std::isfinite (range.getStart()) || ! std::isfinite (range.getEnd()))
            return false;
    }
    return true;
}

} // namespace contentImportFiles

bool hasExtension (const juce::File& file, const juce::String& ext)
{
    return file.getFileExtension().equalsIgnoreCase (ext);
}

bool isAudioFile (const juce::File& file)
{
    const auto ext = file.getFileExtension();
    if (ext.isEmpty())
        return false;
    auto& formats = contentImportFiles::basicFormats();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        for (const auto& known : formats.getKnownFormat (i)->getFileExtensions())
            if (known.equalsIgnoreCase (ext))
                return true;
    return false;
}

juce::Result checkSource (const juce::File& file)
{
    const auto refused = juce::Result::fail ("'" + file.getFileName() + "' is not a source this instrument can play.");
    auto stream = Prism::StdioIn::open_path (file.getFullPathName().toStdString());
    if (stream == nullptr)
        return juce::Result::fail ("'" + file.getFileName() + "' could not be read.");
    Prism::WavSet set;
    if (! set.load (stream.get()).ok() || set.waves.empty())
        return refused;
    for (const auto& wave : set.waves)
        if (wave.audio == nullptr)
            return refused;
    return juce::Result::ok();
}

juce::Result importSource (const juce::URL& url, const juce::File& folder, juce::File& written)
{
    juce::File chosen;
    juce::MemoryBlock bytes;
    auto result = contentImportFiles::readLocal (url, chosen, bytes);
    if (result.failed())
        return result;
    if (! hasExtension (chosen, sourceExtension))
        return juce::Result::fail ("'" + chosen.getFileName() + "' is not a source file (" + sourceExtension + ").");
    // The engine checks a copy of the bytes as it reads a source file, and
    // the bytes checked are the bytes written. The copy lies in a working
    // folder of the instrument's own (removed when the import ends, or at
    // the next start after a crash), never in the system's temporary folder.
    const juce::File userRoot (PresetManager::getUserRootPath());
    if (! userRoot.createDirectory())
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': the folder " + userRoot.getFullPathName()
                                   + " cannot be made.");
    const contentfiles::WorkingFolder working (userRoot, PresetManager::sourceImportPrefix);
    if (working.getFile() == juce::File())
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': no working folder can be made in "
                                   + userRoot.getFullPathName() + ".");
    const auto checked = working.getFile().getChildFile (juce::String ("source") + sourceExtension);
    if (const auto copied = contentfiles::writeFile (checked, bytes); copied.failed())
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': " + copied.getErrorMessage() + ".");
    result = checkSource (checked);
    if (result.failed())
        return juce::Result::fail ("'" + chosen.getFileName() + "' is not a source this instrument can play.");
    return contentImportFiles::writeCopy (folder, chosen, sourceExtension, bytes, written);
}

juce::StringArray listLoops (const juce::File& folder)
{
    juce::StringArray names;
    if (! folder.isDirectory())
        return names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (hasExtension (entry.getFile(), loopExtension))
            names.add (entry.getFile().getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

juce::Result checkLoop (std::unique_ptr<juce::InputStream> stream)
{
    const auto refused = juce::Result::fail ("It does not play as a loop.");
    if (stream == nullptr)
        return refused;
    const auto reader = sampleFiles::createCheckedReader (contentImportFiles::basicFormats(), std::move (stream));
    if (! contentImportFiles::isPlayable (reader.get()))
        return refused;
    // Its first second decodes to finite samples.
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const int length = static_cast<int> (juce::jmin (reader->lengthInSamples, static_cast<juce::int64> (reader->sampleRate)));
    juce::AudioBuffer<float> start (channels, juce::jmax (1, length));
    start.clear();
    if (! reader->read (&start, 0, length, 0, true, channels == 2) || ! contentImportFiles::isFinite (start))
        return refused;
    return juce::Result::ok();
}

DecodedLoop decodeLoop (std::unique_ptr<juce::InputStream> stream)
{
    DecodedLoop loop;
    if (stream == nullptr)
        return loop;
    const auto reader = sampleFiles::createCheckedReader (contentImportFiles::basicFormats(), std::move (stream));
    if (! contentImportFiles::isPlayable (reader.get()))
        return loop;
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const int length = static_cast<int> (reader->lengthInSamples);
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    buffer->clear();
    if (! reader->read (buffer.get(), 0, length, 0, true, channels == 2) || ! contentImportFiles::isFinite (*buffer))
        return loop;
    loop.buffer = std::move (buffer);
    loop.sampleRate = reader->sampleRate;
    return loop;
}

DecodedLoop decodeLoop (const juce::File& file)
{
    return decodeLoop (contentfiles::openForReading (file, maxImportBytes).stream);
}

juce::Result importLoop (const juce::URL& url, const juce::File& folder, juce::File& written)
{
    juce::File chosen;
    juce::MemoryBlock bytes;
    auto result = contentImportFiles::readLocal (url, chosen, bytes);
    if (result.failed())
        return result;
    if (! hasExtension (chosen, loopExtension))
        return juce::Result::fail ("'" + chosen.getFileName() + "' is not a loop (" + loopExtension + ").");
    if (checkLoop (std::make_unique<juce::MemoryInputStream> (bytes, false)).failed())
        return juce::Result::fail ("'" + chosen.getFileName() + "' does not play as a loop.");
    return contentImportFiles::writeCopy (folder, chosen, loopExtension, bytes, written);
}

} // namespace vost::contentImport
