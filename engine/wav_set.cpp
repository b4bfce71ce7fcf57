/*
 * Loads and saves sets of waves with their embedded audio models, and caches loaded sets by name.
 * Loading turns a set name into a path and runs one loop over the container's events, building a
 * wave between its section start and end. Saving emits the same items in order and relies on the
 * writer to store equal models once. The cache keeps a map for lookup and a list for recency, both
 * guarded by one mutex that is also held while a set is being read.
 */
#include "engine/wav_set.h"

#include "engine/tagged_container.h"
#include "engine/utils.h"

#include <cstdio>

namespace Prism
{
namespace
{

const char* const type_text = "Prism::WavSet";

// The bytes of a file to embed as a wave's model, read in chunks of 1024
// bytes; false after printing a message when it cannot be read.
bool read_model_file(const std::string& path, std::vector<unsigned char>& bytes)
{
    // The 'e' asks the C library to open the file close-on-exec, so child processes do not inherit
    // it.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
    {
        std::fprintf(stderr, "wavset save: missing file: %s\n", path.c_str());
        return false;
    }
    unsigned char chunk[1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error, so the two are told apart here, before
    // fclose makes the stream unusable.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        std::fprintf(stderr, "wavset save: error reading file: %s\n", path.c_str());
        return false;
    }
    return true;
}

bool starts_with(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix simply compares unequal.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

} // namespace

bool WavSet::is_user_name(const std::string& name)
{
    return starts_with(name, "sources/") || starts_with(name, "/sources/");
}

std::string WavSet::resolve_path(const std::string& name)
{
    if (is_user_name(name))
    {
        // Everything but the seven letters "sources": "sources/Pad.tvset"
        // becomes the user folder followed by "/Pad.tvset".
        const std::size_t at = name.find("sources");
        // The prefix test guarantees that at is 0 or 1. With the user folder "/u/",
        // "/sources/Pad.tvset" gives "/u/" + "/" + "/Pad.tvset"; repeated slashes count as one in
        // a POSIX path.
        return sources_folder(1) + name.substr(0, at) + name.substr(at + 7);
    }
    return sources_folder(0) + name;
}

void WavSet::clear()
{
    // name and short_name are left alone, so they survive a reload whose container does not carry
    // them.
    waves.clear();
}

FileStatus WavSet::load(const std::string& set_name)
{
    clear();
    const auto stream = GenericIn::open_path(resolve_path(set_name));
    if (!stream)
        return FileStatus::NoSuchFile;
    return load(stream.get());
}

FileStatus WavSet::load(GenericIn* stream)
{
    clear();
    TaggedReader reader(stream);
    // A null stream needs no test of its own, as expect reports it as NoSuchFile.
    if (const FileStatus status = reader.expect(type_text, file_version); !status.ok())
        return status;

    std::string section;
    std::unique_ptr<Wave> wave; // the wave being built
    // Lets waves with the same content share one Audio object. It lives for this load only, since
    // keys refer to blobs of the same container.
    std::map<std::string, std::shared_ptr<Audio>> models_by_key;
    for (;; reader.advance())
    {
        // This is a reference on purpose: on the first pass nothing has been read yet, and the
        // call to current below fills the same string.
        const std::string& item = reader.item_name();
        const bool in_wave = section == "wave" && wave != nullptr;
        switch (reader.current())
        {
            case TaggedEvent::EndOfData:
                return FileStatus::Ok;

            case TaggedEvent::Error:
                // Waves completed before the error stay in the set, while the one being built is
                // dropped. Callers must therefore check the status, not whether waves is empty.
                return FileStatus::ParsingError;

            case TaggedEvent::SectionStart:
                // Only one section name is remembered, so the loop follows a flat sequence of
                // sections, not nesting.
                section = item;
                if (section == "wave")
                    wave = std::make_unique<Wave>();
                break;

            case TaggedEvent::SectionEnd:
                if (in_wave)
                {
                    // A wave enters the list only when its section closes, after all its items
                    // have been read.
                    waves.push_back(std::move(*wave));
                    wave.reset();
                }
                section.clear();
                break;

            case TaggedEvent::Int:
                if (!in_wave)
                    break;
                if (item == "midi_note")
                    wave->midi_note = reader.int_value();
                else if (item == "channel")
                    wave->channel = reader.int_value();
                else if (item == "velocity_range_min")
                    wave->velocity_range_min = reader.int_value();
                else if (item == "velocity_range_max")
                    wave->velocity_range_max = reader.int_value();
                else
                    std::printf("unhandled int %s %s\n", section.c_str(), item.c_str());
                break;

            case TaggedEvent::Text:
                // An empty section name means the top level, where the set's own texts stand.
                // Texts in sections other than a wave are passed over silently.
                if (section.empty())
                {
                    if (item == "name")
                        name = reader.text_value();
                    else if (item == "short_name")
                        short_name = reader.text_value();
                    else
                        std::printf("unhandled global string %s\n", item.c_str());
                }
                else if (in_wave)
                {
                    if (item == "path")
                        wave->path = reader.text_value();
                    else
                        std::printf("unhandled string %s %s\n", section.c_str(), item.c_str());
                }
                break;

            case TaggedEvent::Blob:
            case TaggedEvent::BlobReference:
                if (!in_wave)
                    break;
                if (item != "audio")
                    std::printf("unhandled string %s %s\n", section.c_str(), item.c_str());
                else if (reader.current() == TaggedEvent::Blob)
                {
                    auto model = std::make_shared<Audio>();
                    const auto blob = reader.blob_stream();
                    // A model that does not load costs only that wave its audio; the rest of the
                    // set is still read.
                    if (model->load(blob.get()).ok())
                    {
                        wave->audio = model;
                        models_by_key[reader.blob_key()] = model;
                    }
                    else
                    {
                        wave->audio.reset();
                        // Drops any model stored earlier under this key, so later references to it
                        // come out without audio too.
                        models_by_key.erase(reader.blob_key());
                    }
                }
                else
                {
                    const auto found = models_by_key.find(reader.blob_key());
                    // Looks backwards only: the full blob must have appeared earlier in the
                    // container. An unknown key leaves the wave without audio and is not an error.
                    wave->audio = found != models_by_key.end() ? found->second : nullptr;
                }
                break;

            default: // bools, floats and arrays carry nothing for a set
                break;
        }
    }
}

FileStatus WavSet::save(const std::string& path, bool embed_models) const
{
    return write_file_atomically(path, [&](GenericOut& out) {
        // The writer is local to the lambda, so its destructor adds the end tag before
        // write_file_atomically gets control back.
        TaggedWriter writer(&out, type_text, file_version);
        writer.put_text("name", name);
        writer.put_text("short_name", short_name);
        std::vector<unsigned char> bytes;
        for (const auto& wave : waves)
        {
            writer.open_section("wave");
            writer.put_int("midi_note", wave.midi_note);
            writer.put_int("channel", wave.channel);
            writer.put_int("velocity_range_min", wave.velocity_range_min);
            writer.put_int("velocity_range_max", wave.velocity_range_max);
            writer.put_text("path", wave.path);
            // The buffer is reused from wave to wave, and read_model_file appends to it, so it
            // must be emptied first.
            bytes.clear();
            // A model in memory is saved whatever embed_models says; the flag only decides whether
            // a wave without one gets its file read from path. If that read fails, the wave is
            // written without an audio item and the save goes on.
            if (wave.audio)
            {
                MemOut memory(&bytes);
                wave.audio->save(&memory);
                writer.put_blob("audio", bytes.data(), bytes.size());
            }
            else if (embed_models && read_model_file(wave.path, bytes))
                writer.put_blob("audio", bytes.data(), bytes.size());
            writer.close_section();
        }
    });
}

std::shared_ptr<WavSet> load_wav_set(const std::string& name)
{
    auto set = std::make_shared<WavSet>();
    if (!set->load(name).ok())
    {
        std::printf("failed to read: %s\n", name.c_str());
        return nullptr;
    }
    return set;
}

WavSetCache::WavSetCache(Loader loader) : loader_(loader)
{
}

std::shared_ptr<WavSet> WavSetCache::find_or_load(const std::string& name)
{
    // Held during the load as well, so two threads asking for one name cause one read. The loader
    // must not call back into this cache, since the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = entries_.find(name); found != entries_.end())
    {
        // splice moves the existing list node to the back, so the stored iterator stays valid and
        // no string is copied.
        recency_.splice(recency_.end(), recency_, found->second.recency_position);
        return found->second.set;
    }

    // While reads are held, a name outside the user folder gets null without the loader being
    // called. That null is stored like any result, as is a failed load, so later lookups return it
    // without trying again.
    auto set = held_ && !WavSet::is_user_name(name) ? nullptr : loader_(name);
    if (entries_.size() >= capacity)
    {
        // The front is the name unused for longest. The map entry goes first because its key is
        // read from the list node. Callers that still hold the set keep it alive through their own
        // pointer.
        entries_.erase(recency_.front());
        recency_.pop_front();
    }
    // The list position has to exist before the map entry that stores it.
    const auto position = recency_.insert(recency_.end(), name);
    entries_.emplace(name, Entry { set, position });
    return set;
}

void WavSetCache::hold_reads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

bool WavSetCache::holds_reads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

void WavSetCache::reload_all()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared first, so lookups waiting for the mutex load normally once this returns.
    held_ = false;
    // Walks the list without reordering it, so recency is unchanged. Names stored as null during
    // the hold get their first real read here.
    for (const auto& name : recency_)
    {
        auto& entry = entries_.at(name);
        entry.set.reset(); // the old set may go before the new one is read
        entry.set = loader_(name);
    }
}

} // namespace Prism
