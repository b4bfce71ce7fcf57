// The audio side of the engine allocates nothing: sixteen voices rendering
// for ten seconds, with plan changes installed on the way, under the
// allocation checker in its throwing mode.

#include "engine/frame_view.h"
#include "engine/morph_kit.h"
#include "plugin/AllocationChecker.h"
#include "tests/engine/listening.h"
#include "tests/engine/morph_test_sets.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Both tests save small sample sets into a temporary factory folder, build a MorphKit on them and
// then make the audio-side calls while a ScopedAllocationCheck is alive. The producer call
// set_source stays outside the checker's scope. The plan change it makes is picked up by
// update_synth inside that scope, ahead of note_on, set_control_inputs and render_add. A
// std::bad_alloc ends the render and sets a flag, while the violation count also covers what does
// not throw. The expectations run once the checker is gone, and they also look at the sound and
// the arena's counters.
TEST(MorphKitRealTime, SixteenVoicesRenderTenSecondsWithoutAllocating)
{
    test_models::TempFolder folder;
    const auto factory = folder.path() / "factory";
    std::filesystem::create_directories(factory / "Synth");
    const char* names[] = {"Synth/Sine.tvset", "Synth/A.tvset", "Synth/B.tvset", "Synth/C.tvset"};
    for (int i = 0; i < 4; ++i)
    {
        // The four sets hold 10, 20, 30 and 40 harmonics, so a source change also changes the
        // number of partials. The highest, 40 * 440 = 17600 Hz, stays below half of 48 kHz. The 50
        // frames last only half a second, so the loop is needed to sustain notes.
        auto model = morph_test::steady_model(morph_test::harmonics(10 + 10 * i), 50, true, 440);
        ASSERT_EQ(morph_test::one_wave_set(model)->save((factory / names[i]).string(), true), Prism::FileStatus::Ok);
    }
    Prism::MorphKit kit(factory.string() + "/", (folder.path() / "user").string() + "/");
    kit.set_mix_freq(48000);
    // The voices keep using the kit's plan and arena through pointers, so they are declared after
    // the kit and destroyed before it.
    std::vector<std::unique_ptr<Prism::MorphKitVoice>> voices;
    for (std::uint64_t i = 0; i < 16; ++i)
    {
        voices.push_back(std::make_unique<Prism::MorphKitVoice>(&kit.project->morph_plan(), &kit.arena));
        voices.back()->bind_voice(i);
    }

    constexpr std::size_t kBlock = 256;
    constexpr int kSeconds = 10;
    // The division truncates 187.5 to 187, so a counted second is 47872 samples and the whole run
    // is 1870 blocks.
    constexpr std::size_t kBlocksPerSecond = 48000 / kBlock;
    std::vector<float> mix(kBlock);
    bool threw = false;
    int violations = 0; // releases too: they never throw
    bool finite = true;
    double energy = 0;
    // Source and file move together: seconds 0 to 3 set sources 1 to 4 to names[0] to names[3],
    // then the cycle repeats. After a throw no further second is started.
    for (int second = 0; second < kSeconds && !threw; ++second)
    {
        // Producer side, allowed to allocate: a source change every second.
        kit.set_source(1 + second % 4, names[second % 4]);
        // It is created after set_source and destroyed at the end of each pass, so the next
        // set_source may allocate again.
        vost::ScopedAllocationCheck no_allocation;
        try
        {
            for (std::size_t b = 0; b < kBlocksPerSecond; ++b)
            {
                kit.update_synth();
                // render_add adds to the buffer, so without this clearing each block would pile up
                // on the one before.
                std::fill(mix.begin(), mix.end(), 0.0f);
                for (std::size_t v = 0; v < voices.size(); ++v)
                {
                    // Voices are three semitones apart, from note 48 for voice 0 to note 93 for
                    // voice 15.
                    const double note = 48 + 3 * double(v);
                    const double freq = morph_test::note_freq(note) * (1 + 0.01 * std::sin(double(b) * 0.3));
                    // Note starts are staggered so that no two voices start in the same block:
                    // voice 3 starts at blocks 3, 43, 83, 123 and 163 of each second. In the first
                    // second the later voices are also rendered before they have had a note.
                    if (b % 40 == v % 40)
                        voices[v]->note_on(100, 0, float(morph_test::note_freq(note)));
                    // The block count runs on across seconds, so the controls do not jump when b
                    // restarts at 0. Each voice is one radian ahead of the previous one.
                    const double phase = double(second * int(kBlocksPerSecond) + int(b)) * 0.01 + double(v);
                    voices[v]->set_control_inputs(std::sin(phase), std::cos(phase), 0, -3, -6, -12);
                    voices[v]->render_add(mix.data(), kBlock, freq);
                    float levels[4];
                    // The levels are not looked at; the call is made so that it too runs under the
                    // checker.
                    voices[v]->get_node_levels(&levels[0], &levels[1], &levels[2], &levels[3]);
                }
                for (float sample : mix)
                {
                    // One NaN or infinity keeps the flag false for good. The energy sum guards
                    // against a render that passes the allocation checks by staying silent.
                    finite = finite && std::isfinite(sample);
                    energy += double(sample) * sample;
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        // Read while this second's checker still exists, and after the catch, so a second cut
        // short by a throw is counted too.
        violations += no_allocation.getViolations();
    }
    EXPECT_FALSE(threw) << "the audio side allocated";
    EXPECT_EQ(violations, 0) << "the audio side allocated or released memory";
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 0.0);
    EXPECT_EQ(kit.arena.overflow_count(), 0u);
}

} // namespace

namespace
{

// Frames beyond the caps (more partials and noise bands than a frame keeps)
// on all four corners, in four bands of harmonics so far apart that no
// partial finds a partner: every morph keeps all its partials, the worst a
// render can ask of the scratch arena.
TEST(MorphKitRealTime, FramesBeyondTheCapsFitTheArenaAndAllocateNothing)
{
    test_models::TempFolder folder;
    const auto factory = folder.path() / "factory";
    std::filesystem::create_directories(factory / "Synth");
    const std::size_t partials = Prism::kMaxFramePartials + 1000;
    for (int k = 0; k <= 4; ++k)
    {
        std::vector<morph_test::Partial> crowd;
        // Sources 1, 2 and 3 start at factors 690.05, 1380.05 and 2070.05, and source 4 wraps
        // round to 0.05, which gives the four separate bands. The magnitudes cycle through 13
        // steps from 0.001 to 0.013, so loud and soft partials are mixed along the whole frame.
        for (std::size_t i = 0; i < partials; ++i)
            crowd.push_back({0.05 + 690.0 * (k % 4) + 0.2 * double(i), 0.001 * (1 + double((i * 7 + k) % 13))});
        auto model = morph_test::steady_model(crowd, 10, true, 55);
        // steady_model fills in 32 noise bands; they are replaced here in every frame to go past
        // that cap as well.
        for (Prism::SpectralFrame& frame : model->frames)
            frame.noise.assign(Prism::kMaxFrameNoiseBands + 100, 20000);
        const std::string name = k == 0 ? "Synth/Sine.tvset" : "Synth/" + std::to_string(k) + ".tvset";
        ASSERT_EQ(morph_test::one_wave_set(model)->save((factory / name).string(), true), Prism::FileStatus::Ok);
    }
    Prism::MorphKit kit(factory.string() + "/", (folder.path() / "user").string() + "/");
    // All four changes are made before the checker exists; the update_synth call below installs
    // them under it.
    for (int k = 1; k <= 4; ++k)
        kit.set_source(k, "Synth/" + std::to_string(k) + ".tvset");
    Prism::MorphKitVoice voice(&kit.project->morph_plan(), &kit.arena);
    voice.bind_voice(0);

    std::vector<float> out(24000, 0.0f);
    bool threw = false;
    int violations = 0;
    {
        vost::ScopedAllocationCheck no_allocation;
        try
        {
            kit.update_synth();
            voice.note_on(100, 0, 55);
            // 480 divides 24000 exactly, so the 50 blocks end at the end of the buffer.
            for (std::size_t pos = 0; pos < out.size(); pos += 480)
            {
                voice.set_control_inputs(0.1, -0.3, 0, 0, 0, 0);
                voice.render_add(out.data() + pos, 480, 55);
            }
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        violations = no_allocation.getViolations();
    }
    EXPECT_FALSE(threw);
    EXPECT_EQ(violations, 0);
    EXPECT_EQ(kit.arena.overflow_count(), 0u) << "peak " << kit.arena.peak_used();
    // Shows that frames really were cut; without it the test could pass with input that never
    // reached the caps.
    EXPECT_GT(kit.arena.cut_frame_count(), 0u);
    EXPECT_TRUE(listening::all_finite(out));
    // The first ten blocks are skipped, so the level is measured after the start of the note.
    EXPECT_GT(listening::rms(out.data() + 4800, 9600), 0.0);
}

} // namespace
