// Parameter changes from another thread reach the audio thread whole,
// without a lock (run under ThreadSanitizer with the label "threads").

#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"

#include "AudioMeasure.h"
#include "EffectTestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace vost;
using namespace vost::test;

TEST (ParameterHandOver, ChangesFromAnotherThreadArriveWhileAudioRuns)
{
    EffectTestHost<DistortionProcessor> distortion ("MFX_DS");
    EffectTestHost<DelayProcessor> delay ("MFX_DLY");
    distortion.effect.prepare (64);
    delay.effect.prepare (64, 48000.0);

    std::atomic<bool> done { false };
    std::thread automation ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            distortion.set (" mix", (float) (i % 100) / 100.0f);
            distortion.set (" mode", (float) (i % 21));
            delay.set (" delay left", (float) (i % 2000));
            delay.set (" sync left", (float) (i % 2));
        }
        distortion.set (" mix", 0.0f);
        distortion.set (" mode", DistortionProcessor::softClip);
        done = true;
    });

    std::vector<float> left = sine (440.0, 48000.0, 256), right = left;
    while (! done)
    {
        distortion.effect.processStereo (left.data(), right.data(), left.data(), right.data(), 256);
        delay.effect.processStereo (left.data(), right.data(), left.data(), right.data(), 256);
    }
    automation.join();

    // The last values win: mix 0 passes the input once the ramp has run.
    std::vector<float> probe = sine (300.0, 48000.0, 512, 0.5);
    std::vector<float> out = probe;
    distortion.effect.processMono (out.data(), out.data(), 512);
    for (size_t i = 64; i < out.size(); ++i)
        ASSERT_EQ (out[i], probe[i]) << i;
    EXPECT_TRUE (allFinite (left));
}

} // namespace
