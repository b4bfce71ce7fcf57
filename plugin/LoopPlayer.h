#pragma once

// Plays one accompaniment loop (a decoded audio file) endlessly under the
// instrument. The loop browser decodes the file and hands it over; block
// processing adds the loop into the synth's output after rendering; the
// parameter "loop level" sets its level.
//
// Threads:
//   render                          audio thread, inside the processor's callback lock
//   setBuffer                       message thread, with the callback lock held
//   start, stop, setLevelDecibels   any thread (atomic requests render applies)
//   prepare                         the host's preparation, never during a block

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace vost
{

class LoopPlayer
{
public:
    using Loop = std::shared_ptr<juce::AudioBuffer<float>>;

    // Gain of a new player: -6 dB.
    static constexpr float initialLevel = 0.5011872f;
    // Length of a level ramp in seconds.
    static constexpr double levelRampSeconds = 0.05;

    // Sets the output rate; the level jumps to its target.
    void prepare (double sampleRate);

    // Replaces the loop (any channel count) recorded at fileSampleRate and
    // rewinds; a rate that is not a positive number leaves no loop. Returns the loop it replaced so that the caller lets go of it
    // after releasing the callback lock: its memory is never freed under the
    // lock, nor on the audio thread.
    [[nodiscard]] Loop setBuffer (Loop newLoop, double fileSampleRate);

    // Both rewind; the rewind is carried out by render before its first sample.
    void start();
    void stop();
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }

    // Target gain 10^(dB / 20), or 0 at -100 dB or below. A change to another
    // target ramps over floor(rate x 0.05) steps (one step per sample written,
    // channel by channel); before prepare it jumps.
    void setLevelDecibels (float decibels);

    // Adds the loop into every channel of output (a mono loop feeds every
    // channel), reading with linear interpolation at fileRate / hostRate loop
    // samples per output sample; wraps without a gap. Should the loop hold a
    // sample that is not finite (decoded loops are checked for them), the
    // output samples it reaches play as silence.
    void render (juce::AudioBuffer<float>& output);

    // Current read position in loop samples; audio thread (or while no block runs).
    double getPosition() const noexcept { return position; }
    int getRampLength() const noexcept { return rampLength; }

private:
    void applyRequests();

    Loop buffer;
    double fileSampleRate = 44100.0;
    double hostSampleRate = 44100.0;
    double position = 0.0;
    int rampLength = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level { initialLevel };

    std::atomic<bool> playing { false };
    std::atomic<bool> rewindRequested { false };
    std::atomic<float> levelTarget { initialLevel };
};

} // namespace vost
