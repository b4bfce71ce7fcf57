// Broken and hostile files: a small valid set cut at every byte, items with
// wrong counts and implausible header values, and a seeded mutation loop
// over the set and model loaders. Every one must load with an error status
// (or as a valid set), never crash, read out of bounds or allocate without
// bound; the sanitizer build runs these too.
//
// VESSIK_FUZZ_SECONDS sets the mutation loop's running time (default 2 s).

#include "engine/audio.h"
#include "engine/tagged_container.h"
#include "engine/utils.h"
#include "engine/wav_set.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <unistd.h>

using Prism::FileStatus;
using Bytes = std::vector<unsigned char>;

namespace
{

// Standard output goes nowhere while it lives: the loaders report every
// unknown item there, and mutated files have many.
class QuietStdout
{
public:
    // Works on descriptor 1 and not on the stdout object, so whatever ends up at that descriptor
    // is dropped. A duplicate of the old target is kept for the destructor.
    QuietStdout()
    {
        // Text buffered before this point belongs to the real output and would otherwise be
        // flushed to /dev/null later.
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout()
    {
        // Has to come before the descriptor is restored, or loader output still in the buffer
        // would appear on the real standard output.
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    // Owned duplicate of the original descriptor 1, closed once it has been put back.
    int saved_;
};

// Both waves hold the same model through one shared pointer. The saved set therefore has one
// embedded model and a reference to it, and broken files can hit either kind.
Prism::WavSet two_wave_set()
{
    auto model = std::make_shared<Prism::Audio>(test_models::harmonic_model(3, 4, true, 8));
    model->loop_type = Prism::Audio::LoopFrameForward;
    // The loop covers frames 1 and 2, the last two of the model's three, so the unbroken set is
    // valid.
    model->loop_start = 1;
    model->loop_end = 2;
    Prism::WavSet set;
    set.name = "Broken";
    set.short_name = "B";
    for (int note : { 60, 72 })
    {
        Prism::WavSet::Wave wave;
        wave.midi_note = note;
        wave.audio = model;
        set.waves.push_back(wave);
    }
    return set;
}

Bytes set_bytes(const Prism::WavSet& set, const test_models::TempFolder& folder)
{
    const std::string path = folder.file("seed.tvset");
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
    EXPECT_EQ(set.save(path, true), FileStatus::Ok);
    return test_models::read_file(path);
}

FileStatus load_set(const Bytes& bytes, Prism::WavSet& set)
{
    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    return set.load(&in);
}

FileStatus load_model(const Bytes& bytes, Prism::Audio& audio)
{
    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    return audio.load(&in);
}

// Overwrites the four bytes after the first item called `name` with tag
// `tag` (its int, float or array count).
Bytes patched(Bytes bytes, char tag, const std::string& name, std::uint32_t value)
{
    // The tag in front and the zero behind make the match exact: without the tag, "loop_end" would
    // also be found inside "original_loop_end", and without the zero a name would match a longer
    // one that starts with it.
    Bytes pattern = { static_cast<unsigned char>(tag) };
    pattern.insert(pattern.end(), name.begin(), name.end());
    pattern.push_back(0);
    // Finds the first match only, so for an item that each frame has, such as freqs, the first
    // frame is the one changed.
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, bytes.end()) << name;
    // EXPECT_NE doesn't leave the function, so this return keeps the loop below from writing past
    // the end.
    if (at == bytes.end())
        return bytes;
    // Written lowest byte first, as the container stores it: 9 becomes 09 00 00 00. bytes is a
    // copy, so the caller's seed stays whole for the next case.
    for (std::size_t i = 0; i < 4; ++i)
        at[std::ptrdiff_t(pattern.size() + i)] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

// Copies the bits instead of converting the number, so -1.0f gives 0xBF800000, and NaN and
// infinity can be put into a file as well.
std::uint32_t float_bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(BrokenFiles, ASetCutAtEveryByteFailsToLoad)
{
    test_models::TempFolder folder;
    // The file loads below pass a bare name, which is looked up in this folder. The slash at the
    // end is part of the prefix.
    Prism::set_factory_sources_folder(folder.path().string() + "/");
    const Bytes whole = set_bytes(two_wave_set(), folder);
    QuietStdout quiet;
    // Runs from the empty file to one that lacks just its last byte, so even that closing byte
    // can't be left out.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        Prism::WavSet from_memory;
        ASSERT_NE(load_set(cut, from_memory), FileStatus::Ok) << length;
        // Through the file streams too (the blob windows are file windows).
        test_models::write_file(folder.file("cut.tvset"), cut);
        Prism::WavSet from_file;
        ASSERT_NE(from_file.load("cut.tvset"), FileStatus::Ok) << length;
    }
    Prism::WavSet whole_set;
    // The counterpart to the cuts: without it, a loader that refused everything would pass.
    EXPECT_EQ(load_set(whole, whole_set), FileStatus::Ok);
}

TEST(BrokenFiles, AModelCutAtEveryByteFailsToLoad)
{
    const Bytes whole = test_models::model_bytes(test_models::harmonic_model(3, 4, true, 8));
    QuietStdout quiet;
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        Prism::Audio audio;
        ASSERT_NE(load_model(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)), audio), FileStatus::Ok)
            << length;
    }
}

TEST(BrokenFiles, WrongCountsAndImplausibleHeaderValues)
{
    // Three frames of four partials with phases, and eight samples. The counts below are chosen
    // against these: 9 samples, 3 freqs and 2 frames are each off by one.
    const Bytes model = test_models::model_bytes(test_models::harmonic_model(3, 4, true, 8));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; char tag; const char* name; std::uint32_t value; FileStatus::Code status; };
    // Negative ints are given as their unsigned bit patterns. A noise count of 0x40000000 makes
    // 2^31 bytes at two bytes a value, more than a signed 32-bit size can hold. The tiny mix_freq
    // is above zero, so a test for the sign alone wouldn't refuse it.
    const Case cases[] = {
        { "samples count one too many", 'F', "original_samples", 9, FileStatus::ParsingError },
        { "samples count negative", 'F', "original_samples", std::uint32_t(-1), FileStatus::ParsingError },
        { "samples count huge", 'F', "original_samples", INT_MAX, FileStatus::ParsingError },
        { "noise count huge", '6', "noise", 0x40000000, FileStatus::ParsingError },
        { "freqs count short by one", '6', "freqs", 3, FileStatus::ParsingError },
        { "frame_count huge", 'i', "frame_count", INT_MAX, FileStatus::ParsingError },
        { "frame_count negative", 'i', "frame_count", std::uint32_t(INT_MIN), FileStatus::ParsingError },
        { "frame_count short", 'i', "frame_count", 2, FileStatus::ParsingError },
        { "mix_freq zero", 'f', "mix_freq", float_bits(0), FileStatus::ParsingError },
        { "mix_freq negative", 'f', "mix_freq", float_bits(-48000), FileStatus::ParsingError },
        { "mix_freq NaN", 'f', "mix_freq", float_bits(nan), FileStatus::ParsingError },
        { "mix_freq tiny", 'f', "mix_freq", float_bits(1e-30f), FileStatus::ParsingError },
        { "frame_step_ms zero", 'f', "frame_step_ms", float_bits(0), FileStatus::ParsingError },
        { "frame_step_ms NaN", 'f', "frame_step_ms", float_bits(nan), FileStatus::ParsingError },
        { "frame_step_ms infinite", 'f', "frame_step_ms", float_bits(inf), FileStatus::ParsingError },
        { "fundamental zero", 'f', "fundamental_freq", float_bits(0), FileStatus::ParsingError },
        { "fundamental negative", 'f', "fundamental_freq", float_bits(-440), FileStatus::ParsingError },
        { "fundamental NaN", 'f', "fundamental_freq", float_bits(nan), FileStatus::ParsingError },
        { "zero values at start negative", 'i', "zero_values_at_start", std::uint32_t(-5), FileStatus::ParsingError },
        { "loop type unknown", 'i', "loop_type", 7, FileStatus::ParsingError },
        { "loop type negative", 'i', "loop_type", std::uint32_t(-1), FileStatus::ParsingError },
        { "norm level NaN (not used by the player)", 'f', "original_samples_norm_db", float_bits(nan), FileStatus::Ok },
    };
    QuietStdout quiet;
    for (const auto& c : cases)
    {
        Prism::Audio audio;
        EXPECT_EQ(load_model(patched(model, c.tag, c.name, c.value), audio), c.status) << c.what;
    }

    // A looped model whose loop leaves the frames.
    Prism::Audio looped = test_models::harmonic_model(3, 4, false, 0);
    looped.loop_type = Prism::Audio::LoopFramePingPong;
    looped.loop_start = 1;
    // Three frames have the indices 0 to 2, so 3 is the first value outside.
    looped.loop_end = 3;
    Prism::Audio audio;
    EXPECT_EQ(load_model(test_models::model_bytes(looped), audio), FileStatus::ParsingError);
}

TEST(BrokenFiles, ABadEmbeddedModelLeavesItsWavesWithoutModel)
{
    test_models::TempFolder folder;
    const Bytes set = set_bytes(two_wave_set(), folder);
    QuietStdout quiet;
    Prism::WavSet loaded;
    // Changes a value inside the embedded model but no length, so the set around it still reads
    // correctly. A model that fails to load costs the waves their audio, not the set its status.
    ASSERT_EQ(load_set(patched(set, 'f', "fundamental_freq", float_bits(-1)), loaded), FileStatus::Ok);
    ASSERT_EQ(loaded.waves.size(), 2u);
    EXPECT_EQ(loaded.waves[0].audio, nullptr);
    EXPECT_EQ(loaded.waves[1].audio, nullptr); // the reference to it too

    // A blob count that claims more than the file holds breaks the set.
    Bytes pattern = { 'O', 'a', 'u', 'd', 'i', 'o', 0 };
    const auto at = std::search(set.begin(), set.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, set.end());
    // 0x7FFFFFF0 is 15 below the largest int, so adding it to a read position of 16 or more would
    // overflow 32 bits. The negative count after it tests the other end.
    EXPECT_EQ(load_set(patched(set, 'O', "audio", 0x7FFFFFF0), loaded), FileStatus::ParsingError);
    EXPECT_EQ(load_set(patched(set, 'O', "audio", std::uint32_t(-7)), loaded), FileStatus::ParsingError);
}

namespace
{

// One random change: a flipped bit, a byte set to an edge value, four bytes
// set to an interesting int, bytes inserted, removed or the file cut.
void mutate(Bytes& bytes, std::mt19937& rng)
{
    static constexpr std::int32_t interesting[] = { 0, 1, -1, -2, 2, 255, 256, 65535, 65536, INT_MAX, INT_MIN,
                                                    0x7F800000 /* +inf */, 0x7FC00000 /* NaN */ };
    // An earlier change may have removed everything, and taking the remainder by a size of 0 is
    // undefined.
    if (bytes.empty())
    {
        bytes.push_back(static_cast<unsigned char>(rng()));
        return;
    }
    const std::size_t at = rng() % bytes.size();
    switch (rng() % 6)
    {
        case 0: bytes[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
        case 1: bytes[at] = static_cast<unsigned char>(rng() % 2 ? 0x00 : 0xFF); break;
        case 2:
        {
            const auto value = std::uint32_t(interesting[rng() % std::size(interesting)]);
            // Near the end fewer than four bytes are left, and only those are overwritten.
            for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
                bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
            break;
        }
        case 3: bytes.insert(bytes.begin() + std::ptrdiff_t(at), rng() % 8 + 1, static_cast<unsigned char>(rng())); break;
        // Removes one to eight bytes, limited to what is there: with 10 bytes, a start at 8 and a
        // length of 5, the end is min(10, 13) = 10 and two bytes go.
        case 4: bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), at + rng() % 8 + 1))); break;
        // at is below the size, so this cut always removes at least one byte and may leave none.
        case 5: bytes.resize(at); break;
    }
}

double fuzz_seconds()
{
    const char* text = std::getenv("VESSIK_FUZZ_SECONDS");
    // The time sets how many runs there are, not what a given run contains.
    return text != nullptr ? std::atof(text) : 2.0;
}

// A loaded model must be one the player can use and must survive another
// save and load unchanged.
void expect_stable(const Prism::Audio& audio)
{
    // Comparing saved bytes also works for a NaN in a field the loader lets through, which would
    // differ from itself as a float.
    const Bytes once = test_models::model_bytes(audio);
    Prism::Audio again;
    ASSERT_EQ(load_model(once, again), FileStatus::Ok);
    ASSERT_EQ(test_models::model_bytes(again), once);
    for (const auto& frame : audio.frames)
    {
        ASSERT_EQ(frame.mags.size(), frame.freqs.size());
        ASSERT_TRUE(frame.phases.empty() || frame.phases.size() == frame.freqs.size());
    }
}

} // namespace

TEST(BrokenFiles, SeededMutationsOfSetsAndModels)
{
    test_models::TempFolder folder;
    Prism::set_factory_sources_folder(folder.path().string() + "/");
    const Bytes set_seed = set_bytes(two_wave_set(), folder);
    const Bytes model_seed = test_models::model_bytes(test_models::harmonic_model(3, 4, true, 8));

    // The fixed seed gives the same sequence of mutations each time, so a run number from a
    // failure can be reached again with enough running time.
    std::mt19937 rng(20240521);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(fuzz_seconds());
    int runs = 0, loaded_sets = 0;
    QuietStdout quiet;
    while (std::chrono::steady_clock::now() < stop)
    {
        // The clock is read once per 32 runs, so the last batch is finished even when the time is
        // up.
        for (int batch = 0; batch < 32; ++batch, ++runs)
        {
            const bool as_set = rng() % 2 == 0;
            // Each run starts from an unchanged seed, so damage doesn't pile up from one run to
            // the next.
            Bytes bytes = as_set ? set_seed : model_seed;
            const int changes = int(rng() % 4) + 1;
            for (int i = 0; i < changes; ++i)
                mutate(bytes, rng);

            if (as_set)
            {
                Prism::WavSet set;
                FileStatus status = load_set(bytes, set);
                // Only some runs take the slower way through a file, and there the status must
                // equal the one from memory, whether it is success or an error.
                if (runs % 16 == 0) // through the file streams as well
                {
                    test_models::write_file(folder.file("fuzz.tvset"), bytes);
                    Prism::WavSet from_file;
                    ASSERT_EQ(from_file.load("fuzz.tvset"), status) << "run " << runs;
                }
                if (status.ok())
                {
                    ++loaded_sets;
                    for (const auto& wave : set.waves)
                        if (wave.audio)
                            expect_stable(*wave.audio);
                }
            }
            else
            {
                Prism::Audio audio;
                if (load_model(bytes, audio).ok())
                    expect_stable(audio);
            }
            // A failed ASSERT in expect_stable leaves only that function, so the test has to stop
            // itself here.
            if (HasFatalFailure())
                return;
        }
    }
    RecordProperty("runs", runs);
    EXPECT_GT(runs, 100);
    // Shows that the stability checks had sets to work on; if every mutation were refused, they
    // would never run for sets.
    EXPECT_GT(loaded_sets, 0); // some mutations leave a loadable set
}
