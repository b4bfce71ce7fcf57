#pragma once

#include "effects/EffectProcessor.h"

#include <cstdint>

namespace vost
{

class MidiControllerMap;

// The first effect of the chain: gain, one of 21 shaping modes, a dry/wet
// mix and an on/off crossfade. Mix, overdrive, saturation and gain follow
// the matrix destinations "Dist Mix" .. "Dist Gain".
//
// Threads as EffectProcessor; waveshape is also called by the editor on the
// message thread and touches nothing but its arguments.
class DistortionProcessor : public EffectProcessor
{
public:
    enum Parameter
    {
        mixParameter,
        modeParameter,
        overdriveParameter,
        saturationParameter,
        gainParameter,
        enableParameter,
        numberOfParameters
    };

    // Modes in the order of vost::distortionModeNames.
    enum Mode
    {
        softClip,
        digital,
        distortion1,
        distortion2,
        hack,
        decimate,
        bitSaturator,
        wsArctan,
        wsAsym,
        wsAsym2,
        wsPow,
        wsPow2,
        wsSine,
        wsQuantize,
        wsZigzag,
        wsLimiter,
        wsUpLim,
        wsLowLim,
        wsInvLim,
        wsClip,
        wsSigmoid,
        numberOfModes
    };

    // "Hack" keeps these bits of a 16-bit sample, indexed like bitDepthNames
    // ("2bit" .. "16bit"; "6bit" keeps five bits); "Decimate" keeps every
    // n-th sample, indexed like sampleRateNames ("4K" .. "96K": 96 kHz over
    // the named rate). Both pick the entry from the overdrive (the editor's
    // drawing too).
    static constexpr std::uint16_t bitMasks[] = { 0xC000, 0xE000, 0xF000, 0xF800, 0xFF00, 0xFFF0, 0xFFFF };
    static constexpr int rateDivisors[] = { 24, 12, 6, 4, 3, 2, 1 };

    DistortionProcessor() = default;
    ~DistortionProcessor() override = default;

    // Message thread, once: the six "MFX_DS" parameters. The controller map is
    // not used.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers,
                          const juce::String& prefix);

    // Under the synth's lock: every ramp jumps to its target and lasts
    // rampLength samples (the host's block size) from now on.
    void prepare (int rampLength);
    void fadeOut() noexcept;
    void restart() noexcept;
    void setEnabled (bool on) noexcept;

    // Audio thread; in place allowed; nothing happens for numSamples <= 0.
    void processMono (const float* input, float* output, int numSamples) noexcept;
    void processStereo (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                        int numSamples) noexcept;

    // The waveshaper curves of modes 7 .. 20 ("WS Arctan" .. "WS Sigmoid").
    // For any other mode, or a drive that is zero, subnormal, infinite or not
    // a number, returns x and leaves state alone; otherwise rewrites state by
    // the mode's own mapping (the editor's drawing passes a scratch value).
    static double waveshape (double& state, int mode, double x, double drive) noexcept;

private:
    static constexpr double crushLimit = 550.0;
    static constexpr int crushScaleBase = 32;
    static constexpr double bitSaturatorOutputScale = 4000.0;

    void applyParameter (int index, float value) noexcept override;
    void updateParameters() noexcept;
    // Whether updateParameters would leave every value as it stands: nothing
    // handed over since the last update, no ramp moving, and the modulation
    // followers already at the destinations' values.
    bool parametersHoldStill() const noexcept;
    void setUpBlock() noexcept;
    bool isBypassed() const noexcept;
    template <int numChannels>
    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;
    // The curve of modes 7 .. 20 for a usable drive; the state is not involved.
    static double shapeWithDrive (int mode, double x, double drive) noexcept;
    // The same with the part that depends on the drive alone given, as
    // shapeDivisor computes it.
    static double shapeWithDrive (int mode, double x, double drive, double divisor) noexcept;
    static double shapeDivisor (int mode, double drive) noexcept;
    // asin (sin (a)) without the two library calls.
    static double zigzag (double a) noexcept;

    bool enabled = true;
    int32_t mode = softClip;
    Smoother mixSmoothed, overdriveSmoothed, saturationSmoothed, gainSmoothed; // gain in dB
    Smoother onOffRamp;                                                        // 0 off .. 1 on
    Smoother mixModSmoothed, overdriveModSmoothed, saturationModSmoothed, gainModSmoothed;

    // After modulation, per sample.
    double mixValue = 0.0, overdriveValue = 0.0, saturationValue = 0.0;
    double gainFactor = 1.0;
    double gainFactorDecibels = 0.0; // the gain gainFactor was computed from
    ConvertedAmount lastGainOffset;             // the gain follower's last conversion
    bool updateDue = true;                      // a value was applied since the last update
    bool updatedWithModulation = false;         // the last update read a matrix
    double gainLowest = 0.0, gainHighest = 0.0; // the gain parameter's range

    // Per-call set-up.
    double shaperState[2] = { 0.0, 0.0 }; // "Digital" coefficient per channel
    double digitalDivisor[2] = { 1.0, 1.0 }; // atan of it
    double divisorDrive = 0.0;              // the drive the shape's divisor is for
    double divisor = 1.0;
    double holdThreshold = 64.0;          // "Bit Saturator" capture period
    double crushScale = 1.0;
    int rateDivisor = 1; // "Decimate" keeps one sample in rateDivisor
    uint16_t bitMask = 0xFFFF;

    // Kept across calls.
    double heldSample[2] = { 0.0, 0.0 }; // "Bit Saturator"
    double holdCounter = -1.0;           // -1: capture the next sample
    int decimatePhase = 0;               // samples since "Decimate" last kept one
};

} // namespace vost
