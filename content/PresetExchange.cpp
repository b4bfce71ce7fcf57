// Preset and bank files: import into the user tree, export of the current
// sound and the current bank, and the embedded user sources of imported
// presets. Message thread (every step reads or writes files).

#include "content/PresetManager.h"

#include "content/ArchiveEntries.h"
#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/DocumentGate.h"
#include "content/PresetDocument.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace vost
{

namespace
{
// The category for an imported preset whose document has no category attribute, or one that
// toLegalName empties or that is "*".
const juce::String importedCategory ("Imported");
// The bank folder that single preset imports go into; an imported bank gets a folder of its own
// beside it.
const juce::String userBank ("User");

void logLine (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// Logs the message and returns it as the result, so each refusal below reaches both the log and
// the caller with the same words.
juce::Result failure (const juce::String& message)
{
    logLine (message);
    return juce::Result::fail (message);
}

// The byte count leaves out the terminating zero, so an exported document ends with its last
// character.
juce::MemoryBlock utf8Bytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Both ask for the path on every call, and the user root can switch between the cloud and the
// local folder. A method that compares a path with the root therefore takes the root once and
// keeps it.
juce::File userPresets() { return juce::File (PresetManager::getUserPresetsPath()); }
juce::File factoryPresets() { return juce::File (PresetManager::getLocalPresetsPath()); }

// Opens its file only when the zip writer first reads it, so a bank of
// thousands of presets never holds thousands of open files. Read as a file
// from outside, at most maxBytes (the bank folder may hold anything).
class LazyFileInputStream : public juce::InputStream
{
public:
    // Keeps only the file and the limit; the file is opened by the first of the calls below that
    // needs it.
    LazyFileInputStream (const juce::File& fileToRead, juce::int64 maxBytes) : file (fileToRead), cap (maxBytes) {}

    // Each override calls open() first and looks at the stream only when that returned true, since
    // the stream stays null after a failed open.
    juce::int64 getTotalLength() override { return open() ? stream->getTotalLength() : -1; }
    // A file that cannot be opened is not exhausted: its read fails, and so
    // does the export, instead of carrying an empty preset.
    bool isExhausted() override { return open() && stream->isExhausted(); }
    int read (void* destination, int maxBytes) override { return open() ? stream->read (destination, maxBytes) : -1; }
    juce::int64 getPosition() override { return open() ? stream->getPosition() : 0; }
    bool setPosition (juce::int64 position) override { return open() && stream->setPosition (position); }

private:
    // Tries once: the outcome stays in stream or failed, so later calls neither reopen the file
    // nor move a read position that is in use.
    bool open()
    {
        if (stream == nullptr && ! failed)
        {
            auto opened = contentfiles::openForReading (file, cap);
            stream = std::move (opened.stream);
            // From here on exactly one of the two holds: there is a stream, or failed is set.
            failed = stream == nullptr;
        }
        return ! failed;
    }

    juce::File file;
    juce::int64 cap;
    std::unique_ptr<juce::InputStream> stream;
    bool failed = false;
};

// An entry of a bank file that passed the checks.
struct BankMember
{
    // The entry's position in the zip, not in the list of members: folder entries are skipped, so
    // the two numbers can differ.
    int index;
    juce::String path; // relative to the bank folder
    // The unpacked size the archive states, which unpackBank hands to archive::writeEntry along
    // with the index.
    juce::int64 size;
};

// Whether a bank path ("[folders/]<name>.tevarind2preset") fits the layout.
bool isBankPresetPath (const juce::StringArray& parts)
{
    const auto& extension = PresetManager::presetExtension;
    // Needs at least one part; both callers turn an empty list away first.
    const auto& name = parts[parts.size() - 1];
    // The parts include the file name, hence the + 1: with a depth limit of 2,
    // "Leads/Soft/Bell.tevarind2preset" has three parts and fits. The length test refuses a file
    // named by the extension alone.
    return parts.size() <= PresetManager::maxBankFolderDepth + 1 && name.endsWith (extension) && name.length() > extension.length();
}

// Checks every entry of a bank file; fills members or says what is wrong.
juce::String checkBankEntries (juce::ZipFile& zip, juce::Array<BankMember>& members)
{
    // A file that is no zip archive also shows up as zero entries, because juce::ZipFile then
    // finds no directory to list.
    const int count = zip.getNumEntries();
    if (count == 0)
        return "it is not a zip archive, or an empty one";
    if (count > PresetManager::maxBankEntries)
        return "it holds " + juce::String (count) + " entries (at most " + juce::String (PresetManager::maxBankEntries) + ")";

    std::set<std::string> paths;
    juce::int64 total = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr)
            return "its entry " + juce::String (i) + " cannot be read";
        const auto entryName = quoted (entry->filename);
        if (entry->isSymbolicLink)
            return "the entry " + entryName + " is a link";
        // Checked before the folder test, so a folder entry with an unacceptable path stops the
        // import too.
        const auto parts = archive::relativeParts (entry->filename);
        if (parts.isEmpty())
            return "the entry " + entryName + " is not a relative path inside the bank";
        // A folder entry has no file name among its parts, so its depth is compared without the +
        // 1 used for presets.
        if (entry->filename.endsWithChar ('/'))
        {
            // Folders unpack with their presets; an empty one is not carried.
            if (parts.size() > PresetManager::maxBankFolderDepth)
                return "the entry " + entryName + " lies outside a bank's layout";
            continue;
        }
        if (! isBankPresetPath (parts))
            return "the entry " + entryName + " is not a preset file of a bank";
        // The size comes from the archive's directory, so the limits hold before a single byte is
        // unpacked. A negative size is refused here because it would lower the total below.
        const auto size = entry->uncompressedSize;
        if (size < 0 || size > PresetManager::maxBankPresetBytes)
            return "the entry " + entryName + " is too large (" + juce::String (size) + " bytes)";
        // Tested after each addition, so the total can pass the bank limit by one preset at most
        // before the loop ends.
        total += size;
        if (total > PresetManager::maxBankBytes)
            return "it unpacks to more than " + juce::String (PresetManager::maxBankBytes >> 20) + " MB";
        // Built from the checked parts instead of the raw entry name, so the duplicate test and
        // unpackBank work on the same spelling.
        const auto path = parts.joinIntoString ("/");
        if (! paths.insert (path.toStdString()).second)
            return "the entry " + entryName + " appears twice";
        members.add ({ i, path, size });
    }
    // Reached by an archive that holds folder entries and nothing else.
    if (members.isEmpty())
        return "it holds no presets";
    return {};
}

// Unpacks the checked members into folder; each must be a preset document.
juce::String unpackBank (juce::ZipFile& zip, const juce::Array<BankMember>& members, const juce::File& folder)
{
    // Stops at the first entry that fails. Entries already unpacked stay in the working folder,
    // which importBank places only when the error is empty, so a bank arrives whole or not at all.
    for (const auto& member : members)
    {
        const auto target = folder.getChildFile (member.path);
        if (! target.isAChildOf (folder))
            return "the entry " + quoted (member.path) + " lies outside the bank";
        juce::String error;
        if (! archive::writeEntry (zip, member.index, member.size, target, error))
            return error;
        // Reads back the file just written, so the document that is checked is the one that will
        // be moved into the bank.
        const auto outcome = documentgate::readFile (target);
        if (! outcome)
            return "the entry " + quoted (member.path) + " cannot be read as a document: " + outcome.refusal;
        const auto& document = outcome.document;
        if (! presetdoc::isApplicable (*document))
            return "the entry " + quoted (member.path) + " is not a preset of this version";
        // The limits on embedded sources apply to each preset separately. They must be checked
        // here, because importBank later calls unpackUserModels, which does not check them.
        if (const auto refusal = presetdoc::checkEmbeddedSources (*document); refusal.isNotEmpty())
            return "the entry " + quoted (member.path) + " is refused: " + refusal;
    }
    return {};
}

// Moves the unpacked folder to presets/<name>, presets/<name>-1, ...: the
// first name no bank of either tree has. The name is reserved by creating
// its folder (which fails when it exists), then the unpacked folder replaces
// that empty folder in one step. Numbered from -1 on when a factory bank has
// the name itself.
juce::File placeBank (const juce::File& unpacked, const juce::File& presets, const juce::String& name)
{
    const auto factory = factoryPresets();
    // With a factory bank "Keys" the count starts at 1, so an import of "Keys" becomes "Keys-1"
    // and cannot be mistaken for the factory one.
    const int first = factory.getChildFile (name).exists() ? 1 : 0;
    for (int n = first; n < 10000; ++n)
    {
        const auto candidateName = n == 0 ? name : name + "-" + juce::String (n);
        // Numbered names are compared with the factory tree as well: if that has "Keys" and
        // "Keys-1" and the user tree has "Keys-2", the bank becomes "Keys-3".
        if (factory.getChildFile (candidateName).exists())
            continue;
        const auto candidate = presets.getChildFile (candidateName);
        // mkdir tests and creates in one call, so two imports running at once cannot both get the
        // same name. errno must be read before another call can change it.
        if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0755) != 0)
        {
            // Only a taken name is worth another number; a full disk or a missing permission would
            // fail for each of them.
            if (errno == EEXIST)
                continue;
            return {};
        }
        // rename can replace a folder only while it is empty, and only within one file system.
        // That is why importBank unpacks beside the presets folder and not in a temporary folder
        // elsewhere.
        if (std::rename (unpacked.getFullPathName().toRawUTF8(), candidate.getFullPathName().toRawUTF8()) == 0)
            return candidate;
        candidate.deleteFile(); // the empty folder made above
        return {};
    }
    return {};
}
} // namespace

const juce::String PresetManager::bankExtension (".tevarind2bank");
// The leading dot makes the working folder a hidden one on Unix-like systems.
const juce::String PresetManager::bankImportPrefix (".bank-import-");
const juce::String PresetManager::sourceImportPrefix (".source-import-");

// Adds to modelsFound and failed without clearing them, so importBank can gather the outcome of a
// whole bank in one pair. The caller must have run checkEmbeddedSources on the document first.
void PresetManager::unpackUserModels (const juce::XmlElement& document, int& modelsFound, juce::StringArray& failed)
{
    if (! document.hasTagName (presetdoc::rootTag) || presetdoc::numberAttribute (document, "version", 1.0) != 1.0)
        return;
    const juce::File sources (getUserSourcesPath());
    for (const auto* models : document.getChildWithTagNameIterator ("models"))
    {
        for (const auto* model : models->getChildWithTagNameIterator ("user_model"))
        {
            // Counts models met, not models unpacked, so callers reload the sources even when some
            // of them failed.
            ++modelsFound;
            const auto name = model->getStringAttribute ("name");
            logLine ("Extracting user model: " + name + " (will NOT overwrite if existing)");
            // Several presets of a bank may embed the same source; a name that fails repeatedly is
            // reported once.
            if (! presetdoc::extractUserModel (name, model->getAllSubText(), sources).ok)
                failed.addIfNotAlreadyThere (name);
        }
    }
}

juce::Result PresetManager::extractUserModels (const juce::XmlElement& document)
{
    // Refuses the document as a whole before anything is unpacked, so a document over the limits
    // leaves no files behind.
    if (const auto refusal = presetdoc::checkEmbeddedSources (document); refusal.isNotEmpty())
        return failure ("The embedded sources were not unpacked: " + refusal + ".");
    int found = 0;
    juce::StringArray failed;
    unpackUserModels (document, found, failed);
    // Comes before the failure report, so sources that did unpack become available even when
    // others did not.
    if (found > 0 && host != nullptr)
        host->reloadSources();
    if (! failed.isEmpty())
        return failure ("The embedded sources " + failed.joinIntoString (", ") + " could not be unpacked.");
    return juce::Result::ok();
}

// Everything that can refuse the file is checked before anything is written. Once the preset is
// placed it stays: a failed result after that point means only that some of its sources could not
// be unpacked.
juce::Result PresetManager::importPreset (const juce::URL& url)
{
    if (! url.isLocalFile())
        return failure ("Only local files can be imported.");
    const auto source = url.getLocalFile();
    const auto outcome = documentgate::readFile (source);
    if (! outcome)
        return failure (quoted (source.getFileName()) + " cannot be read as a document: " + outcome.refusal + ".");
    const auto& document = outcome.document;
    if (! presetdoc::isApplicable (*document))
        return failure (quoted (source.getFileName()) + " is not a preset of this version.");
    if (const auto refusal = presetdoc::checkEmbeddedSources (*document); refusal.isNotEmpty())
        return failure (quoted (source.getFileName()) + " was not imported: " + refusal + ".");
    // Receives the newly laid out text of the document; these bytes are stored, not a copy of the
    // source file.
    juce::MemoryBlock checkedBytes;
    if (const auto refusal = presetdoc::layoutForImport (*document, checkedBytes); refusal.isNotEmpty())
        return failure (quoted (source.getFileName()) + " was not imported: " + refusal + ".");
    // The preset takes its name from the file, whatever the document's "name" attribute says;
    // loadPresetFile does the same.
    const auto name = toLegalName (source.getFileNameWithoutExtension());
    if (name.isEmpty())
        return failure (quoted (source.getFileName()) + " has no usable name.");

    // "*" and "All" have meanings of their own in preset lookups, so a folder with such a name
    // could not be listed by itself. "Leads" stays "Leads", "All" becomes "Other", and "*" or a
    // missing attribute gives "Imported".
    auto category = document->hasAttribute ("category") ? toLegalName (document->getStringAttribute ("category")) : importedCategory;
    if (category.isEmpty() || category == "*")
        category = importedCategory;
    else if (category == "All")
        category = "Other";

    const auto presets = userPresets();
    const auto folder = presets.getChildFile (userBank).getChildFile (category);
    // Checked before and after the folder is made: a linked bank or category
    // folder must not lead the import out of the presets tree.
    if (! contentfiles::isInside (folder, presets) || ! contentfiles::createFolder (folder) || ! contentfiles::isInside (folder, presets))
        return failure ("The folder " + quoted (folder.getFullPathName()) + " cannot be used for imports.");

    // The preset may end up under another name than the one asked for, so the messages below take
    // the name from placed.file.
    const auto placed = contentfiles::writeUnderFreeName (folder, name, presetExtension, checkedBytes);
    if (placed.file == juce::File())
        return failure ("Could not import " + quoted (source.getFileName()) + " into " + quoted (folder.getFullPathName()) + ": "
                        + placed.failure + ".");
    logLine ("importPreset: " + placed.file.getFullPathName());

    int found = 0;
    juce::StringArray failed;
    unpackUserModels (*document, found, failed);
    if (found > 0 && host != nullptr)
        host->reloadSources();
    if (! failed.isEmpty())
        return failure (quoted (source.getFileName()) + " was imported as " + quoted (placed.file.getFileNameWithoutExtension())
                        + ", but its sources " + failed.joinIntoString (", ") + " could not be unpacked.");
    return juce::Result::ok();
}

juce::Result PresetManager::exportPreset (const juce::URL& url)
{
    if (! url.isLocalFile())
        return failure ("Presets can only be exported to local files.");
    const auto destination = url.getLocalFile();

    juce::MemoryBlock bytes;
    // The sound as it is now comes first. The file of the current preset is used only when there
    // is no host or the host gives no document.
    if (const auto document = host != nullptr ? host->createPresetXml (currentPresetName) : nullptr)
    {
        bytes = utf8Bytes (presetdoc::toText (*document));
        // The limit is the one readers apply, so a sound that could not be imported again is
        // refused before the destination is touched.
        if (juce::int64 (bytes.getSize()) > presetdoc::maxDocumentBytes)
            return failure ("The current sound is larger than " + juce::String (presetdoc::maxDocumentBytes >> 20) + " MiB as a document.");
    }
    else if (currentPresetFile == juce::File() || contentfiles::readFile (currentPresetFile, presetdoc::maxDocumentBytes, bytes).isNotEmpty())
        return failure ("There is no current sound to export.");

    // Both branches above have filled bytes by now, so an unreadable preset never gets as far as
    // the destination.
    if (const auto written = contentfiles::writeFile (destination, bytes); written.failed())
        return failure ("Could not export the preset to " + quoted (destination.getFullPathName()) + ": " + written.getErrorMessage() + ".");
    logLine ("exportPreset: " + destination.getFullPathName());
    return juce::Result::ok();
}

juce::Result PresetManager::importBank (const juce::URL& url)
{
    if (! url.isLocalFile())
        return failure ("Only local files can be imported.");
    const auto source = url.getLocalFile();
    // Becomes the name of the bank's folder, with a number added by placeBank when it is taken.
    const auto name = toLegalName (source.getFileNameWithoutExtension());
    if (name.isEmpty())
        return failure (quoted (source.getFileName()) + " has no usable name.");

    auto opened = contentfiles::openForReading (source, archive::maxArchiveBytes);
    if (! opened)
        return failure (quoted (source.getFileName()) + " cannot be read: " + opened.refusal + ".");
    // Takes the stream over, so opened.stream must not be used after this. The zip belongs to
    // checked, which has to outlive the reference below.
    auto checked = archive::openChecked (std::move (opened.stream));
    if (checked.zip == nullptr)
        return failure (quoted (source.getFileName()) + " was not imported: " + checked.refusal + ".");
    auto& zip = *checked.zip;
    juce::Array<BankMember> members;
    if (const auto refusal = checkBankEntries (zip, members); refusal.isNotEmpty())
        return failure (quoted (source.getFileName()) + " was not imported: " + refusal + ".");

    // Unpacked out of sight (beside the presets folder, so no list shows it)
    // and moved into place whole.
    const auto presets = userPresets();
    // placeBank creates one folder level only, so the presets folder must exist before it runs.
    if (! contentfiles::createFolder (presets))
        return failure ("The folder " + quoted (presets.getFullPathName()) + " cannot be created.");
    const contentfiles::WorkingFolder working (presets.getParentDirectory(), bankImportPrefix);
    const auto& unpacking = working.getFile();
    if (unpacking == juce::File())
        return failure (quoted (source.getFileName()) + " was not imported: no room to unpack it.");

    const auto error = unpackBank (zip, members, unpacking);
    // An empty file stands for either failure: unpacking was refused and placing never tried, or
    // no name could be used. The message below tells them apart by the error text.
    const auto bank = error.isEmpty() ? placeBank (unpacking, presets, name) : juce::File();
    if (bank == juce::File())
    {
        return failure (quoted (source.getFileName()) + " was not imported: "
                        + (error.isNotEmpty() ? error : "the bank cannot be placed in " + quoted (presets.getFullPathName())) + ".");
    }
    logLine ("importBank: " + bank.getFullPathName());

    // One count and one list for all presets of the bank, so the host reloads its sources once and
    // the message names each failed source once.
    int found = 0;
    juce::StringArray failed;
    for (const auto& file : bank.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*" + presetExtension,
                                                 juce::File::FollowSymlinks::no))
        if (const auto document = presetdoc::parseFile (file))
            unpackUserModels (*document, found, failed);
    if (found > 0 && host != nullptr)
        host->reloadSources();
    if (! failed.isEmpty())
        return failure (quoted (source.getFileName()) + " was imported as the bank " + quoted (bank.getFileName()) + ", but the sources "
                        + failed.joinIntoString (", ") + " could not be unpacked.");
    return juce::Result::ok();
}

juce::Result PresetManager::exportBank (const juce::URL& url)
{
    if (! url.isLocalFile())
        return failure ("Banks can only be exported to local files.");
    const auto destination = url.getLocalFile();
    const auto bank = toLegalName (currentBank);
    if (bank.isEmpty())
        return failure ("No bank is selected.");
    // The user tree comes first, so where both trees have the bank, the user's folder is exported
    // and the factory presets of that name are not mixed in.
    auto folder = contentfiles::childNamed (userPresets(), bank);
    if (! folder.isDirectory())
        folder = contentfiles::childNamed (factoryPresets(), bank);
    if (! folder.isDirectory())
        return failure ("The bank " + quoted (bank) + " does not exist.");

    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*" + presetExtension,
                                        juce::File::FollowSymlinks::no);
    if (files.isEmpty())
        return failure ("The bank " + quoted (bank) + " holds no presets.");
    // The limit checkBankEntries applies on import. No folder entries are written, so the number
    // of files is the number of entries.
    if (files.size() > maxBankEntries)
        return failure ("The bank " + quoted (bank) + " holds more than " + juce::String (maxBankEntries) + " presets.");

    // Stored as an importer accepts them: the paths in name order, each
    // preset uncompressed under its path relative to the bank folder.
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getRelativePathFrom (folder));
    // Sorting with case respected makes the entry order independent of how the file system lists
    // the folder.
    paths.sort (false);

    juce::ZipFile::Builder builder;
    juce::int64 total = 0;
    for (const auto& path : paths)
    {
        const auto file = folder.getChildFile (path);
        const auto parts = archive::relativeParts (path);
        // The same layout test an import makes, so a preset nested too deeply stops the export
        // instead of producing a bank file that is refused later.
        if (parts.isEmpty() || ! isBankPresetPath (parts))
            return failure ("The preset " + quoted (path) + " cannot be carried in a bank file.");
        // Measured before any file is opened. A preset that grows afterwards still meets the
        // per-preset limit when LazyFileInputStream opens it.
        const auto size = file.getSize();
        total += size;
        if (size > maxBankPresetBytes || total > maxBankBytes)
            return failure ("The bank " + quoted (bank) + " is too large for a bank file.");
        // The builder takes ownership of the stream.
        builder.addEntry (new LazyFileInputStream (file, maxBankPresetBytes), 0, path, archive::zipTime (file.getLastModificationTime()));
    }

    contentfiles::FileWriter out (destination);
    const bool built = builder.writeToStream (out.stream(), nullptr);
    // A failed build with a healthy output means that a preset could not be read. When the output
    // itself failed, the commit below gives the reason.
    if (! built && out.isOk())
        return failure ("Could not export the bank " + quoted (bank) + ": one of its presets cannot be read.");
    // The export counts as done only once the commit succeeds.
    if (const auto written = out.commit(); written.failed())
        return failure ("Could not export the bank to " + quoted (destination.getFullPathName()) + ": " + written.getErrorMessage() + ".");
    logLine ("exportBank: " + folder.getFullPathName() + " -> " + destination.getFullPathName());
    return juce::Result::ok();
}

} // namespace vost
