#include "engine/encoder/encoder_fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>

namespace Prism::EncoderMath
{
namespace
{

// One size's plans, made on first use on arrays from fftwf_malloc and then
// executed on the caller's arrays of the same alignment.
struct SizePlans
{
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

// The calling thread's plans. Making a plan costs as much as many
// transforms of its size, so each size is planned once per thread and kept
// for the thread's life (a few megabytes at most, for the largest analysis
// sizes). Plans are made and destroyed under the process's planner lock.
class ThreadPlans
{
public:
    ThreadPlans() = default;
    ThreadPlans(const ThreadPlans&) = delete;
    ThreadPlans& operator=(const ThreadPlans&) = delete;

    ~ThreadPlans()
    {
        std::lock_guard<std::mutex> lock(fft_planner_mutex());
        for (auto& [n, plans] : plans_)
        {
            if (plans.forward != nullptr)
                fftwf_destroy_plan(plans.forward);
            if (plans.backward != nullptr)
                fftwf_destroy_plan(plans.backward);
        }
    }

    fftwf_plan forward(std::uint64_t n)
    {
        SizePlans& plans = plans_[n];
        if (plans.forward == nullptr)
            plans.forward = make(n, true);
        return plans.forward;
    }

    fftwf_plan backward(std::uint64_t n)
    {
        SizePlans& plans = plans_[n];
        if (plans.backward == nullptr)
            plans.backward = make(n, false);
        return plans.backward;
    }

private:
    // Out of place on fresh aligned arrays of n and n + 2 floats, with
    // FFTW_ESTIMATE (no measuring, so a plan's arithmetic, and thus its
    // output, is the same on every run): as RealFft plans.
    // The planning arrays come straight from fftwf_malloc: FftArray would
    // draw their content from the process-wide random generator.
    static fftwf_plan make(std::uint64_t n, bool forward)
    {
        float* real = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
        float* complex = static_cast<float*>(fftwf_malloc(sizeof(float) * (n + 2)));
        fftwf_plan plan = nullptr;
        if (real != nullptr && complex != nullptr)
        {
            auto* bins = reinterpret_cast<fftwf_complex*>(complex);
            std::lock_guard<std::mutex> lock(fft_planner_mutex());
            plan = forward ? fftwf_plan_dft_r2c_1d(int(n), real, bins, FFTW_ESTIMATE)
                           : fftwf_plan_dft_c2r_1d(int(n), bins, real, FFTW_ESTIMATE);
        }
        fftwf_free(real);
        fftwf_free(complex);
        if (plan == nullptr)
            throw std::bad_alloc();
        return plan;
    }

    std::map<std::uint64_t, SizePlans> plans_;
};

ThreadPlans& thread_plans()
{
    static thread_local ThreadPlans plans;
    return plans;
}

} // namespace

void forward_transform(std::uint64_t n, const FftArray& in, FftArray& out)
{
    // Out of place, so FFTW leaves the input as it is.
    fftwf_execute_dft_r2c(thread_plans().forward(n), in.data, reinterpret_cast<fftwf_complex*>(out.data));
    out.data[1] = 0;
    out.data[n + 1] = 0;
}

void forward_transform_ordered(std::uint64_t n, const FftArray& in, FftArray& out)
{
    fftwf_execute_dft_r2c(thread_plans().forward(n), in.data, reinterpret_cast<fftwf_complex*>(out.data));
    out.data[1] = out.data[n];
    out.data[n + 1] = 0;
}

void inverse_transform(std::uint64_t n, FftArray& in, FftArray& out)
{
    fftwf_execute_dft_c2r(thread_plans().backward(n), reinterpret_cast<fftwf_complex*>(in.data), out.data);
}

} // namespace Prism::EncoderMath
