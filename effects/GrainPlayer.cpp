#include "effects/GrainPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vost::granular
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Built once when the program loads; read only afterwards.
    struct GrainTables
    {
        static constexpr int steps = 256;

        GrainTables()
        {
            for (int i = 0; i <= steps; ++i)
                grainLength[(size_t) i] = (float) std::floor (512.0 * std::pow (2.0, 5.0 * i / steps));
            for (int i = 0; i < steps; ++i)
            {
                coarseRatio[(size_t) i] = (float) std::pow (2.0, (i - 128) / 12.0);
                fineRatio[(size_t) i] = (float) std::pow (2.0, i / 3072.0);
            }
            for (size_t i = 0; i < sine.size(); ++i)
                sine[i] = (float) std::sin (2.0 * pi * (double) i / 1024.0);
        }

        std::array<float, steps + 1> grainLength {}; // 512 x 2^(5i / 256): 512 .. 16384 samples
        std::array<float, steps> coarseRatio {};     // 2^((i - 128) / 12): a semitone per entry
        std::array<float, steps> fineRatio {};       // 2^(i / 3072): 1/256 semitone per entry
        std::array<float, 2 * steps + 1> sine {};    // sin (2 pi i / 1024): a half cycle
    };

    const GrainTables tables;

    // The envelope's slope base and peak at shape 0, 1/3, 2/3 and 1 (and
    // past the end): a steep-sided plateau, a rise with a sudden end, a
    // sudden start with a decay, a triangle.
    constexpr std::array<float, 5> slopeBases { 1.3f, 1.0f, 1.0f, 1.0f, 1.0f };
    constexpr std::array<float, 5> peaks { 1.0f, 1.998f, 0.002f, 1.0f, 1.0f };

    // Playback ratio of a transposition in semitones (-128 .. 127.99).
    float pitchRatio (float semitones) noexcept
    {
        const float index = semitones + 128.0f;
        const int coarse = std::clamp ((int) std::floor (index), 0, GrainTables::steps - 1);
        const int fine = std::clamp ((int) ((index - (float) coarse) * 256.0f), 0, GrainTables::steps - 1);
        return tables.coarseRatio[(size_t) coarse] * tables.fineRatio[(size_t) fine];
    }

    // A table read at position q (0 .. 256) between entries.
    template <size_t size>
    float interpolate (const std::array<float, size>& table, float q, int offset = 0) noexcept
    {
        const int i = std::clamp ((int) std::floor (q), 0, GrainTables::steps - 1);
        const float a = table[(size_t) (i + offset)];
        return a + (table[(size_t) (i + offset + 1)] - a) * (q - (float) i);
    }

    // 1 / sqrt (x) by the bit estimate and one refinement step.
    float inverseSquareRoot (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        bits = 1597463007u - (bits >> 1);
        float y;
        std::memcpy (&y, &bits, sizeof y);
        return y * (1.5f - 0.5f * x * y * y);
    }
} // namespace

float Grain::start (const GrainControls& controls, int offset, int bufferLength, int writePosition,
                    int interpolationToUse, float panRandom) noexcept
{
    float length = interpolate (tables.grainLength, controls.size * (float) GrainTables::steps);
    const float ratio = pitchRatio (controls.pitch);
    const float inverseRatio = pitchRatio (-controls.pitch);

    // sin and cos of w x pi / 2: 0.7071 each in the centre.
    const float pan = (0.5f + (panRandom - 0.5f) * controls.spread) * (float) GrainTables::steps;
    gainLeft = interpolate (tables.sine, pan);
    gainRight = interpolate (tables.sine, pan, GrainTables::steps);

    // A transposed-up grain reads faster: its span stays within a quarter of
    // the buffer.
    const auto buffer = (float) bufferLength;
    if (ratio > 1.0f)
        length = std::min (length, 0.25f * buffer * inverseRatio);

    const float distance = (buffer - (length + length * ratio)) * controls.position + length * ratio;
    const int first = (writePosition + bufferLength - (int) distance) % bufferLength;
    startPosition = first < 0 ? first + bufferLength : first;

    const auto step = (std::int32_t) (ratio * 65536.0f);
    const std::int32_t evenLength = (std::int32_t) length & ~1;
    reverse = controls.reverse;
    increment = reverse ? -step : step;
    phase = reverse ? evenLength * step : 0;
    envelopePhase = 0.0f;
    envelopeIncrement = 2.0f / (float) evenLength;

    const float shape = 3.0f * controls.envelope;
    const int segment = std::clamp ((int) std::floor (shape), 0, 3);
    const float fraction = shape - (float) segment;
    auto read = [segment, fraction] (const std::array<float, 5>& table) {
        constexpr float snap = 0.90909088f; // just below 1 / 1.1: the rest of the segment takes the next entry
        const float a = table[(size_t) segment], b = table[(size_t) segment + 1];
        return fraction >= snap ? b : a + (b - a) * 1.1f * fraction;
    };
    float slope = read (slopeBases);
    slope = slope * slope * slope; // cubed three times: the base to the 27th, 1192.5 for 1.3
    slope = slope * slope * slope;
    envelopeSlope = slope * slope * slope;
    envelopePeak = read (peaks);

    preDelay = offset;
    interpolation = interpolationToUse;
    active = true;
    return length;
}

void Grain::render (const RecordingBuffer& recording, float* frames, float* envelopeScratch, int n) noexcept
{
    if (interpolation == cubic)
        renderFrames<true> (recording, frames, envelopeScratch, n);
    else
        renderFrames<false> (recording, frames, envelopeScratch, n);
}

namespace
{
    // The recording read at entry `at` plus u (0 .. 1) of a step: straight
    // between x[at] and x[at + 1], or a 4-point Hermite between x[at + 1] and
    // x[at + 2].
    // The entries from x[at] on; they hold 16-bit values, as integers or as
    // floats: a difference of two of them is exact either way.
    template <bool cubicRead, typename Sample>
    float interpolated (const Sample* x, int at, float u) noexcept
    {
        if constexpr (cubicRead)
        {
            const float x0 = x[at], x1 = x[at + 1], x2 = x[at + 2], x3 = x[at + 3];
            const float c1 = (x2 - x0) * 0.5f;
            const float w = c1 + (x1 - x2);
            const float a = w + (x1 - x2) + (x3 - x1) * 0.5f;
            return ((a * u - (w + a)) * u + c1) * u + x1;
        }
        else
        {
            const float x0 = x[at], x1 = x[at + 1];
            return x0 + (x1 - x0) * u;
        }
    }

    // Frames of a transposed grain per run, and the floats its reads span.
    constexpr int transposedRun = 64;
    constexpr int transposedSpan = transposedRun * 17 + 4; // up to 17 entries per frame and the cubic's 3

    // n frames of a grain that steps one entry per frame (direction 1 or
    // -1) from `first`, u of a step past each entry: contiguous reads, one
    // loop the compiler vectorises.
    template <bool cubicRead, int direction>
    void addUnitSteps (const std::int16_t* first, float u, const float* window, float gainLeft, float gainRight,
                       float* frames, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            const float amplitude = interpolated<cubicRead> (first, direction * k, u) * window[k] / 32768.0f;
            frames[2 * k] += amplitude * gainLeft;
            frames[2 * k + 1] += amplitude * gainRight;
        }
    }
} // namespace

template <bool cubicRead>
void Grain::renderFrames (const RecordingBuffer& recording, float* frames, float* envelopeScratch, int n) noexcept
{
    if (! active)
        return;

    if (preDelay > 0 && n > 0)
    {
        const int wait = std::min (n, (int) preDelay);
        preDelay -= wait;
        frames += 2 * wait;
        n -= wait;
    }

    // The envelope's phase is a running sum: the phases of the frames to
    // render first; the frame at which it reaches 2 is not rendered and ends
    // the grain. Then the envelope at each phase, independently.
    // (The phase stays in a register: the scratch might alias the member.)
    int count = 0;
    bool ends = false;
    float phaseNow = envelopePhase;
    const float phaseStep = envelopeIncrement;
    while (count < n)
    {
        const float at = phaseNow;
        phaseNow += phaseStep;
        if (phaseNow >= 2.0f)
        {
            ends = true;
            break;
        }
        envelopeScratch[count++] = at;
    }
    envelopePhase = phaseNow;
    const float slope = envelopeSlope, peak = envelopePeak;
    for (int i = 0; i < count; ++i)
    {
        // Rising to the peak, slope x phase / peak; falling after it,
        // (2 - phase) x slope / (2 - peak): one division either way.
        const float at = envelopeScratch[i];
        const bool rising = at <= peak;
        const float value = slope * (rising ? at : 2.0f - at) / (rising ? peak : 2.0f - peak);
        envelopeScratch[i] = std::min (value, 1.0f);
    }

    const std::int16_t* data = recording.data;
    const int length = recording.length;
    constexpr std::int32_t unitStep = 65536;
    for (int i = 0; i < count;)
    {
        // A read wraps either way round the buffer: a reversed grain that
        // started at the buffer's first entry may step below it.
        int p = startPosition + (phase >> 16);
        if (p >= length)
            p -= length;
        else if (p < 0)
            p += length;

        if (increment == unitStep || increment == -unitStep)
        {
            // Untransposed: the frames up to the buffer's end (or start) read
            // consecutive entries at one fraction.
            const float u = (float) (phase & 0xffff) * (1.0f / 65536.0f);
            const int run = std::min (count - i, increment > 0 ? length - p : p + 1);
            if (increment > 0)
                addUnitSteps<cubicRead, 1> (data + p, u, envelopeScratch + i, gainLeft, gainRight, frames + 2 * i,
                                            run);
            else
                addUnitSteps<cubicRead, -1> (data + p, u, envelopeScratch + i, gainLeft, gainRight,
                                             frames + 2 * i, run);
            phase += increment * run;
            i += run;
        }
        else
        {
            // Transposed: a run of frames that stays on one side of the
            // buffer's ends reads from a float copy of the entries it spans.
            const int run = std::min (count - i, transposedRun);
            const int first = startPosition + (phase >> 16);
            const int last = startPosition + ((phase + increment * (run - 1)) >> 16);
            const int lowest = std::min (first, last) + (p - first);
            const int span = std::max (first, last) - std::min (first, last) + 4;
            const auto side = [length] (int position) { return position >= length ? 1 : position < 0 ? -1 : 0; };
            if (run > 1 && side (first) == side (last) && span <= transposedSpan)
            {
                float entries[transposedSpan];
                for (int j = 0; j < span; ++j)
                    entries[j] = data[lowest + j];
                const int offset = startPosition + (p - first) - lowest;
                const std::int32_t start = phase, step = increment;
                const float* window = envelopeScratch + i;
                float* out = frames + 2 * i;
                for (int k = 0; k < run; ++k)
                {
                    const std::int32_t at = start + step * k;
                    const float u = (float) (at & 0xffff) * (1.0f / 65536.0f);
                    const float amplitude =
                        interpolated<cubicRead> (entries, offset + (at >> 16), u) * window[k] / 32768.0f;
                    out[2 * k] += amplitude * gainLeft;
                    out[2 * k + 1] += amplitude * gainRight;
                }
                phase += increment * run;
                i += run;
            }
            else
            {
                const float u = (float) (phase & 0xffff) * (1.0f / 65536.0f);
                const float amplitude = interpolated<cubicRead> (data, p, u) * envelopeScratch[i] / 32768.0f;
                frames[2 * i] += amplitude * gainLeft;
                frames[2 * i + 1] += amplitude * gainRight;
                phase += increment;
                ++i;
            }
        }
    }

    if (ends)
        active = false;
}

void GrainPlayer::init() noexcept
{
    for (auto& grain : slots)
    {
        grain.active = false;
        grain.envelopePhase = 2.0f;
    }
    smoothedGrainCount = 0.0f;
    level = 1.0f;
    lastGrainLength = 1024.0f;
}

int GrainPlayer::getActiveGrains() const noexcept
{
    int active = 0;
    for (const auto& grain : slots)
        active += grain.active ? 1 : 0;
    return active;
}

void GrainPlayer::play (const RecordingBuffer& recording, const GrainControls& controls, float* frames, int n,
                        Random& random) noexcept
{
    const float d = controls.rate;
    const float wantedGrains = (float) grainLimit * d * d * d * d;

    // Random starts: a chance per frame of wanted / length, while fewer grains
    // sound than wanted. Periodic starts: every length / wanted frames.
    float chance = -1.0f;
    if (! controls.periodic)
    {
        chance = wantedGrains / lastGrainLength;
        sampleCounter = -1000.0f;
    }
    const float period = wantedGrains > 0.0f ? lastGrainLength / wantedGrains : std::numeric_limits<float>::infinity();

    int freeSlots = 0;
    for (int s = 0; s < grainLimit; ++s)
        if (! slots[(size_t) s].active)
            freeList[(size_t) freeSlots++] = s;

    bool pendingTrigger = controls.trigger;
    for (int j = 0; j < n; ++j)
    {
        sampleCounter += 1.0f;
        const float r = random.nextUniform();
        const bool wanted = (r < chance && wantedGrains > smoothedGrainCount) || sampleCounter >= period
                            || pendingTrigger;
        if (wanted && freeSlots > 0)
        {
            const int slot = freeList[(size_t) freeSlots - 1];
            const int interpolation = freeSlots > busyMark ? Grain::cubic : Grain::linear;
            --freeSlots;
            // The recording of this block is already in: frame j's input lies
            // n - j entries behind the write head.
            lastGrainLength = slots[(size_t) slot].start (controls, j, recording.length,
                                                          recording.writeHead - n + j, interpolation,
                                                          random.nextUniform());
            sampleCounter = 0.0f;
            pendingTrigger = false;
        }
    }

    std::fill (frames, frames + 2 * n, 0.0f);
    for (auto& grain : slots)
        grain.render (recording, frames, envelopeScratch.data(), n);

    // Level: about 1 / sqrt (grains - 1) for many overlapping grains, lifted
    // by up to 2 x for dense plateau-shaped grains.
    const auto active = (float) (grainLimit - freeSlots);
    const float change = active - smoothedGrainCount;
    smoothedGrainCount += change * (change > 0.0f ? 0.9f : 0.2f);
    const float compensation = smoothedGrainCount > 2.0f ? inverseSquareRoot (smoothedGrainCount - 1.0f) : 1.0f;
    const float boost = std::clamp (2.0f * controls.envelope + 1.0f, 1.0f, 2.0f);
    const float target = ((boost - 1.0f) * d + 1.0f) * compensation;
    for (int j = 0; j < n; ++j)
    {
        level += (target - level) * 0.01f;
        frames[2 * j] *= level;
        frames[2 * j + 1] *= level;
    }
}

} // namespace vost::granular
