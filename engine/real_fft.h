#pragma once

// Real FFTs of the spectral engine, over FFTW single precision.
//
// Ordered spectrum layout for n points (n a power of two, at least 32):
// element 0 = real part of bin 0 (DC), element 1 = real part of bin n/2
// (Nyquist), elements 2k and 2k + 1 = real and imaginary part of bin k for
// k = 1 .. n/2 - 1. Forward: X[k] = sum x[t] e^(-2 pi i k t / n). Backward
// is unnormalised: inverse(forward(x)) = n x.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Prism
{

class RealFft
{
public:
    RealFft();
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // n + 2 floats from FFTW's aligned allocation, every value filled from
    // the process-wide random generator (value = state x 2^-31 - 1), so a
    // fresh array's content is deterministic. Release with free_array.
    // Any thread; allocates, so never on the audio thread.
    static float* alloc_array(std::uint64_t n);
    static void free_array(float* array);

    // Forward transform of n points from `in` to `out` (ordered layout; `in`
    // is not changed). FFTW needs no work array: the work argument is kept
    // for callers written against the work-array contract; when
    // work_length < n it is replaced by a fresh array of n floats, which is
    // returned and which the caller releases with free_array.
    float* forward(std::uint64_t n, const float* in, float* out, float* work, std::uint64_t& work_length);
    // Backward transform of n points; `in` in the ordered layout and not
    // changed. `work` is ignored (may be null). Real-time safe once the
    // transform for n exists (made by an earlier call of either direction
    // or by prepare).
    void inverse(std::uint64_t n, const float* in, float* out, const float* work = nullptr);
    // The same transform without copies: `spectrum` (n + 2 floats, ordered
    // layout in its first n) is used as the transform's own input, so its
    // content is undefined afterwards. The same samples as inverse. Both
    // arrays come from alloc_array (otherwise it copies, as inverse does).
    // Real-time safe as inverse.
    void inverse_consuming(std::uint64_t n, float* spectrum, float* out);

    // Makes both transforms for n now, so a later call on the audio thread
    // creates nothing.
    void prepare(std::uint64_t n);

    // Destroys every cached transform (also done by the destructor).
    void clear();

private:
    struct Setup;
    Setup& setup(std::uint64_t n);

    // One entry per size, created on first use; the per-object cache keeps
    // RealFft free of locks once its sizes exist.
    std::map<std::uint64_t, std::unique_ptr<Setup>> setups_;
};

// FFTW's planner is not thread-safe: every plan creation and destruction in
// the process, RealFft's and those of code that runs FFTW on its own arrays,
// holds this mutex. Executing a plan needs no lock.
std::mutex& fft_planner_mutex();

} // namespace Prism
