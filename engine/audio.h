#pragma once

// The spectral model of one sampled sound and its container file
// (type text "Prism::Audio", version 140).
//
// Codes: frequency code c = fundamental_freq x exp((c - 18000) / 6000) Hz;
// magnitude code c = 10^((c - 32768) / 1280) (partials and noise bands);
// phase code c = 2 pi c / 65536 radians. Decode through DecodeTables.

#include "engine/file_status.h"
#include "engine/streams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Prism
{

struct SpectralFrame
{
    std::vector<std::uint16_t> noise;  // one magnitude code per noise band (NoiseBandLayout, 32 bands)
    std::vector<std::uint16_t> freqs;  // one frequency code per partial, non-decreasing
    std::vector<std::uint16_t> mags;   // parallel to freqs
    std::vector<std::uint16_t> phases; // parallel to freqs, or empty (analysed without phases)

    // Without phases: reorders the (freq, mag) pairs so that freqs ascend.
    // With phases: changes nothing.
    void sort_by_frequency();

    // The frame's fundamental as a ratio to the model's fundamental_freq,
    // from the strongest partials near harmonics 1 .. harmonics (1 to 3;
    // any other count gives 1), weighted by their magnitudes; 1 when none is
    // found. weight (may be null) receives the summed magnitudes. Defined
    // with the model tools (engine/encoder/model_tools.cpp).
    double estimate_fundamental(int harmonics, double* weight) const;
};

// A model is built by the encoder or loaded on the thread that loads its
// sample set, and is read-only afterwards: any number of voices read it on
// the audio thread without locks.
class Audio
{
public:
    enum LoopType
    {
        LoopNone = 0,           // "loop-none"
        LoopFrameForward = 1,   // "loop-frame-forward"
        LoopFramePingPong = 2,  // "loop-frame-ping-pong"
    };

    static constexpr int file_version = 140;

    // Fills this (new, empty) model from a stream the caller owns (may be
    // null: FileStatus::NoSuchFile). Wrong type or version:
    // FileStatus::InvalidFormat. Malformed content, frames whose mags count
    // differs from their freqs count or whose phases count is neither 0 nor
    // that count, unsorted frequencies, and header values the player cannot
    // use (mix_freq, frame_step_ms or fundamental_freq not finite and
    // positive, negative zero_values_at_start, unknown loop type, a loop
    // outside the frames): FileStatus::ParsingError. What was read before a
    // failure stays in the model.
    FileStatus load(GenericIn* stream);
    FileStatus load(const std::string& path);
    // Writes the container to a stream the caller owns; always Ok.
    FileStatus save(GenericOut* stream) const;
    // Writes the file through a temporary file in the same folder: a failed
    // save (FileStatus::NoSuchFile) leaves no half-written file behind.
    FileStatus save(const std::string& path) const;

    float fundamental_freq = 0;       // Hz; frequency codes are relative to it
    float mix_freq = 0;               // Hz, rate of the analysed samples
    float frame_size_ms = 0;
    float frame_step_ms = 0;          // time between frame starts
    int zeropad = 0;
    int loop_type = LoopNone;
    int start = 0;                    // frame indexes
    int end = 0;
    int loop_start = 0;               // first and last loop frame, both inclusive
    int loop_end = 0;
    int zero_values_at_start = 0;     // zero samples put before the signal for the analysis
    int sample_count = 0;
    std::vector<float> original_samples;
    float original_samples_norm_db = 0; // level change applied by normalisation, dB
    int original_start = 0;           // sample positions in the source recording
    int original_end = 0;
    int original_loop_start = 0;
    int original_loop_end = 0;
    std::vector<SpectralFrame> frames;
};

// 0, 1, 2 -> "loop-none", "loop-frame-forward", "loop-frame-ping-pong" and
// true; any other type leaves out unchanged and returns false.
bool loop_type_text(int type, std::string& out);
// The inverse; an unknown text leaves out unchanged and returns false.
bool loop_type_from_text(const std::string& text, int& out);

} // namespace Prism
