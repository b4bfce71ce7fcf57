/*
 * Carries parameter changes to the audio thread without a lock and blends in modulation. A change
 * is stored in its slot, then flagged in a shared bit mask; the processing side takes the whole
 * mask and passes the flagged values to applyParameter. Ids, slots and mask bits share the
 * creation index, so createParameters has to come first.
 */
#include "effects/EffectProcessor.h"

#include "synth/modulation/ModulationMatrix.h"
#include "engine/vector_clones.h"

#include <algorithm>
#include <cmath>

namespace vost
{

static_assert (std::atomic<float>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
               "the parameter hand-over must be wait-free");

EffectProcessor::~EffectProcessor()
{
    // Still null if createParameters never ran; otherwise the tree has to outlive this object.
    if (parameters != nullptr)
        for (const auto& id : ids)
            parameters->removeParameterListener (id, this);
}

void EffectProcessor::createParameters (juce::AudioProcessorValueTreeState* tree, const juce::String& prefix,
                                        const std::vector<ParameterDescription>& descriptions)
{
    jassert (tree != nullptr && ids.empty() && descriptions.size() <= (size_t) maximumParameters);
    parameters = tree;

    for (const auto& description : descriptions)
    {
        ParameterSpec spec;
        spec.id = prefix + description.idSuffix;
        spec.name = prefix + description.nameSuffix;
        spec.label = description.label;
        spec.range = description.range;
        spec.defaultValue = description.defaultValue;
        spec.conversion = description.conversion;
        spec.meta = description.meta;
        spec.automatable = description.automatable;
        ids.push_back (spec.id);
        created.push_back (createParameter (*tree, spec));
    }

    // Defaults take the same route as later changes, so a derived override of parameterChanged
    // runs here too.
    for (size_t i = 0; i < ids.size(); ++i)
        parameterChanged (ids[i], descriptions[i].defaultValue);
    applyPendingParameters();

    // Registered last: parameterChanged searches ids without a lock, so the list must have stopped
    // growing.
    for (const auto& id : ids)
        tree->addParameterListener (id, this);
}

void EffectProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (ids[i] == parameterID)
        {
            handedOver[i].store (newValue, std::memory_order_relaxed);
            // The bit follows the value: release here pairs with acquire in
            // applyPendingParameters, so a seen bit guarantees this value or a newer one. Several
            // changes between two calls collapse into the latest.
            pendingChanges.fetch_or (1u << i, std::memory_order_release);
            return;
        }
    }
}

void EffectProcessor::applyPendingParameters() noexcept
{
    // Reads and clears in one step, so a bit set afterwards waits for the next call. A mask of
    // binary 101 applies indices 0 and 2, then the loop ends.
    uint32_t pending = pendingChanges.exchange (0, std::memory_order_acquire);
    for (int index = 0; pending != 0; ++index, pending >>= 1)
        if ((pending & 1u) != 0)
            applyParameter (index, handedOver[(size_t) index].load (std::memory_order_relaxed));
}

double EffectProcessor::modulationValue (int destination) const noexcept
{
    if (modulation == nullptr)
        return 0.0;
    const double value = modulation->destinationValues[(size_t) destination];
    // A NaN would pass through the follower and the limiting in withModulation.
    return std::isfinite (value) ? value : 0.0;
}

double EffectProcessor::withModulation (Smoother& follower, int destination, double value) noexcept
{
    // An unchanged target does not restart the ramp, which allows a call per sample. A value of
    // 0.8 with the follower at 0.5 gives 1.0.
    follower.setTargetValue (modulationValue (destination));
    return juce::jlimit (0.0, 1.0, value + follower.getNextValue());
}

VOST_VECTOR_CLONES void EffectProcessor::nextValuesOfRun (Smoother& smoother, double* values, int n) noexcept
{
    // At rest getNextValue returns the target and changes nothing, so a plain fill is equivalent.
    if (smoother.isSmoothing())
        for (int k = 0; k < n; ++k)
            values[k] = smoother.getNextValue();
    else
        std::fill (values, values + n, smoother.getTargetValue());
}

void EffectProcessor::resetSmoothers (int rampLength, std::initializer_list<Smoother*> smoothers) noexcept
{
    for (auto* smoother : smoothers)
        smoother->reset (rampLength);
}

} // namespace vost
