// Morphing two frames: pairing of partials, magnitudes in dB, frequencies on
// the log scale, lone frames fading, and the result's order.

#include "engine/decode_tables.h"
#include "engine/grid_morph_memo.h"
#include "engine/morph_grid_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using Prism::FrameMorph;
using Prism::FrameView;

namespace
{

// Compares morphed frames with values computed from the decoded codes. A test writes its frames as
// Codes, plain vectors of frequency, magnitude and noise codes in which freqs and mags run in
// parallel; the fixture turns them into FrameViews on its arena, runs FrameMorph::morph and copies
// the result back into Codes. The position m runs from -1 (all a) to 1 (all b), so b's weight is m
// / 2 + 0.5. Hand-made cases fix the single rules, a plain second implementation checks random
// crowded frames, and the last fixture adds the store that keeps morph results for the grid.
struct Codes
{
    std::vector<std::uint16_t> freqs;
    std::vector<std::uint16_t> mags;
    std::vector<std::uint16_t> noise;
};

std::uint16_t freq_code(double factor)
{
    return std::uint16_t(Prism::freq_to_code(factor));
}

// The offset is counted from magnitude 1, which has code 32768.
std::uint16_t mag_code(double magnitude)
{
    return std::uint16_t(Prism::mag_code_offset(magnitude) + 32768);
}

// Holds the arena on which the views of a test live. googletest makes a new fixture for each test,
// so no test sees another's scratch memory.
class FrameMorphTest : public testing::Test
{
protected:
    FrameView view(const Codes& codes)
    {
        Prism::SpectralFrame frame;
        frame.freqs = codes.freqs;
        frame.mags = codes.mags;
        frame.noise = codes.noise;
        // The local frame is gone when this method returns, so the view is tied to the arena,
        // which lives as long as the test.
        FrameView v(&arena);
        v.assign(frame);
        return v;
    }

    // Expects the morph to succeed, so a test in which it should report no frame has to call
    // FrameMorph::morph itself.
    Codes morph(const Codes& a, const Codes& b, double m, bool have_a = true, bool have_b = true)
    {
        FrameView out(&arena);
        EXPECT_TRUE(FrameMorph::morph(out, have_a, view(a), have_b, view(b), m));
        // Copies the codes out of the arena into vectors, so a result stays valid after
        // arena.reset().
        return Codes{{out.freqs.data, out.freqs.data + out.freqs.count},
                     {out.mags.data, out.mags.data + out.mags.count},
                     {out.noise.data, out.noise.data + out.noise.count}};
    }

    // Fills up with each view and morph; tests with long loops have to reset it between rounds,
    // when no view is in use any more.
    Prism::ScratchArena arena;
};

TEST_F(FrameMorphTest, IdenticalFramesPairWithTheirTwins)
{
    const Codes frame{{freq_code(1), freq_code(2), freq_code(3)},
                      {mag_code(0.5), 20000, mag_code(0.1)},
                      {700, 768, 30000}};
    for (double m : {-1.0, -0.5, 0.0, 0.3, 1.0})
    {
        const Codes out = morph(frame, frame, m);
        EXPECT_EQ(out.freqs, frame.freqs) << m;
        // Code 20000 comes back as 26624: paired magnitudes are raised to that floor, 6144 steps
        // or 96 dB below magnitude 1, before they are mixed. The other two lie above it and return
        // unchanged at any m.
        EXPECT_EQ(out.mags, (std::vector<std::uint16_t>{mag_code(0.5), 26624, mag_code(0.1)})) << m;
        EXPECT_EQ(out.noise[1], 768) << m;
        EXPECT_EQ(out.noise[2], 30000) << m;
    }
}

TEST_F(FrameMorphTest, PairedMagnitudesMoveLinearlyInDecibels)
{
    const Codes a{{freq_code(1)}, {mag_code(1.0)}, {}};
    const Codes b{{freq_code(1)}, {mag_code(0.01)}, {}}; // -40 dB
    const std::pair<double, double> cases[] = {{-1, 0}, {-0.5, -10}, {0, -20}, {0.5, -30}, {1, -40}};
    for (auto [m, db] : cases)
    {
        const Codes out = morph(a, b, m);
        ASSERT_EQ(out.mags.size(), 1u);
        // At m = -0.5, b's weight is 0.25: 32768 x 0.75 + 30208 x 0.25 = 32128, which is 640 steps
        // or 10 dB below 1. The tolerance is a little more than one step of 1/64 dB.
        EXPECT_NEAR(Prism::factor_to_db(Prism::code_to_mag(out.mags[0]), -200), db, 0.02) << m;
    }
}

TEST_F(FrameMorphTest, ThePairsFrequencyLeansTowardsTheLouderPartial)
{
    const double fa = freq_code(2.0);
    const double fb = freq_code(2.2);
    const double ma = 0.1;
    const double mb = 0.4;
    const Codes a{{std::uint16_t(fa)}, {mag_code(ma)}, {}};
    const Codes b{{std::uint16_t(fb)}, {mag_code(mb)}, {}};
    // b is louder: even at m = -1 (all a) the frequency keeps a quarter of b's pull.
    const double decoded_ratio = double(Prism::DecodeTables::decode_mag(mag_code(ma))) /
                                 double(Prism::DecodeTables::decode_mag(mag_code(mb)));
    // The louder partial's frequency is the anchor, and the other one pulls by its weight times
    // the ratio of the magnitudes. Here that is 1 x 0.1 / 0.4, so the result lies a quarter of the
    // way from fb to fa. The expected code is cut off, not rounded, as in the morph.
    EXPECT_EQ(morph(a, b, -1).freqs[0], std::uint16_t(std::trunc(fb + (fa - fb) * decoded_ratio)));
    // At m = 1 the weight of a is 0, so its pull vanishes and the louder frequency remains
    // exactly.
    EXPECT_EQ(morph(a, b, 1).freqs[0], std::uint16_t(fb));
    // With a louder than b the roles swap.
    EXPECT_EQ(morph(b, a, -1).freqs[0], std::uint16_t(fb));
}

TEST_F(FrameMorphTest, PartialsPairOnlyWithinHalfAHarmonic)
{
    struct Case
    {
        double b_factor;
        std::size_t partials;
    };
    // Distances count in multiples of the fundamental: 0.4 and 0.3 pair, 0.6 does not, and 0.5
    // shows that the limit itself is already too far. A pair leaves one partial, a miss leaves
    // two.
    for (const Case c : {Case{2.4, 1}, Case{2.5, 2}, Case{2.6, 2}, Case{1.7, 1}})
    {
        const Codes a{{freq_code(2.0)}, {mag_code(0.5)}, {}};
        const Codes b{{freq_code(c.b_factor)}, {mag_code(0.5)}, {}};
        const Codes out = morph(a, b, 0);
        EXPECT_EQ(out.freqs.size(), c.partials) << c.b_factor;
        if (c.partials == 2)
        {
            for (std::uint16_t mag : out.mags) // unpaired partials fade linearly: half amplitude at m = 0
                EXPECT_NEAR(Prism::code_to_mag(mag), 0.25, 0.001);
        }
    }
}

TEST_F(FrameMorphTest, TheLoudestPartialsPairFirst)
{
    // a's 2.0 is the loudest: it takes b's nearest (2.1), leaving b's 1.85
    // unpaired, although 1.85 comes first in b and is near enough too.
    const Codes a{{freq_code(2.0)}, {mag_code(0.9)}, {}};
    const Codes b{{freq_code(1.85), freq_code(2.1)}, {mag_code(0.1), mag_code(0.2)}, {}};
    const Codes out = morph(a, b, 1);
    // One partial from the pair of 2.0 and 2.1, one left over. The leftover is the lower of the
    // two, so it has to come first in the sorted result.
    ASSERT_EQ(out.freqs.size(), 2u);
    EXPECT_EQ(out.freqs[0], freq_code(1.85));
    EXPECT_NEAR(Prism::code_to_mag(out.mags[0]), 0.1, 0.001) << "unpaired, fully b at m = 1";
    EXPECT_TRUE(std::is_sorted(out.freqs.begin(), out.freqs.end()));
}

TEST_F(FrameMorphTest, OfTwoEquallyNearPartnersTheFirstOneWins)
{
    // Codes 18147 and 18149 decode exactly as far (in float) below and above
    // 18148; a's loud partial at 18148 pairs with the lower one, and the
    // upper one stays unpaired with its own frequency code.
    ASSERT_EQ(Prism::DecodeTables::decode_freq(18148) - Prism::DecodeTables::decode_freq(18147),
              Prism::DecodeTables::decode_freq(18149) - Prism::DecodeTables::decode_freq(18148));
    const Codes a{{18148}, {mag_code(0.9)}, {}};
    const Codes b{{18147, 18149}, {mag_code(0.1), mag_code(0.1)}, {}};
    const Codes out = morph(a, b, 0);
    // The result tells which partner was taken. Paired with 18147, the anchor 18148 moves by 0.5 x
    // 0.1 / 0.9 = 0.06 to 18147.94 and is cut to 18147, leaving 18149. Paired with 18149 it would
    // be cut to 18148 and leave 18147.
    EXPECT_EQ(out.freqs, (std::vector<std::uint16_t>{18147, 18149}));
    EXPECT_NEAR(Prism::code_to_mag(out.mags[1]), 0.05, 0.001) << "the unpaired partial fades to half";
}

TEST_F(FrameMorphTest, ALoneFrameFadesTowardsTheFarEnd)
{
    const Codes a{{freq_code(1), freq_code(3)}, {mag_code(0.8), mag_code(0.2)}, {mag_code(0.4)}};
    for (double m : {-1.0, 0.0, 0.5})
    {
        // The weight of a: 1 at m = -1, 0.5 at 0 and 0.25 at 0.5. Noise fades by the same factor,
        // and the frequencies keep their codes.
        const double w = 0.5 - m * 0.5;
        const Codes out = morph(a, Codes{}, m, true, false);
        EXPECT_EQ(out.freqs, a.freqs);
        // The allowed 0.3 % leaves room for the rounding to a code, whose steps are about 0.18 %
        // apart.
        EXPECT_NEAR(Prism::code_to_mag(out.mags[0]), 0.8 * w, 0.8 * w * 0.003) << m;
        EXPECT_NEAR(Prism::code_to_mag(out.noise[0]), 0.4 * w, 0.4 * w * 0.003) << m;
    }
    const Codes only_b = morph(Codes{}, a, 0.5, false, true);
    // With only the second frame present the weight turns round: at m = 0.5 it is 0.75, so 0.2
    // becomes 0.15.
    EXPECT_NEAR(Prism::code_to_mag(only_b.mags[1]), 0.2 * 0.75, 0.001);
}

TEST_F(FrameMorphTest, EveryMagnitudeCodeFadesToTheCodeOfItsScaledMagnitude)
{
    // Each of the 65536 codes, faded alone and left unpaired beside the
    // other frame, gives the code of its decoded magnitude times the fade,
    // including near the smallest magnitude and for vanishing fades.
    auto encoded = [](std::uint16_t code, double w) {
        // The floor keeps the logarithm finite when the fade is 0, as for a at m = 1; the code is
        // then 768.
        const double value = std::max(double(Prism::DecodeTables::decode_mag(code)) * w, 1e-25);
        const double c = std::log10(value) * 1280 + 32768 + 0.5;
        return std::uint16_t(int(std::clamp(c, 0.0, 65535.0)));
    };
    // 32 frames of 2048 partials run through all 65536 codes.
    constexpr std::size_t kChunk = 2048; // partials per frame
    // -1 + 1e-12 gives b a weight of about 5e-13, a fade that is tiny yet not 0, and so lowers its
    // codes by nearly 16000 steps.
    for (double m : {-1.0, -1.0 + 1e-12, -0.999, -0.5, -0.123456, 0.0, 0.3, 0.77, 0.999999, 1.0})
    {
        const double v = m * 0.5 + 0.5;
        for (std::size_t first = 0; first < 65536; first += kChunk)
        {
            Codes a{std::vector<std::uint16_t>(kChunk, freq_code(1)), {}, {}};
            Codes b{std::vector<std::uint16_t>(kChunk, freq_code(3)), {}, {}};
            for (std::size_t i = 0; i < kChunk; ++i)
            {
                a.mags.push_back(std::uint16_t(first + i));
                // b runs through the codes backwards from 65535, so over all the chunks it also
                // meets each code, and loud partials of one side stand beside quiet ones of the
                // other.
                b.mags.push_back(std::uint16_t(65535 - first - i));
            }
            const Codes lone = morph(a, Codes{}, m, true, false);
            ASSERT_EQ(lone.mags.size(), kChunk);
            for (std::size_t i = 0; i < kChunk; ++i)
                ASSERT_EQ(lone.mags[i], encoded(a.mags[i], 1 - v)) << "code " << a.mags[i] << " m " << m;

            // Two frames two harmonics apart: nothing pairs, and each side
            // keeps its order among its equal frequencies.
            const Codes both = morph(a, b, m);
            // The output is sorted by frequency, so the 2048 partials at ratio 1 come from a and
            // those at ratio 3 follow from b, which is why b is read from kChunk on.
            ASSERT_EQ(both.mags.size(), 2 * kChunk);
            for (std::size_t i = 0; i < kChunk; ++i)
            {
                ASSERT_EQ(both.mags[i], encoded(a.mags[i], 1 - v)) << "code " << a.mags[i] << " m " << m;
                ASSERT_EQ(both.mags[kChunk + i], encoded(b.mags[i], v)) << "code " << b.mags[i] << " m " << m;
            }
            // Each round puts several large views on the arena. They are finished with here, and
            // lone and both are copies.
            arena.reset();
        }
    }
}

TEST_F(FrameMorphTest, NeitherFrameGivesNoFrame)
{
    FrameView out(&arena);
    // Called directly because the fixture's morph() expects true.
    EXPECT_FALSE(FrameMorph::morph(out, false, view({}), false, view({}), 0));
    EXPECT_EQ(out.partial_count(), 0u);
}

TEST_F(FrameMorphTest, NoiseMorphsLinearlyInAmplitudeOverTheFirstFramesBands)
{
    const Codes a{{}, {}, {mag_code(0.4), mag_code(0.4), mag_code(0.4)}};
    const Codes b{{}, {}, {mag_code(0.2)}};
    // At the middle 0.4 and 0.2 give 0.3, the mean of the amplitudes. A mean in decibels, as
    // paired partials use, would give about 0.283.
    const Codes out = morph(a, b, 0);
    ASSERT_EQ(out.noise.size(), 3u);
    EXPECT_NEAR(Prism::code_to_mag(out.noise[0]), 0.3, 0.001);
    EXPECT_NEAR(Prism::code_to_mag(out.noise[1]), 0.2, 0.001) << "a band b lacks counts as 0";
}

} // namespace

namespace
{

// The pairing morph written out plainly (sorted copies, a binary search and a
// full scan per partial), to check the real one against on random frames.
Codes reference_morph(const Codes& a, const Codes& b, double m)
{
    // v is b's weight and 1 - v is a's.
    const double v = m * 0.5 + 0.5;
    auto decode_freq = [](std::uint16_t c) { return Prism::DecodeTables::decode_freq(c); };
    auto decode_mag = [](std::uint16_t c) { return double(Prism::DecodeTables::decode_mag(c)); };
    auto encode = [](double value) {
        // The floor of 1e-25 comes before the logarithm, so a value of 0 becomes code 768; adding
        // 32768.5 rounds once the int conversion cuts off.
        return std::uint16_t(int(std::log10(std::max(value, 1e-25)) * 1280 + 32768.5));
    };
    struct Entry
    {
        bool from_b;
        std::size_t index;
        std::uint16_t mag;
    };
    // Holds the partials of both frames, a's before b's, so that one loop can take them in order
    // of loudness whichever side they come from.
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < a.freqs.size(); ++i)
        entries.push_back({false, i, a.mags[i]});
    for (std::size_t i = 0; i < b.freqs.size(); ++i)
        entries.push_back({true, i, b.mags[i]});
    // Louder partials choose first. The sort has to be stable: among equal magnitudes a goes
    // before b and lower indexes before higher ones, and another order could give other pairs.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.mag > y.mag; });
    std::vector<float> fa, fb;
    for (std::uint16_t c : a.freqs)
        fa.push_back(decode_freq(c));
    for (std::uint16_t c : b.freqs)
        fb.push_back(decode_freq(c));
    std::vector<bool> paired_a(fa.size()), paired_b(fb.size());

    Codes out;
    for (const Entry& e : entries)
    {
        std::vector<bool>& own_paired = e.from_b ? paired_b : paired_a;
        // A louder partial of the other side has already taken this one.
        if (own_paired[e.index])
            continue;
        const float g = (e.from_b ? fb : fa)[e.index];
        const std::vector<float>& other = e.from_b ? fa : fb;
        std::vector<bool>& other_paired = e.from_b ? paired_a : paired_b;
        // other.size() stands for no partner found.
        std::size_t best = other.size();
        float best_distance = 0;
        // The binary search needs the other frame's frequencies in ascending order. It starts at g
        // - 0.5 inclusive, and the loop ends before g + 0.5.
        for (auto it = std::lower_bound(other.begin(), other.end(), g - 0.5f); it != other.end() && *it < g + 0.5f; ++it)
        {
            const auto j = std::size_t(it - other.begin());
            const float distance = std::fabs(g - *it);
            // The strict comparison keeps the first of two equally near partners. Partials already
            // paired are passed over, so a further one can still be chosen.
            if (!other_paired[j] && (best == other.size() || distance < best_distance))
            {
                best = j;
                best_distance = distance;
            }
        }
        // The search lets in a partner exactly 0.5 below; this condition turns it away, so the
        // limit is exclusive on both sides.
        if (best == other.size() || !(best_distance < 0.5f))
            continue;
        own_paired[e.index] = true;
        other_paired[best] = true;
        // The chooser can come from either frame; from here on the pair is named by frame again,
        // so that v and 1 - v fall to the right sides.
        const std::size_t ia = e.from_b ? best : e.index;
        const std::size_t ib = e.from_b ? e.index : best;
        const double fca = a.freqs[ia], fcb = b.freqs[ib];
        const std::uint16_t ca = a.mags[ia], cb = b.mags[ib];
        const double ma = decode_mag(ca), mb = decode_mag(cb);
        // For example codes 18000 and 18100 with a twice as loud and v = 0.5 give 18000 + 100 x
        // 0.5 x 0.5 = 18025. For equal magnitude codes the second form is used, and there both
        // reduce to the plain weighted mean.
        const double freq = ca > cb ? fca + (fcb - fca) * v * mb / ma : fcb + (fca - fcb) * (1 - v) * ma / mb;
        out.freqs.push_back(std::uint16_t(std::trunc(freq)));
        // The codes themselves are mixed, which is linear in decibels. Raising both to 26624 first
        // keeps a nearly silent partner from dragging the pair down: 30000 and 24000 at v = 0.5
        // give 28312, not 27000.
        out.mags.push_back(std::uint16_t(std::trunc(std::max(double(ca), 26624.0) * (1 - v) +
                                                    std::max(double(cb), 26624.0) * v + 0.5)));
    }
    // What found no partner keeps its frequency code and fades linearly in amplitude with its own
    // side's weight.
    for (std::size_t i = 0; i < fa.size(); ++i)
        if (!paired_a[i])
        {
            out.freqs.push_back(a.freqs[i]);
            out.mags.push_back(encode(decode_mag(a.mags[i]) * (1 - v)));
        }
    for (std::size_t i = 0; i < fb.size(); ++i)
        if (!paired_b[i])
        {
            out.freqs.push_back(b.freqs[i]);
            out.mags.push_back(encode(decode_mag(b.mags[i]) * v));
        }
    // The first frame decides the number of bands: extra bands in b are ignored, missing ones
    // count as amplitude 0.
    for (std::size_t k = 0; k < a.noise.size(); ++k)
        out.noise.push_back(encode(decode_mag(a.noise[k]) * (1 - v) + (k < b.noise.size() ? decode_mag(b.noise[k]) : 0) * v));
    // The partials are still in the order of pairing, followed by the leftovers of a and of b, so
    // a comparison has to sort them first.
    return out;
}

// (frequency, magnitude) pairs in frequency order, ties by magnitude: the
// morph leaves the order of equal frequencies open.
std::vector<std::pair<std::uint16_t, std::uint16_t>> partials_of(const Codes& codes)
{
    std::vector<std::pair<std::uint16_t, std::uint16_t>> result;
    for (std::size_t i = 0; i < codes.freqs.size(); ++i)
        result.emplace_back(codes.freqs[i], codes.mags[i]);
    std::sort(result.begin(), result.end());
    return result;
}

TEST_F(FrameMorphTest, AgreesWithThePlainPairingOnRandomFrames)
{
    // A fixed seed, so that a round that fails can be run again.
    std::mt19937 random(20240611);
    // Crowded frames: frequencies from a narrow range of harmonics (with
    // repeats) and magnitudes from a few values, so that ties, equal
    // frequencies and competing partners are common.
    auto random_frame = [&](std::size_t max_partials) {
        Codes codes;
        // The count may be 0, so empty frames on one or both sides come up as well.
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, max_partials)(random);
        std::uniform_real_distribution<double> factor(0.5, 6.0);
        std::uniform_int_distribution<int> mag(0, 5);
        for (std::size_t i = 0; i < count; ++i)
        {
            // Rounding to eighths leaves at most 45 different ratios. Four steps make exactly half
            // a harmonic, so the edge of the pairing window is hit often.
            codes.freqs.push_back(freq_code(std::round(factor(random) * 8) / 8));
            // The values run from 24000 to 31500, and the lowest two, 24000 and 25500, lie under
            // the 26624 floor for paired magnitudes.
            codes.mags.push_back(std::uint16_t(24000 + 1500 * mag(random)));
        }
        // The reference's binary search depends on this order. The magnitudes need not move along,
        // as they are drawn independently of the frequencies.
        std::sort(codes.freqs.begin(), codes.freqs.end());
        // The two frames draw their band counts separately, so either one may have more bands.
        codes.noise.assign(std::uniform_int_distribution<std::size_t>(0, 4)(random), 25000);
        return codes;
    };
    for (int round = 0; round < 400; ++round)
    {
        const Codes a = random_frame(40);
        const Codes b = random_frame(40);
        const double m = std::uniform_real_distribution<double>(-1, 1)(random);
        const Codes expected = reference_morph(a, b, m);
        const Codes out = morph(a, b, m);
        ASSERT_EQ(partials_of(out), partials_of(expected)) << "round " << round << " m " << m;
        // Checked separately, because partials_of sorts both sides and would hide a wrong order.
        ASSERT_TRUE(std::is_sorted(out.freqs.begin(), out.freqs.end())) << "round " << round;
        ASSERT_EQ(out.noise, expected.noise) << "round " << round;
        arena.reset();
    }
}

} // namespace

namespace
{

// The grid's shared store of morph results: what it gives back is the frame
// it was given, and any difference in a corner's codes, its presence or the
// position is a different request.
class GridMorphMemoTest : public FrameMorphTest
{
protected:
    using Corners = std::array<FrameView, Prism::GridMorphMemo::kCorners>;

    // Makes four corners from one frame: 0 and 2 are the frame itself, 1 and 3 the same with each
    // magnitude 300 steps (about 4.7 dB) lower. A change to the frame therefore reaches all four.
    Corners corners(const Codes& first)
    {
        Codes other = first;
        for (auto& m : other.mags)
            m = std::uint16_t(m - 300);
        return Corners{view(first), view(other), view(first), view(other)};
    }

    Prism::GridMorphMemo memo;
    // The fourth corner counts as absent although corners() fills it in, which lets a test change
    // the presence alone.
    std::array<bool, 4> have{true, true, true, false};
};

TEST_F(GridMorphMemoTest, GivesBackTheKeptFrameForTheSameRequestOnly)
{
    const Codes a{{freq_code(1), freq_code(2), freq_code(3)}, {mag_code(0.5), mag_code(0.2), mag_code(0.1)}, {100, 200}};
    const Corners request_corners = corners(a);
    const Prism::GridMorphMemo::Request request{request_corners, have, 0.25, -0.5};
    FrameView morphed(&arena);
    // Any frame would do for the store, so a morph of two corners stands for the result of the
    // grid.
    ASSERT_TRUE(FrameMorph::morph(morphed, true, request_corners[0], true, request_corners[1], 0.25));
    memo.keep(request, morphed, Prism::GridMorphMemo::Result{true, {1, 2, 3, 0}});

    FrameView out(&arena);
    Prism::GridMorphMemo::Result result;
    ASSERT_TRUE(memo.recall(request, out, result));
    EXPECT_TRUE(result.found);
    // The loudness values were made up for this test, so finding 2 here shows that they come from
    // the store.
    EXPECT_EQ(result.loudness[1], 2.0);
    ASSERT_EQ(out.partial_count(), morphed.partial_count());
    EXPECT_TRUE(std::equal(out.freqs.data, out.freqs.data + out.freqs.count, morphed.freqs.data));
    EXPECT_TRUE(std::equal(out.mags.data, out.mags.data + out.mags.count, morphed.mags.data));
    ASSERT_EQ(out.noise.count, morphed.noise.count);
    EXPECT_TRUE(std::equal(out.noise.data, out.noise.data + out.noise.count, morphed.noise.data));

    // An equal copy of the corners (other storage) is the same request.
    const Corners copies = corners(a);
    FrameView again(&arena);
    EXPECT_TRUE(memo.recall({copies, have, 0.25, -0.5}, again, result));

    Codes louder = a;
    // One step in one magnitude code, and below one step in one noise code, are the smallest
    // changes a frame can have; both must count as another request.
    louder.mags[2] = std::uint16_t(louder.mags[2] + 1);
    Codes noisier = a;
    noisier.noise[1] = 201;
    for (const Codes& changed : {louder, noisier})
    {
        const Corners differing = corners(changed);
        FrameView missed(&arena);
        EXPECT_FALSE(memo.recall({differing, have, 0.25, -0.5}, missed, result));
        // A miss leaves the output frame empty.
        EXPECT_EQ(missed.partial_count(), 0u);
    }
    FrameView missed(&arena);
    // The position is compared without tolerance: even 1e-12 beside the kept one is a miss.
    EXPECT_FALSE(memo.recall({request_corners, have, 0.25 + 1e-12, -0.5}, missed, result));
    EXPECT_FALSE(memo.recall({request_corners, have, 0.25, -0.25}, missed, result));
    std::array<bool, 4> all{true, true, true, true};
    // The codes and the position are the same as before; only the fourth corner is now marked
    // present.
    EXPECT_FALSE(memo.recall({request_corners, all, 0.25, -0.5}, missed, result));

    memo.clear();
    EXPECT_FALSE(memo.recall(request, missed, result));
}

TEST_F(GridMorphMemoTest, KeepsTheLatestEntriesAndANotFoundResult)
{
    const Codes a{{freq_code(1)}, {mag_code(0.5)}, {}};
    const Corners request_corners = corners(a);
    FrameView empty(&arena);
    // Keeps one entry more than the store holds, so the entry for position 0 has to give way.
    // Positions beyond 1 are fine here, since they only tell the requests apart.
    for (std::size_t k = 0; k <= Prism::GridMorphMemo::kEntries; ++k)
        memo.keep({request_corners, have, double(k), 0}, empty, Prism::GridMorphMemo::Result{false, {}});
    FrameView out(&arena);
    Prism::GridMorphMemo::Result result;
    // Set to true first, so that the false expected at the end can only come from the recalled
    // entry.
    result.found = true;
    EXPECT_FALSE(memo.recall({request_corners, have, 0, 0}, out, result)); // the oldest was replaced
    // The return value says that the request was kept, and found says what its morph had given: a
    // morph without a result is remembered too.
    EXPECT_TRUE(memo.recall({request_corners, have, double(Prism::GridMorphMemo::kEntries), 0}, out, result));
    EXPECT_FALSE(result.found);
}

} // namespace

// A morph that finds the scratch arena full gives no frame rather than
// writing through the missing scratch: frames without partials included,
// whose sorts have nothing to order.
TEST_F(FrameMorphTest, AFullArenaGivesNoPartialsAndNoCrash)
{
    struct Case
    {
        const char* name;
        Codes a, b;
    };
    const Case cases[] = {
        {"no partials on either side", {{}, {}, {700, 768}}, {{}, {}, {30000, 768}}},
        {"one partial", {{freq_code(1)}, {mag_code(0.5)}, {}}, {{}, {}, {}}},
        {"partials on both sides", {{freq_code(1), freq_code(2)}, {mag_code(0.5), mag_code(0.2)}, {}},
         {{freq_code(1.01)}, {mag_code(0.1)}, {}}},
    };
    for (const Case& c : cases)
    {
        // The inputs live on the fixture's arena and stay whole; only the output and the morph's
        // scratch meet the full one.
        const FrameView a = view(c.a);
        const FrameView b = view(c.b);
        Prism::ScratchArena full(Prism::ScratchArena::kAlignment);
        // Takes single bytes until the arena has none left, so that the very first request of the
        // morph fails.
        while (full.alloc(1) != nullptr)
        {
        }
        FrameView out(&full);
        FrameMorph::morph(out, true, a, true, b, 0.0);
        // Equal counts matter as well as empty ones, since code that walks the frequencies reads
        // the magnitude at the same index.
        EXPECT_EQ(out.freqs.count, out.mags.count) << c.name;
        EXPECT_EQ(out.partial_count(), 0u) << c.name;
    }
}
