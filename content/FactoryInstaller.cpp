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

// The lock file beside the factory root that orders installers across
// processes: "." + its name + " install.lock".
juce::String installLockName (const juce::File& root)
{
    return "." + root.getFileName() + " install.lock";
}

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

// Moves from (an unpacked file or folder) to to, each step one rename: a
// whole folder where to has none of that name (or an empty one), else
// folder by folder into what is there, each file renamed over the one it
// replaces. A reader of the factory tree (another instance, another process)
// finds every file whole, the old one or the new one, never a gap.
bool placeInto (const juce::File& from, const juce::File& to, juce::String& error)
{
    const auto moved = contentfiles::renameOver (from, to);
    if (moved.wasOk())
        return true;
    if (! from.isDirectory() || ! to.isDirectory())
    {
        error = "cannot move " + from.getFileName() + " to " + to.getFullPathName() + " (" + moved.getErrorMessage() + ")";
        return false;
    }
    bool ok = true;
    for (const auto& item : from.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        ok = placeInto (item, to.getChildFile (item.getFileName()), error) && ok;
    return ok;
}

// Unpacks the checked members into a fresh hidden folder beside root. When
// placeNow says yes (the factory tree is still missing, or the install is
// forced), moves them into root and gives the number of files placed; 0 and
// appeared set when the tree turned up meanwhile (nothing placed); -1 with
// error on failure.
int unpack (juce::ZipFile& zip, const juce::Array<Member>& members, const juce::File& root,
            const std::function<bool()>& shouldStop, const std::function<bool()>& placeNow, bool& appeared,
            juce::String& error)
{
    const auto parent = root.getParentDirectory();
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
            const auto made = contentfiles::createFolder (target);
            ok = made.wasOk();
            if (! ok)
                error = made.getErrorMessage();
        }
        else
        {
            ok = writeEntry (zip, member, target, error);
            files += ok ? 1 : 0;
        }
        if (! ok)
            break;
    }
    if (! ok)
        return -1;
    if (! placeNow())
    {
        appeared = true;
        return 0;
    }
    return placeInto (temporary, root, error) ? files : -1;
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

void createFolder (const juce::File& folder, const juce::String& logPrefix)
{
    if (folder.isDirectory())
        return;
    log (logPrefix + folder.getFullPathName());
    if (const auto made = contentfiles::createFolder (folder); made.failed())
        log (made.getErrorMessage());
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
    const juce::File root (PresetManager::getLocalRootPath());
    const juce::File factoryPresets (PresetManager::getLocalPresetsPath());
    const juce::File factorySources (PresetManager::getLocalSourcesPath());
    Report report;

    // One installation at a time, in this process and across processes (a
    // host opening a session with several instances starts them together):
    // the check, the unpacking, the placing and the folders all happen under
    // the lock, so a second installer finds the first one's tree whole.
    const std::lock_guard<std::mutex> one (installLock());
    if (const auto made = contentfiles::createFolder (root.getParentDirectory()); made.failed())
        log (made.getErrorMessage());
    const contentfiles::ExclusiveFileLock acrossProcesses (root.getParentDirectory().getChildFile (installLockName (root)), shouldStop);
    if (! acrossProcesses.isLocked())
    {
        if (shouldStop && shouldStop())
        {
            report.outcome = Report::Outcome::failed;
            report.message = "The factory content was not installed: the installation was stopped.";
            log (report.message);
            return report;
        }
        log ("cannot lock " + root.getParentDirectory().getChildFile (installLockName (root)).getFullPathName());
    }

    log ("createDefaults " + juce::String (force ? "1" : "0"));
    PresetManager::migrateLegacyContent();
    removeUnfinishedWork();

    const bool found = archive != juce::File() && archive.existsAsFile();
    log ("files " + juce::String (found ? 1 : 0));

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

    const auto treeIsThere = [&] { return factoryPresets.isDirectory() || factorySources.isDirectory(); };
    const auto markAlreadyInstalled = [&report] {
        log ("not created");
        report.outcome = Report::Outcome::alreadyInstalled;
        report.message = "The factory content is already installed.";
    };

    if (! found)
    {
        report.outcome = Report::Outcome::noArchive;
        report.message = "No factory archive \"" + juce::String (archiveName) + "\" was found beside the plug-in; nothing was installed.";
        log (report.message);
    }
    else if (! force && treeIsThere())
    {
        markAlreadyInstalled();
    }
    else
    {
        log ("unzip: " + PresetManager::getLocalRootPath());
        juce::String error = refusal;
        bool appeared = false;
        // A tree that turned up while unpacking (put there by hand, or by an
        // installer that takes no lock) is the installed content: it stays.
        const auto placeNow = [&] { return force || ! treeIsThere(); };
        const int files = error.isEmpty() ? unpack (*zip, members, root, shouldStop, placeNow, appeared, error) : -1;
        if (appeared)
        {
            markAlreadyInstalled();
        }
        else if (files < 0)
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
    if (report.unpacked() || report.outcome == Report::Outcome::alreadyInstalled)
        createFolder (factoryPresets, "createDirectory: ");

    if (! juce::File (PresetManager::getUserPresetsPath() + "User").isDirectory())
        PresetManager::bankNew ("User");

    createFolder (PresetManager::getMusicFolder(), "create userDocuments: ");
    createFolder (juce::File (PresetManager::getUserSourcesPath()), "create userModels: ");
    createFolder (juce::File (PresetManager::getUserCurvesPath()), "create userCurves: ");

    const juce::File loops (PresetManager::getUserLoopsPath());
    if (! loops.isDirectory())
    {
        log ("create userLoops: " + loops.getFullPathName());
        // Nothing at all comes from an archive that failed.
        const auto made = contentfiles::createFolder (loops);
        if (made.failed())
            log (made.getErrorMessage());
        else if (zip != nullptr && refusal.isEmpty() && ! report.failed())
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
