#include "engine/sine_bank_synth.h"

#include "engine/utils.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Prism
{

// Per block size, built on first use and kept for the life of the process.
struct SineBankSynth::Tables
{
    // Row j (sub-bin offset j / 256), columns 2 k and 2 k + 1: the window's
    // transform at a distance of (k - 4) - j / 256 bins; rows 256 + j: the
    // same two columns later.
    std::vector<float> kernel_rows;
    // hann / Blackman-Harris per output sample, before the half-block
    // rotation: turns the kernel's window into a Hann window.
    std::vector<float> window_scale;
};

namespace
{

constexpr int sine_table_size = 4096;

std::mutex& tables_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::array<float, 2 * sine_table_size>& sine_pairs()
{
    static std::array<float, 2 * sine_table_size> table {};
    return table;
}

// The 4-term Blackman-Harris window in centred form, m in -1 .. 1 (0 outside).
double blackman_harris(double m)
{
    if (m < -1 || m > 1)
        return 0;
    return 0.35875 + 0.48829 * std::cos(M_PI * m) + 0.14128 * std::cos(2 * M_PI * m)
         + 0.01168 * std::cos(3 * M_PI * m);
}

std::unique_ptr<SineBankSynth::Tables> build_tables(std::uint64_t block_size)
{
    using Tables = SineBankSynth::Tables;
    const auto B = std::int64_t(block_size);
    const std::uint64_t n = std::uint64_t(SineBankSynth::zero_padding) * block_size;

    // The zero-phase window, zero-padded 256 times: the right half at the
    // start of the array, the left half at its end.
    RealFft fft;
    float* window = RealFft::alloc_array(n);
    float* transform = RealFft::alloc_array(n);
    clear_floats(std::uint32_t(n), window);
    for (std::int64_t j = -B / 2; j < B / 2; ++j)
        window[(j + std::int64_t(n)) % std::int64_t(n)] = float(blackman_harris(2.0 * double(j) / double(B)));
    std::uint64_t work_length = n; // FFTW needs no work array
    fft.forward(n, window, transform, nullptr, work_length);

    auto tables = std::make_unique<Tables>();
    // Two versions of every row: the pairs first (shift 0), then after two
    // zeros (shift 2).
    constexpr int row = SineBankSynth::kernel_row;
    tables->kernel_rows.assign(std::size_t(2 * SineBankSynth::zero_padding * row), 0.0f);
    for (int shift = 0; shift < 2; ++shift)
        for (int j = 0; j < SineBankSynth::zero_padding; ++j)
            for (int k = 0; k < SineBankSynth::kernel_width; ++k)
            {
                // The window is real and even, so its transform is real: the
                // real value of bin |256 (k - 4) - j| of the padded transform.
                const float value = transform[std::abs(512 * (k - 4) - 2 * j)];
                float* pair = &tables->kernel_rows[std::size_t((shift * SineBankSynth::zero_padding + j) * row + 2 * shift + 2 * k)];
                pair[0] = value;
                pair[1] = value;
            }
    RealFft::free_array(window);
    RealFft::free_array(transform);

    tables->window_scale.resize(block_size);
    for (std::int64_t j = 0; j < B; ++j)
    {
        const double m = 2.0 * double(j) / double(B) - 1;
        const double hann = 0.5 + 0.5 * std::cos(M_PI * m);
        const double bh = blackman_harris(m);
        tables->window_scale[std::size_t((B / 2 + j) % B)] = float(bh > 0 ? hann / bh : 0);
    }
    return tables;
}

const SineBankSynth::Tables* shared_tables(std::uint64_t block_size)
{
    static std::map<std::uint64_t, std::unique_ptr<SineBankSynth::Tables>> by_block_size;
    std::lock_guard<std::mutex> lock(tables_mutex());
    auto& pairs = sine_pairs();
    if (pairs[2 * (sine_table_size / 4)] == 0)
    {
        std::array<float, sine_table_size> sines;
        for (int i = 0; i < sine_table_size; ++i)
            sines[std::size_t(i)] = float(std::sin(2 * M_PI * i / sine_table_size));
        for (int i = 0; i < sine_table_size; ++i)
        {
            pairs[std::size_t(2 * i)] = sines[std::size_t(i)];
            pairs[std::size_t(2 * i + 1)] = sines[std::size_t((i + 3 * sine_table_size / 4) % sine_table_size)];
        }
    }
    auto& entry = by_block_size[block_size];
    if (!entry)
        entry = build_tables(block_size);
    return entry.get();
}

} // namespace

SineBankSynth::SineBankSynth(std::uint64_t block_size, bool window, double mix_freq)
    : tables_(shared_tables(block_size)), sine_pairs_(sine_pairs().data()),
      kernel_rows_(tables_->kernel_rows.data()), block_size_(block_size), mix_freq_(mix_freq),
      freq_scale_(zero_padding * double(block_size) / mix_freq), mag_scale_(0.5 / double(block_size)),
      lowest_bins256_(double(zero_padding) * double(5 - std::int64_t(block_size) / 2)),
      highest_bins256_(double(zero_padding) * double(std::int64_t(block_size) - 4)),
      ordinary_lowest_bins256_(double(zero_padding) * 5.0),
      ordinary_highest_bins256_(double(zero_padding) * double(std::int64_t(block_size) / 2 - 4)),
      spectrum_(RealFft::alloc_array(block_size)), output_(RealFft::alloc_array(block_size)),
      window_scale_(window ? tables_->window_scale.data() : nullptr)
{
    // Makes the transform now, so that rendering never plans.
    fft_.inverse(block_size_, spectrum_, output_);
    clear_floats(std::uint32_t(block_size_), spectrum_);
    clear_floats(std::uint32_t(block_size_), output_);
}

SineBankSynth::~SineBankSynth()
{
    RealFft::free_array(spectrum_);
    RealFft::free_array(output_);
}

void SineBankSynth::clear()
{
    if (dirty_)
        clear_floats(std::uint32_t(block_size_ + 2), spectrum_);
    dirty_ = false;
}

void SineBankSynth::render_folded(float* spectrum, std::int64_t block_size, const float* kernel, int bin, float re,
                                  float im)
{
    const std::int64_t B = block_size;
    for (int k = 0; k < kernel_width; ++k)
    {
        const std::int64_t t = bin - 4 + k;
        const float c = kernel[2 * k];
        if (t > 0 && 2 * t < B)
        {
            spectrum[2 * t] += c * re;
            spectrum[2 * t + 1] += c * im;
        }
        else if (t < 0) // the mirrored bin: conjugate
        {
            spectrum[-2 * t] += c * re;
            spectrum[-2 * t + 1] -= c * im;
        }
        else if (t == 0) // DC, real only
            spectrum[0] += c * 2 * re;
        else if (2 * t == B) // Nyquist, real only
            spectrum[1] += c * 2 * re;
        else // above the Nyquist bin: mirrored back, conjugate
        {
            spectrum[2 * (B - t)] += c * re;
            spectrum[2 * (B - t) + 1] -= c * im;
        }
    }
}

VOST_VECTOR_CLONES void SineBankSynth::get_samples(float* out, Mode mode)
{
    const std::uint64_t half = block_size_ / 2;
    // The transform runs on the spectrum itself, which it leaves undefined:
    // the next clear zeroes all of it.
    fft_.inverse_consuming(block_size_, spectrum_, output_);
    dirty_ = true;
    // One pass per half: windowed (when the window is on) and rotated.
    const float* first = output_;
    const float* second = output_ + half;
    float* out_first = out + half;
    float* out_second = out;
    if (window_scale_ != nullptr)
    {
        const float* scale_first = window_scale_;
        const float* scale_second = window_scale_ + half;
        if (mode == Mode::Replace)
            for (std::uint64_t i = 0; i < half; ++i)
            {
                out_second[i] = second[i] * scale_second[i];
                out_first[i] = first[i] * scale_first[i];
            }
        else
            for (std::uint64_t i = 0; i < half; ++i)
            {
                out_second[i] += second[i] * scale_second[i];
                out_first[i] += first[i] * scale_first[i];
            }
        return;
    }
    if (mode == Mode::Replace)
        for (std::uint64_t i = 0; i < half; ++i)
        {
            out_second[i] = second[i];
            out_first[i] = first[i];
        }
    else
        for (std::uint64_t i = 0; i < half; ++i)
        {
            out_second[i] += second[i];
            out_first[i] += first[i];
        }
}

} // namespace Prism
