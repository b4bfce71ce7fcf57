#include "synth/SynthVoice.h"

#include "synth/MasterStage.h"
#include "synth/modulation/NearlyEqual.h"
#include "engine/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vost
{

namespace
{
constexpr double inverse127 = 0.007874015748031496;

// Engine level (dB) at or below which a grid source is silent.
constexpr double silentSourceLevel = -12.0;
// Decibels per unit of "model1_amp" .. "model4_amp" and "Source A Vol" ...
constexpr double sourceLevelRange = 12.0;

// log2 of a positive ratio from its float bit pattern, to about 1e-4: the
// glide's distance in semitones is taken with it, so the pitch a glide
// starts from matches the instrument's sound exactly.
double fastLog2 (double ratio) noexcept
{
    const auto q = static_cast<float> (ratio);
    std::uint32_t bits = 0;
    std::memcpy (&bits, &q, sizeof bits);
    const std::uint32_t mantissaWithHalfExponent = (bits & 0x007FFFFFu) | 0x3F000000u;
    float m = 0.0f;
    std::memcpy (&m, &mantissaWithHalfExponent, sizeof m);
    return static_cast<float> (static_cast<float> (bits) * 1.1920928955078125e-07f - 124.22551727294922f
                               - 1.4980303049087524f * m - 1.7258800268173218f / (0.35208871960639954f + m));
}

// count samples through a level and pan that hold still: the left and right
// samples, and the levelled ones for the scope, each as amplifySample gives
// it (a float sample times the level, in double precision, times the gain).
VOST_VECTOR_CLONES void amplifyHeld (const float* from, float* left, float* right, std::atomic<float>* scopeTo, int count,
                  double level, double leftGain, double rightGain) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128d levels = _mm_set1_pd (level);
    const __m128d leftGains = _mm_set1_pd (leftGain);
    const __m128d rightGains = _mm_set1_pd (rightGain);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (from + i);
        const __m128d low = _mm_mul_pd (_mm_cvtps_pd (x), levels);
        const __m128d high = _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), levels);
        const auto narrow = [] (__m128d a, __m128d b) { return _mm_movelh_ps (_mm_cvtpd_ps (a), _mm_cvtpd_ps (b)); };
        _mm_storeu_ps (left + i, narrow (_mm_mul_pd (leftGains, low), _mm_mul_pd (leftGains, high)));
        _mm_storeu_ps (right + i, narrow (_mm_mul_pd (rightGains, low), _mm_mul_pd (rightGains, high)));
        const __m128 levelled = narrow (low, high);
        scopeTo[i].store (_mm_cvtss_f32 (levelled), std::memory_order_relaxed);
        scopeTo[i + 1].store (_mm_cvtss_f32 (_mm_shuffle_ps (levelled, levelled, 1)), std::memory_order_relaxed);
        scopeTo[i + 2].store (_mm_cvtss_f32 (_mm_shuffle_ps (levelled, levelled, 2)), std::memory_order_relaxed);
        scopeTo[i + 3].store (_mm_cvtss_f32 (_mm_shuffle_ps (levelled, levelled, 3)), std::memory_order_relaxed);
    }
#endif
    for (; i < count; ++i)
    {
        const double s = from[i] * level;
        left[i] = static_cast<float> (leftGain * s);
        right[i] = static_cast<float> (rightGain * s);
        scopeTo[i].store (static_cast<float> (s), std::memory_order_relaxed);
    }
}

// A value limited to 0 .. 1; not-a-number becomes 0.
double unitRange (double value) noexcept
{
    return value > 0.0 ? std::min (value, 1.0) : 0.0;
}
} // namespace

SynthVoice::SynthVoice (int voiceIndex, Prism::MorphPlan* plan, Prism::ScratchArena* arena)
    : index (voiceIndex), engineVoice (plan, arena)
{
    filter.matrix = &modulation.matrix;
    filter.reset();
}

void SynthVoice::init_parameters (juce::AudioProcessorValueTreeState& tree, MidiControllerMap&,
                                  MidiControllerMap& second, const juce::String&)
{
    modulation.init_parameters (tree, second);
    filter.init_parameters (&tree, second, "FLT1");
}

void SynthVoice::bindEngineVoice (int engineVoiceIndex)
{
    engineVoice.bind_voice (static_cast<std::uint64_t> (engineVoiceIndex));
}

void SynthVoice::prepare (int newBlockSize, double newSampleRate)
{
    blockSize = newBlockSize;
    sampleRate = newSampleRate;
    modulation.prepare (newBlockSize, newSampleRate);
    filter.prepare (newBlockSize, newSampleRate);

    fadingTailLength = 0;
    fadingTailPosition = 0;
    scopeWritePos.store (0, std::memory_order_relaxed);
    scopeLength.store (scopeRingLength, std::memory_order_relaxed);
    for (auto& sample : scope)
        sample.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
void SynthVoice::setGlideOrigin (const SynthVoice* previous, double newFrequency) noexcept
{
    glideFrom = previous != nullptr ? previous->frequency : newFrequency;
    modulation.matrix.sourceValues[sourceVelocity] = velocity * inverse127;
}

void SynthVoice::startNote (int newChannel, int newNote, int newVelocity, double newFrequency) noexcept
{
    clearForRestart();
    mayBeActive = true;
    modulation.matrix.restartRandom();
    for (int i = 0; i < numModulators; ++i)
    {
        modulation.lfos[static_cast<std::size_t> (i)]->noteOn();
        bool restarted = false;
        modulation.envelopes[static_cast<std::size_t> (i)]->noteOn (false, restarted);
    }
    beginNote (newChannel, newNote, newVelocity, true, newFrequency);
}

void SynthVoice::startTiedNote (int newChannel, int newNote, int newVelocity, double newFrequency) noexcept
{
    // Under legato the note goes on without a break; any other start
    // restarts the engine.
    if (! modulation.envelopes[0]->continuesOnNoteOn())
        clearForRestart();
    mayBeActive = true;
    modulation.matrix.restartRandom();
    for (auto& lfo : modulation.lfos)
        lfo->noteOn();

    bool restarted = true;
    modulation.envelopes[0]->noteOn (true, restarted);
    beginNote (newChannel, newNote, newVelocity, restarted, newFrequency);

    for (int i = 1; i < numModulators; ++i)
    {
        bool ignored = false;
        modulation.envelopes[static_cast<std::size_t> (i)]->noteOn (true, ignored);
    }
}

void SynthVoice::beginNote (int newChannel, int newNote, int newVelocity, bool restart, double newFrequency) noexcept
{
    channel = newChannel;
    note = newNote;
    velocity = newVelocity;
    frequency = newFrequency;
    modulation.matrix.sourceValues[sourceNote] = newNote;
    modulation.matrix.sourceValues[sourceVelocity] = newVelocity * inverse127;

    engineVoice.note_on (static_cast<std::int8_t> (newVelocity), restart ? 1 : 0, static_cast<float> (newFrequency));

    glideStep = 0.0;
    const double time = portamentoTime.load (std::memory_order_relaxed);
    if (time > 0.0 && sampleRate > 0.0 && glideFrom > 0.0 && ! nearlyEqual (newFrequency, glideFrom))
    {
        glideStep = 1000.0 / (time * sampleRate);
        glidePosition = 0.0;
        glideStart = glideFrom;
        glideSemitones = 12.0 * fastLog2 (newFrequency / glideFrom);
    }
    leadingStepPending = true;
}

void SynthVoice::clearForRestart() noexcept
{
    const int length = std::min (maximumFadeOutLength, static_cast<int> (std::lround (sampleRate * fadeOutSeconds)));
    if (length > 0 && mayBeActive && isActive())
    {
        // What is left of an earlier tail goes first (and fades once more).
        const int left = fadingTailLength - fadingTailPosition;
        for (auto& channel : fadingTail)
        {
            if (left > 0)
                std::memmove (channel.data(), channel.data() + fadingTailPosition, static_cast<std::size_t> (left) * sizeof (float));
            std::fill (channel.begin() + std::max (left, 0), channel.begin() + length, 0.0f);
        }

        // The sounding note's next samples, as the voice would have played them.
        std::array<float*, 2> channels { fadingTail[0].data(), fadingTail[1].data() };
        juce::AudioBuffer<float> tail (channels.data(), 2, length); // refers to the arrays, allocates nothing
        render (tail, 0, length);

        // A raised cosine from 1 to 0, continuous in level and slope at both ends.
        const double step = juce::MathConstants<double>::pi / (length + 1);
        for (int i = 0; i < length; ++i)
        {
            const auto gain = static_cast<float> (0.5 + 0.5 * std::cos (step * (i + 1)));
            fadingTail[0][static_cast<std::size_t> (i)] *= gain;
            fadingTail[1][static_cast<std::size_t> (i)] *= gain;
        }
        fadingTailLength = length;
        fadingTailPosition = 0;
    }
    // The old note, the filter's memory of it included, is in the tail (or
    // long faded): the engine restarts from silence and so does the filter,
    // which would otherwise ring out what it held when the voice last played.
    filter.silenceStates();
}

void SynthVoice::addFadingTail (juce::AudioBuffer<float>& output, int start, int count) noexcept
{
    const int n = std::min (count, fadingTailLength - fadingTailPosition);
    if (n <= 0)
        return;
    const auto from = static_cast<std::size_t> (fadingTailPosition);
    juce::FloatVectorOperations::add (output.getWritePointer (0, start), fadingTail[0].data() + from, n);
    if (output.getNumChannels() == 2)
        juce::FloatVectorOperations::add (output.getWritePointer (1, start), fadingTail[1].data() + from, n);
    fadingTailPosition += n;
}

void SynthVoice::changePitch (int newNote, double newFrequency) noexcept
{
    frequency = newFrequency;
    modulation.matrix.sourceValues[sourceNote] = newNote;
}

void SynthVoice::releaseNote (int releaseVelocity, bool tied) noexcept
{
    modulation.matrix.sourceValues[sourceReleaseVelocity] = releaseVelocity * inverse127;
    if (tied)
        return;
    for (auto& envelope : modulation.envelopes)
        envelope->noteOff();
}

void SynthVoice::killEnvelopes() noexcept
{
    for (auto& envelope : modulation.envelopes)
        envelope->kill();
}

bool SynthVoice::isActive() const noexcept
{
    return modulation.isActive();
}

//==============================================================================
void SynthVoice::setSourceLevel (int source, double level) noexcept
{
    if (source >= 0 && source < numSources)
        sourceLevels[static_cast<std::size_t> (source)].store (level, std::memory_order_relaxed);
}

void SynthVoice::setSourceSolo (int source, double value) noexcept
{
    if (source >= 0 && source < numSources)
        sourceSolos[static_cast<std::size_t> (source)].store (value, std::memory_order_relaxed);
}

void SynthVoice::setPortamentoTime (double milliseconds) noexcept
{
    portamentoTime.store (milliseconds, std::memory_order_relaxed);
}

void SynthVoice::setPortamentoControl (double value) noexcept
{
    portamentoOn.store (value >= 0.5, std::memory_order_relaxed);
}

void SynthVoice::setMorphLinear (double value) noexcept
{
    morphMode.store (static_cast<int> (value), std::memory_order_relaxed);
}

void SynthVoice::setVectorX (double position) noexcept
{
    vectorX.store (position, std::memory_order_relaxed);
}

void SynthVoice::setVectorY (double position) noexcept
{
    vectorY.store (position, std::memory_order_relaxed);
}

void SynthVoice::setTempo (double beatsPerMinute) noexcept
{
    for (auto& lfo : modulation.lfos)
        lfo->setBpm (beatsPerMinute);
    modulation.matrix.setBpm (beatsPerMinute);
}

//==============================================================================
double SynthVoice::nextGlidePitch (int numSamples) noexcept
{
    if (portamentoOn.load (std::memory_order_relaxed) && glideStep > 0.0)
    {
        if (glidePosition < 1.0)
        {
            const double exponent = glideSemitones * glidePosition / 12.0;
            const double pitch = exponent == 0.0 ? glideStart : glideStart * std::exp2 (exponent);
            glidePosition += glideStep * numSamples;
            return pitch;
        }
        glidePosition = 0.0;
        glideStep = 0.0;
    }
    glideFrom = frequency;
    return frequency;
}

void SynthVoice::morphPosition (double& x, double& y) const noexcept
{
    // "On": the single value of "vector y" walks the grid's edges from the
    // corner (0, 0) through (1, 0) and (1, 1) to (0, 1), a third each.
    constexpr double thirdScale = 3.0303030303030303; // 1 / 0.33
    const auto& amounts = modulation.matrix.destinationValues;
    const double modulatedY = vectorY.load (std::memory_order_relaxed) + amounts[destinationMorphVectorY];

    if (morphMode.load (std::memory_order_relaxed) == 1)
    {
        const double e = unitRange (modulatedY);
        if (e < 0.33)
        {
            x = e * thirdScale;
            y = 0.0;
        }
        else if (e >= 0.66)
        {
            x = 3.0 - e * thirdScale;
            y = 1.0;
        }
        else
        {
            x = 1.0;
            y = e * thirdScale - 1.0;
        }
    }
    else
    {
        x = vectorX.load (std::memory_order_relaxed) + amounts[destinationMorphVectorX];
        y = modulatedY;
    }
    x = unitRange (x);
    y = unitRange (y);
}

double SynthVoice::modulatedFrequency (double pitch) const noexcept
{
    const double semitones = modulation.matrix.destinationValues[destinationPitch];
    double f = semitones == 0.0 ? pitch : pitch * std::exp2 (semitones / 12.0);
    if (std::isnan (f))
        f = std::isnan (pitch) ? minimumFrequency : pitch;
    return std::clamp (f, minimumFrequency, maximumFrequency);
}

void SynthVoice::render (juce::AudioBuffer<float>& output, int start, int count) noexcept
{
    const int n = renderSource (count);
    if (n == 0)
        return;
    filter.process (scratch.data(), scratch.data(), n);
    renderAmplifier (output, start, n);
}

int SynthVoice::renderSource (int count) noexcept
{
    if (! mayBeActive)
        return 0;
    if (! isActive())
    {
        mayBeActive = false;
        return 0;
    }

    const int n = std::clamp (count, 0, maximumRenderSize);
    if (n == 0)
        return 0;

    // Settings and edits made since the last call apply from here on; the
    // steps of this call (the leading one, then one per sample in
    // renderAmplifier) run on them.
    modulation.beginBlock();

    if (leadingStepPending)
    {
        modulation.step();
        leadingStepPending = false;
    }

    const double pitch = nextGlidePitch (n);

    double x = 0.0, y = 0.0;
    morphPosition (x, y);

    std::array<double, numSources> levels {};
    for (std::size_t k = 0; k < levels.size(); ++k)
    {
        const double level = sourceLevelRange
                           * (modulation.matrix.destinationValues[destinationSourceAVol + static_cast<int> (k)]
                              + sourceLevels[k].load (std::memory_order_relaxed));
        levels[k] = level + (silentSourceLevel - level) * sourceSolos[k].load (std::memory_order_relaxed);
    }

    std::fill (scratch.begin(), scratch.begin() + n, 0.0f);
    engineVoice.set_control_inputs (x >= 1.0 ? 1.0 : 2.0 * x - 1.0, y >= 1.0 ? 1.0 : 2.0 * y - 1.0,
                                    levels[0], levels[1], levels[2], levels[3]);
    engineVoice.render_add (scratch.data(), static_cast<std::uint64_t> (n), modulatedFrequency (pitch));

    std::array<float, 4> weights {};
    for (std::size_t k = 0; k < weights.size(); ++k)
        weights[k] = nodeLevels[k].load (std::memory_order_relaxed);
    engineVoice.get_node_levels (&weights[0], &weights[1], &weights[2], &weights[3]);
    for (std::size_t k = 0; k < weights.size(); ++k)
        nodeLevels[k].store (weights[k], std::memory_order_relaxed);
    displayX.store (static_cast<float> (x), std::memory_order_relaxed);
    displayY.store (static_cast<float> (y), std::memory_order_relaxed);
    return n;
}

void SynthVoice::renderAmplifier (juce::AudioBuffer<float>& output, int start, int n) noexcept
{
    if (beginAmplifier (n))
        for (int i = 1; i < n; ++i)
        {
            amplifySample (i);
            modulation.runStep();
        }
    endAmplifier (output, start, n);
}

bool SynthVoice::beginAmplifier (int n) noexcept
{
    // The random source draws the same values however the voices' steps
    // interleave: two passes per sample.
    modulation.matrix.reserveDraws (2 * n);

    amplifier.writePosition = scopeWritePos.load (std::memory_order_relaxed);
    amplifier.ringLength = std::max (1, scopeLength.load (std::memory_order_relaxed));
    // "VCA Pan" mostly holds still: the gains are recomputed when it moves.
    amplifier.pan = modulation.matrix.destinationValues[destinationVcaPan];
    amplifier.gains = panGains (amplifier.pan);

    // The first sample's step finds what the others may leave out: while
    // every modulator the amplifier and the matrix read holds still (a held
    // sustain), the other samples only amplify. Of the matrix's second
    // pass only level and pan are read from sample to sample; the rest are
    // read once the block is rendered.
    amplifySample (0);
    modulation.beginRun (VoiceModulation::destinationBit (destinationVcaLevel)
                         | VoiceModulation::destinationBit (destinationVcaPan));
    if (! modulation.runHoldsStill())
        return true;

    // Level and pan hold for the rest of the run: plain loops.
    const double level = modulation.matrix.destinationValues[destinationVcaLevel];
    if (modulation.matrix.destinationValues[destinationVcaPan] != amplifier.pan)
        amplifier.gains = panGains (modulation.matrix.destinationValues[destinationVcaPan]);
    const double leftGain = amplifier.gains.left;
    const double rightGain = amplifier.gains.right;
    // In pieces that do not wrap the scope ring.
    int writePosition = amplifier.writePosition;
    for (int i = 1; i < n;)
    {
        if (writePosition >= amplifier.ringLength)
            writePosition = 0;
        const int piece = std::min (n - i, amplifier.ringLength - writePosition);
        amplifyHeld (scratch.data() + i, amplified[0].data() + i, amplified[1].data() + i,
                     scope.data() + writePosition, piece, level, leftGain, rightGain);
        i += piece;
        writePosition += piece;
    }
    amplifier.writePosition = writePosition;
    return false;
}

void SynthVoice::amplifySample (int sample) noexcept
{
    const auto i = static_cast<std::size_t> (sample);
    const auto& values = modulation.matrix.destinationValues;
    const double s = scratch[i] * values[destinationVcaLevel];
    if (values[destinationVcaPan] != amplifier.pan)
    {
        amplifier.pan = values[destinationVcaPan];
        amplifier.gains = panGains (amplifier.pan);
    }
    amplified[0][i] = static_cast<float> (amplifier.gains.left * s);
    amplified[1][i] = static_cast<float> (amplifier.gains.right * s);

    if (amplifier.writePosition >= amplifier.ringLength)
        amplifier.writePosition = 0;
    scope[static_cast<std::size_t> (amplifier.writePosition++)].store (static_cast<float> (s),
                                                                       std::memory_order_relaxed);
}

VOST_VECTOR_CLONES void SynthVoice::endAmplifier (juce::AudioBuffer<float>& output, int start, int n) noexcept
{
    modulation.endRun (n);
    scopeWritePos.store (amplifier.writePosition, std::memory_order_relaxed);

    float* left = output.getWritePointer (0, start);
    for (std::size_t i = 0; i < static_cast<std::size_t> (n); ++i)
        left[i] += amplified[0][i];
    if (output.getNumChannels() == 2)
    {
        float* right = output.getWritePointer (1, start);
        for (std::size_t i = 0; i < static_cast<std::size_t> (n); ++i)
            right[i] += amplified[1][i];
    }
}

} // namespace vost
