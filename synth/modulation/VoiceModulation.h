#pragma once

#include "synth/modulation/EnvelopeGenerator.h"
#include "synth/modulation/Lfo.h"
#include "synth/modulation/ModulationMatrix.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vost
{

class MidiControllerMap;

// One voice's modulation: its matrix, four LFOs ("LFO1" .. "LFO4") and four
// envelopes ("EG1" .. "EG4"), wired to each other, and how they step.
//
// One step is the matrix's pass 0 (the destinations the LFOs and envelopes
// read), every envelope and LFO, then pass 1. Within a block the voice
// steps a run of samples with beginRun, runStep for each and endRun; a run
// leaves out the steps of an envelope that holds still and steps an LFO that
// nothing reads within the run only once, at its end, so that the values
// every reader sees are those of stepping everything at every sample.
//
// Threads: those of its modules. The stepping is the audio thread's.
class VoiceModulation
{
public:
    static constexpr int numModulators = 4; // LFOs, and envelopes
    static_assert(numModulators <= static_cast<int>(Lfo::maxCoasting), "every LFO may coast at once");

    static constexpr std::uint64_t everyDestination = ModulationMatrix::everyDestination;
    static constexpr std::uint64_t destinationBit(int destination) noexcept
    {
        return std::uint64_t { 1 } << static_cast<unsigned>(destination);
    }

    // Wired, with the envelopes' and LFOs' defaults.
    VoiceModulation();

    VoiceModulation(const VoiceModulation&) = delete;
    VoiceModulation& operator=(const VoiceModulation&) = delete;

    // Message thread: the matrix ("MM"), then "LFO1", "EG1", "LFO2", "EG2",
    // "LFO3", "EG3", "LFO4", "EG4". The first voice creates the parameters,
    // the others attach to them.
    void init_parameters(juce::AudioProcessorValueTreeState& tree, MidiControllerMap& controllers);

    // With rendering stopped (allocates: LFO tables).
    void prepare(int blockSize, double sampleRate);

    // Audio thread, at the start of every block (render call): every module
    // takes the settings, shapes and routes handed over since the last one.
    void beginBlock() noexcept;

    // Audio thread: one step of every module.
    void step() noexcept
    {
        matrix.step(0);
        for (std::size_t i = 0; i < numModulators; ++i)
        {
            envelopes[i]->processInBlock();
            lfos[i]->step();
        }
        matrix.step(1);
    }

    // Audio thread, within a block: a run of steps. beginRun steps once,
    // like step(), and finds what may be left out of the others; runStep is
    // one step more; endRun(steps) ends a run of that many steps (those of
    // beginRun and runStep together, at least 1) and brings what was left
    // out up to date: the LFOs that nothing reads within the run, and the
    // random source when the matrix's sums hold still. While runHoldsStill()
    // is true the run's other steps change nothing and the caller may leave
    // out its runStep calls. Within a run the matrix's second pass sums only
    // the destinations in readAtEveryStep (a bit 1 << destination each, see
    // destinationBit), those the caller reads from step to step; endRun
    // brings the others to the values they would have had. So an LFO or
    // envelope that only those others read (a slow LFO into the morph
    // position) neither keeps the matrix stepping nor, for an LFO, steps
    // itself until the run's end.
    void beginRun(std::uint64_t readAtEveryStep = everyDestination) noexcept;
    void runStep() noexcept
    {
        stepRunModules(!matrixHolds && matrix.step(0));
        if (!matrixHolds)
            matrix.step(1);
    }
    bool runHoldsStill() const noexcept
    {
        return matrixHolds && steppedEnvelopeCount == 0 && steppedLfoCount == 0;
    }
    void endRun(int steps) noexcept;
    // Audio thread, before the voices' endRun(steps) of runs of the same
    // length: brings the LFOs each of them would bring up to date there,
    // all side by side. The same values as each voice's own endRun.
    static void coastTogether(VoiceModulation* const* voices, int count, int steps) noexcept;

    // Any thread: at least one envelope runs.
    bool isActive() const noexcept;

    // Runs of several voices stepped side by side: begin lists the voices,
    // each after its beginRun; every step is runStep of each voice, their
    // matrices' passes summed together where they sum the same routes
    // (ModulationMatrix::Together), their LFOs and the envelopes that hold
    // a sustain stepped in lanes; end follows the last step, and each
    // voice's endRun follows end.
    // Each voice's values are those of its own runStep calls; reserve its
    // random draws (ModulationMatrix::reserveDraws) before its run starts
    // for them to be independent of the order too. Audio thread.
    class SideBySide
    {
    public:
        static constexpr int maximumVoices = ModulationMatrix::maximumTogether;
        // count at most maximumVoices; voices that hold still are left out.
        void begin(VoiceModulation* const* voices, int count) noexcept;
        void step() noexcept;
        void end() noexcept;

    private:
        std::array<VoiceModulation*, maximumVoices> stepped {};
        // The matrices that sum like the first, and those that sum alone.
        std::array<ModulationMatrix*, maximumVoices> together {};
        std::array<ModulationMatrix*, maximumVoices> alone {};
        ModulationMatrix::Together matrices;
        // The LFOs the voices step, all side by side: none reads another's
        // value or what the envelopes write.
        Lfo::Together lfos;
        static_assert(Lfo::Together::maximumTogether >= maximumVoices * numModulators, "room for every LFO");
        // The envelopes that hold a sustain, side by side; each voice steps
        // its others.
        Envelope_generator::Together envelopes;
        static_assert(Envelope_generator::Together::maximumTogether >= maximumVoices * numModulators
                          && Envelope_generator::Together::maximumVoices >= maximumVoices,
                      "room for every envelope");
        // The stepped voices (a bit each) with envelopes outside the lanes.
        std::uint32_t withOwnEnvelopes = 0;
        int steppedCount = 0;
        int togetherCount = 0;
        int aloneCount = 0;
    };

    ModulationMatrix matrix;
    std::array<std::unique_ptr<Lfo>, numModulators> lfos;
    std::array<std::unique_ptr<Envelope_generator>, numModulators> envelopes;

private:
    // Between a run step's passes: the envelopes and LFOs the run steps.
    // An envelope that holds still sleeps until a pass 0 gives one of the
    // matrix's destinations another value (amountsMoved), which may be one
    // of its amounts: its steps would change nothing meanwhile.
    void stepRunModules(bool amountsMoved) noexcept
    {
        stepRunEnvelopes(amountsMoved);
        for (std::uint32_t i = 0; i < steppedLfoCount; ++i)
            steppedLfos[i]->step();
    }
    void stepRunEnvelopes(bool amountsMoved) noexcept
    {
        if (amountsMoved)
            sleepingEnvelopes = envelopesInLanes;
        for (std::uint32_t i = 0; i < steppedEnvelopeCount; ++i)
        {
            if ((sleepingEnvelopes >> i & 1u) != 0)
                continue;
            steppedEnvelopes[i]->processInBlock();
            if (steppedEnvelopes[i]->holdsStill())
                sleepingEnvelopes |= 1u << i;
        }
    }

    // Audio thread, from beginRun to endRun: the modules runStep steps, the
    // LFOs endRun brings up to date, and whether the matrix's passes are
    // left out.
    std::array<Envelope_generator*, numModulators> steppedEnvelopes {};
    std::array<Lfo*, numModulators> steppedLfos {};
    std::array<Lfo*, numModulators> coastingLfos {};
    std::uint32_t steppedEnvelopeCount = 0;
    std::uint32_t sleepingEnvelopes = 0; // of steppedEnvelopes, a bit each
    // Of steppedEnvelopes, those a SideBySide steps in its lanes: they never
    // wake here.
    std::uint32_t envelopesInLanes = 0;
    std::uint32_t steppedLfoCount = 0;
    std::uint32_t coastingLfoCount = 0;
    bool matrixHolds = false;
    // Audio thread, taken by beginBlock for its runs (a bit per module):
    // envelopes whose amounts no moving row feeds, and LFOs whose rate a
    // moving row feeds.
    std::uint32_t amountsHold = 0;
    std::uint32_t ratesMove = 0;
};

} // namespace vost
