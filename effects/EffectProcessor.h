#pragma once

#include "synth/params/ParameterConvention.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace vost
{

class ModulationMatrix;

// The frame every effect of the chain shares (see effects/README.md):
// parameter creation under a prefix, the wait-free hand-over of parameter
// changes to the audio thread, and access to the modulation matrix of the
// voice the synth hands over for each sub-block.
//
// An effect derives from this, describes its parameters in init_parameters
// (createParameters), applies a value in applyParameter and calls
// applyPendingParameters at the start of every processing call and in its
// prepare. Threads: parameterChanged on whichever thread the tree notifies
// from; everything else on the audio thread or under the synth's lock.
class EffectProcessor : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // The per-sample ramps of every effect parameter and modulation follower.
    using Smoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    static constexpr int maximumParameters = 32; // one bit each in the pending mask

    EffectProcessor() = default;
    ~EffectProcessor() override; // removes the listener registrations

    // Any thread the tree notifies from. Only hands the plain value over:
    // the audio thread applies it before its next processing call. An effect
    // that must also act on the listener's thread (copying a value into
    // another parameter) overrides it and calls this one.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Audio thread, before every sub-block: the matrix of the leading voice,
    // owned by that voice; null means no modulation.
    void setModulation (const ModulationMatrix* matrix) noexcept { modulation = matrix; }

    int getNumParameters() const noexcept { return (int) ids.size(); }
    // The id of the parameter at an index in creation order.
    const juce::String& getParameterId (int index) const { return ids[(size_t) index]; }

protected:
    struct ParameterDescription
    {
        const char* idSuffix;   // " mix": appended to the prefix for the id
        const char* nameSuffix; // " Mix": appended to the prefix for the display name
        const char* label;      // unit text or ""
        juce::NormalisableRange<float> range;
        float defaultValue;
        ValueTextConversion conversion;
        bool meta = false;       // a host's hint that it changes other parameters
        bool automatable = true;
    };

    // Message thread, from init_parameters, once: creates the parameters in
    // the given order (with the description's flags), applies every default through
    // applyParameter (no audio runs yet) and listens to every id.
    void createParameters (juce::AudioProcessorValueTreeState* tree, const juce::String& prefix,
                           const std::vector<ParameterDescription>& descriptions);

    // Audio thread (or under the synth's lock): applies each value handed over
    // since the last call, in creation order, through applyParameter.
    void applyPendingParameters() noexcept;

    // The value of parameter index (creation order) in its own range.
    virtual void applyParameter (int index, float value) noexcept = 0;

    // The created parameter at an index (owned by the tree).
    juce::RangedAudioParameter* getParameter (int index) const noexcept { return created[(size_t) index]; }

    // The last amount a parameter's range converted and what it gave. The
    // range's conversion goes through function objects: a follower that
    // holds still converts once, not every sample.
    struct ConvertedAmount
    {
        float amount = std::numeric_limits<float>::quiet_NaN(); // nothing converted yet
        float plain = 0.0f;
    };
    // Parameter index's plain value at a 0 .. 1 amount (convertFrom0to1),
    // converted only when the amount differs from the one last converted
    // through `last`.
    float plainValueAt (int index, float amount, ConvertedAmount& last) const noexcept
    {
        if (! (amount == last.amount))
        {
            last.amount = amount;
            last.plain = created[(size_t) index]->convertFrom0to1 (amount);
        }
        return last.plain;
    }

    // The current value of a modulation destination of the handed-over
    // matrix, -1 .. 1; 0 without a matrix or for a value that is not finite.
    double modulationValue (int destination) const noexcept;
    bool hasModulation() const noexcept { return modulation != nullptr; }
    // A 0 .. 1 value plus a follower of a destination: the follower heads for
    // the destination's current value and takes one step; the sum is
    // limited to 0 .. 1. Audio thread, with a matrix set.
    double withModulation (Smoother& follower, int destination, double value) noexcept;

    // The next n values of a smoother, as n calls of getNextValue give them.
    static void nextValues (Smoother& smoother, double* values, int n) noexcept
    {
        if (n == 1)
            values[0] = smoother.getNextValue();
        else
            nextValuesOfRun (smoother, values, n);
    }
    static void nextValuesOfRun (Smoother& smoother, double* values, int n) noexcept;

    // Every smoother jumps to its target and ramps over rampLength from now on.
    static void resetSmoothers (int rampLength, std::initializer_list<Smoother*> smoothers) noexcept;

    const ModulationMatrix* modulation = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr; // not owned

private:
    std::vector<juce::String> ids;
    std::vector<juce::RangedAudioParameter*> created;

    // The latest value of each parameter and one bit per parameter that has
    // changed since the audio thread last looked.
    std::array<std::atomic<float>, maximumParameters> handedOver {};
    std::atomic<uint32_t> pendingChanges { 0 };

    JUCE_DECLARE_NON_COPYABLE (EffectProcessor)
};

} // namespace vost
