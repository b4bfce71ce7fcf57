#pragma once

#include "engine/frame_view.h"
#include "engine/polyphase_resampler.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Prism
{

class SineBankSynth;

// Turns the spectral frames of one voice into mono samples in real time:
// inverse-FFT overlap-add of the partials (hop = half a block), phases carried
// from frame to frame, pitch followed by a frequency ratio per frame and by
// the polyphase resampler between frames. Noise bands are not rendered.
//
// Threads: constructed, set_source and set_mix_freq where plan updates are
// prepared or installed (never while the same voice renders); retrigger and
// process on the audio thread, where it allocates nothing.
class LiveDecoder
{
public:
    // One rendered partial.
    struct Partial
    {
        float freq;  // Hz at the note frequency, before the pitch ratio
        float mag;   // linear amplitude
        float phase; // radians, at the centre of the block it was rendered in
    };

    // Does not prepare synthesis: set_mix_freq must run before rendering.
    explicit LiveDecoder(float mix_freq);
    ~LiveDecoder();

    LiveDecoder(const LiveDecoder&) = delete;
    LiveDecoder& operator=(const LiveDecoder&) = delete;

    // What rendering a frame uses only while the frame is rendered: the
    // sine bank (its spectrum, transform and output) and the lists of
    // continued partials. Decoders that render one after another on one
    // thread, such as the voices of one plan synth, share one, so a frame
    // finds these buffers in the caches whichever voice rendered last.
    // Made off the audio thread for one rate; never resized.
    class Workspace
    {
    public:
        // mix_freq (Hz) must give block_size_for(mix_freq) > 0.
        explicit Workspace(float mix_freq);
        ~Workspace();
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;

        float mix_freq() const { return mix_freq_; }

    private:
        friend class LiveDecoder;

        // Partials gathered for their phase arithmetic: their index in the
        // frame being rendered (or in the previous one when it is
        // re-rendered), the frequency and phase they continue (the phase,
        // then its advance), and a re-rendered partial's phase moved to the
        // new pitch. kMaxFramePartials each.
        struct Continued
        {
            std::vector<std::int32_t> index;
            std::vector<float> freq;
            std::vector<float> phase;
            std::vector<double> moved_phase;
        };

        float mix_freq_;
        std::unique_ptr<SineBankSynth> sine_synth_;
        Continued continued_;
    };

    // Not owned. The same source again keeps the decoder's state.
    void set_source(LiveDecoderSource* source);
    // Allocates the sample buffer for the rate (Hz), and uses shared (not
    // owned, made for the same rate, outliving the decoder's use of it) as
    // its workspace, or allocates a workspace of its own when shared is null.
    void set_mix_freq(float mix_freq, Workspace* shared = nullptr);

    // A new note at freq Hz; the decoder restarts whatever `restart` says
    // (the flag is only handed to the source).
    void retrigger(int channel, int velocity, std::uint8_t restart, float freq);
    // Writes n samples to out. freq_in: n requested frequencies in Hz, or null
    // for the note frequency throughout. Frame storage comes from arena, which
    // is reset after every rendered frame.
    void process(ScratchArena* arena, std::uint64_t n, const float* freq_in, float* out);
    // The same with one frequency (Hz) for all n samples: the same samples
    // as n copies of freq in freq_in, without comparing them.
    void process_steady(ScratchArena* arena, std::uint64_t n, float freq, float* out);

    // Samples per synthesis block at a rate in Hz: the smallest power of two
    // b with 2 b samples lasting at least 40 ms (1024 at 48 kHz, 2048 at
    // 96 kHz), so the hop of b / 2 is at least 10 ms. 0 for a rate that is not
    // a positive number.
    static std::uint64_t block_size_for(float mix_freq);
    std::uint64_t block_size() const { return block_size_; }
    std::uint64_t frame_index() const { return frame_index_; }

private:
    // Takes the source's header; without one, writes n zeros and gives false.
    bool begin_process(ScratchArena* arena, std::uint64_t n, float* out);
    // Renders k samples at the frequencies in chunk_freqs_; steady: all equal.
    void render_chunk(std::uint64_t k, bool steady, float* out);
    void render_frame(float requested_freq);
    void rerender_previous(float new_ratio);
    std::uint64_t write_samples(std::uint64_t count, float* out, const float* freqs, bool steady);
    void end_of_source();

    // The partials of one rendered frame.
    struct PartialList
    {
        // kMaxFramePartials + 1: the first `count` in use, then (once the
        // list was rendered) a partial at +inf Hz that ends searches.
        std::vector<Partial> partials;
        // The same frequencies widened to double (+inf after the last), for
        // the next frame's search, which measures distances in double.
        std::vector<double> wide_freqs;
        std::size_t count = 0;
    };

    std::array<PartialList, 2> lists_;
    PartialList* previous_ = &lists_[0];
    const Audio* header_ = nullptr;
    std::uint64_t block_size_ = 512;
    // Null until set_mix_freq gives a rate with a block size.
    Workspace* workspace_ = nullptr;
    std::unique_ptr<Workspace> own_workspace_;
    LiveDecoderSource* source_ = nullptr;
    const PolyphaseResampler& resampler_;
    ScratchArena* arena_ = nullptr;
    double frame_step_ = 0;         // output samples per source frame
    std::uint64_t skip_count_ = 0;  // output samples to skip after a retrigger
    float note_freq_;               // Hz
    float mix_freq_;                // Hz
    std::uint64_t half_block_pos_ = 0;
    double read_pos_ = 0;           // in the sample buffer, counted from block_size / 2
    double time_pos_ = 0;           // output samples produced or skipped since the retrigger
    std::uint64_t frame_index_ = 0;
    float ratio_ = 1;               // pitch ratio the last frame was rendered with
    std::vector<float> samples_;    // 1.5 x block_size; empty until set_mix_freq
    static constexpr std::uint64_t kChunk = 64; // samples per copy-or-resample decision
    float chunk_freqs_[kChunk] = {};
};

} // namespace Prism
