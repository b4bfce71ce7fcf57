/*
 * Checks how parameter changes reach sixteen modulation matrices that share one parameter tree.
 * Each matrix registers in SetUp, so a value set through the host is followed by all of them, and
 * the tests read back routes, levels or rates. "MM row" has to be set before the route parameters,
 * because these act on the row selected at that moment. Further tests cover the timing of the
 * random source, changes made while a matrix's lock is held, and passes that must not allocate.
 */
#include "synth/modulation/ModulationMatrix.h"

#include "synth/params/MidiControllerMap.h"
#include "tests/synth/modulation/AllocationFree.h"
#include "tests/support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vost
{
// Holds a matrix's lock as the message thread does while it copies or swaps rows.
struct ModulationMatrixTestAccess
{
    // Returned by reference, so the test takes the very lock the matrix uses.
    static juce::SpinLock& lock(ModulationMatrix& matrix) { return matrix.lock; }
};
} // namespace vost

namespace
{

using vost::ModulationMatrix;

// Sixteen voices' matrices on one parameter tree, as the voice bank sets them up.
class MatrixParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All sixteen register the same names before the tree is finished. The test of the
        // parameter list shows that this makes 23 parameters, not 23 per matrix.
        for (auto& matrix : matrices)
        {
            matrix = std::make_unique<ModulationMatrix>();
            matrix->init_parameters(&host.tree, controllers, "MM");
            matrix->prepare(512, 48000.0);
        }
        host.finishCreation();
    }

    void set(const juce::String& id, float value) { host.setPlainValue(id, value); }

    void setText(const juce::String& id, const juce::String& text)
    {
        auto& parameter = host.parameter(id);
        parameter.setValueNotifyingHost(parameter.getValueForText(text));
    }

    // Runs both passes, since each evaluates its own share of the destinations. With the default
    // routes the result is the envelope's table entry times the velocity's, each scaled by its
    // route's intensity.
    double vcaLevel(ModulationMatrix& matrix, double envelope, double velocity)
    {
        matrix.sourceValues[vost::sourceEg1] = envelope;
        matrix.sourceValues[vost::sourceVelocity] = velocity;
        matrix.process(0);
        matrix.process(1);
        return matrix.destinationValues[vost::destinationVcaLevel];
    }

    // Passes until the random source changed its value count times.
    int passesForChanges(ModulationMatrix& matrix, int count)
    {
        matrix.restartRandom();
        double last = matrix.sourceValues[vost::sourceRandom];
        int passes = 0;
        // The pass that brings the last change is counted too. The limit of ten million ends the
        // loop if the source stops changing, so the test fails instead of hanging.
        for (int changes = 0; changes < count && passes < 10'000'000; ++passes)
        {
            matrix.process(passes % 2);
            if (matrix.sourceValues[vost::sourceRandom] != last)
            {
                last = matrix.sourceValues[vost::sourceRandom];
                ++changes;
            }
        }
        return passes;
    }

    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    std::array<std::unique_ptr<ModulationMatrix>, 16> matrices;
};

TEST_F(MatrixParametersTest, TheFirstMatrixCreatesTheTwentyThreeParametersInOrder)
{
    const juce::StringArray expected { "MM row",        "MM0 enable",      "MM0 destination", "MM0 intensity",
                                       "MM1 enable",    "MM1 destination", "MM1 intensity",   "MM2 enable",
                                       "MM2 destination", "MM2 intensity", "MM3 enable",      "MM3 destination",
                                       "MM3 intensity", "MM4 enable",      "MM4 destination", "MM4 intensity",
                                       "MM0 cc",        "MM1 cc",          "MM2 cc",          "MM3 cc",
                                       "MM freq",       "MM freq sync",    "MM sync" };
    const auto& all = host.getParameters();
    ASSERT_EQ(all.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(dynamic_cast<juce::AudioProcessorParameterWithID*>(all[i])->paramID, expected[i]) << i;

    EXPECT_EQ(host.parameter("MM2 enable").getName(64), "MM2 Enable 2");
    EXPECT_EQ(host.parameter("MM3 cc").getText(host.parameter("MM3 cc").getValue(), 16), "17.00");
    EXPECT_EQ(host.parameter("MM row").getText(host.parameter("MM row").convertTo0to1(21.0f), 16), "21");
    EXPECT_FALSE(host.parameter("MM0 intensity").isAutomatable());
    EXPECT_TRUE(host.parameter("MM freq").isAutomatable());
    EXPECT_EQ(host.parameter("MM0 destination").getText(host.parameter("MM0 destination").convertTo0to1(31.0f), 64),
              "Pitch");
}

TEST_F(MatrixParametersTest, DefaultRowsAreInstalledAsRendered)
{
    for (auto& matrix : matrices)
        EXPECT_EQ(matrix->getSelectedRow(), 1);
    const auto rows = matrices[5]->getModulationSources();
    // These tables are ramps over 128 steps, so entry 64 holds 0.5 and entry 127 holds 127/128.
    // Rows passed through setModulationSources are stretched to 127 steps and end at 126/127
    // instead.
    EXPECT_EQ(rows[vost::sourceModWheel].table[64], 64.0f / 128.0f);
    EXPECT_EQ(rows[vost::sourceModWheel].curve.front().lengthSamples, 128.0f);
    EXPECT_EQ(rows[vost::sourceSlide].table[19], 0.0f);
    // The ramp starts at entry 20 and takes 88 steps, so entry 64 is 44 steps in.
    EXPECT_NEAR(rows[vost::sourceSlide].table[64], 44.0f / 88.0f, 1e-6f);
    EXPECT_TRUE(rows[vost::sourceOtherController].curve.empty());
    EXPECT_NEAR(vcaLevel(*matrices[5], 1.0, 1.0), (127.0 / 128.0) * (127.0 / 128.0), 1e-6);
}

TEST_F(MatrixParametersTest, RowSelectsWhichRoutesTheRouteParametersChangeInEveryVoice)
{
    const double full = vcaLevel(*matrices[0], 1.0, 1.0);
    set("MM row", 4.0f); // "EG 1": one route, to VCA Lev
    set("MM0 intensity", 0.5f);
    for (auto& matrix : matrices)
        EXPECT_NEAR(vcaLevel(*matrix, 1.0, 1.0), full * 0.5, 1e-6);

    set("MM1 intensity", 0.9f); // row 4 has no second route
    set("MM0 destination", 31.0f); // carried for the editor only
    EXPECT_NEAR(vcaLevel(*matrices[3], 1.0, 1.0), full * 0.5, 1e-6);
    const auto routes = matrices[3]->getModulationSources()[vost::sourceEg1].destinations;
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].destination, vost::destinationVcaLevel);
    EXPECT_EQ(routes[0].intensity, 0.5);

    set("MM0 enable", 0.0f);
    // With the envelope route off, velocity has a sum of 0 to multiply, so the level is exactly 0.
    EXPECT_EQ(vcaLevel(*matrices[9], 1.0, 1.0), 0.0);
    set("MM0 enable", 1.0f);

    set("MM row", 10.0f); // "VEL": the intensity of the velocity route
    set("MM0 intensity", 0.25f);
    // Row 4 keeps its 0.5 after row 10 is selected, and velocity multiplies, so an eighth of the
    // full level is left.
    EXPECT_NEAR(vcaLevel(*matrices[15], 1.0, 1.0), full * 0.5 * 0.25, 1e-6);

    // Called directly, with values that are not valid rows: 22.9 gives row 22, not 23, and a
    // negative value gives row 0.
    matrices[0]->parameterChanged("MM row", 22.9f);
    EXPECT_EQ(matrices[0]->getSelectedRow(), 22);
    matrices[0]->parameterChanged("MM row", -3.0f);
    EXPECT_EQ(matrices[0]->getSelectedRow(), 0);
}

TEST_F(MatrixParametersTest, RouteChangesOffTheMessageThreadNeverWaitAndAreCompletedLater)
{
    set("MM row", 4.0f); // "EG 1": one route, to VCA Lev
    auto& matrix = *matrices[0];
    auto& lock = vost::ModulationMatrixTestAccess::lock(matrix);
    const auto route = [&matrix] { return matrix.getModulationSources()[vost::sourceEg1].destinations.at(0); };

    // A host thread changes the route while the lock is taken; then the
    // next pass (or, second round, the message thread's next edit) finishes it.
    for (const bool byMessageThread : { false, true })
    {
        // The second round uses other values than the first, so a result left over from round one
        // cannot pass for the new one.
        const float intensity = byMessageThread ? -0.25f : 0.5f;
        lock.enter();
        std::atomic<bool> returned { false };
        std::thread host([&] {
            set("MM0 intensity", intensity);
            set("MM0 enable", byMessageThread ? 1.0f : 0.0f);
            returned = true;
        });
        for (int wait = 0; wait < 100 && !returned; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Sampled before the release, because afterwards even a thread that had waited could
        // return. The release must also come before join, or such a thread would deadlock the
        // test.
        const bool returnedWhileHeld = returned;
        lock.exit();
        host.join();
        EXPECT_TRUE(returnedWhileHeld) << "the host thread waited for the lock";

        // Setting the curve to what it already is alters nothing by itself; it stands for an edit
        // on the message thread that has to pick up the waiting change.
        if (byMessageThread)
            matrix.setTransformCurve(vost::sourceEg1, matrix.getTransformCurve(vost::sourceEg1));
        else
            matrix.process(0);
        EXPECT_EQ(route().intensity, intensity);
        EXPECT_EQ(route().enabled, byMessageThread);
        // Nobody held the lock of matrix 7, so the delayed change must end in the same state as
        // one made at once.
        EXPECT_EQ(route().intensity, matrices[7]->getModulationSources()[vost::sourceEg1].destinations.at(0).intensity);
    }
}

TEST_F(MatrixParametersTest, RouteEditsFollowReplacedRows)
{
    auto rows = ModulationMatrix::makeDefaultSources();
    // Inserting in front moves the VCA route from index 0 to 1, and so from the MM0 parameters to
    // the MM1 ones.
    rows[vost::sourceEg1].destinations.insert(rows[vost::sourceEg1].destinations.begin(),
                                              { vost::destinationMorphVectorX, 1.0, true, true });
    for (auto& matrix : matrices)
        matrix->setModulationSources(rows);
    set("MM row", 4.0f);
    set("MM1 intensity", 0.5f); // now the VCA route is the second one
    auto& matrix = *matrices[2];
    matrix.sourceValues[vost::sourceEg1] = 1.0;
    matrix.sourceValues[vost::sourceVelocity] = 1.0;
    matrix.process(0);
    matrix.process(1);
    // A source at 1 reads entry 127, which holds 126/127 after the stretch. Velocity has no route
    // to the morph destination, so that one is not scaled.
    EXPECT_NEAR(matrix.destinationValues[vost::destinationVcaLevel], 0.5 * (126.0 / 127.0) * (126.0 / 127.0), 1e-6);
    EXPECT_NEAR(matrix.destinationValues[vost::destinationMorphVectorX], 126.0 / 127.0, 1e-6);
}

TEST_F(MatrixParametersTest, RandomSourceRunsAtTheRateOrTheTempoDivision)
{
    // Two passes per sample: the value changes every sampleRate / (2 rate)
    // samples, i.e. every sampleRate / rate passes.
    auto& matrix = *matrices[0];
    EXPECT_NEAR(matrix.getRandomRate(), 1.028084, 1e-5) << "MM freq 0.5";
    // 48000 / 1.028084 is about 46688.8, so each value lasts 46689 passes and three changes take
    // 140067. The interval is odd, so a change can fall in either pass.
    EXPECT_EQ(passesForChanges(matrix, 3), 3 * static_cast<int>(std::ceil(48000.0 / 1.028084)));

    setText("MM freq", "100.00");
    EXPECT_NEAR(host.getPlainValue("MM freq"), 1.0f, 0.01f);
    setText("MM freq", "1.03");
    EXPECT_NEAR(host.getPlainValue("MM freq"), 0.5f, 0.01f);

    setText("MM freq sync", "1/4");
    set("MM sync", 1.0f);
    for (auto& voice : matrices)
        voice->setBpm(120.0);
    // 120 bpm is 2 quarters per second, and 48000 / 2 gives the 24000 passes per change.
    EXPECT_DOUBLE_EQ(matrix.getRandomRate(), 2.0);
    EXPECT_EQ(passesForChanges(matrix, 4), 4 * 24000) << "every 12000 samples at 48 kHz";

    setText("MM freq sync", "1/4.");
    EXPECT_NEAR(matrix.getRandomRate(), 2.0 / 1.5, 1e-12) << "a dotted quarter lasts 1.5 beats";
    EXPECT_LE(std::abs(matrix.sourceValues[vost::sourceRandom]), 1.0);
}

TEST_F(MatrixParametersTest, EvaluationAndParameterChangesNeverAllocate)
{
    auto& matrix = *matrices[1];
    matrix.setTransformCurve(vost::sourceEg1, { { 0.0f, 1.0f, 3.0f, 10.0f } });
    // Building a juce::String from a literal allocates, so the names are made before the measured
    // part, as is the curve.
    const juce::String row("MM row"), intensity("MM0 intensity"), enable("MM0 enable"), freq("MM freq");
    const bool allocated = vost::test::allocatesDuring([&] {
        for (int i = 0; i < 1000; ++i)
        {
            matrix.sourceValues[vost::sourceEg1] = 0.001 * i;
            matrix.process(i % 2);
        }
        matrix.setBpm(133.0);
        // A host that applies parameters on the audio thread.
        matrix.parameterChanged(row, 4.0f);
        matrix.parameterChanged(intensity, 0.3f);
        matrix.parameterChanged(enable, 0.0f);
        matrix.parameterChanged(freq, 0.7f);
        matrix.process(0);
        matrix.resetValues();
        matrix.restartRandom();
    });
    EXPECT_FALSE(allocated);
}

} // namespace
