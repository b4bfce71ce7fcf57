#pragma once

#include "effects/GrainPlayer.h"
#include "effects/GranularDiffuser.h"
#include "effects/GranularRecordingBuffer.h"
#include "effects/GranularTextureReverb.h"

#include <array>
#include <cstddef>

namespace vost
{

// The sound of the "Mist Reverb": records its input (mixed to mono) into a
// circular 16-bit buffer of about 1.3 s, plays up to 32 overlapping grains
// out of it (windowed, transposed, panned back out to stereo), smears them
// with a diffuser, mixes them with the dry signal at equal power and ends in
// a small stereo reverb. It allocates nothing: its owner hands it two memory
// blocks and keeps them alive; everything else is fixed arrays.
//
// Threads: setMemory, init and prepare while process does not run (the
// owner's construction, or under the synth's lock); process on the audio
// thread. `parameters` is written by the owner on the audio thread between
// blocks.
class GranularReverbEngine
{
public:
    using RecordingBuffer = granular::RecordingBuffer;
    using Grain = granular::Grain;
    using GrainControls = granular::GrainControls;
    using GrainPlayer = granular::GrainPlayer;
    using Diffuser = granular::Diffuser;
    using Reverb = granular::TextureReverb;

    static constexpr int maximumFrames = GrainPlayer::maximumFrames; // per block; longer calls are split
    // The recording block: 59384 circular 16-bit entries and their 8 guard
    // copies (1.35 s at 44.1 kHz).
    static constexpr std::size_t recordingBlockBytes = 118784;
    // The work block: the diffuser's floats, then the reverb's 16-bit entries.
    static constexpr std::size_t workBlockBytes = Diffuser::bufferSize * sizeof (float)
                                                  + Reverb::bufferSize * sizeof (std::int16_t);
    // The shortest recording the engine accepts: a grain reads at most
    // 16384 entries past its start, so one wrap brings every read back.
    static constexpr int minimumRecordingLength = 32768;

    // What the owner sets; read once per block, values outside their ranges
    // are limited (a value that is not finite counts as the range's start).
    struct Parameters
    {
        float position = 0.0f; // 0 .. 1: how far behind the recording grains start
        float size = 0.5f;     // 0 .. 1: grains of 512 .. 16384 samples
        float pitch = 0.0f;    // -48 .. 48 semitones, whole numbers (stored back rounded)
        float density = 0.99f; // 0 .. 1: periodic below 0.5, random from 0.5; none 0.47 .. 0.53
        float texture = 0.7f;  // 0 .. 1: envelope shape up to 0.75, diffusion above
        float blend = 0.5f;    // 0 .. 1: dry .. grains, equal power
        float spread = 0.0f;   // 0 .. 1: random pan width
        float feedback = 0.0f; // 0 .. 1: the reverb's damping (0.6 + 0.37 x feedback)
        float reverb = 0.5f;   // 0 .. 1: the reverb's amount and decay
        bool trigger = true;   // every block's first frame starts a grain when a slot is free
        bool reverse = false;  // new grains play backwards
    };

    GranularReverbEngine() = default;

    // The two blocks (not owned; they must outlive the engine). The engine
    // then needs a preparation (init does it). A recording block shorter than
    // minimumRecordingLength entries or a work block smaller than
    // workBlockBytes leaves the engine unprepared: it stays silent.
    void setMemory (void* recordingBlock, std::size_t recordingBytes, void* workBlock,
                    std::size_t workBytes) noexcept;

    // Keeps the rate (Hz; a rate that is not positive is ignored) and
    // prepares when a preparation is pending. Otherwise the new rate reaches
    // the reverb's sweep at the next prepare.
    void init (float sampleRate) noexcept;

    // The full preparation, also the engine's reset: recording, grains,
    // diffuser and reverb memory (its damping states included) cleared. The
    // smoothed blend, the random state and `parameters` stay.
    void prepare() noexcept;

    // One block of interleaved stereo frames; input and output may be the
    // same array. Unprepared, it writes silence. 0 frames does nothing.
    void process (const float* inputFrames, float* outputFrames, std::size_t frames) noexcept;

    Parameters parameters;

    bool isPreparationPending() const noexcept { return preparationPending; }
    const RecordingBuffer& getRecording() const noexcept { return recording; }
    const GrainPlayer& getGrainPlayer() const noexcept { return player; }

private:
    void processBlock (const float* input, float* output, int n) noexcept;
    GrainControls makeControls() noexcept;
    void blendDryAndWet (const float* input, int n) noexcept;
    void runReverb (int n) noexcept;

    bool preparationPending = true;
    float smoothedBlend = 0.0f;
    std::byte* recordingMemory = nullptr;
    std::size_t recordingBytes = 0;
    std::byte* workMemory = nullptr;
    std::size_t workBytes = 0;
    GrainPlayer player;
    Diffuser diffuser;
    Reverb reverb;
    RecordingBuffer recording;
    std::array<float, 2 * maximumFrames> inputFrames {};
    std::array<float, 2 * maximumFrames> outputFrames {};
    float sampleRate = 44100.0f;
    granular::Random randomState;
};

} // namespace vost
