// A voice's modulation stepped in runs (envelopes that hold still left out,
// LFOs that nothing reads brought up to date at the end, the matrix's passes
// left out while its sums hold, unread sums summed at the end), alone or side
// by side with other voices, gives exactly what stepping every module at
// every sample gives.

#include "synth/modulation/VoiceModulation.h"
#include "synth/params/MidiControllerMap.h"
#include "tests/support/ParameterTreeHost.h"
#include "tests/synth/modulation/AllocationFree.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vost::ModulationMatrix;
using vost::VoiceModulation;

constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 64;

struct Event
{
    int atBlock;
    std::function<void(VoiceModulation&)> apply;
};

void noteOn(VoiceModulation& voice, double velocity)
{
    voice.matrix.restartRandom();
    voice.matrix.sourceValues[vost::sourceVelocity] = velocity;
    voice.matrix.sourceValues[vost::sourceNote] = 60.0;
    for (std::size_t i = 0; i < VoiceModulation::numModulators; ++i)
    {
        voice.lfos[i]->noteOn();
        bool restarted = false;
        voice.envelopes[i]->noteOn(false, restarted);
    }
}

void noteOff(VoiceModulation& voice)
{
    for (auto& envelope : voice.envelopes)
        envelope->noteOff();
}

ModulationMatrix::SourceRows routes(std::initializer_list<std::pair<int, int>> sourceToDestination)
{
    auto rows = ModulationMatrix::makeDefaultSources();
    for (const auto& [source, destination] : sourceToDestination)
        rows[static_cast<std::size_t>(source)].destinations.push_back({ destination, 0.6, true, true });
    return rows;
}

// The four envelopes' settings (envelope i attacks in attackStep * i
// milliseconds) and the four LFOs' rates ("freq" of LFO i).
struct EnvelopeTimes
{
    float attackStep, decay, sustain, release;
};
void setModulators(vost::test::ParameterTreeHost& host, EnvelopeTimes times, const std::function<float(int)>& lfoFreq)
{
    for (int i = 1; i <= 4; ++i)
    {
        const juce::String number(i);
        host.setPlainValue("EG" + number + " attack", times.attackStep * static_cast<float>(i));
        host.setPlainValue("EG" + number + " decay", times.decay);
        host.setPlainValue("EG" + number + " sustain", times.sustain);
        host.setPlainValue("EG" + number + " release", times.release);
        host.setPlainValue("LFO" + number + " freq", lfoFreq(i));
    }
}

struct Case
{
    std::string name;
    ModulationMatrix::SourceRows rows;
    std::vector<Event> events;
};

// Two voices on one parameter tree: one steps every module at every sample,
// the other steps in runs, as SynthVoice does.
struct TwoVoices
{
    TwoVoices()
    {
        everyModule.init_parameters(host.tree, controllers);
        inRuns.init_parameters(host.tree, controllers);
        host.finishCreation();
    }

    // Sample i of a run that starts at sample 0.
    void stepInRuns(int i)
    {
        if (i == 0)
            inRuns.beginRun();
        else if (!inRuns.runHoldsStill())
            inRuns.runStep(); // a run that holds still only amplifies
    }

    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    VoiceModulation everyModule, inRuns;
};

class RunsStepLikeEveryModule : public ::testing::TestWithParam<int>
{
};

std::vector<Case> cases()
{
    using namespace vost;
    std::vector<Case> list;
    // Nothing reads the LFOs; the envelopes reach their sustain and hold,
    // then release to idle.
    list.push_back({ "default rows", ModulationMatrix::makeDefaultSources(),
                     { { 0, [](VoiceModulation& v) { noteOn(v, 0.8); } }, { 60, noteOff } } });
    // An LFO that nothing reads runs faster by a held row (velocity), and is
    // read from a later block on; another is read from the start.
    {
        auto rows = routes({ { sourceVelocity, destinationLfo1Rate + 3 }, { sourceLfo1, destinationPitch } });
        auto later = rows;
        later[sourceLfo2].destinations.push_back({ destinationVcaPan, 0.7, true, true });
        list.push_back({ "an LFO read from a later block", rows,
                         { { 0, [](VoiceModulation& v) { noteOn(v, 0.9); } },
                           { 17, [later](VoiceModulation& v) { v.matrix.setModulationSources(later); } },
                           { 40, noteOff } } });
    }
    // Moving rows into an envelope's times and sustain and into an LFO's
    // rate: those are stepped at every sample.
    list.push_back({ "moving rows into envelopes and rates",
                     routes({ { sourceLfo3, destinationEg1Attack + 4 + 2 },
                              { sourceLfo3, destinationEg1Attack + 4 },
                              { sourceEg1, destinationLfo1Rate + 9 },
                              { sourceEg3, destinationMorphVectorX } }),
                     { { 0, [](VoiceModulation& v) { noteOn(v, 0.5); } },
                       { 30, noteOff },
                       { 34, [](VoiceModulation& v) { noteOn(v, 0.7); } } } });
    // A held sustain whose level a square LFO moves: flat for many blocks,
    // then a jump within a block.
    list.push_back({ "a square LFO into a held sustain", routes({ { sourceLfo3, destinationEg1Sustain + 4 } }),
                     { { 0, [](VoiceModulation& v) {
                            v.lfos[2]->setCurve({ { 0.2f, 0.2f, 0.0f, 1.0f }, { 0.9f, 0.9f, 0.0f, 1.0f } });
                            noteOn(v, 0.6);
                        } } } });
    // A kill from a held sustain, and a sustain level that glides.
    list.push_back({ "kill and a gliding sustain", ModulationMatrix::makeDefaultSources(),
                     { { 0, [](VoiceModulation& v) { noteOn(v, 1.0); } },
                       { 20, [](VoiceModulation& v) { v.envelopes[1]->setSustain(0.25); } },
                       { 45, [](VoiceModulation& v) {
                            for (auto& envelope : v.envelopes)
                                envelope->kill();
                        } } } });
    return list;
}

TEST_P(RunsStepLikeEveryModule, SameValuesAtEverySampleAndBlockEnd)
{
    const auto scenario = cases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(scenario.name);

    TwoVoices voices;
    auto& host = voices.host;
    auto& everyModule = voices.everyModule;
    auto& inRuns = voices.inRuns;
    // LFO3 the fastest: about 9 Hz.
    setModulators(host, { 3.0f, 20.0f, 0.6f, 15.0f },
                  [](int i) { return i == 3 ? 1.0f : 0.1f * static_cast<float>(i); });
    for (auto* voice : { &everyModule, &inRuns })
    {
        voice->matrix.setModulationSources(scenario.rows);
        voice->prepare(preparedBlock, sampleRate);
    }

    // Block lengths that vary, one sample among them.
    constexpr std::array<int, 7> lengths { 64, 1, 37, 64, 5, 128, 23 };
    for (int block = 0; block < 120; ++block)
    {
        for (const auto& event : scenario.events)
            if (event.atBlock == block)
            {
                event.apply(everyModule);
                event.apply(inRuns);
            }

        everyModule.beginBlock();
        inRuns.beginBlock();
        const int length = lengths[static_cast<std::size_t>(block) % lengths.size()];
        for (int i = 0; i < length; ++i)
        {
            everyModule.step();
            voices.stepInRuns(i);
            ASSERT_EQ(everyModule.matrix.destinationValues, inRuns.matrix.destinationValues)
                << "block " << block << ", sample " << i;
        }
        inRuns.endRun(length);

        // The random source draws from one generator for both; nothing reads it.
        for (int slot = 0; slot < vost::numSources; ++slot)
        {
            if (slot == vost::sourceRandom)
                continue;
            ASSERT_EQ(everyModule.matrix.sourceValues[static_cast<std::size_t>(slot)],
                      inRuns.matrix.sourceValues[static_cast<std::size_t>(slot)])
                << "block " << block << ", source " << slot;
        }
        ASSERT_EQ(everyModule.isActive(), inRuns.isActive()) << "block " << block;
    }
    if (scenario.name == "kill and a gliding sustain")
    {
        EXPECT_FALSE(inRuns.isActive()) << "the kill faded every envelope out";
    }
}

// The random source's draws come from one generator that every voice shares,
// so a run that leaves the matrix's passes out must still count them: the
// draws fall on the same samples once a route reads the source.
TEST(VoiceModulationRuns, HeldRunsKeepTheRandomSourceOnItsBeat)
{
    TwoVoices voices;
    auto& host = voices.host;
    auto& everyModule = voices.everyModule;
    auto& inRuns = voices.inRuns;
    host.setPlainValue("MM freq", 1.0f);
    host.setPlainValue("EG1 attack", 1.0f);
    auto readsRandom = ModulationMatrix::makeDefaultSources();
    readsRandom[vost::sourceRandom].destinations.push_back({ vost::destinationVcaPan, 0.5, true, true });
    for (auto* voice : { &everyModule, &inRuns })
    {
        voice->prepare(preparedBlock, sampleRate);
        noteOn(*voice, 0.8);
    }

    constexpr int blockLength = 61; // not a divisor of the random period
    constexpr int routedFromBlock = 100;
    int heldRuns = 0;
    std::vector<int> drawsEveryModule, drawsInRuns;
    double lastEveryModule = 0.0, lastInRuns = 0.0;
    for (int block = 0; block < 400; ++block)
    {
        if (block == routedFromBlock)
        {
            everyModule.matrix.setModulationSources(readsRandom);
            inRuns.matrix.setModulationSources(readsRandom);
        }
        everyModule.beginBlock();
        inRuns.beginBlock();
        for (int i = 0; i < blockLength; ++i)
        {
            everyModule.step();
            voices.stepInRuns(i);
            if (i == 0 && inRuns.runHoldsStill())
                ++heldRuns;

            if (block < routedFromBlock)
                continue;
            const int sample = block * blockLength + i;
            const double everyModuleValue = everyModule.matrix.sourceValues[vost::sourceRandom];
            const double inRunsValue = inRuns.matrix.sourceValues[vost::sourceRandom];
            if (everyModuleValue != lastEveryModule)
                drawsEveryModule.push_back(sample);
            if (inRunsValue != lastInRuns)
                drawsInRuns.push_back(sample);
            lastEveryModule = everyModuleValue;
            lastInRuns = inRunsValue;
        }
        inRuns.endRun(blockLength);
    }
    EXPECT_GT(heldRuns, routedFromBlock / 2) << "the held sustain left the matrix's passes out";
    ASSERT_GT(drawsEveryModule.size(), 3u);
    EXPECT_EQ(drawsEveryModule, drawsInRuns);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RunsStepLikeEveryModule, ::testing::Range(0, 5));

// What the voice's amplifier reads from sample to sample.
constexpr std::uint64_t amplifierReads = VoiceModulation::destinationBit(vost::destinationVcaLevel)
                                       | VoiceModulation::destinationBit(vost::destinationVcaPan);

// Voices on one parameter tree, each in two copies: one steps every module
// at every sample on its own, the other steps in runs side by side with the
// other voices, as the voice bank steps them (their LFOs that coast brought
// up to date together at the runs' end).
struct VoicePairs
{
    explicit VoicePairs(int count)
    {
        for (int k = 0; k < count; ++k)
        {
            alone.push_back(std::make_unique<VoiceModulation>());
            sideBySide.push_back(std::make_unique<VoiceModulation>());
            alone.back()->init_parameters(host.tree, controllers);
            sideBySide.back()->init_parameters(host.tree, controllers);
        }
        host.finishCreation();
    }

    // Every pair gets the same edit.
    void forPair(int k, const std::function<void(VoiceModulation&)>& edit)
    {
        edit(*alone[static_cast<std::size_t>(k)]);
        edit(*sideBySide[static_cast<std::size_t>(k)]);
    }

    // One block of length samples; checks at every sample what the readers
    // read, and every destination at the end.
    void renderBlock(int block, int length)
    {
        std::vector<VoiceModulation*> stepped;
        for (auto& voice : sideBySide)
            stepped.push_back(voice.get());
        VoiceModulation::SideBySide steps;
        for (std::size_t k = 0; k < alone.size(); ++k)
        {
            alone[k]->beginBlock();
            sideBySide[k]->beginBlock();
        }
        for (int i = 0; i < length; ++i)
        {
            for (auto& voice : alone)
                voice->step();
            if (i == 0)
            {
                for (auto* voice : stepped)
                {
                    voice->beginRun(amplifierReads);
                    heldRuns += voice->runHoldsStill() ? 1 : 0;
                }
                steps.begin(stepped.data(), static_cast<int>(stepped.size()));
            }
            else
                steps.step();

            for (std::size_t k = 0; k < alone.size(); ++k)
            {
                const auto& expected = alone[k]->matrix.destinationValues;
                const auto& actual = sideBySide[k]->matrix.destinationValues;
                for (int d = vost::destinationNone + 1; d < vost::destinationMorphVectorX; ++d)
                    ASSERT_EQ(expected[static_cast<std::size_t>(d)], actual[static_cast<std::size_t>(d)])
                        << "voice " << k << ", block " << block << ", sample " << i << ", destination " << d;
                for (const int d : { vost::destinationVcaLevel, vost::destinationVcaPan })
                    ASSERT_EQ(expected[static_cast<std::size_t>(d)], actual[static_cast<std::size_t>(d)])
                        << "voice " << k << ", block " << block << ", sample " << i << ", destination " << d;
            }
        }
        steps.end();
        VoiceModulation::coastTogether(stepped.data(), static_cast<int>(stepped.size()), length);
        for (auto* voice : stepped)
            voice->endRun(length);

        for (std::size_t k = 0; k < alone.size(); ++k)
        {
            ASSERT_EQ(alone[k]->matrix.destinationValues, sideBySide[k]->matrix.destinationValues)
                << "voice " << k << ", end of block " << block;
            for (int slot = 0; slot < vost::numSources; ++slot)
            {
                if (slot == vost::sourceRandom)
                    continue;
                ASSERT_EQ(alone[k]->matrix.sourceValues[static_cast<std::size_t>(slot)],
                          sideBySide[k]->matrix.sourceValues[static_cast<std::size_t>(slot)])
                    << "voice " << k << ", end of block " << block << ", source " << slot;
            }
        }
    }

    vost::test::ParameterTreeHost host;
    vost::MidiControllerMap controllers;
    std::vector<std::unique_ptr<VoiceModulation>> alone, sideBySide;
    int heldRuns = 0; // runs of the side-by-side copies that held still
};

// Every moving row (but the random source, which draws from a generator the
// copies share) into LFO rates, envelope times and sustains, the amplifier,
// pitch (scaled to semitones) and the effects; velocity scales the level.
ModulationMatrix::SourceRows movingRowsEverywhere()
{
    using namespace vost;
    auto rows = ModulationMatrix::makeDefaultSources();
    const std::array<int, 12> destinations { destinationLfo1Rate + 3, destinationLfo1Pw,     destinationEg1Attack + 4,
                                             destinationEg1Sustain,   destinationEg1Decay + 8, destinationEg1Release + 12,
                                             destinationVcaLevel,     destinationVcaPan,       destinationPitch,
                                             destinationFilterCutoff, destinationChorusMix,    destinationArpTune };
    for (int row = sourceLfo1; row <= sourceEg4; ++row)
        for (int k = 0; k < 3; ++k)
        {
            const int destination = destinations[static_cast<std::size_t>((row * 5 + k) % 12)];
            rows[static_cast<std::size_t>(row)].destinations.push_back({ destination, 0.45 - 0.2 * k, true, true });
        }
    rows[sourceVelocity].destinations.push_back({ destinationVcaPan, 0.5, true, true });
    rows[sourceModWheel].destinations.push_back({ destinationVcaLevel, -0.3, true, true });
    return rows;
}

TEST(VoiceModulationSideBySide, EachVoiceStepsAsIfAlone)
{
    using namespace vost;
    VoicePairs voices(5);
    auto& host = voices.host;
    setModulators(host, { 4.0f, 25.0f, 0.5f, 20.0f }, [](int i) { return 0.2f * static_cast<float>(i); });
    const auto everywhere = movingRowsEverywhere();
    // Voice 3 sums other routes (stepped on its own within the side-by-side
    // steps); voice 4 keeps the default rows (its matrix holds once its
    // envelopes sustain).
    auto other = everywhere;
    other[sourceLfo2].destinations.push_back({ destinationDelayMix, 0.9, true, true });
    for (int k = 0; k < 5; ++k)
        voices.forPair(k, [&](VoiceModulation& voice) {
            voice.matrix.setModulationSources(k == 3 ? other : k == 4 ? ModulationMatrix::makeDefaultSources() : everywhere);
            voice.prepare(preparedBlock, sampleRate);
            voice.matrix.sourceValues[sourceModWheel] = 0.1 * k;
            noteOn(voice, 0.3 + 0.15 * k);
        });

    constexpr std::array<int, 6> lengths { 64, 1, 37, 128, 5, 64 };
    for (int block = 0; block < 150; ++block)
    {
        if (block == 40)
            voices.forPair(2, noteOff);
        if (block == 70)
            voices.forPair(2, [](VoiceModulation& voice) { noteOn(voice, 0.7); });
        if (block == 90) // an edit that one voice takes later than the others
            voices.forPair(1, [&](VoiceModulation& voice) { voice.matrix.setModulationSources(other); });
        if (block == 100)
            voices.forPair(1, [&](VoiceModulation& voice) { voice.matrix.setModulationSources(everywhere); });
        if (block == 120) // a held sustain's level glides, across runs of every length
            host.setPlainValue("EG2 sustain", 0.7f);
        voices.renderBlock(block, lengths[static_cast<std::size_t>(block) % lengths.size()]);
        if (HasFatalFailure())
            return;
    }
}

// An LFO and an envelope that only sums read once the block is rendered (the morph position) neither keep the matrix stepping
// nor step the LFO at every sample: held runs only amplify, and the block's
// end still gives every destination the value of stepping at every sample.
TEST(VoiceModulationSideBySide, SumsReadAtTheEndLetTheRunHold)
{
    using namespace vost;
    VoicePairs voices(3);
    auto& host = voices.host;
    // EG2 decays for 50 ms, the matrix holding meanwhile, while EG1 holds
    // its sustain.
    host.setPlainValue("EG1 attack", 5.0f);
    host.setPlainValue("EG1 sustain", 1.0f);
    host.setPlainValue("EG2 attack", 5.0f);
    host.setPlainValue("EG2 decay", 50.0f);
    host.setPlainValue("EG2 sustain", 0.3f);
    host.setPlainValue("LFO1 freq", 0.3f);
    host.setPlainValue("LFO3 freq", 0.7f);
    auto atTheEnd = ModulationMatrix::makeDefaultSources();
    atTheEnd[sourceLfo1].destinations.push_back({ destinationMorphVectorX, 0.35, true, true });
    atTheEnd[sourceEg2].destinations.push_back({ destinationMorphVectorY, 0.5, true, true });
    atTheEnd[sourceLfo3].destinations.push_back({ destinationFilterCutoff, -0.4, true, true });
    // Voice 2 also pans by LFO3: read at every sample, so it steps.
    auto panned = atTheEnd;
    panned[sourceLfo3].destinations.push_back({ destinationVcaPan, 0.6, true, true });
    for (int k = 0; k < 3; ++k)
        voices.forPair(k, [&](VoiceModulation& voice) {
            voice.matrix.setModulationSources(k == 2 ? panned : atTheEnd);
            voice.prepare(preparedBlock, sampleRate);
            noteOn(voice, 0.5 + 0.2 * k);
        });

    constexpr std::array<int, 5> lengths { 128, 1, 64, 37, 128 };
    constexpr int blocks = 600; // about a second
    int heldBeforeTheEnd = 0;
    for (int block = 0; block < blocks; ++block)
    {
        if (block == blocks - 100)
        {
            heldBeforeTheEnd = voices.heldRuns;
            voices.forPair(1, noteOff);
        }
        voices.renderBlock(block, lengths[static_cast<std::size_t>(block) % lengths.size()]);
        if (HasFatalFailure())
            return;
    }
    // Voices 0 and 1 hold once EG2 sustains (55 ms of about 0.75 s), the
    // LFOs moving notwithstanding; voice 2 never holds.
    EXPECT_GT(heldBeforeTheEnd, 2 * (blocks - 100) * 3 / 4);
    EXPECT_LE(heldBeforeTheEnd, 2 * (blocks - 100));
}

TEST(VoiceModulationSideBySide, StepsWithoutAllocating)
{
    VoicePairs voices(16);
    for (int k = 0; k < 16; ++k)
        voices.forPair(k, [](VoiceModulation& voice) {
            voice.matrix.setModulationSources(movingRowsEverywhere());
            voice.prepare(preparedBlock, sampleRate);
            noteOn(voice, 0.8);
        });
    std::vector<VoiceModulation*> stepped;
    for (auto& voice : voices.sideBySide)
        stepped.push_back(voice.get());
    EXPECT_FALSE(vost::test::allocatesDuring([&] {
        for (int block = 0; block < 8; ++block)
        {
            VoiceModulation::SideBySide steps;
            for (auto* voice : stepped)
            {
                voice->beginBlock();
                voice->matrix.reserveDraws(2 * preparedBlock);
                voice->beginRun(amplifierReads);
            }
            steps.begin(stepped.data(), static_cast<int>(stepped.size()));
            for (int i = 1; i < preparedBlock; ++i)
                steps.step();
            steps.end();
            for (auto* voice : stepped)
                voice->endRun(preparedBlock);
        }
    }));
}

// The generator's output behind a value of the random source.
std::uint32_t generatorOutput(double value)
{
    return static_cast<std::uint32_t>(std::llround((value + 1.0) / 2.0 * 4294967295.0));
}

// Voices that reserve their draws before stepping side by side draw what
// they would have drawn stepping one after the other: each voice's draws in
// a block are consecutive outputs of the shared generator (Numerical
// Recipes' linear congruential generator), and each voice's draws continue
// where the voice before it stopped.
TEST(VoiceModulationSideBySide, ReservedDrawsComeInTheVoicesOrder)
{
    using namespace vost;
    VoicePairs voices(3);
    voices.host.setPlainValue("MM freq", 1.0f); // the fastest random source
    auto rows = ModulationMatrix::makeDefaultSources();
    rows[sourceRandom].destinations.push_back({ destinationVcaPan, 0.5, true, true });
    std::vector<VoiceModulation*> stepped;
    for (int k = 0; k < 3; ++k)
    {
        auto& voice = *voices.sideBySide[static_cast<std::size_t>(k)];
        voice.matrix.setModulationSources(rows);
        voice.prepare(preparedBlock, sampleRate);
        noteOn(voice, 0.8);
        stepped.push_back(&voice);
    }

    constexpr int length = 2000; // several draws per voice
    std::vector<std::uint32_t> outputs;
    int draws = 0;
    for (int block = 0; block < 4; ++block)
    {
        std::array<std::vector<std::uint32_t>, 3> drawn;
        std::array<double, 3> last {};
        for (std::size_t k = 0; k < 3; ++k)
        {
            stepped[k]->beginBlock();
            last[k] = stepped[k]->matrix.sourceValues[sourceRandom];
        }
        VoiceModulation::SideBySide steps;
        for (int i = 0; i < length; ++i)
        {
            if (i == 0)
            {
                for (auto* voice : stepped)
                {
                    voice->matrix.reserveDraws(2 * length);
                    voice->beginRun(amplifierReads);
                }
                steps.begin(stepped.data(), 3);
            }
            else
                steps.step();
            for (std::size_t k = 0; k < 3; ++k)
            {
                const double value = stepped[k]->matrix.sourceValues[sourceRandom];
                if (value != last[k])
                    drawn[k].push_back(generatorOutput(value));
                last[k] = value;
            }
        }
        steps.end();
        for (auto* voice : stepped)
            voice->endRun(length);
        for (const auto& voiceDraws : drawn)
        {
            ASSERT_GE(voiceDraws.size(), 3u) << "block " << block;
            draws += static_cast<int>(voiceDraws.size());
            outputs.insert(outputs.end(), voiceDraws.begin(), voiceDraws.end());
        }
    }
    ASSERT_GT(draws, 20);
    for (std::size_t i = 1; i < outputs.size(); ++i)
        ASSERT_EQ(outputs[i], outputs[i - 1] * 1664525u + 1013904223u) << "draw " << i;
}

} // namespace
