#pragma once

// The last stages of the synth's output, and the pan law the voices share
// with it. Plain per-sample loops without library calls; audio thread only.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vost
{

// Linear ramp of the master level and pan (one step per call of getNextValue).
using MasterRamp = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

struct PanGains
{
    double left = 0.0;
    double right = 0.0;
};

// Gain 0 .. 1 of a pan angle t (radians, -pi .. pi): a parabolic sine, cheaper
// than std::sin and within 0.1 % of it. These constants (which differ from
// 4/pi and 4/pi^2 in the eighth digit) are the ones the instrument's sound was
// tuned with.
inline double panAngleGain (double t) noexcept
{
    double y = 1.2732395093040454 * t - 0.40528470733153665 * t * std::abs (t);
    y += 0.225 * (y * std::abs (y) - y);
    return std::clamp (y, 0.0, 1.0);
}

// Constant-power gains of a pan position, -1 (left) .. 1 (right): 1 and 0 at
// -1, about 0.7078 each at 0.
inline PanGains panGains (double pan) noexcept
{
    constexpr double quarterPi = 0.7853981633974483;
    constexpr double threeQuarterPi = 2.356194490192345;
    constexpr double fiveQuarterPi = 3.9269908169872414;
    constexpr double pi = 3.141592653589793;

    const double e = pan * quarterPi;
    double leftAngle = e + threeQuarterPi;
    if (leftAngle > pi)
        leftAngle = e - fiveQuarterPi;
    return { panAngleGain (leftAngle), panAngleGain (e + quarterPi) };
}

// Stereo pan and level, per frame. The pan ramp steps once per frame; the
// level ramp steps once for the left and once more for the right sample, so a
// level change completes in half its ramp length (the right channel using the
// step after the left one's).
void applyPanAndLevel (float* left, float* right, int numSamples, MasterRamp& pan, MasterRamp& level) noexcept;

// One channel: the level alone, one ramp step per sample, no pan.
void applyLevel (float* samples, int numSamples, MasterRamp& level) noexcept;

// The fade that silences the whole output after an all-notes-off or an
// all-sound-off: down over fadeSeconds (a raised cosine, continuous in level
// and slope, so no click), held silent until holdSeconds after the last
// request, and further until the caller has cleared what rings (rise), then
// back up over fadeSeconds for whatever plays next. The hold outlasts the
// voices' 25 ms kill fade, so that nothing is left to feed the effects again
// once their memories are cleared, and the whole output is silent from the
// end of the fade on. Audio thread.
class SilencingFade
{
public:
    static constexpr double fadeSeconds = 0.02;
    static constexpr double holdSeconds = 0.03;

    // The lengths at a sample rate; at rest (gain 1, nothing due).
    void prepare (double sampleRate) noexcept;
    // At rest: gain 1, nothing due.
    void reset() noexcept;
    // Toward silence from the gain it has now; the hold starts over.
    void start() noexcept;
    // The gain over count samples of each of the buffer's channels from
    // start, in place. True when the hold ended within these samples: the
    // caller clears what rings now, and calls rise when it is done.
    bool process (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;
    // After the hold: the gain rises from the next process call. Ignored
    // while a hold runs (a request came again).
    void rise() noexcept;
    // Gain 1 and nothing due: process changes nothing.
    bool isAtRest() const noexcept { return rising && position == fadeLength && holdRemaining < 0; }

private:
    int fadeLength = 960;  // samples, at least 1
    int holdLength = 1440; // samples, at least fadeLength
    int position = 960;    // 0 (silent) .. fadeLength (gain 1)
    int holdRemaining = -1; // samples until the caller clears; -1: nothing due
    bool rising = true;
};

// Output gain of the limiter below its threshold (-1.94 dB).
inline constexpr double limiterOutputGain = 0.8;
// The envelope both channels start from, after construction and every reset.
inline constexpr float limiterRestingEnvelope = 0.5f;

// Envelope-following limiter over one channel, in place. The envelope
// (updated) rises by 5 % of the difference per sample and falls by 0.002 %
// (a time constant of 50000 samples); above an envelope of 1 the signal is
// divided by it. Every sample is then scaled by limiterOutputGain, so a
// steady input settles at no more than 0.8.
void limitChannel (float* samples, int numSamples, float& envelope) noexcept;

// limitChannel on both channels of a stereo block, the two side by side:
// every sample and envelope as limitChannel gives them.
void limitStereo (float* left, float* right, int numSamples, float& leftEnvelope, float& rightEnvelope) noexcept;

// The limiter over numSamples of exact silence (every sample 0 or -0, which
// it leaves as they are): only the envelope moves, as limitChannel moves it.
void limitSilence (int numSamples, float& envelope) noexcept;

} // namespace vost
