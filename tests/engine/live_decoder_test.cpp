// The live decoder through the sample-set source: block sizes, pitch, level,
// band limit, loops, the end of a model, skipped start samples, cut frames
// and block-size independence.

#include "engine/live_decoder.h"
#include "engine/morph_modules.h"
#include "tests/engine/listening.h"
#include "tests/engine/morph_test_sets.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using morph_test::Partial;

namespace
{

constexpr float kRate = 48000;

// A decoder playing one sample set.
struct Player
{
    // Source, set and decoder are linked by pointers to members of this object, so a Player must
    // stay where it was built. The mix rate has to be set before rendering, since a decoder
    // without it writes no output.
    explicit Player(std::shared_ptr<Prism::Audio> model, float rate = kRate)
        : set(morph_test::one_wave_set(std::move(model))), decoder(rate)
    {
        source.set_set(set.get());
        decoder.set_source(&source);
        decoder.set_mix_freq(rate);
    }

    // Retriggers at note_freq and renders n samples at freq, in calls of `block` samples.
    std::vector<float> play(float note_freq, float freq, std::size_t n, std::size_t block = 256)
    {
        decoder.retrigger(0, 100, 0, note_freq);
        return render(freq, n, block);
    }

    // Continues the sounding voice without a retrigger, so successive calls join into one stream
    // and a new freq acts as a pitch step. The block size must be above 0, or the loop would not
    // advance.
    std::vector<float> render(float freq, std::size_t n, std::size_t block = 256)
    {
        std::vector<float> out(n);
        std::vector<float> freqs(block, freq);
        for (std::size_t pos = 0; pos < n; pos += block)
        {
            // The last call takes what is left: 9000 samples in blocks of 4096 become 4096, 4096
            // and 808.
            const std::size_t count = std::min(block, n - pos);
            decoder.process(&arena, count, freqs.data(), out.data() + pos);
        }
        return out;
    }

    // The decoder refers to the source and the source to the set. Declared in this order, they are
    // destroyed in reverse, users before what they use.
    std::shared_ptr<Prism::WavSet> set;
    Prism::SimpleWavSetSource source;
    Prism::LiveDecoder decoder;
    Prism::ScratchArena arena;
};

TEST(LiveDecoder, BlockSizeHoldsFortyMillisecondsOverTwoBlocks)
{
    // At 48000 Hz, 40 ms is 1920 samples, which fit into two blocks of 1024 but not two of 512. At
    // 88200 Hz it is 3528 samples, so 1024 is too small and 2048 is taken. A rate of zero or below
    // gives size 0.
    const std::pair<float, std::uint64_t> cases[] = {
        {44100, 1024}, {48000, 1024}, {88200, 2048}, {96000, 2048}, {176400, 4096}, {192000, 4096}, {0, 0}, {-48000, 0},
    };
    for (auto [rate, size] : cases)
        EXPECT_EQ(Prism::LiveDecoder::block_size_for(rate), size) << rate;
    Prism::LiveDecoder decoder(48000);
    // The block size follows the mix rate set here and not the rate given to the constructor.
    decoder.set_mix_freq(96000);
    EXPECT_EQ(decoder.block_size(), 2048u);
}

TEST(LiveDecoder, PlaysAPartialAtThePitchAskedForWithItsMagnitude)
{
    Player player(morph_test::steady_model({{1.0, 0.5}}));
    struct Case
    {
        float note;
        float played;
    };
    // The note picks the pitch at which the model is retriggered and the second value the pitch
    // that must be heard, so 440 to 660 asks for resampling by 1.5, while equal values ask for
    // none.
    for (const Case c : {Case{440, 440}, Case{440, 660}, Case{261.63f, 261.63f}, Case{1000, 523.25f}})
    {
        const std::vector<float> out = player.play(c.note, c.played, 24000);
        // Skips the first 100 ms so that the onset does not lower the measured level; 19200 of the
        // 24000 samples remain.
        const float* steady = out.data() + 4800;
        EXPECT_NEAR(listening::frequency(steady, 19200, kRate), c.played, 0.5) << c.note << " -> " << c.played;
        // A sine of amplitude 0.5 has an RMS of about 0.354, and the tolerance is 0.015.
        EXPECT_NEAR(listening::rms(steady, 19200), 0.5 / std::sqrt(2.0), 0.5 * 0.03);
    }
}

TEST(LiveDecoder, TheFirstSampleStartsHalfABlockBeforeFrameZero)
{
    Player player(morph_test::steady_model({{1.0, 0.5}}));
    // At 48 kHz a block is 1024 samples, so the rise takes the first 512 and the 2048 samples
    // rendered here reach well past it.
    const std::vector<float> out = player.play(440, 440, 2048);
    // The window rises over the first half block: quiet at first, full at its end.
    EXPECT_LT(listening::rms(out.data(), 64), 0.02);
    EXPECT_NEAR(listening::rms(out.data() + 512, 512), 0.5 / std::sqrt(2.0), 0.03);
}

TEST(LiveDecoder, OutputIsTheSameWhateverTheCallSizes)
{
    Player player(morph_test::steady_model(morph_test::harmonics(12)));
    const std::vector<float> reference = player.play(440, 440, 9000, 4096);
    // The comparison is exact, so state carried between calls may not depend on where a call ends.
    // Size 1 stops after each sample, and 513 is one more than half a block, so its calls drift
    // across the frame boundaries.
    for (std::size_t block : {1u, 31u, 64u, 100u, 513u})
        EXPECT_EQ(player.play(440, 440, 9000, block), reference) << "calls of " << block;
}

TEST(LiveDecoder, OneHeldFrequencyPlaysAsTheSameFrequencyForEverySample)
{
    // process_steady and null frequencies against the frequency given per
    // sample, bit for bit: at the note's pitch, off it (resampled), and at
    // frequencies the decoder must make usable.
    Player per_sample(morph_test::steady_model(morph_test::harmonics(12)));
    // Separate players with equal models keep one path's state from leaking into the other; both
    // are retriggered before each comparison.
    Player steady(morph_test::steady_model(morph_test::harmonics(12)));
    // Zero, negative and NaN are not playable as they stand. What matters here is that both paths
    // replace them in the same way.
    for (float freq : {440.0f, 523.25f, 0.0f, -440.0f, std::numeric_limits<float>::quiet_NaN()})
        for (std::size_t block : {1u, 100u, 513u})
        {
            per_sample.decoder.retrigger(0, 100, 0, 440);
            const std::vector<float> expected = per_sample.render(freq, 6000, block);
            steady.decoder.retrigger(0, 100, 0, 440);
            std::vector<float> out(expected.size());
            for (std::size_t pos = 0; pos < out.size(); pos += block)
                steady.decoder.process_steady(&steady.arena, std::min(block, out.size() - pos), freq, out.data() + pos);
            EXPECT_EQ(out, expected) << freq << " Hz in calls of " << block;
        }
    per_sample.decoder.retrigger(0, 100, 0, 440);
    const std::vector<float> expected = per_sample.render(440, 6000, 100);
    steady.decoder.retrigger(0, 100, 0, 440);
    std::vector<float> out(expected.size());
    // Null frequencies stand for the note's own pitch, so the result has to match 440 Hz given for
    // each sample.
    for (std::size_t pos = 0; pos < out.size(); pos += 100)
        steady.decoder.process(&steady.arena, std::min<std::size_t>(100, out.size() - pos), nullptr, out.data() + pos);
    EXPECT_EQ(out, expected) << "without frequencies";
}

TEST(LiveDecoder, PartialsFadeNearHalfTheRateAndVanishAboveIt)
{
    const double rate = kRate;
    struct Case
    {
        double fraction_of_rate;
        double gain_db; // applied to the partial's magnitude; below -200: silent
    };
    const Case cases[] = {
        {0.40, 0.0},     // below 20/49: untouched
        {0.45, -27.42},  // fade step 117 of 0.234375 dB
        {0.4999, -300},  // the top of the fade
        {0.51, -300},    // above half the rate: dropped
    };
    for (const Case& c : cases)
    {
        // The model states partials as factors of its 440 Hz fundamental. For 0.45 of the rate,
        // 21600 Hz, the factor is about 49.09.
        Player player(morph_test::steady_model({{c.fraction_of_rate * rate / 440, 0.5}}));
        const std::vector<float> out = player.play(440, 440, 12000);
        // RMS times the square root of 2 is the amplitude of a sine, which can be compared
        // directly with the model's 0.5.
        const double level = listening::rms(out.data() + 2400, 9600) * std::sqrt(2.0);
        // Silent partials are checked on the linear level, because the logarithm of a level of
        // zero would be minus infinity.
        if (c.gain_db < -200)
            EXPECT_LT(level, 1e-5) << c.fraction_of_rate;
        else
            EXPECT_NEAR(20 * std::log10(level / 0.5), c.gain_db, 0.5) << c.fraction_of_rate;
        EXPECT_TRUE(listening::all_finite(out));
    }
}

TEST(LiveDecoder, AModelWithoutLoopFallsSilentAtItsEndAndALoopedOneKeepsPlaying)
{
    // 20 frames of 10 ms: 200 ms of sound.
    Player once(morph_test::steady_model({{1.0, 0.5}}, 20, false));
    // The 200 ms of sound last 9600 samples at 48 kHz, so this renders well beyond the end.
    const std::vector<float> ended = once.play(440, 440, 24000);
    EXPECT_GT(listening::rms(ended.data() + 2400, 4800), 0.3);
    // Sample 12000 is 2400 samples past the end of the model, more than two blocks, which leaves
    // time for the last window to fade out.
    const std::vector<float> tail(ended.begin() + 12000, ended.end());
    // Exactly zero is expected, not merely quiet: after the end no residue may remain in the
    // output.
    EXPECT_EQ(listening::rms(tail.data(), tail.size()), 0.0);

    Player looped(morph_test::steady_model({{1.0, 0.5}}, 20, true));
    const std::vector<float> held = looped.play(440, 440, 48000);
    // This stretch runs from 750 ms to 1 s, when the 200 ms of frames have already been repeated
    // several times, and the level must not have sagged.
    EXPECT_NEAR(listening::rms(held.data() + 36000, 12000), 0.5 / std::sqrt(2.0), 0.03);
}

TEST(LiveDecoder, ZeroValuesAtTheStartAreSkipped)
{
    auto plain = morph_test::steady_model(morph_test::harmonics(3));
    auto padded = morph_test::steady_model(morph_test::harmonics(3));
    padded->zero_values_at_start = 480; // at the model's 48 kHz: 480 output samples
    Player a(plain);
    Player b(padded);
    const std::vector<float> from_start = a.play(440, 440, 4000);
    // Both renders end at the same point of the sound: the padded voice starts 480 samples in, so
    // it needs 480 fewer.
    const std::vector<float> skipped = b.play(440, 440, 4000 - 480);
    for (std::size_t i = 0; i < 400; ++i)
        ASSERT_FLOAT_EQ(skipped[i], from_start[i + 480]) << i;
}

TEST(LiveDecoder, AStepInPitchKeepsTheWaveContinuous)
{
    Player player(morph_test::steady_model({{1.0, 0.5}}));
    player.decoder.retrigger(0, 100, 0, 440);
    std::vector<float> out = player.render(440, 3000, 100);
    // There is no retrigger before this call, so the higher pitch reaches a voice that is already
    // sounding.
    const std::vector<float> higher = player.render(440 * 1.5f, 12000, 100);
    out.insert(out.end(), higher.begin(), higher.end());
    // The pitch changes at sample 3000; measuring from 6000 leaves the transition out of the
    // estimate.
    EXPECT_NEAR(listening::frequency(out.data() + 6000, 9000, kRate), 660, 0.5);
    // The largest step of a 660 Hz sine of amplitude 0.5, with a little room.
    const double sine_step = 2 * M_PI * 660 / kRate * 0.5;
    // A 660 Hz sine moves by at most about 0.043 per sample, which makes the limit about 0.048,
    // while a break in phase could jump by as much as 1. The first 1024 samples are left out
    // because they belong to the onset.
    EXPECT_LT(listening::largest_step(out.data() + 1024, out.size() - 1024), sine_step * 1.1);
}

TEST(LiveDecoder, DecodersSharingAWorkspaceSoundAsEachAlone)
{
    // Two voices of different models take turns in calls of 100 samples, so
    // their frames (every 512 samples) interleave, through a pitch step that
    // renders a previous frame again: on one workspace each must give, bit
    // for bit, what it gives on a workspace of its own.
    const auto low = [] { return morph_test::steady_model(morph_test::harmonics(12)); };
    const auto high = [] { return morph_test::steady_model({{1.0, 0.5}, {3.0, 0.2}, {7.5, 0.1}}); };
    const auto take_turns = [](Player& a, Player& b) {
        a.decoder.retrigger(0, 100, 0, 220);
        b.decoder.retrigger(0, 100, 0, 523.25f);
        std::vector<float> a_out, b_out;
        // A hundred calls give 10000 samples per voice. The pitch step at call 40 falls on sample
        // 4000, between two frame boundaries, which is what forces the previous frame to be
        // rendered again.
        for (std::size_t call = 0; call < 100; ++call)
        {
            const float step = call < 40 ? 1.0f : 1.37f;
            const std::vector<float> from_a = a.render(220 * step, 100, 100);
            a_out.insert(a_out.end(), from_a.begin(), from_a.end());
            const std::vector<float> from_b = b.render(523.25f * step, 100, 100);
            b_out.insert(b_out.end(), from_b.begin(), from_b.end());
        }
        return std::make_pair(a_out, b_out);
    };

    Player low_alone(low());
    Player high_alone(high());
    const auto alone = take_turns(low_alone, high_alone);

    // Declared before the two players that use it, so it outlives them.
    Prism::LiveDecoder::Workspace shared(kRate);
    Player low_shared(low());
    Player high_shared(high());
    // Setting the rate again with a workspace moves the decoder off the one it got in the Player's
    // constructor. This has to happen before the retrigger in take_turns.
    low_shared.decoder.set_mix_freq(kRate, &shared);
    high_shared.decoder.set_mix_freq(kRate, &shared);
    const auto together = take_turns(low_shared, high_shared);

    // Guards the exact comparisons below, which two silent outputs would also pass. The range
    // covers both sides of the pitch step.
    EXPECT_GT(listening::rms(alone.first.data() + 2000, 6000), 0.1);
    EXPECT_EQ(together.first, alone.first);
    EXPECT_EQ(together.second, alone.second);
}

TEST(LiveDecoder, FramesBeyondTheCapPlayTheirLoudestPartials)
{
    // 3000 partials: 2900 very quiet ones and 100 loud harmonics of 100 Hz.
    std::vector<Partial> partials;
    // These factors run from 0.05 to about 0.34, or 22 to 150 Hz, so nearly all of the loud
    // harmonics come after them in frequency order. Keeping the first partials instead of the
    // loudest would lose those harmonics.
    for (int i = 0; i < 2900; ++i)
        partials.push_back({0.05 + i * 0.0001, 1e-6});
    for (int h = 1; h <= 100; ++h)
        partials.push_back({h * 100.0 / 440, 0.01});
    std::sort(partials.begin(), partials.end(), [](auto& a, auto& b) { return a.factor < b.factor; });
    Player player(morph_test::steady_model(partials));
    const std::vector<float> out = player.play(440, 440, 9600);
    EXPECT_TRUE(listening::all_finite(out));
    EXPECT_GT(player.arena.cut_frame_count(), 0u);
    // The frame is cut to fit, so the arena itself does not have to refuse a request.
    EXPECT_EQ(player.arena.overflow_count(), 0u);
    // 1000 Hz is the tenth loud harmonic and sorts behind all the quiet partials. The 4800 samples
    // span 100 of its periods, and its neighbours, 100 Hz away, are ten DFT bins off and barely
    // leak into the result.
    EXPECT_NEAR(listening::amplitude_at(out.data() + 2400, 4800, 1000, kRate), 0.01, 0.002);
}

TEST(LiveDecoder, WithoutSourceOrRateItStaysQuiet)
{
    Prism::ScratchArena arena;
    // Prefilled with ones, so that zeros written by the decoder can be told from a buffer left
    // alone.
    std::vector<float> out(256, 1.0f);
    Prism::LiveDecoder idle(kRate);
    idle.set_mix_freq(kRate);
    idle.retrigger(0, 100, 0, 440);
    idle.process(&arena, out.size(), nullptr, out.data());
    EXPECT_EQ(listening::rms(out.data(), out.size()), 0.0) << "no source: zeros";

    auto set = morph_test::one_wave_set(morph_test::steady_model({{1.0, 0.5}}));
    Prism::SimpleWavSetSource source;
    source.set_set(set.get());
    // The reverse case: a source is present, but the rate passed to the constructor does not by
    // itself make the decoder ready to play.
    Prism::LiveDecoder unprepared(kRate);
    unprepared.set_source(&source);
    unprepared.retrigger(0, 100, 0, 440);
    std::vector<float> untouched(256, 1.0f);
    unprepared.process(&arena, untouched.size(), nullptr, untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(256, 1.0f)) << "before set_mix_freq nothing is written";
}

TEST(LiveDecoder, AbsurdFrequenciesNeverReadOutsideTheBuffer)
{
    Player player(morph_test::steady_model(morph_test::harmonics(5)));
    for (float freq : {0.0f, -440.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), 1e-30f})
    {
        const std::vector<float> out = player.play(440, freq, 4096, 64);
        EXPECT_TRUE(listening::all_finite(out)) << freq;
        // Now the absurd value is the note and the played pitch is ordinary, so the ratio between
        // them is extreme in the opposite direction.
        const std::vector<float> tiny_note = player.play(freq, 440, 4096, 64);
        EXPECT_TRUE(listening::all_finite(tiny_note)) << freq;
    }
}

} // namespace

namespace
{

// The sample-set source's choice of wave.
TEST(SimpleWavSetSource, ChoosesTheWaveNearestInPitchThatServesTheNote)
{
    Prism::WavSet set;
    // Returns a plain pointer for comparing identities. The wave in the set shares ownership of
    // the audio, so the pointer stays valid when the vector grows and moves its waves.
    auto add = [&](float fundamental, int channel, int vmin, int vmax, int midi_note) {
        Prism::WavSet::Wave wave;
        wave.audio = morph_test::steady_model({{1.0, 0.5}}, 2, false, fundamental);
        wave.channel = channel;
        wave.velocity_range_min = vmin;
        wave.velocity_range_max = vmax;
        wave.midi_note = midi_note;
        set.waves.push_back(wave);
        return wave.audio.get();
    };
    const Prism::Audio* low = add(220, 0, 0, 127, 80);   // its note says nothing: the fundamental counts
    const Prism::Audio* mid = add(440, 0, 0, 63, 57);
    // Same pitch as mid but the upper velocity range, so velocity alone has to decide between the
    // two.
    const Prism::Audio* mid_loud = add(440, 0, 64, 127, 57);
    const Prism::Audio* other_channel = add(415, 1, 0, 127, 68);
    const Prism::Audio* high = add(880, 0, 0, 127, 81);
    add(880, 0, 0, 127, 81); // as near as `high` to every note: the earlier wave wins

    Prism::SimpleWavSetSource source;
    source.set_set(&set);
    struct Case
    {
        int channel;
        int velocity;
        float freq;
        const Prism::Audio* chosen;
    };
    // Channel and velocity filter before pitch counts: on channel 0, 415 Hz goes to a 440 Hz wave
    // although channel 1 has an exact match, and channel 1 answers 880 Hz with its 415 Hz wave
    // because it has no other. An unused channel, or velocity 128, which lies above the ranges,
    // leaves no wave chosen.
    const Case cases[] = {
        {0, 0, 415, mid},          {0, 127, 415, mid_loud}, {0, 100, 230, low},   {0, 100, 1000, high},
        {1, 100, 880, other_channel}, {2, 100, 440, nullptr}, {0, 128, 440, nullptr},
    };
    for (const Case& c : cases)
    {
        source.retrigger(c.channel, c.velocity, 0, c.freq);
        EXPECT_EQ(source.header(), c.chosen) << c.channel << " " << c.velocity << " " << c.freq;
    }
    source.set_set(&set);
    EXPECT_EQ(source.header(), nullptr) << "a new set forgets the chosen wave";
    Prism::ScratchArena arena;
    Prism::FrameView view(&arena);
    // With no wave chosen, fetching a frame reports failure through its return value.
    EXPECT_FALSE(source.fetch_frame(0, view));
}

} // namespace
