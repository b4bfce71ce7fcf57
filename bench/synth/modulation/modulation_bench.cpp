// Sixteen voices' modulation (four envelopes, four LFOs, the matrix's two
// passes per sample and the filter, the voices stepped and filtered side by
// side as the voice bank runs them) rendering one second of 48 kHz audio per
// iteration. The "core_percent" counter is the share of one core that
// real-time rendering would take.
//
// Arguments: routes (0 the default rows, 1 every row with five routes, half
// of them into LFO and envelope settings), filter (0 2-pole, 1 4-pole),
// voices apart (0 a chord struck at once, so that the voices' LFOs and
// envelopes move together; 1 each voice's note struck about 20 ms before
// the next one's, so that they move apart).

#include "synth/params/MidiControllerMap.h"
#include "tests/support/ParameterTreeHost.h"
#include "tests/synth/modulation/VoiceModulationRig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{

constexpr int voices = 16;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int routesPerRow = 5;

vost::ModulationMatrix::SourceRows everyRowRouted()
{
    auto rows = vost::ModulationMatrix::makeDefaultSources();
    for (int row = 0; row < vost::sourceOtherController; ++row)
    {
        auto& routes = rows[static_cast<std::size_t>(row)].destinations;
        routes.clear();
        for (int k = 0; k < routesPerRow; ++k)
        {
            // Spread over every destination, and keep the VCA open.
            const int destination = k == 0 ? vost::destinationVcaLevel : 1 + (row * routesPerRow + k) % 62;
            routes.push_back({ destination, 0.1, true, true });
        }
    }
    return rows;
}

void modulationOfSixteenVoices(benchmark::State& state)
{
    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    std::array<std::unique_ptr<vost::test::VoiceModulationRig>, voices> rigs;
    for (auto& rig : rigs)
        rig = std::make_unique<vost::test::VoiceModulationRig>(host.tree, controllers);
    host.finishCreation();

    host.setPlainValue("FLT1 4pole", static_cast<float>(state.range(1)));
    host.setPlainValue("FLT1 cutoff", 0.6f);
    host.setPlainValue("FLT1 res", 0.4f);
    for (int i = 1; i <= 4; ++i)
    {
        const juce::String number(i);
        host.setPlainValue("EG" + number + " attack", 5.0f);
        host.setPlainValue("EG" + number + " decay", 200.0f);
        host.setPlainValue("EG" + number + " sustain", 0.5f);
        host.setPlainValue("LFO" + number + " freq", 0.3f + 0.1f * i);
    }
    const auto routed = everyRowRouted();
    for (auto& rig : rigs)
    {
        if (state.range(0) == 1)
            rig->matrix.setModulationSources(routed);
        rig->prepare(blockSize, sampleRate);
        rig->matrix.sourceValues[vost::sourceVelocity] = 0.8;
        rig->matrix.sourceValues[vost::sourceNote] = 60.0;
        rig->matrix.sourceValues[vost::sourceModWheel] = 0.3;
        bool restarted = false;
        for (auto& envelope : rig->envelopes)
            envelope->noteOn(false, restarted);
    }

    if (state.range(2) == 1)
        for (std::size_t k = 0; k < rigs.size(); ++k)
            for (std::size_t i = 0; i < 997 * k; ++i)
            {
                rigs[k]->beginBlock();
                rigs[k]->step();
            }

    std::array<float, blockSize> input {};
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.03 * static_cast<double>(i)));
    // The voice bank filters its voices side by side, each in place.
    std::array<std::array<float, blockSize>, voices> outputs {};
    std::array<vost::Filter*, voices> filters {};
    std::array<float*, voices> buffers {};
    for (std::size_t k = 0; k < rigs.size(); ++k)
    {
        filters[k] = &rigs[k]->filter;
        buffers[k] = outputs[k].data();
    }

    std::array<vost::VoiceModulation*, voices> modulations {};
    for (std::size_t k = 0; k < rigs.size(); ++k)
        modulations[k] = rigs[k].get();
    constexpr std::uint64_t amplifierReads = vost::VoiceModulation::destinationBit(vost::destinationVcaLevel)
                                           | vost::VoiceModulation::destinationBit(vost::destinationVcaPan);

    for (auto _ : state)
    {
        for (int start = 0; start < static_cast<int>(sampleRate); start += blockSize)
        {
            // Stepped as the voice bank steps a block: the voices side by side.
            for (auto& rig : rigs)
            {
                rig->beginBlock();
                rig->matrix.reserveDraws(2 * blockSize);
                rig->beginRun(amplifierReads);
            }
            vost::VoiceModulation::SideBySide sideBySide;
            sideBySide.begin(modulations.data(), voices);
            for (int i = 1; i < blockSize; ++i)
                sideBySide.step();
            sideBySide.end();
            for (std::size_t k = 0; k < rigs.size(); ++k)
            {
                rigs[k]->endRun(blockSize);
                outputs[k] = input;
            }
            vost::Filter::processTogether(filters.data(), buffers.data(), voices, blockSize);
        }
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    // One iteration is one second of audio: 100 x seconds per iteration.
    state.counters["core_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(modulationOfSixteenVoices)
    ->ArgNames({ "every_row_routed", "four_pole", "voices_apart" })
    ->Args({ 0, 0, 0 })
    ->Args({ 0, 1, 0 })
    ->Args({ 1, 0, 0 })
    ->Args({ 1, 1, 0 })
    ->Args({ 1, 0, 1 })
    ->Args({ 1, 1, 1 })
    ->Unit(benchmark::kMillisecond);

} // namespace
