// vessik-factory-audio: synthesises the audio of the factory sources, which
// the build then encodes with tvset-encode. Every sound is band-limited
// additive synthesis at 48 kHz around A3 (220 Hz, MIDI note 57), so the
// sources are the project's own and alias-free.
//
//   vessik-factory-audio SOUND OUT.wav
//   SOUND: sine | saw | square | bell | breathy-pad
//
// Exits 0 after writing a 24-bit mono WAV, 2 on a wrong command line, 1 when
// the file cannot be written.

#include "tools/common/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr double fundamental = 220.0; // A3, MIDI note 57
constexpr double highestPartial = 18000.0;
constexpr double twoPi = 6.283185307179586;
constexpr double peakLevel = 0.5; // every sound is scaled to this peak

using Signal = std::vector<double>;

Signal silence (double seconds)
{
    return Signal (static_cast<std::size_t> (seconds * sampleRate), 0.0);
}

// Adds a sine of the given frequency (Hz), amplitude and exponential decay
// (per second; 0 holds) below the highest partial.
void addPartial (Signal& x, double frequency, double amplitude, double decay = 0.0, double phase = 0.0)
{
    if (frequency >= highestPartial)
        return;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = double (i) / sampleRate;
        x[i] += amplitude * std::exp (-decay * t) * std::sin (twoPi * frequency * t + phase);
    }
}

// The harmonics k = 1, 2, ... whose amplitude is weight(k) (0 leaves one out).
Signal harmonics (double seconds, const std::function<double (int)>& weight, double frequency = fundamental)
{
    auto x = silence (seconds);
    for (int k = 1; k * frequency < highestPartial; ++k)
        if (const double a = weight (k); a != 0.0)
            addPartial (x, k * frequency, a);
    return x;
}

// Deterministic white noise (xorshift), -1 .. 1.
class Noise
{
public:
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double (state >> 11) / double (1ull << 52) - 1.0;
    }

private:
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
};

Signal sine()
{
    return harmonics (1.0, [] (int k) { return k == 1 ? 1.0 : 0.0; });
}

Signal saw()
{
    return harmonics (1.0, [] (int k) { return 1.0 / k; });
}

Signal square()
{
    return harmonics (1.0, [] (int k) { return k % 2 == 1 ? 1.0 / k : 0.0; });
}

// Inharmonic partials that die away at different speeds, with a short
// strike at the start.
Signal bell()
{
    auto x = silence (2.0);
    struct Partial
    {
        double ratio, amplitude, decay;
    };
    const Partial partials[] = { { 1.0, 1.0, 1.2 },  { 2.0, 0.6, 1.8 },  { 2.76, 0.5, 2.5 }, { 3.0, 0.35, 3.0 },
                                 { 4.07, 0.3, 4.0 }, { 5.4, 0.22, 5.0 }, { 6.8, 0.15, 7.0 }, { 8.93, 0.1, 9.0 } };
    for (const auto& p : partials)
        addPartial (x, fundamental * p.ratio, p.amplitude, p.decay);
    const auto attack = static_cast<std::size_t> (0.002 * sampleRate);
    for (std::size_t i = 0; i < attack; ++i)
        x[i] *= double (i) / double (attack);
    return x;
}

// Three slightly detuned soft harmonic tones under band-limited breath
// noise, swelling in over 0.3 s.
Signal breathyPad()
{
    const double seconds = 2.0;
    auto x = silence (seconds);
    for (const double detune : { 0.997, 1.0, 1.003 })
    {
        const auto voice = harmonics (seconds, [] (int k) { return 0.5 / std::pow (double (k), 1.6); }, fundamental * detune);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += voice[i];
    }

    // Noise through a one-pole low-pass and a one-pole high-pass: a band
    // of air around 1 to 4 kHz.
    Noise noise;
    const double lowPass = std::exp (-twoPi * 4000.0 / sampleRate);
    const double highPass = std::exp (-twoPi * 1000.0 / sampleRate);
    double low = 0.0, slow = 0.0;
    for (auto& sample : x)
    {
        low = (1.0 - lowPass) * noise.next() + lowPass * low;
        slow = (1.0 - highPass) * low + highPass * slow;
        sample += 0.35 * (low - slow);
    }

    const auto swell = static_cast<std::size_t> (0.3 * sampleRate);
    for (std::size_t i = 0; i < swell; ++i)
        x[i] *= double (i) / double (swell);
    return x;
}

bool writeWav (const Signal& x, const juce::File& file)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max (peak, std::abs (v));
    const double gain = peak > 0.0 ? peakLevel / peak : 1.0;

    juce::AudioBuffer<float> buffer (1, int (x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        buffer.setSample (0, int (i), float (x[i] * gain));

    return vost::writeWavFile (file, buffer, sampleRate, 24);
}

} // namespace

int main (int argc, char* argv[])
{
    const std::map<std::string, std::function<Signal()>> sounds {
        { "sine", sine }, { "saw", saw }, { "square", square }, { "bell", bell }, { "breathy-pad", breathyPad },
    };
    if (argc != 3 || sounds.count (argv[1]) == 0)
    {
        std::fprintf (stderr, "usage: vessik-factory-audio sine|saw|square|bell|breathy-pad OUT.wav\n");
        return 2;
    }
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    if (! writeWav (sounds.at (argv[1])(), out))
    {
        std::fprintf (stderr, "vessik-factory-audio: can't write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
