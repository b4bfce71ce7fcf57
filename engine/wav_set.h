#pragma once

// Sample sets: the ".tvset" file (container type "Prism::WavSet", version
// 140), each wave's model embedded as a blob, and the small cache through
// which the morph plan finds the sets of its grid nodes.

#include "engine/audio.h"
#include "engine/file_status.h"
#include "engine/streams.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Prism
{

// Handed around as std::shared_ptr<WavSet>; a loaded set is not changed
// afterwards, so voices read it on the audio thread without locks.
class WavSet
{
public:
    struct Wave
    {
        int midi_note = -1;
        int channel = 0;
        int velocity_range_min = 0;    // velocities served, both inclusive
        int velocity_range_max = 127;
        // A file holding the wave's model as its own "Prism::Audio"
        // container; read only when saving a wave that has no model.
        std::string path;
        // Shared by every wave of the set whose file entry referred to the
        // same model bytes; owned by the set.
        std::shared_ptr<Audio> audio;
    };

    static constexpr int file_version = 140;

    // Writes the set file through a temporary file in the same folder.
    // Waves without a model embed the file at their path when embed_models
    // is true (a missing or unreadable file is reported on the standard error
    // stream and skipped). FileStatus::NoSuchFile when the file cannot be
    // created or written; no half-written file is left behind.
    FileStatus save(const std::string& path, bool embed_models) const;

    // Clears the set and loads the file the set name resolves to
    // (resolve_path). A model blob that fails to load leaves its wave, and
    // every later reference to it, without a model; the set still loads.
    FileStatus load(const std::string& name);
    // The same from a stream the caller owns; blobs are read through the
    // stream's windows.
    FileStatus load(GenericIn* stream);

    // Drops every wave and model.
    void clear();

    // The file a set name stands for. A user source names begins with
    // "sources/" or "/sources/": the user sources folder followed by the name
    // without its "sources" letters. Any other name (also one that merely
    // contains the letters, such as "Resources/Pad.tvset"): the factory
    // sources folder followed by the whole name. The folders end in a slash.
    static std::string resolve_path(const std::string& name);
    // Whether name is a user source ("sources/..." or "/sources/...").
    static bool is_user_name(const std::string& name);

    std::string name;
    std::string short_name;
    std::vector<Wave> waves;
};

// A new set loaded from the file `name` resolves to; on failure prints
// "failed to read: <name>" to standard output and returns null. Runs on the
// calling thread (never the audio thread).
std::shared_ptr<WavSet> load_wav_set(const std::string& name);

// Keeps the four most recently used sets by name (exact byte strings). A
// failed load is cached as a null set until it is evicted or reload_all
// runs. Owned by the morph plan; every call locks the cache's mutex and may
// read a file while holding it, so it is never called on the audio thread.
class WavSetCache
{
public:
    using Loader = std::shared_ptr<WavSet> (*)(const std::string& name);

    static constexpr std::size_t capacity = 4;

    explicit WavSetCache(Loader loader = load_wav_set);

    // While held, a factory name not in the cache is entered as a null set
    // without reading anything (the factory content is still being
    // installed); user sources are read as ever. reload_all reads them all
    // and ends the hold.
    void hold_reads();
    bool holds_reads();

    // The cached set (possibly null) or a fresh load, which evicts the least
    // recently used entry when the cache is full.
    std::shared_ptr<WavSet> find_or_load(const std::string& name);
    // Loads every cached name again, least recently used first; the recency
    // order does not change. Ends a hold.
    void reload_all();

private:
    struct Entry
    {
        std::shared_ptr<WavSet> set;
        std::list<std::string>::iterator recency_position;
    };

    std::mutex mutex_;
    Loader loader_;
    bool held_ = false;
    std::list<std::string> recency_;  // least recently used first
    std::map<std::string, Entry> entries_;
};

} // namespace Prism
