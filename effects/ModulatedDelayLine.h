#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace vost
{

// A single-channel fractional delay line of up to two seconds: linear
// interpolation between stored samples, feedback of the delayed signal, a
// wet share, and a 25 ms on/off ramp on the delayed part. The chorus moves
// its delay every sample (processSwept); the stereo delay owns one line per
// side.
//
// A block runs in pieces no longer than the whole delay: no sample of a
// piece reads what an earlier sample of the same piece wrote, so the reads
// of a piece run in one loop and its writes in another, with the same
// values as one sample at a time.
//
// Every operation runs on the audio thread, except prepare, which runs
// under the synth's lock and is the only one that allocates.
class ModulatedDelayLine
{
public:
    static constexpr int maximumSampleRate = 192000;
    static constexpr float minimumDelayMs = 0.1f;
    static constexpr float maximumDelayMs = 2000.0f; // the buffer holds two seconds
    static constexpr float maximumFeedbackPercent = 95.0f;
    static constexpr int rampDivisor = 40; // sampleRate / 40 samples: a 25 ms on/off ramp
    static constexpr int maximumPiece = 128; // samples per inner loop (stack arrays)

    ModulatedDelayLine() = default;

    // Sizes and empties the buffer for the rate (Hz) and moves the on/off ramp
    // toward the switch. A rate outside 1 .. 192000 changes nothing. When the
    // buffer cannot be allocated the line is left without one and passes its
    // input; a later successful prepare makes it work again as switched.
    void prepare (int newSampleRate);

    // Clamps the three requests below and derives the working values (the
    // read position follows from the write position and delaySamples).
    void update() noexcept;
    // update for a new delayMs alone: the feedback and wet requests have not
    // changed since the last update.
    void updateDelay() noexcept;

    // numSamples samples at the current settings; input and output may be the
    // same array. delayed, when given, receives each sample's delayed signal
    // (as getLastOutput).
    void process (const float* input, float* output, int numSamples, float* delayed = nullptr) noexcept;
    // One sample; input and output may be the same float.
    void process (const float* input, float* output) noexcept { process (input, output, 1); }
    // As process, with a new delay request per sample: delaysMs[k] is sample
    // k's delayMs, limited as in updateDelay; delayMs keeps the last one.
    // feedbackPercents, when given, is each sample's feedbackPercent, limited
    // as in update; the working feedback stays as it was (the owner updates
    // it after the block).
    void processSwept (const float* input, const float* delaysMs, float* output, float* delayed, int numSamples,
                       const float* feedbackPercents = nullptr) noexcept;

    // Whether the line is switched off and its ramp has come to rest: its
    // delayed part, and so its output, is then its input (for an input that
    // is not 0), and only its writes remain to be done.
    bool passesInput() const noexcept
    {
        return bufferLength > 0 && ! onOffRamp.isSmoothing() && onOffRamp.getTargetValue() == 0.0f;
    }
    // For a line that passesInput, at the current settings: what process
    // leaves in the line for numSamples finite inputs none of which is 0,
    // whose output would be the input itself. Costs the writes alone.
    void recordPassing (const float* input, int numSamples) noexcept;

    // Zeroes the buffer and restarts writing at its start, the read position
    // keeping the delay; settings and ramp stay.
    void clear() noexcept;
    void fadeOut() noexcept { onOffRamp.setTargetValue (0.0f); }
    void restart() noexcept;
    void setEnabled (bool on) noexcept;

    bool hasBuffer() const noexcept { return bufferLength > 0; }
    int getBufferLength() const noexcept { return bufferLength; }
    float getDelaySamples() const noexcept { return delaySamples; }
    float getFeedback() const noexcept { return feedback; }
    float getWet() const noexcept { return wet; }
    bool isEnabled() const noexcept { return enabled; }
    // The delayed signal of the last sample, after the ramp, before the wet mix.
    float getLastOutput() const noexcept { return lastOutput; }

    // Requests, set by the owner, who then calls update.
    float delayMs = minimumDelayMs;  // kept within 0.1 .. 2000
    float feedbackPercent = 0.0f;    // kept within 0 .. 95
    float wetPercent = 100.0f;       // kept within 0 .. 100

private:
    // One sample, the way a piece takes it, without a piece's loops: while
    // parameters move, the owners run one sample at a time.
    void processOne (const float* input, const float* sweptDelayMs, const float* sweptFeedbackPercent,
                     float* output, float* delayed) noexcept;
    // At most maximumPiece samples; sweptDelaysMs null for the current delay,
    // sweptFeedbackPercents null for the current feedback.
    void processPiece (const float* input, const float* sweptDelaysMs, const float* sweptFeedbackPercents,
                       float* output, float* delayed, int n) noexcept;
    // The working feedback for a feedbackPercent request.
    static float feedbackFor (float percent) noexcept
    {
        return juce::jlimit (0.0f, maximumFeedbackPercent, percent) * 0.01f;
    }
    // The delayed signal y of one sample at the write position: the read
    // lies `whole` samples behind it, `fraction` of the way to the next
    // older sample; gain is the ramp's value.
    float readOne (float x, float gain, int whole, float fraction) const noexcept;
    // The delayed signals of m samples of a swept run (as readOne for a whole
    // part of at least 1): reads[k] is sample k's newer slot.
    void readSwept (const int* reads, const float* fractions, const float* gains, const float* x, float* y,
                    int m) const noexcept;
    // Moves the write position on by m samples, which end at the line's end
    // at the latest, and keeps the copy of the last slot.
    void advanceWriteIndex (int m) noexcept;

    int sampleRate = 0;
    float delaySamples = 0.0f;
    float feedback = 0.0f;
    float wet = 1.0f;
    float lastOutput = 0.0f;
    bool enabled = true;
    // bufferLength + 1 floats: a copy of the line's last slot, then the line
    // (ring), so that a sample's older neighbour lies just before it even at
    // the line's start.
    std::unique_ptr<float[]> buffer;
    float* ring = nullptr;
    int writeIndex = 0;
    int bufferLength = 0; // 0 while there is no buffer
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> onOffRamp; // gain of the delayed part
};

} // namespace vost
