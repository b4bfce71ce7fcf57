#include "engine/real_fft.h"

#include "engine/random_state.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

namespace Prism
{

std::mutex& fft_planner_mutex()
{
    static std::mutex mutex;
    return mutex;
}

namespace
{

float* fftw_floats(std::uint64_t count)
{
    auto* data = static_cast<float*>(fftwf_malloc(sizeof(float) * count));
    if (data == nullptr)
        throw std::bad_alloc();
    return data;
}

} // namespace

// Plans are made on private aligned buffers and always executed on them, so
// callers may pass arrays of any alignment. FFTW's half-complex buffer holds
// bins 0 .. n/2 as (re, im) pairs: n + 2 floats.
struct RealFft::Setup
{
    explicit Setup(std::uint64_t size)
        : n(size), real(fftw_floats(size)), complex(fftw_floats(size + 2))
    {
    }

    ~Setup()
    {
        {
            std::lock_guard<std::mutex> lock(fft_planner_mutex());
            if (forward_plan != nullptr)
                fftwf_destroy_plan(forward_plan);
            if (backward_plan != nullptr)
                fftwf_destroy_plan(backward_plan);
        }
        fftwf_free(real);
        fftwf_free(complex);
    }

    void make_forward()
    {
        if (forward_plan != nullptr)
            return;
        std::lock_guard<std::mutex> lock(fft_planner_mutex());
        // FFTW_ESTIMATE: plans without measuring, so a plan's arithmetic (and
        // thus its output, bit for bit) is the same on every run.
        forward_plan = fftwf_plan_dft_r2c_1d(int(n), real, reinterpret_cast<fftwf_complex*>(complex),
                                             FFTW_ESTIMATE);
        if (forward_plan == nullptr)
            throw std::bad_alloc();
    }

    void make_backward()
    {
        if (backward_plan != nullptr)
            return;
        std::lock_guard<std::mutex> lock(fft_planner_mutex());
        backward_plan = fftwf_plan_dft_c2r_1d(int(n), reinterpret_cast<fftwf_complex*>(complex), real,
                                              FFTW_ESTIMATE);
        if (backward_plan == nullptr)
            throw std::bad_alloc();
    }

    std::uint64_t n;
    float* real;
    float* complex;
    fftwf_plan forward_plan = nullptr;
    fftwf_plan backward_plan = nullptr;
};

RealFft::RealFft() = default;

RealFft::~RealFft()
{
    clear();
}

float* RealFft::alloc_array(std::uint64_t n)
{
    float* array = fftw_floats(n + 2);
    random_draw_run(n + 2, [array](std::size_t i, std::uint16_t state) {
        array[i] = float(state) * (1.0f / 2147483648.0f) - 1.0f;
    });
    return array;
}

void RealFft::free_array(float* array)
{
    fftwf_free(array);
}

RealFft::Setup& RealFft::setup(std::uint64_t n)
{
    auto& entry = setups_[n];
    if (!entry)
        entry = std::make_unique<Setup>(n);
    return *entry;
}

void RealFft::prepare(std::uint64_t n)
{
    Setup& s = setup(n);
    s.make_forward();
    s.make_backward();
}

float* RealFft::forward(std::uint64_t n, const float* in, float* out, float* work, std::uint64_t& work_length)
{
    if (work_length < n)
    {
        free_array(work);
        work = fftw_floats(n);
        work_length = n;
    }

    Setup& s = setup(n);
    s.make_forward();
    std::memcpy(s.real, in, sizeof(float) * n);
    fftwf_execute(s.forward_plan);

    out[0] = s.complex[0];
    out[1] = s.complex[n];
    std::memcpy(out + 2, s.complex + 2, sizeof(float) * (n - 2));
    return work;
}

void RealFft::inverse(std::uint64_t n, const float* in, float* out, const float*)
{
    Setup& s = setup(n);
    s.make_backward();

    // FFTW's c2r overwrites its input: it runs on the private copy.
    s.complex[0] = in[0];
    s.complex[1] = 0;
    std::memcpy(s.complex + 2, in + 2, sizeof(float) * (n - 2));
    s.complex[n] = in[1];
    s.complex[n + 1] = 0;
    fftwf_execute(s.backward_plan);
    std::memcpy(out, s.real, sizeof(float) * n);
}

void RealFft::inverse_consuming(std::uint64_t n, float* spectrum, float* out)
{
    Setup& s = setup(n);
    s.make_backward();
    // A plan runs on other arrays only with the alignment it was made for
    // (its vector steps depend on it); then it computes what it computes on
    // its own, value for value.
    if (fftwf_alignment_of(spectrum) != fftwf_alignment_of(s.complex) ||
        fftwf_alignment_of(out) != fftwf_alignment_of(s.real) || spectrum == out)
    {
        inverse(n, spectrum, out);
        return;
    }
    // FFTW's half-complex layout: the Nyquist bin's real part at n, zero
    // imaginary parts at DC and Nyquist.
    const float nyquist = spectrum[1];
    spectrum[1] = 0;
    spectrum[n] = nyquist;
    spectrum[n + 1] = 0;
    fftwf_execute_dft_c2r(s.backward_plan, reinterpret_cast<fftwf_complex*>(spectrum), out);
}

void RealFft::clear()
{
    setups_.clear();
}

} // namespace Prism
