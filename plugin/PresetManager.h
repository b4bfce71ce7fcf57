#pragma once

// The content manager: where content lives and which sources exist. So far
// only its static side: the content folders, the move of legacy content and
// the source lists. Presets, banks, curves and the factory installer join it
// later.
//
// Folders: the factory tree is <Music>/Brisko/Tevarind Vessik/ ("presets",
// "sources"); the user tree is <cloud Documents>/Brisko/Tevarind Vessik/
// ("presets", "curves", "loops", "sources"). Music and Documents come from the
// XDG user folders under HOME (see ICloudManager.h for the cloud stand-in).
// Every path function returns a full path text ending with "/", reads no
// state and may run on any thread.

#include <juce_core/juce_core.h>

namespace vost
{

class PresetManager
{
public:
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
