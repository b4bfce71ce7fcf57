#pragma once

// The sample encoding driver: turns one recorded or imported sample into a
// ".tvset" sample set holding a single wave. Runs to completion on the
// calling thread (the sample editor's encoding thread, or the tvset-encode
// tool); every call is independent and shares nothing with the audio thread.
//
//   check_sample -> detect_pitch or fixed_pitch -> encode_sample
//
// encode_wav_set runs the three in that order; the engine facade's
// MorphKit::encode_wav_set delegates to it.

#include "engine/pcm_buffer.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Prism
{

// Outcome of an encoding. message is empty for Ok and a sentence for the
// user otherwise.
struct EncodeResult
{
    enum Code
    {
        Ok = 0,
        InvalidInput,  // refused before any analysis; nothing written
        Cancelled,     // the cancel test answered true; nothing written
        WriteFailed,   // the file could not be written; no file left at the path
    };

    Code code = Ok;
    std::string message;

    bool ok() const { return code == Ok; }
};

// The sample's pitch as the encoding uses it.
struct PitchChoice
{
    double estimate = -1;   // fractional MIDI note from the detection; -1 when not detected
    int note = 69;          // the wave's MIDI note; -1 when detection failed
    float fundamental = 440; // Hz: the model's fundamental_freq
    // How clearly the sample has the detected pitch (see estimate_midi_note):
    // 0 .. 1, 0 when not detected; 1 for a pitch given by the user.
    double clarity = 1;
};

// Lowest and highest sample rate the analysis accepts, Hz.
constexpr float min_encode_mix_freq = 8000;
constexpr float max_encode_mix_freq = 768000;
// Most samples per channel: the model counts samples in 32-bit integers
// (about 6.7 hours at 44.1 kHz).
constexpr std::size_t max_encode_samples = std::size_t(1) << 30;

// InvalidInput (with the reason) for a sample the analysis cannot handle: no
// channel, no samples, a sample rate outside min_encode_mix_freq ..
// max_encode_mix_freq, more samples per channel than a model can count, or a
// loop type other than 0 (none), 1 (forward), 2 (ping-pong).
EncodeResult check_sample(const PcmBuffer& buffer, int loop_type);

// Detects the pitch of all the buffer's channels (laid end to end) and
// rounds it to a note (halves to even). Prints the detected note on standard
// output; a failed or cancelled detection gives note -1 at 440 Hz after
// "pitch detection failed" on standard error.
PitchChoice detect_pitch(const PcmBuffer& buffer, const std::function<bool()>& cancel);

// The equal-tempered pitch of a known note (note 69: exactly 440 Hz).
PitchChoice fixed_pitch(int note);

// What encode_sample needs besides the samples and their pitch.
struct EncodeOptions
{
    int start = 0;        // sample index (per channel) of the start marker
    int end = 0;          // sample index of the end marker
    int loop_type = 0;    // 0 none, 1 forward, 2 ping-pong
    int loop_start = -1;  // first sample of the loop
    int loop_end = -1;    // last sample of the loop
    bool normalise = false; // bring the model's energy to the reference level
    bool auto_tune = false; // move the fundamental partial onto the pitch's fundamental
    std::string name;       // the set's name and short name
    std::string path;       // the file to write
    std::function<bool()> cancel; // true = stop; empty = never stop
};

// Analyses channel 0 of a checked buffer at the given pitch, finishes the
// model (frame positions, tuning, normalisation) and saves the set to
// options.path through a temporary file. norm_db (may be null) receives the
// model's normalisation level when options.normalise is set and the
// analysis finished.
EncodeResult encode_sample(const PcmBuffer& buffer, const PitchChoice& pitch, const EncodeOptions& options,
                           float* norm_db);

// The encoder entry of the sample editor. midi_note (may be null) receives
// the wave's note before the analysis starts: the rounded detected note, -1
// when detection failed, 69 when auto_pitch is off. norm_db (may be null) is
// written only when normalise is set and the analysis finished. Failures
// other than a cancellation are also reported on standard error.
EncodeResult encode_wav_set(const std::vector<float>& samples, int channels, int bit_depth, int start, int end,
                            float mix_freq, int loop_type, int loop_start, int loop_end, bool normalise,
                            float* norm_db, bool auto_pitch, const std::string& name, const std::string& path,
                            int* midi_note, std::function<bool()> cancel);

} // namespace Prism
