#pragma once

// The spectral encoder: turns the samples of one recording into the frames
// of a spectral model (sinusoidal partials plus 32 noise band values per
// analysis frame). Everything here runs on the thread that encodes (the
// sample editor's encoding thread, or a command-line tool); one thread owns
// the settings and the encoder.
//
// Stage order of analyse(): analyse_frames, then with sine tracking
// find_peaks, connect_peaks, keep_tracks, refit_partials, subtract_sines,
// then measure_noise and order_partials. The stages live in three files:
// spectral_encoder.cpp (framing and peak search), partial_tracking.cpp
// (peaks to partials, refitting, subtraction, ordering) and
// encoder_noise.cpp (noise bands); encoder_model.cpp makes the model.

#include "engine/pcm_buffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Prism
{

class Audio;

// Analysis settings: the frame geometry derived from the sample rate and the
// fundamental, the analysis window and a few named parameters. A plain value
// type; the encoder takes a copy.
class EncoderSettings
{
public:
    // Declares the float parameters "peak-width", "min-frame-periods",
    // "min-frame-size" and the string parameter "window"; none has a value.
    EncoderSettings();

    // Derives the frame geometry from the buffer's sample rate and the
    // fundamental (Hz, > 0) and builds the default Hann window. Frames span
    // at least four periods of the fundamental and at least 40 ms.
    void configure(const PcmBuffer& buffer, double fundamental);

    // A declared name with a value: writes it and answers true. A declared
    // name without a value: false. An undeclared name: false after a message
    // on standard error.
    bool get_float(const std::string& name, double& value) const;
    bool get_string(const std::string& name, std::string& value) const;

    // Stores a value for a declared name (float names take the text's longest
    // numeric prefix, 0 when there is none); false for any other name.
    bool set_param(const std::string& name, const std::string& value);

    // The cancel test: answering true stops the analysis. Empty = never stop.
    void set_cancel(std::function<bool()> cancel_test);

    float mix_freq = 0;       // Hz
    float frame_step_ms = 0;  // ms between frame starts
    float frame_size_ms = 0;  // ms per frame
    int zeropad = 0;          // FFT zero-padding factor (4 once configured)
    std::uint64_t frame_step = 0; // samples
    std::uint64_t frame_size = 0; // samples, always odd once configured
    std::uint64_t block_size = 0; // smallest power of two >= frame_size
    double fundamental_freq = 0;  // Hz
    bool keep_phases = true;      // the model keeps each partial's phase
    std::vector<float> window;    // block_size entries, 0 from frame_size on
    std::function<bool()> cancel;

    // block_size x zeropad: the size of the analysis transforms.
    std::uint64_t fft_size() const { return block_size * std::uint64_t(zeropad); }

private:
    std::vector<std::string> float_names_;
    std::map<std::string, double> float_values_;
    std::vector<std::string> string_names_;
    std::map<std::string, std::string> string_values_;
};

// Fills window with block_size entries of the named analysis window over the
// first frame_size samples ("hann", "hamming" or "blackman", each 0 beyond
// frame_size). An unknown name leaves every entry 0 and prints
// "unsupported window type in config." on standard output; false then.
bool make_analysis_window(const std::string& name, std::uint64_t frame_size, std::uint64_t block_size,
                          std::vector<float>& window);

// One spectral peak of one frame. Peaks live in the encoder's per-frame
// lists, which are not resized once the peak search is done, so the links
// (non-owning; null when unlinked) stay valid for the encoder's life.
struct EncoderPeak
{
    std::uint64_t frame = 0;
    double freq = 0;      // Hz
    double mag = 0;       // linear amplitude of the sinusoid
    double level_db = 0;  // of the peak's bin, relative to the loudest bin of the signal; >= -100
    double phase = 0;     // radians, of a sine at the frame's first sample
    EncoderPeak* previous = nullptr; // peak of the previous frame on the same track
    EncoderPeak* next = nullptr;     // peak of the next frame on the same track
};

// One analysis frame. freqs, mags and phases are parallel: entry i of each
// describes partial i.
struct EncoderFrame
{
    // fft size + 2 values (re, im of bins 0 .. fft size / 2); after
    // subtract_sines the residual; after measure_noise the 32 noise band
    // amplitudes.
    std::vector<float> spectrum;
    std::vector<float> freqs;  // Hz
    std::vector<float> mags;   // linear amplitude
    std::vector<float> phases; // radians in [0, 2 pi), of a sine at the frame's first sample
    std::vector<float> samples; // the frame's first frame_size samples, unwindowed
};

class SpectralEncoder
{
public:
    // Takes a copy of the settings, which must be configured.
    explicit SpectralEncoder(const EncoderSettings& settings);

    // Runs every stage on the given channel of the buffer. False when the
    // cancel test stopped the analysis (the encoder is then only fit to be
    // destroyed). The encoding driver passes channel 0, refit level 1 and
    // sine tracking on.
    bool analyse(const PcmBuffer& buffer, int channel, int refit_level, bool sine_tracking);

    // loop_type: 0 none, 1 forward, 2 ping-pong; positions are sample
    // indices of the caller's buffer.
    void set_loop_points(int loop_type, int loop_start, int loop_end);

    // A new model of the analysed frames, owned by the caller. Call after
    // analyse() returned true and after set_loop_points().
    std::unique_ptr<Audio> build_model() const;
    // Builds the model and writes it as a "Prism::Audio" container to path;
    // the result is the save's FileStatus code.
    int write_model(const std::string& path) const;

    // --- stages, in the order analyse() runs them ---------------------------
    void analyse_frames(const PcmBuffer& buffer, int channel);
    void find_peaks();
    void connect_peaks();
    void keep_tracks();
    void refit_partials(int level);
    void subtract_sines();
    void measure_noise();
    void order_partials();

    const EncoderSettings& settings() const { return settings_; }
    std::vector<EncoderFrame>& frames() { return frames_; }
    const std::vector<EncoderFrame>& frames() const { return frames_; }
    std::vector<std::vector<EncoderPeak>>& peaks() { return peaks_; }
    const std::vector<std::vector<EncoderPeak>>& peaks() const { return peaks_; }
    std::uint64_t zero_values_at_start() const { return zero_values_at_start_; }
    std::uint64_t sample_count() const { return sample_count_; }
    // The analysed channel, without the zeros in front.
    const std::vector<float>& source_samples() const { return source_samples_; }
    // True once the cancel test has answered true; it is not asked again.
    bool cancelled() const { return cancelled_; }

private:
    // Asks the cancel test (when there is one). A true answer is remembered.
    bool should_stop();

    EncoderSettings settings_;
    int loop_start_ = -1;
    int loop_end_ = -1;
    int loop_type_ = 0;
    std::vector<std::vector<EncoderPeak>> peaks_;
    std::uint64_t zero_values_at_start_ = 0;
    std::uint64_t sample_count_ = 0;
    std::vector<EncoderFrame> frames_;
    std::vector<float> source_samples_;
    bool cancelled_ = false;
};

} // namespace Prism
