/*
 * Checks the arithmetic that takes source values through tables and routes to destination values.
 * A test writes sourceValues, runs pass 0 and pass 1, and reads destinationValues. Most sources
 * pick an entry of their row's table, which a route multiplies by its intensity and adds to the
 * destination; the velocity row multiplies the sum so far instead. The fixture installs its rows
 * through setModulationSources, which stretches their curves to 127 steps, and the expected values
 * in k / 127 rest on that. The last test compares step with a matrix made to start afresh at every
 * pass.
 */
#include "synth/modulation/ModulationMatrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using vost::ModulationMatrix;
using Curve = vost::MultiSegmentEnvelopeGenerator::Curve;

class MatrixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        matrix.prepare(512, 48000.0);
        // The default rows come with ramps over 128 steps. Passing them through this call renders
        // them again over 127, so entry 1 becomes 1/127 instead of 1/128.
        matrix.setModulationSources(ModulationMatrix::makeDefaultSources());
    }

    // Rows with no routes at all and the default curves, to add routes to.
    static ModulationMatrix::SourceRows emptyRoutes()
    {
        auto rows = ModulationMatrix::makeDefaultSources();
        for (auto& row : rows)
            row.destinations.clear();
        return rows;
    }

    // Pass 0 writes the destinations of the LFOs and envelopes, pass 1 the others, so both are
    // needed to bring all destinations up to date.
    void evaluate()
    {
        matrix.process(0);
        matrix.process(1);
    }

    double destination(vost::Destinations d) const { return matrix.destinationValues[d]; }

    ModulationMatrix matrix;
};

TEST_F(MatrixTest, DefaultVcaLevelIsTheFirstEnvelopeScaledByVelocity)
{
    matrix.sourceValues[vost::sourceEg1] = 0.6;
    matrix.sourceValues[vost::sourceVelocity] = 0.8;
    evaluate();
    const auto rows = matrix.getModulationSources();
    // The index is worked out in float and cut to a whole number: 0.6 * 127 = 76.2 reads entry 76,
    // and 0.8 * 127 = 101.6 reads entry 101. The level is therefore about 0.476, which is why the
    // comparison with 0.6 * 0.8 needs a wide tolerance.
    const double expected = static_cast<double>(rows[vost::sourceEg1].table[static_cast<int>(0.6f * 127.0f)])
                          * rows[vost::sourceVelocity].table[static_cast<int>(0.8f * 127.0f)];
    EXPECT_NEAR(destination(vost::destinationVcaLevel), expected, 1e-12);
    EXPECT_NEAR(destination(vost::destinationVcaLevel), 0.6 * 0.8, 0.02);

    auto withoutEnvelope = rows;
    withoutEnvelope[vost::sourceEg1].destinations[0].enabled = false;
    matrix.setModulationSources(withoutEnvelope);
    evaluate();
    EXPECT_EQ(destination(vost::destinationVcaLevel), 0.0) << "velocity alone scales nothing";
}

TEST_F(MatrixTest, EverySingleContributionSaturatesSoRouteOrderDecidesTheSum)
{
    auto rows = emptyRoutes();
    // The sum is limited after each route: 0.8, then 1.6 cut to 1, then 1 - 0.5 = 0.5. A limit
    // applied once at the end would give 1.1 cut to 1, and so would the order -0.5, 0.8, 0.8.
    for (const double intensity : { 0.8, 0.8, -0.5 })
        rows[vost::sourcePitchBend].destinations.push_back({ vost::destinationMorphVectorY, intensity, true, true });
    matrix.setModulationSources(rows);
    matrix.sourceValues[vost::sourcePitchBend] = 1.0;
    evaluate();
    EXPECT_NEAR(destination(vost::destinationMorphVectorY), 0.5, 1e-12);
}

TEST_F(MatrixTest, PitchIsSummedInSemitonesWithoutLimit)
{
    struct Case
    {
        vost::Sources source;
        double value;
        double intensity;
        double expectedPitch;
    };
    // The bend is multiplied by the intensity alone. An LFO's entry is first turned into -1 to 1
    // and then counts 12 semitones per unit of intensity, so entry 0 at intensity 3 gives -1 * 3 *
    // 12 = -36.
    const Case cases[] = {
        { vost::sourcePitchBend, -2.0, 0.5, -1.0 }, // the bend is already in semitones
        { vost::sourcePitchBend, 48.0, 1.0, 48.0 },
        { vost::sourceLfo1, -1.0, 1.0, -12.0 },     // the LFO's lowest point reads entry 0
        { vost::sourceLfo1, -1.0, 3.0, -36.0 },
    };
    for (const auto& c : cases)
    {
        // Rows are rebuilt for each case, so a single route is active and the sum is that route's
        // contribution alone.
        auto rows = emptyRoutes();
        rows[c.source].destinations.push_back({ vost::destinationPitch, c.intensity, true, true });
        matrix.setModulationSources(rows);
        matrix.sourceValues[c.source] = c.value;
        evaluate();
        EXPECT_NEAR(destination(vost::destinationPitch), c.expectedPitch, 1e-12)
            << "source " << c.source << " value " << c.value;
        matrix.sourceValues[c.source] = 0.0;
    }
}

TEST_F(MatrixTest, BendIntoAnotherDestinationIsLimited)
{
    auto rows = emptyRoutes();
    rows[vost::sourcePitchBend].destinations.push_back({ vost::destinationMorphVectorY, 1.0, true, true });
    matrix.setModulationSources(rows);
    matrix.sourceValues[vost::sourcePitchBend] = -2.0;
    evaluate();
    // The value that moves the pitch by two semitones is cut to -1 here, because the limit on a
    // sum is lifted for pitch and not for this destination.
    EXPECT_EQ(destination(vost::destinationMorphVectorY), -1.0);
}

TEST_F(MatrixTest, SourcesReadTheirTableAtTheirOwnIndex)
{
    // With the stretched default curve, entry k holds k / 127 (entry 127
    // repeats entry 126).
    struct Case
    {
        vost::Sources source;
        double value;
        int expectedEntry;
    };
    // Notes read three entries above their number: 60 reads 63, -5 counts as 0 and reads 3, and
    // 124 and 127 both end at entry 127, which holds the same as 126. An LFO is moved from -1 to 1
    // into 0 to 1 first, so 0 lands at 63.5 and reads entry 63. A random value below 0 is held at
    // entry 0.
    const Case cases[] = {
        { vost::sourceNote, 60.0, 63 },  { vost::sourceNote, 124.0, 126 }, { vost::sourceNote, 127.0, 126 },
        { vost::sourceNote, -5.0, 3 },   { vost::sourceLfo2, 1.0, 126 },   { vost::sourceLfo2, 0.0, 63 },
        { vost::sourceModWheel, 0.5, 63 }, { vost::sourceVolume, 0.0, 0 }, { vost::sourceRandom, -0.7, 0 },
    };
    for (const auto& c : cases)
    {
        auto rows = emptyRoutes();
        rows[c.source].destinations.push_back({ vost::destinationMorphVectorX, 1.0, true, true });
        matrix.setModulationSources(rows);
        const double saved = matrix.sourceValues[c.source];
        matrix.sourceValues[c.source] = c.value;
        matrix.process(0);
        matrix.process(1);
        double expected = c.expectedEntry / 127.0;
        // The LFOs stand first in the order of sources, so one comparison finds them. Entry 63
        // then reads back as 2 * 63/127 - 1, just below 0, and not as exactly 0.
        if (c.source <= vost::sourceLfo4)
            expected = 2.0 * expected - 1.0; // LFO rows read back bipolar
        EXPECT_NEAR(destination(vost::destinationMorphVectorX), expected, 1e-6)
            << "source " << c.source << " value " << c.value;
        matrix.sourceValues[c.source] = saved;
    }
}

TEST_F(MatrixTest, PanReadsTheTableBipolar)
{
    auto rows = emptyRoutes();
    rows[vost::sourceModWheel].destinations.push_back({ vost::destinationVcaPan, 1.0, true, true });
    matrix.setModulationSources(rows);
    matrix.sourceValues[vost::sourceModWheel] = 0.0;
    evaluate();
    // Entry 0 holds 0 and is read as 2 * 0 - 1 = -1, so a wheel at rest pans fully to one side and
    // the centre lies at half the table.
    EXPECT_NEAR(destination(vost::destinationVcaPan), -1.0, 1e-12);
}

TEST_F(MatrixTest, VelocityScalesOnlyWhatEarlierRowsRouted)
{
    auto rows = emptyRoutes();
    rows[vost::sourcePitchBend].destinations.clear();
    rows[vost::sourceEg1].destinations.push_back({ vost::destinationFilterCutoff, 1.0, true, true });
    rows[vost::sourceVelocity].destinations.push_back({ vost::destinationFilterCutoff, 1.0, true, true });
    rows[vost::sourceModWheel].destinations.push_back({ vost::destinationFilterCutoff, 0.25, true, true });
    matrix.setModulationSources(rows);
    matrix.sourceValues[vost::sourceEg1] = 1.0;      // entry 127: 126/127
    matrix.sourceValues[vost::sourceVelocity] = 0.5; // entry 63: 63/127
    matrix.sourceValues[vost::sourceModWheel] = 1.0;
    evaluate();
    // Rows are evaluated in source order. The envelope leaves 0.992, velocity scales that to
    // 0.492, and the mod wheel, whose row comes later, adds its 0.248 unscaled for a total of
    // 0.740. If velocity scaled the wheel too, the result would be 0.615.
    const double expected = (126.0 / 127.0) * (63.0 / 127.0) + 0.25 * (126.0 / 127.0);
    EXPECT_NEAR(destination(vost::destinationFilterCutoff), expected, 1e-6);
}

TEST_F(MatrixTest, FirstPassFeedsTheLfosAndEnvelopesAndTheSecondTheRest)
{
    auto rows = emptyRoutes();
    rows[vost::sourceModWheel].destinations.push_back({ vost::destinationEg1Attack, 1.0, true, true });
    rows[vost::sourceModWheel].destinations.push_back({ vost::destinationMorphVectorX, 1.0, true, true });
    // This route and the two after it, to 63 and -4, must leave no trace: the sums checked below
    // come out as if they were absent.
    rows[vost::sourceModWheel].destinations.push_back({ vost::destinationNone, 1.0, true, true });
    rows[vost::sourceModWheel].destinations.push_back({ 63, 1.0, true, true });
    rows[vost::sourceModWheel].destinations.push_back({ -4, 1.0, true, true });
    matrix.setModulationSources(rows);
    matrix.sourceValues[vost::sourceModWheel] = 1.0;

    matrix.process(0);
    EXPECT_NEAR(destination(vost::destinationEg1Attack), 126.0 / 127.0, 1e-6);
    EXPECT_EQ(destination(vost::destinationMorphVectorX), 0.0);

    // The source changes between the passes, which shows that pass 1 uses the value of its own
    // time while the attack keeps what pass 0 computed from the old one.
    matrix.sourceValues[vost::sourceModWheel] = 0.5;
    matrix.process(1);
    EXPECT_NEAR(destination(vost::destinationMorphVectorX), 63.0 / 127.0, 1e-6);
    EXPECT_NEAR(destination(vost::destinationEg1Attack), 126.0 / 127.0, 1e-6) << "pass 1 leaves pass 0's results";
    EXPECT_EQ(destination(vost::destinationNone), 0.0);

    // Adding to the old 126/127 would run into the limit of 1; starting from 0 gives 63/127.
    matrix.process(0);
    EXPECT_NEAR(destination(vost::destinationEg1Attack), 63.0 / 127.0, 1e-6) << "each pass sums from 0";

    rows[vost::sourceModWheel].destinations.clear();
    // With no route left to write them, these destinations still have to be cleared, or their last
    // sums would stay in force.
    matrix.setModulationSources(rows);
    evaluate();
    EXPECT_EQ(destination(vost::destinationEg1Attack), 0.0) << "a removed route modulates nothing";
    EXPECT_EQ(destination(vost::destinationMorphVectorX), 0.0);
}

TEST_F(MatrixTest, TransformCurvesAreStretchedTo127Steps)
{
    struct Case
    {
        const char* name;
        Curve given;
        std::vector<float> expectedLengths;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Lengths are scaled and cut to whole steps, and the last segment takes what is left: 20, 88
    // and 20 add up to 128, so 20 * 127/128 = 19.8 gives 19, 88 gives 87, and 127 - 19 - 87 leaves
    // 21. A single segment takes all 127 steps whatever its length. Lengths of 0.5 and 0.4 hold no
    // whole step, so they count as 0.
    const Case cases[] = {
        { "three segments", { { 0, 0, 0, 20 }, { 0, 1, 0, 88 }, { 1, 1, 0, 20 } }, { 19, 87, 21 } },
        { "one segment of any length", { { 0, 1, 0, 500 } }, { 127 } },
        { "one segment of no length", { { 0, 1, 0, 0 } }, { 127 } },
        { "empty: the default", {}, { 127 } },
        { "not a number: the default", { { 0, nan, 0, 10 } }, { 127 } },
        { "lengths adding up to 0: the default", { { 0, 1, 0, 0.5f }, { 1, 0, 0, 0.4f } }, { 127 } },
    };
    for (const auto& c : cases)
    {
        // An unusable curve is not refused, as the LFO does, but replaced by the default one. The
        // row therefore has a finite table after every case.
        matrix.setTransformCurve(vost::sourceCc15, c.given);
        const auto stored = matrix.getTransformCurve(vost::sourceCc15);
        ASSERT_EQ(stored.size(), c.expectedLengths.size()) << c.name;
        for (std::size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(stored[i].lengthSamples, c.expectedLengths[i]) << c.name << " segment " << i;
        const auto rows = matrix.getModulationSources();
        for (const float entry : rows[vost::sourceCc15].table)
            ASSERT_TRUE(std::isfinite(entry)) << c.name;
    }
    EXPECT_EQ(matrix.getTransformCurve(vost::sourceCc15).front().finalValue, 1.0f) << "the default curve rises";
    EXPECT_TRUE(matrix.getTransformCurve(24).empty());
    matrix.setTransformCurve(-1, {}); // ignored, no crash
}

TEST_F(MatrixTest, NewTransformCurveShapesTheNextPass)
{
    auto rows = emptyRoutes();
    rows[vost::sourceModWheel].destinations.push_back({ vost::destinationMorphVectorX, 1.0, true, true });
    matrix.setModulationSources(rows);
    matrix.sourceValues[vost::sourceModWheel] = 0.0;
    evaluate();
    EXPECT_EQ(destination(vost::destinationMorphVectorX), 0.0);

    // The source stays at 0 and goes on reading entry 0, so a matrix that looked just for a
    // changed entry would keep the old sum. The new table holds 1 there, and that has to arrive at
    // the next evaluation.
    matrix.setTransformCurve(vost::sourceModWheel, { { 1.0f, 0.0f, 0.0f, 10.0f } }); // inverted
    evaluate();
    EXPECT_EQ(destination(vost::destinationMorphVectorX), 1.0);
}

TEST_F(MatrixTest, RouteWithAnIntensityThatIsNotFiniteIsDisabled)
{
    auto rows = emptyRoutes();
    rows[vost::sourceModWheel].destinations.push_back(
        { vost::destinationMorphVectorX, std::numeric_limits<double>::infinity(), true, true });
    rows[vost::sourceModWheel].destinations.push_back({ vost::destinationMorphVectorY, 0.5, true, true });
    matrix.setModulationSources(rows);
    const auto stored = matrix.getModulationSources()[vost::sourceModWheel].destinations;
    // The route is disabled but stays in the list, so the routes behind it keep their index.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored[0].enabled);
    EXPECT_EQ(stored[0].intensity, 0.0);
    matrix.sourceValues[vost::sourceModWheel] = 1.0;
    evaluate();
    EXPECT_EQ(destination(vost::destinationMorphVectorX), 0.0);
    EXPECT_NEAR(destination(vost::destinationMorphVectorY), 0.5 * 126.0 / 127.0, 1e-6);
}

TEST_F(MatrixTest, ExtremeSourceValuesStayInsideTheTablesAndLimits)
{
    auto rows = emptyRoutes();
    // Every row feeds the same destination, so one value that is not finite in any of them would
    // spoil the sum.
    for (int source = 0; source < vost::numSources; ++source)
        rows[static_cast<std::size_t>(source)].destinations.push_back({ vost::destinationChorusMix, 1.0, true, true });
    matrix.setModulationSources(rows);
    // Converting a NaN or 1e300 to int is undefined in C++, so these values have to be brought
    // into the table's range before they become an index.
    const double extremes[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), 1e300, -1e300 };
    for (const double value : extremes)
    {
        // The bend is left out because it reads no table.
        for (int source = 0; source < vost::numSources; ++source)
            if (source != vost::sourcePitchBend)
                matrix.sourceValues[static_cast<std::size_t>(source)] = value;
        evaluate();
        for (const double d : matrix.destinationValues)
        {
            ASSERT_TRUE(std::isfinite(d)) << value;
            ASSERT_LE(std::abs(d), 1.0) << value;
        }
    }
}

TEST_F(MatrixTest, ResetPutsTheBendBackToNoBend)
{
    ModulationMatrix fresh;
    EXPECT_EQ(fresh.sourceValues[vost::sourcePitchBend], 0.0);
    // Both values are moved off their start, so the checks show which of the two resetValues
    // touches.
    matrix.sourceValues[vost::sourcePitchBend] = 2.0;
    matrix.sourceValues[vost::sourceOtherController] = 0.3;
    matrix.resetValues();
    EXPECT_EQ(matrix.sourceValues[vost::sourcePitchBend], 0.0);
    EXPECT_EQ(matrix.sourceValues[vost::sourceOtherController], 0.3) << "the unnamed slot keeps its value";
}

// Stepped pass after pass within blocks, a matrix evaluates again only the
// sums whose rows read another entry of their tables; what it leaves must
// equal a matrix that looks every row up and evaluates every sum afresh at
// every pass. The rows
// move by small steps inside an entry, across entries, between entries that
// hold the same value (a stepped curve), through -0 and not-a-number, and
// the held rows change between blocks. Each pass says whether it changed a
// destination.
TEST(MatrixSteps, EqualEveryPassEvaluatedAfresh)
{
    auto rows = ModulationMatrix::makeDefaultSources();
    const auto route = [&rows](vost::Sources source, vost::Destinations destination, double intensity) {
        rows[source].destinations.push_back({ destination, intensity, true, true });
    };
    // The attack, pan and cutoff sums each mix two of these sources, one of which can move while
    // the other stands still. A new entry in one row then means that the whole sum has to be
    // formed again, including the part that did not move. The attack and LFO2 rate belong to pass
    // 0, the pan and cutoff to pass 1.
    route(vost::sourceLfo1, vost::destinationEg1Attack, 0.7);
    route(vost::sourceLfo1, vost::destinationVcaPan, 0.5);
    route(vost::sourceLfo2, vost::destinationEg1Attack, -0.4);
    route(vost::sourceLfo2, vost::destinationFilterCutoff, 0.9);
    route(vost::sourceEg1, vost::destinationLfo2Rate, 0.8);
    route(vost::sourceEg2, vost::destinationVcaPan, 0.3);
    route(vost::sourceModWheel, vost::destinationFilterCutoff, 0.6);
    // Two flat halves: moving to another entry within the same half changes the index but not the
    // value, and the pass must then report no change.
    rows[vost::sourceLfo2].curve = { { 0.2f, 0.2f, 0.0f, 1.0f }, { 0.7f, 0.7f, 0.0f, 1.0f } };
    rows[vost::sourceEg2].curve = { { 0.0f, 1.0f, 3.0f, 1.0f } };

    ModulationMatrix stepped, afresh;
    for (auto* matrix : { &stepped, &afresh })
    {
        matrix->prepare(64, 48000.0);
        matrix->setModulationSources(rows);
    }

    const auto valuesAt = [](int n) {
        std::array<double, 5> v {};
        // The sine moves by at most 0.002 per step, about 0.13 of an entry, so several steps in a
        // row read the same one.
        v[0] = std::sin(0.002 * n);                      // LFO1: mostly inside one entry
        v[1] = (n / 40) % 2 == 0 ? 0.9 : -0.3 + 1e-4 * n; // LFO2: jumps, and creeps
        v[2] = std::min(1.0, 0.003 * (n % 500));          // EG1: ramps
        // Not-a-number comes first at step 0 and then at every 97th step; -0 comes at the other
        // multiples of 7. In between the value creeps by about a twentieth of an entry per step.
        v[3] = n % 97 == 0 ? std::numeric_limits<double>::quiet_NaN() : (n % 7 == 0 ? -0.0 : 0.0004 * (n % 300));
        v[4] = 0.1 * ((n / 128) % 9);                     // mod wheel: held within blocks
        return v;
    };
    // No block is longer than the 64 steps given to prepare. Sixty blocks make 1788 steps, and
    // their uneven lengths put the block starts at different points of the source patterns.
    constexpr std::array<int, 5> lengths { 64, 1, 17, 64, 3 };
    int n = 0;
    for (int block = 0; block < 60; ++block)
    {
        auto values = valuesAt(n);
        // The mod wheel is written before beginBlock and then left alone until the next block. The
        // four sources written in the inner loop are the ones that move from step to step.
        for (auto* matrix : { &stepped, &afresh })
            matrix->sourceValues[vost::sourceModWheel] = values[4];
        stepped.beginBlock();
        for (int i = 0; i < lengths[static_cast<std::size_t>(block) % lengths.size()]; ++i, ++n)
        {
            values = valuesAt(n);
            for (auto* matrix : { &stepped, &afresh })
            {
                matrix->sourceValues[vost::sourceLfo1] = values[0];
                matrix->sourceValues[vost::sourceLfo2] = values[1];
                matrix->sourceValues[vost::sourceEg1] = values[2];
                matrix->sourceValues[vost::sourceEg2] = values[3];
            }
            for (int pass = 0; pass < 2; ++pass)
            {
                // Copied before the step, as the evidence for whether the pass really changed
                // something.
                const auto before = stepped.destinationValues;
                const bool changed = stepped.step(pass);
                // New rows make the matrix forget every lookup and sum (and
                // clear the other pass's destinations).
                afresh.setModulationSources(rows);
                afresh.process(pass);
                // Just the range this pass writes is compared, because installing the rows again
                // has cleared the other range in the fresh matrix.
                const std::size_t first = pass == 0 ? 1 : vost::destinationMorphVectorX;
                const std::size_t last = pass == 0 ? vost::destinationMorphVectorX : vost::numDestinations;
                // Bytes are compared instead of values, since == would call -0 equal to 0 and so
                // miss a difference in sign.
                ASSERT_EQ(std::memcmp(stepped.destinationValues.data() + first, afresh.destinationValues.data() + first,
                                      (last - first) * sizeof(double)),
                          0)
                    << "block " << block << ", step " << n << ", pass " << pass;
                // Here the whole array is compared, so a pass that altered the other pass's
                // destinations without reporting it would be caught as well.
                ASSERT_EQ(changed, std::memcmp(before.data(), stepped.destinationValues.data(), sizeof before) != 0)
                    << "a pass says whether it changed a destination; step " << n;
                ASSERT_EQ(changed, stepped.passChangedDestinations());
            }
        }
    }
}

} // namespace
