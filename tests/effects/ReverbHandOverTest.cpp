// The plate reverb copies its mix and switch into the mist reverb's
// parameters on the thread that changes them, while the audio thread runs
// both reverbs (run under ThreadSanitizer with the label "threads").

#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"

#include "AudioMeasure.h"
#include "tests/support/ParameterTreeHost.h"
#include "synth/params/MidiControllerMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace vost;
using namespace vost::test;

TEST (ReverbHandOver, ThePlatesChangesReachBothReverbsWhileAudioRuns)
{
    ParameterTreeHost host;
    MidiControllerMap controllers;
    Shimmer_processor mist;
    Reverb_processor plate;
    mist.init_parameters (&host.tree, controllers, "MFX_SHM");
    plate.init_parameters (&host.tree, controllers, "MFX_RVB");
    host.finishCreation();
    plate.shareMixAndSwitch();
    plate.prepare (64, 48000.0);
    mist.prepare (64, 48000.0);

    std::atomic<bool> done { false };
    std::thread automation ([&] {
        for (int i = 0; i < 1000; ++i)
        {
            host.setPlainValue ("MFX_RVB mix", (float) (i % 100) / 100.0f);
            host.setPlainValue ("MFX_RVB enable", (float) (i % 2));
            host.setPlainValue ("MFX_SHM size", (float) (i % 50) / 50.0f);
            host.setPlainValue ("MFX_SHM pitch", (float) (i % 25) - 12.0f);
        }
        host.setPlainValue ("MFX_RVB enable", 0.0f);
        done = true;
    });

    std::vector<float> left = sine (440.0, 48000.0, 256), right = left;
    while (! done)
    {
        plate.processStereo (left.data(), right.data(), left.data(), right.data(), 256);
        mist.processStereo (left.data(), right.data(), left.data(), right.data(), 256);
    }
    automation.join();

    // The last switch reached the mist through the plate: off once faded.
    mist.processStereo (left.data(), right.data(), left.data(), right.data(), 256); // the fade runs out
    const std::vector<float> probe = sine (300.0, 48000.0, 512, 0.5);
    std::vector<float> out = probe;
    mist.processMono (out.data(), out.data(), 512);
    EXPECT_FALSE (mist.isEnabled());
    EXPECT_EQ (out, probe);
    EXPECT_TRUE (allFinite (left) && allFinite (right));
}

} // namespace
