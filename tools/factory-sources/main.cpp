// vessik-factory-audio: synthesises the audio of the factory content, which
// the build then encodes: the sources with tvset-encode, the demo loop with
// lame. Every pitched sound is additive synthesis at 48 kHz around A3
// (220 Hz, MIDI note 57), the basses around A2 (110 Hz, note 45), with its
// partials kept below 18 kHz, so the sources are the project's own and
// alias-free.
//
//   vessik-factory-audio SOUND OUT.wav
//   vessik-factory-audio --list
//
// A source is written as a 24-bit mono WAV at 48 kHz, peaking at -6 dBFS;
// "tabla" (the demo loop) as a 16-bit stereo WAV at 44.1 kHz. Sustained
// sounds repeat exactly once a second after their fade-in (every detuning
// is a whole number of Hz; the breathy pad's half-hertz ones and the wind's
// sweep repeat every two seconds), so a loop of whole periods from there is
// seamless. Exits 0 after writing, 2 on a wrong command line, 1 when the
// file cannot be written.

#include "tools/common/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr double fundamental = 220.0; // A3, MIDI note 57
constexpr double highestPartial = 18000.0;
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr double peakLevel = 0.5; // every source is scaled to this peak

using Signal = std::vector<double>;

Signal silence (double seconds, double rate = sampleRate)
{
    return Signal (static_cast<std::size_t> (seconds * rate), 0.0);
}

void mixInto (Signal& x, const Signal& y, double gain = 1.0)
{
    for (std::size_t i = 0; i < std::min (x.size(), y.size()); ++i)
        x[i] += gain * y[i];
}

// Adds a sine of the given frequency (Hz), amplitude and exponential decay
// (per second; 0 holds), starting at sample `start`, below the highest partial.
void addPartial (Signal& x, double frequency, double amplitude, double decay = 0.0, double phase = 0.0,
                 std::size_t start = 0, double rate = sampleRate)
{
    if (frequency >= std::min (highestPartial, 0.45 * rate) || amplitude == 0.0)
        return;
    // A rotating phasor: one complex multiply per sample instead of sin and exp.
    const double step = twoPi * frequency / rate;
    const double damping = std::exp (-decay / rate);
    const double cosStep = damping * std::cos (step), sinStep = damping * std::sin (step);
    double re = amplitude * std::cos (phase), im = amplitude * std::sin (phase);
    for (std::size_t i = start; i < x.size(); ++i)
    {
        x[i] += im;
        const double nextRe = re * cosStep - im * sinStep;
        im = re * sinStep + im * cosStep;
        re = nextRe;
        if (decay > 0.0 && std::abs (re) + std::abs (im) < 1e-9)
            break;
    }
}

// The harmonics k = 1, 2, ... of frequency whose amplitude is weight(k, k x
// frequency) (0 leaves one out), each with its own phase from phaseOf(k).
Signal harmonics (double seconds, const std::function<double (int, double)>& weight, double frequency = fundamental,
                  const std::function<double (int)>& phaseOf = {})
{
    auto x = silence (seconds);
    for (int k = 1; k * frequency < highestPartial; ++k)
        if (const double a = weight (k, k * frequency); a != 0.0)
            addPartial (x, k * frequency, a, 0.0, phaseOf ? phaseOf (k) : 0.0);
    return x;
}

// A resonance centred on centre (Hz) of the given bandwidth: 1 at the centre.
double resonance (double frequency, double centre, double bandwidth)
{
    const double d = (frequency - centre) / (0.5 * bandwidth);
    return 1.0 / (1.0 + d * d);
}

// A gentle low-pass response: 1 below corner, falling by `order` x 6 dB per octave above.
double rollOff (double frequency, double corner, double order = 2.0)
{
    return 1.0 / std::sqrt (1.0 + std::pow (frequency / corner, 2.0 * order));
}

// A vowel as formants: centre frequencies, bandwidths and gains.
struct Formant
{
    double centre, bandwidth, gain;
};
using Vowel = std::vector<Formant>;

const Vowel vowelA { { 710, 110, 1.0 }, { 1100, 130, 0.7 }, { 2540, 180, 0.3 }, { 3300, 250, 0.18 }, { 4000, 300, 0.08 } };
const Vowel vowelU { { 310, 70, 1.0 }, { 870, 100, 0.35 }, { 2250, 160, 0.08 }, { 3000, 220, 0.04 } };
const Vowel vowelO { { 570, 90, 1.0 }, { 840, 110, 0.8 }, { 2410, 170, 0.2 }, { 3200, 240, 0.1 } };

double vowelGain (const Vowel& vowel, double frequency)
{
    double sum = 0.0;
    for (const auto& f : vowel)
        sum += f.gain * resonance (frequency, f.centre, f.bandwidth);
    return sum;
}

// Deterministic white noise (xorshift), -1 .. 1.
class Noise
{
public:
    explicit Noise (std::uint64_t seed = 0x9e3779b97f4a7c15ull) : state (seed) {}

    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double (state >> 11) / double (1ull << 52) - 1.0;
    }

private:
    std::uint64_t state;
};

// A band-pass biquad (constant peak gain) whose centre may move per sample.
class BandPass
{
public:
    double process (double in, double centre, double q, double rate = sampleRate)
    {
        const double w = twoPi * centre / rate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
        const double out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        return out;
    }

private:
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Noise through a bank of fixed band-pass filters (centre, q, gain).
Signal filteredNoise (double seconds, const std::vector<Formant>& bands, std::uint64_t seed, double rate = sampleRate)
{
    auto x = silence (seconds, rate);
    Noise noise (seed);
    std::vector<BandPass> filters (bands.size());
    for (auto& sample : x)
    {
        const double n = noise.next();
        for (std::size_t b = 0; b < bands.size(); ++b)
            sample += bands[b].gain * filters[b].process (n, bands[b].centre, bands[b].centre / bands[b].bandwidth, rate);
    }
    return x;
}

void fadeIn (Signal& x, double seconds, double rate = sampleRate)
{
    const auto n = std::min (x.size(), static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= std::sin (0.5 * pi * double (i) / double (n));
}

// A phase per harmonic that spreads them (no big peak), the same every run.
double spreadPhase (int k)
{
    return std::fmod (double (k) * double (k) * 0.7853981633974483, twoPi);
}

// One copy of a tone in a unison: its offset from the unison's frequency
// (Hz) and its gain.
struct Copy
{
    double offset, gain;
};

// The level (power) of a unison's harmonic k over one period, one value per
// millisecond: the copies of the harmonic beat against each other, so the
// power is |sum of gain x weight x e^(i (2 pi k offset t + phase))|^2 / 2.
class UnisonLevel
{
public:
    UnisonLevel (double period, const std::vector<Copy>& copies, double frequency,
                 const std::function<double (int, double)>& weight, int k)
        : points (std::size_t (std::lround (period * 1000.0))), count (copies.size())
    {
        rotations.resize (points * count);
        for (std::size_t c = 0; c < count; ++c)
        {
            const double amplitude = copies[c].gain * weight (k, k * (frequency + copies[c].offset));
            for (std::size_t t = 0; t < points; ++t)
                rotations[c * points + t] = std::polar (amplitude, twoPi * k * copies[c].offset * double (t) / 1000.0);
        }
    }

    // Adds the harmonic's power with these phases (one per copy) to power.
    void addTo (std::vector<double>& power, const std::vector<double>& phases) const
    {
        std::vector<std::complex<double>> starts (count);
        for (std::size_t c = 0; c < count; ++c)
            starts[c] = std::polar (1.0, phases[c]);
        for (std::size_t t = 0; t < points; ++t)
        {
            std::complex<double> sum;
            for (std::size_t c = 0; c < count; ++c)
                sum += starts[c] * rotations[c * points + t];
            power[t] += 0.5 * std::norm (sum);
        }
    }

private:
    std::size_t points, count;
    std::vector<std::complex<double>> rotations; // copy-major: amplitude x e^(i 2 pi k offset t)
};

// Highest over lowest of the power as a listener follows it: its means
// over 50 ms windows, taken round the period (it repeats).
double levelRange (const std::vector<double>& power)
{
    constexpr std::size_t window = 50; // milliseconds
    const std::size_t n = power.size();
    double sum = 0.0;
    for (std::size_t t = 0; t < window; ++t)
        sum += power[t % n];
    double low = sum, high = sum;
    for (std::size_t t = 0; t < n; ++t)
    {
        sum += power[(t + window) % n] - power[t];
        low = std::min (low, sum);
        high = std::max (high, sum);
    }
    return low > 0.0 ? high / low : HUGE_VAL;
}

// A unison: copies of one harmonic tone around frequency, harmonic k of a
// copy weighted by its gain x weight(k, its frequency). Every offset is a
// multiple of 1 / period Hz, so the sum repeats once a period (s). Copies
// whose phases line up sum to a burst once a beat, and even phases drawn
// at random let the level wander by 7 to 10 dB, so each harmonic's phases
// come from a seeded generator: the harmonics above the sixteenth (little
// of the power) take one draw, then each of the first sixteen keeps of
// many draws the one that leaves the level of everything so far flattest
// over the period (as 50 ms windows hear it). The same seed gives the same
// sound on every run.
Signal unison (double seconds, double period, const std::vector<Copy>& copies, const std::function<double (int, double)>& weight,
               std::uint64_t seed, double frequency = fundamental)
{
    constexpr int flattened = 16;           // harmonics whose phases are chosen
    constexpr int draws = 200, firstDraws = 1000; // the fundamental carries the most power
    Noise noise (0x9e3779b97f4a7c15ull * (seed + 1)); // a small seed spread over all the bits
    const auto draw = [&noise, &copies] {
        std::vector<double> phases (copies.size());
        for (auto& phase : phases)
            phase = pi * (noise.next() + 1.0);
        return phases;
    };
    int highest = 0; // the highest harmonic below the highest partial
    while ((highest + 1) * frequency < highestPartial)
        ++highest;

    std::vector<std::vector<double>> phases (std::size_t (highest + 1));
    std::vector<double> power (std::size_t (std::lround (period * 1000.0)), 0.0);
    for (int k = flattened + 1; k <= highest; ++k)
    {
        phases[std::size_t (k)] = draw();
        UnisonLevel (period, copies, frequency, weight, k).addTo (power, phases[std::size_t (k)]);
    }
    for (int k = 1; k <= std::min (flattened, highest); ++k)
    {
        const UnisonLevel level (period, copies, frequency, weight, k);
        double best = HUGE_VAL;
        std::vector<double> kept;
        for (int d = 0; d < (k == 1 ? firstDraws : draws); ++d)
        {
            auto candidate = draw();
            auto withIt = power;
            level.addTo (withIt, candidate);
            if (const double range = levelRange (withIt); kept.empty() || range < best)
            {
                best = range;
                kept = std::move (candidate);
            }
        }
        level.addTo (power, kept);
        phases[std::size_t (k)] = std::move (kept);
    }

    auto x = silence (seconds);
    for (std::size_t c = 0; c < copies.size(); ++c)
    {
        const double f = frequency + copies[c].offset;
        for (int k = 1; k <= highest; ++k)
            if (const double a = copies[c].gain * weight (k, k * f); a != 0.0)
                addPartial (x, k * f, a, 0.0, phases[std::size_t (k)][c]);
    }
    return x;
}

// ---- Waves ------------------------------------------------------------------

Signal sine()
{
    return harmonics (1.5, [] (int k, double) { return k == 1 ? 1.0 : 0.0; });
}

Signal saw()
{
    return harmonics (1.5, [] (int k, double) { return 1.0 / k; });
}

Signal square()
{
    return harmonics (1.5, [] (int k, double) { return k % 2 == 1 ? 1.0 / k : 0.0; });
}

// ---- Synth ------------------------------------------------------------------

// A unison of saws at fundamental + each copy's offset (whole Hz, so it
// repeats once a second), shaped by tone(f).
Signal detunedSaws (double seconds, const std::vector<Copy>& copies, const std::function<double (double)>& tone, std::uint64_t seed)
{
    return unison (seconds, 1.0, copies, [&tone] (int k, double f) { return tone (f) / k; }, seed);
}

// A lead: a saw between two others a hertz below and above it (so the
// three stay centred on the note) and a resonant peak near 1.5 kHz under a
// soft low-pass, bright but not fizzy.
Signal sawLead()
{
    return detunedSaws (1.5, { { -1.0, 1.0 }, { 0.0, 1.0 }, { 1.0, 1.0 } },
                        [] (double f) { return (0.55 + 1.6 * resonance (f, 1500.0, 700.0)) * rollOff (f, 5000.0, 2.0); }, 3);
}

// Seven saws spread over +-3 Hz (about +-24 cents), the outer ones softer:
// a wide, thick unison.
Signal thickSaws()
{
    return detunedSaws (1.5, { { -3.0, 0.6 }, { -2.0, 0.75 }, { -1.0, 0.9 }, { 0.0, 1.0 }, { 1.0, 0.9 }, { 2.0, 0.75 }, { 3.0, 0.6 } },
                        [] (double f) { return rollOff (f, 9000.0, 1.5); }, 7);
}

// Octaves and fifths with a twin a hertz above each upper partial: a bright,
// shimmering organ of bells.
Signal sparkle()
{
    auto x = silence (1.5);
    for (const int k : { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48 })
    {
        const double f = fundamental * k;
        const double a = 1.0 / std::sqrt (double (k));
        addPartial (x, f, a, 0.0, spreadPhase (k));
        if (k >= 4)
            addPartial (x, f + 1.0, 0.8 * a, 0.0, spreadPhase (k + 1));
    }
    return x;
}

// ---- Keys -------------------------------------------------------------------

// An organ of drawbars (harmonic number and level) on frequency, with a key
// click: a burst of noise through a band-pass at clickCentre, fading over
// clickSeconds from clickLevel.
struct KeyClick
{
    std::uint64_t seed;
    double seconds, level, centre;
};

Signal drawbarOrgan (double frequency, const std::vector<std::pair<int, double>>& drawbars, const KeyClick& click)
{
    auto x = silence (1.5);
    for (const auto& [k, a] : drawbars)
        addPartial (x, frequency * k, a, 0.0, spreadPhase (k));
    Noise noise (click.seed);
    BandPass band;
    const auto clickLength = static_cast<std::size_t> (click.seconds * sampleRate);
    for (std::size_t i = 0; i < clickLength; ++i)
        x[i] += click.level * (1.0 - double (i) / double (clickLength)) * band.process (noise.next(), click.centre, 1.5);
    fadeIn (x, 0.003);
    return x;
}

// Drawbars 8', 4', 2 2/3', 2', 1 3/5', 1 1/3' and 1' with a short key click.
Signal organ()
{
    return drawbarOrgan (fundamental, { { 1, 1.0 }, { 2, 0.7 }, { 3, 0.6 }, { 4, 0.5 }, { 5, 0.15 }, { 6, 0.3 }, { 8, 0.25 } },
                         { 7, 0.006, 0.6, 3000.0 });
}

// A tine piano: a long fundamental (gone by 20 dB in about five seconds),
// quicker upper harmonics, a short bark in the middle harmonics and a high
// metallic ping; four seconds, so a held note rings out instead of stopping.
Signal electricPiano()
{
    auto x = silence (4.0);
    const struct
    {
        double ratio, amplitude, decay;
    } partials[] = { { 1, 1.0, 0.45 }, { 2, 0.35, 1.0 }, { 3, 0.12, 2.0 },  { 4, 0.06, 3.5 }, { 5, 0.05, 14.0 },
                     { 6, 0.04, 16.0 }, { 7, 0.03, 18.0 }, { 8, 0.02, 20.0 }, { 14.3, 0.05, 16.0 } };
    for (const auto& p : partials)
        addPartial (x, fundamental * p.ratio, p.amplitude, p.decay);
    fadeIn (x, 0.002);
    return x;
}

// A marimba bar: modes near 1 : 4 : 9.8, the upper ones gone within a
// fraction of a second, with a soft mallet thump.
Signal mallet()
{
    auto x = silence (1.5);
    addPartial (x, fundamental, 1.0, 3.5);
    addPartial (x, fundamental * 4.0, 0.45, 10.0);
    addPartial (x, fundamental * 9.8, 0.15, 24.0);
    Noise noise (11);
    BandPass thump;
    const auto length = static_cast<std::size_t> (0.004 * sampleRate);
    for (std::size_t i = 0; i < length; ++i)
        x[i] += 0.3 * (1.0 - double (i) / double (length)) * thump.process (noise.next(), 600.0, 1.0);
    fadeIn (x, 0.001);
    return x;
}

// ---- Plucks -----------------------------------------------------------------

// A plucked string: harmonics shaped by the pluck position and a body
// response, the higher ones dying faster, slightly stretched by stiffness.
Signal pluck (double seconds, double position, double tilt, double damping, double stiffness,
              const std::function<double (double)>& body, double frequency = fundamental)
{
    auto x = silence (seconds);
    for (int k = 1; k < 60; ++k)
    {
        const double f = frequency * k * std::sqrt (1.0 + stiffness * k * k);
        const double a = std::abs (std::sin (pi * k * position)) / std::pow (double (k), tilt) * body (f);
        addPartial (x, f, a, damping * (1.0 + 0.06 * k * k), spreadPhase (k));
    }
    fadeIn (x, 0.0008);
    return x;
}

// A nylon-string guitar: plucked near the bridge, through a small wooden body.
Signal nylon()
{
    return pluck (2.0, 0.16, 1.4, 1.1, 0.00004,
                  [] (double f) { return 0.5 + resonance (f, 220.0, 120.0) + 0.8 * resonance (f, 480.0, 250.0); });
}

// A harp: plucked near the middle, round and long.
Signal harp()
{
    return pluck (2.5, 0.35, 1.8, 0.5, 0.00002, [] (double f) { return rollOff (f, 2500.0, 1.0); });
}

// ---- Textures ---------------------------------------------------------------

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

// Three slightly detuned soft harmonic tones (half a hertz apart, the
// middle one strongest) under band-limited breath noise, swelling in over
// 0.3 s.
Signal breathyPad()
{
    const double seconds = 3.0;
    auto x = unison (seconds, 2.0, { { -0.5, 0.8 }, { 0.0, 1.3 }, { 0.5, 0.8 } },
                     [] (int k, double) { return 0.5 / std::pow (double (k), 1.6); }, 13);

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

// A rubbed glass: pure, sustained partials, the two lowest each beating
// with a pair of weaker ones a hertz below and above, with two faint
// inharmonic rings above. Each pair is phased about its partial, so the
// three swell and fade together and stay on its pitch (phased otherwise
// they would also bend it to and fro, off centre once encoded); the
// octave's beat is the fundamental's turned over, so the glass shimmers
// without pulsing.
Signal glass()
{
    auto x = silence (1.5);
    const struct
    {
        double frequency, amplitude, pairAmplitude, beatPhase;
    } partials[] = { { 220, 1.0, 0.25, 0.0 }, { 440, 0.35, 0.12, pi }, { 660, 0.08, 0.0, 0.0 }, { 1188, 0.06, 0.0, 0.0 },
                     { 1509, 0.04, 0.0, 0.0 } };
    int k = 0;
    for (const auto& p : partials)
    {
        const double phase = spreadPhase (++k);
        addPartial (x, p.frequency, p.amplitude, 0.0, phase);
        addPartial (x, p.frequency - 1.0, p.pairAmplitude, 0.0, phase - p.beatPhase);
        addPartial (x, p.frequency + 1.0, p.pairAmplitude, 0.0, phase + p.beatPhase);
    }
    fadeIn (x, 0.15);
    return x;
}

// Five soft saws spread over +-2 Hz under a low-pass near 1.2 kHz, swelling in.
Signal warmPad()
{
    auto x = detunedSaws (2.0, { { -2.0, 1.0 }, { -1.0, 1.0 }, { 0.0, 1.0 }, { 1.0, 1.0 }, { 2.0, 1.0 } },
                          [] (double f) { return rollOff (f, 1200.0, 1.0); }, 5);
    fadeIn (x, 0.25);
    return x;
}

// Wind: noise through a resonant band-pass that sweeps between 400 Hz and
// 1.6 kHz and back every two seconds, over a bed of low rumble; long enough
// for a loop of one sweep from 0.5 s to end before the encoder's last two
// frames.
Signal wind()
{
    auto x = silence (2.75);
    Noise noise (23);
    BandPass sweep, rumble;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = double (i) / sampleRate;
        const double centre = 800.0 * std::pow (2.0, std::sin (twoPi * 0.5 * t));
        const double n = noise.next();
        x[i] = sweep.process (n, centre, 6.0) + 0.4 * rumble.process (n, 150.0, 0.7);
    }
    fadeIn (x, 0.2);
    return x;
}

// ---- Voices -----------------------------------------------------------------

// The harmonics of a voice singing the vowel: -6 dB per octave through its
// formants.
std::function<double (int, double)> sung (const Vowel& vowel)
{
    return [&vowel] (int k, double f) { return vowelGain (vowel, f) / k; };
}

// Singers of one vowel (their tone), with breath in the upper formants.
Signal voices (const Vowel& vowel, Signal singers, double breath, std::uint64_t seed)
{
    std::vector<Formant> breathBands;
    for (const auto& f : vowel)
        breathBands.push_back ({ f.centre, f.bandwidth * 2.0, breath * f.gain });
    mixInto (singers, filteredNoise (double (singers.size()) / sampleRate, breathBands, seed));
    fadeIn (singers, 0.08);
    return singers;
}

Signal aah()
{
    return voices (vowelA, harmonics (1.5, sung (vowelA), fundamental, spreadPhase), 0.25, 31);
}

Signal ooh()
{
    return voices (vowelU, harmonics (1.5, sung (vowelU), fundamental, spreadPhase), 0.2, 37);
}

// Four singers, one and two hertz either side of the note.
Signal choir()
{
    return voices (vowelO, unison (1.5, 1.0, { { -2.0, 0.25 }, { -1.0, 0.25 }, { 1.0, 0.25 }, { 2.0, 0.25 } }, sung (vowelO), 41),
                   0.4, 41);
}

// ---- Winds ------------------------------------------------------------------

// A flute: a strong fundamental with a few weak harmonics and breath noise.
Signal flute()
{
    auto x = harmonics (1.5, [] (int k, double) {
        const double levels[] = { 1.0, 0.22, 0.1, 0.04, 0.02 };
        return k <= 5 ? levels[k - 1] : 0.0;
    });
    mixInto (x, filteredNoise (1.5, { { 220, 60, 0.5 }, { 440, 120, 0.3 }, { 3500, 3000, 0.25 } }, 43));
    fadeIn (x, 0.07);
    return x;
}

// A breath: unpitched air shaped like a whispered "hoo", swelling in.
Signal breath()
{
    auto x = filteredNoise (1.5, { { 320, 200, 1.0 }, { 870, 300, 0.6 }, { 2300, 600, 0.35 }, { 5000, 4000, 0.15 } }, 47);
    fadeIn (x, 0.2);
    return x;
}

// ---- Bass (around A2) ----------------------------------------------------------

// The basses sound mostly an octave or two below their note; their shaping
// (low-pass corners, thump, key click) is given as it sits at A2, an
// octave above where it is heard at A1. They are recorded at A2 and not
// lower: below 100 Hz the encoder's frames hold exactly four periods and
// step by one, so the leakage between neighbouring harmonics shifts each
// partial the same way in every frame (by 2 to 5 cents at A1); at A2 a
// frame (40 ms) steps 1.1 periods and the shifts average out.
constexpr double bassFundamental = 110.0; // A2, MIDI note 45

// A round electric bass plucked with the finger: plucked a fifth of the way
// along, so the second and third harmonics stand close to the fundamental
// (the body of the note), the upper ones soft and quicker to die; a slow
// decay over two seconds and a short finger thump.
Signal roundPluck()
{
    auto x = pluck (2.0, 0.2, 1.0, 0.6, 0.00001, [] (double f) { return rollOff (f, 2400.0, 1.5); }, bassFundamental);
    Noise noise (59);
    BandPass thump;
    const auto length = static_cast<std::size_t> (0.01 * sampleRate);
    for (std::size_t i = 0; i < length; ++i)
        x[i] += 0.25 * (1.0 - double (i) / double (length)) * thump.process (noise.next(), 360.0, 1.2);
    return x;
}

// A saw with its fundamental doubled in strength, under a low-pass (near
// 2 kHz at A1): a bass saw with a heavy bottom.
Signal subSaw()
{
    return harmonics (1.5, [] (int k, double f) { return (k == 1 ? 2.0 : 1.0 / k) * rollOff (f, 4000.0, 2.0); }, bassFundamental,
                      spreadPhase);
}

// Bass drawbars 16', 8' and 5 1/3' out, 4' a little, with a short key click.
Signal drawbarBass()
{
    return drawbarOrgan (bassFundamental, { { 1, 1.0 }, { 2, 0.8 }, { 3, 0.55 }, { 4, 0.2 }, { 6, 0.08 } }, { 61, 0.005, 0.4, 5000.0 });
}

// A soft, nearly pure low tone with a little second harmonic, for weight
// under the other basses.
Signal subSine()
{
    return harmonics (1.5, [] (int k, double) { return k == 1 ? 1.0 : (k == 2 ? 0.12 : (k == 3 ? 0.04 : 0.0)); }, bassFundamental);
}

// ---- The demo loop ------------------------------------------------------------

constexpr double loopRate = 44100.0;

// One tabla stroke added at sample start: the right drum's tuned modes (its
// loaded head rings nearly harmonic), the left drum's low boom gliding up,
// and a slap of noise.
struct Stroke
{
    double right;  // level of the right drum's ring
    double open;   // 0: rim ("na"), 1: open centre ("tin")
    double left;   // level of the left drum's boom
    double slap;   // level of the closed slap ("ka")
};

void addStroke (Signal& leftChannel, Signal& rightChannel, std::size_t start, const Stroke& s, Noise& noise)
{
    constexpr double rightPitch = 277.18; // C#4
    if (s.right > 0.0)
    {
        Signal ring (leftChannel.size(), 0.0);
        const double modes[][3] = { // ratio, rim level, open level
            { 1.0, 0.5, 1.0 }, { 2.0, 1.0, 0.5 }, { 3.0, 0.7, 0.35 }, { 4.0, 0.45, 0.2 }, { 5.0, 0.3, 0.1 }, { 6.6, 0.2, 0.05 }
        };
        for (const auto& m : modes)
        {
            const double level = (1.0 - s.open) * m[1] + s.open * m[2];
            addPartial (ring, rightPitch * m[0], s.right * level, 5.0 + 3.0 * m[0] * (1.0 - 0.5 * s.open), 0.0, start, loopRate);
        }
        mixInto (leftChannel, ring, 0.45);
        mixInto (rightChannel, ring, 0.75);
    }
    if (s.left > 0.0)
    {
        // A sine whose pitch glides from 80 to 105 Hz as it fades.
        double phase = 0.0;
        for (std::size_t i = start; i < leftChannel.size(); ++i)
        {
            const double t = double (i - start) / loopRate;
            const double level = s.left * std::exp (-4.0 * t);
            if (level < 1e-5)
                break;
            phase += twoPi * (105.0 - 25.0 * std::exp (-6.0 * t)) / loopRate;
            const double v = level * std::sin (phase) * std::min (1.0, t / 0.002);
            leftChannel[i] += 0.8 * v;
            rightChannel[i] += 0.5 * v;
        }
    }
    if (s.slap > 0.0)
    {
        BandPass body;
        const auto length = static_cast<std::size_t> (0.03 * loopRate);
        for (std::size_t i = 0; i < length && start + i < leftChannel.size(); ++i)
        {
            const double v = s.slap * std::exp (-double (i) / (0.006 * loopRate)) * body.process (noise.next(), 1200.0, 1.2, loopRate);
            leftChannel[start + i] += 0.6 * v;
            rightChannel[start + i] += 0.6 * v;
        }
    }
}

// One sixteen-beat cycle at 100 beats a minute, with the fills between the
// beats that bring it to life.
std::vector<Signal> tabla()
{
    constexpr double bpm = 100.0;
    constexpr int beats = 16;
    const double beat = 60.0 / bpm;
    const double seconds = beats * beat;
    std::vector<Signal> channels { silence (seconds, loopRate), silence (seconds, loopRate) };
    Noise noise (53);

    const Stroke dha { 0.8, 0.0, 1.0, 0.0 }, dhin { 0.7, 1.0, 0.9, 0.0 }, tin { 0.7, 1.0, 0.0, 0.0 },
        ta { 0.8, 0.0, 0.0, 0.0 }, ka { 0.0, 0.0, 0.0, 0.6 }, ge { 0.0, 0.0, 0.6, 0.0 };
    const Stroke theka[beats] = { dha, dhin, dhin, dha, dha, dhin, dhin, dha, dha, tin, tin, ta, ta, dhin, dhin, dha };

    for (int b = 0; b < beats; ++b)
    {
        const double at = b * beat;
        addStroke (channels[0], channels[1], static_cast<std::size_t> (at * loopRate), theka[b], noise);
        // Off-beat fills: a soft slap, and before each section a left-drum pickup.
        const auto half = static_cast<std::size_t> ((at + 0.5 * beat) * loopRate);
        Stroke fill = b % 4 == 3 ? ge : ka;
        fill.slap *= b % 2 == 0 ? 0.7 : 1.0;
        fill.left *= 0.6;
        addStroke (channels[0], channels[1], half, fill, noise);
    }
    return channels;
}

// ---- Writing ----------------------------------------------------------------

juce::AudioBuffer<float> scaledToPeak (const std::vector<Signal>& channels, double peak)
{
    double highest = 0.0;
    for (const auto& x : channels)
        for (const double v : x)
            highest = std::max (highest, std::abs (v));
    const double gain = highest > 0.0 ? peak / highest : 1.0;
    juce::AudioBuffer<float> buffer (int (channels.size()), int (channels.front().size()));
    for (std::size_t c = 0; c < channels.size(); ++c)
        for (std::size_t i = 0; i < channels[c].size(); ++i)
            buffer.setSample (int (c), int (i), float (channels[c][i] * gain));
    return buffer;
}

} // namespace

int main (int argc, char* argv[])
{
    const std::map<std::string, std::function<Signal()>> sources {
        { "sine", sine },         { "saw", saw },           { "square", square },
        { "saw-lead", sawLead },  { "thick-saws", thickSaws }, { "sparkle", sparkle },
        { "organ", organ },       { "electric-piano", electricPiano }, { "mallet", mallet },
        { "nylon", nylon },       { "harp", harp },         { "bell", bell },
        { "breathy-pad", breathyPad }, { "glass", glass },  { "warm-pad", warmPad },
        { "wind", wind },         { "aah", aah },           { "ooh", ooh },
        { "choir", choir },       { "flute", flute },       { "breath", breath },
        { "round-pluck", roundPluck }, { "sub-saw", subSaw }, { "drawbar-bass", drawbarBass },
        { "sub-sine", subSine },
    };
    if (argc == 2 && std::string (argv[1]) == "--list")
    {
        for (const auto& entry : sources)
            std::printf ("%s\n", entry.first.c_str());
        std::printf ("tabla\n");
        return 0;
    }
    const bool known = argc == 3 && (sources.count (argv[1]) != 0 || std::string (argv[1]) == "tabla");
    if (! known)
    {
        std::fprintf (stderr, "usage: vessik-factory-audio SOUND OUT.wav (SOUND: one of --list)\n");
        return 2;
    }
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    const bool isLoop = std::string (argv[1]) == "tabla";
    const bool written = isLoop ? vost::writeWavFile (out, scaledToPeak (tabla(), 0.7), loopRate, 16)
                                : vost::writeWavFile (out, scaledToPeak ({ sources.at (argv[1])() }, peakLevel), sampleRate, 24);
    if (! written)
    {
        std::fprintf (stderr, "vessik-factory-audio: can't write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
