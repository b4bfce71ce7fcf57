// The granular engine behind the mist reverb: its dry path, silence, grain
// lengths and directions, reads that stay inside the recording, the grain
// scheduler's extremes and bad input.

#include "effects/GranularReverbEngine.h"

#include "AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace
{

using namespace vost;

constexpr float sampleRate = 48000.0f;

// One engine with the memory the mist reverb gives it.
struct Engine
{
    explicit Engine (std::size_t workBytes = GranularReverbEngine::workBlockBytes)
        : recording (GranularReverbEngine::recordingBlockBytes), work (workBytes)
    {
        engine->setMemory (recording.data(), recording.size(), work.data(), work.size());
        engine->init (sampleRate);
    }

    // Interleaved stereo frames through the engine in blocks; after each
    // block `inspect` sees the engine.
    template <typename Inspect>
    std::vector<float> run (std::vector<float> frames, int blockSize, Inspect inspect)
    {
        const auto count = frames.size() / 2;
        for (std::size_t start = 0; start < count; start += (std::size_t) blockSize)
        {
            const auto n = std::min<std::size_t> ((std::size_t) blockSize, count - start);
            engine->process (frames.data() + 2 * start, frames.data() + 2 * start, n);
            inspect (*engine);
        }
        return frames;
    }
    std::vector<float> run (std::vector<float> frames, int blockSize)
    {
        return run (std::move (frames), blockSize, [] (const GranularReverbEngine&) {});
    }

    GranularReverbEngine::Parameters& parameters() { return engine->parameters; }

    std::vector<std::byte> recording, work;
    std::unique_ptr<GranularReverbEngine> engine = std::make_unique<GranularReverbEngine>();
};

std::vector<float> noiseFrames (std::size_t frames, unsigned seed = 1)
{
    return test::whiteNoise (2 * frames, seed); // interleaved: left and right differ
}

TEST (GranularEngine, BlendZeroAndReverbZeroGiveTheInputAtMinus3dBWhateverTheGrains)
{
    for (int blockSize : { 64, 1000, 4096, 5000 })
    {
        Engine e;
        e.parameters().blend = 0.0f;
        e.parameters().reverb = 0.0f;
        e.parameters().spread = 1.0f;
        const auto input = noiseFrames (24000);
        const auto out = e.run (input, blockSize);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.70710678f * input[i]) << blockSize << " " << i;
    }
}

TEST (GranularEngine, SilenceInGivesSilenceOut)
{
    Engine e;
    e.parameters().spread = 1.0f;
    e.parameters().texture = 1.0f;
    for (float sample : e.run (std::vector<float> (2 * 48000, 0.0f), 256))
        ASSERT_EQ (sample, 0.0f);
}

TEST (GranularEngine, SizeAndPitchSetTheGrainLength)
{
    const struct
    {
        float size, pitch, length;
    } cases[] = {
        { 1.0f, 0.0f, 16384.0f }, { 0.0f, 0.0f, 512.0f }, { 0.5f, 0.0f, 2896.0f },
        { 1.0f, 12.0f, 7423.0f }, // a quarter of the 59384-sample buffer at half the ratio
        { 0.0f, 12.0f, 512.0f },  { 1.0f, -12.0f, 16384.0f },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.parameters().size = c.size;
        e.parameters().pitch = c.pitch;
        e.run (noiseFrames (64), 64); // the trigger starts one grain at the first frame
        EXPECT_FLOAT_EQ (e.engine->getGrainPlayer().getLastGrainLength(), c.length) << c.size << " " << c.pitch;
    }
}

// Which directions the grains of one second of noise play in, and how many
// sound at most at once.
struct Directions
{
    std::set<bool> reversed;
    int mostAtOnce = 0;
};

Directions directionsAt (int blockSize, bool reverse)
{
    Engine e;
    e.parameters().size = 0.7f; // grains of 5792 samples, many at once, outlasting a block
    e.parameters().reverse = reverse;
    Directions seen;
    e.run (noiseFrames (48000), blockSize, [&] (const GranularReverbEngine& engine) {
        const auto& player = engine.getGrainPlayer();
        seen.mostAtOnce = std::max (seen.mostAtOnce, player.getActiveGrains());
        for (int s = 0; s < GranularReverbEngine::GrainPlayer::grainLimit; ++s)
            if (player.getSlot (s).active)
                seen.reversed.insert (player.getSlot (s).increment < 0);
    });
    return seen;
}

TEST (GranularEngine, GrainDirectionsDoNotDependOnTheBlockSize)
{
    for (bool reverse : { false, true })
    {
        for (int blockSize : { 16, 64, 512, 4096 })
        {
            const auto seen = directionsAt (blockSize, reverse);
            EXPECT_EQ (seen.reversed, std::set<bool> { reverse }) << blockSize << " reverse " << reverse;
            EXPECT_GE (seen.mostAtOnce, 24) << blockSize; // every slot region is used
        }
    }
}

TEST (GranularEngine, AGrainNeverReadsBeforeTheStartOfTheRecording)
{
    // A recording of 64 silent samples behind 8 loud ones that do not belong
    // to it; a reversed grain starting at its first entry steps below it.
    for (int interpolation : { GranularReverbEngine::Grain::linear, GranularReverbEngine::Grain::cubic })
    {
        std::vector<std::int16_t> memory (8 + 64 + GranularReverbEngine::RecordingBuffer::guardSamples, 0);
        std::fill (memory.begin(), memory.begin() + 8, (std::int16_t) 32767);
        GranularReverbEngine::RecordingBuffer recording;
        recording.data = memory.data() + 8;
        recording.length = 64;

        GranularReverbEngine::Grain grain;
        grain.active = grain.reverse = true;
        grain.interpolation = interpolation;
        grain.startPosition = 0;
        grain.phase = 2 * 65536;
        grain.increment = -65536;
        grain.envelopePhase = 0.0f;
        grain.envelopeIncrement = 0.25f; // seven frames: phases 2, 1, 0, -1 .. -4
        grain.gainLeft = grain.gainRight = 1.0f;

        std::vector<float> frames (2 * 16, 0.0f), scratch (16);
        grain.render (recording, frames.data(), scratch.data(), 16);
        EXPECT_FALSE (grain.active);
        for (float s : frames)
            ASSERT_EQ (s, 0.0f) << interpolation;
    }
}

// A grain's frames one at a time, the plain way: its envelope, a read that
// wraps either way round the buffer, the interpolation, the pan gains.
std::vector<float> renderGrainFrameByFrame (GranularReverbEngine::Grain grain,
                                            const GranularReverbEngine::RecordingBuffer& recording, int frames)
{
    std::vector<float> out (2 * (size_t) frames, 0.25f);
    const std::int16_t* data = recording.data;
    for (int i = grain.preDelay; i < frames; ++i)
    {
        const float phase = grain.envelopePhase;
        const float envelope = std::min (phase <= grain.envelopePeak
                                             ? grain.envelopeSlope * phase / grain.envelopePeak
                                             : (2.0f - phase) * grain.envelopeSlope / (2.0f - grain.envelopePeak),
                                         1.0f);
        grain.envelopePhase += grain.envelopeIncrement;
        if (grain.envelopePhase >= 2.0f)
            break;
        int p = grain.startPosition + (grain.phase >> 16);
        p = p >= recording.length ? p - recording.length : p < 0 ? p + recording.length : p;
        const float u = (float) (grain.phase & 0xffff) * (1.0f / 65536.0f);
        float s;
        if (grain.interpolation == GranularReverbEngine::Grain::cubic)
        {
            const float x0 = data[p], x1 = data[p + 1], x2 = data[p + 2], x3 = data[p + 3];
            const float c1 = (x2 - x0) * 0.5f;
            const float w = c1 + (x1 - x2);
            const float a = w + (x1 - x2) + (x3 - x1) * 0.5f;
            s = ((a * u - (w + a)) * u + c1) * u + x1;
        }
        else
        {
            s = (float) data[p] + (float) (data[p + 1] - data[p]) * u;
        }
        const float amplitude = s * envelope / 32768.0f;
        out[2 * (size_t) i] += amplitude * grain.gainLeft;
        out[2 * (size_t) i + 1] += amplitude * grain.gainRight;
        grain.phase += grain.increment;
    }
    return out;
}

// A grain renders the same frames in one block as in pieces of any size,
// and as frame by frame: untransposed grains read runs of consecutive
// entries, transposed ones runs of a float copy of what they span, both up
// to the buffer's end (or start), where they wrap.
TEST (GranularEngine, AGrainRendersTheSameInOneBlockAsInPiecesAndFrameByFrame)
{
    using Engine = GranularReverbEngine;
    constexpr int length = 40000;
    std::vector<std::int16_t> memory (length + Engine::RecordingBuffer::guardSamples);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = (std::int16_t) ((int) ((i * 7919u) % 20000u) - 10000);
    std::copy (memory.begin(), memory.begin() + Engine::RecordingBuffer::guardSamples, memory.begin() + length);
    Engine::RecordingBuffer recording;
    recording.data = memory.data();
    recording.length = length;

    struct Case
    {
        float pitch;
        bool reverse;
        int writePosition; // near the buffer's ends the reads wrap
    };
    for (const Case& c : { Case { 0.0f, false, 100 }, Case { 0.0f, true, 39000 }, Case { 7.0f, false, 2000 },
                           Case { -5.0f, true, 39990 }, Case { 48.0f, false, 39000 }, Case { -48.0f, true, 100 } })
    {
        for (int interpolation : { Engine::Grain::linear, Engine::Grain::cubic })
        {
            Engine::GrainControls controls;
            controls.size = 0.4f;
            controls.pitch = c.pitch;
            controls.reverse = c.reverse;
            controls.envelope = 0.5f;
            controls.position = 0.0f;
            Engine::Grain prototype;
            const auto grainLength = (int) prototype.start (controls, 37, length, c.writePosition, interpolation, 0.8f);

            const int frames = grainLength + 200;
            std::vector<std::vector<float>> outputs;
            for (int piece : { frames, 1, 29, 512 })
            {
                Engine::Grain grain = prototype;
                std::vector<float> out (2 * (size_t) frames, 0.25f), scratch ((size_t) piece);
                for (int start = 0; start < frames; start += piece)
                    grain.render (recording, out.data() + 2 * start, scratch.data(), std::min (piece, frames - start));
                EXPECT_FALSE (grain.active);
                outputs.push_back (out);
            }
            EXPECT_GT (test::peakOf (outputs[0]), 0.3f);
            EXPECT_EQ (outputs[0], renderGrainFrameByFrame (prototype, recording, frames)) << c.pitch;
            for (size_t k = 1; k < outputs.size(); ++k)
                EXPECT_EQ (outputs[k], outputs[0]) << c.pitch << (c.reverse ? " reversed" : "") << ", run " << k;
        }
    }
}

TEST (GranularEngine, TheMiddleDensityStartsOnlyTheTriggeredGrainOfEachBlock)
{
    for (bool trigger : { true, false })
    {
        Engine e;
        e.parameters().density = 0.5f;
        e.parameters().size = 1.0f; // grains of 16384 samples outlast the test
        e.parameters().trigger = trigger;
        std::vector<int> active;
        e.run (noiseFrames (10 * 256), 256, [&] (const GranularReverbEngine& engine) {
            active.push_back (engine.getGrainPlayer().getActiveGrains());
        });
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ (active[(size_t) k], trigger ? k + 1 : 0) << k;
    }
}

TEST (GranularEngine, TheBlendRampsOverOneBlock)
{
    Engine e;
    e.parameters().blend = 0.0f;
    e.parameters().reverb = 0.0f;
    e.parameters().position = 1.0f; // grains read audio older than the recording: silence
    e.run (std::vector<float> (2 * 256, 1.0f), 256);
    e.parameters().blend = 1.0f;
    const auto out = e.run (std::vector<float> (2 * 256, 1.0f), 256);
    EXPECT_NEAR (out[0], 0.7071f, 0.003f); // the dry gain at blend 1/256
    EXPECT_NEAR (out[2 * 127], 0.5f, 0.01f); // halfway: cos 45 degrees x 0.7071
    EXPECT_NEAR (out[2 * 255], 0.0f, 1e-6f);
    for (std::size_t i = 2; i < out.size(); i += 2)
        ASSERT_LE (out[i], out[i - 2]) << i;
}

TEST (GranularEngine, WithoutEnoughMemoryItStaysSilentAndUnprepared)
{
    Engine e (GranularReverbEngine::workBlockBytes - 1);
    EXPECT_TRUE (e.engine->isPreparationPending());
    for (float sample : e.run (std::vector<float> (2 * 512, 0.5f), 128))
        ASSERT_EQ (sample, 0.0f);
}

TEST (GranularEngine, BadInputAndParametersNeverReachItsState)
{
    Engine e;
    e.parameters().texture = 1.0f;
    e.parameters().spread = 1.0f;
    auto input = noiseFrames (8192);
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[2001] = std::numeric_limits<float>::infinity();
    input[3000] = -1.0e30f;
    e.parameters().size = std::numeric_limits<float>::quiet_NaN();
    e.parameters().pitch = 1000.0f;
    e.parameters().blend = -3.0f;
    auto out = e.run (input, 512);
    e.parameters() = {};
    const auto after = e.run (noiseFrames (48000, 2), 512);
    for (float s : out)
        ASSERT_TRUE (std::isfinite (s));
    for (float s : after)
        ASSERT_TRUE (std::isfinite (s));
    double energy = 0.0;
    for (std::size_t i = after.size() / 2; i < after.size(); ++i)
        energy += (double) after[i] * after[i];
    EXPECT_GT (energy, 1.0);
}

} // namespace
