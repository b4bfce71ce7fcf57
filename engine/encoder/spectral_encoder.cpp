/*
 * Sets up the analysis geometry, cuts one channel into overlapping windowed frames, transforms
 * them and picks the spectral peaks that can be sinusoids. EncoderSettings::configure derives
 * frame, step and transform sizes, which analyse_frames and find_peaks both rely on, so it has to
 * run before the encoder copies the settings. SpectralEncoder::analyse then drives the stages in a
 * fixed order, each working on the frames and peak lists left by the ones before it. Cancellation
 * is a remembered flag that is checked between stages and, at intervals, inside the long loops.
 */
#include "engine/encoder/spectral_encoder.h"

#include "engine/encoder/encoder_math.h"
#include "engine/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Prism
{

using namespace EncoderMath;

namespace
{

constexpr double default_min_frame_periods = 4;  // periods of the fundamental per frame
constexpr double default_min_frame_size_ms = 40;
constexpr double default_peak_width = 2.9;       // in bins of the unpadded frame
constexpr int fft_zero_padding = 4;
constexpr double min_peak_level_db = -90;        // quieter peaks are not searched
constexpr double level_floor_db = -100;
constexpr double min_peak_freq = 10;             // Hz; lower peaks are found but not kept
// Two neighbouring bins within this relative difference form a plateau.
constexpr double plateau_tolerance = 1.00000001;
// The cancel test is asked after every frame whose index is a multiple of this.
constexpr std::uint64_t framing_cancel_interval = 64;
constexpr std::uint64_t peak_search_cancel_interval = 16;

// 20 log10(m / max), or the floor when the ratio is not positive (also when
// max is 0: silence).
double relative_level(double m, double max)
{
    // Silence gives 0 / 0, a NaN that fails the test below and so yields the floor. Small positive
    // ratios are not clamped: 1e-6 gives -120 dB, below the floor.
    const double ratio = m / max;
    return ratio > 0 ? 20 * std::log10(ratio) : level_floor_db;
}

} // namespace

// --- settings --------------------------------------------------------------

EncoderSettings::EncoderSettings()
    : float_names_ { "peak-width", "min-frame-periods", "min-frame-size" },
      string_names_ { "window" }
{
}

// Reads "min-frame-periods" and "min-frame-size", so set_param must store them beforehand to have
// an effect on the geometry. "peak-width" is read later, by find_peaks.
void EncoderSettings::configure(const PcmBuffer& buffer, double fundamental)
{
    mix_freq = buffer.mix_freq();
    zeropad = fft_zero_padding;
    fundamental_freq = fundamental;

    double periods = default_min_frame_periods;
    get_float("min-frame-periods", periods);
    double min_ms = default_min_frame_size_ms;
    get_float("min-frame-size", min_ms);

    // Single precision, as the stored geometry of existing models was made.
    float ms = float(periods) * 1000.0f / float(fundamental);
    // The longer duration wins. With the defaults, 50 Hz gives 4 periods = 80 ms, while 440 Hz
    // gives about 9.1 ms and is raised to 40 ms; the two meet at 100 Hz.
    if (float(min_ms) > ms)
        ms = float(min_ms);

    const double samples_per_ms = 0.001 * mix_freq;
    // At 48000 Hz and 40 ms this is 1920 samples, made odd as 1919. The step below comes from the
    // duration, not from the reduced size: 10 ms = 480 samples.
    frame_size = std::uint64_t(ms * samples_per_ms);
    if (frame_size % 2 == 0)
        frame_size -= 1; // odd, so the window has a centre sample
    frame_step = std::uint64_t(samples_per_ms * (0.25f * ms));
    // Recomputed from the whole sample counts, so the durations agree with the truncated geometry
    // rather than with ms.
    frame_step_ms = float(frame_step) * 1000.0f / mix_freq;
    frame_size_ms = float(frame_size) * 1000.0f / mix_freq;

    block_size = 1;
    // 1919 samples give a block of 2048 and, with fourfold padding, a transform of 8192.
    while (block_size < frame_size)
        block_size *= 2;

    make_analysis_window("hann", frame_size, block_size, window); // its end points are 0
}

bool make_analysis_window(const std::string& name, std::uint64_t frame_size, std::uint64_t block_size,
                          std::vector<float>& window)
{
    window.assign(block_size, 0.0f);
    double (*shape)(double x) = nullptr; // x from -1 to 1 over the frame
    if (name == "hann")
        shape = [](double x) { return 0.5 + 0.5 * std::cos(pi * x); };
    else if (name == "hamming")
        shape = [](double x) { return 0.54 + 0.46 * std::cos(pi * x); };
    else if (name == "blackman")
        shape = [](double x) { return 0.42 + 0.5 * std::cos(pi * x) + 0.08 * std::cos(2 * pi * x); };
    else
    {
        print_text("unsupported window type in config.\n");
        return false;
    }
    for (std::uint64_t i = 0; i < frame_size && i < block_size; ++i)
    {
        // Five samples give x = -1, -0.5, 0, 0.5, 1, so an odd size puts the maximum exactly on
        // the middle sample. For a single sample x is NaN, which fails the range test and leaves
        // the entry 0.
        const double x = double(i) * 2 / double(frame_size - 1) - 1;
        if (std::fabs(x) <= 1)
            window[i] = float(shape(x));
    }
    return true;
}

namespace
{

bool declared(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The value of a declared parameter, for get_float and get_string.
template <typename Value>
bool find_value(const std::vector<std::string>& names, const std::map<std::string, Value>& values,
                const std::string& name, Value& value)
{
    if (!declared(names, name))
    {
        std::fprintf(stderr, "error: encoder parameter '%s' was not defined\n", name.c_str());
        return false;
    }
    // When no value is stored, the caller's variable is left alone. configure and find_peaks
    // depend on this: they put the default in first and ignore the result.
    const auto found = values.find(name);
    if (found == values.end())
        return false;
    value = found->second;
    return true;
}

} // namespace

bool EncoderSettings::get_float(const std::string& name, double& value) const
{
    return find_value(float_names_, float_values_, name, value);
}

bool EncoderSettings::get_string(const std::string& name, std::string& value) const
{
    return find_value(string_names_, string_values_, name, value);
}

// Setting a name again replaces its value. An encoder built earlier holds its own copy of the
// settings and does not see the change.
bool EncoderSettings::set_param(const std::string& name, const std::string& value)
{
    if (declared(float_names_, name))
    {
        float_values_[name] = parse_number(value);
        return true;
    }
    if (declared(string_names_, name))
    {
        string_values_[name] = value;
        return true;
    }
    return false;
}

void EncoderSettings::set_cancel(std::function<bool()> cancel_test)
{
    cancel = std::move(cancel_test);
}

// --- encoder ---------------------------------------------------------------

SpectralEncoder::SpectralEncoder(const EncoderSettings& settings) : settings_(settings) {}

bool SpectralEncoder::should_stop()
{
    if (!cancelled_ && settings_.cancel && settings_.cancel())
        cancelled_ = true;
    return cancelled_;
}

void SpectralEncoder::set_loop_points(int loop_type, int loop_start, int loop_end)
{
    loop_type_ = loop_type;
    loop_start_ = loop_start;
    loop_end_ = loop_end;
}

bool SpectralEncoder::analyse(const PcmBuffer& buffer, int channel, int refit_level, bool sine_tracking)
{
    analyse_frames(buffer, channel);
    // A cancelled stage simply returns early with its results half filled, so this test after each
    // stage is what keeps the next one from working on them.
    if (should_stop())
        return false;
    if (sine_tracking)
    {
        find_peaks();
        if (should_stop())
            return false;
        connect_peaks();
        if (should_stop())
            return false;
        keep_tracks();
        if (should_stop())
            return false;
        refit_partials(refit_level);
        if (should_stop())
            return false;
        subtract_sines();
        if (should_stop())
            return false;
    }
    // Without sine tracking no partials have been subtracted, so this stage gets the full spectra
    // instead of residuals.
    measure_noise();
    if (should_stop())
        return false;
    order_partials();
    return !should_stop();
}

void SpectralEncoder::analyse_frames(const PcmBuffer& buffer, int channel)
{
    source_samples_.clear();
    // Samples are interleaved: channel 1 of a stereo buffer takes indices 1, 3, 5 and so on. A
    // channel out of range gives an empty source, not an error.
    if (channel >= 0 && channel < buffer.channel_count)
        for (std::size_t i = std::size_t(channel); i < buffer.samples.size(); i += std::size_t(buffer.channel_count))
            source_samples_.push_back(buffer.samples[i]);

    const std::uint64_t frame_size = settings_.frame_size;
    const std::uint64_t frame_step = settings_.frame_step;
    const std::uint64_t block_size = settings_.block_size;
    const std::uint64_t fft_size = settings_.fft_size();

    // Leading zeros let the first frame reach only half a step into the recording. With a frame of
    // 1919 and a step of 480 there are 1679 zeros, so frame 0 ends after 240 real samples.
    zero_values_at_start_ = frame_size - frame_step / 2;
    std::vector<float> padded(zero_values_at_start_, 0.0f);
    padded.insert(padded.end(), source_samples_.begin(), source_samples_.end());
    sample_count_ = padded.size();

    frames_.clear();
    // An unconfigured geometry would never advance.
    if (frame_step == 0 || frame_size == 0 || block_size < frame_size || fft_size < 32)
        return;

    FftArray input(fft_size);
    FftArray output(fft_size);
    // Only the window's block_size indices are written per frame (the
    // transform leaves its input alone): the rest is cleared once.
    std::fill(input.data, input.data + fft_size, 0.0f);
    std::vector<float> block(block_size);
    // Frames go on until their start passes the last sample, and the missing tail is read as
    // zeros. With the sizes above, 48000 samples become 49679 with the zeros and give 104 frames.
    for (std::uint64_t pos = 0; pos < sample_count_; pos += frame_step)
    {
        for (std::uint64_t i = 0; i < block_size; ++i)
            block[i] = pos + i < sample_count_ ? padded[pos + i] : 0.0f;

        EncoderFrame frame;
        frame.samples.assign(block.begin(), block.begin() + std::ptrdiff_t(frame_size));

        // Zero-phase placement: the window's centre sample lands on index 0,
        // its first half wraps to the end of the buffer (sample i to index
        // (fft_size - centre + i) mod fft_size).
        const std::uint64_t centre = frame_size / 2;
        // With a centre of 959 and a transform of 8192, sample 0 goes to index 7233 and sample 959
        // to index 0. The second loop ends at index 1088, so 1089 to 7232 keep the zeros from the
        // initial clearing.
        for (std::uint64_t i = 0; i < centre; ++i)
            input.data[fft_size - centre + i] = block[i] * settings_.window[i];
        for (std::uint64_t i = centre; i < block_size; ++i)
            input.data[i - centre] = block[i] * settings_.window[i];
        forward_transform(fft_size, input, output);
        frame.spectrum.assign(output.data, output.data + fft_size + 2);

        frames_.push_back(std::move(frame));
        // The size counts the frame just added, so the test is first asked after 64 frames.
        if (frames_.size() % framing_cancel_interval == 0 && should_stop())
            return;
    }
}

void SpectralEncoder::find_peaks()
{
    const std::uint64_t frame_size = settings_.frame_size;
    const std::uint64_t fft_size = settings_.fft_size();
    const std::uint64_t half = fft_size / 2;
    const double mix_freq = settings_.mix_freq;

    // The window's sum is the gain it applies to a steady signal; the peak magnitudes are divided
    // by it below.
    double window_weight = 0;
    for (std::uint64_t i = 0; i < frame_size && i < settings_.window.size(); ++i)
        window_weight += settings_.window[i];

    double peak_width = default_peak_width;
    settings_.get_float("peak-width", peak_width);

    // Each frame gets a list, possibly empty, so peaks_[f] belongs to frames_[f]. Running the
    // search again destroys the earlier peaks and with them the targets of their links.
    peaks_.clear();
    peaks_.resize(frames_.size());

    auto bin_magnitude = [](const std::vector<float>& spectrum, std::uint64_t k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        return double(std::sqrt(re * re + im * im));
    };

    // Levels are relative to the loudest bin of the whole recording, which takes a full pass
    // before the search. Peaks in a very quiet frame can therefore all fall below the limit.
    double max_mag = 0;
    for (const EncoderFrame& frame : frames_)
        for (std::uint64_t k = 1; k < half && 2 * k + 1 < frame.spectrum.size(); ++k)
            max_mag = std::max(max_mag, bin_magnitude(frame.spectrum, k));

    std::vector<double> m(half + 1);
    for (std::uint64_t f = 0; f < frames_.size(); ++f)
    {
        const std::vector<float>& spectrum = frames_[f].spectrum;
        // A spectrum of another size, such as the 32 band values left by measure_noise, is
        // skipped, because the bin indexing below would not fit it.
        if (spectrum.size() == fft_size + 2)
        {
            for (std::uint64_t k = 0; k <= half; ++k)
                m[k] = bin_magnitude(spectrum, k);

            std::uint64_t k = 1;
            while (k < half)
            {
                bool plateau = false;
                bool peak = false;
                if (m[k] > m[k - 1])
                {
                    // For magnitudes 1, 5, 5, 2 neither 5 exceeds both neighbours, so the plain
                    // test would miss the peak. The plateau case accepts the first 5.
                    if (m[k] > m[k + 1])
                        peak = true;
                    else if (k + 2 <= half && m[k + 1] < m[k] * plateau_tolerance && m[k] > m[k + 2])
                        peak = plateau = true;
                }
                const double centre_level = peak ? relative_level(m[k], max_mag) : level_floor_db;
                if (!peak || !(centre_level > min_peak_level_db))
                {
                    ++k;
                    continue;
                }

                std::uint64_t left = 0; // also when only bin 0 qualifies
                // Walks down the slope until it rises again and stops one bin beyond the minimum:
                // for 9, 3, 1, 2, 6 with the peak at bin 4, left becomes 1. The walk to the right
                // mirrors this.
                for (std::uint64_t j = k - 1; j > 0; --j)
                    if (m[j] >= m[j + 1])
                    {
                        left = j;
                        break;
                    }
                std::uint64_t right = half;
                for (std::uint64_t r = k + 1; r < half; ++r)
                    if (m[r] <= m[r + 1])
                    {
                        right = r;
                        break;
                    }

                // Converts the width from padded to unpadded bins. With 1919 / 8192 and the
                // default 2.9, at least 13 padded bins are needed. A Hann main lobe is 4 unpadded
                // bins wide and passes; its side lobes, 1 bin wide, do not.
                if (!(double(right - left) * double(frame_size) / double(fft_size) > peak_width))
                {
                    ++k;
                    continue;
                }

                double d = 0;
                // Works on decibel levels and also sets d, the peak's offset from bin k in bins.
                // At 48000 Hz and 8192 points, k = 100 with d = 0.3 gives about 587.7 Hz.
                const double peak_level = interpolate_peak(relative_level(m[k - 1], max_mag), centre_level,
                                                           relative_level(m[k + 1], max_mag), d);
                const double freq = (double(k) + d) * mix_freq / double(fft_size);
                if (freq > min_peak_freq)
                {
                    // The real and imaginary parts are interpolated separately and the angle is
                    // taken afterwards, since interpolating angles would go wrong where they wrap
                    // at pi.
                    const double re = interpolate_value(spectrum[2 * (k - 1)], spectrum[2 * k],
                                                        spectrum[2 * (k + 1)], d);
                    const double im = interpolate_value(spectrum[2 * (k - 1) + 1], spectrum[2 * k + 1],
                                                        spectrum[2 * (k + 1) + 1], d);
                    EncoderPeak peak_record;
                    peak_record.frame = f;
                    peak_record.freq = freq;
                    // A sinusoid of amplitude A shows up as A x window_weight / 2 in its bin,
                    // because half its energy sits at the negative frequency. Hence the factor 2 /
                    // window_weight, after max_mag has turned the relative level back into a
                    // magnitude.
                    peak_record.mag = std::pow(10.0, peak_level / 20) * max_mag * 2 / window_weight;
                    // This is the level of the bin itself; only mag uses the interpolated level.
                    peak_record.level_db = centre_level;
                    // Because of the zero-phase placement the measured angle refers to the frame's
                    // centre sample, so it has to be moved back to the first sample.
                    peak_record.phase = sine_phase_at_start(std::atan2(im, re), freq, mix_freq, frame_size);
                    peaks_[f].push_back(peak_record);
                }
                // Skips the second bin of a plateau, which belongs to the peak just handled.
                k += plateau ? 2 : 1;
            }
        }
        if (f % peak_search_cancel_interval == 0 && should_stop())
            return;
    }
}

} // namespace Prism
