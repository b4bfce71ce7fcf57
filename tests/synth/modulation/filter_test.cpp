/*
 * Measures the filter from outside: sines give its gain in dB, noise its stability, silence its
 * cutoff as settings glide. The fixture connects one filter to a matrix, whose destinationValues
 * add to the parameters set through the tree. The order of calls matters: settings made before
 * prepare() apply from the first sample, later ones glide over one prepared block, and reset()
 * clears the signal history between runs. The last two tests compare filters with each other,
 * sample for sample, because the shortcut for resting filters and the joint processing of several
 * voices must not change a single bit of the output.
 */
#include "synth/modulation/Filter.h"

#include "synth/modulation/ModulationMatrix.h"
#include "synth/params/MidiControllerMap.h"
#include "tests/synth/modulation/AllocationFree.h"
#include "tests/support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

using vost::Filter;

constexpr double pi = 3.141592653589793;

std::vector<float> sine(double hertz, double sampleRate, int count, float amplitude)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * pi * hertz * i / sampleRate));
    return out;
}

// from must lie below the size of the signal, since the sum is divided by the number of samples
// left.
double rms(const std::vector<float>& signal, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < signal.size(); ++i)
        sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(signal.size() - from));
}

class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filter.matrix = &matrix;
        filter.init_parameters(&host.tree, controllers, "FLT1");
        host.finishCreation();
    }

    void set(const char* name, float value) { host.setPlainValue(juce::String("FLT1 ") + name, value); }

    // Gain in dB of a sine after the filter, measured once the filter settled.
    double gainDecibels(double hertz, double sampleRate, float amplitude = 0.5f)
    {
        // Clears what an earlier measurement left in the filter, as several are taken in a row
        // with the same settings.
        filter.reset();
        const int count = static_cast<int>(sampleRate / 2);
        auto signal = sine(hertz, sampleRate, count, amplitude);
        // Taken before filtering, because process() overwrites the signal in place. Both levels
        // use the second half only, at 48 kHz samples 12000 to 23999, so the quarter second in
        // which the filter settles does not count.
        const double in = rms(signal, static_cast<std::size_t>(count / 2));
        filter.process(signal.data(), signal.data(), count);
        return 20.0 * std::log10(rms(signal, static_cast<std::size_t>(count / 2)) / in);
    }

    // Declared before the filter, so that they outlive it: the filter holds a pointer to the
    // matrix and was initialised with the tree and the controllers.
    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    vost::ModulationMatrix matrix;
    Filter filter;
};

TEST_F(FilterTest, CutoffRunsExponentiallyFromTwentyHertzToTwentyKilohertz)
{
    // The value is an exponent over three decades, 20 x 1000^v: 0.5 gives 20 x 31.62 = 632.45 Hz,
    // the geometric middle and not the arithmetic one. The top stays just under 20000 but is still
    // shown as "20000".
    EXPECT_NEAR(Filter::cutoffFromValue(0.0f), 20.0f, 0.01f);
    EXPECT_NEAR(Filter::cutoffFromValue(0.5f), 632.45f, 0.1f);
    EXPECT_NEAR(Filter::cutoffFromValue(1.0f), 20000.0f, 2.0f);
    EXPECT_LT(Filter::cutoffFromValue(1.0f), 20000.0f);

    auto& cutoff = host.parameter("FLT1 cutoff");
    EXPECT_EQ(cutoff.getText(1.0f, 16), "20000");
    EXPECT_EQ(cutoff.getText(0.5f, 16), "632");
    EXPECT_NEAR(cutoff.getValueForText("20000"), 1.0f, 1e-5f);
    EXPECT_NEAR(cutoff.getValueForText("20"), 0.0f, 1e-6f);
    EXPECT_NEAR(cutoff.getValueForText("632"), 0.5f, 1e-3f);
    // A negative frequency has no logarithm, so text below the range has to end at the bottom of
    // it.
    EXPECT_EQ(cutoff.getValueForText("-5"), 0.0f);
}

TEST_F(FilterTest, OpenLowPassPassesASineUnchanged)
{
    filter.prepare(512, 44100.0);
    EXPECT_NEAR(gainDecibels(1000.0, 44100.0), 0.0, 0.1);
    EXPECT_NEAR(gainDecibels(100.0, 44100.0), 0.0, 0.1);
}

TEST_F(FilterTest, ModesGiveTheirAnalogResponsesAtWarpedFrequencies)
{
    // Both structures are the analog prototypes under the bilinear transform:
    // the digital response at f is the analog one at w = tan(pi f / fs) / g.
    using Response = double (*)(double w);
    struct Case
    {
        const char* name;
        float mode;
        bool bandpass;
        bool fourPole;
        Response magnitude;
    };
    // At the cutoff w is 1, which tells the cases apart at a glance: the 2-pole low-pass gives 1 /
    // 2 or -6 dB, the 24 dB ladder 1 / 4 or -12 dB, the 6 dB ladder 0.707 or -3 dB.
    const Case cases[] = {
        { "2-pole low-pass", 0.0f, false, false, [](double w) { return 1.0 / (1.0 + w * w); } },
        { "2-pole high-pass", 1.0f, false, false, [](double w) { return w * w / (1.0 + w * w); } },
        { "2-pole band-pass", 0.5f, true, false, [](double w) { return w / (1.0 + w * w); } },
        { "4-pole 24 dB", 0.0f, false, true, [](double w) { return 1.0 / ((1.0 + w * w) * (1.0 + w * w)); } },
        { "4-pole 12 dB", 2.0f / 3.0f, false, true, [](double w) { return 1.0 / (1.0 + w * w); } },
        { "4-pole 6 dB", 1.0f, false, true, [](double w) { return 1.0 / std::sqrt(1.0 + w * w); } },
    };
    const double sampleRate = 48000.0;
    // Each round sets all five parameters, as the tree keeps the values of the case before.
    for (const auto& c : cases)
    {
        set("cutoff", 0.5f);
        set("res", 0.0f);
        set("mode", c.mode);
        set("bp", c.bandpass ? 1.0f : 0.0f);
        set("4pole", c.fourPole ? 1.0f : 0.0f);
        // After the settings, so that the filter starts on them; a glide from the previous case
        // would still be under way during the measurement.
        filter.prepare(512, sampleRate);
        std::vector<float> silence(16, 0.0f);
        // A short run lets the filter take up its settings before getCutoff() is read, so that g
        // rests on the cutoff really in use.
        filter.process(silence.data(), silence.data(), 16);
        const double g = std::tan(pi * filter.getCutoff() / sampleRate);
        for (const double ratio : { 1.0 / 16.0, 0.5, 1.0, 2.0, 16.0 })
        {
            // The highest ratio gives 632.45 x 16 = 10119 Hz, still below half the sample rate,
            // where the tangent would run off to infinity. Warping makes w about 18.8 there
            // instead of 16, so the 2-pole low-pass is expected at 1 / (1 + 18.8^2), about -51 dB.
            const double hertz = filter.getCutoff() * ratio;
            const double expected = 20.0 * std::log10(c.magnitude(std::tan(pi * hertz / sampleRate) / g));
            EXPECT_NEAR(gainDecibels(hertz, sampleRate), expected, 0.3) << c.name << " at " << ratio << " x cutoff";
        }
    }
}

TEST_F(FilterTest, FullResonanceInTheLadderFeedsBackAtThreeAndAHalf)
{
    // With four stages G = 1 / (1 + s) in a loop of gain 3.5, the response is
    // G^4 / (1 + 3.5 G^4): 1 / 4.5 at low frequencies and, where G^4 = -1/4 at
    // the cutoff, 0.25 / (1 - 3.5 x 0.25) = 2. The output gain 1 + 0.45 x 3.5
    // = 2.575 makes up part of the loss. Small signals keep the first stage
    // linear.
    set("4pole", 1.0f);
    set("cutoff", 0.5f);
    set("res", 1.0f);
    filter.prepare(512, 48000.0);
    const double makeUp = 20.0 * std::log10(2.575);
    // Five octaves below the cutoff, 19.8 Hz, stands for the low end: 8.2 - 13.1 = -4.8 dB. At the
    // cutoff the same make-up gives 8.2 + 6.0 = 14.2 dB.
    EXPECT_NEAR(gainDecibels(632.45 / 32.0, 48000.0, 0.001f), makeUp + 20.0 * std::log10(1.0 / 4.5), 0.3);
    EXPECT_NEAR(gainDecibels(632.45, 48000.0, 0.001f), makeUp + 20.0 * std::log10(2.0), 0.3);

    // A loud input drives it into saturation, but the output stays bounded.
    filter.reset();
    // An amplitude of 10 is ten thousand times that of the measurements above, far outside the
    // linear range. The limit of 1000 only rules out runaway feedback; it is no statement about
    // the level.
    auto loud = sine(632.45, 48000.0, 48000, 10.0f);
    filter.process(loud.data(), loud.data(), static_cast<int>(loud.size()));
    for (const float sample : loud)
        ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) < 1000.0f);
}

TEST_F(FilterTest, StableAtEverySampleRateWithTheCutoffAtItsMaximum)
{
    // A fixed seed makes a failure repeatable. The generator runs on from one combination to the
    // next, so each gets different noise.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double sampleRate : { 22050.0, 32000.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const bool fourPole : { false, true })
            for (const float mode : { 0.0f, 0.5f, 1.0f })
            {
                set("cutoff", 1.0f);
                set("res", 1.0f);
                set("mode", mode);
                set("4pole", fourPole ? 1.0f : 0.0f);
                filter.prepare(256, sampleRate);
                std::vector<float> block(4096);
                float peak = 0.0f;
                // Twenty blocks of 4096 are 81920 samples for each combination, enough for a
                // slowly growing oscillation to show. The filter keeps its state from block to
                // block, which is what lets such growth build up.
                for (int pass = 0; pass < 20; ++pass)
                {
                    for (auto& sample : block)
                        sample = noise(random);
                    filter.process(block.data(), block.data(), static_cast<int>(block.size()));
                    for (const float sample : block)
                    {
                        ASSERT_TRUE(std::isfinite(sample)) << sampleRate << " " << fourPole << " " << mode;
                        peak = std::max(peak, std::abs(sample));
                    }
                }
                EXPECT_LT(peak, 100.0f) << sampleRate << " " << fourPole << " " << mode;
                // The full cutoff of nearly 20 kHz lies above half the sample rate at 22050 and
                // 32000 Hz, where the limits are 11025 and 16000 Hz. The filter has to lower it
                // there, while at 44100 Hz and above it already fits.
                EXPECT_LT(filter.getCutoff(), sampleRate / 2) << sampleRate;
            }
    }
}

TEST_F(FilterTest, ModulationIsAddedAndLimited)
{
    filter.prepare(64, 44100.0);
    struct Case
    {
        float cutoff;
        double modulation;
        float expectedValue;
    };
    // The sum is limited, not its parts: 1 - 2 = -1 becomes 0, 0.75 + 0.5 = 1.25 becomes 1, and
    // 0.25 + 0.25 = 0.5 passes through.
    for (const Case c : { Case { 1.0f, -2.0, 0.0f }, Case { 0.75f, 0.5, 1.0f }, Case { 0.25f, 0.25, 0.5f } })
    {
        set("cutoff", c.cutoff);
        matrix.destinationValues[vost::destinationFilterCutoff] = c.modulation;
        // Four times the prepared block of 64, so the glide from the previous case is over when
        // the cutoff is read.
        std::vector<float> block(256, 0.0f);
        filter.process(block.data(), block.data(), 256);
        EXPECT_NEAR(filter.getCutoff(), Filter::cutoffFromValue(c.expectedValue), 0.01) << c.cutoff << " " << c.modulation;
    }
}

TEST_F(FilterTest, CutoffChangesGlideOverOneBlock)
{
    filter.prepare(256, 48000.0);
    std::vector<float> block(128, 0.0f);
    set("cutoff", 0.0f);
    // The glide runs in the parameter's value, not in hertz. Halfway from 1 to 0 the value is 0.5,
    // or 632 Hz, whereas a glide in hertz would stand near 10 kHz.
    filter.process(block.data(), block.data(), 128);
    EXPECT_NEAR(filter.getCutoff(), Filter::cutoffFromValue(0.5f), 0.1) << "halfway after half the block";
    filter.process(block.data(), block.data(), 128);
    EXPECT_NEAR(filter.getCutoff(), 20.0, 0.01);
}

TEST_F(FilterTest, SameOutputWhateverTheBlockSizes)
{
    set("cutoff", 0.4f);
    set("res", 0.7f);
    set("4pole", 1.0f);
    set("mode", 0.3f);
    filter.prepare(512, 48000.0);
    auto input = sine(440.0, 48000.0, 4096, 0.8f);
    std::vector<float> whole(input.size());
    // Eight times the prepared block in a single call: the length given to prepare() sets the
    // glide, it does not limit a call.
    filter.process(input.data(), whole.data(), static_cast<int>(input.size()));

    filter.reset();
    std::vector<float> pieces(input.size());
    // 61 does not divide 4096, so there are 67 full pieces and a last one of 9 samples, and the
    // borders fall at odd places. Exact equality shows that nothing is decided per call.
    for (std::size_t start = 0; start < input.size(); start += 61)
    {
        const auto count = static_cast<int>(std::min<std::size_t>(61, input.size() - start));
        filter.process(input.data() + start, pieces.data() + start, count);
    }
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(whole[i], pieces[i]) << i;

    filter.reset();
    std::vector<double> inDouble(input.begin(), input.end());
    std::vector<double> outDouble(input.size());
    // The double version is only near the float one, since its result need not be rounded to float
    // at the same places.
    filter.process(inDouble.data(), outDouble.data(), static_cast<int>(input.size()));
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(outDouble[i], whole[i], 1e-6) << i;
}

TEST_F(FilterTest, ProcessingNeverAllocates)
{
    filter.prepare(512, 48000.0);
    auto block = sine(440.0, 48000.0, 512, 0.5f);
    set("cutoff", 0.2f);
    const bool allocated = vost::test::allocatesDuring([&] {
        for (int i = 0; i < 20; ++i)
        {
            // Moves the target before every block, so the glides stay busy and the costlier path
            // is the one checked.
            matrix.destinationValues[vost::destinationFilterCutoff] = 0.01 * i;
            filter.process(block.data(), block.data(), 512);
        }
    });
    EXPECT_FALSE(allocated);
}

// A filter whose glides have come to rest skips its smoothers until a target
// moves: a change of any setting or modulation amount, or of several at
// once, still reaches it, exactly as a filter that starts with the change.
TEST(FilterAtRest, FollowsEveryChangedTargetAsAFreshFilter)
{
    struct Change
    {
        const char* parameter; // or nullptr
        float value;
        int destination; // or destinationNone
        double amount;
    };
    // An entry moves a setting, an amount, or both. Amounts often lead to the same sum as a
    // setting: 0.7 - 0.4 is the cutoff of 0.3 from the first entry, and 0.2 + 0.6 the resonance of
    // 0.8. In the last entry both parts move while the sum returns to 0.7, so the two changes
    // cancel out.
    const Change changes[] = {
        { "cutoff", 0.3f, vost::destinationNone, 0.0 },
        { "res", 0.8f, vost::destinationNone, 0.0 },
        { "mode", 0.6f, vost::destinationNone, 0.0 },
        { nullptr, 0.0f, vost::destinationFilterCutoff, -0.4 },
        { nullptr, 0.0f, vost::destinationFilterMulti, 0.5 },
        { nullptr, 0.0f, vost::destinationFilterResonance, 0.6 },
        { "cutoff", 0.9f, vost::destinationFilterCutoff, -0.2 },
    };
    for (const float fourPole : { 0.0f, 1.0f })
        for (const Change& change : changes)
        {
            // Built anew for every change, so no setting or filter state carries over. The filters
            // come last and are destroyed first, before the matrices they point to.
            vost::test::ParameterTreeHost host;
            vost::MidiControllerMap controllers;
            vost::ModulationMatrix restingMatrix, freshMatrix;
            Filter resting, fresh;
            resting.matrix = &restingMatrix;
            fresh.matrix = &freshMatrix;
            resting.init_parameters(&host.tree, controllers, "FLT1");
            fresh.init_parameters(&host.tree, controllers, "FLT1");
            host.finishCreation();
            host.setPlainValue("FLT1 4pole", fourPole);
            host.setPlainValue("FLT1 cutoff", 0.7f);
            host.setPlainValue("FLT1 res", 0.2f);
            host.setPlainValue("FLT1 mode", 0.1f);

            // Silence keeps the states at 0, so only the coefficients can differ.
            resting.prepare(64, 48000.0);
            std::vector<float> silence(128, 0.0f);
            // 384 samples are six glide lengths of 64, so every glide has ended and the filter is
            // at rest before the change arrives.
            for (int block = 0; block < 3; ++block)
                resting.process(silence.data(), silence.data(), 128);
            if (change.parameter != nullptr)
                host.setPlainValue(juce::String("FLT1 ") + change.parameter, change.value);
            if (change.destination != vost::destinationNone)
                restingMatrix.destinationValues[static_cast<std::size_t>(change.destination)] = change.amount;
            // Four glide lengths for the changed filter to move and come to rest again. If it
            // overlooked the change, it would keep its old coefficients and differ in the
            // comparison below.
            for (int block = 0; block < 2; ++block)
                resting.process(silence.data(), silence.data(), 128);

            // The tree is shared, so changed settings reach both filters, but each has its own
            // matrix and the amounts must be copied. Preparing only afterwards lets the fresh
            // filter start on the final values without a glide.
            freshMatrix.destinationValues = restingMatrix.destinationValues;
            fresh.prepare(64, 48000.0);
            auto heard = sine(300.0, 48000.0, 256, 0.8f);
            auto expected = heard;
            resting.process(heard.data(), heard.data(), 256);
            fresh.process(expected.data(), expected.data(), 256);
            for (std::size_t i = 0; i < heard.size(); ++i)
                ASSERT_EQ(heard[i], expected[i]) << (change.parameter != nullptr ? change.parameter : "amount") << " "
                                                 << change.destination << " 4pole " << fourPole << " sample " << i;
        }
}

// Filtering several voices side by side gives every voice exactly what its
// filter gives alone, in each structure, with each voice's own modulation
// gliding and holding.
// Voice counts: one, several in a group of lanes with lanes to spare, and
// more than one group; with some voices gliding in every round, or all
// holding after the first (the filters at rest take their own path), or
// only the first group's gliding; blocks that are not a whole number of
// four samples, shorter and longer than the stretch the resting filters
// take at a time.
struct TogetherCase
{
    const char* name;
    float fourPole;
    float bandpass;
    int voices;
    bool allHold = false;
    int block = 96;
    // Has an effect only while allHold is false.
    int glidingVoices = -1; // after the first round, only voices below this glide (-1: the even ones)
};

class FilterTogether : public ::testing::TestWithParam<TogetherCase>
{
};

TEST_P(FilterTogether, EveryVoiceSoundsAsItsFilterAlone)
{
    const int voices = GetParam().voices;
    const int block = GetParam().block;
    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    struct Voice
    {
        // One matrix for both filters of a voice, so that they see the same amounts at the same
        // moment and only the way of processing differs.
        vost::ModulationMatrix matrix;
        Filter together, alone;
    };
    // Voices are held by pointer so that they stay in place while the bank grows: the filters
    // point to the matrix beside them and were initialised with the tree.
    std::vector<std::unique_ptr<Voice>> bank;
    for (int k = 0; k < voices; ++k)
    {
        bank.push_back(std::make_unique<Voice>());
        for (Filter* f : { &bank.back()->together, &bank.back()->alone })
        {
            f->matrix = &bank.back()->matrix;
            f->init_parameters(&host.tree, controllers, "FLT1");
        }
    }
    host.finishCreation();
    host.setPlainValue("FLT1 4pole", GetParam().fourPole);
    host.setPlainValue("FLT1 bp", GetParam().bandpass);
    host.setPlainValue("FLT1 cutoff", 0.55f);
    host.setPlainValue("FLT1 res", 0.9f);
    // The glide length equals the block, so every glide started in a round ends with that round,
    // and a voice that is not changed afterwards holds still from the next one on.
    for (auto& voice : bank)
        for (Filter* f : { &voice->together, &voice->alone })
            f->prepare(block, 48000.0);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Filter states carry over from round to round, so even a tiny difference in one round would
    // surface in later ones.
    for (int round = 0; round < 12; ++round)
    {
        // Sized before the loop, because the addresses of the samples are collected while it runs
        // and must stay valid until processTogether().
        std::vector<std::vector<float>> together(voices), alone(voices);
        std::vector<Filter*> filters;
        std::vector<float*> buffers;
        for (int k = 0; k < voices; ++k)
        {
            auto& voice = *bank[static_cast<std::size_t>(k)];
            // After the first round the other voices (or all) hold their modulation (no glide).
            const int gliding = GetParam().glidingVoices;
            // The first round gives every voice its own amounts. Later ones change the even
            // voices, those below glidingVoices, or none, so gliding and holding voices can meet
            // in one call.
            if ((!GetParam().allHold && (gliding < 0 ? k % 2 == 0 : k < gliding)) || round == 0)
            {
                // The cutoff moves within 0.55 +/- 0.4 and so stays inside its range, while the
                // resonance of 0.9 +/- 0.2 can exceed 1 and brings in the limit as well.
                voice.matrix.destinationValues[vost::destinationFilterCutoff] = 0.4 * unit(random);
                voice.matrix.destinationValues[vost::destinationFilterResonance] = 0.2 * unit(random);
                voice.matrix.destinationValues[vost::destinationFilterMulti] = 0.5 + 0.5 * unit(random);
            }
            together[static_cast<std::size_t>(k)] = sine(110.0 * (k + 1), 48000.0, block, 0.8f);
            for (auto& x : together[static_cast<std::size_t>(k)])
                x += 0.1f * unit(random);
            // Copied after the noise is added, so both filters get the identical input; each then
            // works on its own buffer in place.
            alone[static_cast<std::size_t>(k)] = together[static_cast<std::size_t>(k)];
            voice.alone.process(alone[static_cast<std::size_t>(k)].data(), alone[static_cast<std::size_t>(k)].data(), block);
            filters.push_back(&voice.together);
            buffers.push_back(together[static_cast<std::size_t>(k)].data());
        }
        Filter::processTogether(filters.data(), buffers.data(), voices, block);
        // Compares whole blocks exactly, without tolerance: a voice must not sound different
        // because of how many others play beside it.
        for (int k = 0; k < voices; ++k)
            ASSERT_EQ(together[static_cast<std::size_t>(k)], alone[static_cast<std::size_t>(k)]) << "voice " << k << ", round " << round;
    }
}

// The values after the voice count are allHold, block and glidingVoices, in that order. Odd blocks
// leave a remainder after groups of four samples: 301 leaves 1, 71 leaves 3, 45 leaves 1, and 3 is
// less than one group. The last entry lets voices 0 to 7 of 14 glide while the other six hold, so
// allHold has to be false there. The names become part of the test names, so they must be unique
// and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Structures, FilterTogether,
                         ::testing::Values(TogetherCase { "TwoPole", 0.0f, 0.0f, 5 }, TogetherCase { "TwoPoleBandpass", 0.0f, 1.0f, 5 },
                                           TogetherCase { "Ladder", 1.0f, 0.0f, 5 }, TogetherCase { "TwoPoleOneVoice", 0.0f, 0.0f, 1 },
                                           TogetherCase { "TwoPoleSixteenVoices", 0.0f, 0.0f, 16 },
                                           TogetherCase { "TwoPoleBandpassElevenVoices", 0.0f, 1.0f, 11 },
                                           TogetherCase { "LadderSixteenVoices", 1.0f, 0.0f, 16 },
                                           TogetherCase { "TwoPoleHeldOneVoice", 0.0f, 0.0f, 1, true },
                                           TogetherCase { "TwoPoleHeldThreeVoices", 0.0f, 0.0f, 3, true },
                                           TogetherCase { "TwoPoleHeldSixteenVoices", 0.0f, 0.0f, 16, true },
                                           TogetherCase { "TwoPoleBandpassHeldElevenVoices", 0.0f, 1.0f, 11, true },
                                           TogetherCase { "TwoPoleHeldSixteenVoicesOddBlock", 0.0f, 0.0f, 16, true, 301 },
                                           TogetherCase { "TwoPoleBandpassHeldSevenVoicesOddBlock", 0.0f, 1.0f, 7, true, 71 },
                                           TogetherCase { "TwoPoleHeldFiveVoicesThreeSamples", 0.0f, 0.0f, 5, true, 3 },
                                           TogetherCase { "TwoPoleFirstGroupGlidesOddBlock", 0.0f, 0.0f, 14, false, 45, 8 }),
                         [](const ::testing::TestParamInfo<TogetherCase>& structure) { return std::string(structure.param.name); });

} // namespace
