// Stages of SpectralEncoder that turn peaks into partials: linking peaks of
// neighbouring frames into tracks, keeping the tracks, refitting each
// partial's magnitude and phase against the frame's samples, subtracting the
// partials from the spectrum and ordering them by frequency.

#include "engine/encoder/spectral_encoder.h"

#include "engine/encoder/encoder_math.h"
#include "engine/encoder/sine_block.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// Adds every renderable partial of the frame to out (n samples).
void render_partials(const EncoderFrame& frame, double mix_freq, float* out, std::size_t n)
{
    for (std::size_t i = 0; i < frame.freqs.size(); ++i)
        render_sine_blocks(partial_params(mix_freq, frame.freqs[i], frame.mags[i], frame.phases[i],
                                          SineBlockParams::Add),
                           out, nullptr, n);
}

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

// One pass over the frame: the bases are made block by block from one sine
// table; each block's sums run in float vector lanes (the loop's reduction is
// declared to the compiler, see engine/encoder/CMakeLists.txt) and are folded
// into doubles after the block.
PRISM_VECTOR_CLONES
BasisSums project_on_bases(const float* residual, const float* window, std::size_t n, double w, double u)
{
    SineTable table;
    make_sine_table(w, table);
    const double block_cos = table.block_cos;
    const double block_sin = table.block_sin;
    double phase_sin = std::sin(u);
    double phase_cos = std::cos(u);

    BasisSums sums;
    for (std::size_t pos = 0; pos < n; pos += SineTable::size)
    {
        const std::size_t count = std::min(SineTable::size, n - pos);
        const float ps = float(phase_sin);
        const float pc = float(phase_cos);
        const float* r = residual + pos;
        const float* win = window + pos;
        float rc = 0, rs = 0, cc = 0, ss = 0, sc = 0;
#pragma omp simd reduction(+ : rc, rs, cc, ss, sc)
        for (std::size_t k = 0; k < count; ++k)
        {
            const float sb = table.sin[k] * pc + table.cos[k] * ps;
            const float cb = table.cos[k] * pc - table.sin[k] * ps;
            rc += r[k] * cb;
            rs += r[k] * sb;
            cc += win[k] * cb * cb;
            ss += win[k] * sb * sb;
            sc += win[k] * sb * cb;
        }
        sums.residual_cos += rc;
        sums.residual_sin += rs;
        sums.cos_cos += cc;
        sums.sin_sin += ss;
        sums.sin_cos += sc;
        const double rotated = phase_sin * block_cos + phase_cos * block_sin;
        phase_cos = phase_cos * block_cos - phase_sin * block_sin;
        phase_sin = rotated;
    }
    return sums;
}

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
    std::vector<float> others;   // R: every partial as it was before this stage
    std::vector<float> residual; // window x (samples - R)
    std::vector<std::size_t> order;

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

            others.assign(n, 0.0f);
            render_partials(frame, mix_freq, others.data(), n);
            residual.resize(n);
            for (std::size_t k = 0; k < n; ++k)
                residual[k] = w[k] * (frame.samples[k] - others[k]);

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
                    // Centred bases sb = sin(w_f (k - c)), cb = cos(w_f (k - c)),
                    // started at the phase u.
                    const double u = two_pi * frac(-centre * f / mix_freq);
                    const BasisSums sums = project_on_bases(residual.data(), w, n, two_pi * f / mix_freq, u);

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
    ForwardFft fft;
    std::vector<float> sines(frame_size);
    std::vector<float> transformed;

    for (std::size_t f = 0; f < frames_.size(); ++f)
    {
        EncoderFrame& frame = frames_[f];
        if (!frame.freqs.empty() && frame.spectrum.size() == fft_size + 2)
        {
            std::fill(sines.begin(), sines.end(), 0.0f);
            render_partials(frame, mix_freq, sines.data(), frame_size);

            // Placed from index 0, not centred: only magnitudes are used.
            std::fill(input.data, input.data + fft_size, 0.0f);
            for (std::uint64_t k = 0; k < frame_size; ++k)
                input.data[k] = sines[k] * settings_.window[k];
            fft.forward(fft_size, input.data, output.data);
            unpack_spectrum(output.data, fft_size, transformed);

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
