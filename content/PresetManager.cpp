/*
 * Locates the local and user content trees, keeps a process-wide list of source files, and lists,
 * loads, saves and deletes presets stored as bank and category folders. Lookups join both trees
 * into one sorted list, and program numbers are positions in it. Loads end in loadDocument, which
 * suspends the host, resets it, applies the document and resumes; on success the bank, file and
 * program become current through makeCurrent. Saved presets and new banks go to the user tree,
 * after toLegalName has passed the name and isInside the path. The source list is guarded by a
 * mutex, the preset selection is not.
 */
#include "content/PresetManager.h"

#include "content/MessageThreadCall.h"
#include "content/PathNames.h"
#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/ICloudManager.h"
#include "content/PresetDocument.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace vost
{

namespace
{
// Names the folder above the product folders, and also the factory bank that canDeleteBank
// protects when both trees are one.
const juce::String brandFolder ("Brisko");
const juce::String productFolder ("Tevarind Vessik");
const juce::String legacyProductFolder ("Tevarind 2");
const juce::String sourceWildcard ("*.tvset");
// Not a folder below the local sources: sourceFolderOf maps this name to the user sources folder.
const juce::String userCategory ("User");

// juce::File drops the trailing slash again, so a file made from this text equals the folder it
// came from and can be compared with it.
juce::String asFolderPath (const juce::File& folder)
{
    return folder.getFullPathName() + "/";
}

juce::File productFolderIn (const juce::File& base)
{
    return base.getChildFile (brandFolder).getChildFile (productFolder);
}

juce::File localRoot()
{
    return productFolderIn (PresetManager::getMusicFolder());
}

// Without a cloud folder the user tree is the local tree. Code that visits both has to allow for
// that, as findPresetFiles and canDeleteBank do.
juce::File userRoot()
{
    const juce::URL cloud = ICloudManager::getICloudURL();
    if (cloud.toString (false).isEmpty())
        return localRoot();
    return productFolderIn (cloud.getLocalFile());
}

// Compares whole paths, so files in different folders stay grouped by folder.
void sortByName (juce::Array<juce::File>& files)
{
    struct ByFullPath
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return PresetManager::compareNames (a.getFullPathName(), b.getFullPathName());
        }
    } comparator;
    files.sort (comparator);
}

juce::File sourceFolderOf (const juce::String& category)
{
    if (category == userCategory)
        return juce::File (PresetManager::getUserSourcesPath());
    return juce::File (PresetManager::getLocalSourcesPath()).getChildFile (category);
}

// The set files directly in a category's folder, hidden ones skipped, sorted.
juce::Array<juce::File> findSourceFiles (const juce::String& category)
{
    auto files = sourceFolderOf (category).findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, sourceWildcard);
    sortByName (files);
    return files;
}

// The process-wide list of all source files, shared by every instance.
struct SourceListCache
{
    // Guards the three members below; hold it for each read and write of them.
    std::mutex lock;
    // A source index is a position in this array.
    juce::Array<juce::File> current;
    // The list as it was before the last rebuild, kept so that remapSourceIndex can translate
    // indexes taken from it.
    juce::Array<juce::File> previous;
    // Goes up by one with each rebuild, so a holder of an index can tell that the list has changed
    // since.
    int generation = 0;
};

SourceListCache& sourceListCache()
{
    // A local static is constructed on first use, and the language makes that safe when several
    // threads arrive together.
    static SourceListCache cache;
    return cache;
}
} // namespace

juce::File PresetManager::getMusicFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::String PresetManager::getLocalRootPath() { return asFolderPath (localRoot()); }
juce::String PresetManager::getUserRootPath() { return asFolderPath (userRoot()); }
juce::String PresetManager::getLocalPresetsPath() { return asFolderPath (localRoot().getChildFile ("presets")); }
juce::String PresetManager::getUserPresetsPath() { return asFolderPath (userRoot().getChildFile ("presets")); }
juce::String PresetManager::getUserCurvesPath() { return asFolderPath (userRoot().getChildFile ("curves")); }
juce::String PresetManager::getUserLoopsPath() { return asFolderPath (userRoot().getChildFile ("loops")); }
juce::String PresetManager::getLocalSourcesPath() { return asFolderPath (localRoot().getChildFile ("sources")); }
juce::String PresetManager::getUserSourcesPath() { return asFolderPath (userRoot().getChildFile ("sources")); }

// Treats the music folder and the cloud folder separately, since either may still hold the old
// product folder.
void PresetManager::migrateLegacyContent()
{
    migrateFolder (legacyProductFolder, getMusicFolder());

    const juce::URL cloud = ICloudManager::getICloudURL();
    if (cloud.toString (false).isNotEmpty())
        migrateFolder (legacyProductFolder, cloud.getLocalFile());
}

void PresetManager::migrateFolder (const juce::String& legacyName, const juce::File& baseFolder)
{
    const auto from = baseFolder.getChildFile (brandFolder).getChildFile (legacyName);
    const auto to = productFolderIn (baseFolder);
    // Moves only when the old folder exists and the new one does not, so current content is never
    // merged or replaced, and a call after a successful move does nothing.
    if (! from.exists() || to.exists())
        return;

    juce::Logger::writeToLog ("Migrating: " + from.getFullPathName() + " -> " + to.getFullPathName());
    const bool moved = vost_moveDirectory (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
    juce::Logger::writeToLog (moved ? "Migration ok" : "Migration failed (NSFileManager)");
}

int PresetManager::compareNames (const juce::String& first, const juce::String& second)
{
    // Upper-casing both sides makes case irrelevant, and the natural comparison reads digits as
    // numbers: "Pad 2" comes before "pad 10".
    return first.toUpperCase().compareNatural (second.toUpperCase());
}

juce::StringArray PresetManager::getSourceCategories()
{
    // Whole folder names: a category is looked up again by this name, so a
    // dot in it must not be taken for an extension.
    juce::StringArray categories;
    for (const auto& folder : juce::File (getLocalSourcesPath()).findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
        categories.add (folder.getFileName());

    struct ByName
    {
        static int compareElements (const juce::String& a, const juce::String& b) { return compareNames (a, b); }
    } comparator;
    // Sorted before the user category is added, so that one stays last whatever the other folders
    // are called.
    categories.strings.sort (comparator);
    // Listed even when the folder does not exist; findSourceFiles then returns an empty list.
    categories.add (userCategory);
    return categories;
}

juce::StringArray PresetManager::getSourceNames (const juce::String& category)
{
    juce::StringArray names;
    for (const auto& file : findSourceFiles (category))
        names.add (getSourcePathText (file));
    return names;
}

juce::Array<juce::File> PresetManager::getAllSourceFiles (bool rebuild)
{
    auto& cache = sourceListCache();
    if (rebuild)
    {
        // The folders are scanned before the lock is taken, so other threads reading the list do
        // not wait for the disk.
        juce::Array<juce::File> files;
        for (const auto& category : getSourceCategories())
            files.addArray (findSourceFiles (category));

        const std::lock_guard<std::mutex> guard (cache.lock);
        // The order of the swaps matters. With previous [X], current [A, B] and files [B, C], the
        // first swap saves [A, B] as previous and the second makes [B, C] current. The leftover
        // [X] is freed with files, after the lock is released.
        cache.previous.swapWith (cache.current);
        cache.current.swapWith (files);
        ++cache.generation;
    }

    // The lock was released after a rebuild, so another thread may have rebuilt in between; the
    // caller gets a copy of whatever is newest.
    const std::lock_guard<std::mutex> guard (cache.lock);
    return cache.current;
}

juce::Array<juce::File> PresetManager::getPreviousSourceFiles()
{
    auto& cache = sourceListCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    return cache.previous;
}

int PresetManager::getSourceListGeneration()
{
    auto& cache = sourceListCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    return cache.generation;
}

// Bridges one rebuild only. After [A, B] became [B, C], index 1 gives 0, and index 0 gives -1
// because A is gone.
int PresetManager::remapSourceIndex (int previousIndex)
{
    auto& cache = sourceListCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    // Also catches -1, so an index that was already lost stays lost.
    if (! juce::isPositiveAndBelow (previousIndex, cache.previous.size()))
        return -1;
    return cache.current.indexOf (cache.previous.getReference (previousIndex));
}

int PresetManager::getDefaultSourceIndex()
{
    const juce::String defaultSource ("/Synth/Sine");
    // Counts in the order getAllSourceFiles builds its list, by category and then by path, so the
    // position found is an index into a list built from the same folders.
    int position = 0;
    int found = 0;
    for (const auto& category : getSourceCategories())
    {
        for (const auto& name : getSourceNames (category))
        {
            // The walk goes on after a match, so among several sources with this text the last one
            // counts; without a match the result is 0.
            if (name == defaultSource)
                found = position;
            ++position;
        }
    }
    return found;
}

juce::String getSourcePathText (const juce::File& sourceFile)
{
    const juce::String path = sourceFile.getFullPathName();
    // Forward slashes on each platform, as the text compared in getDefaultSourceIndex expects.
    return (getParentPath (sourceFile) + getFileBaseName (path)).replaceCharacter ('\\', '/');
}

// ============================================================================
// Preset library

namespace
{
// As a category it stands for all presets of a bank, in whatever folder below it they lie.
const juce::String allCategory ("All");
// As a bank it stands for every bank; as a category it asks for the category folders themselves
// instead of presets.
const juce::String wildcard ("*");
const juce::String presetsFolderName ("presets");

juce::StringArray& authorBankList()
{
    // Shared by all instances; the order of the names decides the order of the banks in
    // compareBanks.
    static juce::StringArray names;
    return names;
}

juce::File localPresets() { return juce::File (PresetManager::getLocalPresetsPath()); }
juce::File userPresets() { return juce::File (PresetManager::getUserPresetsPath()); }

// Names of folders and files as the lists show them: the text from the
// last "." on is dropped.
juce::String listName (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

using contentfiles::isInside;
using contentfiles::childNamed;

// The bank of a preset file: the folder right below the presets root that holds it.
juce::String bankOf (const juce::File& file)
{
    for (const auto& root : { localPresets(), userPresets() })
    {
        if (! file.isAChildOf (root))
            continue;
        auto folder = file.getParentDirectory();
        // Climbs until the folder above is the presets root: from presets/Keys/Leads/Soft it
        // passes Leads and stops at Keys. The second test ends the climb at the top of the file
        // system, whose parent is itself.
        while (folder.getParentDirectory() != root && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();
        return listName (folder);
    }
    // A file outside both trees has no bank; makeCurrent then leaves the current one unchanged.
    return {};
}

void sortFiles (juce::Array<juce::File>& files, bool banks)
{
    struct ByBank
    {
        static int compareElements (const juce::File& a, const juce::File& b) { return PresetManager::compareBanks (a, b); }
    };
    struct ByName
    {
        static int compareElements (const juce::File& a, const juce::File& b) { return PresetManager::compareFileNames (a, b); }
    };
    if (banks)
    {
        ByBank comparator;
        files.sort (comparator);
    }
    else
    {
        ByName comparator;
        files.sort (comparator);
    }
}

juce::Array<juce::File> findIn (const juce::File& presets, const juce::String& bank, const juce::String& category)
{
    const auto flags = juce::File::findFiles;
    const auto presetWildcard = wildcard + PresetManager::presetExtension;
    // Without a bank the result is folders, not presets: the banks themselves, or all folders at
    // every depth when the category is "All".
    if (bank.isEmpty())
        return presets.findChildFiles (juce::File::findDirectories, category == allCategory);
    if (bank == wildcard)
        return presets.findChildFiles (flags, true, presetWildcard);

    // The two special values have been handled by now. What remains is used as a folder name, so
    // it has to pass toLegalName before it joins a path.
    const auto legalBank = PresetManager::toLegalName (bank);
    if (legalBank.isEmpty())
        return {};
    const auto bankFolder = childNamed (presets, legalBank);
    // Folders directly below the bank, which getCategoryNames shows as its categories.
    if (category == wildcard)
        return bankFolder.findChildFiles (juce::File::findDirectories, false);
    if (category == allCategory)
        return bankFolder.findChildFiles (flags, true, presetWildcard);

    const auto legalCategory = PresetManager::toLegalName (category);
    if (legalCategory.isEmpty())
        return {};
    // Presets directly in the category folder; those nested deeper appear only under "All".
    return childNamed (bankFolder, legalCategory).findChildFiles (flags, false, presetWildcard);
}

void logLine (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

// A path as the trash's info file stores it: every byte outside the
// unreserved characters and "/" as %XX.
juce::String percentEncoded (const juce::String& path)
{
    juce::String encoded;
    // Goes byte by byte through the UTF-8 text, so one character can give several escapes: a space
    // becomes "%20" and "é" becomes "%C3%A9".
    for (const auto byte : path.toStdString())
    {
        const auto c = static_cast<unsigned char> (byte);
        // The test for values below 128 escapes the bytes of multi-byte characters, even where the
        // character test would take one for a letter.
        if (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) && c < 128)
            encoded << static_cast<char> (c);
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            encoded << static_cast<char> (c);
        else
            encoded << "%" << juce::String::toHexString (int (c)).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

// Moves across file systems by copying and removing.
bool moveItem (const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename (from, to, error);
    if (! error)
        return true;
    // Only a move between file systems can be helped by copying; after another error the copy
    // would hide the real problem.
    if (error != std::errc::cross_device_link)
        return false;
    // Recursive because the item may be a whole bank folder. Links are copied as links, so the
    // files they point to are not pulled in.
    std::filesystem::copy (from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error)
    {
        // Removes the incomplete copy; the original has not been touched at this point.
        std::filesystem::remove_all (to, error);
        return false;
    }
    // The original goes only after the copy is complete, and the move counts as done only when it
    // is gone.
    std::filesystem::remove_all (from, error);
    return ! error;
}
} // namespace

// Carries its dot, so it can be appended to a name or to "*" as it stands.
const juce::String PresetManager::presetExtension (".tevarind2preset");
const juce::StringArray PresetManager::newBankCategories { "Bass", "Brass", "FX", "Keyboards", "Leads", "Pads", "Other", "Strings", "Synth" };

// Carries a program number from another thread to the message thread, where handleMessage unpacks
// it.
struct PresetManager::AsyncProgramChange : public juce::Message
{
    explicit AsyncProgramChange (int index) : programIndex (index) {}
    const int programIndex;
};

// The host may be null: listing presets works without one, while loading and saving return false.
PresetManager::PresetManager (Host* hostToUse)
    : host (hostToUse)
{
}

PresetManager::~PresetManager() = default;

juce::String PresetManager::toLegalName (const juce::String& name)
{
    // An empty result must not be joined to a path, because getChildFile with an empty text gives
    // the folder itself.
    return presetdoc::legalFileName (name);
}

void PresetManager::setAuthorBanks (const juce::StringArray& names)
{
    authorBankList() = names;
}

int PresetManager::compareBanks (const juce::File& first, const juce::File& second)
{
    // Lower ranks come first. With author banks "North" and "South", "South" ranks 3, an unlisted
    // "Keys" 100 and "User" 1000. Author banks stay ahead of unlisted ones up to 98 names, the
    // last of which ranks 99.
    const auto rank = [] (const juce::String& name) {
        if (name == "Brisko")
            return 1;
        const int author = authorBankList().indexOf (name);
        if (author >= 0)
            return 2 + author;
        if (name == "User")
            return 1000;
        return 100;
    };
    const auto a = listName (first), b = listName (second);
    const int ra = rank (a), rb = rank (b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // Reached on equal ranks, mainly by the unlisted banks, which are then ordered by name.
    return compareNames (a, b);
}

int PresetManager::compareFileNames (const juce::File& first, const juce::File& second)
{
    // Looks at the file name only, so under "All" the presets of different categories are mixed
    // into one alphabetical list.
    return compareNames (listName (first), listName (second));
}

juce::Array<juce::File> PresetManager::findPresetFiles (const juce::String& bank, const juce::String& category)
{
    auto files = findIn (localPresets(), bank, category);
    // When both trees are the same folder, a second search would list each entry twice.
    if (userPresets() != localPresets())
        files.addArray (findIn (userPresets(), bank, category));
    // An empty bank means that the list holds bank folders, which need the ranked order. Callers
    // take indexes from the sorted result, so a different order here would change what a program
    // number selects.
    sortFiles (files, bank.isEmpty());
    return files;
}

juce::StringArray PresetManager::getBankNames()
{
    juce::StringArray names;
    for (const auto& folder : findPresetFiles ({}, {}))
        names.add (listName (folder));
    return names;
}

juce::StringArray PresetManager::getCategoryNames (const juce::String& bank)
{
    juce::StringArray names (allCategory);
    for (const auto& folder : findPresetFiles (bank, wildcard))
        names.add (listName (folder));
    return names;
}

juce::StringArray PresetManager::getPresetNames (const juce::String& bank, const juce::String& category)
{
    juce::StringArray names;
    for (const auto& file : findPresetFiles (bank, category))
        names.add (listName (file));
    return names;
}

juce::String PresetManager::getProgramName (int bankIndex, int programIndex)
{
    const auto banks = getBankNames();
    if (! juce::isPositiveAndBelow (bankIndex, banks.size()))
        return {};
    // Counts over all categories of the bank, as loadProgram does, so the name belongs to the
    // preset the same number loads.
    const auto names = getPresetNames (banks[bankIndex], allCategory);
    if (! juce::isPositiveAndBelow (programIndex, names.size()))
        return {};
    return names[programIndex];
}

void PresetManager::setCurrentBank (const juce::String& bank)
{
    // A name with nothing legal in it leaves the bank empty; presetExists and exportBank then
    // refuse, and savePreset falls back to "User".
    currentBank = toLegalName (bank);
}

void PresetManager::setCurrentCategory (const juce::String& category)
{
    const auto legal = toLegalName (category);
    currentCategory = legal.isEmpty() ? allCategory : legal;
}

bool PresetManager::presetExists (const juce::String& name) const
{
    const auto legal = toLegalName (name);
    const auto bank = toLegalName (currentBank);
    if (legal.isEmpty() || bank.isEmpty())
        return false;
    const auto bankFolder = userPresets().getChildFile (bank);
    // Searches all categories of the user's bank, as savePreset does, so true means that saving
    // under this name would replace a file.
    return ! bankFolder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, legal + presetExtension).isEmpty();
}

void PresetManager::selectPreset (int index)
{
    const auto files = findPresetFiles (currentBank, currentCategory);
    if (! juce::isPositiveAndBelow (index, files.size()))
        return;
    const auto file = files[index];
    // With no current bank the list holds folders instead of presets, and this test keeps them
    // from being loaded.
    if (! file.hasFileExtension (presetExtension))
        return;
    loadPresetFile (file);
}

bool PresetManager::selectPresetByName (const juce::String& bank, const juce::String& name)
{
    // The bank is changed first and stays changed even when no preset of that name is found.
    setCurrentBank (bank);
    for (const auto& file : findPresetFiles (currentBank, allCategory))
        if (listName (file) == name)
            return loadPresetFile (file);
    return false;
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    auto document = presetdoc::parseFile (file);
    if (document == nullptr)
    {
        loadedDocument.reset();
        logLine ("Preset file not loaded (not a preset document): " + file.getFullPathName());
        return false;
    }
    // The file name wins over the name stored inside, so a preset renamed on disk loads under its
    // new name.
    document->setAttribute ("name", listName (file));
    return loadNotifying (std::move (document), &file);
}

bool PresetManager::loadPresetText (const juce::String& text)
{
    auto document = presetdoc::parseText (text);
    if (document == nullptr)
        return false;
    return loadNotifying (std::move (document), nullptr);
}

bool PresetManager::loadInitPreset()
{
    return loadPresetText (getInitPresetText());
}

bool PresetManager::loadNotifying (std::unique_ptr<juce::XmlElement> document, const juce::File* sourceFile)
{
    // Comes before the first notification, so a refused document causes no listener calls. The
    // document must not be null; both callers have tested it.
    if (! presetdoc::isApplicable (*document))
    {
        logLine ("Preset not loaded: not a preset document of this version");
        return false;
    }
    notify (true);
    const bool applied = loadDocument (*document, sourceFile);
    // Sent whether or not the document was applied, so each started call is followed by its loaded
    // call.
    notify (false);
    return applied;
}

bool PresetManager::loadPresetXml (const juce::XmlElement& document)
{
    // Loads without telling the listeners, unlike the other ways in.
    return loadDocument (document, nullptr);
}

bool PresetManager::loadStateXml (const juce::XmlElement& document)
{
    // loadDocument repeats these tests; here they keep listeners from hearing of a load that
    // cannot begin.
    if (host == nullptr || ! presetdoc::isApplicable (document))
        return false;
    notify (true);
    const bool applied = loadDocument (document, nullptr);
    notify (false);
    return applied;
}

bool PresetManager::loadDocument (const juce::XmlElement& document, const juce::File* sourceFile)
{
    if (host == nullptr || ! presetdoc::isApplicable (document))
        return false;

    // The host stays suspended until the end of this method. There is no return in between, and
    // one added later would have to resume it first.
    host->setSuspended (true);
    loadedDocument = std::make_unique<juce::XmlElement> (document);
    // The document is applied to a reset sound, not on top of the previous one. If applying fails
    // the reset has still happened, while the current name and file keep their old values.
    host->resetSound();
    const bool applied = host->applyPreset (*loadedDocument);
    if (applied)
    {
        documentApplied.store (true);
        // A first value from the document; makeCurrent replaces it with the file's name when a
        // file is known or found.
        currentPresetName = loadedDocument->getStringAttribute ("name");
        logLine ("loading: " + currentPresetName);
        if (sourceFile != nullptr)
        {
            makeCurrent (*sourceFile);
        }
        else
        {
            // Text and host states come without a file, so the name is looked up in all banks,
            // ignoring case: "Warm Pad" finds "warm pad.tevarind2preset". The first match in the
            // sorted list is taken; without one, the current file, bank and program stay as they
            // were.
            const auto wanted = currentPresetName.toUpperCase();
            for (const auto& file : findPresetFiles (wildcard, {}))
            {
                if (listName (file).toUpperCase().compareNatural (wanted) == 0)
                {
                    makeCurrent (file);
                    break;
                }
            }
        }
    }
    loadedDocument.reset();
    host->setSuspended (false);
    return applied;
}

void PresetManager::makeCurrent (const juce::File& file)
{
    const auto bank = bankOf (file);
    if (bank.isNotEmpty())
        currentBank = bank;
    currentPresetFile = file;
    currentPresetName = listName (file);
    // Needs currentBank set above, because the number is a position in that bank's full list, the
    // one loadProgram reads. It is -1 when the list does not hold the file.
    currentProgram.store (findPresetFiles (currentBank, allCategory).indexOf (file));
}

void PresetManager::reloadCurrentPreset()
{
    if (loadedDocument == nullptr || host == nullptr)
        return;
    // loadDocument replaces and then releases loadedDocument, so it must be given a copy that
    // lasts for the whole call.
    const juce::XmlElement copy (*loadedDocument);
    notify (true);
    // If the file has gone meanwhile, a null pointer makes loadDocument search by name instead.
    loadDocument (copy, currentPresetFile.existsAsFile() ? &currentPresetFile : nullptr);
    notify (false);
}

void PresetManager::changeProgram (int programIndex)
{
    if (programIndex < 0)
        return;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Loads at once on the message thread, or when there is no message manager to deliver a
    // message. From other threads the number is posted and loaded later.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        loadProgram (programIndex);
    else
        postMessage (new AsyncProgramChange (programIndex));
}

void PresetManager::handleMessage (const juce::Message& message)
{
    if (const auto* change = dynamic_cast<const AsyncProgramChange*> (&message))
        loadProgram (change->programIndex);
}

void PresetManager::loadProgram (int programIndex)
{
    // Read when the change is carried out, so a posted number applies to the bank that is current
    // then, not to the one at the time of posting. Numbers outside the list are ignored.
    const auto files = findPresetFiles (currentBank, allCategory);
    if (juce::isPositiveAndBelow (programIndex, files.size()))
        loadPresetFile (files[programIndex]);
}

void PresetManager::selectBank (int bankIndex)
{
    const auto banks = getBankNames();
    if (juce::isPositiveAndBelow (bankIndex, banks.size()))
        currentBank = banks[bankIndex];
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto legal = toLegalName (name);
    if (host == nullptr || legal.isEmpty())
        return false;

    const auto root = userPresets();
    juce::File target;
    const auto bank = toLegalName (currentBank);
    if (bank.isNotEmpty())
    {
        // A preset of this name anywhere in the bank is overwritten where it lies, even when
        // another category is selected.
        const auto existing = root.getChildFile (bank).findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, legal + presetExtension);
        if (! existing.isEmpty())
            target = existing.getFirst();
    }
    if (target == juce::File())
    {
        auto category = toLegalName (categoryForSaving());
        if (category.isEmpty())
            category = "Other";
        // With bank "Keys", category "All" and a last loaded
        // presets/Keys/Leads/Bell.tevarind2preset, saving "Chime" writes
        // presets/Keys/Leads/Chime.tevarind2preset.
        target = root.getChildFile (bank.isNotEmpty() ? bank : juce::String ("User")).getChildFile (category).getChildFile (legal + presetExtension);
    }
    // Checked before any folder is made: a linked bank or category folder
    // must not lead the write out of the presets tree.
    if (! isInside (target, root) || ! contentfiles::createFolder (target.getParentDirectory()) || ! isInside (target, root))
        return false;

    const auto document = host->createPresetXml (legal);
    if (document == nullptr || ! presetdoc::writeToFile (*document, target))
        return false;
    // Set only after the write succeeded, so a failed save leaves the previous preset current.
    currentPresetFile = target;
    currentPresetName = legal;
    return true;
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto legal = toLegalName (name);
    const auto bank = toLegalName (currentBank);
    if (legal.isEmpty() || bank.isEmpty())
        return false;
    auto folder = userPresets().getChildFile (bank);
    // A selected category narrows the search, which is how one of two presets with the same name
    // can be singled out.
    if (currentCategory != allCategory)
        folder = folder.getChildFile (toLegalName (currentCategory));
    const auto found = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, legal + presetExtension);
    // Deletes only on a single match: with "Bell" in both Keys and Leads and "All" selected,
    // nothing is removed. The last test stops a linked folder from leading the deletion out of the
    // user tree.
    if (found.size() != 1 || ! found.getFirst().existsAsFile() || ! isInside (found.getFirst(), userPresets()))
        return false;
    return moveToTrash (found.getFirst());
}

bool PresetManager::bankNew (const juce::String& name)
{
    const auto legal = toLegalName (name);
    // The bank limit counts the banks of both trees, not only the user's.
    if (legal.isEmpty() || getBankNames().size() >= maxBanks)
        return false;
    const auto root = userPresets();
    const auto bankFolder = root.getChildFile (legal);
    if (! isInside (bankFolder, root) || ! contentfiles::createFolder (bankFolder))
        return false;
    for (const auto& category : newBankCategories)
        if (! contentfiles::createFolder (bankFolder.getChildFile (category)))
            return false;
    logLine ("bankNew: " + bankFolder.getFullPathName() + ", " + "1");
    return true;
}

bool PresetManager::canDeleteBank (const juce::String& name)
{
    const auto legal = toLegalName (name);
    if (legal.isEmpty())
        return false;
    const auto root = userPresets();
    const auto bankFolder = root.getChildFile (legal);
    // A linked bank folder is refused, since its presets lie somewhere else.
    if (! bankFolder.isDirectory() || bankFolder.isSymbolicLink() || ! isInside (bankFolder, root))
        return false;
    // Where both trees are one folder, the factory banks live there too.
    return ! (root == localPresets() && (legal == brandFolder || authorBankList().contains (legal)));
}

bool PresetManager::deleteBank (const juce::String& name)
{
    // Tests again instead of relying on an earlier canDeleteBank call, as the folder may have
    // changed since.
    return canDeleteBank (name) && moveToTrash (userPresets().getChildFile (toLegalName (name)));
}

juce::String PresetManager::categoryForSaving() const
{
    if (currentCategory.isNotEmpty() && currentCategory != allCategory)
        return currentCategory;
    // While "All" is chosen, the category of the preset loaded last: the
    // folder that holds its file (presets/<bank>/<category>/<file>).
    const auto folder = currentPresetFile.getParentDirectory();
    // Three levels up from the file must be "presets", which holds only for files directly in a
    // category. For presets/Keys/Bell.tevarind2preset it fails, and the empty result makes
    // savePreset use "Other".
    if (currentPresetFile != juce::File() && folder.getParentDirectory().getParentDirectory().getFileName() == "presets")
        return folder.getFileName();
    return {};
}

void PresetManager::refreshContent()
{
    if (host != nullptr)
        host->reloadSources();
}

bool PresetManager::moveToTrash (const juce::File& item)
{
    // exists() follows links, so the second test lets a link through whose target is gone.
    if (! item.exists() && ! item.isSymbolicLink())
        return false;

    juce::File dataHome;
    // The variable counts only when it holds an absolute path; otherwise the usual folder below
    // the home directory is used.
    if (const char* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        dataHome = juce::File (xdg);
    else
        dataHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    const auto trash = dataHome.getChildFile ("Trash");
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");
    if (! contentfiles::createFolder (filesFolder) || ! contentfiles::createFolder (infoFolder))
    {
        logLine ("Trash not available: " + trash.getFullPathName());
        return false;
    }

    const auto baseName = item.getFileName();
    for (int n = 1; n < 10000; ++n)
    {
        // A second "Bell.tevarind2preset" becomes "Bell.2.tevarind2preset"; the number goes before
        // the extension, so the file type stays recognisable.
        const auto trashName = n == 1 ? baseName : item.getFileNameWithoutExtension() + "." + juce::String (n) + item.getFileExtension();
        const auto info = infoFolder.getChildFile (trashName + ".trashinfo");
        juce::String text;
        text << "[Trash Info]\nPath=" << percentEncoded (item.getFullPathName())
             << "\nDeletionDate=" << juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") << "\n";
        // The info file is made under a free name only: it reserves the name.
        contentfiles::FileWriter infoWriter (info, contentfiles::Placement::createNew);
        infoWriter.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const auto written = infoWriter.commit();
        // Only a taken name leads to the next number; other write errors end the attempt below.
        if (infoWriter.nameWasTaken())
            continue;
        if (written.failed())
        {
            logLine ("Could not move to the trash: " + item.getFullPathName() + ": " + written.getErrorMessage());
            return false;
        }
        const auto target = filesFolder.getChildFile (trashName);
        // The files folder can hold an item that has no info file, so its name is checked
        // separately even though the info name was free.
        if (target.exists() || ! moveItem (item.getFullPathName().toStdString(), target.getFullPathName().toStdString()))
        {
            // Without the item the info file would describe something the trash does not hold, and
            // it would keep the name reserved.
            info.deleteFile();
            if (target.exists())
                continue;
            logLine ("Could not move to the trash: " + item.getFullPathName());
            return false;
        }
        return true;
    }
    return false;
}

void PresetManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void PresetManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void PresetManager::notify (bool started)
{
    // Captures started by value, so the call is still right if it runs after notify has returned;
    // the manager itself must still exist then.
    const auto call = [this, started] {
        if (started)
            listeners.call ([] (Listener& l) { l.presetLoadStarted(); });
        else
            listeners.call ([] (Listener& l) { l.presetLoaded(); });
    };
    runOnMessageThread (call);
}

} // namespace vost
