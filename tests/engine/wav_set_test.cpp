// Sample sets: set names to paths, set files with shared models, and the
// set cache.

#include "engine/tagged_container.h"
#include "engine/utils.h"
#include "engine/wav_set.h"
#include "tests/engine/test_models.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using Prism::FileStatus;
using Prism::WavSet;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

namespace
{

// Sources folders in a temporary folder, set for the test's duration.
class SetFolders : public testing::Test
{
protected:
    // Runs before each test of the fixture, so each one starts with empty folders of its own. The
    // trailing slashes are needed because a set's path is formed by joining the folder text and
    // the name as they stand. The settings outlive the test, and a later test that depends on them
    // has to set them again.
    void SetUp() override
    {
        fs::create_directories(folder.path() / "factory" / "Synth");
        fs::create_directories(folder.path() / "user");
        Prism::set_factory_sources_folder((folder.path() / "factory").string() + "/");
        Prism::set_user_sources_folder((folder.path() / "user").string() + "/");
    }

    std::string factory(const std::string& name) const { return (folder.path() / "factory" / name).string(); }
    std::string user(const std::string& name) const { return (folder.path() / "user" / name).string(); }

    test_models::TempFolder folder;
};

// Builds the smallest set the tests need: one wave at note 60, with the remaining wave fields at
// their defaults. The model may be null, in which case the caller gives the wave a path instead.
WavSet one_wave_set(const std::string& name, std::shared_ptr<Prism::Audio> model)
{
    WavSet set;
    set.name = name;
    set.short_name = name;
    WavSet::Wave wave;
    wave.midi_note = 60;
    wave.audio = std::move(model);
    set.waves.push_back(wave);
    return set;
}

// Returns what run prints to stdout. The flush matters because text still in stdio's buffer would
// otherwise miss the capture and turn up in later output.
std::string captured(const std::function<void()>& run)
{
    testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Counts the blob items of a set file: (full blobs, references).
std::pair<int, int> blob_counts(const std::string& path)
{
    Prism::TaggedReader reader(path);
    std::pair<int, int> counts;
    // An Error event ends the loop just as the end of the data does, so a damaged file gives the
    // counts reached so far.
    for (; reader.current() != Prism::TaggedEvent::EndOfData && reader.current() != Prism::TaggedEvent::Error;
         reader.advance())
    {
        counts.first += reader.current() == Prism::TaggedEvent::Blob;
        counts.second += reader.current() == Prism::TaggedEvent::BlobReference;
    }
    return counts;
}

} // namespace

TEST(WavSetNames, ResolveAgainstTheSourcesFolders)
{
    Prism::set_factory_sources_folder("/F/");
    Prism::set_user_sources_folder("/U/");
    struct Case { const char* name; const char* path; };
    // A name goes to the user folder only if "sources" is its first part. That word is cut out and
    // the slashes around it stay, so "/sources/Pad.tvset" becomes "//Pad.tvset" and, after "/U/",
    // gives three slashes in a row.
    const Case cases[] = {
        { "Synth/Sine.tvset", "/F/Synth/Sine.tvset" },
        { "/Synth/Sine.tvset", "/F//Synth/Sine.tvset" },      // a doubled slash names the same file
        { "sources/Pad.tvset", "/U//Pad.tvset" },
        { "/sources/Pad.tvset", "/U///Pad.tvset" },
        { "sources/my sources/Pad.tvset", "/U//my sources/Pad.tvset" }, // only the first "sources" goes
        { "Resources/Pad.tvset", "/F/Resources/Pad.tvset" },   // a factory name with the letters in it
        { "Synth/sources/Pad.tvset", "/F/Synth/sources/Pad.tvset" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WavSet::resolve_path(c.name), c.path) << c.name;
}

TEST_F(SetFolders, IdenticalModelsAreStoredOnceAndLoadBackShared)
{
    auto model = std::make_shared<Prism::Audio>(test_models::harmonic_model(12, 6, true));
    auto copy = std::make_shared<Prism::Audio>(*model); // equal bytes, another object
    auto other = std::make_shared<Prism::Audio>(test_models::harmonic_model(5, 3, false));
    WavSet set = one_wave_set("Pad", model);
    // Waves 1 and 2 start as copies of wave 0, so the fields not changed below are the same in all
    // three.
    set.waves.push_back(set.waves[0]);
    set.waves[1].audio = copy;
    set.waves[1].channel = 1;
    set.waves[1].velocity_range_min = 64;
    set.waves.push_back(set.waves[0]);
    set.waves[2].audio = other;
    set.waves[2].midi_note = 72;
    set.waves[2].path = "kept.bin";

    const std::string path = user("Pad.tvset");
    ASSERT_EQ(set.save(path, true), FileStatus::Ok);
    // Three waves give two full blobs and one reference: model is stored, copy has the same bytes
    // and becomes a reference, and other is stored in full. Comparing object addresses would not
    // have found this, as copy is a separate object.
    EXPECT_EQ(blob_counts(path), std::make_pair(2, 1));

    // The reference: count FF FF FF FF right after the name "audio".
    const Bytes bytes = test_models::read_file(path);
    const Bytes reference = { 'O', 'a', 'u', 'd', 'i', 'o', 0, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), reference.begin(), reference.end()), bytes.end());

    WavSet loaded;
    ASSERT_EQ(loaded.load("sources/Pad.tvset"), FileStatus::Ok);
    EXPECT_EQ(loaded.name, "Pad");
    ASSERT_EQ(loaded.waves.size(), 3u);
    // These compare pointers, not contents: a blob and its reference must come back as one shared
    // model, although the two were separate objects when saved.
    EXPECT_EQ(loaded.waves[0].audio, loaded.waves[1].audio);
    EXPECT_NE(loaded.waves[0].audio, loaded.waves[2].audio);
    EXPECT_EQ(loaded.waves[1].channel, 1);
    EXPECT_EQ(loaded.waves[1].velocity_range_min, 64);
    // The test did not set this field, so 127 is the default and has survived the round trip.
    EXPECT_EQ(loaded.waves[1].velocity_range_max, 127);
    EXPECT_EQ(loaded.waves[2].midi_note, 72);
    EXPECT_EQ(loaded.waves[2].path, "kept.bin");
    EXPECT_EQ(test_models::model_bytes(*loaded.waves[0].audio), test_models::model_bytes(*model));
    EXPECT_EQ(test_models::model_bytes(*loaded.waves[2].audio), test_models::model_bytes(*other));
}

TEST_F(SetFolders, BadWavesLoseTheirModelButTheSetLoads)
{
    Prism::Audio unsorted = test_models::harmonic_model(2, 3, false);
    // Swapping the first and third harmonic puts the second frame's frequencies in descending
    // order, which the model loader refuses.
    std::swap(unsorted.frames[1].freqs[0], unsorted.frames[1].freqs[2]);
    const Bytes bad = test_models::model_bytes(unsorted);
    const Bytes good = test_models::model_bytes(test_models::harmonic_model(2, 3, false));
    {
        // The inner scope destroys the writer before the file is read back and patched below.
        Prism::TaggedWriter w(factory("Synth/Mixed.tvset"), "Prism::WavSet", 140);
        w.put_text("name", "Mixed");
        w.put_text("colour", "red");
        w.open_section("wave");                  // 0: a model that fails to load
        w.put_blob("audio", bad.data(), bad.size());
        w.close_section();
        w.open_section("wave");                  // 1: a reference to that model
        w.put_blob("audio", bad.data(), bad.size());
        w.close_section();
        w.open_section("wave");                  // 2: a reference nobody stored
        w.put_int("midi_note", 50);
        w.close_section();
        w.open_section("wave");                  // 3: no audio item
        w.put_int("volume", 3);
        w.close_section();
        w.open_section("wave");                  // 4: fine
        w.put_blob("audio", good.data(), good.size());
        w.close_section();
    }
    // Wave 2's reference is added by hand: the writer only references keys it stored.
    Bytes bytes = test_models::read_file(factory("Synth/Mixed.tvset"));
    // The item as it lies in the file: type letter, name with its terminating zero, then 50 as a
    // 32-bit little-endian number. Only wave 2 has this value, so the search finds the right
    // section.
    const Bytes midi_note = { 'i', 'm', 'i', 'd', 'i', '_', 'n', 'o', 't', 'e', 0, 50, 0, 0, 0 };
    // Points just past the number, so the inserted item lands inside wave 2's section, before its
    // end.
    auto at = std::search(bytes.begin(), bytes.end(), midi_note.begin(), midi_note.end()) + std::ptrdiff_t(midi_note.size());
    // A reference with the key "k", which belongs to no blob in the file.
    const Bytes dangling = { 'O', 'a', 'u', 'd', 'i', 'o', 0, 0xFF, 0xFF, 0xFF, 0xFF, 'k', 0 };
    bytes.insert(at, dangling.begin(), dangling.end());
    test_models::write_file(factory("Synth/Mixed.tvset"), bytes);

    WavSet set;
    FileStatus status;
    const std::string printed = captured([&] { status = set.load("Synth/Mixed.tvset"); });
    ASSERT_EQ(status, FileStatus::Ok);
    // Unknown items are named and skipped. The sorting message appears once although waves 0 and 1
    // both use the bad model, and the dangling reference of wave 2 prints nothing.
    EXPECT_EQ(printed, "unhandled global string colour\n"
                       "frequency data is not sorted, can't play file\n"
                       "unhandled int wave volume\n");
    ASSERT_EQ(set.waves.size(), 5u);
    EXPECT_EQ(set.waves[0].audio, nullptr);
    EXPECT_EQ(set.waves[1].audio, nullptr);
    EXPECT_EQ(set.waves[2].audio, nullptr);
    EXPECT_EQ(set.waves[2].midi_note, 50);
    EXPECT_EQ(set.waves[3].audio, nullptr);
    ASSERT_NE(set.waves[4].audio, nullptr);
    EXPECT_EQ(set.waves[4].audio->frames.size(), 2u);
}

TEST_F(SetFolders, FailedLoadsReportAndGiveNoSet)
{
    ASSERT_EQ(one_wave_set("A", std::make_shared<Prism::Audio>(test_models::harmonic_model(2, 2, false)))
                  .save(factory("Synth/A.tvset"), true),
              FileStatus::Ok);
    // The cut file is made from a valid one, so the missing last byte is the only reason for it to
    // fail.
    Bytes cut = test_models::read_file(factory("Synth/A.tvset"));
    cut.pop_back(); // no 'Z'
    test_models::write_file(factory("Synth/Cut.tvset"), cut);
    Prism::Audio model = test_models::harmonic_model(1, 1, false);
    ASSERT_EQ(model.save(factory("Synth/Model.bin")), FileStatus::Ok);

    // Named like sources but not files: refused at once, never waited on.
    const juce::File pipe(factory("Synth/Pipe.tvset"));
    // A pipe without a writer blocks a plain open for reading, /dev/zero has no end, and a folder
    // is no file at all. The table below expects the same status for them as for a missing file.
    ASSERT_TRUE(vost::test::makeNotAFile(vost::test::NotAFile::pipe, pipe));
    ASSERT_TRUE(vost::test::makeNotAFile(vost::test::NotAFile::linkToDevZero, juce::File(factory("Synth/Zero.tvset"))));
    ASSERT_TRUE(vost::test::makeNotAFile(vost::test::NotAFile::folder, juce::File(factory("Synth/Folder.tvset"))));

    struct Case { const char* name; FileStatus::Code status; };
    const Case cases[] = {
        { "Synth/Cut.tvset", FileStatus::ParsingError },
        { "Synth/Model.bin", FileStatus::InvalidFormat }, // a model, not a set
        { "Synth/Missing.tvset", FileStatus::NoSuchFile },
        { "Synth/Pipe.tvset", FileStatus::NoSuchFile },
        { "Synth/Zero.tvset", FileStatus::NoSuchFile },
        { "Synth/Folder.tvset", FileStatus::NoSuchFile },
    };
    for (const auto& c : cases)
    {
        WavSet set;
        // Must exist before the load starts. If stop() returns true, the load was stuck on the
        // pipe, and the test reports that by name.
        vost::test::PipeHangGuard guard({ pipe });
        EXPECT_EQ(set.load(c.name), c.status) << c.name;
        EXPECT_FALSE(guard.stop()) << c.name << " blocked";
        std::shared_ptr<WavSet> loaded;
        // The same name again through load_wav_set, which gives no status: the caller gets a null
        // pointer and the failure is printed with the set's name.
        const std::string printed = captured([&] { loaded = Prism::load_wav_set(c.name); });
        EXPECT_EQ(loaded, nullptr) << c.name;
        EXPECT_NE(printed.find(std::string("failed to read: ") + c.name + "\n"), std::string::npos) << printed;
    }
    // The valid set still loads after all the failures, so these did not come from the folders or
    // from the set itself.
    EXPECT_NE(Prism::load_wav_set("Synth/A.tvset"), nullptr);
}

TEST_F(SetFolders, WavesWithoutModelsEmbedTheirFileOrNothing)
{
    const Prism::Audio model = test_models::harmonic_model(3, 2, true);
    ASSERT_EQ(model.save(user("model.bin")), FileStatus::Ok);
    // Neither wave has a model in memory. Their paths decide what can be embedded: the first file
    // exists, the second does not.
    WavSet set = one_wave_set("Files", nullptr);
    set.waves[0].path = user("model.bin");
    set.waves.push_back(set.waves[0]);
    set.waves[1].path = user("gone.bin");

    ASSERT_EQ(set.save(user("NoEmbed.tvset"), false), FileStatus::Ok);
    // Without embedding, no model data is written and a wave keeps only its path. Loading does not
    // read the file behind that path either, so the model stays null even though model.bin exists.
    EXPECT_EQ(blob_counts(user("NoEmbed.tvset")), std::make_pair(0, 0));
    WavSet plain;
    ASSERT_EQ(plain.load("sources/NoEmbed.tvset"), FileStatus::Ok);
    ASSERT_EQ(plain.waves.size(), 2u);
    EXPECT_EQ(plain.waves[0].path, user("model.bin"));
    EXPECT_EQ(plain.waves[0].audio, nullptr);

    testing::internal::CaptureStderr();
    ASSERT_EQ(set.save(user("Embed.tvset"), true), FileStatus::Ok);
    // A missing file is reported on stderr but does not fail the save; that wave is simply stored
    // without a model.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "wavset save: missing file: " + user("gone.bin") + "\n");
    WavSet embedded;
    ASSERT_EQ(embedded.load("sources/Embed.tvset"), FileStatus::Ok);
    ASSERT_NE(embedded.waves[0].audio, nullptr);
    EXPECT_EQ(test_models::model_bytes(*embedded.waves[0].audio), test_models::model_bytes(model));
    EXPECT_EQ(embedded.waves[1].audio, nullptr);
}

TEST_F(SetFolders, FailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string path = user("Keep.tvset");
    // The small set has to be saved before the limit is lowered, as it is the old file that must
    // survive.
    WavSet small = one_wave_set("Small", std::make_shared<Prism::Audio>(test_models::harmonic_model(1, 1, false)));
    ASSERT_EQ(small.save(path, true), FileStatus::Ok);
    const Bytes before = test_models::read_file(path);

    // A full disk, as the file-size limit makes it look: writes beyond the
    // limit fail (the signal such a write raises is ignored).
    WavSet big = one_wave_set("Big", std::make_shared<Prism::Audio>(test_models::harmonic_model(200, 50, true)));
    // The default action of SIGXFSZ ends the process. When it is ignored, the write fails with an
    // error that the save can handle.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards. The model has 200 frames of 50 partials, each with three 16-bit codes, or
    // 60000 bytes in memory, far above 4096.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    testing::internal::CaptureStderr();
    const FileStatus status = big.save(path, true);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The limit holds for the whole process, so it is lifted before the checks: they, and the
    // tests that follow, may write files themselves.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    // A failed write gives the same status as a file that cannot be opened; only the message tells
    // them apart, "can't write" here and "can't open" below.
    EXPECT_EQ(status, FileStatus::NoSuchFile);
    EXPECT_EQ(printed, "error: can't write output file '" + path + "'.\n");
    EXPECT_EQ(test_models::read_file(path), before);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path() / "user"))
        ++files;
    // The one file is Keep.tvset itself. A second would be what the failed save left behind.
    EXPECT_EQ(files, 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(small.save(user("no/such/folder/x.tvset"), true), FileStatus::NoSuchFile);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: can't open output file '" + user("no/such/folder/x.tvset") + "'.\n");
}

// --- the set cache ------------------------------------------------------------

namespace
{

// A loader that counts its calls per name; names starting with "bad" fail.
std::map<std::string, int> load_counts;

// Stands in for reading files, so a test can tell a cached answer from a new load. The call is
// counted before the name is checked, so failed loads count too. The counts are shared by the
// tests, which is why each one clears them first.
std::shared_ptr<WavSet> counting_loader(const std::string& name)
{
    ++load_counts[name];
    if (name.rfind("bad", 0) == 0)
        return nullptr;
    auto set = std::make_shared<WavSet>();
    set->name = name;
    return set;
}

} // namespace

TEST(WavSetCache, KeepsTheFourMostRecentlyUsedSets)
{
    load_counts.clear();
    Prism::WavSetCache cache(counting_loader);
    const auto a = cache.find_or_load("a");
    for (const char* name : { "b", "c", "d" })
        cache.find_or_load(name);
    // Finding a set also makes it the most recently used. From oldest to newest the order is now
    // b, c, d, a.
    EXPECT_EQ(cache.find_or_load("a"), a); // cached: same set, no file read
    EXPECT_EQ(load_counts["a"], 1);
    // With c, d, a, e left, the next two finds move a and then c to the end: d, e, a, c. This is
    // why loading b again drops d and not a.
    cache.find_or_load("e");                // evicts b, the least recently used
    cache.find_or_load("a");
    cache.find_or_load("c");
    EXPECT_EQ(load_counts["a"], 1);
    EXPECT_EQ(load_counts["c"], 1);
    cache.find_or_load("b");                // read again; evicts d
    EXPECT_EQ(load_counts["b"], 2);
    // Reading d again proves that b's return evicted it.
    cache.find_or_load("d");
    EXPECT_EQ(load_counts["d"], 2);
    EXPECT_EQ(a->name, "a");                // holders keep evicted sets alive
}

TEST(WavSetCache, KeepsAFailedLoadUntilReloadAll)
{
    load_counts.clear();
    Prism::WavSetCache cache(counting_loader);
    EXPECT_EQ(cache.find_or_load("bad"), nullptr);
    // The null result is cached like a set, so a name that failed is not tried again on each
    // request.
    EXPECT_EQ(cache.find_or_load("bad"), nullptr);
    EXPECT_EQ(load_counts["bad"], 1);
    const auto good = cache.find_or_load("good");

    cache.reload_all();
    // Both counts rise before anything is looked up again: reload_all calls the loader itself for
    // the names it holds, failed ones included.
    EXPECT_EQ(load_counts["bad"], 2);
    EXPECT_EQ(load_counts["good"], 2);
    const auto reloaded = cache.find_or_load("good");
    // good still holds the old set, so the new one cannot have been given the same address, and
    // comparing pointers is reliable.
    EXPECT_NE(reloaded, good);
    EXPECT_EQ(load_counts["good"], 2);
}

TEST_F(SetFolders, CacheReadsSetFiles)
{
    ASSERT_EQ(one_wave_set("S", std::make_shared<Prism::Audio>(test_models::harmonic_model(1, 1, false)))
                  .save(factory("Synth/S.tvset"), true),
              FileStatus::Ok);
    // Made without a loader argument, so this cache reads real set files through the sources
    // folders.
    Prism::WavSetCache cache;
    const auto set = cache.find_or_load("Synth/S.tvset");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, "S");
    EXPECT_EQ(cache.find_or_load("Synth/Missing.tvset"), nullptr);
    // A set that appears later is found only after reload_all.
    fs::copy_file(factory("Synth/S.tvset"), factory("Synth/Missing.tvset"));
    // The file exists now, but the cached failure still answers.
    EXPECT_EQ(cache.find_or_load("Synth/Missing.tvset"), nullptr);
    cache.reload_all();
    EXPECT_NE(cache.find_or_load("Synth/Missing.tvset"), nullptr);
}

TEST(MissingFiles, EachPathGoesToTheReporterOnceAndNowhereElse)
{
    std::vector<std::string> reported;
    Prism::set_missing_file_reporter([&reported](const std::string& path) { reported.push_back(path); });
    // Each path is reported once however often it is tried, so the test needs names that no other
    // test opens.
    const std::string first = "/nonexistent-vessik-folder/Synth/Sine.tvset";
    const std::string second = "/nonexistent-vessik-folder/Synth/Saw.tvset";
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        EXPECT_EQ(Prism::GenericIn::open_path(first), nullptr);
        Prism::WavSet set;
        // The set's name is resolved against the factory folder first, so the reported path has a
        // prefix that depends on the current setting. The last check therefore looks only for the
        // end of the path.
        EXPECT_EQ(set.load(second).code, Prism::FileStatus::NoSuchFile);
    }
    // The reporter refers to the local vector and must be removed before the test returns. Opening
    // a missing file without a reporter still gives null and adds nothing to the two paths.
    Prism::set_missing_file_reporter({});
    EXPECT_EQ(Prism::GenericIn::open_path("/nonexistent-vessik-folder/unheard.tvset"), nullptr);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], first);
    EXPECT_NE(reported[1].find("Synth/Saw.tvset"), std::string::npos) << reported[1];
}
