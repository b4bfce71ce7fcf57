#include "engine/encoder/pitch_detection.h"

#include "engine/encoder/encoder_math.h"
#include "engine/encoder/grid_sine_sum.h"

#include <algorithm>
#include <cmath>

namespace Prism
{

using namespace EncoderMath;

namespace
{

// Analysis window lengths tried, in ms (5, 10, 20, 40, 80 and 160); the one
// whose analysis resynthesises the signal best is chosen. They are scored in
// this order: a middle length first, then the long ones, which win most
// pitched sounds, so that the rest are dropped early.
constexpr int scoring_order_ms[] = { 20, 80, 160, 40, 10, 5 };
constexpr double min_partial_amp = 0.0001;
constexpr double min_peak_width = 2.9;        // bins of the unpadded block
constexpr double kept_amp_ratio = 0.01;       // partials within 40 dB of the strongest
constexpr double mismatch_weight = 0.33;      // of the measured-to-predicted error
constexpr int max_subharmonic = 64;           // candidates f_s / 1 .. f_s / 64
constexpr double one_cent_up = 1.00057778950655;
constexpr double one_cent_down = 0.9994225441413856;
constexpr int max_refine_steps = 101;
constexpr double lowest_note_freq = 8.175798915643707;    // MIDI note 0
constexpr double highest_note_freq = 13289.750322558239;  // MIDI note 128

double level_db(double m)
{
    return m > 0 ? 20 * std::log10(m) : -100;
}

// The frequency of the (fractional) MIDI note q.
double note_freq(double q)
{
    return 440 * std::pow(2.0, q / 12 - 5.75);
}

// m[k] = |bin k| for k = 0 .. half - 1 of an ordered layout (m[0] combines
// the DC and Nyquist values). A loop the compiler vectorises.
VOST_VECTOR_CLONES
void bin_magnitudes(const float* out, std::uint64_t half, float* m)
{
    for (std::uint64_t k = 0; k < half; ++k)
        m[k] = std::sqrt(out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1]);
}

struct Block
{
    std::vector<BlockPartial> partials;
};

struct FundamentalResult
{
    double f0;
    double weight; // sum of the block's partial amplitudes
};

// Sum over the results within [low, high] Hz of |f0 - freq(q)| x weight.
double note_error(const std::vector<FundamentalResult>& results, double q, double low, double high)
{
    const double target = note_freq(q);
    double error = 0;
    for (const FundamentalResult& r : results)
        if (r.f0 >= low && r.f0 <= high)
            error += std::fabs(r.f0 - target) * r.weight;
    return error;
}

// 1 / sqrt(i) for i = 0 .. 8191 (entry 0 unused), made once.
const std::vector<double>& inverse_square_roots()
{
    static const std::vector<double> table = [] {
        std::vector<double> values(8192, 0.0);
        for (std::size_t i = 1; i < values.size(); ++i)
            values[i] = 1 / std::sqrt(double(i));
        return values;
    }();
    return table;
}

} // namespace

// --- one block's fundamental -------------------------------------------------

HarmonicMatch::HarmonicMatch(const std::vector<BlockPartial>& partials)
{
    double max_amp = 0;
    for (const BlockPartial& p : partials)
        max_amp = std::max(max_amp, p.amp);
    double strongest_amp = 0;
    for (const BlockPartial& p : partials)
        if (p.amp / max_amp > kept_amp_ratio)
        {
            kept_.push_back({ p.freq, p.amp / max_amp, 1 / std::sqrt(p.freq) });
            highest_freq_ = std::max(highest_freq_, p.freq);
            if (p.amp > strongest_amp)
            {
                strongest_amp = p.amp;
                strongest_freq_ = p.freq;
            }
        }
}

double HarmonicMatch::mismatch(double f0) const
{
    return mismatch_below(f0, HUGE_VAL);
}

double HarmonicMatch::mismatch_below(double f0, double limit) const
{
    if (kept_.empty())
        return HUGE_VAL;

    // Measured to predicted: each partial against its nearest harmonic.
    // Halves round away from zero.
    double measured_error = 0;
    for (const Kept& p : kept_)
    {
        const double n = std::max(1.0, std::round(p.freq / f0));
        const double distance = std::fabs(p.freq - n * f0) * p.inv_sqrt_freq;
        measured_error += distance + (1.4 * distance - 0.5) * p.relative_amp;
    }
    const double measured_part = mismatch_weight * measured_error / double(kept_.size());

    // Predicted to measured: each harmonic of f0 up to the highest partial
    // against its nearest partial. Halves round to even.
    //
    // A low candidate has thousands of harmonics, most far from any partial.
    // Every term is at least -0.5 (a distance is never negative and a
    // relative amplitude at most 1), so after i harmonics the result is at
    // least (sum - 0.5 (harmonics - i)) / harmonics + measured_part; once
    // that lies above the limit by more than the sums' rounding can move it,
    // the candidate cannot win and the rest is not summed.
    constexpr int check_every = 32;
    const double harmonics = std::max(1.0, std::nearbyint(highest_freq_ / f0));
    double predicted_error = 0;
    double magnitude_sum = 0; // of the terms, for the rounding bound
    std::size_t match = 0;
    int until_check = check_every;
    // 1 / sqrt(i f0) as 1 / sqrt(f0) x 1 / sqrt(i), from a table for the
    // first harmonics: no division or root per harmonic.
    const double inv_sqrt_f0 = 1 / std::sqrt(f0);
    const std::vector<double>& inv_sqrt_table = inverse_square_roots();
    for (double i = 1; i <= harmonics; ++i)
    {
        const double target = i * f0;
        while (match + 1 < kept_.size()
               && std::fabs(kept_[match + 1].freq - target) < std::fabs(kept_[match].freq - target))
            ++match;
        const std::size_t index = std::size_t(i);
        const double inv_sqrt_i = index < inv_sqrt_table.size() ? inv_sqrt_table[index] : 1 / std::sqrt(i);
        const double distance = std::fabs(kept_[match].freq - target) * (inv_sqrt_f0 * inv_sqrt_i);
        const double term = distance + (1.4 * distance - 0.5) * kept_[match].relative_amp;
        predicted_error += term;
        magnitude_sum += std::fabs(term);
        if (--until_check == 0)
        {
            until_check = check_every;
            const double lowest = (predicted_error - 0.5 * (harmonics - i)) / harmonics + measured_part;
            const double rounding = 1e-9 * (1 + std::fabs(limit) + std::fabs(measured_part)
                                            + (magnitude_sum + 0.5 * harmonics) / harmonics);
            if (lowest > limit + rounding)
                return HUGE_VAL;
        }
    }
    return predicted_error / harmonics + measured_part;
}

bool HarmonicMatch::harmonic_mismatch(double f0)
{
    if (kept_.empty())
        return false;
    const double value = mismatch_below(f0, best_mismatch_);
    if (!(value < best_mismatch_))
        return false;
    best_mismatch_ = value;
    best_f0_ = f0;
    return true;
}

double HarmonicMatch::find_fundamental()
{
    if (kept_.empty())
        return 0;
    for (const Kept& p : kept_)
        harmonic_mismatch(p.freq);
    for (int d = 1; d <= max_subharmonic; ++d)
        harmonic_mismatch(strongest_freq_ / d);

    for (int i = 0; i < max_refine_steps && harmonic_mismatch(best_f0_ * one_cent_up); ++i)
    {
    }
    for (int i = 0; i < max_refine_steps && harmonic_mismatch(best_f0_ * one_cent_down); ++i)
    {
    }

    // Octave and fifth errors of the refined best.
    const double refined = best_f0_;
    for (double candidate : { refined / 4, refined / 3, refined / 2, refined * 2, refined * 3, refined * 4 })
        harmonic_mismatch(candidate);
    return best_f0_;
}

// --- the whole estimate ------------------------------------------------------

double estimate_midi_note(const PcmBuffer& buffer, const std::function<bool()>& cancel, double* clarity)
{
    if (buffer.channel_count <= 1)
        return estimate_midi_note_mono(buffer, cancel, clarity);

    std::vector<float> laid_out;
    laid_out.reserve(buffer.samples.size());
    const std::size_t channels = std::size_t(buffer.channel_count);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = c; i < buffer.samples.size(); i += channels)
            laid_out.push_back(buffer.samples[i]);
    return estimate_midi_note_mono(PcmBuffer(std::move(laid_out), 1, buffer.mix_freq(), buffer.bits_per_sample),
                                   cancel, clarity);
}

double estimate_midi_note_mono(const PcmBuffer& buffer, const std::function<bool()>& cancel, double* clarity)
{
    if (clarity != nullptr)
        *clarity = 0;
    auto stop = [&cancel] { return cancel && cancel(); };

    const std::vector<float>& x = buffer.samples;
    const std::uint64_t n = x.size();
    const double sr = buffer.mix_freq();

    // 1. The window length whose sinusoidal analysis resynthesises the
    //    signal with the best signal-to-error ratio (above 0 dB); of equal
    //    ratios the shorter length. The longest length is scored first: it
    //    wins most pitched sounds, and once a length has been scored every
    //    other is dropped as soon as it can no longer beat it.
    std::vector<Block> chosen;
    double best_ratio = 0;
    std::uint64_t best_length = 0; // 0: none chosen yet
    for (int length_ms : scoring_order_ms)
    {
        const std::uint64_t s = std::uint64_t(float(length_ms) * 0.001f * float(sr));
        const std::uint64_t len = s | 1;
        const std::uint64_t step = s / 4;
        if (step == 0)
            continue; // blocks would never advance
        // Still in the race while the ratio stays above the best one; a
        // length shorter than the best also wins a tie.
        const auto in_race = [&](double ratio) {
            if (best_length == 0)
                return ratio > 0;
            return len < best_length ? ratio >= best_ratio : ratio > best_ratio;
        };

        const double h = double(len) / 2;
        std::vector<float> w(len);
        double window_sum = 0;
        for (std::uint64_t i = 0; i < len; ++i)
        {
            w[i] = float(0.5 * std::cos(pi * (double(i) - h) * 2 / double(len)) + 0.5);
            window_sum += w[i];
        }
        std::uint64_t t = 1;
        while (t <= 4 * len)
            t *= 2;
        const std::uint64_t half = t / 2;
        // A peak must span more than min_peak_width bins of the unpadded
        // block: (right - left) len / t > min_peak_width, exactly, as t is a
        // power of two.
        const double min_width_x_t = min_peak_width * double(t);

        FftArray input(t);
        FftArray output(t);
        // Every block writes the same indices (see below) and the transform
        // leaves its input alone: the zeros between them are written once.
        std::fill(input.data, input.data + t, 0.0f);
        std::vector<float> m(half);
        // Each block's partials are summed on a grid of half the analysis
        // size, which is more than twice the block.
        GridSineSum grid(len, t / 2, sr);
        std::vector<double> resynthesis(len);
        std::vector<Block> blocks;
        blocks.reserve(n / step + 1);
        // The signal's energy first: the error only grows block by block, so
        // a length whose ratio has already fallen out of the race cannot win
        // and is not analysed further.
        double signal_energy = 0;
        for (std::uint64_t pos = 0; pos + len < n; pos += step)
            for (std::uint64_t i = 0; i < len; ++i)
            {
                const double signal = double(w[i]) * double(x[pos + i]);
                signal_energy += signal * signal;
            }
        double error_energy = 0;
        bool beaten = false;

        for (std::uint64_t pos = 0; pos + len < n; pos += step)
        {
            // Zero-phase placement: sample len / 2 of the block on index 0.
            // Samples len / 2 .. len - 1 go to the start, 0 .. len / 2 - 1 to
            // the end (len < t / 4, so the rest stays zero between them).
            const std::uint64_t centre = len / 2;
            for (std::uint64_t i = centre; i < len; ++i)
                input.data[i - centre] = x[pos + i] * w[i];
            for (std::uint64_t i = 0; i < centre; ++i)
                input.data[t - centre + i] = x[pos + i] * w[i];
            forward_transform_ordered(t, input, output);
            const float* out = output.data;
            // m[0] combines the DC and Nyquist values of the ordered layout.
            bin_magnitudes(out, half, m.data());

            Block block;
            for (std::uint64_t X = 1; half >= 4 && X + 2 < half; ++X)
            {
                if (!(m[X - 1] < m[X] && (m[X] > m[X + 1] || (m[X] == m[X + 1] && m[X + 1] > m[X + 2]))))
                    continue;
                std::uint64_t left = 0;
                for (std::uint64_t j = X - 1; j > 0; --j)
                    if (m[j] >= m[j + 1])
                    {
                        left = j;
                        break;
                    }
                std::uint64_t right = half - 1;
                for (std::uint64_t r = X + 1; r < half - 1; ++r)
                    if (m[r] <= m[r + 1])
                    {
                        right = r;
                        break;
                    }
                if (!(double(right - left) * double(len) > min_width_x_t))
                    continue;
                double d = 0;
                const double peak_level = interpolate_peak(level_db(m[X - 1]), level_db(m[X]), level_db(m[X + 1]), d);
                const double amp = std::pow(10.0, peak_level / 20) * 2 / window_sum;
                if (!(amp > min_partial_amp))
                    continue;
                const double freq = (double(X) + d) * sr / double(t);
                const double re = interpolate_value(out[2 * (X - 1)], out[2 * X], out[2 * (X + 1)], d);
                const double im = interpolate_value(out[2 * (X - 1) + 1], out[2 * X + 1], out[2 * (X + 1) + 1], d);
                block.partials.push_back({ freq, amp, sine_phase_at_start(std::atan2(im, re), freq, sr, len) });
            }

            if (block.partials.empty())
                std::fill(resynthesis.begin(), resynthesis.end(), 0.0);
            else
                grid.render(block.partials, resynthesis.data());
            for (std::uint64_t i = 0; i < len; ++i)
            {
                const double error = double(w[i]) * (resynthesis[i] - double(x[pos + i]));
                error_energy += error * error;
            }

            blocks.push_back(std::move(block));
            if (stop())
                return -1;
            if (!in_race(10 * std::log10(signal_energy / error_energy)))
            {
                beaten = true;
                break;
            }
        }

        if (!beaten && !blocks.empty())
        {
            best_ratio = 10 * std::log10(signal_energy / error_energy);
            best_length = len;
            chosen = std::move(blocks);
        }
    }
    if (chosen.empty())
        return -1;

    // 2. The fundamental of every chosen block.
    std::vector<FundamentalResult> results;
    for (const Block& block : chosen)
    {
        HarmonicMatch match(block.partials);
        const double f0 = match.find_fundamental();
        if (f0 > 0)
        {
            double weight = 0;
            for (const BlockPartial& p : block.partials)
                weight += p.amp;
            results.push_back({ f0, weight });
        }
        if (stop())
            return -1;
    }
    if (results.empty())
        return -1;

    // 3. The note closest to all block fundamentals, weighted by the blocks'
    //    amplitudes: a 0.1-semitone grid, then 0.01 around its best.
    double best_error = 1e300;
    double coarse = 0;
    for (double q = 0; q < 128; q += 0.1)
    {
        const double error = note_error(results, q, lowest_note_freq, highest_note_freq);
        if (error < best_error)
        {
            best_error = error;
            coarse = q;
        }
    }
    best_error = 1e300;
    double fine = coarse - 2;
    const double low = note_freq(coarse - 2);
    const double high = note_freq(coarse + 2);
    for (double q = coarse - 2; q < coarse + 2; q += 0.01)
    {
        const double error = note_error(results, q, low, high);
        if (error < best_error)
        {
            best_error = error;
            fine = q;
        }
    }
    stop(); // the caller learns that the analysis ended; the answer changes nothing
    if (clarity != nullptr)
    {
        const double target = note_freq(fine);
        const double quarter_tone = std::pow(2.0, 1.0 / 24);
        double agreeing = 0, total = 0;
        for (const FundamentalResult& r : results)
        {
            total += r.weight;
            if (r.f0 > target / quarter_tone && r.f0 < target * quarter_tone)
                agreeing += r.weight;
        }
        *clarity = total > 0 ? agreeing / total : 0;
    }
    return fine;
}

} // namespace Prism
