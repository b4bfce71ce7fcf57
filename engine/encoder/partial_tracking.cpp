// Stages of SpectralEncoder that turn peaks into partials: linking peaks of
// neighbouring frames into tracks, keeping the tracks, refitting each
// partial's magnitude and phase against the frame's samples, subtracting the
// partials from the spectrum and ordering them by frequency.

#include "engine/encoder/spectral_encoder.h"

#include "engine/encoder/encoder_math.h"
#include "engine/encoder/grid_sine_sum.h"
#include "engine/encoder/sine_block.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Prism
{

using namespace EncoderMath;

namespace
{

// Peaks of neighbouring frames further apart than this (relative to the
// earlier frame's frequency) are never linked.
constexpr double max_link_distance = 0.05;
// Tracks whose loudest peak is not above this are dropped.
constexpr double min_track_level_db = -90;
constexpr double level_floor_db = -100;
constexpr std::uint64_t keep_tracks_cancel_interval = 64;
constexpr std::uint64_t subtract_cancel_interval = 8;

SineBlockParams partial_params(double mix_freq, double freq, double mag, double phase, int mode)
{
    SineBlockParams p;
    p.mix_freq = mix_freq;
    p.freq = freq;
    p.mag = mag;
    p.phase = phase;
    p.mode = mode;
    return p;
}

// The sum of the frame's renderable partials over n samples, made on a
// frequency grid (see GridSineSum) which is kept for frames of the same
// length.
class PartialSum
{
public:
    explicit PartialSum(double mix_freq) : mix_freq_(mix_freq) {}

    // out receives n values.
    void render(const EncoderFrame& frame, std::size_t n, std::vector<double>& out)
    {
        out.assign(n, 0.0);
        partials_.clear();
        for (std::size_t i = 0; i < frame.freqs.size(); ++i)
            if (partial_params(mix_freq_, frame.freqs[i], frame.mags[i], frame.phases[i], SineBlockParams::Add)
                    .renderable())
                partials_.push_back({ frame.freqs[i], frame.mags[i], frame.phases[i] });
        if (partials_.empty() || n == 0)
            return;
        if (!grid_ || n != length_)
        {
            std::uint64_t size = 32;
            while (size <= 2 * n)
                size *= 2;
            grid_ = std::make_unique<GridSineSum>(n, size, mix_freq_);
            length_ = n;
        }
        grid_->render(partials_, out.data());
    }

private:
    double mix_freq_;
    std::unique_ptr<GridSineSum> grid_;
    std::size_t length_ = 0;
    std::vector<BlockPartial> partials_;
};

// Window-weighted products of a residual with the bases sb[k] = sin(w k + u)
// and cb[k] = cos(w k + u).
struct BasisSums
{
    double residual_cos = 0; // sum of residual x cb (the residual is already windowed)
    double residual_sin = 0; // sum of residual x sb
    double cos_cos = 0;      // sum of window x cb^2
    double sin_sin = 0;      // sum of window x sb^2
    double sin_cos = 0;      // sum of window x sb x cb
};

} // namespace

void SpectralEncoder::connect_peaks()
{
    struct Candidate
    {
        EncoderPeak* peak;
        EncoderPeak* match;
        double distance;
    };
    auto by_freq = [](const EncoderPeak* a, const EncoderPeak* b) { return a->freq < b->freq; };

    std::vector<EncoderPeak*> current;
    std::vector<EncoderPeak*> next_sorted;
    std::vector<Candidate> next;
    for (std::size_t a = 0; a + 1 < peaks_.size(); ++a)
    {
        if (peaks_[a].empty() || peaks_[a + 1].empty())
            continue;
        current.clear();
        for (EncoderPeak& p : peaks_[a])
            current.push_back(&p);
        next_sorted.clear();
        for (EncoderPeak& p : peaks_[a + 1])
            next_sorted.push_back(&p);
        std::stable_sort(current.begin(), current.end(), by_freq);
        std::stable_sort(next_sorted.begin(), next_sorted.end(), by_freq);
        next.clear();
        for (EncoderPeak* p : next_sorted)
            next.push_back({ p, nullptr, 0 });

        // The cursor only moves upwards, since the current peaks ascend too.
        std::size_t c = 0;
        for (EncoderPeak* q : current)
        {
            const double g = q->freq;
            while (c + 1 < next.size() && next[c + 1].peak->freq < g)
                ++c;
            std::size_t nearest = c;
            if (c + 1 < next.size() && std::fabs(g - next[c + 1].peak->freq) < std::fabs(g - next[c].peak->freq))
                nearest = c + 1;
            const double distance = std::fabs(g - next[nearest].peak->freq) / g;
            if (distance < max_link_distance)
            {
                Candidate& entry = next[nearest];
                if (entry.match == nullptr || entry.distance > distance)
                {
                    entry.match = q;
                    entry.distance = distance;
                }
            }
        }
        for (Candidate& entry : next)
            if (entry.match != nullptr)
            {
                entry.match->next = entry.peak;
                entry.peak->previous = entry.match;
            }
    }
}

void SpectralEncoder::keep_tracks()
{
    std::vector<std::vector<char>> visited(peaks_.size());
    for (std::size_t f = 0; f < peaks_.size(); ++f)
        visited[f].assign(peaks_[f].size(), 0);
    auto visited_flag = [&](const EncoderPeak* p) -> char& {
        return visited[p->frame][std::size_t(p - peaks_[p->frame].data())];
    };

    for (std::size_t f = 0; f < peaks_.size(); ++f)
    {
        for (EncoderPeak& start : peaks_[f])
        {
            if (visited_flag(&start))
                continue;
            double loudest = level_floor_db;
            for (EncoderPeak* p = &start; p != nullptr; p = p->next)
            {
                visited_flag(p) = 1;
                loudest = std::max(loudest, p->level_db);
            }
            if (!(loudest > min_track_level_db))
                continue;
            for (EncoderPeak* p = &start; p != nullptr; p = p->next)
            {
                EncoderFrame& frame = frames_[p->frame];
                frame.freqs.push_back(float(p->freq));
                frame.mags.push_back(float(p->mag));
                frame.phases.push_back(float(p->phase));
            }
        }
        if (f % keep_tracks_cancel_interval == 0 && should_stop())
            return;
    }
}

void SpectralEncoder::refit_partials(int level)
{
    const double mix_freq = settings_.mix_freq;
    std::vector<double> others;  // R: every partial as it was before this stage
    PartialSum partial_sum(mix_freq);
    std::vector<float> residual; // window x (samples - R)
    std::vector<std::size_t> order;
    // The spectra of the residual and of the window, made once per frame
    // length: every partial reads the products with its bases from them.
    std::unique_ptr<GridSpectrum> residual_spectrum;
    std::unique_ptr<GridSpectrum> window_spectrum;
    std::size_t spectrum_length = 0;

    for (EncoderFrame& frame : frames_)
    {
        if (level > 0 && !frame.freqs.empty())
        {
            const std::size_t n = std::min(frame.samples.size(), settings_.window.size());
            const float* w = settings_.window.data();
            double window_sum = 0;
            for (std::size_t k = 0; k < n; ++k)
                window_sum += w[k];
            const double centre = double(n - 1) / 2;

            partial_sum.render(frame, n, others);
            residual.resize(n);
            for (std::size_t k = 0; k < n; ++k)
                residual[k] = w[k] * (frame.samples[k] - float(others[k]));
            if (!residual_spectrum || spectrum_length != n)
            {
                std::uint64_t size = 32;
                while (size <= 2 * n)
                    size *= 2;
                residual_spectrum = std::make_unique<GridSpectrum>(n, size);
                window_spectrum = std::make_unique<GridSpectrum>(n, size);
                window_spectrum->set_block(w);
                spectrum_length = n;
            }
            residual_spectrum->set_block(residual.data());

            // Decreasing magnitude, the first of equals first; partials whose
            // magnitude is not above 0 are dropped.
            order.clear();
            for (std::size_t i = 0; i < frame.mags.size(); ++i)
                if (frame.mags[i] > 0)
                    order.push_back(i);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return frame.mags[a] > frame.mags[b]; });

            std::vector<float> new_freqs, new_mags, new_phases;
            for (std::size_t i : order)
            {
                const double f = frame.freqs[i];
                double a = 0;
                double b = 0;
                if (f > 0)
                {
                    // Centred bases sb = sin(w_f (k - c)), cb = cos(w_f (k - c));
                    // u = -w_f c, reduced. The window-weighted products of
                    // the bases come from the window's spectrum at 2 w_f:
                    // cb^2 = (1 + cos 2 th) / 2, sb^2 = (1 - cos 2 th) / 2,
                    // sb cb = sin 2 th / 2.
                    const double u = two_pi * frac(-centre * f / mix_freq);
                    const double w_f = two_pi * f / mix_freq;
                    BasisSums sums;
                    residual_spectrum->at(w_f, sums.residual_cos, sums.residual_sin);
                    double double_cos = 0, double_sin = 0;
                    window_spectrum->at(2 * w_f, double_cos, double_sin);
                    sums.cos_cos = (window_sum + double_cos) / 2;
                    sums.sin_sin = (window_sum - double_cos) / 2;
                    sums.sin_cos = double_sin / 2;

                    // The partial's own old sine, A sin(w_f k + phi), is added
                    // back to the residual through the bases:
                    // A (cos(phi - u) sb + sin(phi - u) cb).
                    double c_sum = sums.residual_cos;
                    double s_sum = sums.residual_sin;
                    const SineBlockParams old_partial
                        = partial_params(mix_freq, f, frame.mags[i], frame.phases[i], SineBlockParams::Add);
                    if (old_partial.renderable())
                    {
                        const double along_sin = old_partial.mag * std::cos(old_partial.phase - u);
                        const double along_cos = old_partial.mag * std::sin(old_partial.phase - u);
                        c_sum += along_sin * sums.sin_cos + along_cos * sums.cos_cos;
                        s_sum += along_sin * sums.sin_sin + along_cos * sums.sin_cos;
                    }
                    // sum of w cos(2 w_f (k - c)).
                    const double d_sum = sums.cos_cos - sums.sin_sin;

                    // Window-weighted least-squares amplitudes of the centred
                    // cosine and sine at the fixed frequency f.
                    a = 2 * c_sum / (window_sum + d_sum);
                    b = -2 * s_sum / (window_sum - d_sum);
                }
                new_freqs.push_back(float(f));
                new_mags.push_back(float(std::sqrt(a * a + b * b)));
                new_phases.push_back(float(sine_phase_at_start(std::atan2(b, a), f, mix_freq, n)));
            }
            frame.freqs = std::move(new_freqs);
            frame.mags = std::move(new_mags);
            frame.phases = std::move(new_phases);
        }
        if (should_stop())
            return;
    }
}

void SpectralEncoder::subtract_sines()
{
    const double mix_freq = settings_.mix_freq;
    const std::uint64_t frame_size = settings_.frame_size;
    const std::uint64_t fft_size = settings_.fft_size();
    if (fft_size < 32)
        return;

    FftArray input(fft_size);
    FftArray output(fft_size);
    // Only the first frame_size indices are written per frame (the
    // transform leaves its input alone): the rest is cleared once.
    std::fill(input.data, input.data + fft_size, 0.0f);
    std::vector<double> sines;
    PartialSum partial_sum(mix_freq);

    for (std::size_t f = 0; f < frames_.size(); ++f)
    {
        EncoderFrame& frame = frames_[f];
        if (!frame.freqs.empty() && frame.spectrum.size() == fft_size + 2)
        {
            partial_sum.render(frame, frame_size, sines);

            // Placed from index 0, not centred: only magnitudes are used.
            for (std::uint64_t k = 0; k < frame_size; ++k)
                input.data[k] = float(sines[k]) * settings_.window[k];
            forward_transform(fft_size, input, output);
            const float* transformed = output.data;

            // Each bin keeps its phase and loses the sines' magnitude, never
            // going below 0. The Nyquist bin stays.
            for (std::uint64_t k = 0; k < fft_size / 2; ++k)
            {
                float& re = frame.spectrum[2 * k];
                float& im = frame.spectrum[2 * k + 1];
                const float u = std::sqrt(re * re + im * im);
                if (u > 0)
                {
                    const float xr = transformed[2 * k];
                    const float xi = transformed[2 * k + 1];
                    const float remaining = std::max(u - std::sqrt(xr * xr + xi * xi), 0.0f);
                    re = re / u * remaining;
                    im = im / u * remaining;
                }
            }
        }
        if (f % subtract_cancel_interval == 0 && should_stop())
            return;
    }
}

void SpectralEncoder::order_partials()
{
    struct Partial
    {
        float freq, mag, phase;
    };
    std::vector<Partial> partials;
    for (EncoderFrame& frame : frames_)
    {
        partials.clear();
        for (std::size_t i = 0; i < frame.freqs.size(); ++i)
        {
            const float mag = frame.mags[i];
            // Zero, denormal, infinite and NaN magnitudes are dropped.
            if (std::fabs(mag) > std::numeric_limits<float>::min() && std::isfinite(mag))
                partials.push_back({ frame.freqs[i], mag, i < frame.phases.size() ? frame.phases[i] : 0.0f });
        }
        std::stable_sort(partials.begin(), partials.end(),
                         [](const Partial& a, const Partial& b) { return a.freq < b.freq; });
        frame.freqs.clear();
        frame.mags.clear();
        frame.phases.clear();
        for (const Partial& p : partials)
        {
            frame.freqs.push_back(p.freq);
            frame.mags.push_back(p.mag);
            frame.phases.push_back(p.phase);
        }
    }
}

} // namespace Prism
