/*
 * Checks and copies sources and loops into a content folder, and decodes loops for playing. Both
 * imports take the same path: the chosen file is read into memory once, its extension and then its
 * content are checked, and those same bytes are written under a free name. A source is checked
 * through a working copy on disk, because the engine opens it by path; a loop is checked straight
 * from memory. Checking and decoding a loop share one way of opening and one choice of channels,
 * so that an import accepts what the decoder can take.
 */
#include "editor/browsers/ContentImport.h"

#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/AudioInput.h"
#include "content/PresetManager.h"
#include "engine/streams.h"
#include "engine/wav_set.h"

namespace vost::contentImport
{

namespace contentImportFiles
{

// The manager is allocated once and never deleted, so no destructor runs at exit while another
// thread might still look at it. C++ guarantees that a static local is initialised by one thread
// while others wait.
juce::AudioFormatManager& audioFormats()
{
    // Built once on first use; only read afterwards.
    static juce::AudioFormatManager* formats = [] {
        auto* manager = new juce::AudioFormatManager();
        audioInput::registerFormats (*manager);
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

// Creates the folder when it is missing, then lets writeUnderFreeName pick the name, so an earlier
// import is not overwritten. The extension written is the constant passed in, not the chosen
// file's spelling: "Kick.MP3" arrives as "Kick" plus ".mp3". The output written is set only on
// success.
juce::Result writeCopy (const juce::File& folder, const juce::File& chosen, const juce::String& extension,
                        const juce::MemoryBlock& bytes, juce::File& written)
{
    if (! folder.isDirectory() && ! contentfiles::createFolder (folder))
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " could not be made.");
    const auto result = contentfiles::writeUnderFreeName (folder, chosen.getFileNameWithoutExtension(), extension, bytes);
    if (! result.written)
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': " + result.failure + ".");
    written = result.file;
    return juce::Result::ok();
}

// A reader of a loop through the audio gate, or why there is none.
audioInput::Opened openLoop (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    return audioInput::openReader (std::move (stream), name, maxLoopSamples);
}

// Its first two channels, or its one.
int loopChannels (const juce::AudioFormatReader& reader)
{
    return reader.numChannels >= 2 ? 2 : 1;
}

} // namespace contentImportFiles

bool hasExtension (const juce::File& file, const juce::String& ext)
{
    return file.getFileExtension().equalsIgnoreCase (ext);
}

// Compares with the leading dot included, as JUCE gives it both for the file and for the formats.
// A name without an extension is turned away first.
bool isAudioFile (const juce::File& file)
{
    const auto ext = file.getFileExtension();
    if (ext.isEmpty())
        return false;
    auto& formats = contentImportFiles::audioFormats();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        for (const auto& known : formats.getKnownFormat (i)->getFileExtensions())
            if (known.equalsIgnoreCase (ext))
                return true;
    return false;
}

// Tells two failures apart: a file that cannot be opened, and one that opens but is no usable set.
// A set that loads can still be refused, either because it holds no waves or because a single wave
// has no audio.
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
    if (! contentfiles::createFolder (userRoot))
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': the folder " + userRoot.getFullPathName()
                                   + " cannot be made.");
    // Must stay a named local: the folder has to exist until checkSource has read the copy, and it
    // is removed when this object goes out of scope, on the early returns as well. An empty File
    // means that it could not be made.
    const contentfiles::WorkingFolder working (userRoot, PresetManager::sourceImportPrefix);
    if (working.getFile() == juce::File())
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': no working folder can be made in "
                                   + userRoot.getFullPathName() + ".");
    // A fixed name is used inside the working folder, so nothing in the chosen file's name can
    // affect the check.
    const auto checked = working.getFile().getChildFile (juce::String ("source") + sourceExtension);
    if (const auto copied = contentfiles::writeFile (checked, bytes); copied.failed())
        return juce::Result::fail ("Could not import '" + chosen.getFileName() + "': " + copied.getErrorMessage() + ".");
    result = checkSource (checked);
    // The message from checkSource is replaced because it would name the working copy,
    // "source.tvset", which the user has never seen.
    if (result.failed())
        return juce::Result::fail ("'" + chosen.getFileName() + "' is not a source this instrument can play.");
    return contentImportFiles::writeCopy (folder, chosen, sourceExtension, bytes, written);
}

juce::StringArray listLoops (const juce::File& folder)
{
    juce::StringArray names;
    if (! folder.isDirectory())
        return names;
    // Lists every file, without subfolders, and filters by extension afterwards. A "*.mp3" pattern
    // would leave upper and lower case to the platform, while hasExtension finds "Beat.MP3"
    // everywhere.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (hasExtension (entry.getFile(), loopExtension))
            names.add (entry.getFile().getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

juce::Result checkLoop (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    const auto opened = contentImportFiles::openLoop (std::move (stream), name);
    if (! opened)
        return juce::Result::fail (opened.refusal);
    // Every sample decodes and is finite; only one block is held at a time.
    const auto decoded = audioInput::decodeAll (*opened.reader, contentImportFiles::loopChannels (*opened.reader), false);
    return decoded.ok() ? juce::Result::ok() : juce::Result::fail (decoded.refusal);
}

// Returns either a buffer with its rate or a refusal. The buffer stays null on both early returns,
// so a caller can test it alone.
DecodedLoop decodeLoop (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    DecodedLoop loop;
    const auto opened = contentImportFiles::openLoop (std::move (stream), name);
    if (! opened)
    {
        loop.refusal = opened.refusal;
        return loop;
    }
    // Differs from checkLoop in the last argument: true keeps the decoded audio, which is then
    // moved into the shared buffer instead of being copied.
    auto decoded = audioInput::decodeAll (*opened.reader, contentImportFiles::loopChannels (*opened.reader), true);
    if (! decoded.ok())
    {
        loop.refusal = decoded.refusal;
        return loop;
    }
    loop.buffer = std::make_shared<juce::AudioBuffer<float>> (std::move (decoded.audio));
    loop.sampleRate = opened.reader->sampleRate;
    return loop;
}

DecodedLoop decodeLoop (const juce::File& file)
{
    // The size limit is the one the imports use, so a file too large to import is not decoded from
    // the folder either.
    auto opened = contentfiles::openForReading (file, maxImportBytes);
    if (! opened)
    {
        DecodedLoop refused;
        refused.refusal = "It cannot be read: " + opened.refusal + ".";
        return refused;
    }
    return decodeLoop (std::move (opened.stream), file.getFileName());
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
    // The stream reads bytes in place, since false asks for no internal copy. That works because
    // checkLoop consumes and destroys the stream before returning, while bytes lives on for
    // writeCopy.
    if (const auto checked = checkLoop (std::make_unique<juce::MemoryInputStream> (bytes, false), chosen.getFileName());
        checked.failed())
        return juce::Result::fail ("'" + chosen.getFileName() + "' does not play as a loop. " + checked.getErrorMessage());
    return contentImportFiles::writeCopy (folder, chosen, loopExtension, bytes, written);
}

} // namespace vost::contentImport
