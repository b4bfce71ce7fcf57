#pragma once

// The process-wide lists of texts that name every choice: a choice
// parameter's value is an index into its list and the item's text is what
// the parameter shows and presets store. Texts are written into preset files,
// so an item must never be renamed or moved.
//
// The fixed lists are built during static initialisation and never change;
// any thread may read them without a lock. The two lists that follow the
// content (ribbon scales, source models) are NameList objects, refilled whole
// by refreshNameLists and read under their lock.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vost
{

extern const std::vector<std::string> polyphonyNames;       // "mono", "poly"
extern const std::vector<std::string> midiModeNames;        // "MIDI", "MPE"
extern const std::vector<std::string> delaySyncNames;       // 18, "1/16." .. "2/1T"
extern const std::vector<std::string> lfoSyncNames;         // delaySyncNames reversed
extern const std::vector<std::string> arpDirectionNames;    // 6
extern const std::vector<std::string> arpOctaveNames;       // 4
extern const std::vector<std::string> arpDivisionNames;     // 15
extern const std::vector<std::string> arpRatchetNames;      // 8
extern const std::vector<std::string> arpLatchNames;        // 2
extern const std::vector<std::string> distortionModeNames;  // 21
extern const std::vector<std::string> bitDepthNames;        // 7; consumers use the count
extern const std::vector<std::string> sampleRateNames;      // 7; consumers use the count
extern const std::vector<std::string> offOnNames;           // "Off", "On"
extern const std::vector<std::string> morphModeNames;       // "Off", "On", "TwoWay", "Single"
extern const std::vector<std::string> noteNames;            // 12, "C" .. "B"
extern const std::vector<std::string> modSourceShortNames;  // 23, by modulation source slot
extern const std::vector<std::string> modDestinationNames;  // 63, by destination, "None" first

// A list that is replaced as a whole while other threads read it. Readers
// take a snapshot (a shared pointer copied under the lock, no item copied)
// and never see a partly built list.
class NameList
{
public:
    using Items = std::vector<std::string>;

    // Any thread. The snapshot stays valid and unchanged however often the
    // list is replaced afterwards; the caller shares its ownership.
    std::shared_ptr<const Items> snapshot() const;

    // Any thread. Convenience reads of the current list.
    std::size_t size() const;
    std::string item (std::size_t index) const; // empty text beyond the end

    // Publishes a completely built list. Any thread; replacements are
    // serialised by the caller (refreshNameLists).
    void replace (Items items);

private:
    mutable std::mutex lock;
    std::shared_ptr<const Items> items = std::make_shared<const Items>();
};

// Names of the ribbon scales, in the order of the touch keyboard's scale table.
extern NameList ribbonScaleNames;

// One source path text ("/Synth/Saw Lead", "/sources/My Pad") per source
// file, in the order of the content manager's list of all source files; the
// value of "model1" .. "model4" is an index into it.
extern NameList sourceModelNames;

// Refills ribbonScaleNames from the touch keyboard's scale table and
// sourceModelNames from the content manager's list of all source files, which
// it rescans (PresetManager::getAllSourceFiles (true)). Both new lists are
// built completely before either is published; refills are serialised with
// each other. Runs on the calling thread: the message thread or the thread
// that unpacked content, never the audio thread (it reads folders). Called
// when the global parameters are constructed and whenever sources change.
void refreshNameLists();

} // namespace vost
