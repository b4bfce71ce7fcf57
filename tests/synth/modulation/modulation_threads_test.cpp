// Edits curves, routes and parameters on one thread while another renders a
// voice's modulation, as the editor and the audio thread do. Run under
// ThreadSanitizer by the "threads" label. VESSIK_STRESS_SECONDS lengthens the
// run (default half a second).

#include "synth/params/MidiControllerMap.h"
#include "tests/support/ParameterTreeHost.h"
#include "tests/support/RunLength.h"
#include "tests/synth/modulation/VoiceModulationRig.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{

using Curve = vost::MultiSegmentEnvelopeGenerator::Curve;

double stressSeconds()
{
    return vost::test::secondsFromEnvironment("VESSIK_STRESS_SECONDS", 0.5);
}

// The ranges reach past tidy input on purpose of coverage: values run from -0.5 to 1.5 and lengths
// may be negative. Callers pass a minimum of 3 segments for envelopes and 0 elsewhere, so an empty
// curve is among the inputs there.
Curve randomCurve(std::mt19937& random, int minimumSegments)
{
    std::uniform_int_distribution<int> count(minimumSegments, 6);
    std::uniform_real_distribution<float> value(-0.5f, 1.5f);
    std::uniform_real_distribution<float> curvature(-8.0f, 8.0f);
    std::uniform_real_distribution<float> length(-5.0f, 400.0f);
    std::uniform_int_distribution<int> oneIn(0, 30);
    Curve curve(static_cast<std::size_t>(count(random)));
    // A braced list evaluates its calls left to right, so the draws land in the fields in a fixed
    // order; ordinary function arguments would not promise that.
    for (auto& segment : curve)
        segment = { value(random), value(random), curvature(random), length(random) };
    // One non-empty curve in 31 ends its first segment on NaN, which the render loop must never
    // see in its results. The empty test comes first because front() on an empty curve is
    // undefined.
    if (!curve.empty() && oneIn(random) == 0)
        curve.front().finalValue = std::numeric_limits<float>::quiet_NaN();
    return curve;
}

vost::ModulationMatrix::SourceRows randomRows(std::mt19937& random)
{
    auto rows = vost::ModulationMatrix::makeDefaultSources();
    std::uniform_int_distribution<int> routes(0, 5);
    std::uniform_int_distribution<int> destination(-1, 64);
    std::uniform_real_distribution<double> intensity(-1.5, 1.5);
    for (auto& row : rows)
    {
        row.destinations.resize(static_cast<std::size_t>(routes(random)));
        // Overwrites whatever routes the default row had. An intensity drawn from -1.5 to 1.5
        // exceeds -1.0 five times in six, so about one route in six gets false as its third field.
        for (auto& route : row.destinations)
            route = { destination(random), intensity(random), intensity(random) > -1.0, true };
        // Happens for about one row in six; the others keep the curve of the default row.
        if (routes(random) == 0)
            row.curve = randomCurve(random, 0);
    }
    return rows;
}

TEST(ModulationThreads, EditsWhileRenderingNeitherRaceNorProduceNonFiniteValues)
{
    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    // Built on the host's tree and the controller map, so it is declared after both and destroyed
    // before them.
    vost::test::VoiceModulationRig voice(host.tree, controllers);
    host.finishCreation();
    voice.prepare(256, 48000.0);

    std::atomic<bool> editing { true };
    std::atomic<long> edits { 0 };
    std::thread editor([&] {
        // The fixed seed repeats the order of edits from run to run; how they interleave with
        // rendering still varies. Only the editor thread touches this generator.
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> action(0, 11);
        std::uniform_int_distribution<int> index(0, 3);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (editing.load())
        {
            const int which = index(random);
            // Envelope and LFO parameter names count from 1, while the arrays and the "MM" names
            // below use which itself, from 0.
            const juce::String number(which + 1);
            switch (action(random))
            {
                case 0: voice.envelopes[static_cast<std::size_t>(which)]->setCurve(randomCurve(random, 3), which * 200, 44100.0); break;
                case 1: voice.lfos[static_cast<std::size_t>(which)]->setCurve(randomCurve(random, 0)); break;
                case 2: voice.matrix.setTransformCurve(static_cast<int>(unit(random) * 24), randomCurve(random, 0)); break;
                case 3: voice.matrix.setModulationSources(randomRows(random)); break;
                case 4: host.setPlainValue("MM row", unit(random) * 22.0f); break;
                case 5: host.setPlainValue("MM" + juce::String(which) + " intensity", unit(random) * 2.0f - 1.0f); break;
                case 6: host.setPlainValue("MM" + juce::String(which) + " enable", unit(random) < 0.7f ? 1.0f : 0.0f); break;
                // The parity of which picks the parameter, so 0 and 2 edit the attack of EG1 and
                // EG3, and 1 and 3 the release of EG2 and EG4.
                case 7: host.setPlainValue("EG" + number + (which % 2 == 0 ? " attack" : " release"), unit(random) * 50.0f); break;
                case 8: host.setPlainValue("EG" + number + " sustain", unit(random)); break;
                case 9: host.setPlainValue("LFO" + number + (which % 2 == 0 ? " freq" : " sync"), unit(random)); break;
                case 10: host.setPlainValue(which % 2 == 0 ? "FLT1 cutoff" : "FLT1 4pole", unit(random)); break;
                // Action 11 reads back what the other actions write. The results are dropped, as
                // it is the access alongside rendering that matters.
                default:
                    (void) voice.matrix.getModulationSources();
                    (void) voice.envelopes[static_cast<std::size_t>(which)]->getCurve();
                    (void) voice.lfos[static_cast<std::size_t>(which)]->getCurve();
                    (void) voice.matrix.getTransformCurve(which);
                    break;
            }
            ++edits;
        }
    });

    long samples = 0;
    bool finite = true;
    std::array<float, 256> block {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    while (std::chrono::steady_clock::now() < end && finite)
    {
        // True every 16 blocks (4096 / 256), the first included. The tempo moves with each
        // restart: 90 at sample 0, 186 at 4096, 182 at 8192.
        if (samples % 4096 == 0)
        {
            bool restarted = false;
            for (auto& envelope : voice.envelopes)
                envelope->noteOn(false, restarted);
            for (auto& lfo : voice.lfos)
                lfo->noteOn();
            voice.matrix.restartRandom();
            voice.matrix.setBpm(90.0 + static_cast<double>(samples % 100));
        }
        if (samples % 4096 == 3000)
            for (auto& envelope : voice.envelopes)
                envelope->noteOff();
        voice.beginBlock();
        for (std::size_t i = 0; i < block.size(); ++i)
        {
            voice.step();
            // Adding samples keeps the sine's phase continuous from one block to the next.
            block[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(samples + static_cast<long>(i))));
        }
        voice.filter.process(block.data(), block.data(), static_cast<int>(block.size()));
        // The matrix is checked once a block, on the values its last step left, whereas the
        // filter's output is checked at every sample. Once finite is false it stays false and ends
        // the outer loop.
        for (const double value : voice.matrix.sourceValues)
            finite = finite && std::isfinite(value);
        for (const double value : voice.matrix.destinationValues)
            finite = finite && std::isfinite(value);
        for (const float sample : block)
            finite = finite && std::isfinite(sample);
        samples += static_cast<long>(block.size());
    }
    // The editor uses this function's locals by reference, and destroying a joinable std::thread
    // ends the program, so it is joined before the checks.
    editing.store(false);
    editor.join();

    EXPECT_TRUE(finite) << "after " << samples << " samples";
    EXPECT_GT(edits.load(), 10);
    // More than 4096 samples means at least 17 blocks, so the restart at sample 4096 has run as
    // well as the first one.
    EXPECT_GT(samples, 4096);
}

} // namespace
