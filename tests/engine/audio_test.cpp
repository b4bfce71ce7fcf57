// The spectral model's file: its start bytes, round trips, and the loader's
// answers to malformed and implausible content.

#include "engine/audio.h"
#include "engine/tagged_container.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using Prism::FileStatus;
using Bytes = std::vector<unsigned char>;
using Writer = Prism::TaggedWriter;

namespace
{

// The stream gets only a begin and an end pointer, so the bytes must stay alive and keep their
// size until load returns. A temporary passed as the argument lives that long. What was read comes
// back in audio, the verdict as the return value.
FileStatus load_bytes(const Bytes& bytes, Prism::Audio& audio)
{
    Prism::MMapIn in(bytes.data(), bytes.data() + bytes.size());
    return audio.load(&in);
}

// A model container written item by item, so single items can be changed.
// The default is a valid one-frame model.
struct ModelWriter
{
    std::string type = "Prism::Audio";
    int version = 140;
    // These defaults pass the loader's header checks, so a test that changes one of them sees the
    // answer to that change alone.
    float mix_freq = 48000, frame_step_ms = 10, fundamental_freq = 440;
    // frame_count is written as given and not derived from what frames writes, which lets a test
    // make the two disagree.
    int frame_count = 1, zero_values_at_start = 0, loop_type = 0, loop_start = 0, loop_end = 0;
    // Runs after frame_count and before the header section closes, so an added item is read as a
    // header item.
    std::function<void(Writer&)> header_extra = [](Writer&) {};
    // The codes rise and both arrays hold two values, as the loader demands. Frequency code 18000
    // stands for exp(18000 / 6000 - 3) = 1, magnitude code 32768 for a factor of 1.
    std::function<void(Writer&)> frames = [](Writer& w) {
        w.open_section("frame");
        w.put_int16_values("freqs", { 18000, 24000 });
        w.put_int16_values("mags", { 32768, 30000 });
        w.close_section();
    };

    Bytes bytes() const
    {
        Bytes out;
        Prism::MemOut stream(&out);
        {
            // The inner block ends the writer's life before out is returned. The closing byte is
            // written as the writer goes, so a return from inside the block could miss it.
            Writer w(&stream, type, version);
            w.open_section("header");
            w.put_float("mix_freq", mix_freq);
            w.put_float("frame_step_ms", frame_step_ms);
            w.put_float("fundamental_freq", fundamental_freq);
            w.put_int("zero_values_at_start", zero_values_at_start);
            w.put_int("loop_type", loop_type);
            w.put_int("loop_start", loop_start);
            w.put_int("loop_end", loop_end);
            w.put_int("frame_count", frame_count);
            header_extra(w);
            w.close_section();
            // Called once the header section is closed, so what it writes stands beside the header
            // and not inside it.
            frames(w);
        } // 'Z'
        return out;
    }
};

// Loads while standard output is captured and returns the printed text; the verdict and the model
// go out through the two references. Only one capture can be active at a time, so calls must not
// nest.
std::string captured_load(const Bytes& bytes, FileStatus& status, Prism::Audio& audio)
{
    testing::internal::CaptureStdout();
    status = load_bytes(bytes, audio);
    // Text still held in the stdio buffer is pushed into the capture here, so it counts for this
    // load and not for a later one.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(AudioFile, StartsWithTypeAndVersion)
{
    const Bytes bytes = test_models::model_bytes(test_models::harmonic_model(2, 3, false));
    // A 'T' with the zero-terminated type text, then a 'V' with the version as four bytes, lowest
    // first: 0x8C is 140, the version ModelWriter writes by default.
    const Bytes start = { 'T', 'P', 'r', 'i', 's', 'm', ':', ':', 'A', 'u', 'd', 'i', 'o', 0, 'V', 0x8C, 0, 0, 0 };
    // Must stop the test when it fails: the next check forms an iterator start.size() bytes in,
    // which a shorter vector doesn't have.
    ASSERT_GE(bytes.size(), start.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(start.size())), start);
    EXPECT_EQ(bytes.back(), 'Z');
}

TEST(AudioFile, SaveThenLoadGivesAnIdenticalModel)
{
    // Models are compared by their saved bytes, so a difference in anything that is saved shows up
    // without a comparison for each field.
    struct Case { const char* what; Prism::Audio model; };
    Prism::Audio looped = test_models::harmonic_model(20, 5, false);
    looped.loop_type = Prism::Audio::LoopFramePingPong;
    // The loop has to lie within frames 0 to 19, or the loader would refuse the model instead of
    // returning it.
    looped.loop_start = 3;
    looped.loop_end = 17;
    looped.original_samples_norm_db = -3.5f;
    looped.original_loop_end = 12345;
    Prism::Audio high = test_models::harmonic_model(3, 40, true); // codes above 32767
    // Guards the case itself. Code 32768 stands for exp(32768 / 6000 - 3), about 11.7, so with too
    // few partials no code would reach the upper half and signed handling of the codes would go
    // unnoticed.
    ASSERT_GT(high.frames[0].freqs.back(), 32768);
    const Case cases[] = {
        { "with phases", test_models::harmonic_model(10, 8, true) },
        { "without phases", test_models::harmonic_model(10, 8, false) },
        { "looped", looped },
        { "high partials", high },
        { "no frames", test_models::harmonic_model(0, 0, false, 0) },
    };
    test_models::TempFolder folder;
    for (const auto& c : cases)
    {
        Prism::Audio from_memory;
        ASSERT_EQ(load_bytes(test_models::model_bytes(c.model), from_memory), FileStatus::Ok) << c.what;
        EXPECT_EQ(test_models::model_bytes(from_memory), test_models::model_bytes(c.model)) << c.what;
        EXPECT_EQ(from_memory.frames.size(), c.model.frames.size());

        const std::string path = folder.file("model.bin");
        // Each case saves to the same path, so from the second one on this also replaces an
        // existing file.
        ASSERT_EQ(c.model.save(path), FileStatus::Ok) << c.what;
        Prism::Audio from_file;
        ASSERT_EQ(from_file.load(path), FileStatus::Ok) << c.what;
        EXPECT_EQ(test_models::model_bytes(from_file), test_models::model_bytes(c.model)) << c.what;
    }
}

TEST(AudioFile, LoaderAnswers)
{
    struct Case
    {
        const char* what;
        std::function<void(ModelWriter&)> change;
        FileStatus::Code status;
        const char* message; // printed to standard output, or ""
    };
    // Turns a function that writes frames into a change to a ModelWriter. f is captured by value
    // because the parameter is gone by the time the case runs.
    auto frames = [](std::function<void(Writer&)> f) { return [f](ModelWriter& m) { m.frames = f; }; };
    // Each row changes one valid model and names the status and the exact text printed, where ""
    // means that nothing may be printed. loop_end is the index of the last looped frame: with one
    // frame, 0 passes and 1 is refused.
    const Case cases[] = {
        { "a valid model", [](ModelWriter&) {}, FileStatus::Ok, "" },
        { "version 141", [](ModelWriter& m) { m.version = 141; }, FileStatus::InvalidFormat, "" },
        { "a set's type text", [](ModelWriter& m) { m.type = "Prism::WavSet"; }, FileStatus::InvalidFormat, "" },
        { "frame_count 0, no frames", [](ModelWriter& m) { m.frame_count = 0; m.frames = [](Writer&) {}; },
          FileStatus::Ok, "" },
        { "equal frequency codes in a row", frames([](Writer& w) {
              // The order check has to let equal neighbours through; only a fall in the codes is
              // an error.
              w.open_section("frame");
              w.put_int16_values("freqs", { 18000, 18000 });
              w.put_int16_values("mags", { 1, 2 });
              w.close_section();
          }), FileStatus::Ok, "" },
        { "a smaller frequency code after a larger one", frames([](Writer& w) {
              // The codes must be compared as unsigned: read as signed 16-bit, 40000 would be
              // -25536 and the pair would look sorted. The section is left open because loading is
              // expected to fail on this array.
              w.open_section("frame");
              w.put_int16_values("freqs", { 40000, 18000 });
          }), FileStatus::ParsingError, "frequency data is not sorted, can't play file\n" },
        { "a second freqs array out of order", frames([](Writer& w) {
              // Each array is sorted when looked at alone. The fall from 30000 to 20000 shows only
              // if the order is checked against the codes the frame already has.
              w.open_section("frame");
              w.put_int16_values("freqs", { 30000 });
              w.put_int16_values("freqs", { 20000 });
          }), FileStatus::ParsingError, "frequency data is not sorted, can't play file\n" },
        { "an int inside a frame", frames([](Writer& w) {
              // Unlike an unknown int in the header, this one is passed over without a message.
              // The frame ends with no arrays at all, which is valid since their lengths agree at
              // 0.
              w.open_section("frame");
              w.put_int("stray", 1);
              w.close_section();
          }), FileStatus::Ok, "" },
        { "an unknown header int", [](ModelWriter& m) { m.header_extra = [](Writer& w) { w.put_int("odd", 1); }; },
          FileStatus::Ok, "unhandled int header odd\n" },
        { "an unknown header float", [](ModelWriter& m) { m.header_extra = [](Writer& w) { w.put_float("odd", 1); }; },
          FileStatus::Ok, "unhandled float header  odd\n" },
        { "an unknown frame array", frames([](Writer& w) {
              w.open_section("frame");
              w.put_int16_values("odd", { 1 });
              w.close_section();
          }), FileStatus::Ok, "unhandled int16 block frame odd\n" },
        { "a text item", [](ModelWriter& m) { m.header_extra = [](Writer& w) { w.put_text("t", "x"); }; },
          FileStatus::ParsingError, "" },
        { "a bool item", [](ModelWriter& m) { m.header_extra = [](Writer& w) { w.put_bool("b", true); }; },
          FileStatus::ParsingError, "" },
        { "more frame sections than frame_count", frames([](Writer& w) {
              // frame_count is 1 here, so the second section has no frame to go into, even though
              // it is empty.
              w.open_section("frame");
              w.close_section();
              w.open_section("frame");
              w.close_section();
          }), FileStatus::ParsingError, "" },
        { "a frame array outside any frame", frames([](Writer& w) { w.put_int16_values("mags", { 1 }); }),
          FileStatus::ParsingError, "" },
        { "negative frame_count", [](ModelWriter& m) { m.frame_count = -1; }, FileStatus::ParsingError, "" },
        { "frame_count far beyond the file", [](ModelWriter& m) { m.frame_count = 100000000; },
          FileStatus::ParsingError, "" },
        { "mags count differs from freqs count", frames([](Writer& w) {
              w.open_section("frame");
              w.put_int16_values("freqs", { 1, 2 });
              w.put_int16_values("mags", { 1 });
              w.close_section();
          }), FileStatus::ParsingError, "frame arrays differ in length\n" },
        { "phases count neither 0 nor the freqs count", frames([](Writer& w) {
              // Phases are optional, but when present there must be one for each partial. Here
              // freqs and mags agree at two, so the single phase is what fails.
              w.open_section("frame");
              w.put_int16_values("freqs", { 1, 2 });
              w.put_int16_values("mags", { 1, 2 });
              w.put_int16_values("phases", { 1 });
              w.close_section();
          }), FileStatus::ParsingError, "frame arrays differ in length\n" },
        { "zero mix_freq", [](ModelWriter& m) { m.mix_freq = 0; }, FileStatus::ParsingError,
          "invalid model header value: mix_freq\n" },
        { "NaN mix_freq", [](ModelWriter& m) { m.mix_freq = std::nanf(""); }, FileStatus::ParsingError,
          "invalid model header value: mix_freq\n" },
        { "negative frame step", [](ModelWriter& m) { m.frame_step_ms = -10; }, FileStatus::ParsingError,
          "invalid model header value: frame_step_ms\n" },
        { "infinite frame step", [](ModelWriter& m) { m.frame_step_ms = std::numeric_limits<float>::infinity(); },
          FileStatus::ParsingError, "invalid model header value: frame_step_ms\n" },
        { "zero fundamental", [](ModelWriter& m) { m.fundamental_freq = 0; }, FileStatus::ParsingError,
          "invalid model header value: fundamental_freq\n" },
        { "negative zero values at start", [](ModelWriter& m) { m.zero_values_at_start = -1; },
          FileStatus::ParsingError, "invalid model header value: zero_values_at_start\n" },
        { "unknown loop type", [](ModelWriter& m) { m.loop_type = 3; }, FileStatus::ParsingError,
          "invalid model header value: loop_type\n" },
        { "loop end past the last frame", [](ModelWriter& m) { m.loop_type = 1; m.loop_end = 1; },
          FileStatus::ParsingError, "invalid model header value: loop_start/loop_end\n" },
        { "negative loop start", [](ModelWriter& m) { m.loop_type = 2; m.loop_start = -1; m.loop_end = 0; },
          FileStatus::ParsingError, "invalid model header value: loop_start/loop_end\n" },
        // A loop ending before it starts plays as no loop (the encoder makes
        // such loops for very short samples).
        { "loop end before loop start", [](ModelWriter& m) { m.loop_type = 1; m.loop_start = 0; m.loop_end = -2; },
          FileStatus::Ok, "" },
        { "a loop on the only frame", [](ModelWriter& m) { m.loop_type = 1; }, FileStatus::Ok, "" },
    };
    for (const auto& c : cases)
    {
        // Built anew for each row, so no change carries over to the next one.
        ModelWriter model;
        c.change(model);
        FileStatus status;
        Prism::Audio audio;
        const std::string printed = captured_load(model.bytes(), status, audio);
        EXPECT_EQ(status, c.status) << c.what;
        // The whole text is compared, so an extra message fails a row even when its status is
        // right.
        EXPECT_EQ(printed, c.message) << c.what;
    }
}

TEST(AudioFile, SecondFrameCountDiscardsTheFramesRead)
{
    ModelWriter model;
    // The first frame goes into slot 0. The second header then replaces it with three empty frames
    // and starts filling from slot 0 again, so { 7, 8 } lands where { 1 } was.
    model.frames = [](Writer& w) {
        w.open_section("frame");
        w.put_int16_values("freqs", { 1 });
        w.put_int16_values("mags", { 1 });
        w.close_section();
        w.open_section("header");
        w.put_int("frame_count", 3);
        w.close_section();
        w.open_section("frame");
        w.put_int16_values("freqs", { 7, 8 });
        w.put_int16_values("mags", { 1, 1 });
        w.close_section();
    };
    Prism::Audio audio;
    ASSERT_EQ(load_bytes(model.bytes(), audio), FileStatus::Ok);
    // Fewer frame sections than frame_count are accepted; the frames left over stay empty.
    ASSERT_EQ(audio.frames.size(), 3u);
    EXPECT_EQ(audio.frames[0].freqs, (std::vector<std::uint16_t> { 7, 8 }));
    EXPECT_TRUE(audio.frames[1].freqs.empty()); // its section never came
}

TEST(AudioFile, MissingFileAndMissingStream)
{
    test_models::TempFolder folder;
    Prism::Audio audio;
    EXPECT_EQ(audio.load(folder.file("missing.bin")), FileStatus::NoSuchFile);
    // The cast picks the stream overload, whose null pointer must be answered with a status and
    // not dereferenced.
    EXPECT_EQ(audio.load(static_cast<Prism::GenericIn*>(nullptr)), FileStatus::NoSuchFile);
    // Saving doesn't create missing folders.
    EXPECT_EQ(test_models::harmonic_model(1, 1, false).save(folder.file("no/folder/x.bin")), FileStatus::NoSuchFile);
    EXPECT_EQ(FileStatus(FileStatus::NoSuchFile).message(), "No such file, device or directory");
    EXPECT_EQ(FileStatus(FileStatus::InvalidFormat).message(), "Invalid format");
    EXPECT_EQ(FileStatus(FileStatus::ParsingError).message(), "Parsing error");
    // A status made without a code counts as success.
    EXPECT_EQ(FileStatus().message(), "OK");
}

TEST(SpectralFrame, SortByFrequencyKeepsPairsTogether)
{
    Prism::SpectralFrame frame;
    frame.freqs = { 40000, 100, 20000 }; // 40000 sorts as unsigned
    frame.mags = { 1, 2, 3 };
    // One noise value beside three partials: noise isn't paired with them, and its different
    // length must not keep the sort from running.
    frame.noise = { 9 };
    frame.sort_by_frequency();
    EXPECT_EQ(frame.freqs, (std::vector<std::uint16_t> { 100, 20000, 40000 }));
    // The magnitudes follow their codes: 100 brings 2, 20000 brings 3 and 40000 brings 1.
    EXPECT_EQ(frame.mags, (std::vector<std::uint16_t> { 2, 3, 1 }));

    frame.freqs = { 3, 1 };
    frame.mags = { 1, 2 };
    frame.phases = { 5, 6 };
    frame.sort_by_frequency(); // frames with phases stay as they are
    EXPECT_EQ(frame.freqs, (std::vector<std::uint16_t> { 3, 1 }));
}

TEST(LoopTypeText, NamesAndBack)
{
    std::string text = "unchanged";
    // The text is written only on success: 2 replaces "unchanged", while the unknown 3 below
    // leaves the earlier name in place.
    EXPECT_TRUE(Prism::loop_type_text(2, text));
    EXPECT_EQ(text, "loop-frame-ping-pong");
    EXPECT_FALSE(Prism::loop_type_text(3, text));
    EXPECT_EQ(text, "loop-frame-ping-pong");
    // Starts at a value that is no loop type, so the 1 expected below can come only from the call.
    int type = -5;
    EXPECT_TRUE(Prism::loop_type_from_text("loop-frame-forward", type));
    EXPECT_EQ(type, 1);
    EXPECT_FALSE(Prism::loop_type_from_text("loop-backward", type));
    EXPECT_EQ(type, 1);
}
