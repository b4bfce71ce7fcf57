#include "plugin/HostChangeWatch.h"

#include <cstring>

namespace vost
{

namespace
{
// Set on a thread while the instrument makes changes of its own there.
thread_local bool makingOwnChanges = false;
// Set on a thread while it puts a host's value back (its report is not news).
thread_local bool puttingBack = false;

constexpr std::uint64_t presetMark = std::uint64_t (1) << 32;

std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float valueOf (std::uint64_t word) noexcept
{
    const auto bits = static_cast<std::uint32_t> (word);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// What a parameter's getValue gives after setValue (value): its own
// conversions to and from its range (limits, steps), which are plain
// functions of the value.
float heldAfter (const juce::AudioProcessorParameter& parameter, float value) noexcept
{
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
        return ranged->convertTo0to1 (ranged->convertFrom0to1 (value));
    return value;
}
} // namespace

HostChangeWatch::~HostChangeWatch()
{
    unwatch();
}

void HostChangeWatch::watch (const juce::Array<juce::AudioProcessorParameter*>& toWatch)
{
    unwatch();
    parameters.assign (toWatch.begin(), toWatch.end());
    hostValues = std::make_unique<std::atomic<std::uint64_t>[]> (parameters.size());
    presetValues = std::make_unique<std::atomic<std::uint64_t>[]> (parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        hostValues[i].store (0);
        presetValues[i].store (0);
    }
    for (auto* parameter : parameters)
        parameter->addListener (this);
}

void HostChangeWatch::unwatch()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
    parameters.clear();
}

void HostChangeWatch::parameterValueChanged (int parameterIndex, float newValue)
{
    if (makingOwnChanges)
        return;
    changed.store (true);
    if (puttingBack || parameterIndex < 0 || static_cast<std::size_t> (parameterIndex) >= parameters.size())
        return;
    const auto i = static_cast<std::size_t> (parameterIndex);

    auto& host = hostValues[i];
    auto word = host.load();
    std::uint64_t next = 0;
    do
    {
        auto count = static_cast<std::uint32_t> (word >> 32) + 1;
        count = count == 0 ? 1 : count;
        next = (static_cast<std::uint64_t> (count) << 32) | bitsOf (newValue);
    } while (! host.compare_exchange_weak (word, next));

    // The start-up preset may have written its value between the host's
    // store and this report (and already looked for host values): what the
    // parameter holds is then the preset's, and the host's goes back.
    const auto preset = presetValues[i].load();
    if (preset == 0)
        return;
    auto& parameter = *parameters[i];
    const float held = parameter.getValue();
    if (bitsOf (held) == static_cast<std::uint32_t> (preset) && held != heldAfter (parameter, newValue))
    {
        puttingBack = true;
        parameter.setValueNotifyingHost (newValue);
        puttingBack = false;
    }
}

void HostChangeWatch::keepHostValues() noexcept
{
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = *parameters[i];
        // Marked before the host's values are read, and a host's report reads
        // the mark after storing its value: one of the two sees the other.
        // Again while a host keeps changing the value meanwhile.
        for (;;)
        {
            const float held = parameter.getValue();
            presetValues[i].store (presetMark | bitsOf (held));
            const auto host = hostValues[i].load();
            if (host == 0)
                break;
            const float wanted = valueOf (host);
            const float target = heldAfter (parameter, wanted);
            if (held != target)
            {
                presetValues[i].store (presetMark | bitsOf (target));
                parameter.setValueNotifyingHost (wanted);
            }
            if (hostValues[i].load() == host)
                break;
        }
    }
}

HostChangeWatch::OwnChanges::OwnChanges()
    : outer (makingOwnChanges)
{
    makingOwnChanges = true;
}

HostChangeWatch::OwnChanges::~OwnChanges()
{
    makingOwnChanges = outer;
}

} // namespace vost
