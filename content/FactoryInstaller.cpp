#include "content/FactoryInstaller.h"

#include "content/ArchiveEntries.h"
#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/PresetManager.h"

#include <mutex>

namespace vost
{

namespace
{

void log (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

// One installation at a time in the process.
std::mutex& installLock()
{
    static std::mutex lock;
    return lock;
}

const juce::String topFolderName ("tevarind vessik");

// An entry of the archive that passed the checks, and where it goes.
struct Member
{
    int index;
    juce::String path;  // relative to the factory root; ends with "/" for a folder
    juce::int64 size;
};

// The hidden working folders beside the factory root: "." + its name +
// " unpacking" and a unique ending.
juce::String workingFolderPrefix (const juce::File& root)
{
    return "." + root.getFileName() + " unpacking";
}

// Checks every entry of the archive; fills members or says what is wrong.
juce::String checkEntries (juce::ZipFile& zip, juce::Array<Member>& members)
{
    const int count = zip.getNumEntries();
    if (count == 0)
        return "it holds no entries or is not a zip archive";
    if (count > FactoryInstaller::maxEntries)
        return "it holds " + juce::String (count) + " entries (at most " + juce::String (FactoryInstaller::maxEntries) + ")";

    const bool underTopFolder = zip.getEntry (0)->filename.toLowerCase().startsWith (topFolderName + "/");
    juce::int64 total = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry->isSymbolicLink)
            return "the entry \"" + entry->filename + "\" is a link";
        if (underTopFolder && entry->filename.toLowerCase() == topFolderName + "/")
            continue; // the top folder itself: the factory root
        const auto path = FactoryInstaller::unpackedPathOf (entry->filename, underTopFolder);
        if (path.isEmpty())
            return "the entry \"" + entry->filename + "\" lies outside the factory content's layout";
        const auto size = entry->uncompressedSize;
        const auto limit = path.endsWith (".tvset") ? FactoryInstaller::maxSourceBytes
                           : path.endsWith (".mp3") ? FactoryInstaller::maxLoopBytes
                                                    : FactoryInstaller::maxPresetBytes;
        if (size < 0 || size > limit)
            return "the entry \"" + entry->filename + "\" is too large (" + juce::String (size) + " bytes)";
        total += size;
        if (total > FactoryInstaller::maxTotalBytes)
            return "it unpacks to more than " + juce::String (FactoryInstaller::maxTotalBytes >> 20) + " MB";
        members.add ({ i, path, size });
    }
    return {};
}

bool writeEntry (juce::ZipFile& zip, const Member& member, const juce::File& target, juce::String& error)
{
    return vost::archive::writeEntry (zip, member.index, member.size, target, error);
}

// Moves everything of the unpacked folder into root: whole folders where
// root has none of that name, else file by file over what is there.
bool placeInto (const juce::File& unpacked, const juce::File& root, juce::String& error)
{
    if (! root.exists())
    {
        if (unpacked.moveFileTo (root))
            return true;
        error = "cannot move the unpacked content to " + root.getFullPathName();
        return false;
    }
    bool ok = true;
    for (const auto& item : unpacked.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto destination = root.getChildFile (item.getFileName());
        if (item.isDirectory() && destination.isDirectory())
            ok = placeInto (item, destination, error) && ok;
        else if (! item.moveFileTo (destination))
        {
            error = "cannot move " + item.getFileName() + " into " + root.getFullPathName();
            ok = false;
        }
    }
    return ok;
}

// Unpacks the checked members into a fresh hidden folder beside root, then
// moves them into root. Returns the number of files placed, or -1 with error.
int unpack (juce::ZipFile& zip, const juce::Array<Member>& members, const juce::File& root,
            const std::function<bool()>& shouldStop, juce::String& error)
{
    const auto parent = root.getParentDirectory();
    if (! parent.createDirectory())
    {
        error = "cannot create " + parent.getFullPathName();
        return -1;
    }
    const contentfiles::WorkingFolder working (parent, workingFolderPrefix (root));
    const auto& temporary = working.getFile();
    if (temporary == juce::File())
    {
        error = "cannot create a working folder in " + parent.getFullPathName();
        return -1;
    }

    int files = 0;
    bool ok = true;
    for (const auto& member : members)
    {
        if (shouldStop && shouldStop())
        {
            error = "the installation was stopped";
            ok = false;
            break;
        }
        const auto target = temporary.getChildFile (member.path);
        if (! target.isAChildOf (temporary))
        {
            error = "the entry \"" + member.path + "\" lies outside the factory content";
            ok = false;
            break;
        }
        if (member.path.endsWithChar ('/'))
        {
            ok = target.createDirectory().wasOk();
            if (! ok)
                error = "cannot create " + target.getFullPathName();
        }
        else
        {
            ok = writeEntry (zip, member, target, error);
            files += ok ? 1 : 0;
        }
        if (! ok)
            break;
    }
    ok = ok && placeInto (temporary, root, error);
    return ok ? files : -1;
}

// Writes the demo loop of the archive as loops/tabla.mp3; false when the
// archive has none or it cannot be written.
bool installLoop (juce::ZipFile& zip, const juce::Array<Member>& members, const juce::File& loopsFolder)
{
    for (const auto& member : members)
    {
        if (! member.path.endsWith ("loops/tabla.mp3"))
            continue;
        const auto target = loopsFolder.getChildFile ("tabla.mp3");
        juce::String error;
        if (writeEntry (zip, member, target, error))
            return true;
        log (error);
        return false;
    }
    return false;
}

void createFolder (const juce::String& path, const juce::String& logPrefix)
{
    const juce::File folder (path);
    if (folder.isDirectory())
        return;
    log (logPrefix + path);
    if (! folder.createDirectory())
        log ("cannot create " + path);
}

} // namespace

juce::String FactoryInstaller::unpackedPathOf (const juce::String& entryName, bool underTopFolder)
{
    auto parts = vost::archive::relativeParts (entryName);
    const bool isFolder = entryName.endsWithChar ('/');
    if (underTopFolder)
    {
        if (parts.isEmpty() || parts[0].toLowerCase() != topFolderName)
            return {};
        parts.remove (0);
    }
    if (parts.isEmpty())
        return {};

    // The content folders' own names, whatever case the archive used.
    const auto kind = parts[0].toLowerCase();
    parts.set (0, kind);
    int depth = 0;
    juce::String extension;
    if (kind == "presets")
        depth = 4, extension = ".tevarind2preset";
    else if (kind == "sources")
        depth = 3, extension = ".tvset";
    else if (kind == "loops")
        depth = 2, extension = ".mp3";
    else
        return {};

    if (isFolder)
        return parts.size() < depth ? parts.joinIntoString ("/") + "/" : juce::String();
    if (parts.size() != depth || ! parts[depth - 1].endsWithIgnoreCase (extension) || parts[depth - 1].length() <= extension.length())
        return {};
    return parts.joinIntoString ("/");
}

juce::Array<juce::File> FactoryInstaller::getArchiveSearchFolders()
{
    juce::Array<juce::File> folders;
    // The binary that holds this code: the plug-in's shared object in its
    // bundle, or the standalone program.
    folders.addIfNotAlreadyThere (juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory());
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        const juce::File self ("/proc/self/exe");
        if (self.isSymbolicLink())
            folders.addIfNotAlreadyThere (self.getLinkedTarget().getParentDirectory());
    }
    return folders;
}

juce::File FactoryInstaller::findArchive()
{
    for (const auto& folder : getArchiveSearchFolders())
    {
        const auto archive = folder.getChildFile (archiveName);
        if (archive.existsAsFile())
            return archive;
    }
    return {};
}

bool FactoryInstaller::isInstalled()
{
    const bool installed = juce::File (PresetManager::getLocalPresetsPath()).isDirectory()
                           && juce::File (PresetManager::getLocalSourcesPath()).isDirectory();
    log ("isInstalled: " + juce::String (installed ? "1" : "0"));
    return installed;
}

int FactoryInstaller::removeUnfinishedWork()
{
    const juce::File root (PresetManager::getLocalRootPath());
    const juce::File userRoot (PresetManager::getUserRootPath());
    // Temporary files of writes a killed process never finished: anywhere in
    // the user tree, and beside the recordings and crops in the Music folder.
    return contentfiles::removeAbandonedWorkingFolders (root.getParentDirectory(), workingFolderPrefix (root))
           + contentfiles::removeAbandonedWorkingFolders (userRoot, PresetManager::bankImportPrefix)
           + contentfiles::removeAbandonedWorkingFolders (userRoot, PresetManager::sourceImportPrefix)
           + contentfiles::removeAbandonedWrites (userRoot, true)
           + contentfiles::removeAbandonedWrites (PresetManager::getMusicFolder(), false);
}

FactoryInstaller::Report FactoryInstaller::createDefaults (bool force)
{
    return install (force, findArchive());
}

FactoryInstaller::Report FactoryInstaller::install (bool force, const juce::File& archive, const std::function<bool()>& shouldStop)
{
    const std::lock_guard<std::mutex> one (installLock());
    log ("createDefaults " + juce::String (force ? "1" : "0"));
    PresetManager::migrateLegacyContent();
    removeUnfinishedWork();

    Report report;
    const bool found = archive != juce::File() && archive.existsAsFile();
    log ("files " + juce::String (found ? 1 : 0));

    const juce::File root (PresetManager::getLocalRootPath());
    const juce::File factoryPresets (PresetManager::getLocalPresetsPath());
    const juce::File factorySources (PresetManager::getLocalSourcesPath());

    std::unique_ptr<juce::ZipFile> zip;
    juce::Array<Member> members;
    juce::String refusal;
    if (found)
    {
        report.archive = archive;
        auto checked = vost::archive::openChecked (archive);
        zip = std::move (checked.zip);
        refusal = zip != nullptr ? checkEntries (*zip, members) : checked.refusal;
    }

    if (! found)
    {
        report.outcome = Report::Outcome::noArchive;
        report.message = "No factory archive \"" + juce::String (archiveName) + "\" was found beside the plug-in; nothing was installed.";
        log (report.message);
    }
    else if (! force && (factoryPresets.isDirectory() || factorySources.isDirectory()))
    {
        log ("not created");
        report.outcome = Report::Outcome::alreadyInstalled;
        report.message = "The factory content is already installed.";
    }
    else
    {
        log ("unzip: " + PresetManager::getLocalRootPath());
        juce::String error = refusal;
        const int files = error.isEmpty() ? unpack (*zip, members, root, shouldStop, error) : -1;
        if (files < 0)
        {
            report.outcome = Report::Outcome::failed;
            report.message = "The factory archive " + archive.getFullPathName() + " was not installed: " + error + ".";
            log (report.message);
        }
        else
        {
            report.outcome = Report::Outcome::installed;
            report.filesUnpacked = files;
            report.message = "Installed the factory content: " + juce::String (files) + " files from " + archive.getFullPathName() + ".";
            log ("ok");
        }
    }

    // The factory presets folder is made only beside an installed tree: a
    // missing or refused archive leaves no factory folder, so the next run
    // installs.
    if (! factoryPresets.isDirectory() && (report.unpacked() || report.outcome == Report::Outcome::alreadyInstalled))
    {
        log ("createDirectory: " + PresetManager::getLocalPresetsPath());
        factoryPresets.createDirectory();
    }

    if (! juce::File (PresetManager::getUserPresetsPath() + "User").isDirectory())
        PresetManager::bankNew ("User");

    const auto music = PresetManager::getMusicFolder();
    if (! music.isDirectory())
    {
        log ("create userDocuments: " + music.getFullPathName());
        music.createDirectory();
    }
    createFolder (PresetManager::getUserSourcesPath(), "create userModels: ");
    createFolder (PresetManager::getUserCurvesPath(), "create userCurves: ");

    const juce::File loops (PresetManager::getUserLoopsPath());
    if (! loops.isDirectory())
    {
        log ("create userLoops: " + loops.getFullPathName());
        // Nothing at all comes from an archive that failed.
        if (loops.createDirectory() && zip != nullptr && refusal.isEmpty() && ! report.failed())
            report.loopInstalled = installLoop (*zip, members, loops);
    }
    return report;
}

// ---- FactoryInstallerThread ------------------------------------------------------

FactoryInstallerThread::FactoryInstallerThread()
    : juce::Thread ("InstallerThread"),
      alive (std::make_shared<std::atomic<bool>> (true))
{
}

FactoryInstallerThread::~FactoryInstallerThread()
{
    alive->store (false);
    signalThreadShouldExit();
    stopThread (-1);
}

bool FactoryInstallerThread::start (bool forceInstall, Callback onUnpacked, Callback onFinished, const juce::File& archive)
{
    if (running.load() || isThreadRunning())
        return false;
    running.store (true);
    force = forceInstall;
    archiveToUse = archive;
    unpackedCallback = std::move (onUnpacked);
    finishedCallback = std::move (onFinished);
    if (! startThread())
    {
        running.store (false);
        return false;
    }
    return true;
}

void FactoryInstallerThread::run()
{
    const auto archive = archiveToUse == juce::File() ? FactoryInstaller::findArchive() : archiveToUse;
    const auto report = FactoryInstaller::install (force, archive, [this] { return threadShouldExit(); });

    // In this order on the message thread: the source lists, then the report.
    running.store (false);
    auto flag = alive;
    if (report.unpacked() && unpackedCallback)
        juce::MessageManager::callAsync ([flag, callback = unpackedCallback, report] {
            if (flag->load())
                callback (report);
        });
    if (finishedCallback)
        juce::MessageManager::callAsync ([flag, callback = finishedCallback, report] {
            if (flag->load())
                callback (report);
        });
}

} // namespace vost
