// Engine parts that several threads use at once: the random generator
// and FFT plan creation (RealFft's and the encoder's). Also run under ThreadSanitizer (label "threads").

#include "engine/encoder/encoder_fft.h"
#include "engine/random_state.h"
#include "engine/real_fft.h"
#include "tests/engine/test_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

// Checks that concurrent use of the shared random generator and the FFT code gives the same
// results as orderly use. The generator test compares the final state with a computed jump over
// the same number of steps, while the transform tests compare a round trip with its scaled input,
// or threaded output with that of a serial run. In the transform tests each worker writes to its
// own slot of a vector, and the main thread checks the slots after joining the workers, so the
// tests need no lock.
TEST(RandomStateThreads, ConcurrentDrawsLoseNoStep)
{
    constexpr int threads = 4;
    constexpr int draws_per_thread = 20000;
    const std::uint16_t before = Prism::randomState.load();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < draws_per_thread; ++i)
                Prism::random_draw();
        });
    for (auto& w : workers)
        w.join();
    // 4 threads of 20000 draws make 80000 steps, whatever their interleaving. If two draws
    // advanced from the same loaded state, one step would be lost and the final state would lag
    // behind. The start is read from the generator because earlier tests may have moved it.
    EXPECT_EQ(Prism::randomState.load(), Prism::random_steps(before, threads * draws_per_thread));
}

TEST(RealFftThreads, ObjectsOnSeveralThreadsPlanAndRunTogether)
{
    // Plan creation in FFTW is not thread-safe; RealFft serialises it.
    std::vector<std::thread> workers;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t, &failures] {
            Prism::RealFft fft;
            for (std::uint64_t n = 32; n <= 4096; n *= 2)
            {
                const std::vector<float> x = test_models::random_signal(n, unsigned(t));
                std::vector<float> spectrum(n), back(n);
                std::uint64_t work_length = 0;
                Prism::RealFft::free_array(fft.forward(n, x.data(), spectrum.data(), nullptr, work_length));
                fft.inverse(n, spectrum.data(), back.data());
                // The round trip is not normalised: back holds n times x. The tolerance grows with
                // n as well, so at n = 4096 a difference of about 0.41 passes against values of up
                // to 4096.
                for (std::uint64_t i = 0; i < n; ++i)
                    if (std::abs(back[i] - double(n) * x[i]) > 1e-4 * double(n))
                        ++failures[std::size_t(t)];
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}


TEST(EncoderFftThreads, ThreadsPlanAndRunBesideRealFft)
{
    // Each encoding thread plans its own sizes under the planner lock that
    // RealFft takes too; every thread's results are those of one thread
    // alone.
    constexpr int threads = 4;
    auto run = [](unsigned seed, std::vector<float>& result) {
        Prism::RealFft fft;
        for (std::uint64_t n = 32; n <= 4096; n *= 2)
        {
            Prism::EncoderMath::FftArray in(n), spectrum(n), back(n);
            const std::vector<float> x = test_models::random_signal(n, seed);
            std::copy(x.begin(), x.end(), in.data);
            Prism::EncoderMath::forward_transform(n, in, spectrum);
            // The spectrum of n real samples has n / 2 + 1 complex bins, which is n + 2 floats: 34
            // for n = 32.
            result.insert(result.end(), spectrum.data, spectrum.data + n + 2);
            Prism::EncoderMath::inverse_transform(n, spectrum, back);
            result.insert(result.end(), back.data, back.data + n);
            fft.prepare(2 * n);
        }
    };
    std::vector<std::vector<float>> expected(threads), results(threads);
    for (int t = 0; t < threads; ++t)
        run(unsigned(t), expected[std::size_t(t)]);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &run, &results] { run(unsigned(t), results[std::size_t(t)]); });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(results, expected);
}
