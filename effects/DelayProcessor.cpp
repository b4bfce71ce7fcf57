#include "effects/DelayProcessor.h"

#include "effects/SampleGuard.h"
#include "synth/modulation/ModulationMatrix.h"
#include "synth/params/Vocabulary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vost
{

// In the order of delaySyncNames: "1/16." "1/16" "1/8." "1/16T" "1/8" "1/4."
// "1/8T" "1/4" "1/2." "1/4T" "1/2" "1/1." "1/2T" "1/1" "2/1." "1/1T" "2/1" "2/1T".
const std::array<float, 18> DelayProcessor::delaySyncTable = {
    22.5f, 15.0f, 45.0f, 10.0f, 30.0f, 90.0f, 20.0f, 60.0f, 180.0f,
    40.0f, 120.0f, 360.0f, 80.0f, 240.0f, 720.0f, 160.0f, 480.0f, 320.0f,
};

DelayProcessor::DelayProcessor()
{
    engine.setWet (100.0f); // the lines output only their delayed signal
}

void DelayProcessor::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap&,
                                      const juce::String& prefix)
{
    const juce::NormalisableRange<float> time (0.0f, 2000.0f, 0.0f, 1.0f);
    createParameters (tree, prefix,
                      {
                          { " mix", " Mix", "%", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f, twoDecimalsConversion() },
                          { " delay left", " Delay Left", "ms", time, 500.0f, wholeNumberTruncatedConversion() },
                          { " delay left sync", " Delay Left Sync", "", choiceRange (delaySyncNames), 0.0f,
                            choiceConversion (delaySyncNames) },
                          { " delay right", " Delay Right", "ms", time, 500.0f, wholeNumberTruncatedConversion() },
                          { " delay right sync", " Delay Right Sync", "", choiceRange (delaySyncNames), 0.0f,
                            choiceConversion (delaySyncNames) },
                          { " feedback", " Feedback", "%", { 0.0f, 100.0f, 0.0f, 1.0f }, 30.0f,
                            wholeNumberTruncatedConversion() },
                          { " sync left", " Sync Left", "", choiceRange (offOnNames), 0.0f,
                            choiceConversion (offOnNames) },
                          { " sync right", " Sync Right", "", choiceRange (offOnNames), 0.0f,
                            choiceConversion (offOnNames) },
                          { " enable", " Enable", "", choiceRange (offOnNames), 1.0f, choiceConversion (offOnNames) },
                      });
}

void DelayProcessor::applyParameter (int index, float value) noexcept
{
    switch (index)
    {
        case mixParameter: mixSmoothed.setTargetValue (value); break;
        case delayLeftParameter: leftTimeSmoothed.setTargetValue (value); break;
        case delayLeftSyncParameter:
            leftSyncIndex = value;
            updateDelayTimes();
            break;
        case delayRightParameter: rightTimeSmoothed.setTargetValue (value); break;
        case delayRightSyncParameter:
            rightSyncIndex = value;
            updateDelayTimes();
            break;
        case feedbackParameter: feedbackSmoothed.setTargetValue (value); break;
        case syncLeftParameter:
            syncLeft = value >= 0.5f;
            updateDelayTimes();
            break;
        case syncRightParameter:
            syncRight = value >= 0.5f;
            updateDelayTimes();
            break;
        case enableParameter: setEnabled (value >= 0.5f); break;
        default: break;
    }
}

void DelayProcessor::prepare (int rampLength, double sampleRate)
{
    applyPendingParameters();
    engine.prepare ((int) sampleRate);
    resetSmoothers (rampLength, { &leftTimeSmoothed, &rightTimeSmoothed, &feedbackSmoothed, &mixSmoothed,
                                  &leftTimeModSmoothed, &rightTimeModSmoothed, &feedbackModSmoothed,
                                  &mixModSmoothed });
    engine.restart();
    updateDelayTimes();
}

void DelayProcessor::restart() noexcept
{
    engine.restart();
    updateDelayTimes();
}

void DelayProcessor::setTempo (double bpm) noexcept
{
    if (juce::approximatelyEqual (bpm, (double) tempo))
        return;
    tempo = (float) bpm;
    updateDelayTimes();
}

void DelayProcessor::updateDelayTimes() noexcept
{
    const auto syncedTime = [this] (float index) {
        const int division = juce::jlimit (0, (int) delaySyncTable.size() - 1, (int) index);
        return tempo > 0.0f ? delaySyncTable[(size_t) division] * 1000.0f / tempo : ModulatedDelayLine::maximumDelayMs;
    };
    if (syncLeft)
        leftSyncedTime = syncedTime (leftSyncIndex);
    if (syncRight)
        rightSyncedTime = syncedTime (rightSyncIndex);
}

void DelayProcessor::processMono (const float* input, float* output, int numSamples) noexcept
{
    const float* inputs[] = { input };
    float* outputs[] = { output };
    process<1> (inputs, outputs, numSamples);
}

void DelayProcessor::processStereo (const float* inputLeft, const float* inputRight, float* outputLeft,
                                    float* outputRight, int numSamples) noexcept
{
    const float* inputs[] = { inputLeft, inputRight };
    float* outputs[] = { outputLeft, outputRight };
    process<2> (inputs, outputs, numSamples);
}

// The mono form uses the left side only: its time drives both lines' request
// and only the left line runs.
template <int numChannels>
void DelayProcessor::stepRequests (float& leftMs, float& rightMs, float& feedbackPercent) noexcept
{
    double feedback = feedbackSmoothed.getNextValue();
    double leftTime = syncLeft ? (double) leftSyncedTime : leftTimeSmoothed.getNextValue();
    double rightTime = 0.0;
    if (numChannels == 2)
        rightTime = syncRight ? (double) rightSyncedTime : rightTimeSmoothed.getNextValue();

    if (hasModulation())
    {
        leftTime += leftTimeModSmoothed.getNextValue();
        if (numChannels == 2)
            rightTime += rightTimeModSmoothed.getNextValue();
        feedback += feedbackModSmoothed.getNextValue();
    }

    leftMs = (float) leftTime;
    rightMs = (float) (numChannels == 2 ? rightTime : leftTime);
    feedbackPercent = (float) feedback;
}

template <int numChannels>
bool DelayProcessor::requestsHoldStill() const noexcept
{
    if (feedbackSmoothed.isSmoothing() || (! syncLeft && leftTimeSmoothed.isSmoothing())
        || (numChannels == 2 && ! syncRight && rightTimeSmoothed.isSmoothing()))
        return false;
    return ! hasModulation()
           || ! (leftTimeModSmoothed.isSmoothing() || feedbackModSmoothed.isSmoothing()
                 || (numChannels == 2 && rightTimeModSmoothed.isSmoothing()));
}

// Whether a piece's output is its input: the lines pass it (switched off,
// their ramps at rest) and the mix holds still within 0 .. 1. Then a
// sample's wet part is the sample x itself, and wet x h + x x (1 - h),
// though rounded in double precision, is within a few double ulps of x,
// which the float output rounds back to x exactly. Samples of 0 (whose
// delayed part takes its sign from the line) and below the smallest normal
// float (which the denormal flushing of the render turns to 0) would not
// come back as they are: pieces holding one run in full, as do pieces
// holding a sample that is not finite (which enters as 0).
template <int numChannels>
bool DelayProcessor::passesInput (const float* const* inputs, int offset, int n) const noexcept
{
    if (! engine.passesInput (numChannels) || mixSmoothed.isSmoothing() || mixModSmoothed.isSmoothing())
        return false;
    const double h = mixSmoothed.getTargetValue() + mixModSmoothed.getTargetValue();
    if (! (h >= 0.0 && h <= 1.0))
        return false;
    int notNormal = 0; // an int and a plain loop, which the compiler vectorises
    for (int c = 0; c < numChannels; ++c)
    {
        const float* const input = inputs[c] + offset;
        for (int k = 0; k < n; ++k)
        {
            const float magnitude = std::abs (input[k]);
            notNormal |= (int) ! (magnitude >= std::numeric_limits<float>::min())
                         | (int) ! (magnitude <= std::numeric_limits<float>::max());
        }
    }
    return notNormal == 0;
}

template <int numChannels>
void DelayProcessor::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    applyPendingParameters();

    // The matrix holds still while a block runs.
    if (hasModulation())
    {
        leftTimeModSmoothed.setTargetValue (modulationValue (destinationDelayLeftTime));
        feedbackModSmoothed.setTargetValue (modulationValue (destinationDelayFeedback));
        mixModSmoothed.setTargetValue (modulationValue (destinationDelayMix));
        if (numChannels == 2)
            rightTimeModSmoothed.setTargetValue (modulationValue (destinationDelayRightTime));
    }

    constexpr int piece = ModulatedDelayLine::maximumPiece;
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (piece, numSamples - done);

        const bool holdStill = requestsHoldStill<numChannels>();
        if (holdStill)
        {
            float leftMs, rightMs, feedbackPercent;
            stepRequests<numChannels> (leftMs, rightMs, feedbackPercent);
            engine.setDelayTimes (leftMs, rightMs);
            engine.setFeedback (feedbackPercent);
            if (passesInput<numChannels> (inputs, done, n))
            {
                // Switched off and at rest: the output is the input, bit for
                // bit (every sample finite, so as it enters), and the lines
                // only record it; in place, the output already holds it.
                const float* pieceInputs[numChannels];
                for (int c = 0; c < numChannels; ++c)
                    pieceInputs[c] = inputs[c] + done;
                engine.recordPassing (pieceInputs, numChannels, n);
                for (int c = 0; c < numChannels; ++c)
                    if (outputs[c] != inputs[c])
                        std::copy (pieceInputs[c], pieceInputs[c] + n, outputs[c] + done);
                done += n;
                continue;
            }
        }

        DryWetPiece<numChannels, piece> channels (inputs, done, n);
        const auto& dry = channels.dry;
        const auto& wet = channels.wet;
        const float* const* dryChannels = channels.dryChannels;
        float* const* wetChannels = channels.wetChannels;
        if (holdStill)
        {
            engine.process (dryChannels, wetChannels, numChannels, numChannels, n);
        }
        else
        {
            float leftMs[piece], rightMs[piece], feedbackPercents[piece];
            for (int k = 0; k < n; ++k)
                stepRequests<numChannels> (leftMs[k], rightMs[k], feedbackPercents[k]);
            engine.processMoving (dryChannels, wetChannels, numChannels, numChannels, leftMs, rightMs,
                                  feedbackPercents, n);
        }

        double mixes[piece], modulations[piece];
        nextValues (mixSmoothed, mixes, n);
        nextValues (mixModSmoothed, modulations, n);
        for (int c = 0; c < numChannels; ++c)
        {
            float* out = outputs[c] + done;
            for (int k = 0; k < n; ++k)
            {
                const double h = mixes[k] + modulations[k];
                out[k] = (float) (wet[c][k] * h + dry[c][k] * (1.0 - h));
            }
        }
        done += n;
    }
}

} // namespace vost
