// tvset-demo --set as a user runs it on a recorded-like set: partials that
// come and go from frame to frame. The render keeps the set's pitch, stays
// below full scale and does not repeat itself every hop.

#include "../engine/listening.h"
#include "../engine/test_models.h"
#include "engine/decode_tables.h"
#include "engine/utils.h"
#include "engine/wav_set.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

constexpr double rate = 48000;
// 512 samples (the old resynthesis' hop) hold 2.5 periods: a render that
// repeats every 512 samples cannot also follow the tone.
constexpr double fundamental = 234.375;

// Ten seconds' worth of 10 ms frames: three steady harmonics and nine more
// that fade in and out (kept quiet, so that the waveform crosses zero once
// per period), a different number of them in every frame, over
// a noise floor.
std::shared_ptr<Prism::Audio> recorded_like_model()
{
    auto audio = std::make_shared<Prism::Audio>();
    audio->fundamental_freq = float(fundamental);
    audio->mix_freq = float(rate);
    audio->frame_size_ms = 40;
    audio->frame_step_ms = 10;
    audio->zeropad = 4;
    const int frames = 200;
    audio->end = frames - 1;
    for (int f = 0; f < frames; ++f)
    {
        Prism::SpectralFrame frame;
        frame.noise.assign(32, std::uint16_t(32768 + Prism::mag_code_offset(3e-4)));
        for (int h = 1; h <= 12; ++h)
        {
            const bool present = h <= 3 || (f * 7 + h * 3) % (h % 4 + 2) != 0;
            if (!present)
                continue;
            const double amp = h == 1 ? 0.5 : (h <= 3 ? 0.08 / h : 0.002 * (1 + std::sin(0.3 * f + h)));
            frame.freqs.push_back(std::uint16_t(Prism::freq_to_code(h * (1 + 0.0005 * std::sin(0.2 * f)))));
            frame.mags.push_back(std::uint16_t(32768 + Prism::mag_code_offset(amp)));
        }
        audio->frames.push_back(frame);
    }
    return audio;
}

TEST(TvsetDemo, ARecordedLikeSetRendersAtItsPitchWithoutClippingOrRepeating)
{
    test_models::TempFolder folder;
    Prism::WavSet set;
    set.name = set.short_name = "Recorded";
    Prism::WavSet::Wave wave;
    wave.midi_note = 58;
    wave.audio = recorded_like_model();
    set.waves.push_back(wave);
    // The partial count changes between neighbouring frames throughout.
    int changes = 0;
    for (std::size_t f = 1; f < wave.audio->frames.size(); ++f)
        changes += wave.audio->frames[f].freqs.size() != wave.audio->frames[f - 1].freqs.size() ? 1 : 0;
    ASSERT_GT(changes, 150);
    const std::string set_file = folder.file("Recorded.tvset");
    ASSERT_TRUE(set.save(set_file, true).ok());

    const std::string command = std::string(TVSET_DEMO_PATH) + " --set '" + set_file + "' --out '"
                                + folder.path().string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(juce::File(folder.file("set-render.wav")).createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    const int length = int(reader->lengthInSamples);
    ASSERT_GT(length, int(1.5 * rate));
    juce::AudioBuffer<float> buffer(1, length);
    ASSERT_TRUE(reader->read(&buffer, 0, length, 0, true, false));
    const float* out = buffer.getReadPointer(0);

    // The steady middle: pitch, level, no clipping, no repetition every 512 samples.
    const std::size_t from = std::size_t(0.3 * rate), count = std::size_t(1.2 * rate);
    const double pitch = listening::frequency(out + from, count, rate);
    EXPECT_NEAR(1200 * std::log2(pitch / fundamental), 0.0, 5.0) << pitch << " Hz";
    EXPECT_GT(listening::rms(out + from, count), 0.1);
    float peak = 0;
    for (int i = 0; i < length; ++i)
        peak = std::max(peak, std::abs(out[i]));
    EXPECT_LT(peak, 0.99f);
    double difference = 0, energy = 0;
    for (std::size_t i = from; i < from + count; ++i)
    {
        difference += std::pow(double(out[i + 512]) - out[i], 2);
        energy += double(out[i]) * out[i];
    }
    EXPECT_GT(difference / energy, 1.0); // a tone flips sign over 2.5 periods; a repeat would give about 0
}

} // namespace
