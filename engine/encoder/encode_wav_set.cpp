/*
 * Drives the encoding of one PCM sample into a saved set with a single wave. The sample is
 * checked, given a pitch by detection or by a fixed note, analysed into a spectral model, and the
 * model is then finished in place before the set takes it over. The check has to come before the
 * encoding, which does not repeat its tests. The pitch's fundamental configures the analysis,
 * while its note goes only into the saved wave. A failed detection does not stop the work, whereas
 * a refused sample, a cancellation or a failed write ends it with a result that says why.
 */
#include "engine/encoder/encode_wav_set.h"

#include "engine/audio.h"
#include "engine/encoder/model_tools.h"
#include "engine/encoder/pitch_detection.h"
#include "engine/encoder/spectral_encoder.h"
#include "engine/utils.h"
#include "engine/wav_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace Prism
{
namespace
{

constexpr int unpitched_note = 69;       // A4, what a sample is taken to be without detection
constexpr int default_refit_level = 1;
constexpr const char* default_window = "hann";

// 440 x 2^((note - 69) / 12) in single precision, as detected notes have
// always been tuned; the constants are ln 2 / 12 and 69 ln 2 / 12 as floats
// (so note 69 gives 439.99997 Hz).
float detected_fundamental(int note)
{
    return std::exp(float(note) * 0.057762265f - 3.9855964f) * 440.0f;
}

// Sample positions of the editor become frame indices of the model, the
// loop end never one of the last two frames; the positions themselves are
// kept as the original ones.
void set_frame_positions(Audio& model, const EncodeOptions& options, float mix_freq)
{
    // Stays 0 for a model without frames, where size() - 1 would wrap around.
    const int last = model.frames.empty() ? 0 : int(model.frames.size() - 1);
    // The zeros put before the signal push every sample later in the analysed time. They are
    // counted at the model's rate, the marker positions at the rate passed in.
    const double offset_ms = double(float(model.zero_values_at_start) / model.mix_freq) * 1000;
    const double step_ms = model.frame_step_ms;
    // Converts a position to milliseconds, adds the offset and rounds to the nearest frame step.
    // At 44100 Hz with 10 ms steps and an offset of 20 ms, sample 44100 lies at 1020 ms and
    // becomes frame 102. The upper limit is applied last, so a negative limit wins over the floor
    // of 0.
    auto frame_of = [&](int position, int limit) {
        const double frame = std::nearbyint((double(position) * 1000 / mix_freq + offset_ms) / step_ms);
        return int(std::min(std::max(frame, 0.0), double(limit)));
    };
    model.start = frame_of(options.start, last);
    model.end = frame_of(options.end, last);
    model.loop_start = frame_of(options.loop_start, last);
    // With 100 frames the loop ends at frame 97 at the latest. With fewer than three frames the
    // limit is negative, which puts the end before loop_start, and such a loop plays as none.
    model.loop_end = frame_of(options.loop_end, last - 2);
    model.original_start = options.start;
    model.original_end = options.end;
    model.original_loop_start = options.loop_start;
    model.original_loop_end = options.loop_end;
}

EncodeResult failure(EncodeResult::Code code, std::string message)
{
    EncodeResult result;
    result.code = code;
    result.message = std::move(message);
    return result;
}

} // namespace

EncodeResult check_sample(const PcmBuffer& buffer, int loop_type)
{
    // Comes first because the length test further down divides by the channel count.
    if (buffer.channel_count < 1)
        return failure(EncodeResult::InvalidInput,
                       format_text("the sample has %d channels; it needs at least one", buffer.channel_count));
    if (buffer.samples.empty())
        return failure(EncodeResult::InvalidInput, "the sample is empty");
    const float rate = buffer.mix_freq();
    // Written as a negated range so that a NaN rate, which fails both comparisons, is refused.
    if (!(rate >= min_encode_mix_freq && rate <= max_encode_mix_freq))
        return failure(EncodeResult::InvalidInput,
                       format_text("the sample rate %g Hz is not supported (%g to %g Hz)", double(rate),
                                   double(min_encode_mix_freq), double(max_encode_mix_freq)));
    // The buffer holds the samples of all channels in one vector, so a stereo sample may have
    // twice as many values as a mono one.
    if (buffer.samples.size() / std::size_t(buffer.channel_count) > max_encode_samples)
        return failure(EncodeResult::InvalidInput,
                       format_text("the sample is too long (more than %zu samples per channel)", max_encode_samples));
    if (loop_type < Audio::LoopNone || loop_type > Audio::LoopFramePingPong)
        return failure(EncodeResult::InvalidInput,
                       format_text("loop type %d is not known (0 none, 1 forward, 2 ping-pong)", loop_type));
    return {};
}

PitchChoice detect_pitch(const PcmBuffer& buffer, const std::function<bool()>& cancel)
{
    PitchChoice pitch;
    pitch.estimate = estimate_midi_note(buffer, cancel, &pitch.clarity);
    // A negative estimate stands for both a failed and a cancelled detection.
    if (pitch.estimate >= 0)
    {
        // The fundamental follows the rounded note, not the estimate: 68.7 becomes note 69 and is
        // analysed at about 440 Hz.
        pitch.note = int(std::nearbyint(pitch.estimate));
        pitch.fundamental = detected_fundamental(pitch.note);
    }
    else
    {
        std::fprintf(stderr, "pitch detection failed\n");
        // The note tells the caller of the failure, while 440 Hz still gives the analysis a usable
        // fundamental.
        pitch.note = -1;
        pitch.fundamental = 440;
    }
    print_text("Detected midi note %.2f, rounded to %d, fundamental frequency %.2f.\n", pitch.estimate, pitch.note,
               double(pitch.fundamental));
    return pitch;
}

PitchChoice fixed_pitch(int note)
{
    PitchChoice pitch;
    pitch.note = note;
    // Twelve notes make a factor of two: note 57 gives 220 Hz, note 81 gives 880 Hz.
    pitch.fundamental = float(440 * std::pow(2.0, (note - 69) / 12.0)); // exactly 440 Hz for note 69
    return pitch;
}

EncodeResult encode_sample(const PcmBuffer& buffer, const PitchChoice& pitch, const EncodeOptions& options,
                           float* norm_db)
{
    EncoderSettings settings;
    settings.configure(buffer, pitch.fundamental);
    std::string window = default_window;
    settings.get_string("window", window);
    // Takes its sizes from the settings, so it has to follow configure.
    make_analysis_window(window, settings.frame_size, settings.block_size, settings.window);
    settings.set_cancel(options.cancel);

    std::shared_ptr<Audio> model;
    {
        SpectralEncoder encoder(settings);
        // A false result is taken as a cancellation, and nothing has been written by then.
        if (!encoder.analyse(buffer, 0, default_refit_level, true))
            return failure(EncodeResult::Cancelled, "the encoding was cancelled");
        // These are still sample positions; the model's loop frames are set after it is built.
        encoder.set_loop_points(options.loop_type, options.loop_start, options.loop_end);
        model = encoder.build_model();
    } // the encoder's spectra are released before the model is finished

    // Needs the finished model, whose frame count, frame step and leading zeros enter the
    // conversion.
    set_frame_positions(*model, options, buffer.mix_freq());

    double factor = 1;
    // When no tuning factor is found, the model keeps its tuning.
    if (options.auto_tune && ModelTools::tuning_factor(*model, factor))
        ModelTools::retune(*model, factor);

    if (options.normalise)
    {
        const double energy = ModelTools::average_energy(*model);
        // Zero or NaN energy gives no level to scale from, so the model keeps its level, and
        // norm_db then receives the value it already carries.
        if (energy != 0 && !std::isnan(energy))
            ModelTools::normalise_level(*model, energy);
        if (norm_db != nullptr)
            *norm_db = model->original_samples_norm_db;
    }

    WavSet set;
    set.name = options.name;
    set.short_name = options.name;
    WavSet::Wave wave;
    wave.midi_note = pitch.note;
    // The model pointer is empty after this move, so everything that reads the model must come
    // earlier.
    wave.audio = std::move(model);
    set.waves.push_back(std::move(wave));
    if (!set.save(options.path, true).ok())
        return failure(EncodeResult::WriteFailed, format_text("can't write '%s'", options.path.c_str()));
    return {};
}

EncodeResult encode_wav_set(const std::vector<float>& samples, int channels, int bit_depth, int start, int end,
                            float mix_freq, int loop_type, int loop_start, int loop_end, bool normalise,
                            float* norm_db, bool auto_pitch, const std::string& name, const std::string& path,
                            int* midi_note, std::function<bool()> cancel)
{
    const PcmBuffer buffer(samples, channels, mix_freq, bit_depth);
    const EncodeResult checked = check_sample(buffer, loop_type);
    if (!checked.ok())
    {
        std::fprintf(stderr, "encode_wav_set: %s\n", checked.message.c_str());
        return checked;
    }

    const PitchChoice pitch = auto_pitch ? detect_pitch(buffer, cancel) : fixed_pitch(unpitched_note);
    if (midi_note != nullptr)
        *midi_note = pitch.note;

    EncodeOptions options;
    options.start = start;
    options.end = end;
    options.loop_type = loop_type;
    options.loop_start = loop_start;
    options.loop_end = loop_end;
    options.normalise = normalise;
    // Without detection the 440 Hz fundamental is only assumed, so there is no found pitch to tune
    // the model to.
    options.auto_tune = auto_pitch;
    options.name = name;
    options.path = path;
    // Moved only now, because detect_pitch above still needed the test.
    options.cancel = std::move(cancel);
    const EncodeResult result = encode_sample(buffer, pitch, options, norm_db);
    if (result.code == EncodeResult::WriteFailed)
        std::fprintf(stderr, "encode_wav_set: %s\n", result.message.c_str());
    return result;
}

} // namespace Prism
