// What every effect shares: parameter ids and defaults, ramps, block-size
// independence and an audio path that never allocates.

#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "plugin/AllocationChecker.h"
#include "synth/modulation/ModulationMatrix.h"

#include "AudioMeasure.h"
#include "EffectTestHost.h"

#include <gtest/gtest.h>

namespace
{

using namespace vost;
using namespace vost::test;

// Lookups go through each effect's own parameter tree by full id, prefix included. Nothing is set
// beforehand, so the current text of each parameter is that of its default.
TEST (EffectFrame, ParametersHaveTheirIdsNamesAndDefaultTexts)
{
    EffectTestHost<DistortionProcessor> distortion ("MFX_DS");
    EffectTestHost<ChorusProcessor> chorus ("MFX_CHR");
    EffectTestHost<DelayProcessor> delay ("MFX_DLY");

    struct Case
    {
        // A reference, so the hosts have to stay alive as long as the table does.
        juce::AudioProcessorValueTreeState& tree;
        const char* id;
        const char* name;
        const char* label;
        const char* defaultText;
    };
    const Case cases[] = {
        { distortion.host.tree, "MFX_DS mix", "MFX_DS Mix", "%", "0.50" },
        { distortion.host.tree, "MFX_DS mode", "MFX_DS Mode", "", "Soft Clip" },
        { distortion.host.tree, "MFX_DS gain", "MFX_DS Gain", "", "+0.00 dB" },
        { distortion.host.tree, "MFX_DS enable", "MFX_DS Enable", "", "On" },
        { chorus.host.tree, "MFX_CHR rate", "MFX_CHR Rate", "Hz", "0.70" },
        { chorus.host.tree, "MFX_CHR crossmix", "MFX_CHR Cross Mix", "%", "300" },
        { chorus.host.tree, "MFX_CHR hicut", "MFX_CHR Hi Cut", "Hz", "500" },
        { chorus.host.tree, "MFX_CHR level", "MFX_CHR Intensity", "%", "8" },
        { delay.host.tree, "MFX_DLY delay left", "MFX_DLY Delay Left", "ms", "500" },
        { delay.host.tree, "MFX_DLY delay right sync", "MFX_DLY Delay Right Sync", "", "1/16." },
        { delay.host.tree, "MFX_DLY feedback", "MFX_DLY Feedback", "%", "30" },
        { delay.host.tree, "MFX_DLY sync left", "MFX_DLY Sync Left", "", "Off" },
    };
    for (const auto& c : cases)
    {
        auto* p = c.tree.getParameter (c.id);
        // ASSERT rather than EXPECT: it leaves the test before a missing id would be dereferenced
        // below.
        ASSERT_NE (p, nullptr) << c.id;
        // 100 is the maximum length asked for, far above the longest name here, so no name is cut
        // short.
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getLabel(), c.label) << c.id;
        EXPECT_EQ (p->getCurrentValueAsText(), c.defaultText) << c.id;
        EXPECT_TRUE (p->isAutomatable()) << c.id;
    }

    // The table samples only some parameters; the counts catch one that is added or dropped
    // elsewhere.
    EXPECT_EQ (distortion.effect.getNumParameters(), 6);
    EXPECT_EQ (chorus.effect.getNumParameters(), 7);
    EXPECT_EQ (delay.effect.getNumParameters(), 9);
    EXPECT_EQ (chorus.effect.getParameterId (ChorusProcessor::enableParameter), "MFX_CHR enable");
    // The chorus rate puts 1 Hz at mid travel.
    EXPECT_NEAR (chorus.parameter (" rate").convertFrom0to1 (0.5f), 1.0f, 1e-4f);
}

TEST (EffectFrame, ChangesRampOverTheBlockSizeAndPrepareEndsAPendingRamp)
{
    EffectTestHost<DistortionProcessor> d ("MFX_DS");
    d.set (" mode", DistortionProcessor::decimate); // at overdrive 0 the wet signal is the gained input
    d.set (" gain", 6.0206f);                        // wet = 2 x, so out = (1 + mix) x
    // Ends the ramps that mode and gain would still have pending, so only the mix moves in what
    // follows. It also sets the ramp length to 100 samples.
    d.effect.prepare (100);
    d.set (" mix", 1.0f); // 0.5 -> 1 over 100 samples
    // Blocks of 50 make the ramp span two process calls, which shows that its length comes from
    // prepare and not from the block being processed.
    const auto out = d.processMono (std::vector<float> (150, 1.0f), 50);
    // The ramp already steps on the first sample: mix is 0.5 + 0.5 / 100 = 0.505, giving 1.505.
    // Sample 50 has mix 0.75 and sample 100 reaches 1; the last check shows the target is held.
    EXPECT_NEAR (out[0], 1.505f, 1e-3f);
    EXPECT_NEAR (out[49], 1.75f, 1e-3f);
    EXPECT_NEAR (out[99], 2.0f, 1e-3f);
    EXPECT_NEAR (out[149], 2.0f, 1e-3f);

    d.set (" mix", 0.5f); // back down over 100 samples ...
    d.processMono (std::vector<float> (10, 1.0f), 10);
    d.effect.prepare (10); // ... but prepare ends the ramp at once
    const auto after = d.processMono (std::vector<float> (4, 1.0f), 4);
    // Ten samples bring the mix from 1 to only 0.95. Had the ramp gone on, this sample would be
    // near 1.945; 1.5 means the mix jumped to its target.
    EXPECT_NEAR (after[0], 1.5f, 1e-3f);
}

// Two runs of an effect that differ only in their block sizes.
template <typename Effect, typename Prepare, typename Configure>
void expectSameResultAcrossBlockSizes (const char* prefix, Prepare prepare, Configure configure)
{
    // Different tones left and right, so a mix-up of the channels changes the result. 20000 is no
    // multiple of 512, so that run also ends in a short block, of 32 samples.
    const StereoSignal input { sine (440.0, 48000.0, 20000, 0.6), sine (170.0, 48000.0, 20000, 0.6) };
    std::vector<StereoSignal> outputs;
    for (int blockSize : { 1, 32, 512, 1000 })
    {
        // A fresh effect for each block size, so no state carries over from the run before. The
        // settings are made before prepare, which gives all runs the same starting point.
        EffectTestHost<Effect> host (prefix);
        configure (host);
        prepare (host.effect);
        // The signal is passed by value and processed as a copy, so the input stays intact for the
        // next block size.
        outputs.push_back (host.processStereo (input, blockSize));
        EXPECT_TRUE (allFinite (outputs.back().left)) << prefix;
    }
    // Compared sample for sample with the run in blocks of 1, without tolerance: even a rounding
    // difference that depends on where blocks begin fails.
    for (size_t k = 1; k < outputs.size(); ++k)
    {
        EXPECT_EQ (outputs[k].left, outputs[0].left) << prefix;
        EXPECT_EQ (outputs[k].right, outputs[0].right) << prefix;
    }
}

TEST (EffectFrame, EveryEffectSoundsTheSameWhateverTheBlockSize)
{
    for (int mode : { DistortionProcessor::decimate, DistortionProcessor::bitSaturator, DistortionProcessor::hack,
                      DistortionProcessor::wsAsym })
    {
        // Prepared for 256 in all four runs, so ramp lengths agree while the blocks processed are
        // both smaller and larger than that.
        expectSameResultAcrossBlockSizes<DistortionProcessor> (
            "MFX_DS", [] (auto& e) { e.prepare (256); },
            [mode] (auto& h) {
                h.set (" mix", 1.0f);
                h.set (" mode", (float) mode);
                h.set (" overdrive", 0.7f);
                h.set (" saturation", 0.4f);
            });
    }
    expectSameResultAcrossBlockSizes<ChorusProcessor> (
        "MFX_CHR", [] (auto& e) { e.prepare (256, 48000.0); }, [] (auto& h) { h.set (" mix", 0.8f); });
    expectSameResultAcrossBlockSizes<DelayProcessor> (
        "MFX_DLY", [] (auto& e) { e.prepare (256, 48000.0); },
        [] (auto& h) {
            h.set (" mix", 0.5f);
            // 123 ms is 5904 samples at 48 kHz, so three multiples of the delay fit into the 20000
            // samples and repeats are compared too.
            h.set (" delay left", 123.0f);
            h.set (" feedback", 60.0f);
        });
}

TEST (EffectFrame, TheAudioPathNeverAllocates)
{
    EffectTestHost<DistortionProcessor> distortion ("MFX_DS");
    EffectTestHost<ChorusProcessor> chorus ("MFX_CHR");
    EffectTestHost<DelayProcessor> delay ("MFX_DLY");
    EffectTestHost<Reverb_processor> plate ("MFX_RVB");
    EffectTestHost<Shimmer_processor> mist ("MFX_SHM");
    distortion.effect.prepare (512);
    chorus.effect.prepare (512, 48000.0);
    delay.effect.prepare (512, 48000.0);
    plate.effect.prepare (512, 48000.0);
    mist.effect.prepare (512, 48000.0);

    ModulationMatrix matrix;
    // Relies on the destinations from the first to the last named here being consecutive; both
    // ends are included.
    for (int destination = destinationDistMix; destination <= destinationReverbWidth; ++destination)
        matrix.destinationValues[(size_t) destination] = 0.3;
    // The list type is spelled out because the pointers have different types and must convert to
    // the common base.
    for (EffectProcessor* e : std::initializer_list<EffectProcessor*> { &distortion.effect, &chorus.effect,
                                                                        &delay.effect, &plate.effect, &mist.effect })
        e->setModulation (&matrix);

    // Changes handed over while no audio runs are applied inside the guard.
    distortion.set (" mode", DistortionProcessor::wsSigmoid);
    distortion.set (" mix", 1.0f);
    chorus.set (" mix", 1.0f);
    chorus.set (" hicut", 3000.0f);
    delay.set (" mix", 1.0f);
    delay.set (" sync right", 1.0f);
    plate.set (" mix", 0.8f);
    plate.set (" enable", 0.0f);
    mist.set (" enable", 1.0f);
    mist.set (" texture", 1.0f);
    mist.set (" pitch", 7.0f);

    // Allocated before the guard starts. The effects work in place, so each one receives the
    // output of the one before, and each pass that of the previous pass.
    std::vector<float> left = sine (440.0, 48000.0, 512), right = left;
    bool threw = false;
    {
        // Covers only the inner scope. It ends before the expectations, since a failing one may
        // allocate for its message.
        ScopedAllocationCheck noAllocation;
        try
        {
            // Repeated so that processing also runs after the fade, restart and reset calls of an
            // earlier pass, not just from the prepared state.
            for (int block = 0; block < 8; ++block)
            {
                distortion.effect.processStereo (left.data(), right.data(), left.data(), right.data(), 512);
                chorus.effect.processStereo (left.data(), right.data(), left.data(), right.data(), 512);
                delay.effect.processStereo (left.data(), right.data(), left.data(), right.data(), 512);
                // The same instances switch from stereo to mono between blocks; the mono calls
                // touch only the left buffer.
                distortion.effect.processMono (left.data(), left.data(), 512);
                chorus.effect.processMono (left.data(), left.data(), 512);
                delay.effect.processMono (left.data(), left.data(), 512);
                // The tempo differs on each pass, 100 to 107, while the right delay is set to
                // sync.
                delay.effect.setTempo (100.0 + block);
                chorus.effect.fadeOut();
                chorus.effect.restart();
                delay.effect.fadeOut();
                delay.effect.restart();
                chorus.effect.reset();
                delay.effect.reset();
                plate.effect.processStereo (left.data(), right.data(), left.data(), right.data(), 512);
                plate.effect.processMono (left.data(), left.data(), 512);
                plate.effect.reset();
                plate.effect.restart();
                mist.effect.processStereo (left.data(), right.data(), left.data(), right.data(), 512);
                mist.effect.processMono (left.data(), left.data(), 512);
                mist.effect.fadeOut();
                mist.effect.restart();
                mist.effect.reset();
            }
        }
        catch (const std::bad_alloc&)
        {
            // Only a flag is set here, so the failure is reported once the guard is gone.
            threw = true;
        }
    }
    EXPECT_FALSE (threw);
    EXPECT_TRUE (allFinite (left) && allFinite (right));
}

} // namespace
