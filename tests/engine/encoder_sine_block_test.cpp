// Rendering of single partials: the recurrence forms and the block form
// against the exact sine.

#include "engine/encoder/sine_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Renders partials with render_sine, render_sine_cosine and render_sine_blocks and compares the
// buffers sample by sample with a sine computed directly in double precision. partial() supplies
// the parameters at 44.1 kHz and exact() the expected value, so a failure points at the renderer's
// own error. Buffers are filled with a known value beforehand wherever it matters whether a
// renderer adds, overwrites or writes nothing.
constexpr double pi = 3.141592653589793;

Prism::SineBlockParams partial(double freq, double mag, double phase, int mode)
{
    Prism::SineBlockParams p;
    p.mix_freq = 44100;
    p.freq = freq;
    p.mag = mag;
    p.phase = phase;
    p.mode = mode;
    return p;
}

// Each sample is computed from its index alone, so no error builds up along the buffer as it can
// in a recurrence.
double exact(const Prism::SineBlockParams& p, std::size_t k)
{
    return p.mag * std::sin(2 * pi * p.freq / p.mix_freq * double(k) + p.phase);
}

} // namespace

// Long enough that an unsynchronised recurrence would drift; a length that
// is not a multiple of the 128-sample block.
TEST(SineBlock, EveryFormFollowsTheExactSine)
{
    // 5077 samples are 39 blocks of 128 and a remainder of 85.
    const std::size_t n = 5000 + 77;
    for (double freq : { 27.5, 440.0, 5000.0, 21000.0 })
    {
        const auto p = partial(freq, 0.7, 1.3, Prism::SineBlockParams::Replace);
        std::vector<float> recurrence(n), sines(n), cosines(n), blocks(n), block_cosines(n);
        Prism::render_sine(p, recurrence.data(), recurrence.data() + n);
        Prism::render_sine_cosine(p, sines.data(), sines.data() + n, cosines.data());
        // The block form takes a count where the other two take an end pointer, and it is allowed
        // twice their error.
        Prism::render_sine_blocks(p, blocks.data(), block_cosines.data(), n);
        for (std::size_t k = 0; k < n; ++k)
        {
            const double cos_k = p.mag * std::cos(2 * pi * freq / p.mix_freq * double(k) + p.phase);
            ASSERT_NEAR(recurrence[k], exact(p, k), 1e-6) << freq << " Hz, sample " << k;
            ASSERT_NEAR(sines[k], exact(p, k), 1e-6);
            ASSERT_NEAR(cosines[k], cos_k, 1e-6);
            ASSERT_NEAR(blocks[k], exact(p, k), 2e-6);
            ASSERT_NEAR(block_cosines[k], cos_k, 2e-6);
        }
    }
}

TEST(SineBlock, AddModeAddsAndReplaceModeOverwrites)
{
    const std::size_t n = 300;
    auto p = partial(1000, 0.25, 0.5, Prism::SineBlockParams::Add);
    // Starting at 1 separates the modes: adding gives 1 plus the sine, replacing the sine alone.
    std::vector<float> added(n, 1.0f), block_added(n, 1.0f), replaced(n, 1.0f);
    Prism::render_sine(p, added.data(), added.data() + n);
    // The cosine output is optional in the block form; null leaves it out. 300 samples again end
    // in a partial block, of 44.
    Prism::render_sine_blocks(p, block_added.data(), nullptr, n);
    p.mode = Prism::SineBlockParams::Replace;
    Prism::render_sine(p, replaced.data(), replaced.data() + n);
    for (std::size_t k = 0; k < n; ++k)
    {
        EXPECT_NEAR(added[k], 1 + exact(p, k), 1e-6);
        EXPECT_NEAR(block_added[k], 1 + exact(p, k), 2e-6);
        EXPECT_NEAR(replaced[k], exact(p, k), 1e-6);
    }
}

// A partial without phase, frequency, magnitude or sample rate, or with an
// unknown mode, leaves the buffer as it was, even in replace mode.
TEST(SineBlock, NonRenderablePartialsWriteNothing)
{
    struct Case
    {
        const char* what;
        double mix_freq, freq, mag, phase;
        int mode;
    };
    // Each case spoils one value and keeps the rest renderable, so the refusal can be traced to
    // that value.
    const Case cases[] = {
        { "phase -99 (no phase)", 44100, 440, 1, -99, Prism::SineBlockParams::Replace },
        { "frequency 0", 44100, 0, 1, 0, Prism::SineBlockParams::Replace },
        { "magnitude 0", 44100, 440, 0, 0, Prism::SineBlockParams::Replace },
        { "sample rate 0", 0, 440, 1, 0, Prism::SineBlockParams::Replace },
        { "unknown mode", 44100, 440, 1, 0, 3 },
    };
    for (const Case& c : cases)
    {
        // The fields are set one by one because partial() fixes the sample rate, which one case
        // needs to be 0.
        Prism::SineBlockParams p;
        p.mix_freq = c.mix_freq;
        p.freq = c.freq;
        p.mag = c.mag;
        p.phase = c.phase;
        p.mode = c.mode;
        // 3.0 is neither silence nor a value the sine of magnitude 1 can reach, so any write
        // shows, and the comparison below can be exact. 200 samples cover a full block and a
        // remainder.
        std::vector<float> a(200, 3.0f), b(200, 3.0f), cos_b(200, 3.0f), d(200, 3.0f);
        Prism::render_sine(p, a.data(), a.data() + a.size());
        Prism::render_sine_cosine(p, b.data(), b.data() + b.size(), cos_b.data());
        Prism::render_sine_blocks(p, d.data(), nullptr, d.size());
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            ASSERT_EQ(a[k], 3.0f) << c.what;
            ASSERT_EQ(b[k], 3.0f) << c.what;
            ASSERT_EQ(cos_b[k], 3.0f) << c.what;
            ASSERT_EQ(d[k], 3.0f) << c.what;
        }
    }
}
