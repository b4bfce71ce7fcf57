#pragma once

// The content manager: where content lives, which sources exist, and the
// preset library (banks, categories, preset files, program changes, saving,
// deleting, the built-in INIT preset). The library applies and builds
// documents only through PresetManager::Host, which the processor
// implements; it never includes the processor.
//
// Folders: the factory tree is <Music>/Brisko/Tevarind Vessik/ ("presets",
// "sources"); the user tree is <cloud Documents>/Brisko/Tevarind Vessik/
// ("presets", "curves", "loops", "sources"). Music and Documents come from the
// XDG user folders under HOME (see ICloudManager.h for the cloud stand-in).
// Every path function returns a full path text ending with "/", reads no
// state and may run on any thread.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vost
{

class PresetManager : private juce::MessageListener
{
public:
    // What the library needs of the running instrument. The processor
    // implements it; every call comes on the message thread.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The document of the current sound, root "name" = name; null when it
        // cannot be built.
        virtual std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name) = 0;
        // Applies a document to the running instrument. False when the
        // document is not one this version applies (wrong root, version or an
        // empty root); then nothing at all has changed.
        virtual bool applyPreset (const juce::XmlElement& document) = 0;
        // Audio processing off (true) or on again (false).
        virtual void setSuspended (bool shouldBeSuspended) = 0;
        // Voices, arpeggiator and effect tails start over (before a document).
        virtual void resetSound() = 0;
        // Source name lists and the engine's sources are rebuilt.
        virtual void reloadSources() = 0;
    };

    // Told around every load of a preset file or text (not around a host
    // state, which the host restores on its own). Message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetLoadStarted() {}
        virtual void presetLoaded() {}
    };

    // The host is not owned and outlives the library; null makes a library
    // that lists files but loads and saves nothing.
    explicit PresetManager (Host* host = nullptr);
    ~PresetManager() override;

    PresetManager (const PresetManager&) = delete;
    PresetManager& operator= (const PresetManager&) = delete;

    // ---- Preset library: names and queries ----------------------------------
    // Preset files end in ".tevarind2preset"; banks are the folders directly in
    // a "presets" folder, categories the folders of a bank. "All" stands for
    // every category of a bank, "*" is the wildcard of findPresetFiles. The
    // queries read only folders (any thread but the audio thread).
    static const juce::String presetExtension;     // ".tevarind2preset"
    static const juce::StringArray newBankCategories; // the nine of bankNew
    static constexpr int maxBanks = 128;

    // bank "": the banks (recursively for category "All"); category "*": the
    // bank's categories; bank "*": every preset file; otherwise the preset
    // files of the bank's category (every one below the bank for "All").
    // Factory tree first, then the user tree when it is another folder;
    // sorted by compareBanks (bank "") or compareFileNames.
    static juce::Array<juce::File> findPresetFiles (const juce::String& bank, const juce::String& category);
    static juce::StringArray getBankNames();
    static juce::StringArray getCategoryNames (const juce::String& bank); // "All" first
    static juce::StringArray getPresetNames (const juce::String& bank, const juce::String& category);
    // Preset programIndex of bank bankIndex's "All" list; empty text outside
    // either list. Any thread but the audio thread.
    static juce::String getProgramName (int bankIndex, int programIndex);

    // Natural, case-insensitive orders. Banks: "Brisko", the author banks,
    // everything else by name, "User" last.
    static int compareBanks (const juce::File& first, const juce::File& second);
    static int compareFileNames (const juce::File& first, const juce::File& second);
    // The author banks that sort right after "Brisko" (a setting; empty by default).
    static void setAuthorBanks (const juce::StringArray& names);

    // A name typed by a user or read from a file as one legal file name (no
    // folder separators, no "." or ".."); empty when nothing legal is left.
    static juce::String toLegalName (const juce::String& name);

    // ---- Preset library: current preset (message thread) ----------------------
    juce::String getCurrentBank() const { return currentBank; }
    juce::String getCurrentCategory() const { return currentCategory; }
    juce::String getCurrentPresetName() const { return currentPresetName; }
    juce::File getCurrentPresetFile() const { return currentPresetFile; }
    int getCurrentProgram() const noexcept { return currentProgram.load(); } // any thread
    // The browser picks the bank and category of its lists; names are made legal.
    void setCurrentBank (const juce::String& bank);
    void setCurrentCategory (const juce::String& category);

    // True once any document has been applied (a preset, INIT or a host
    // state). The editor loads the default preset only while this is false,
    // so a host state is never replaced by it. Any thread.
    bool hasAppliedDocument() const noexcept { return documentApplied.load(); }

    // Whether name + ".tevarind2preset" lies below the current bank's folder
    // in the user tree.
    bool presetExists (const juce::String& name) const;

    // ---- Preset library: loading (message thread) -----------------------------
    // Preset index of the current bank and category's list.
    void selectPreset (int index);
    // The first preset named exactly name in the bank; the bank becomes current.
    bool selectPresetByName (const juce::String& bank, const juce::String& name);
    // Parses and applies a file (renamed to the file's name), between the
    // listeners' presetLoadStarted and presetLoaded; the file becomes the
    // current preset. False (and no notification) when it does not parse or
    // is not applied.
    bool loadPresetFile (const juce::File& file);
    // The same for a document text (not renamed).
    bool loadPresetText (const juce::String& text);
    // The built-in INIT preset.
    bool loadInitPreset();
    static juce::String getInitPresetText();
    // Applies a document (no notifications; the host state path): audio
    // suspended, the sound reset, the document applied, the current preset
    // worked out from its name. False, with nothing changed, when the
    // document is not one this version applies.
    bool loadPresetXml (const juce::XmlElement& document);
    // A restored host state: loadPresetXml between the listeners'
    // presetLoadStarted and presetLoaded (none for a document this version
    // does not apply), so views follow the restored sound.
    bool loadStateXml (const juce::XmlElement& document);
    // Applies the document being loaded again (only during a load).
    void reloadCurrentPreset();

    // ---- Program changes and bank select --------------------------------------
    // Any thread but the audio thread: loads preset n of the current bank's
    // "All" list (at once on the message thread, else through a message). An
    // index outside the list loads nothing.
    void changeProgram (int programIndex);
    // Message thread: bank index of getBankNames becomes current. An index
    // outside the list leaves the current bank as it was.
    void selectBank (int bankIndex);

    // ---- Changing content (message thread) ------------------------------------
    // Writes the current sound as name + ".tevarind2preset" into the user
    // tree: over the file presetExists finds, else into the current bank and
    // categoryForSaving ("Other" when that is empty). The file becomes the
    // current preset.
    bool savePreset (const juce::String& name);
    // The category a new preset is saved in, and the one a document records:
    // the current category, or while that is "All" the category of the
    // preset loaded last; empty when neither says (after "Init", say).
    juce::String categoryForSaving() const;
    // Moves name + ".tevarind2preset" from the user tree's current bank (its
    // current category unless "All") to the trash, when exactly one is found.
    bool deletePreset (const juce::String& name);
    // A new user bank with the nine category folders; false at 128 banks.
    static bool bankNew (const juce::String& name);
    // Moves the user bank's folder to the trash; never a factory bank.
    static bool deleteBank (const juce::String& name);
    // Whether deleteBank would move that bank: a bank of the user's own.
    static bool canDeleteBank (const juce::String& name);
    // Source lists and the engine's sources rebuilt (after sources changed).
    void refreshContent();

    // Moves a file or folder to the trash (freedesktop layout under
    // $XDG_DATA_HOME or ~/.local/share: Trash/files and Trash/info/*.trashinfo,
    // created when missing; copied and removed across file systems). False
    // when it could not be moved. Any thread but the audio thread.
    static bool moveToTrash (const juce::File& item);

    // ---- Import and export (message thread) -----------------------------------
    // Preset files (".tevarind2preset") and bank files (".tevarind2bank": a
    // zip archive of a bank folder, each preset stored uncompressed under
    // "<category>/<name>.tevarind2preset"; the bank's name is the file's
    // name). Imports go into the user tree and never overwrite anything:
    // clashing names get "-1", "-2", ... Only local files are read or
    // written; every result says what failed, for the caller's message.
    static const juce::String bankExtension;       // ".tevarind2bank"
    // Bank imports unpack into a hidden working folder of this prefix in the
    // user root; FactoryInstaller::install removes ones an interrupted import
    // left.
    static const juce::String bankImportPrefix;    // ".bank-import-"
    // A source import checks its copy in a hidden working folder of this
    // prefix in the user root (removed the same way), never in the system's
    // temporary folder.
    static const juce::String sourceImportPrefix;  // ".source-import-"
    // What a bank file may hold: entries, unpacked bytes of one preset and
    // of the whole bank, folders above a preset file.
    static constexpr int maxBankEntries = 4096;
    static constexpr juce::int64 maxBankPresetBytes = 16 * 1024 * 1024;
    static constexpr juce::int64 maxBankBytes = 512ll * 1024 * 1024;
    static constexpr int maxBankFolderDepth = 3;

    // Files a preset document into the user bank "User", in the folder of its
    // "category" ("Imported" when it has none, "Other" for "All"), as
    // <file name>.tevarind2preset or the first free <file name>-n; then
    // unpacks its embedded user sources. A file that is not a preset
    // document of this version is refused and nothing is written.
    juce::Result importPreset (const juce::URL& url);
    // Writes the current sound, named after the current preset, to the file
    // (replacing it: the caller's chooser asked). Without a document of the
    // current sound, the current preset file's bytes are copied instead.
    juce::Result exportPreset (const juce::URL& url);
    // Unpacks a bank file into a new user bank named after the file: its own
    // name, or the first free <name>-n (always numbered when a factory bank
    // has the name); then unpacks the presets' embedded user sources. Every
    // entry is checked (relative "[folders/]<name>.tevarind2preset" paths
    // only, no "..", no absolute or link entries, bounded count and sizes,
    // each a preset document) and the bank is unpacked out of sight first: a
    // refused or damaged file leaves no bank folder and writes nothing.
    juce::Result importBank (const juce::URL& url);
    // Writes the current bank's presets as a bank file: the user tree's
    // folder of that name when there is one, else the factory tree's.
    juce::Result exportBank (const juce::URL& url);
    // Unpacks the "user_model" elements of a preset document (version 1.0
    // only) into the user sources folder, never overwriting (see
    // presetdoc::extractUserModel), then has the host rebuild its sources.
    // Fails when an embedded source could not be unpacked.
    juce::Result extractUserModels (const juce::XmlElement& document);

    // ---- Listeners (message thread) -------------------------------------------
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // ---- Content folders ----------------------------------------------------
    static juce::String getLocalRootPath();
    static juce::String getUserRootPath();
    static juce::String getLocalPresetsPath();
    static juce::String getUserPresetsPath();
    static juce::String getUserCurvesPath();
    static juce::String getUserLoopsPath();
    static juce::String getLocalSourcesPath();
    static juce::String getUserSourcesPath();
    // Start folder of every file chooser.
    static juce::File getMusicFolder();

    // Moves the previous generation's content folder ("Tevarind 2") to the
    // current one, in the Music folder and in the cloud folder, but only where
    // the current folder does not exist yet. Runs on the installer's thread
    // before anything else; logs its steps.
    static void migrateLegacyContent();
    // One step of it: <base>/Brisko/<legacyName> -> <base>/Brisko/Tevarind Vessik.
    static void migrateFolder (const juce::String& legacyName, const juce::File& baseFolder);

    // ---- Source lists -------------------------------------------------------
    // Natural comparison of the upper-cased texts (digit runs by value).
    static int compareNames (const juce::String& first, const juce::String& second);

    // Factory category folders in name order, then "User". Any thread.
    static juce::StringArray getSourceCategories();

    // Path texts of a category's sources ("/Synth/Saw Lead", "/sources/My Pad"),
    // sorted by full path. Any thread.
    static juce::StringArray getSourceNames (const juce::String& category);

    // A copy of the process-wide list of every source file, in category order
    // and name order within a category; "model1" .. "model4" index into it.
    // With rebuild true the folders are scanned first and the new list is
    // swapped in whole; the list it replaced stays available
    // (getPreviousSourceFiles) so that a stored index can be followed to its
    // file. Any thread but the audio thread (copies allocate); empty before
    // the first rebuild.
    static juce::Array<juce::File> getAllSourceFiles (bool rebuild);

    // The list as it stood before the last rebuild (empty before the second).
    static juce::Array<juce::File> getPreviousSourceFiles();

    // Counts rebuilds, so a caller can tell whether the list changed since it
    // last looked.
    static int getSourceListGeneration();

    // Index in the current list of the file that stood at previousIndex before
    // the last rebuild, or -1 when that file is gone or the index was outside
    // the previous list.
    static int remapSourceIndex (int previousIndex);

    // Position of "/Synth/Sine" among all sources (the last one if it occurs
    // twice), or 0 when there is none. Any thread.
    static int getDefaultSourceIndex();

private:
    struct AsyncProgramChange;
    void handleMessage (const juce::Message& message) override;
    void loadProgram (int programIndex);
    bool loadDocument (const juce::XmlElement& document, const juce::File* sourceFile);
    bool loadNotifying (std::unique_ptr<juce::XmlElement> document, const juce::File* sourceFile);
    void makeCurrent (const juce::File& file);
    void notify (bool started);
    // extractUserModels without the host's rebuild: counts the sources met,
    // names those that failed.
    void unpackUserModels (const juce::XmlElement& document, int& modelsFound, juce::StringArray& failed);

    Host* host;
    juce::String currentBank { "Brisko" };
    juce::String currentCategory { "All" };
    juce::File currentPresetFile;
    juce::String currentPresetName;
    std::atomic<int> currentProgram { 0 };
    std::unique_ptr<juce::XmlElement> loadedDocument;
    std::atomic<bool> documentApplied { false };
    juce::ListenerList<Listener> listeners;
};

// A source's path text: its folder's name between slashes, then its file name
// without extension, every "\" turned into "/": "/Synth/Saw Lead" for a
// factory source, "/sources/My Pad" for a user source. The text presets
// store and "model1" .. "model4" show.
juce::String getSourcePathText (const juce::File& sourceFile);

} // namespace vost

// Moves a folder (UTF-8 paths): first in one step, else item by item (each
// item renamed, or copied and removed across file systems). When an item
// fails it returns false and leaves that item in the source folder; the moved
// items stay moved. Logs what fails. Any thread but the audio thread.
bool vost_moveDirectory (const char* sourcePath, const char* destinationPath);
