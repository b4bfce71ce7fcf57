/*
 * Locates the content folders and lists the source files in them. Paths are built from two roots,
 * a local one in the music folder and a user one that moves to iCloud when available. Source files
 * are gathered category by category in a fixed order, and that order gives each file its index. A
 * rebuild keeps the replaced list beside the new one in a process-wide cache, so that an index
 * into the old list can be translated.
 */
#include "plugin/PresetManager.h"

#include "plugin/AllocationChecker.h"
#include "plugin/ICloudManager.h"

#include <mutex>

namespace vost
{

namespace
{
const juce::String brandFolder ("Brisko");
const juce::String productFolder ("Tevarind Vessik");
const juce::String legacyProductFolder ("Tevarind 2");
const juce::String sourceWildcard ("*.tvset");
const juce::String userCategory ("User");

// juce::File drops the trailing slash again when such a path is turned back into a file, as
// sourceFolderOf does.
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

juce::File userRoot()
{
    const juce::URL cloud = ICloudManager::getICloudURL();
    // Without an iCloud folder the user root is the local root, and the user and local paths are
    // then the same.
    if (cloud.toString (false).isEmpty())
        return localRoot();
    return productFolderIn (cloud.getLocalFile());
}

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
    // The search must not descend: when both roots are the same, the user's folder is the parent
    // of the category folders, and a recursive search would list their files a second time under
    // the user category.
    auto files = sourceFolderOf (category).findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, sourceWildcard);
    sortByName (files);
    return files;
}

// The process-wide list of all source files, shared by every instance.
struct SourceListCache
{
    std::mutex lock;
    juce::Array<juce::File> current;
    juce::Array<juce::File> previous;
    int generation = 0;
};

SourceListCache& sourceListCache()
{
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
    // An existing target folder, even an empty one, stops the move, so migration has to run before
    // anything creates the new product folder. After a successful move a further call does
    // nothing.
    if (! from.exists() || to.exists())
        return;

    juce::Logger::writeToLog ("Migrating: " + from.getFullPathName() + " -> " + to.getFullPathName());
    const bool moved = vost_moveDirectory (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
    juce::Logger::writeToLog (moved ? "Migration ok" : "Migration failed (NSFileManager)");
}

int PresetManager::compareNames (const juce::String& first, const juce::String& second)
{
    // Case is ignored and runs of digits compare as numbers: "Saw 2" comes before "Saw 10".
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
    categories.strings.sort (comparator);
    // Added after the sort so that it stays last whatever the other names are. It is present even
    // when no local category folder exists.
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
        // The disk is scanned before the lock is taken, so other threads can read the cached lists
        // meanwhile.
        juce::Array<juce::File> files;
        for (const auto& category : getSourceCategories())
            files.addArray (findSourceFiles (category));

        const std::lock_guard<std::mutex> guard (cache.lock);
        // With lists A (current), Z (previous) and B (files), the two swaps leave A in previous, B
        // in current and Z in files. Z is freed after the guard has let go of the lock.
        cache.previous.swapWith (cache.current);
        cache.current.swapWith (files);
        ++cache.generation;
    }

    // The guard above ended with its block; std::mutex cannot be locked twice by one thread.
    // Before the first rebuild this returns an empty list.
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

// Finds the file by its path in the new list: if A, B, C became A, C, index 2 gives 1 and index 1
// gives -1. The index must come from the list just before the latest rebuild;
// getSourceListGeneration tells whether more rebuilds have happened.
int PresetManager::remapSourceIndex (int previousIndex)
{
    auto& cache = sourceListCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    if (! juce::isPositiveAndBelow (previousIndex, cache.previous.size()))
        return -1;
    return cache.current.indexOf (cache.previous.getReference (previousIndex));
}

// Counts through the folders in the same order as getAllSourceFiles, but reads the disk and not
// the cache, so the result fits the cached list only while the files are unchanged. If the first
// category holds three files and the default is second in the next, the result is 3 + 1 = 4. With
// no match it is 0.
int PresetManager::getDefaultSourceIndex()
{
    const juce::String defaultSource ("/Synth/Sine");
    int position = 0;
    int found = 0;
    for (const auto& category : getSourceCategories())
    {
        for (const auto& name : getSourceNames (category))
        {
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
    return (getParentPath (sourceFile) + getFileBaseName (path)).replaceCharacter ('\\', '/');
}

} // namespace vost
