/*
 * Measures the pitch and level of an analysed model and corrects both in place on its 16-bit
 * codes. Measuring decodes the codes to floats; a level correction then shifts the magnitude
 * codes, while a pitch correction decodes, multiplies and recodes each frequency. The result of
 * average_energy suits normalise_level, and that of tuning_factor suits retune, whereas
 * retune_smoothed estimates and corrects frame by frame in one call.
 */
#include "engine/encoder/model_tools.h"

#include "engine/audio.h"
#include "engine/decode_tables.h"
#include "engine/noise_band_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Prism
{
namespace
{

constexpr std::uint64_t energy_block_size = 4096;
constexpr std::uint64_t noise_band_count = 32;
constexpr double energy_reference_rate = 48000; // Hz
constexpr double reference_energy = 0.05;

// Decoded frequency ratios taken as a harmonic's partial: (low, high), the
// low bound compared in double precision, the high one in single precision.
struct RatioWindow
{
    double low;
    float high;
};
constexpr RatioWindow fundamental_window { 0.8, 1.25f };

// Both bounds are exclusive. The double comparison matters at the low edge: 0.8f is about
// 0.800000012, so it passes against the double 0.8 and would fail against 0.8f.
bool in_window(float ratio, const RatioWindow& window)
{
    return double(ratio) > window.low && ratio < window.high;
}

// The strongest partial of the frame within the window (first on ties,
// never a magnitude of 0): its ratio and magnitude; false when there is none.
bool strongest_in(const SpectralFrame& frame, const RatioWindow& window, float& ratio, float& mag)
{
    bool found = false;
    float best = 0;
    for (std::size_t i = 0; i < frame.mags.size() && i < frame.freqs.size(); ++i)
    {
        const float f = DecodeTables::decode_freq(frame.freqs[i]);
        const float m = DecodeTables::decode_mag(frame.mags[i]);
        if (in_window(f, window) && m > best)
        {
            best = m;
            ratio = f;
            mag = m;
            found = true;
        }
    }
    return found;
}

// Partials stay in place whatever code results, so freqs keeps matching mags by index. Every call
// quantises again.
void scale_frequencies(SpectralFrame& frame, double factor)
{
    for (std::uint16_t& code : frame.freqs)
        code = std::uint16_t(freq_to_code(double(DecodeTables::decode_freq(code)) * factor));
}

} // namespace

// Magnitude-weighted mean of the harmonics' ratios, each divided back to the fundamental: 1.02 at
// magnitude 1 and 2.02 at 0.5 give (1.02 + 1.01 x 0.5) / 1.5 = 1.0167. With no partial found it
// returns 1 and weight 0.
double SpectralFrame::estimate_fundamental(int harmonics, double* weight) const
{
    // This early return leaves *weight unwritten.
    if (harmonics < 1 || harmonics > 3)
        return 1;
    struct Harmonic
    {
        RatioWindow window;
        double divisor;
    };
    const Harmonic harmonic_windows[] = {
        { fundamental_window, 1 },
        { { 1.5, 2.5f }, 0.5 },
        { { 2.5, 3.5f }, 0.3333333333333333 },
    };
    double sum = 0;
    double total = 0;
    for (int h = 0; h < harmonics; ++h)
    {
        float ratio = 0;
        float mag = 0;
        if (strongest_in(*this, harmonic_windows[h].window, ratio, mag))
        {
            sum += ratio * harmonic_windows[h].divisor * mag;
            total += mag;
        }
    }
    if (weight != nullptr)
        *weight = total;
    return total > 0 ? sum / total : 1;
}

namespace ModelTools
{

std::vector<float> band_widths(double mix_freq)
{
    const NoiseBandLayout layout(noise_band_count, energy_block_size + 2, mix_freq);
    const float bin_width = float(mix_freq) / float(energy_block_size);
    std::vector<float> widths(noise_band_count, 0.0f);
    // Bands the layout lacks keep width 0, so their noise adds no energy.
    for (std::uint64_t b = 0; b < noise_band_count && b < layout.band_count(); ++b)
        widths[b] = float(layout.band_width[b]) * bin_width;
    return widths;
}

double frame_energy(const std::vector<float>& widths, const SpectralFrame& frame)
{
    // A frame without one noise code per band counts as silent, even if it has partials; the noise
    // loop below relies on equal sizes.
    if (frame.noise.size() != widths.size())
        return 0;
    double energy = 0;
    for (std::uint16_t code : frame.mags)
    {
        const double m = DecodeTables::decode_mag(code);
        // Mean power of a sine of amplitude m: 0.2 gives 0.02.
        energy += m * m * 0.5;
    }
    for (std::size_t b = 0; b < widths.size(); ++b)
    {
        const double n = DecodeTables::decode_mag(frame.noise[b]);
        energy += widths[b] * n * n;
    }
    return energy;
}

double average_energy(const Audio& audio)
{
    const std::size_t n = audio.frames.size();
    std::size_t first = 0;
    std::size_t last = n;
    if (audio.loop_type == Audio::LoopFrameForward || audio.loop_type == Audio::LoopFramePingPong)
    {
        // Compared as unsigned: a negative start gives an empty range, a
        // negative end (other than -1) the whole rest.
        first = std::min(n, std::size_t(std::uint32_t(audio.loop_start)));
        // loop_end is inclusive: start 10 and end 19 of 50 frames give first 10 and last 20, ten
        // frames. An end of -1 wraps to 0, which max turns into an empty range.
        const std::size_t loop_last = std::size_t(std::uint32_t(audio.loop_end) + 1u);
        last = loop_last <= n ? std::max(loop_last, first) : n;
    }
    const std::vector<float> widths = band_widths(energy_reference_rate);
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = first; i < last; ++i)
    {
        sum += frame_energy(widths, audio.frames[i]);
        ++count;
    }
    return sum / double(count); // 0 / 0 for an empty range
}

void scale_amplitudes(Audio& audio, double factor)
{
    // Codes are logarithmic, so one added offset scales every amplitude alike, except where the
    // clamp holds a code at the range's end.
    const int delta = mag_code_offset(factor);
    auto shift = [delta](std::uint16_t& code) { code = std::uint16_t(std::clamp(int(code) + delta, 0, 65535)); };
    for (SpectralFrame& frame : audio.frames)
    {
        std::for_each(frame.mags.begin(), frame.mags.end(), shift);
        std::for_each(frame.noise.begin(), frame.noise.end(), shift);
    }
    const double level = std::pow(10.0, audio.original_samples_norm_db / 20) * factor;
    // A factor of 0 has no logarithm and is stored as -200 dB.
    audio.original_samples_norm_db = level > 0 ? float(20 * std::log10(level)) : -200.0f;
}

void normalise_level(Audio& audio, double energy)
{
    // Energy goes with amplitude squared, hence the root: energy 0.2 gives a factor of 0.5. The
    // energy must be above 0.
    scale_amplitudes(audio, std::sqrt(reference_energy / energy));
}

bool tuning_factor(const Audio& audio, double& factor)
{
    const std::size_t n = audio.frames.size();
    double weight_sum = 0;
    double ratio_sum = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double position = double(i) * 100 * (1 / double(n)); // percent
        // Keeps the middle fifth, both ends included: frames 4 to 6 of 10. A single frame sits at
        // 0 percent and is skipped.
        if (position < 40 || position > 60)
            continue;
        float ratio = 0;
        float mag = 0;
        if (strongest_in(audio.frames[i], fundamental_window, ratio, mag))
        {
            weight_sum += mag;
            ratio_sum += double(ratio) * mag;
        }
    }
    if (weight_sum > 0)
    {
        // Reciprocal of the weighted mean ratio, so a mean of 1.02 gives 0.9804 and retuning
        // brings it to 1.
        factor = weight_sum / ratio_sum;
        return true;
    }
    factor = 1;
    return false;
}

void retune(Audio& audio, double factor)
{
    for (SpectralFrame& frame : audio.frames)
        scale_frequencies(frame, factor);
}

void retune_smoothed(Audio& audio, int harmonics, double window_ms, double amount_percent)
{
    const std::size_t n = audio.frames.size();
    // All estimates are taken before any frame is scaled, so later averages don't see corrected
    // neighbours.
    std::vector<double> estimates(n);
    for (std::size_t i = 0; i < n; ++i)
        estimates[i] = audio.frames[i].estimate_fundamental(harmonics, nullptr);
    for (std::size_t i = 0; i < n; ++i)
    {
        double sum = 0;
        double count = 0;
        // With 10 ms steps, a 25 ms window takes two frames either side, fewer at the ends.
        // window_ms must be above 0 so that frame i itself counts.
        for (std::size_t j = 0; j < n; ++j)
            if (double(i > j ? i - j : j - i) * audio.frame_step_ms < window_ms)
            {
                sum += estimates[j];
                count += 1;
            }
        const double m = estimates[i];
        // Moves the estimate m to 1 + (m / mean - 1) x amount / 100: 0 percent flattens it to 1,
        // 100 keeps its deviation from the local mean. For m 1.05, mean 1 and 50 percent, the
        // factor 1.025 / 1.05 leaves 1.025.
        const double factor = ((count * m / sum - 1) * amount_percent * 0.01 + 1) * (1 / m);
        scale_frequencies(audio.frames[i], factor);
    }
}

} // namespace ModelTools
} // namespace Prism
