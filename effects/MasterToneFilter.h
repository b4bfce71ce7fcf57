#pragma once

#include "effects/Biquad.h"

namespace vost
{

// The fixed tone stage after the reverb: per channel a gentle high shelf
// (-1 dB above 6300 Hz) followed by a subsonic high-pass that keeps DC,
// which several distortion curves produce, out of the master stage. No
// parameters of its own.
//
// Audio thread only; the synth rebuilds it under its render lock.
class MasterToneFilter
{
public:
    static constexpr double shelfFrequencyHz = 6300.0;
    static constexpr double shelfQ = 1.0;
    static constexpr double shelfGainDb = -1.0;
    static constexpr double highPassFrequencyHz = 5.0; // below hearing, 0.02 dB down at 20 Hz
    static constexpr double highPassQ = 0.707;
    static constexpr double highPassGainDb = -96.0; // unused by a high-pass

    // Until the first setSampleRate the four sections pass the signal
    // unchanged: no coefficient is computed without a sample rate.
    MasterToneFilter() = default;

    // Stores the rate (Hz) and rebuilds the four sections with cleared state.
    // A rate that is not a positive finite number is ignored.
    void setSampleRate (double newSampleRate);

    // reset and restart rebuild the sections from the stored rate, clearing
    // every state (restart is the second half of the synth's full reset).
    void reset();
    void restart() { reset(); }

    // In place allowed. Nothing happens for numSamples of 0 or less.
    void processStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int numSamples) noexcept;
    // One-channel blocks: the left chain only.
    void processMono (const float* input, float* output, int numSamples) noexcept;

    double sampleRate = 0.0; // 0 until setSampleRate
    Biquad shelfLeft, shelfRight;
    Biquad highPassLeft, highPassRight;
};

} // namespace vost
