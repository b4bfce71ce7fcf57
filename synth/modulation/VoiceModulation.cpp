/*
 * Steps one voice's LFOs, envelopes and matrix, leaving out work whose result holds or is read
 * late. beginBlock notes which rates and amounts the routes move; beginRun takes a run's first
 * step and sorts the modulators into stepped, still and coasting ones; endRun catches up the
 * coasting LFOs and the matrix. Between those two, SideBySide steps several voices together, and
 * coastTogether can catch up their LFOs ahead of each endRun. The lists and masks beginRun sets
 * hold for that one run.
 */
#include "synth/modulation/VoiceModulation.h"

#include <algorithm>

namespace vost
{

VoiceModulation::VoiceModulation()
{
    // The strides follow the destination list, three entries per LFO and four per envelope: for i
    // = 2 the rate is 1 + 6 = 7, destinationLfo3Rate, and the attack 13 + 8 = 21,
    // destinationEg3Attack. The modulators keep the address of this object's matrix, so the object
    // must stay where it was built.
    for (int i = 0; i < numModulators; ++i)
    {
        auto& lfo = lfos[static_cast<std::size_t>(i)];
        lfo = std::make_unique<Lfo>(i);
        lfo->matrix = &matrix;
        lfo->rateDestination = destinationLfo1Rate + 3 * i;
        lfo->sourceSlot = sourceLfo1 + i;

        auto& envelope = envelopes[static_cast<std::size_t>(i)];
        envelope = std::make_unique<Envelope_generator>(i);
        envelope->matrix = &matrix;
        envelope->attackDestination = destinationEg1Attack + 4 * i;
        envelope->decayDestination = destinationEg1Decay + 4 * i;
        envelope->sustainDestination = destinationEg1Sustain + 4 * i;
        envelope->releaseDestination = destinationEg1Release + 4 * i;
        envelope->sourceSlot = sourceEg1 + i;
        envelope->setAttack(2.0);
        envelope->setDecay(0.0);
        envelope->setSustain(1.0);
        envelope->setRelease(1500.0);
    }

    for (std::size_t i = 0; i < numModulators; ++i)
    {
        envelopes[i]->updateSegmentLengths();
        lfos[i]->resetPhase();
    }
    matrix.resetValues();
}

void VoiceModulation::init_parameters(juce::AudioProcessorValueTreeState& tree, MidiControllerMap& controllers)
{
    matrix.init_parameters(&tree, controllers, "MM");
    for (int i = 0; i < numModulators; ++i)
    {
        const auto number = juce::String(i + 1);
        lfos[static_cast<std::size_t>(i)]->init_parameters(&tree, controllers, controllers, "LFO" + number, i + 1);
        envelopes[static_cast<std::size_t>(i)]->init_parameters(&tree, controllers, "EG" + number, i + 1);
    }
}

void VoiceModulation::prepare(int blockSize, double sampleRate)
{
    matrix.prepare(blockSize, sampleRate);
    for (std::size_t i = 0; i < numModulators; ++i)
    {
        lfos[i]->prepare(sampleRate);
        envelopes[i]->prepare(blockSize, sampleRate);
    }
}

void VoiceModulation::beginBlock() noexcept
{
    matrix.beginBlock();
    for (std::size_t i = 0; i < numModulators; ++i)
    {
        lfos[i]->beginBlock();
        envelopes[i]->beginBlock();
    }

    // What the matrix's routes move within the block, for the runs to come.
    const auto moves = [this](int destination) { return matrix.destinationMovesWithinBlock(destination); };
    // Bit i stands for modulator i in both masks. With four modulators and a route moving just
    // EG2's sustain, amountsHold becomes binary 1101 and ratesMove 0.
    amountsHold = 0;
    ratesMove = 0;
    for (std::size_t i = 0; i < numModulators; ++i)
    {
        const auto& envelope = *envelopes[i];
        if (!moves(envelope.attackDestination) && !moves(envelope.decayDestination)
            && !moves(envelope.sustainDestination) && !moves(envelope.releaseDestination))
            amountsHold |= 1u << i;
        if (moves(lfos[i]->rateDestination))
            ratesMove |= 1u << i;
    }
}

void VoiceModulation::beginRun(std::uint64_t readAtEveryStep) noexcept
{
    // After this step every destination that no moving row feeds holds its
    // value until the next beginBlock: the LFOs' rates and the envelopes'
    // amounts among them.
    step();

    steppedEnvelopeCount = 0;
    sleepingEnvelopes = 0;
    envelopesInLanes = 0;
    steppedLfoCount = 0;
    coastingLfoCount = 0;
    // An LFO whose value only the sums endRun completes read, and whose
    // rate holds, is brought up to date at the run's end.
    const std::uint32_t readRows = matrix.rowsReadWithinRun(readAtEveryStep);
    std::uint32_t stillRows = 0;
    for (std::size_t i = 0; i < numModulators; ++i)
    {
        auto* envelope = envelopes[i].get();
        // An envelope holding still under steady amounts is left out of the run's further steps
        // and needs no catching up at its end. Its source row is marked instead, EG2 as bit 5.
        if ((amountsHold >> i & 1u) != 0 && envelope->holdsStill())
            stillRows |= 1u << static_cast<unsigned>(envelope->sourceSlot);
        else
            steppedEnvelopes[steppedEnvelopeCount++] = envelope;

        auto* lfo = lfos[i].get();
        if ((readRows >> static_cast<unsigned>(lfo->sourceSlot) & 1u) != 0 || (ratesMove >> i & 1u) != 0)
            steppedLfos[steppedLfoCount++] = lfo;
        else
            coastingLfos[coastingLfoCount++] = lfo;
    }
    // Routes that read only rows holding still sum the same values again;
    // the sums read only at the run's end are summed there.
    matrixHolds = matrix.holdsStill(stillRows, readAtEveryStep);
    matrix.beginRun(readAtEveryStep);
}

void VoiceModulation::endRun(int steps) noexcept
{
    // beginRun already took the run's first step, so steps - 1 remain, with two matrix passes
    // each: a run of 16 skips 30 passes and coasts 15 steps.
    if (matrixHolds)
        matrix.skipPasses(2 * (steps - 1));
    // The LFOs first: the matrix's left-out sums may read them.
    Lfo::coastTogether(coastingLfos.data(), coastingLfoCount, steps - 1);
    coastingLfoCount = 0;
    matrix.endRun();
    matrixHolds = false;
}

// One step count serves all the voices, so their runs must be equally long. A voice goes in with
// all its coasting LFOs or none, and clearing its count keeps endRun from advancing them a second
// time.
void VoiceModulation::coastTogether(VoiceModulation* const* voices, int count, int steps) noexcept
{
    std::array<Lfo*, Lfo::maxCoasting> coasting;
    std::uint32_t coastingCount = 0;
    for (int k = 0; k < count; ++k)
    {
        VoiceModulation& voice = *voices[k];
        if (coastingCount + voice.coastingLfoCount > Lfo::maxCoasting)
            break; // the voices left coast in their own endRun
        for (std::uint32_t i = 0; i < voice.coastingLfoCount; ++i)
            coasting[coastingCount++] = voice.coastingLfos[i];
        voice.coastingLfoCount = 0;
    }
    Lfo::coastTogether(coasting.data(), coastingCount, steps - 1);
}

void VoiceModulation::SideBySide::begin(VoiceModulation* const* voices, int count) noexcept
{
    steppedCount = 0;
    togetherCount = 0;
    aloneCount = 0;
    for (int k = 0; k < std::min(count, maximumVoices); ++k)
    {
        VoiceModulation* voice = voices[k];
        if (voice->runHoldsStill())
            continue;
        stepped[static_cast<std::size_t>(steppedCount++)] = voice;
        if (voice->matrixHolds)
            continue;
        ModulationMatrix* matrix = &voice->matrix;
        // The comparison is with the first matrix alone: one that sums differently is stepped
        // singly, even if it matches another in alone.
        if (togetherCount == 0 || matrix->sumsLike(*together[0]))
            together[static_cast<std::size_t>(togetherCount++)] = matrix;
        else
            alone[static_cast<std::size_t>(aloneCount++)] = matrix;
    }
    matrices.begin(together.data(), togetherCount);

    std::array<Lfo*, Lfo::Together::maximumTogether> steppedLfos {};
    int lfoCount = 0;
    for (int k = 0; k < steppedCount; ++k)
    {
        const VoiceModulation& voice = *stepped[static_cast<std::size_t>(k)];
        for (std::uint32_t i = 0; i < voice.steppedLfoCount; ++i)
            steppedLfos[static_cast<std::size_t>(lfoCount++)] = voice.steppedLfos[i];
    }
    lfos.begin(steppedLfos.data(), lfoCount);

    envelopes.begin();
    withOwnEnvelopes = 0;
    for (int k = 0; k < steppedCount; ++k)
    {
        VoiceModulation& voice = *stepped[static_cast<std::size_t>(k)];
        // These bits number the entries of steppedEnvelopes, not the envelopes: with EG1 still and
        // the others stepped, bit 0 is EG2. k is also the voice's bit in movedVoices, which the
        // lanes get at each step.
        for (std::uint32_t i = 0; i < voice.steppedEnvelopeCount; ++i)
            if (envelopes.take(*voice.steppedEnvelopes[i], k))
                voice.envelopesInLanes |= 1u << i;
        voice.sleepingEnvelopes |= voice.envelopesInLanes;
        // Three stepped envelopes give the mask 7; if the lanes took bits 0 and 2, 5 differs from
        // it and the voice is marked to step its own.
        if (voice.envelopesInLanes != (1u << voice.steppedEnvelopeCount) - 1)
            withOwnEnvelopes |= 1u << k;
    }
}

void VoiceModulation::SideBySide::end() noexcept
{
    matrices.end();
    lfos.end();
    envelopes.end();
    for (int k = 0; k < steppedCount; ++k)
    {
        VoiceModulation& voice = *stepped[static_cast<std::size_t>(k)];
        // Takes back the bits begin added, which needs envelopesInLanes before it is cleared.
        voice.sleepingEnvelopes &= ~voice.envelopesInLanes;
        voice.envelopesInLanes = 0;
    }
}

void VoiceModulation::SideBySide::step() noexcept
{
    // Each voice's order stays pass 0, its envelopes and LFOs, pass 1.
    matrices.step(0);
    for (int k = 0; k < aloneCount; ++k)
        alone[static_cast<std::size_t>(k)]->step(0);
    std::uint32_t movedVoices = 0;
    for (int k = 0; k < steppedCount; ++k)
    {
        const VoiceModulation& voice = *stepped[static_cast<std::size_t>(k)];
        // Asked between the passes, so the answer is about pass 0, whose destinations feed the
        // envelopes and LFOs. A held matrix ran no pass in this step, so it counts as unmoved.
        const bool moved = !voice.matrixHolds && voice.matrix.passChangedDestinations();
        movedVoices |= static_cast<std::uint32_t>(moved) << k;
    }
    // Visits the set bits from the lowest up: binary 1010 gives voice 1, then own & (own - 1)
    // leaves 1000 for voice 3. Stopping at 0 matters, as __builtin_ctz is undefined there.
    for (std::uint32_t own = withOwnEnvelopes; own != 0; own &= own - 1)
    {
        const auto k = static_cast<unsigned>(__builtin_ctz(own));
        stepped[k]->stepRunEnvelopes((movedVoices >> k & 1u) != 0);
    }
    envelopes.step(movedVoices);
    lfos.step();
    matrices.step(1);
    for (int k = 0; k < aloneCount; ++k)
        alone[static_cast<std::size_t>(k)]->step(1);
}

bool VoiceModulation::isActive() const noexcept
{
    // LFOs do not count: the voice stays active while one of its envelopes runs, whichever it is.
    return std::any_of(envelopes.begin(), envelopes.end(), [](const auto& envelope) { return envelope->isRunning(); });
}

} // namespace vost
