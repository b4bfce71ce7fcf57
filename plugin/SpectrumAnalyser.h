#pragma once

// Turns the instrument's output into a 512-point spectrum curve for the scope
// panel. Block processing pushes every rendered block; the panel draws the
// last curve and, when a new 2048-sample snapshot waits, computes the next.
//
// The transform is the engine's (FFTW), planned when the analyser is made.
//
// Threads: the audio thread owns the ring (pushSamples); the message thread
// owns the curve (computeSpectrum, drawSpectrum, getScopeData). The snapshot
// changes hands through nextBlockReady: the audio thread writes it only while
// the flag is clear, the message thread reads it only while it is set. No lock.

#include "engine/real_fft.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vost
{

class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder; // 2048 samples per snapshot
    static constexpr int scopeSize = 512;          // points of the display curve

    // Plans the transform: allocates, so not on the audio thread.
    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;

    // Audio thread. A 1-channel buffer is pushed as it is, a 2-channel one as
    // (left + right) x 0.5; other channel counts are ignored.
    void pushSamples (const juce::AudioBuffer<float>& buffer) noexcept;
    void pushSamples (const juce::AudioBuffer<double>& buffer) noexcept;
    void pushSample (float sample) noexcept;

    // Message thread: whether a snapshot waits for computeSpectrum.
    bool isNextBlockReady() const noexcept { return nextBlockReady.load (std::memory_order_acquire); }

    // Message thread: turns the waiting snapshot into the display curve
    // (0 = -100 dB or less, 1 = full scale) and frees the snapshot slot. A
    // snapshot of exact silence costs a scan instead of a transform.
    void computeSpectrum();

    // Message thread: the curve as a polyline of 511 segments in the
    // context's current colour, 1 pixel thick.
    void drawSpectrum (juce::Graphics& g, int width, int height) const;

    // Message thread: the last computed curve.
    const std::array<float, scopeSize>& getScopeData() const noexcept { return scopeData; }

private:
    template <typename Sample>
    void pushBuffer (const juce::AudioBuffer<Sample>& buffer) noexcept;

    Prism::RealFft fft;
    float* fftWork = nullptr; // the wrapper's work array, made once
    std::uint64_t fftWorkLength = 0;
    juce::dsp::WindowingFunction<float> window { fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::array<float, fftSize> fifo {};
    std::array<float, fftSize> fftData {};     // the snapshot, then its windowed copy
    std::array<float, fftSize> spectrumData {}; // the transform, in the wrapper's ordered layout
    // The bin each display point reads (the skew gives the low bins most of
    // the width).
    std::array<int, scopeSize> displayBins {};
    int fifoIndex = 0;
    std::atomic<bool> nextBlockReady { false };
    std::array<float, scopeSize> scopeData {};
};

} // namespace vost
