// A producer changes sources and the grid layout while the audio side
// renders and installs the changes: nothing races, nothing is lost.

#include "engine/morph_kit.h"
#include "tests/engine/listening.h"
#include "tests/engine/morph_test_sets.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{

// One thread plays the audio side, calling update_synth, note_on and render_add in a loop, while
// the test's own thread changes sources and grid layout about once a millisecond. The two share
// the kit, an atomic stop flag and an atomic count of installed changes. A last reload must raise
// that count before the audio thread is stopped and joined.
TEST(MorphKitThreads, ProducerChangesReachTheRenderingThread)
{
    test_models::TempFolder folder;
    const auto factory = folder.path() / "factory";
    std::filesystem::create_directories(factory / "Synth");
    for (const char* name : {"Synth/Sine.tvset", "Synth/Other.tvset"})
        ASSERT_EQ(morph_test::one_wave_set(morph_test::steady_model(morph_test::harmonics(4)))
                      ->save((factory / name).string(), true),
                  Prism::FileStatus::Ok);
    Prism::MorphKit kit(factory.string() + "/", (folder.path() / "user").string() + "/");
    Prism::MorphKitVoice voice(&kit.project->morph_plan(), &kit.arena);
    voice.bind_voice(0);

    std::atomic<bool> done{false};
    std::atomic<int> installed{0};
    std::vector<float> out(128);
    // A plain bool is enough: only the audio thread touches it while running, and the test reads
    // it after join.
    bool finite = true;
    std::thread audio([&] {
        int block = 0;
        while (!done.load())
        {
            if (kit.update_synth())
                installed.fetch_add(1);
            if (block++ % 20 == 0)
                voice.note_on(100, 0, 440);
            voice.set_control_inputs(0.2, -0.4, 0, 0, 0, 0);
            std::fill(out.begin(), out.end(), 0.0f);
            voice.render_add(out.data(), out.size(), 440);
            finite = finite && listening::all_finite(out);
        }
    });
    for (int i = 0; i < 40; ++i)
    {
        kit.set_source(1 + i % 4, i % 2 ? "Synth/Other.tvset" : "Synth/Sine.tvset");
        // Happens at i = 9, 19, 29 and 39, giving layouts 0, 1, 2 and 0.
        if (i % 10 == 9)
            kit.set_grid_layout(float(i % 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Let the audio side pick up the last change before stopping it.
    const int before = installed.load();
    kit.reload_sources();
    // The time limit turns a lost change into a failed expectation instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (installed.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Must not be a fatal assertion: returning here would destroy a thread that is still joinable,
    // which terminates the process.
    EXPECT_GT(installed.load(), before);
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_GT(installed.load(), 0);
}

} // namespace
