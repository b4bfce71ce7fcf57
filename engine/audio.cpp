/*
 * Stores a spectral model in a tagged container and reads it back, refusing data the player could
 * not use. Loading is one pass over the reader's events: section starts and ends track where the
 * data stands, header items go to the model's own fields, and 16-bit arrays go to the frame whose
 * section is open. The header's frame_count has to arrive before the first frame section, because
 * it sizes the list that the sections then fill in order. The header values are judged together at
 * the end of the data, when the frames a loop refers to are known. Saving writes the sections in
 * the order that loading needs.
 */
#include "engine/audio.h"

#include "engine/tagged_container.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace Prism
{
namespace
{

// Written by save and demanded by load: with another text here, files saved before would be
// refused.
const char* const type_text = "Prism::Audio";

// The smallest a frame section can be in a file: 'B' "frame" NUL 'E'. A
// frame count that the rest of the file could not hold is refused before
// the frames are made.
constexpr std::uint64_t min_frame_section_bytes = 8;

// Lowest plausible values of fields the player divides by (or scales time
// with): a rate of 1 Hz, a frame step of 10 microseconds.
constexpr float min_mix_freq = 1.0f;
constexpr float min_frame_step_ms = 0.01f;

// Indexed by the Audio::LoopType value, so the order must follow the enum. The two conversions at
// the end of the file use the fixed bounds 2 and 3, which must grow with this table.
const char* const loop_type_names[] = { "loop-none", "loop-frame-forward", "loop-frame-ping-pong" };

// The header field an int item of this name sets, or null.
int* int_field(Audio& audio, const std::string& name)
{
    if (name == "zeropad") return &audio.zeropad;
    if (name == "start") return &audio.start;
    if (name == "end") return &audio.end;
    if (name == "loop_type") return &audio.loop_type;
    if (name == "loop_start") return &audio.loop_start;
    if (name == "loop_end") return &audio.loop_end;
    if (name == "zero_values_at_start") return &audio.zero_values_at_start;
    if (name == "sample_count") return &audio.sample_count;
    if (name == "original_start") return &audio.original_start;
    if (name == "original_end") return &audio.original_end;
    if (name == "original_loop_start") return &audio.original_loop_start;
    if (name == "original_loop_end") return &audio.original_loop_end;
    return nullptr;
}

// The float counterpart of int_field. A null result makes the loader print the name and go on, so
// an unknown item does not fail the file.
float* float_field(Audio& audio, const std::string& name)
{
    if (name == "mix_freq") return &audio.mix_freq;
    if (name == "frame_size_ms") return &audio.frame_size_ms;
    if (name == "frame_step_ms") return &audio.frame_step_ms;
    if (name == "fundamental_freq") return &audio.fundamental_freq;
    if (name == "original_samples_norm_db") return &audio.original_samples_norm_db;
    return nullptr;
}

// Must be asked before frame_array, which cannot report an unknown name.
bool is_frame_array(const std::string& name)
{
    return name == "noise" || name == "freqs" || name == "mags" || name == "phases";
}

// Whatever is not one of the first three names yields phases, so the name must have passed
// is_frame_array. The reference points into frame.
std::vector<std::uint16_t>& frame_array(SpectralFrame& frame, const std::string& name)
{
    if (name == "noise") return frame.noise;
    if (name == "freqs") return frame.freqs;
    if (name == "mags") return frame.mags;
    return frame.phases;
}

// The finite test refuses infinity, which would pass the comparison alone; a NaN fails as well.
bool at_least(float value, float lowest)
{
    return std::isfinite(value) && value >= lowest;
}

// The header values the player uses as divisors, sizes or indexes, and the
// per-frame array counts it relies on. Prints the first fault found.
bool playable(const Audio& audio)
{
    // Names the first field that fails. With 10 frames, a loop from 3 to 9 passes and one from 3
    // to 10 fails, while 5 to 4 passes because its end lies before its start. The cast of loop_end
    // to unsigned is reached only when loop_start is not negative and loop_end is no smaller, so
    // it cannot wrap.
    const char* fault = nullptr;
    // The three divisors start at 0 in a new model, so a header that leaves one of them out fails
    // here too.
    if (!at_least(audio.mix_freq, min_mix_freq))
        fault = "mix_freq";
    else if (!at_least(audio.frame_step_ms, min_frame_step_ms))
        fault = "frame_step_ms";
    else if (!(std::isfinite(audio.fundamental_freq) && audio.fundamental_freq > 0))
        fault = "fundamental_freq";
    else if (audio.zero_values_at_start < 0)
        fault = "zero_values_at_start";
    else if (audio.loop_type < Audio::LoopNone || audio.loop_type > Audio::LoopFramePingPong)
        fault = "loop_type";
    else if (audio.loop_type != Audio::LoopNone && audio.loop_end >= audio.loop_start
             && (audio.loop_start < 0 || std::size_t(audio.loop_end) >= audio.frames.size()))
        // A loop whose end lies before its start plays as no loop; any other
        // loop must lie within the frames.
        fault = "loop_start/loop_end";
    if (fault != nullptr)
    {
        std::printf("invalid model header value: %s\n", fault);
        return false;
    }

    // The arrays of a frame arrive as separate items that may come in any order, so their lengths
    // can be compared only after the last one is in.
    for (const auto& frame : audio.frames)
        if (frame.mags.size() != frame.freqs.size()
            || (!frame.phases.empty() && frame.phases.size() != frame.freqs.size()))
        {
            std::printf("frame arrays differ in length\n");
            return false;
        }
    return true;
}

} // namespace

FileStatus Audio::load(GenericIn* stream)
{
    TaggedReader reader(stream);
    if (const FileStatus status = reader.expect(type_text, file_version); !status.ok())
        return status;

    // Name of the section the current item belongs to, empty between sections.
    std::string section;
    // Counts finished frame sections, which makes it the index of the next one to fill.
    std::size_t frame_index = 0;
    // Points into frames, so it must be reset whenever that vector is rebuilt.
    SpectralFrame* frame = nullptr;
    // A break below leaves only the switch; the loop step then fetches the next event. The first
    // pass handles the event that is current after expect().
    for (;; reader.advance())
    {
        const std::string& name = reader.item_name();
        switch (reader.current())
        {
            case TaggedEvent::EndOfData:
                return playable(*this) ? FileStatus::Ok : FileStatus::ParsingError;

            case TaggedEvent::SectionStart:
                section = name;
                if (section == "frame")
                {
                    // Refuses more frame sections than announced, and a frame section that comes
                    // before frame_count, when the new model's list is still empty.
                    if (frame_index >= frames.size())
                        return FileStatus::ParsingError;
                    frame = &frames[frame_index];
                }
                break;

            case TaggedEvent::SectionEnd:
                if (section == "frame")
                {
                    ++frame_index;
                    frame = nullptr;
                }
                section.clear();
                break;

            case TaggedEvent::Int:
                // Numbers outside the header are skipped without a message.
                if (section != "header")
                    break;
                if (int* field = int_field(*this, name))
                    *field = reader.int_value();
                else if (name == "frame_count")
                {
                    const int count = reader.int_value();
                    // The sign is tested before the cast, which would turn -1 into a huge count.
                    // With 800 bytes left, 100 frames are accepted and 101 refused, so a short
                    // file cannot demand a huge allocation.
                    if (count < 0 || std::uint64_t(count) > reader.bytes_left() / min_frame_section_bytes)
                        return FileStatus::ParsingError;
                    // Drops any frames already held, which would leave the frame pointer dangling;
                    // hence the two resets that follow.
                    frames.assign(std::size_t(count), SpectralFrame());
                    frame_index = 0;
                    frame = nullptr;
                }
                else
                    std::printf("unhandled int %s %s\n", section.c_str(), name.c_str());
                break;

            case TaggedEvent::Float:
                if (section != "header")
                    break;
                if (float* field = float_field(*this, name))
                    *field = reader.float_value();
                else
                    std::printf("unhandled float %s  %s\n", section.c_str(), name.c_str());
                break;

            case TaggedEvent::FloatArray:
                if (section != "header")
                    break;
                // Replaces the samples held so far, whereas the frame arrays below are appended
                // to.
                if (name == "original_samples")
                    original_samples = reader.float_values();
                else
                    std::printf("unhandled float block %s  %s\n", section.c_str(), name.c_str());
                break;

            case TaggedEvent::Int16Array:
            {
                // Tested before the frame pointer: an array with an unknown name is only reported
                // wherever it stands, but a known one outside a frame section fails the file.
                if (!is_frame_array(name))
                {
                    std::printf("unhandled int16 block %s %s\n", section.c_str(), name.c_str());
                    break;
                }
                if (frame == nullptr)
                    return FileStatus::ParsingError;
                std::vector<std::uint16_t>& target = frame_array(*frame, name);
                const auto& values = reader.int16_values();
                // Marks where the new codes begin. With 100, 200 held and 150, 300 added, the
                // check below starts at 200, meets 150 and refuses the file. Equal neighbours
                // pass.
                const std::size_t old_size = target.size();
                target.insert(target.end(), values.begin(), values.end());
                // Checked from the last code already held, so a second freqs
                // array in one frame cannot break the order either.
                if (&target == &frame->freqs
                    && !std::is_sorted(target.begin() + std::ptrdiff_t(old_size > 0 ? old_size - 1 : 0), target.end()))
                {
                    std::printf("frequency data is not sorted, can't play file\n");
                    return FileStatus::ParsingError;
                }
                break;
            }

            default: // Error, Bool, Text, Blob, BlobReference
                return FileStatus::ParsingError;
        }
    }
}

FileStatus Audio::load(const std::string& path)
{
    const auto stream = GenericIn::open_path(path);
    if (!stream)
        return FileStatus::NoSuchFile;
    return load(stream.get());
}

FileStatus Audio::save(GenericOut* stream) const
{
    TaggedWriter writer(stream, type_text, file_version);
    writer.open_section("header");
    writer.put_float("mix_freq", mix_freq);
    writer.put_float("frame_size_ms", frame_size_ms);
    writer.put_float("frame_step_ms", frame_step_ms);
    writer.put_float("fundamental_freq", fundamental_freq);
    writer.put_float("original_samples_norm_db", original_samples_norm_db);
    writer.put_int("zeropad", zeropad);
    writer.put_int("start", start);
    writer.put_int("end", end);
    writer.put_int("loop_type", loop_type);
    writer.put_int("loop_start", loop_start);
    writer.put_int("loop_end", loop_end);
    writer.put_int("zero_values_at_start", zero_values_at_start);
    // Has to precede the frame sections, since load sizes its list from it.
    writer.put_int("frame_count", int(frames.size()));
    writer.put_int("sample_count", sample_count);
    writer.put_int("original_start", original_start);
    writer.put_int("original_end", original_end);
    writer.put_int("original_loop_start", original_loop_start);
    writer.put_int("original_loop_end", original_loop_end);
    writer.put_float_values("original_samples", original_samples);
    writer.close_section();
    // Frames carry no index of their own: load numbers them by position, so they are written in
    // list order.
    for (const auto& frame : frames)
    {
        writer.open_section("frame");
        writer.put_int16_values("noise", frame.noise);
        writer.put_int16_values("freqs", frame.freqs);
        writer.put_int16_values("mags", frame.mags);
        writer.put_int16_values("phases", frame.phases);
        writer.close_section();
    }
    return FileStatus::Ok;
}

FileStatus Audio::save(const std::string& path) const
{
    // The stream overload has no failure to report, so its result is dropped and the status comes
    // from the atomic write alone.
    return write_file_atomically(path, [this](GenericOut& out) { save(&out); });
}

void SpectralFrame::sort_by_frequency()
{
    // Unequal lengths are left alone too, because the order built from freqs also indexes mags and
    // could run past its end.
    if (!phases.empty() || mags.size() != freqs.size())
        return;
    // Sorting indexes instead of codes gives one order for both arrays: freqs 300, 100, 200 yield
    // 1, 2, 0, which turns mags 7, 8, 9 into 8, 9, 7. Partials of equal frequency may end up in
    // either order.
    std::vector<std::size_t> order(freqs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return freqs[a] < freqs[b]; });
    std::vector<std::uint16_t> sorted_freqs, sorted_mags;
    sorted_freqs.reserve(order.size());
    sorted_mags.reserve(order.size());
    for (std::size_t i : order)
    {
        sorted_freqs.push_back(freqs[i]);
        sorted_mags.push_back(mags[i]);
    }
    freqs = std::move(sorted_freqs);
    mags = std::move(sorted_mags);
}

bool loop_type_text(int type, std::string& out)
{
    // Keeps the index inside the name table, as the type may be any int.
    if (type < 0 || type > 2)
        return false;
    out = loop_type_names[type];
    return true;
}

bool loop_type_from_text(const std::string& text, int& out)
{
    // The match is exact, case included.
    for (int type = 0; type < 3; ++type)
        if (text == loop_type_names[type])
        {
            out = type;
            return true;
        }
    return false;
}

} // namespace Prism
