#include "tests/synth/SynthTestRig.h"

#include "tests/engine/listening.h"

#include <gtest/gtest.h>

namespace
{

using vost::test::noteOff;
using vost::test::noteOn;
using vost::test::SynthRig;

TEST (SynthRender, Note69SoundsAt440Hz)
{
    SynthRig rig;
    const auto out = rig.play ({ { 0, noteOn (1, 69) } }, 48000, 512);
    const float* steady = out.left.data() + 24000;
    EXPECT_NEAR (listening::frequency (steady, 24000, 48000.0), 440.0, 0.5);
    EXPECT_GT (listening::rms_db (steady, 24000), -40.0);
    std::printf ("rms %f dB\n", listening::rms_db (steady, 24000));
}

} // namespace
