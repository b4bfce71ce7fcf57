#include "effects/GranularDiffuser.h"

#include <algorithm>

namespace vost::granular
{

namespace
{
    constexpr float coefficient = 0.625f;
    constexpr int mask = Diffuser::bufferSize - 1;

    // Each stage writes at its first offset and reads at its second, both
    // counted from the write index, which moves down one entry per frame:
    // the difference is the stage's delay.
    struct Stage
    {
        int write, read;
    };
    constexpr Stage leftStages[] = { { 0, 125 }, { 127, 306 }, { 308, 576 }, { 578, 1021 } };
    constexpr Stage rightStages[] = { { 1023, 1173 }, { 1175, 1379 }, { 1381, 1625 }, { 1627, 2031 } };

    template <size_t count>
    float chain (float* buffer, int index, const Stage (&stages)[count], float input) noexcept
    {
        float m = input;
        for (const auto& stage : stages)
        {
            const float r = buffer[(index + stage.read) & mask];
            const float v = m + coefficient * r;
            buffer[(index + stage.write) & mask] = v;
            m = r - coefficient * v;
        }
        return m;
    }
} // namespace

void Diffuser::setMemory (float* memory) noexcept
{
    buffer = memory;
    std::fill (buffer, buffer + bufferSize, 0.0f);
    writeIndex = 0;
}

void Diffuser::process (float* frames, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        writeIndex = (writeIndex - 1) & mask;
        float& left = frames[2 * j];
        float& right = frames[2 * j + 1];
        const float diffusedLeft = chain (buffer, writeIndex, leftStages, left);
        const float diffusedRight = chain (buffer, writeIndex, rightStages, right);
        left += (diffusedLeft - left) * amount;
        right += (diffusedRight - right) * amount;
    }
}

} // namespace vost::granular
