// vessik-factory-audio: synthesises the audio of the factory content, which
// the build then encodes: the sources with tvset-encode, the demo loop with
// lame. Every pitched sound is additive synthesis at 48 kHz around A3
// (220 Hz, MIDI note 57) with its partials kept below 18 kHz, so the sources
// are the project's own and alias-free.
//
//   vessik-factory-audio SOUND OUT.wav
//   vessik-factory-audio --list
//
// A source is written as a 24-bit mono WAV at 48 kHz, peaking at -6 dBFS;
// "tabla" (the demo loop) as a 16-bit stereo WAV at 44.1 kHz. Sustained
// sounds repeat exactly once a second after their first quarter second (every
// detuning is a whole number of Hz), so a loop of whole seconds from there is
// seamless. Exits 0 after writing, 2 on a wrong command line, 1 when the file
// cannot be written.

#include "tools/common/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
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

// ---- Waves ------------------------------------------------------------------

Signal sine()
{
    return harmonics (1.0, [] (int k, double) { return k == 1 ? 1.0 : 0.0; });
}

Signal saw()
{
    return harmonics (1.0, [] (int k, double) { return 1.0 / k; });
}

Signal square()
{
    return harmonics (1.0, [] (int k, double) { return k % 2 == 1 ? 1.0 / k : 0.0; });
}

// ---- Synth ------------------------------------------------------------------

// Sums saws at fundamental + each offset (whole Hz), shaped by tone(f).
Signal detunedSaws (double seconds, const std::vector<double>& offsets, const std::function<double (double)>& tone)
{
    auto x = silence (seconds);
    int voice = 0;
    for (const double offset : offsets)
    {
        const double f0 = fundamental + offset;
        const int v = voice++;
        const auto one = harmonics (seconds, [&] (int k, double f) { return tone (f) / k; }, f0,
                                    [v] (int k) { return std::fmod (double (k) * (1.3 + 0.77 * v), twoPi); });
        mixInto (x, one, 1.0 / double (offsets.size()));
    }
    return x;
}

// A lead: a saw between two others a hertz below and above it (so the
// three stay centred on the note) and a resonant peak near 1.5 kHz under a
// soft low-pass, bright but not fizzy.
Signal sawLead()
{
    return detunedSaws (1.5, { -1.0, 0.0, 1.0 },
                        [] (double f) { return (0.55 + 1.6 * resonance (f, 1500.0, 700.0)) * rollOff (f, 5000.0, 2.0); });
}

// Seven saws spread over +-3 Hz (about +-24 cents): a wide, thick unison.
Signal thickSaws()
{
    return detunedSaws (1.5, { -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0 }, [] (double f) { return rollOff (f, 9000.0, 1.5); });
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
// metallic ping.
Signal electricPiano()
{
    auto x = silence (2.5);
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

// Three slightly detuned soft harmonic tones under band-limited breath
// noise, swelling in over 0.3 s.
Signal breathyPad()
{
    const double seconds = 2.0;
    auto x = silence (seconds);
    for (const double detune : { 0.997, 1.0, 1.003 })
    {
        const auto voice = harmonics (seconds, [] (int k, double) { return 0.5 / std::pow (double (k), 1.6); }, fundamental * detune);
        mixInto (x, voice);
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

// A rubbed glass: pure, sustained partials, each beating with a pair of
// weaker ones a hertz below and above (so it stays centred on its note),
// with two faint inharmonic rings above.
Signal glass()
{
    auto x = silence (1.5);
    const std::pair<double, double> partials[] = { { 219, 0.3 }, { 220, 1.0 }, { 221, 0.3 }, { 439, 0.15 }, { 440, 0.35 },
                                                   { 441, 0.15 }, { 660, 0.08 }, { 1188, 0.06 }, { 1509, 0.04 } };
    int k = 0;
    for (const auto& [f, a] : partials)
        addPartial (x, f, a, 0.0, spreadPhase (++k));
    fadeIn (x, 0.15);
    return x;
}

// Five soft saws spread over +-2 Hz under a low-pass near 1.2 kHz, swelling in.
Signal warmPad()
{
    auto x = detunedSaws (2.0, { -2.0, -1.0, 0.0, 1.0, 2.0 }, [] (double f) { return rollOff (f, 1200.0, 1.0); });
    fadeIn (x, 0.25);
    return x;
}

// Wind: noise through a resonant band-pass that sweeps between 400 Hz and
// 1.6 kHz and back every two seconds, over a bed of low rumble.
Signal wind()
{
    auto x = silence (2.5);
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

// Singers of one vowel: harmonics of the voice (-6 dB per octave) through
// the vowel's formants, each singer a whole hertz apart, with breath in the
// upper formants.
Signal voices (const Vowel& vowel, const std::vector<double>& offsets, double breath, std::uint64_t seed)
{
    const double seconds = 1.5;
    auto x = silence (seconds);
    int singer = 0;
    for (const double offset : offsets)
    {
        const int s = singer++;
        const auto one = harmonics (seconds, [&vowel] (int k, double f) { return vowelGain (vowel, f) / k; },
                                    fundamental + offset, [s] (int k) { return spreadPhase (k + 5 * s); });
        mixInto (x, one, 1.0 / double (offsets.size()));
    }
    std::vector<Formant> breathBands;
    for (const auto& f : vowel)
        breathBands.push_back ({ f.centre, f.bandwidth * 2.0, breath * f.gain });
    mixInto (x, filteredNoise (seconds, breathBands, seed));
    fadeIn (x, 0.08);
    return x;
}

Signal aah()
{
    return voices (vowelA, { 0.0 }, 0.25, 31);
}

Signal ooh()
{
    return voices (vowelU, { 0.0 }, 0.2, 37);
}

Signal choir()
{
    return voices (vowelO, { -2.0, -1.0, 1.0, 2.0 }, 0.4, 41);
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

// ---- Bass (around A1) ----------------------------------------------------------

constexpr double bassFundamental = 55.0; // A1, MIDI note 33

// A round electric bass plucked with the finger: plucked a fifth of the way
// along, so the second and third harmonics stand close to the fundamental
// (the body of the note), the upper ones soft and quicker to die; a slow
// decay over two seconds and a short finger thump.
Signal roundPluck()
{
    auto x = pluck (2.0, 0.2, 1.0, 0.6, 0.00001, [] (double f) { return rollOff (f, 1200.0, 1.5); }, bassFundamental);
    Noise noise (59);
    BandPass thump;
    const auto length = static_cast<std::size_t> (0.01 * sampleRate);
    for (std::size_t i = 0; i < length; ++i)
        x[i] += 0.25 * (1.0 - double (i) / double (length)) * thump.process (noise.next(), 180.0, 1.2);
    return x;
}

// A saw with its fundamental doubled in strength, under a low-pass near
// 2 kHz: a bass saw with a heavy bottom.
Signal subSaw()
{
    return harmonics (1.5, [] (int k, double f) { return (k == 1 ? 2.0 : 1.0 / k) * rollOff (f, 2000.0, 2.0); }, bassFundamental,
                      spreadPhase);
}

// Bass drawbars 16', 8' and 5 1/3' out, 4' a little, with a short key click.
Signal drawbarBass()
{
    return drawbarOrgan (bassFundamental, { { 1, 1.0 }, { 2, 0.8 }, { 3, 0.55 }, { 4, 0.2 }, { 6, 0.08 } }, { 61, 0.005, 0.4, 2500.0 });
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
