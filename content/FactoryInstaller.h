#pragma once

// The factory content installer. The factory content (factory banks and
// presets, the factory sources and the demo loop) ships as one archive,
// "Tevarind Vessik.zip", in the LV2 bundle's folder and beside the standalone
// program. The installer unpacks it into the factory tree
// (<Music>/Brisko/Tevarind Vessik/) when that tree is missing (or always,
// when forced: "restore factory content"), and makes sure every content
// folder of both trees exists.
//
// Safety: the archive is checked entry by entry before anything is written
// (relative paths in the expected layout only, no "..", no absolute or link
// entries, bounded entry count and sizes); it is unpacked into a temporary
// folder beside the factory tree and renamed into place, so a failed
// unpacking leaves nothing half done and the next run tries again. Only one
// installation runs at a time in the process; a second caller waits for it.
//
// Threads: install and isInstalled run on any thread but the audio thread
// (they block on files). Nothing here touches the synth: after an unpacking
// the caller rebuilds the source lists on the message thread (see
// FactoryInstallerThread).

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vost
{

class FactoryInstaller
{
public:
    // What an installation did, for the log, the caller and the user.
    struct Report
    {
        enum class Outcome
        {
            installed,        // the archive was unpacked into the factory tree
            alreadyInstalled, // the factory tree was there; nothing unpacked
            noArchive,        // no archive where it belongs; nothing unpacked
            failed            // the archive was refused or could not be unpacked; nothing unpacked
        };

        Outcome outcome = Outcome::noArchive;
        juce::File archive;       // the archive used, when one was found
        int filesUnpacked = 0;    // files written into the factory tree
        bool loopInstalled = false; // "tabla.mp3" was put into a new user loops folder
        juce::String message;     // one sentence saying what happened

        bool unpacked() const noexcept { return outcome == Outcome::installed; }
        bool failed() const noexcept { return outcome == Outcome::failed; }
    };

    static constexpr const char* archiveName = "Tevarind Vessik.zip";

    // Limits an archive must keep, sized from the built archive (about 30
    // files and 10 MB unpacked, its largest source under 1 MB) with ample room.
    static constexpr int maxEntries = 4096;
    static constexpr juce::int64 maxTotalBytes = 512ll << 20;
    static constexpr juce::int64 maxSourceBytes = 32ll << 20;  // one ".tvset"
    static constexpr juce::int64 maxPresetBytes = 4ll << 20;   // one preset file
    static constexpr juce::int64 maxLoopBytes = 64ll << 20;    // one loop

    // The folders that may hold the archive: the folder of the running
    // plug-in binary (the LV2 bundle) and, in the standalone program, the
    // program's folder. Nothing else is searched, and nothing recursively.
    static juce::Array<juce::File> getArchiveSearchFolders();

    // The first archive found in those folders, or a non-existent file.
    static juce::File findArchive();

    // True when both the factory presets and the factory sources folders
    // exist. Logs "isInstalled: 1" or "isInstalled: 0".
    static bool isInstalled();

    // Installs from the archive findArchive finds.
    static Report createDefaults (bool force);

    // Removes the hidden working folders an interrupted installation, bank
    // import or source import left (beside the factory root, and in the user
    // root), and the temporary files of writes a killed process never
    // finished (in the user tree and directly in the Music folder), leaving
    // any that is still in use. install runs it first, so it happens at
    // every start. Returns how many were removed.
    static int removeUnfinishedWork();

    // Installs from the given archive (a non-existent file: none). Without
    // force the factory tree is unpacked only when neither its presets nor
    // its sources folder exists. Then creates whatever content folder is
    // missing (the user bank "User" with its categories; the user sources,
    // curves and loops folders, the demo loop going into a new loops folder).
    // shouldStop, when given, is asked between entries: true abandons the
    // unpacking (nothing is placed). Logs every step.
    static Report install (bool force, const juce::File& archive, const std::function<bool()>& shouldStop = {});

    // The relative path (inside the factory root) an archive entry unpacks
    // to, or an empty text when the entry is refused: a path that is absolute,
    // holds "..", "." or an empty part, a backslash or a drive, or lies
    // outside the layout "presets/<bank>/<category>/<name>.tevarind2preset",
    // "sources/<category>/<name>.tvset", "loops/<name>.mp3" (folders of that
    // layout end with "/"). One top folder named "tevarind vessik" (any case)
    // may hold it all; it is dropped here (the top folder's own entry gives
    // an empty text: there is nothing to write for it).
    static juce::String unpackedPathOf (const juce::String& entryName, bool underTopFolder);
};

// Runs the installer on a worker thread ("InstallerThread") and reports the
// result on the message thread: first, after an unpacking, the source lists
// are rebuilt (onUnpacked), then onFinished gets the report. Both callbacks
// run on the message thread and never after this object is gone. The
// processor starts one after it is first prepared; the editor's installer
// thread can use the same class (with force for a factory restore).
class FactoryInstallerThread : private juce::Thread
{
public:
    using Callback = std::function<void (const FactoryInstaller::Report&)>;

    FactoryInstallerThread();
    // Stops a running installation (its unpacking is abandoned, nothing
    // placed) and waits for the thread; pending callbacks are dropped.
    ~FactoryInstallerThread() override;

    // Message thread. Starts one installation; false while one is running.
    // archive: the archive to use, or a non-existent file for findArchive.
    bool start (bool force, Callback onUnpacked, Callback onFinished, const juce::File& archive = {});

    bool isRunning() const noexcept { return running.load(); }

private:
    void run() override;

    // Shared with the messages posted to the message thread: false once this
    // object is being destroyed.
    std::shared_ptr<std::atomic<bool>> alive;
    std::atomic<bool> running { false };
    bool force = false;
    juce::File archiveToUse;
    Callback unpackedCallback, finishedCallback;
};

} // namespace vost
