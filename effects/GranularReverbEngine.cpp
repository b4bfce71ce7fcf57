/*
 * Turns stereo input into grains replayed from a mono recording and mixes them with the dry
 * signal. Memory arrives first and leaves a preparation pending; until prepare succeeds, each
 * block comes out silent. A prepared block runs in a fixed order: record, play grains, diffuse,
 * blend with the dry input, reverb, copy out. The stages after recording work in place on
 * outputFrames, while parameters are limited at the point of use, so the owner's raw values can be
 * out of range.
 */
#include "effects/GranularReverbEngine.h"

#include "effects/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace vost
{

namespace
{
    // Equal-power dry and wet gains (total power 0.5) at blend i / 16, the
    // outer 1/52 of the travel at each end flat.
    struct BlendTables
    {
        static constexpr int steps = 16;

        // The middle entry, i = 8, gives u = 0.5 and both gains 0.5; i = 0 gives wet 0 and dry
        // about 0.707.
        BlendTables()
        {
            constexpr double halfPi = 1.57079632679489661923;
            constexpr double gain = 0.70710678;
            for (int i = 0; i <= steps; ++i)
            {
                const double u = std::clamp (1.04 * i / steps - 0.02, 0.0, 1.0);
                wet[(size_t) i] = (float) (gain * std::sin (u * halfPi));
                dry[(size_t) i] = (float) (gain * std::cos (u * halfPi));
            }
        }

        // One entry more than steps, so that interpolation can read entry i + 1 up to i = 15.
        std::array<float, steps + 1> wet {}, dry {};
    };

    const BlendTables blendTables;

    // A parameter within its range; one that is not finite counts as the
    // range's start.
    float limited (float value, float low, float high) noexcept
    {
        // The finite test comes first because std::clamp would hand a NaN straight through.
        return std::isfinite (value) ? std::clamp (value, low, high) : low;
    }
} // namespace

void GranularReverbEngine::setMemory (void* recordingBlock, std::size_t recordingSize, void* workBlock,
                                      std::size_t workSize) noexcept
{
    recordingMemory = static_cast<std::byte*> (recordingBlock);
    recordingBytes = recordingSize;
    workMemory = static_cast<std::byte*> (workBlock);
    workBytes = workSize;
    // The next blend ramp therefore starts from fully dry.
    smoothedBlend = 0.0f;
    preparationPending = true;
}

void GranularReverbEngine::init (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    if (preparationPending)
        prepare();
}

void GranularReverbEngine::prepare() noexcept
{
    // Set before the memory checks, so an early return leaves the engine silent even if it was
    // prepared before.
    preparationPending = true;
    inputFrames.fill (0.0f);
    outputFrames.fill (0.0f);

    // Signed arithmetic: a block smaller than the guard gives a negative count, which the length
    // test rejects, instead of a huge unsigned one. The default 118784 bytes give 59392 - 8 =
    // 59384.
    const auto recordingEntries = (long) (recordingBytes / sizeof (std::int16_t)) - RecordingBuffer::guardSamples;
    if (workMemory == nullptr || workBytes < workBlockBytes || recordingMemory == nullptr
        || recordingEntries < minimumRecordingLength)
        return; // stays silent

    diffuser.setMemory (reinterpret_cast<float*> (workMemory));
    reverb.setMemory (reinterpret_cast<std::int16_t*> (workMemory + Diffuser::bufferSize * sizeof (float)));
    reverb.prepare (sampleRate);

    // Clears the guard copies along with the circular part, so reads across the end also find
    // silence.
    std::fill (recordingMemory, recordingMemory + recordingBytes, std::byte {});
    recording.data = reinterpret_cast<std::int16_t*> (recordingMemory);
    recording.length = (int) recordingEntries;
    recording.writeHead = 0;

    player.init();
    preparationPending = false;
}

void GranularReverbEngine::process (const float* input, float* output, std::size_t frames) noexcept
{
    // The scratch arrays hold maximumFrames frames, so 10000 frames run as 4096, 4096 and 1808.
    // Each piece counts as a block of its own: it reads the parameters again and can trigger a
    // grain.
    for (std::size_t done = 0; done < frames;)
    {
        const auto n = (int) std::min<std::size_t> (frames - done, (std::size_t) maximumFrames);
        processBlock (input + 2 * done, output + 2 * done, n);
        done += (std::size_t) n;
    }
}

GranularReverbEngine::GrainControls GranularReverbEngine::makeControls() noexcept
{
    GrainControls controls;
    controls.position = limited (parameters.position, 0.0f, 1.0f);
    controls.size = limited (parameters.size, 0.0f, 1.0f);
    controls.spread = limited (parameters.spread, 0.0f, 1.0f);
    controls.trigger = parameters.trigger;
    controls.reverse = parameters.reverse;

    // Whole semitones, kept in the record.
    const float pitch = limited (parameters.pitch, -48.0f, 48.0f);
    // Positive values round to nearest and negative ones drop their fraction: 2.5 becomes 3, -1.7
    // becomes -1. Whole values pass unchanged, so storing the result back does not drift from
    // block to block.
    parameters.pitch = pitch >= 0.5f ? std::trunc (pitch + 0.5f) : std::trunc (pitch);
    controls.pitch = parameters.pitch;

    // Density: the further from the middle, the more grains; periodic below
    // the middle, random above, none within 0.47 .. 0.53.
    const float density = limited (parameters.density, 0.0f, 1.0f);
    controls.periodic = density < 0.5f;
    // Both slopes meet the silent zone at 0 (2.12 x 0.53 = 1.1236) and reach 0.9964 at the ends.
    // Density 0.99 gives 0.9752, a wanted overlap of about 29 grains.
    if (density >= 0.53f)
        controls.rate = 2.12f * density - 1.1236f;
    else if (density > 0.47f)
        controls.rate = 0.0f;
    else
        controls.rate = 0.9964f - 2.12f * density;

    const float texture = limited (parameters.texture, 0.0f, 1.0f);
    // Reaches about 1 at texture 0.75, where the diffuser takes over the rest of the travel.
    controls.envelope = texture < 0.75f ? 1.333f * texture : 1.0f;
    return controls;
}

void GranularReverbEngine::processBlock (const float* input, float* output, int n) noexcept
{
    if (preparationPending)
    {
        std::fill (output, output + 2 * n, 0.0f);
        return;
    }

    // The recording hears the two sides' mean.
    for (int j = 0; j < n; ++j)
    {
        const float left = finiteOrZero (input[2 * j]);
        const float right = finiteOrZero (input[2 * j + 1]);
        inputFrames[(size_t) (2 * j)] = inputFrames[(size_t) (2 * j + 1)] = left + (right - left) * 0.5f;
    }
    // Must precede play, which expects this block's input in the recording. Stride 2 picks one of
    // the two equal sides.
    recording.write (inputFrames.data(), n, 2);

    const GrainControls controls = makeControls();
    player.play (recording, controls, outputFrames.data(), n, randomState);

    const float texture = limited (parameters.texture, 0.0f, 1.0f);
    // Rises from 0 at texture 0.75 to 1 at texture 1; 0.875 gives 0.5.
    diffuser.amount = texture > 0.75f ? 4.0f * texture - 3.0f : 0.0f;
    diffuser.process (outputFrames.data(), n);

    blendDryAndWet (input, n);
    runReverb (n);
    // Output is written only here, after the blend's last read of input, which lets both be the
    // same array.
    std::copy (outputFrames.begin(), outputFrames.begin() + 2 * n, output);
}

void GranularReverbEngine::blendDryAndWet (const float* input, int n) noexcept
{
    // The blend moves linearly from where it stood to its new value over the
    // block, landing on it at the last frame.
    const float start = smoothedBlend;
    const float target = limited (parameters.blend, 0.0f, 1.0f);
    // n is at least 1, since process makes no call for 0 frames.
    const float step = (target - start) / (float) n;
    for (int j = 0; j < n; ++j)
    {
        // From 0 to 0.5 over 4 frames, b is 0.125, 0.25, 0.375, 0.5; the last frame takes target
        // itself, free of rounding error.
        const float b = j + 1 < n ? start + step * (float) (j + 1) : target;
        const float q = b * (float) BlendTables::steps;
        // At b = 1, q is 16 and i is held at 15 with fraction 1, which reads the last entry
        // without passing the table's end.
        const int i = std::clamp ((int) std::floor (q), 0, BlendTables::steps - 1);
        const float fraction = q - (float) i;
        auto read = [i, fraction] (const auto& table) {
            return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * fraction;
        };
        const float wet = read (blendTables.wet), dry = read (blendTables.dry);
        // The caller's own stereo input, not the mono copy.
        float* frame = outputFrames.data() + 2 * j;
        frame[0] = wet * frame[0] + dry * finiteOrZero (input[2 * j]);
        frame[1] = wet * frame[1] + dry * finiteOrZero (input[2 * j + 1]);
    }
    smoothedBlend = target;
}

void GranularReverbEngine::runReverb (int n) noexcept
{
    // Peaks at 0.95, which keeps decay at or below 0.9485; reverb 0.5 gives w = 0.475, amount
    // 0.2565 and decay about 0.649.
    const float w = std::clamp (0.95f * limited (parameters.reverb, 0.0f, 1.0f), 0.0f, 1.0f);
    reverb.amount = 0.54f * w;
    reverb.inputGain = 0.2f;
    reverb.decay = 0.35f + 0.63f * w;
    reverb.diffusion = 0.7f;
    reverb.damping = 0.6f + 0.37f * limited (parameters.feedback, 0.0f, 1.0f);
    reverb.process (outputFrames.data(), n);
}

} // namespace vost
