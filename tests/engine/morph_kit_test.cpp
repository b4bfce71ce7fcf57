// The engine facade as the synth uses it: the default plan, sources and grid
// layouts, queued plan changes, node levels, and what a listener hears.

#include "engine/morph_kit.h"

#include "encoder_signals.h"
#include "engine/morph_modules.h"
#include "tests/engine/listening.h"
#include "tests/engine/morph_test_sets.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <thread>

using morph_test::Partial;
using Prism::MorphGrid;

namespace
{

// Measurements are taken at this rate unless a test calls set_mix_freq; those tests pass their own
// rate, because the same number of samples then lasts a different time.
constexpr double kRate = 48000;

// Gives every test its own kit over temporary factory and user folders, plus one voice bound to
// it. Tests change the kit, install the changes with update_synth and then measure what the voice
// renders, so a failure shows up as a wrong pitch or level rather than as a wrong internal value.
class MorphKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folders and the Sine set come before the kit, since the default plan names
        // /Synth/Sine.tvset on its corners and the file has to be there whenever it is read. Both
        // roots are handed over with a trailing slash.
        std::filesystem::create_directories(folder.path() / "factory" / "Synth");
        std::filesystem::create_directories(folder.path() / "user");
        write_set("Synth/Sine.tvset", {{1.0, 0.5}});
        kit = std::make_unique<Prism::MorphKit>((folder.path() / "factory").string() + "/",
                                                (folder.path() / "user").string() + "/");
        voice = std::make_unique<Prism::MorphKitVoice>(&kit->project->morph_plan(), &kit->arena);
        voice->bind_voice(0);
    }

    // A looped one-wave set under the factory folder; name relative to it.
    void write_set(const std::string& name, const std::vector<Partial>& partials)
    {
        const auto set = morph_test::one_wave_set(morph_test::steady_model(partials));
        // A failed ASSERT leaves only this helper, not the test that called it: the test runs on
        // with the failure recorded and will probably fail again where it listens for the set.
        ASSERT_EQ(set->save((folder.path() / "factory" / name).string(), true), Prism::FileStatus::Ok);
    }

    MorphGrid& grid() const
    {
        // The unchecked cast relies on the grid being first in the plan, which the default plan
        // test asserts. The operator is looked up again on every call, so no reference outlives a
        // change of plan.
        return *static_cast<MorphGrid*>(kit->project->morph_plan().operator_list().front().get());
    }

    // Levels in dB of sources 1 to 4.
    void start(double note, double x = 0, double y = 0, std::array<double, 4> levels = {0, 0, 0, 0})
    {
        // Queued changes are installed before the note starts, so a test that checks what
        // update_synth returns must call it itself and use note_on directly. The controls are set
        // twice because note_on moves x and y back to the centre but keeps the levels: the first
        // call gives the note its levels, the second restores the position.
        kit->update_synth();
        voice->set_control_inputs(x, y, levels[0], levels[1], levels[2], levels[3]);
        voice->note_on(100, 0, float(morph_test::note_freq(note)));
        voice->set_control_inputs(x, y, levels[0], levels[1], levels[2], levels[3]);
    }

    std::vector<float> render(std::size_t n, double freq, std::size_t block = 512)
    {
        // The buffer starts at zero because render_add adds to what is there. The last block is
        // cut to fit: 24000 samples in blocks of 512 make 46 full blocks and one of 448.
        // Successive calls carry on the same note.
        std::vector<float> out(n, 0.0f);
        for (std::size_t pos = 0; pos < n; pos += block)
            voice->render_add(out.data() + pos, std::min(block, n - pos), freq);
        return out;
    }

    std::vector<float> play(double note, std::size_t n = 24000)
    {
        // Starts at the centre of the morph with all sources at 0 dB; the default length is half a
        // second at 48 kHz.
        start(note);
        return render(n, morph_test::note_freq(note));
    }

    // Members are destroyed in reverse order, so the voice goes before the kit whose plan and
    // arena it was given pointers to, and the kit before the folder that holds its sets. Keep this
    // order.
    test_models::TempFolder folder;
    std::unique_ptr<Prism::MorphKit> kit;
    std::unique_ptr<Prism::MorphKitVoice> voice;
};

TEST_F(MorphKitTest, TheDefaultPlanPlaysTheSineOnEveryCorner)
{
    const auto& ops = kit->project->morph_plan().operator_list();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->label(), "Grid #1");
    EXPECT_EQ(ops[1]->label(), "Output #1");
    // Channel 0 of the output has to read from the grid, or the corners checked below would never
    // be heard.
    EXPECT_EQ(static_cast<Prism::MorphOutput&>(*ops[1]).channel_op(0), ops[0].get());
    ASSERT_EQ(grid().width(), 2);
    ASSERT_EQ(grid().height(), 2);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(grid().input_node(x, y).path, "/Synth/Sine.tvset");

    // Note 69 without a call to set_mix_freq: the facade starts at 48 kHz.
    const std::vector<float> out = play(69);
    // The first 4800 samples, 100 ms, are skipped so that the note's onset does not count; the
    // other 19200 reach exactly to the end of the 24000 rendered.
    EXPECT_NEAR(listening::frequency(out.data() + 4800, 19200, kRate), 440.0, 0.5);
    // A sine of amplitude 0.5 has an RMS of 0.354, about -9.03 dB. Four equal corners must blend
    // to that same level, neither louder nor softer.
    EXPECT_NEAR(listening::rms_db(out.data() + 4800, 19200), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.3);
}

TEST_F(MorphKitTest, GridLayoutFollowsMorphLinear)
{
    struct Case
    {
        float m;
        int width;
        int height;
    };
    // The first value is the largest float below 2, so it and 2.0 pin the switch from two columns
    // to one. The order jumps between large and small layouts, so growing back to 2 by 2 is tested
    // as well as shrinking.
    for (const Case c : {Case{1.9999999f, 2, 2}, Case{2.0f, 1, 2}, Case{2.5f, 1, 1}, Case{0.0f, 2, 2},
                         Case{3.0f, 1, 1}, Case{1.0f, 2, 2}})
    {
        kit->set_grid_layout(c.m);
        EXPECT_EQ(grid().width(), c.width) << c.m;
        EXPECT_EQ(grid().height(), c.height) << c.m;
    }
}

TEST_F(MorphKitTest, ShrinkingTheGridDropsNodesThatGrowingLeavesEmpty)
{
    // At 2.0 the grid is one column of two nodes: x = 0 survives with both its paths, and x = 1 is
    // dropped.
    kit->set_grid_layout(2.0f);
    EXPECT_EQ(grid().input_node(0, 0).path, "/Synth/Sine.tvset");
    EXPECT_EQ(grid().input_node(0, 1).path, "/Synth/Sine.tvset");
    kit->set_grid_layout(1.0f);
    EXPECT_TRUE(grid().input_node(1, 0).path.empty());
    EXPECT_TRUE(grid().input_node(1, 1).path.empty());
    EXPECT_EQ(grid().input_node(0, 1).path, "/Synth/Sine.tvset");
    // One node keeps only (0, 0). After growing back, (0, 1) is empty too, although it had
    // survived the earlier shrink to one column.
    kit->set_grid_layout(3.0f);
    kit->set_grid_layout(1.0f);
    EXPECT_TRUE(grid().input_node(0, 1).path.empty());
    EXPECT_EQ(grid().input_node(0, 0).path, "/Synth/Sine.tvset");
}

TEST_F(MorphKitTest, SourcesAddressTheirCorners)
{
    // Odd sources lie at y = 1 and even ones at y = 0; sources 1 and 2 share x = 0, 3 and 4 share
    // x = 1.
    const std::pair<int, std::pair<int, int>> cases[] = {{1, {0, 1}}, {2, {0, 0}}, {3, {1, 1}}, {4, {1, 0}}};
    for (auto [k, node] : cases)
    {
        // No such files are written and update_synth is not called: the plan shows the new path at
        // once, exactly as it was given.
        kit->set_source(k, "Synth/" + std::to_string(k) + ".tvset");
        EXPECT_EQ(grid().input_node(node.first, node.second).path, "Synth/" + std::to_string(k) + ".tvset") << k;
    }
    // A source number outside 1 to 4 falls to node (0, 0), the node of source 2, and is not
    // ignored.
    kit->set_source(9, "Synth/other.tvset");
    EXPECT_EQ(grid().input_node(0, 0).path, "Synth/other.tvset");
}

TEST_F(MorphKitTest, OneUpdateInstallsEveryQueuedChangeInOrder)
{
    // Each set has its single partial at a different multiple of the note, so the pitch heard
    // tells which set was installed last.
    write_set("Synth/Second.tvset", {{2.0, 0.5}});
    write_set("Synth/Third.tvset", {{3.0, 0.5}});
    kit->set_grid_layout(3.0f); // one node: source 2
    kit->set_source(2, "Synth/Sine.tvset");
    kit->set_source(2, "Synth/Second.tvset");
    kit->set_source(2, "Synth/Third.tvset");
    // The return value says whether anything was installed. The layout and all three source
    // changes go in with this one call, so the next finds nothing to do.
    EXPECT_TRUE(kit->update_synth());
    EXPECT_FALSE(kit->update_synth()) << "the queue runs once";
    voice->note_on(100, 0, 440);
    const std::vector<float> out = render(24000, 440);
    // The last change queued wins: the partial of Third lies at 3 times 440, or 1320 Hz. Second
    // would give 880 and Sine 440.
    EXPECT_NEAR(listening::frequency(out.data() + 4800, 19200, kRate), 1320.0, 0.5);
}

TEST_F(MorphKitTest, UpdatesWaitWhileAProducerHoldsTheQueue)
{
    write_set("Synth/Second.tvset", {{2.0, 0.5}});
    kit->set_grid_layout(3.0f);
    // Installs the layout now, so that the source change below is the only thing waiting in the
    // queue.
    kit->update_synth();
    kit->set_source(2, "Synth/Second.tvset");

    std::mutex gate;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // The producer holds the queue's mutex for its whole life. Waiting on the condition variable
    // gives up only the gate, so the main thread can go on while the queue stays locked.
    std::thread producer([&] {
        std::lock_guard<std::mutex> queue_lock(kit->project->event_mutex());
        std::unique_lock<std::mutex> lock(gate);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        // Without this wait update_synth could run before the producer has the queue, and the test
        // would pass or fail by chance.
        changed.wait(lock, [&] { return held; });
    }
    // This must return at once without the lock. If it waited for the queue, the thread would
    // never reach the release below and both would hang. The result is checked after the join.
    const bool installed_while_held = kit->update_synth();
    voice->note_on(100, 0, 440);
    const std::vector<float> old_sound = render(12000, 440);
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    producer.join();

    EXPECT_FALSE(installed_while_held);
    EXPECT_NEAR(listening::frequency(old_sound.data() + 2400, 9600, kRate), 440.0, 0.5);
    // The change was postponed, not lost: the same call now installs it, and the next note sounds
    // at 2 times 440, or 880 Hz.
    EXPECT_TRUE(kit->update_synth());
    voice->note_on(100, 0, 440);
    const std::vector<float> new_sound = render(12000, 440);
    EXPECT_NEAR(listening::frequency(new_sound.data() + 2400, 9600, kRate), 880.0, 0.5);
}

TEST_F(MorphKitTest, ARateChangeFoldsPendingChangesIntoAFreshPlan)
{
    write_set("Synth/Second.tvset", {{2.0, 0.5}});
    kit->set_grid_layout(3.0f);
    kit->set_source(2, "Synth/Second.tvset");
    // The new rate takes in the waiting layout and source changes by itself, which is why the
    // update below has nothing to install and the voice still plays Second.
    kit->set_mix_freq(96000);
    EXPECT_FALSE(kit->update_synth()) << "nothing is left in the queue";
    voice->note_on(100, 0, 440);
    const std::vector<float> out = render(48000, 440);
    // The numbers double with the rate: 9600 samples are again 100 ms, and the analysis is told
    // 96000. Had the voice kept the old rate, the pitch would come out at 1760 Hz instead of 880.
    EXPECT_NEAR(listening::frequency(out.data() + 9600, 38400, 96000), 880.0, 0.5);
}

TEST_F(MorphKitTest, ChangingASourceSilencesTheSoundingNoteUntilTheNext)
{
    write_set("Synth/Second.tvset", {{2.0, 0.5}});
    const std::vector<float> before = play(69, 4800);
    EXPECT_GT(listening::rms(before.data() + 2400, 2400), 0.3);
    kit->set_source(4, "Synth/Second.tvset");
    kit->update_synth();
    const std::vector<float> after = render(4800, 440);
    // The first 1024 samples may still carry the old sound; the remaining 3776 must be exactly
    // zero, not just quiet. Only a new note brings the sound back.
    EXPECT_EQ(listening::rms(after.data() + 1024, 3776), 0.0);
    const std::vector<float> next = play(69, 9600);
    // The bound is looser than before the change, as one corner now holds a partial an octave
    // above the other three.
    EXPECT_GT(listening::rms(next.data() + 2400, 4800), 0.1);
}

TEST_F(MorphKitTest, NodeLevelsComeInTheOrderACDB)
{
    // Four different magnitudes, so that two levels swapped with each other cannot go unnoticed.
    const double magnitude[] = {0.1, 0.2, 0.3, 0.4}; // sources 1 to 4
    for (int k = 1; k <= 4; ++k)
    {
        write_set("Synth/" + std::to_string(k) + ".tvset", {{1.0, magnitude[k - 1]}});
        kit->set_source(k, "Synth/" + std::to_string(k) + ".tvset");
    }
    start(69);
    render(4096, 440);
    // A level is never negative, so -1 left in place would show an output that was not written.
    float a = -1, b = -1, c = -1, d = -1;
    voice->get_node_levels(&a, &b, &c, &d);
    // At the centre every weight is 0.25; each level is weight times loudness.
    EXPECT_NEAR(a, 0.25 * 0.1, 0.0005);
    // The four outputs are sources 1, 3, 4 and 2 in that order. The second is therefore 0.25 times
    // 0.3, or 0.075, and the last belongs to source 2.
    EXPECT_NEAR(b, 0.25 * 0.3, 0.0005);
    EXPECT_NEAR(c, 0.25 * 0.4, 0.0005);
    EXPECT_NEAR(d, 0.25 * 0.2, 0.0005);
}

TEST_F(MorphKitTest, TwelveDecibelsDownSilencesASourceAndLessDoesNot)
{
    // At x = y = -1 only source 2 (node (0, 0)) sounds.
    struct Case
    {
        double level_db;
        double expected_db; // RMS of the output
    };
    const double sine_rms_db = 20 * std::log10(0.5 / std::sqrt(2.0));
    // At -11.9 dB the sine is still heard, at about -20.9 dB; at -12.0 it is gone altogether
    // instead of 0.1 dB softer. The expected -99 stands for silence.
    for (const Case c : {Case{-11.9, sine_rms_db - 11.9}, Case{-12.0, -99.0}, Case{-40.0, -99.0}, Case{0.0, sine_rms_db}})
    {
        start(69, -1, -1, {0, c.level_db, 0, 0});
        const std::vector<float> out = render(12000, 440);
        EXPECT_NEAR(listening::rms_db(out.data() + 2400, 9600), c.expected_db, 1.0) << c.level_db;
    }
}

TEST_F(MorphKitTest, ASourceLevelMovesItsMagnitudeCodesUpToTheirEnds)
{
    // At x = y = -1 node (0, 0), source 2, has all the weight: its node
    // level is the loudness of its partial after the level's code offset,
    // which stops at the smallest and the largest code.
    struct Case
    {
        double magnitude;
        double level_db;
    };
    // 0.5 stays between the ends of the code range, while the very small and very large magnitudes
    // push towards them from either side, with levels that cut as well as raise.
    for (const Case c : {Case{0.5, -6.0}, Case{0.5, 9.5}, Case{1e-20, -11.9}, Case{1e-20, -12.0}, Case{1e25, 20.0},
                         Case{1e25, 0.0}})
    {
        // A set of its own per magnitude: sets are kept by name once loaded.
        const std::string name = "Synth/level " + std::to_string(c.magnitude) + ".tvset";
        // std::to_string keeps six decimals, so 1e-20 becomes "0.000000". The three magnitudes
        // still give three different names, and a magnitude that returns writes and uses the same
        // set again.
        write_set(name, {{1.0, c.magnitude}});
        kit->set_source(2, name);
        start(69, -1, -1, {0, c.level_db, 0, 0});
        render(2048, 440);
        float a = 0, b = 0, level = 0, d = 0;
        // The last output is the one for source 2, so level goes there; the other three are not
        // looked at.
        voice->get_node_levels(&a, &b, &d, &level);
        const int code = Prism::mag_code_offset(c.magnitude) + 32768;
        // From -12 dB down the gain counts as 1e-25 and not as the 0.251 that the decibels would
        // give.
        const double factor = c.level_db > -12 ? std::pow(10.0, c.level_db / 20) : 1e-25;
        // Multiplying magnitudes is adding codes, with the sum held within 0 to 65535. For 0.5 at
        // -6 dB the factor is 0.501 and the level comes to about 0.25.
        const double expected = Prism::code_to_mag(std::clamp(code + Prism::mag_code_offset(factor), 0, 65535));
        // The tolerance is relative because the expected values lie many powers of ten apart; no
        // fixed one would suit them all.
        EXPECT_NEAR(level, expected, expected * 1e-5) << c.magnitude << " at " << c.level_db << " dB";
    }
}

TEST_F(MorphKitTest, NoteOnCentresTheMorphButKeepsTheLevels)
{
    kit->update_synth();
    // Set before the note only, unlike in start, so that what note_on does to the position stays
    // visible.
    voice->set_control_inputs(0.8, -0.6, -6, -6, -6, -6);
    voice->note_on(100, 0, 440);
    render(4096, 440);
    float a = 0, b = 0, c = 0, d = 0;
    voice->get_node_levels(&a, &b, &c, &d);
    // At -6 dB each source has a loudness of about 0.251, a quarter of which is 0.063. Had x and y
    // been kept, the four weights would differ; had the levels been reset, each would read 0.125.
    const double loudness = 0.5 * std::pow(10.0, -6.0 / 20);
    for (float level : {a, b, c, d})
        EXPECT_NEAR(level, 0.25 * loudness, 0.001);
}

TEST_F(MorphKitTest, UnboundOrEmptyCallsLeaveTheBufferAlone)
{
    start(69);
    std::vector<float> buffer(64, 0.25f);
    // A length of zero writes nothing, even with a note sounding.
    voice->render_add(buffer.data(), 0, 440);
    EXPECT_EQ(buffer, std::vector<float>(64, 0.25f));

    Prism::MorphKitVoice unbound(&kit->project->morph_plan(), &kit->arena);
    // Voice number 16 is refused and leaves the object unbound; every call after that must do
    // nothing rather than fail.
    unbound.bind_voice(16);
    EXPECT_FALSE(unbound.is_bound());
    unbound.note_on(100, 0, 440);
    unbound.set_control_inputs(0, 0, 0, 0, 0, 0);
    unbound.render_add(buffer.data(), 64, 440);
    // The value 7 marks the levels as untouched: an unbound voice leaves the caller's variables as
    // they were and does not clear them.
    float levels[4] = {7, 7, 7, 7};
    unbound.get_node_levels(&levels[0], &levels[1], &levels[2], &levels[3]);
    EXPECT_EQ(buffer, std::vector<float>(64, 0.25f));
    EXPECT_EQ(levels[0], 7);
    std::vector<double> doubles(64, 0.5);
    unbound.render_add_double(doubles.data(), 64, 440);
    EXPECT_EQ(doubles, std::vector<double>(64, 0.5));
}

TEST_F(MorphKitTest, TheSoundIsTheSameWhateverTheBlockSize)
{
    write_set("Synth/Rich.tvset", morph_test::harmonics(20));
    kit->set_source(1, "Synth/Rich.tvset");
    std::vector<std::vector<float>> outputs;
    // The first size is the reference for the others. 100 and 4000 are not powers of two, so their
    // block borders fall at places the other sizes never use.
    for (std::size_t block : {4096u, 32u, 100u, 512u, 4000u})
    {
        // The same voice plays every round, so a new note must also clear all that the previous
        // one left behind, or the outputs would differ for that reason alone.
        start(64, 0.3, -0.2);
        outputs.push_back(render(20000, morph_test::note_freq(64), block));
    }
    for (std::size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], outputs[0]) << "block " << i;
    // Five silent buffers would be equal as well, so the sound itself is checked too.
    EXPECT_GT(listening::rms(outputs[0].data() + 4800, 9600), 0.1);
    EXPECT_TRUE(listening::all_finite(outputs[0]));
}

TEST_F(MorphKitTest, AGlideFromNote60To72HasNoClicks)
{
    const double amplitude = 0.5;
    start(60);
    std::vector<float> out;
    const std::size_t block = 32;
    const std::size_t glide = 48000;
    double highest = 0;
    for (std::size_t pos = 0; pos < glide + 9600; pos += block)
    {
        // The pitch moves once per block: 48000 samples in blocks of 32 are 1500 steps of 0.008
        // semitones each. Then min holds it at note 72 for the last 9600 samples.
        const double note = 60 + 12 * std::min(1.0, double(pos) / glide);
        const double freq = morph_test::note_freq(note);
        highest = std::max(highest, freq);
        std::vector<float> part = render(block, freq, block);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(listening::all_finite(out));
    // A sine's own largest step at the highest pitch, with 10 % room.
    const double sine_step = 2 * M_PI * highest / kRate * amplitude;
    // At 523.25 Hz the steepest step of the sine is about 0.034, so 0.038 is the limit. A jump in
    // phase or level at a block border would go beyond it.
    EXPECT_LT(listening::largest_step(out.data(), out.size()), sine_step * 1.1);
    EXPECT_NEAR(listening::frequency(out.data() + glide + 1200, 8000, kRate), morph_test::note_freq(72), 0.5);
    EXPECT_NEAR(listening::rms(out.data() + glide + 1200, 8000), amplitude / std::sqrt(2.0), 0.02);
}

TEST_F(MorphKitTest, MorphingOnePartialIntoTenGivesTheExpectedPartials)
{
    // Source 2 (node (0, 0)): the fundamental alone; source 4 (node (1, 0)):
    // ten harmonics. y = -1 keeps to that row; sources 1 and 3 are empty.
    write_set("Synth/One.tvset", {{1.0, 0.5}});
    write_set("Synth/Ten.tvset", morph_test::harmonics(10, 0.2));
    kit->set_source(1, "");
    kit->set_source(3, "");
    kit->set_source(2, "Synth/One.tvset");
    kit->set_source(4, "Synth/Ten.tvset");
    for (double position : {0.0, 0.5, 1.0})
    {
        const double v = position; // 0 = all source 2, 1 = all source 4
        // Maps 0 to 1 onto the control's range of -1 to 1.
        start(69, 2 * position - 1, -1);
        const std::vector<float> out = render(24000, 440);
        // The 19200 samples measured are 0.4 s, which holds 176 whole periods of 440 Hz and a
        // whole number for each harmonic, so the partials do not leak into each other's reading.
        const float* steady = out.data() + 4800;
        // The pair of fundamentals moves linearly in dB; the other harmonics,
        // unpaired, fade in linearly in amplitude.
        const double fundamental = std::pow(0.5, 1 - v) * std::pow(0.2, v);
        EXPECT_NEAR(listening::amplitude_at(steady, 19200, 440, kRate), fundamental, fundamental * 0.03) << position;
        for (int h = 2; h <= 10; ++h)
        {
            // Harmonic h of Ten has amplitude 0.2 / h, so the second one reads 0.05 halfway. The
            // fixed 0.002 in the tolerance is needed at v = 0, where the expected value is zero.
            const double expected = 0.2 / h * v;
            EXPECT_NEAR(listening::amplitude_at(steady, 19200, 440.0 * h, kRate), expected, 0.002 + expected * 0.03)
                << position << " harmonic " << h;
        }
    }
}

TEST_F(MorphKitTest, AnEncodedSampleBecomesASourceThatPlays)
{
    // Half a second of a 440 Hz sine at 0.5, encoded through the facade
    // without pitch detection, looped over its middle.
    std::vector<float> samples(24000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    const std::string path = (folder.path() / "user" / "Encoded.tvset").string();
    int note = -2;
    // A value the encoder would hardly produce, so that the check below can tell whether it was
    // written.
    float norm_db = 123;
    const Prism::EncodeResult result = Prism::MorphKit::encode_wav_set(
        samples, 1, 16, 0, 23999, float(kRate), 1, 4800, 19200, false, &norm_db, false, "Encoded", path, &note, {});
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(note, 69);
    EXPECT_EQ(norm_db, 123) << "written only when normalising";

    kit->set_grid_layout(3.0f); // one node: source 2
    // The prefix "sources/" leads to the user folder: the set was saved as Encoded.tvset directly
    // in there.
    kit->set_source(2, "sources/Encoded.tvset");
    const std::vector<float> out = play(69, 24000);
    EXPECT_NEAR(listening::frequency(out.data() + 4800, 19200, kRate), 440.0, 0.5);
    EXPECT_NEAR(listening::rms_db(out.data() + 4800, 19200), 20 * std::log10(0.5 / std::sqrt(2.0)), 1.5);
}

TEST_F(MorphKitTest, AnEncodedSawtoothPlaysAtItsNoteWithItsHarmonics)
{
    // Three seconds of a 220 Hz sawtooth at 44.1 kHz, encoded with pitch
    // detection, then played by a voice at the note it was found to be.
    const std::vector<float> samples = EncoderSignals::saw(3 * 44100, 220, 44100);
    const std::string path = (folder.path() / "user" / "Saw.tvset").string();
    int note = -2;
    float norm_db = 0;
    testing::internal::CaptureStdout(); // the detection reports what it found
    const Prism::EncodeResult result = Prism::MorphKit::encode_wav_set(
        samples, 1, 16, 0, int(samples.size()) - 1, 44100.0f, 0, -1, -1, false, &norm_db, true, "Saw", path, &note, {});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.ok()) << result.message;
    // 220 Hz is an octave below note 69, hence 57. Playing on with another note would make every
    // later number meaningless, so the test stops here.
    ASSERT_EQ(note, 57);

    kit->set_grid_layout(3.0f); // one node: source 2
    kit->set_source(2, "sources/Saw.tvset");
    const std::vector<float> out = play(57, std::size_t(kRate)); // one second, well inside the sample
    const float* steady = out.data() + 9600;
    const std::size_t length = 28800;

    // The sawtooth crosses zero more than once a period, so the pitch is the
    // strongest spectral line between 200 and 240 Hz, found to 0.1 Hz.
    double pitch = 0;
    double fundamental = 0;
    for (double f = 200; f <= 240; f += 0.1)
        if (const double a = listening::amplitude_at(steady, length, f, kRate); a > fundamental)
        {
            fundamental = a;
            pitch = f;
        }
    EXPECT_NEAR(pitch, 220.0, 1.0);
    // The harmonics are divided by this value, so a missing fundamental has to end the test first.
    ASSERT_GT(fundamental, 0.01);
    for (int k = 2; k <= 10; ++k)
    {
        const double relative_db = 20 * std::log10(listening::amplitude_at(steady, length, 220.0 * k, kRate) / fundamental);
        // A sawtooth's harmonic k has 1 / k of the fundamental's amplitude: -6 dB for the second,
        // -20 dB for the tenth.
        EXPECT_NEAR(relative_db, -20 * std::log10(double(k)), 1.5) << "harmonic " << k;
    }
}


// The latency the facade gives for a rate is the decoder's: a note's first
// frame is centred that many samples after the note starts, so a steady
// source rises to its level over exactly the latency (the frame's window
// opening) and holds it from there on, at every rate the decoder's block
// changes at.
class MorphKitLatencyAtRate : public MorphKitTest, public testing::WithParamInterface<double>
{
};

TEST_P(MorphKitLatencyAtRate, ASteadySourceReachesItsLevelAtTheLatency)
{
    const double rate = GetParam();
    write_set("Synth/Steady.tvset", morph_test::harmonics(8));
    kit->set_mix_freq(rate);
    kit->set_source(1, "Synth/Steady.tvset");
    start(57, -1, 1); // the corner of source 1
    // 0.2 s is enough for the last window below, which ends 150 ms after the latency: at 48 kHz
    // that is sample 7712 of 9600.
    const auto out = render(std::size_t(0.2 * rate), morph_test::note_freq(57));

    const auto latency = std::size_t(Prism::MorphKit::latency_samples(rate));
    const auto ms = std::size_t(rate / 1000);
    // Keeps the windows that begin before the latency inside the buffer. At 48 kHz the latency is
    // 512 against a limit of 480, and the earliest window starts at 512 / 4 - 2 * 48 = 32.
    ASSERT_GT(latency, 10 * ms);
    const double steady = listening::rms_db(out.data() + latency + 50 * ms, 100 * ms);
    EXPECT_NEAR(listening::rms_db(out.data() + latency, 5 * ms), steady, 0.5) << "at the latency";
    EXPECT_LT(listening::rms_db(out.data() + latency / 4 - 2 * ms, 4 * ms), steady - 6.0) << "a quarter of the way";
    // Averages the last 5 ms of the rise, which must still be measurably below the full level; a
    // latency given too large would fail here.
    EXPECT_LT(listening::rms_db(out.data() + latency - 5 * ms, 5 * ms), steady - 0.1) << "just before";
}

INSTANTIATE_TEST_SUITE_P(Rates, MorphKitLatencyAtRate, testing::Values(44100.0, 48000.0, 96000.0, 192000.0),
                         [](const testing::TestParamInfo<double>& rate) { return std::to_string(int(rate.param)); });

TEST(MorphKitLatency, IsHalfTheDecodersBlockAtEachRate)
{
    // The latency doubles with the rate above 48 kHz, which keeps the delay between 10 and 12 ms
    // at all four rates. A rate of zero gives zero.
    EXPECT_EQ(Prism::MorphKit::latency_samples(44100), 512u);
    EXPECT_EQ(Prism::MorphKit::latency_samples(48000), 512u);
    EXPECT_EQ(Prism::MorphKit::latency_samples(96000), 1024u);
    EXPECT_EQ(Prism::MorphKit::latency_samples(192000), 2048u);
    EXPECT_EQ(Prism::MorphKit::latency_samples(0), 0u);
}

} // namespace
