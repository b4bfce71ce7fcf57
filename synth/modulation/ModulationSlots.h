#pragma once

// Indices of a voice's modulation sources and destinations. They index
// vost::ModulationMatrix::sourceValues and ::destinationValues directly; the
// vocabulary lists vost::modSourceShortNames and vost::modDestinationNames
// name them in the same order, and presets store a destination by its name,
// so neither list may be reordered.
//
// Adding a modulation destination: append it before numDestinations, append
// its name to vost::modDestinationNames, and read
// destinationValues[<new destination>] where it acts. The matrix evaluates
// destinations up to destinationEg4Release in its first pass (they feed the
// LFOs and envelopes, which step between the passes) and the rest in its
// second, so a new destination read by the voice or the effects goes at the
// end.

#include <array>
#include <cstddef>

namespace vost
{

enum Sources : int
{
    sourceLfo1,
    sourceLfo2,
    sourceLfo3,
    sourceLfo4,
    sourceEg1,
    sourceEg2,
    sourceEg3,
    sourceEg4,
    sourceRandom,          // "RAND", -1 .. 1, stepped by the matrix itself
    sourceNote,            // MIDI note number 0 .. 127
    sourceVelocity,        // velocity / 127
    sourceReleaseVelocity, // release velocity / 127
    sourcePressure,        // channel pressure / 127
    sourceAftertouch,      // key pressure / 127
    sourceModWheel,        // controller 1 / 127
    sourceVolume,          // never written; stays 0
    sourceExpression,      // controller 11 / 127
    sourceSlide,           // controller 74 / 127
    sourceCc14,            // the four CC rows: controller "MMk cc" / 127
    sourceCc15,
    sourceCc16,
    sourceCc17,
    sourcePitchBend,       // bend in semitones
    sourceOtherController, // every other controller / 127; never routed
    numSources
};

enum Destinations : int
{
    destinationNone,
    destinationLfo1Rate,
    destinationLfo1Pw,
    destinationLfo1Shape,
    destinationLfo2Rate,
    destinationLfo2Pw,
    destinationLfo2Shape,
    destinationLfo3Rate,
    destinationLfo3Pw,
    destinationLfo3Shape,
    destinationLfo4Rate,
    destinationLfo4Pw,
    destinationLfo4Shape,
    destinationEg1Attack,
    destinationEg1Decay,
    destinationEg1Sustain,
    destinationEg1Release,
    destinationEg2Attack,
    destinationEg2Decay,
    destinationEg2Sustain,
    destinationEg2Release,
    destinationEg3Attack,
    destinationEg3Decay,
    destinationEg3Sustain,
    destinationEg3Release,
    destinationEg4Attack,
    destinationEg4Decay,
    destinationEg4Sustain,
    destinationEg4Release,
    destinationMorphVectorX,
    destinationMorphVectorY,
    destinationPitch, // semitones, not limited
    destinationSourceAVol,
    destinationSourceDVol,
    destinationSourceBVol,
    destinationSourceCVol,
    destinationFilterMulti,
    destinationFilterCutoff,
    destinationFilterResonance,
    destinationVcaLevel,
    destinationVcaPan,
    destinationDistMix,
    destinationDistOverdrive,
    destinationDistSaturation,
    destinationDistGain,
    destinationChorusMix,
    destinationChorusRate,
    destinationChorusDepth,
    destinationChorusCrossMix,
    destinationChorusHiCut,
    destinationChorusLevel,
    destinationDelayMix,
    destinationDelayLeftTime,
    destinationDelayRightTime,
    destinationDelayFeedback,
    destinationReverbMix,
    destinationReverbLowCut,
    destinationReverbWidth,
    destinationArpTune,
    destinationArpVelocity,
    destinationArpModWheel,
    destinationArpSlide,
    destinationArpExpr,
    numDestinations
};

// The CC rows: row sourceCc14 + k takes the controller whose number the
// parameter "MMk cc" holds (14 + k until it is changed).
constexpr int numCcRows = 4;
using CcRowControllers = std::array<int, numCcRows>;
constexpr CcRowControllers defaultCcRowControllers { 14, 15, 16, 17 };

// The source slots one MIDI controller feeds: the one rule of the voices and
// of every view of a source (labels, input dots). Mod wheel (1), expression
// (11) and slide (74) feed their own rows, and the controller feeds each CC
// row k whose number ccRowControllers[k] it is (two rows may share one). A
// controller that feeds nothing else feeds the unnamed last slot, which no
// route reads. Any thread.
struct ControllerSources
{
    std::array<int, 1 + numCcRows> slots {};
    int count = 0;
};

constexpr ControllerSources controllerSources(int controller, const CcRowControllers& ccRowControllers) noexcept
{
    ControllerSources fed;
    const auto add = [&fed](int slot) { fed.slots[static_cast<std::size_t>(fed.count++)] = slot; };
    if (controller == 1)
        add(sourceModWheel);
    else if (controller == 11)
        add(sourceExpression);
    else if (controller == 74)
        add(sourceSlide);
    for (int k = 0; k < numCcRows; ++k)
        if (ccRowControllers[static_cast<std::size_t>(k)] == controller)
            add(sourceCc14 + k);
    if (fed.count == 0)
        add(sourceOtherController);
    return fed;
}

static_assert(controllerSources(16, defaultCcRowControllers).slots[0] == sourceCc16
                  && controllerSources(20, defaultCcRowControllers).slots[0] == sourceOtherController,
              "controllers 14 .. 17 feed the CC rows until their numbers change");

static_assert(numSources == 24, "the matrix has 24 source slots");
static_assert(numDestinations == 63, "the matrix has 63 destinations");
static_assert(destinationPitch == 31 && destinationVcaLevel == 39 && destinationReverbWidth == 57,
              "destination indices are stored in presets by name but read by index");

} // namespace vost
